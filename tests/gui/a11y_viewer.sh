#!/usr/bin/env bash
# A picture opened on the Viewer page by a screen reader's user: the real program under Xvfb with the AT-SPI
# bus, driven by a11y_viewer.py through the keyboard and the tree alone (the pictures are enciphered here by
# the command-line tool); the picture's name and size must then be read in the status bar, and no plain copy
# may have reached the folder. With DRIVER (a11y_trials.py), that driver runs instead on the same pictures.
#   a11y_viewer.sh QUILLOCK QUILLOCK_CLI [DRIVER]
set -uo pipefail
gui=$1
cli=$2
driver=${3:-a11y_viewer.py}
here=$(cd "$(dirname "$0")" && pwd)
password="view pw 1"
# shellcheck source=display.sh
source "$here/display.sh"
need_accessibility
need_tools convert xdotool
work=$(mktemp -d)
trap 'end_display; rm -rf "$work"' EXIT

own_session "$work"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$work/files"
# Two pictures of sizes of their own, so that the status bar tells which one is shown. Stored without
# compression: a flat picture would otherwise be small enough to count as holding no data.
convert -size 200x100 xc:"rgb(40,40,230)" -define png:compression-level=0 "$work/files/Alpha.png"
convert -size 320x240 xc:"rgb(230,40,40)" -define png:compression-level=0 "$work/files/Photo.png"
for picture in Alpha Photo; do
    "$cli" encrypt --password-stdin "$work/files/$picture.png" <<<"$password" >/dev/null || {
        echo "FAIL: could not encipher $picture.png"
        exit 1
    }
    [ -f "$work/files/$picture.QLP" ] && [ ! -e "$work/files/$picture.png" ] || {
        echo "FAIL: no $picture.QLP in place of $picture.png"
        exit 1
    }
done
own_display "$work" || exit $?
unset QT_QPA_PLATFORM

dbus-run-session -- bash -c '
    gui=$1; python=$2; driver=$3; launcher=$4; files=$5; password=$6
    "$launcher" --launch-immediately & bus=$!
    cd "$files" # the program shows the folder it was started in
    "$gui" & pid=$!
    "$python" "$driver" "$password" "$gui"; rc=$?
    kill -TERM $pid
    wait $pid || { echo "FAIL: the program ended with status $?"; rc=1; }
    kill $bus 2>/dev/null
    exit $rc
' a11y "$gui" "$ACCESSIBILITY_PYTHON" "$here/$driver" "$ACCESSIBILITY_BUS" "$work/files" "$password" 2>&1 |
    grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon'
rc=${PIPESTATUS[0]}
[ "$rc" = 0 ] || { echo "FAIL: $driver: the pictures were not opened through the keyboard and the accessibility tree"; exit 1; }
left=$(cd "$work/files" && ls -A)
if [ "$left" != "$(printf 'Alpha.QLP\nPhoto.QLP')" ]; then
    echo "FAIL: the folder holds more than the enciphered pictures: $left"
    exit 1
fi
echo "PASS: the pictures were opened and shown through the keyboard and the accessibility tree alone"
