#!/usr/bin/env bash
# Starts the Windows Standalone under Wine on the current (Xvfb) display, waits for its window
# "TarvikTuner", lets it repaint, keeps a screenshot, checks that the editor's logo is in it
# (the PNG decoded; its fallback bars would not match), then clicks the window's close button
# and requires the program to exit with status 0.
#
# Usage: standalone_wine.sh PATH_TO_TarvikTuner.exe SCREENSHOT.png
# Expects DISPLAY, WINEPREFIX and a running Wine prefix (scripts/test-windows.sh sets them up).
set -Eeuo pipefail
# Whatever fails says what it was: a check that dies without a word cannot be told from a flake.
trap 'status=$?; echo "FAIL: standalone_wine.sh line $LINENO: \"$BASH_COMMAND\" exited with status $status"' ERR
app=${1:?usage: standalone_wine.sh APP.exe SCREENSHOT.png}
shot=${2:?usage: standalone_wine.sh APP.exe SCREENSHOT.png}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
app_pid=
cleanup() {
    [[ -n "$app_pid" ]] && kill -9 "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; tail -n 30 "$work/app.log" 2>/dev/null; exit 1; }
# Wine makes short-lived 1x1 windows of the same name first: the real one is the editor's size.
# Windows come and go while the tree is walked, so a query may fail: that is "not yet", never
# the end of the check (a failing command substitution would end the script under errexit).
window_id() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) || return 0
    sed -n 's/^ *\(0x[0-9a-f]*\) "TarvikTuner": .* \([0-9]*\)x\([0-9]*\)+.*/\1 \2 \3/p' <<<"$tree" \
        | awk '$2 >= 880 && $3 >= 720 { print $1; exit }' || true
}

wine "$app" > "$work/app.log" 2>&1 &
app_pid=$!
for i in $(seq 600); do
    id=$(window_id)
    [[ -n "$id" ]] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the Standalone exited before its window appeared"
    sleep 0.1
done
[[ -n "${id:-}" ]] || fail "no window named TarvikTuner within 60 s"
geometry=$(xwininfo -id "$id" 2>&1) || fail "the window $id went away after it appeared: $geometry"
echo "window: $(sed -n 's/^ *-geometry //p' <<<"$geometry")"

# Some seconds of repaints (Wine's first start of a GUI program is slow), then the picture.
sleep 6
kill -0 "$app_pid" 2>/dev/null || fail "the Standalone died with its window open"
xwd -root -silent > "$work/shot.xwd" || fail "no screenshot of the display"
xwdtopnm < "$work/shot.xwd" 2>/dev/null > "$work/shot.ppm" || fail "the screenshot could not be converted"
# The picture of the window alone, for the README.
geometry=$(xwininfo -id "$id" 2>&1) || fail "the window $id went away before its screenshot: $geometry"
x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")
y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")
w=$(sed -n 's/^ *Width: *//p' <<<"$geometry")
h=$(sed -n 's/^ *Height: *//p' <<<"$geometry")
pamcut -left "$x" -top "$y" -width "$w" -height "$h" "$work/shot.ppm" | pnmtopng > "$shot"
echo "screenshot: $shot (${w}x${h})"
pngtopnm "$here/../../docs/screenshot-empty.png" > "$work/reference.ppm"
pngtopnm "$shot" > "$work/window.ppm"
python3 "$here/find_logo.py" "$work/window.ppm" "$work/reference.ppm" || fail "the logo is not in the window"

# Closing as a user does: a click on the close button at the right of the window's title bar.
xdotool mousemove --window "$id" $((w - 16)) 14 click 1 || fail "could not click the close button"
for i in $(seq 900); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "still running 90 s after its close button was clicked"
set +e
wait "$app_pid"
status=$?
set -e
app_pid=
[[ "$status" == 0 ]] || fail "exit status $status after closing"
echo "closed cleanly (exit status 0)"
