#!/usr/bin/env bash
# Starts the real program in a real X window: a 599 x 411 top-level window must appear; a screenshot
# goes into the build folder; SIGTERM closes it like its close box (position saved, clean exit).
set -uo pipefail
bin=$1
shots=$2
for tool in xvfb-run xdotool import; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM

xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
    bin=$1; shots=$2
    "$bin" & pid=$!
    win=""
    for _ in $(seq 1 100); do
        win=$(xdotool search --sync --onlyvisible --name "Quillock 32-bit v 2.6" 2>/dev/null | head -n1) && [ -n "$win" ] && break
        sleep 0.1
    done
    if [ -z "$win" ]; then echo "FAIL: no window appeared"; kill $pid; exit 1; fi
    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo "window $WIDTH x $HEIGHT at $X,$Y"
    sleep 0.5
    import -window root "$shots/quillock-smoke.png"
    kill -TERM $pid
    wait $pid; rc=$?
    if [ "$WIDTH" != 599 ] || [ "$HEIGHT" != 411 ]; then echo "FAIL: size ${WIDTH}x${HEIGHT}"; exit 1; fi
    if [ $rc != 0 ]; then echo "FAIL: exit status $rc"; exit 1; fi
' smoke "$bin" "$shots"
rc=$?
if [ $rc = 0 ]; then
    if ! grep -q '^Left=' "$XDG_CONFIG_HOME/Marlith/QLK32.conf" 2>/dev/null; then
        echo "FAIL: the position was not saved"
        exit 1
    fi
    echo "PASS: window shown, screenshot in $shots/quillock-smoke.png, position saved"
fi
exit $rc
