#!/usr/bin/env bash
# A whole encipher run given through the accessibility bus, as a screen reader or a switch device gives it:
# the real program under Xvfb with the AT-SPI bus, driven by a11y_run.py through the tree alone; then the disk
# must hold the enciphered file and no longer the plain one.
#   a11y_run.sh QUILLOCK
set -uo pipefail
gui=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3 # the system's, which the python3-pyatspi package serves
for tool in xvfb-run dbus-run-session; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
if [ ! -x "$launcher" ]; then
    echo "SKIP: no AT-SPI bus launcher ($launcher)"
    exit 77
fi
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
    echo "SKIP: python3-pyatspi is not installed"
    exit 77
fi
if ! xvfb-run -a -s '-screen 0 1024x768x24' true 2>/dev/null; then
    echo "SKIP: Xvfb cannot start here"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A home and a desktop of its own: settings, data, the runtime folder (the one-instance socket).
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/runtime QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$HOME" "$work/runtime" "$work/files"
chmod 700 "$work/runtime"
unset QT_QPA_PLATFORM
head -c 5000 /dev/urandom >"$work/files/report.txt"

# The display first, then the session bus and the accessibility bus inside it: the registry that the bus
# starts synthesises keys on that display.
xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- bash -c '
    gui=$1; python=$2; driver=$3; launcher=$4; files=$5
    "$launcher" --launch-immediately & bus=$!
    cd "$files" # the program shows the folder it was started in
    "$gui" & pid=$!
    "$python" "$driver" report.txt; rc=$?
    # The driver saw the run end; the file is on disk by then, or shortly after.
    for _ in $(seq 1 100); do
        [ -f report.QLD ] && [ ! -e report.txt ] && break
        sleep 0.1
    done
    kill -TERM $pid
    wait $pid || { echo "FAIL: the program ended with status $?"; rc=1; }
    kill $bus 2>/dev/null
    exit $rc
' a11y "$gui" "$python" "$here/a11y_run.py" "$launcher" "$work/files" 2>&1 | grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon'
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
