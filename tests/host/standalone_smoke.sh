#!/bin/sh
# Starts the Standalone build on a private Xvfb display with no audio device, waits for its
# window "TarvikTuner" to be mapped, then asks it to quit and requires a clean exit (status 0).
#
# First, where xwd and netpbm are installed, it starts it once with a sample on its command line
# (`TarvikTuner kick.wav`): the window must show that sample's note, read back from the screen.
#
# In between, where xdotool and GTK's Python bindings are installed, it drags files in and out
# of the window with a GTK peer window (tests/xdnd_peer.py) as a file manager or a DAW would:
# a sample dropped on the window loads and shows, although no audio device runs (the window
# is read back from the screen: the detected note drawn in white, the status in mint); a press
# and drag on the waveform hands the tuned file to the peer, which must find it at the path
# GLib decodes from the URI; the window does not take its own drag back; after a refused drop
# (a text file) and after its own drag released over it, a quick drag straight onto the
# waveform still loads. Without those tools that part is skipped.
#
# The close is JUCE's own: its Linux event loop turns SIGINT into JUCEApplication::quit(), the
# same orderly shutdown as closing the window (plug-in state saved, window, processor and
# audio device destroyed). SIGTERM would kill the process without any of that, and xkill only
# cuts the X connection. Nothing here sends X events, so no extra X client tool is needed.
#
# Usage: standalone_smoke.sh PATH_TO_STANDALONE [FOLDER_FOR_SCREENSHOTS]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb on this machine).

set -u

app=${1:?usage: standalone_smoke.sh PATH_TO_STANDALONE [FOLDER_FOR_SCREENSHOTS]}
shots=${2:-}
window_timeout=30 # seconds for the window to appear
quit_timeout=20   # seconds for the application to quit once asked

if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xwininfo >/dev/null 2>&1; then
    echo "SKIP: Xvfb or xwininfo not installed (Debian: xvfb x11-utils)"
    exit 77
fi
if [ ! -x "$app" ]; then
    echo "FAIL: no Standalone at $app"
    exit 1
fi
# Absolute: the Standalone is started in folders of the test's own.
app="$(cd "$(dirname "$app")" && pwd)/$(basename "$app")"

work=$(mktemp -d)
xvfb_pid=
app_pid=
peer_pid=

