#!/usr/bin/env bash
# A whole encipher run given through the accessibility bus, as a screen reader or a switch device gives it:
# the real program under Xvfb with the AT-SPI bus, driven by a11y_run.py through the tree alone; then the disk
# must hold the enciphered file and no longer the plain one.
#   a11y_run.sh QUILLOCK
set -uo pipefail
gui=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"
need_accessibility
need_tools xdotool
work=$(mktemp -d)
trap 'end_display; rm -rf "$work"' EXIT

# A home and a desktop of its own: settings, data, the runtime folder (the one-instance socket), and a display
# of its own, on which the registry synthesises the driver's keys.
own_session "$work"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$work/files"
own_display "$work" || exit $?
unset QT_QPA_PLATFORM
head -c 5000 /dev/urandom >"$work/files/report.txt"

# The session bus and the accessibility bus inside it, on the display made above.
dbus-run-session -- bash -c '
    gui=$1; python=$2; driver=$3; launcher=$4; files=$5
    "$launcher" --launch-immediately & bus=$!
    cd "$files" # the program shows the folder it was started in
    "$gui" & pid=$!
    "$python" "$driver" report.txt; rc=$?
    # The driver saw the run end or not yet begin: the files tell (at most 60 s).
    for _ in $(seq 1 600); do
        [ -f report.QLD ] && [ ! -e report.txt ] && break
        sleep 0.1
    done
    kill -TERM $pid
    wait $pid || { echo "FAIL: the program ended with status $?"; rc=1; }
    kill $bus 2>/dev/null
    exit $rc
' a11y "$gui" "$ACCESSIBILITY_PYTHON" "$here/a11y_run.py" "$ACCESSIBILITY_BUS" "$work/files" 2>&1 | grep --line-buffered -v -e '^dbus-daemon' -e 'SpiRegistry daemon'
rc=${PIPESTATUS[0]}
[ "$rc" = 0 ] || { echo "FAIL: the run through the accessibility tree did not go through"; exit 1; }
ls -l "$work/files"
if [ -e "$work/files/report.txt" ]; then
    echo "FAIL: the plain file is still there"
    exit 1
fi
if [ ! -f "$work/files/report.QLD" ] && [ ! -f "$work/files/report.QLP" ]; then
    echo "FAIL: no enciphered file"
    exit 1
fi
echo "PASS: the file was enciphered by a run given through the accessibility tree alone"
