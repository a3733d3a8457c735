#!/usr/bin/env bash
# End to end in a real window: start the real program with a .QLP argument, type the password into the
# real dialog, check on a screenshot that the picture is shown, close the window and check that its
# position was saved.
set -uo pipefail
gui=$1
cli=$2
shots=$3
for tool in xvfb-run xdotool import convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM

# A bright picture, enciphered by the command-line tool.
convert -size 320x240 xc:'rgb(230,40,40)' +noise Gaussian "$work/Bright.png"
printf 'e2e password\n' | "$cli" encrypt --password-stdin "$work/Bright.png" >/dev/null || {
    echo "FAIL: could not encipher the test picture"
    exit 1
}
[ -f "$work/Bright.QLP" ] || { echo "FAIL: no Bright.QLP"; exit 1; }

if ! xvfb-run -a -s '-screen 0 1024x768x24' true 2>/dev/null; then
    echo "SKIP: Xvfb cannot start here"
    exit 77
fi

xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
    gui=$1; work=$2; shots=$3
    cd "$work"
    "$gui" "$work/Bright.QLP" & pid=$!
    dialog=""
    for _ in $(seq 1 100); do
        dialog=$(xdotool search --onlyvisible --name "DECRYPTION" 2>/dev/null | head -n1) && [ -n "$dialog" ] && break
        sleep 0.1
    done
    if [ -z "$dialog" ]; then echo "FAIL: the password dialog did not appear"; kill $pid; exit 1; fi
    # No window manager here: give the dialog the keyboard directly, then type as a user does.
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool type --delay 30 "e2e password"
    xdotool key Return
    win=""
    for _ in $(seq 1 50); do
        sleep 0.1
        xdotool search --onlyvisible --name "DECRYPTION" >/dev/null 2>&1 && continue
        win=$(xdotool search --onlyvisible --name "Quillock 32-bit v 2.6\$" 2>/dev/null | head -n1)
        [ -n "$win" ] && break
    done
    if [ -z "$win" ]; then echo "FAIL: the main window is not showing"; kill $pid; exit 1; fi
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root "$shots/quillock-e2e-viewer.png"
    # The middle of the viewer pane, as designed: it must show the picture, not the black background.
    px=$((X + 410)); py=$((Y + 240))
    pixel=$(convert "$shots/quillock-e2e-viewer.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" \
        -crop "1x1+$px+$py" info:)
    echo "pixel at $px,$py: $pixel"
    read -r r g b <<<"$pixel"
    kill -TERM $pid
    wait $pid; rc=$?
    if [ $((r + g + b)) -lt 90 ]; then echo "FAIL: the viewer pane is black"; exit 1; fi
    if [ $rc != 0 ]; then echo "FAIL: exit status $rc"; exit 1; fi
' e2e "$gui" "$work" "$shots"
rc=$?
[ $rc = 0 ] || exit $rc
if ! grep -q '^Left=' "$XDG_CONFIG_HOME/Marlith/QLK32.conf" 2>/dev/null; then
    echo "FAIL: the position was not saved"
    exit 1
fi
if ls "$work" | grep -v -e '^Bright.QLP$' -e '^config$' | grep -q .; then
    echo "FAIL: the view left files behind: $(ls "$work")"
    exit 1
fi
echo "PASS: picture shown from its .QLP, no plain copy on disk, position saved"