cleanup() {
    # Only the processes this script started, by their ids.
    [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*"
    for log in xvfb app peer; do
        if [ -s "$work/$log.log" ]; then
            echo "--- $log output:"
            tail -n 40 "$work/$log.log"
        fi
    done
    exit 1
}

# A display number well above :0: a JUCE program started without DISPLAY (any GUI test running
# beside this one) falls back to :0.0, and would lose its connection when this server goes.
# Xvfb writes the number to fd 3 once it accepts connections; if the number is taken it exits
# and the next one is tried.
for n in $(seq 117 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    i=0
    while [ ! -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ "$i" -le $((window_timeout * 10)) ]; do
        i=$((i + 1))
        sleep 0.1
    done
    [ -s "$work/display" ] && break
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
done
[ -s "$work/display" ] || fail "could not start Xvfb on a free display"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# Starts the Standalone in folder $1 with the arguments that follow, with a home of its own
# ($work/$2), so the Standalone's settings file neither reads nor writes the user's, and waits
# for its window. No audio device: ALSA finds no card and JACK is not running.
start_app() {
    app_dir=$1 app_home="$work/$2"
    shift 2
    mkdir -p "$app_home"
    rm -f "$work/app.pid" "$work/app.status"
    # The shell cannot tell a finished child from a running one until it waits for it, so a
    # subshell waits and leaves the exit status in a file.
    (
        cd "$app_dir" || exit 1
        HOME="$app_home" XDG_CONFIG_HOME="$app_home/.config" "$app" "$@" >"$work/app.log" 2>&1 &
        echo $! >"$work/app.pid"
        wait $!
        echo $? >"$work/app.status"
    ) &
    watcher_pid=$!
    while [ ! -s "$work/app.pid" ]; do sleep 0.05; done
    app_pid=$(cat "$work/app.pid")

    i=0
    until xwininfo -root -tree 2>/dev/null | grep -q '"TarvikTuner"'; do
        exited && fail "Standalone exited (status $(cat "$work/app.status")) before its window appeared"
        i=$((i + 1))
        [ "$i" -le $((window_timeout * 10)) ] || fail "no window named TarvikTuner within ${window_timeout}s"
        sleep 0.1
    done
    echo "window: $(xwininfo -root -tree | grep '"TarvikTuner"' | head -n 1)"

    # Let it run a moment with the window up: a crash in its first refreshes fails here.
    sleep 1
    exited && fail "Standalone died with its window open (status $(cat "$work/app.status"))"
}

exited() { [ -s "$work/app.status" ]; }

# Asks the Standalone to quit and requires a clean exit with its window gone.
quit_app() {
    kill -INT "$app_pid"
    i=0
    until exited; do
        i=$((i + 1))
        [ "$i" -le $((quit_timeout * 10)) ] || fail "Standalone did not quit within ${quit_timeout}s of SIGINT"
        sleep 0.1
    done
    wait "$watcher_pid"
    app_pid=
    status=$(cat "$work/app.status")
    [ "$status" -eq 0 ] || fail "Standalone exited with status $status"
    i=0
    while xwininfo -root -tree 2>/dev/null | grep -q '"TarvikTuner"'; do
        i=$((i + 1))
        [ "$i" -le 50 ] || fail "the window stayed after the Standalone quit"
        sleep 0.1
    done
}

# The screen position of the editor's top-left corner, in ex and ey: the editor fills the
# bottom of the window, centred.
editor_origin() {
    geometry=$(xwininfo -id "$(xwininfo -root -tree | grep '"TarvikTuner"' | head -n 1 | awk '{print $1}')")
    wx=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
    wy=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
    ww=$(echo "$geometry" | sed -n 's/.*Width: *//p')
    wh=$(echo "$geometry" | sed -n 's/.*Height: *//p')
    ex=$((wx + (ww - 880) / 2))
    ey=$((wy + wh - 720))
}

# What the window shows, read from the screen (xwd and netpbm): "note" when the detected note
# is drawn (white pixels where the large note goes; "--" is drawn grey) and the status is mint
# ("PITCH DETECTED"), else "empty". Saves a PNG of the screen in the screenshot folder if given.
screen_shows() {
    xwd -root -silent | xwdtopnm >"$work/screen.ppm" 2>/dev/null || fail "cannot read the screen"
    if [ -n "$shots" ]; then
        mkdir -p "$shots" && pnmtopng "$work/screen.ppm" >"$shots/$1.png" 2>/dev/null
    fi
    /usr/bin/python3 "$(dirname "$0")/screen_note.py" "$work/screen.ppm" "$ex" "$ey"
}

drag_check() {
    here=$(cd "$(dirname "$0")" && pwd)
    dragged="$work/home/.local/share/TarvikTuner/Dragged" # XDG_DATA_HOME is unset here
    cp "$here/../../resources/demo/808_demo.wav" "$work/first.wav" || fail "no demo sample"
    cp "$work/first.wav" "$work/second.wav"
    cp "$work/first.wav" "$work/third.wav"
    cp "$work/first.wav" "$work/fourth.wav"
    echo "a list of samples, not a sample" >"$work/notes.txt"

    # The peer sits left of the centred window; the editor fills the bottom of the window.
    echo "$work/first.wav" >"$work/offer"
    : >"$work/dropped"
    /usr/bin/python3 "$here/xdnd_peer.py" "$work/offer" "$work/dropped" 0 0 >"$work/peer.log" 2>&1 &
    peer_pid=$!
    i=0
    until grep -q ready "$work/peer.log" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -le 100 ] || fail "the GTK drag peer did not start"
        sleep 0.1
    done
    editor_origin
    wave_x=$((ex + 600)) wave_y=$((ey + 150))

    # A drag as a hand makes it: press, move in small steps, release.
    drag() {
        xdotool mousemove "$1" "$2"
        sleep 0.2
        xdotool mousedown 1
        for step in 1 2 3 4 5 6 7 8 9 10; do
            xdotool mousemove $(($1 + ($3 - $1) * step / 10)) $(($2 + ($4 - $2) * step / 10))
            sleep 0.05
        done
        sleep 0.3
        xdotool mouseup 1
        sleep 0.5
    }
    drag_in() { drag 75 100 "$wave_x" "$wave_y"; sleep 2; } # then the loader has finished
    # A quick drag: out of the peer and straight onto the waveform, crossing nothing else of
    # the window on the way.
    drag_in_quickly() {
        xdotool mousemove 75 100
        sleep 0.2
        xdotool mousedown 1
        xdotool mousemove 85 100
        sleep 0.05
        xdotool mousemove "$wave_x" "$wave_y"
        sleep 0.05
        xdotool mousemove $((wave_x + 3)) "$wave_y"
        sleep 0.3
        xdotool mouseup 1
        sleep 2.5
    }
    drag_out_to_peer() {
        before=$(wc -l <"$work/dropped")
        drag "$wave_x" "$wave_y" 225 100
        i=0
        while [ "$(wc -l <"$work/dropped")" -eq "$before" ]; do
            i=$((i + 1))
            [ "$i" -le 50 ] || fail "the peer received no file from the waveform"
            sleep 0.1
        done
        received=$(tail -n 1 "$work/dropped")
        [ "$received" = "$dragged/$1" ] || fail "the peer received '$received', expected '$dragged/$1'"
        [ "$(head -c 4 "$received")" = RIFF ] || fail "the dropped file $received is not a WAV"
    }

    [ "$(screen_shows empty)" = empty ] || fail "the window shows a note before any drop"
    drag_in
    # No audio device runs, so no audio callback ever publishes the analysis: the window does.
    [ "$(screen_shows dropped)" = note ] || fail "no detected note on the screen after a drop without an audio device"
    if [ -n "$launched_note" ]; then
        [ "$(/usr/bin/python3 "$here/screen_note.py" "$work/screen.ppm" "$ex" "$ey" --note-pixels)" = "$launched_note" ] \
            || fail "the note shown after a drop of the demo differs from the one shown when it was named on the command line"
    fi
    xdotool mousemove $((ex + 134)) $((ey + 411)) click 1 # the key C#: a '#' in the file's name
    drag_out_to_peer "first_C#1.wav"

    # Released over the window itself: not taken back, or the next file would be named after
    # a newly loaded first_C#1.wav.
    drag "$wave_x" "$wave_y" $((ex + 200)) $((ey + 300))
    sleep 2
    drag_out_to_peer "first_C#1.wav"

    # The demo's root is F#1; a new sample snaps the target back to it.
    echo "$work/second.wav" >"$work/offer"
    drag_in
    drag_out_to_peer "second_F#1.wav"

    # A refused drop, then a quick drag of a sample: it loads.
    echo "$work/notes.txt" >"$work/offer"
    drag_in
    echo "$work/third.wav" >"$work/offer"
    drag_in_quickly
    drag_out_to_peer "third_F#1.wav"

    # The window's own drag released over it, then a quick drag of a sample: it loads.
    drag "$wave_x" "$wave_y" $((ex + 200)) $((ey + 300))
    sleep 2
    echo "$work/fourth.wav" >"$work/offer"
    drag_in_quickly
    [ "$(screen_shows quick-drop)" = note ] || fail "no detected note on the screen after a quick drop"
    drag_out_to_peer "fourth_F#1.wav"

    [ "$(ls -A "$dragged" | tr '\n' ' ')" = "first_C#1.wav fourth_F#1.wav second_F#1.wav third_F#1.wav " ] \
        || fail "the dragged folder holds: $(ls -A "$dragged")"
    exited && fail "Standalone died while dragging (status $(cat "$work/app.status"))"
    kill "$peer_pid" 2>/dev/null
    wait "$peer_pid" 2>/dev/null
    peer_pid=
    echo "drag: a dropped sample loaded and showed its note without an audio device; the tuned file reached a GTK peer, twice the same file; the window refused its own drag; quick drops after a refused drop and after the window's own drag loaded"
}

# A sample named on the command line opens as the window appears, as a desktop program opens
# its document: started in a folder of its own with an option, a file that is not there and a
# folder before the sample's relative name (with a space in it), the window shows the sample's
# note. The drag check below then finds the same note on the screen after a drop of the same
# sample.
launch_check() {
    launch="$work/launch dir"
    mkdir -p "$launch/a folder"
    cp "$(dirname "$0")/../../resources/demo/808_demo.wav" "$launch/launch kick.wav" || fail "no demo sample"
    start_app "$launch" home-launch --no-such-option missing.wav "a folder" "launch kick.wav"
    editor_origin
    i=0
    until [ "$(screen_shows command-line)" = note ]; do
        i=$((i + 1))
        [ "$i" -le 40 ] || fail "no detected note on the screen 20 s after starting with a sample on the command line"
        exited && fail "Standalone died after starting with a sample (status $(cat "$work/app.status"))"
        sleep 0.5
    done
    launched_note=$(/usr/bin/python3 "$(dirname "$0")/screen_note.py" "$work/screen.ppm" "$ex" "$ey" --note-pixels)
    quit_app
    echo "command line: the sample named on it opened with its note shown; the option, the missing file and the folder before it were passed over"
}
launched_note=

if command -v xwd >/dev/null 2>&1 && command -v xwdtopnm >/dev/null 2>&1; then
    launch_check
else
    echo "command-line check skipped: xwd or netpbm not installed (Debian: x11-apps netpbm)"
fi

start_app "$work" home

# Debian's own Python: the GTK bindings are Debian packages, which a python3 found earlier on
# PATH (pyenv, a virtual environment) does not see.
if command -v xdotool >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1 && command -v xwdtopnm >/dev/null 2>&1 \
    && /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null; then
    drag_check
else
    echo "drag check skipped: xdotool, xwd, netpbm or GTK's Python bindings not installed (Debian: xdotool x11-apps netpbm python3-gi gir1.2-gtk-3.0)"
fi

quit_app

echo "PASS: window appeared and the Standalone quit cleanly"
exit 0
