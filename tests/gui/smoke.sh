#!/usr/bin/env bash
# Starts the real program in a real X window: a 599 x 411 top-level window must appear; a screenshot
# goes into the build folder; SIGTERM closes it like its close box (position saved, clean exit).
set -uo pipefail
bin=$1
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"
need_tools xdotool import
work=$(mktemp -d)
trap 'end_display; rm -rf "$work"' EXIT
own_session "$work"
own_display "$work" || exit $?
unset QT_QPA_PLATFORM

bash -c '
    bin=$1; shots=$2; here=$3
    "$bin" & pid=$!
    source "$here/display.sh"
    shown() { win=$(xdotool search --onlyvisible --name "Quillock 32-bit v 2.6" 2>/dev/null | head -n1) && [ -n "$win" ]; }
    wait_for 60 "no window appeared" shown || { kill $pid; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo "window $WIDTH x $HEIGHT at $X,$Y"
    sleep 0.5
    import -window root "$shots/quillock-smoke.png"
    kill -TERM $pid
    wait $pid; rc=$?
    if [ "$WIDTH" != 599 ] || [ "$HEIGHT" != 411 ]; then echo "FAIL: size ${WIDTH}x${HEIGHT}"; exit 1; fi
    if [ $rc != 0 ]; then echo "FAIL: exit status $rc"; exit 1; fi
' smoke "$bin" "$shots" "$here"
rc=$?
if [ $rc = 0 ]; then
    if ! grep -q '^Left=' "$XDG_CONFIG_HOME/Marlith/QLK32.conf" 2>/dev/null; then
        echo "FAIL: the position was not saved"
        exit 1
    fi
    echo "PASS: window shown, screenshot in $shots/quillock-smoke.png, position saved"
fi
exit $rc
