#!/usr/bin/env bash
# The real program on Wayland (Qt's wayland platform) under weston, read from its own protocol log
# (WAYLAND_DEBUG=1): the main window and the password dialog for a .QLP given as argument are xdg toplevels
# (the dialog a child of the window), the password typed into the dialog shows the picture, the viewer's
# Window button opens a picture window and Full asks for full screen (xdg_toplevel.set_fullscreen), which
# covers the panel. No picture reader is loaded into the process.
# Then a start on which Qt finds no Wayland shell ends at once with a message, without taking the
# single-instance socket.
# weston runs on an X server of the test's own (its x11 backend): the headless backend has no seat, so nothing
# could be typed there, and Qt 6.4's text input dereferences the missing seat when a password
# field draws its cursor.
#   wayland_window.sh QUILLOCK QUILLOCK_CLI
set -uo pipefail
gui=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! compgen -G "/usr/lib/*/qt6/plugins/wayland-shell-integration/libxdg-shell.so" >/dev/null; then
    echo "SKIP: Qt's Wayland platform (qt6-wayland) is not installed"
    exit 77
fi
# shellcheck source=display.sh
source "$here/display.sh"
need_tools weston xdotool import convert python3
work=$(mktemp -d)
weston_pid=
trap '[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; end_display; rm -rf "$work"' EXIT
own_session "$work"
own_display "$work" || exit $?
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
log() { python3 "$here/wayland_log.py" "$work/protocol.log" "$@"; }

# A picture of one flat colour, stored without compression so that it counts as holding data.
colour="230 40 40"
convert -size 320x240 xc:"rgb(${colour// /,})" -define png:compression-level=0 "$work/Bright.png"
printf 'wayland pw\n' | "$cli" encrypt --password-stdin "$work/Bright.png" >/dev/null || {
    echo "FAIL: could not encipher the test picture"
    exit 1
}

# The compositor, in the test's own runtime folder, its output the X server's whole screen.
weston --backend=x11-backend.so --use-pixman --socket=quillock-test --width=1024 --height=768 --idle-time=0 \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for 60 "weston does not listen" test -S "$XDG_RUNTIME_DIR/quillock-test" || { tail -n 3 "$work/weston.log"; exit 1; }
export WAYLAND_DISPLAY=quillock-test

