#!/bin/sh
# Starts the Standalone build on a private Xvfb display with no audio device, waits for its
# window "TarvikTuner" to be mapped, then asks it to quit and requires a clean exit (status 0).
#
# The close is JUCE's own: its Linux event loop turns SIGINT into JUCEApplication::quit(), the
# same orderly shutdown as closing the window (plug-in state saved, window, processor and
# audio device destroyed). SIGTERM would kill the process without any of that, and xkill only
# cuts the X connection. Nothing here sends X events, so no extra X client tool is needed.
#
# Usage: standalone_smoke.sh PATH_TO_STANDALONE
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb on this machine).

set -u

app=${1:?usage: standalone_smoke.sh PATH_TO_STANDALONE}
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

work=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
    # Only the processes this script started, by their ids.
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*"
    for log in xvfb app; do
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
    Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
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

# A home of its own, so the Standalone's settings file neither reads nor writes the user's.
# No audio device: ALSA finds no card and JACK is not running.
mkdir -p "$work/home"
# The shell cannot tell a finished child from a running one until it waits for it, so a
# subshell waits and leaves the exit status in a file.
(
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$app" >"$work/app.log" 2>&1 &
    echo $! >"$work/app.pid"
    wait $!
    echo $? >"$work/app.status"
) &
watcher_pid=$!
while [ ! -s "$work/app.pid" ]; do sleep 0.05; done
app_pid=$(cat "$work/app.pid")

exited() { [ -s "$work/app.status" ]; }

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

echo "PASS: window appeared and the Standalone quit cleanly"
exit 0
