#!/usr/bin/env bash
# End to end in a real window: start the real program with a .QLP argument, type the password into the
# real dialog, check on a screenshot that the picture is shown, close the window and check that its
# position was saved.
#   e2e_viewer.sh GUI CLI SHOTS_DIR [TYPED_PASSWORD]
# TYPED_PASSWORD (a wrong one) shows that the check fails when the picture is not shown.
set -uo pipefail
gui=$1
cli=$2
shots=$3
typed=${4:-e2e password}
shot=quillock-e2e-viewer.png
[ "$typed" = "e2e password" ] || shot=quillock-e2e-viewer-other-password.png # runs beside the other
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"
need_tools xdotool import convert
work=$(mktemp -d)
trap 'end_display; rm -rf "$work"' EXIT
own_session "$work/session"
unset QT_QPA_PLATFORM

# A picture of one known colour, enciphered by the command-line tool: the screenshot must show that colour
# where the picture is displayed (an error box, the grey page or the black pane are not it).
colour="230 40 40"
# Stored without compression: a flat picture would otherwise be small enough to count as holding no data.
convert -size 320x240 xc:"rgb(${colour// /,})" -define png:compression-level=0 "$work/Bright.png"
printf 'e2e password\n' | "$cli" encrypt --password-stdin "$work/Bright.png" >/dev/null || {
    echo "FAIL: could not encipher the test picture"
    exit 1
}
[ -f "$work/Bright.QLP" ] || { echo "FAIL: no Bright.QLP"; exit 1; }
# A picture too small to hold data: viewing it shows a message box, whose standard icons Qt reads from files.
convert -size 1x1 xc:white "$work/Tiny.png"
printf 'e2e password\n' | "$cli" encrypt --password-stdin "$work/Tiny.png" >/dev/null || {
    echo "FAIL: could not encipher the small picture"
    exit 1
}


own_display "$work/session" || exit $?
bash -c '
    gui=$1; work=$2; shot=$3/$6; typed=$4; colour=$5
    source "$7/display.sh"
    cd "$work"
    "$gui" "$work/Bright.QLP" & pid=$!
    asking() { dialog=$(xdotool search --onlyvisible --name "DECRYPTION" 2>/dev/null | head -n1) && [ -n "$dialog" ]; }
    wait_for 60 "the password dialog did not appear" asking || { kill $pid; exit 1; }
    # No window manager here: give the dialog the keyboard directly, then type as a user does.
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool type --delay 30 "$typed"
    xdotool key Return
    answered() {
        xdotool search --onlyvisible --name "DECRYPTION" >/dev/null 2>&1 && return 1
        win=$(xdotool search --onlyvisible --name "Quillock 32-bit v 2.6\$" 2>/dev/null | head -n1) && [ -n "$win" ]
    }
    wait_for 60 "the main window is not showing" answered || { kill $pid; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # Around the middle of the viewer pane, as designed: every pixel of a 21 x 21 square must be the
    # picture'"'"'s colour within a small tolerance (the darkest and the brightest of each channel are read).
    # The picture is deciphered and decoded after the dialog closes: screenshots are taken until it shows,
    # for as long as a loaded machine could take.
    px=$((X + 400)); py=$((Y + 230))
    read -r r g b <<<"$colour"
    shows() {
        import -window root "$shot"
        range=$(convert "$shot" -crop "21x21+$px+$py" +repage -separate \
            -format "%[fx:int(255*minima)] %[fx:int(255*maxima)] " info:)
        read -r rmin rmax gmin gmax bmin bmax <<<"$range"
        for pair in "$rmin $r" "$rmax $r" "$gmin $g" "$gmax $g" "$bmin $b" "$bmax $b"; do
            read -r seen want <<<"$pair"
            [ -n "$seen" ] && [ $((seen > want ? seen - want : want - seen)) -le 12 ] || return 1
        done
    }
    shown=1
    wait_for 30 "the viewer pane does not show the picture yet" shows || shown=0
    echo "21 x 21 at $px,$py, each channel from its darkest to its brightest: $range (picture: $colour)"
    # The second file of the list, viewed with the key held, shows its box; no picture reader (Qt'"'"'s
    # plugins, ImageMagick, the codecs behind them) may be loaded into the window'"'"'s process by then.
    windows() { xdotool search --onlyvisible --name . 2>/dev/null | sort; }
    before=$(windows)
    xdotool mousemove $((X + 44)) $((Y + 253)) click 1
    boxed() { [ -n "$(comm -13 <(echo "$before") <(windows))" ]; }
    boxed_ok=1
    [ $shown != 1 ] || wait_for 60 "no box for the picture too small to hold data" boxed || boxed_ok=0
    readers=$(grep -E "imageformats|libMagick|libjpeg|libtiff|libwebp|libwmf" /proc/$pid/maps | awk "{print \$6}" | sort -u)
    kill -TERM $pid
    wait $pid; rc=$?
    if [ $shown != 1 ]; then echo "FAIL: the viewer pane does not show the picture"; exit 1; fi
    if [ $boxed_ok != 1 ]; then exit 1; fi
    if [ -n "$readers" ]; then echo "FAIL: the window loaded picture readers:" $readers; exit 1; fi
    if [ $rc != 0 ]; then echo "FAIL: exit status $rc"; exit 1; fi
' e2e "$gui" "$work" "$shots" "$typed" "$colour" "$shot" "$here"
rc=$?
[ $rc = 0 ] || exit $rc
if ! grep -q '^Left=' "$XDG_CONFIG_HOME/Marlith/QLK32.conf" 2>/dev/null; then
    echo "FAIL: the position was not saved"
    exit 1
fi
if ls "$work" | grep -v -e '^Bright.QLP$' -e '^Tiny.QLP$' -e '^session$' | grep -q .; then
    echo "FAIL: the view left files behind: $(ls "$work")"
    exit 1
fi
echo "PASS: picture shown from its .QLP, no plain copy on disk, position saved"