# shot FILE: the screen; pixel X Y: its colour there as "R G B".
shot() { import -window root "$1" 2>/dev/null; }
pixel() { convert "$work/now.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
near() { # near "R G B" "R G B": each channel within 12
    local a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    for i in 0 1 2; do
        [ $((a[i] > b[i] ? a[i] - b[i] : b[i] - a[i])) -le 12 ] || return 1
    done
}
# The main window's place on the screen: where it differs from the empty desktop (the pointer is parked in a
# corner, the panel with its clock is left out). Sets X Y W H.
place() {
    shot "$work/now.png" || return 1
    local box
    box=$(convert "$work/desktop.png" "$work/now.png" -compose difference -composite -crop 1024x720+0+40 +repage \
        -colorspace gray -threshold 0.5% -format '%@' info: 2>/dev/null) || return 1
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    W=${BASH_REMATCH[1]} H=${BASH_REMATCH[2]} X=${BASH_REMATCH[3]} Y=$((BASH_REMATCH[4] + 40))
}
# The empty desktop, once weston has faded it in: two shots in a row alike.
xdotool mousemove 1023 767
rm -f "$work/desktop.png"
settled() {
    shot "$work/now.png" || return 1
    if [ -f "$work/desktop.png" ] &&
        [ "$(compare -metric AE "$work/desktop.png" "$work/now.png" null: 2>&1)" = 0 ]; then
        return 0
    fi
    mv "$work/now.png" "$work/desktop.png"
    return 1
}
wait_for 60 "weston's desktop does not settle" settled || exit 1

cd "$work"
WAYLAND_DEBUG=1 QT_QPA_PLATFORM=wayland "$gui" --verbose "$work/Bright.QLP" >"$work/protocol.log" 2>&1 &
pid=$!
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
give_up() {
    echo "FAIL: $*"
    kill "$pid" 2>/dev/null
    echo "--- the program's last lines:"
    grep -v '^\[' "$work/protocol.log" | tail -n 8
    exit 1
}
main='Quillock 32-bit v 2\.6$'
dialog='\*DECRYPTION\*$'
wait_for 60 "the main window is no xdg toplevel" log toplevel "$main" >/dev/null || give_up "no main window"
wait_for 60 "the password dialog is no xdg toplevel" log toplevel "$dialog" >/dev/null || give_up "no password dialog"
[ "$(log parent "$dialog")" = "$(log toplevel "$main")" ] || fail "the password dialog is not a child of the main window"
wait_for 60 "the password dialog never gets the keyboard" log focused "$dialog" || give_up "no keyboard for the dialog"
xdotool type --delay 30 "wayland pw"
xdotool key Return
wait_for 60 "the password dialog stays" log gone "$dialog" || give_up "the dialog stays"

# The picture, in the viewer pane (around the middle of the pane, as designed).
shows() { place && [ "$W" -gt 500 ] && near "$(pixel $((X + 400)) $((Y + 230)))" "$colour"; }
wait_for 60 "the viewer does not show the picture" shows || give_up "no picture"
echo "the main window is at $X,$Y, $W x $H"

# The viewer's buttons by their keys (weston's X11 seat follows no pointer warped from outside, so nothing
# is clicked here): Alt+F, full screen, asked of the compositor, which a key ends; Alt+W, a picture window of
# its own.
wait_for 30 "the main window does not get the keyboard back" log focused "$main" || give_up "no keyboard for the window"
xdotool key alt+f
wait_for 30 "Full asked for no full screen" log sent FullSlide set_fullscreen || fail "no xdg_toplevel.set_fullscreen"
# Over the panel too: its corner is no longer the panel's grey.
panel=$(convert "$work/desktop.png" -crop 1x1+1010+10 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
covered() { shot "$work/now.png" && ! near "$(pixel 1010 10)" "$panel"; }
wait_for 30 "the full-screen picture does not cover the panel" covered || fail "not full screen"
wait_for 30 "the full-screen picture never gets the keyboard" log focused FullSlide || give_up "no keyboard for full screen"
xdotool key space
wait_for 30 "the main window does not get the keyboard back" log focused "$main" || give_up "no keyboard for the window"
toplevels=$(log count xdg_toplevel.set_title)
xdotool key alt+w
more() { [ "$(log count xdg_toplevel.set_title)" -gt "$toplevels" ]; }
wait_for 30 "Window opened no picture window" more || fail "no picture window"
log toplevel 'Resizable Window' >/dev/null || fail "the new window is not the picture window"

readers=$(grep -E "imageformats|libMagick|libjpeg|libtiff|libwebp|libwmf" "/proc/$pid/maps" | awk '{print $6}' | sort -u)
[ -z "$readers" ] || fail "the window loaded picture readers: $readers"
kill -TERM "$pid"
wait "$pid"
rc=$?
[ $rc = 0 ] || fail "the window ends with $rc on SIGTERM"
grep -q "qt.qpa.wayland" "$work/protocol.log" && fail "Qt's Wayland platform complained: $(grep qt.qpa.wayland "$work/protocol.log" | head -n 3)"

# No shell to be had: the start ends with a message, and the socket stays free for the next start.
rm -f "$XDG_RUNTIME_DIR"/Marlith-QLK32-*
QT_WAYLAND_SHELL_INTEGRATION=no-such-shell QT_QPA_PLATFORM=wayland timeout 60 "$gui" >"$work/noshell.log" 2>&1
rc=$?
[ $rc = 1 ] || fail "a start without a shell ends with $rc, not 1: $(tail -n 3 "$work/noshell.log")"
grep -q "No window can be shown on this Wayland display" "$work/noshell.log" || fail "no message: $(cat "$work/noshell.log")"
ls "$XDG_RUNTIME_DIR"/Marlith-QLK32-* >/dev/null 2>&1 && fail "a start without a window took the single-instance socket"

[ $failures = 0 ] || exit 1
echo "PASS: on Wayland the window, its dialog, the picture, a picture window and full screen are shown, no picture reader is loaded, and a start without a shell ends"
