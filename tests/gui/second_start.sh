#!/usr/bin/env bash
# Two real processes in a real window: a second start hands its .QLP (then a .QLD) to the running window
# and ends with 0; the running window asks the password for the handed file, is answered as a user
# answers, and is still alive afterwards and takes a third start's hand-over. Then a start with --encrypt
# hands two files, which the window lists; OK and the password typed as a user types it encipher both. A start
# refused without a terminal says why in a box.
# Usage: second_start.sh QUILLOCK QUILLOCK_CLI
set -uo pipefail
gui=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"
need_tools xdotool convert
work=$(mktemp -d)
trap 'end_display; rm -rf "$work"' EXIT

# A desktop of its own: settings, data, the runtime folder (where the one-instance socket lies), and no
# program associated with any type, so that the .QLD ends in the "no program" box.
own_session "$work"
export XDG_DATA_DIRS=$work/nodata
mkdir -p "$work/nodata" "$work/files"
own_display "$work" || exit $?
unset QT_QPA_PLATFORM

# A picture large enough to be shown (a tiny one only gets "File contains no data").
convert -size 320x240 xc:'rgb(20,90,200)' +noise Gaussian "$work/files/Sea.png" || { echo "FAIL: convert"; exit 1; }
head -c 3000 /dev/urandom >"$work/files/notes.xyzzy"
printf 'a picture, said to be\n' >"$work/files/a.jpg"
printf 'some notes\n' >"$work/files/my notes.txt"
printf 'handover pw\n' | "$cli" encrypt --password-stdin "$work/files/Sea.png" "$work/files/notes.xyzzy" >/dev/null || {
    echo "FAIL: could not encipher the test files"
    exit 1
}
[ -f "$work/files/Sea.QLP" ] && [ -f "$work/files/notes.QLD" ] || { echo "FAIL: no Sea.QLP or notes.QLD"; exit 1; }

bash -c '
    gui=$1; work=$2
    failures=0
    fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
    # logged FILE PATTERN: until a line matching PATTERN is in FILE (at most 60 s).
    logged() {
        for _ in $(seq 1 600); do
            grep -q -- "$2" "$1" 2>/dev/null && return 0
            sleep 0.1
        done
        return 1
    }
    # window NAME: the id of the visible window so named, waited for at most 60 s.
    window() {
        local id
        for _ in $(seq 1 600); do
            id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
            [ -n "$id" ] && { echo "$id"; return 0; }
            sleep 0.1
        done
        return 1
    }
    gone() {
        for _ in $(seq 1 600); do
            xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
            sleep 0.1
        done
        return 1
    }
    # No window manager here: the dialog gets the keyboard directly, then is typed into as a user does.
    answer() {
        xdotool windowfocus --sync "$1"
        sleep 0.3
        [ -n "$2" ] && xdotool type --delay 20 "$2"
        xdotool key Return
    }
    # hand N FILE...: the Nth start, which must hand over and end with 0.
    hand() {
        local n=$1
        shift
        timeout 60 "$gui" --verbose "$@" >"$work/start$n.log" 2>&1
        local rc=$?
        [ $rc -eq 0 ] || fail "start $n ($*) exits with $rc: $(cat "$work/start$n.log")"
        grep -q "handed" "$work/start$n.log" || fail "start $n did not hand over: $(cat "$work/start$n.log")"
    }
    alive() {
        sleep 1
        kill -0 "$first" 2>/dev/null && return 0
        wait "$first"
        fail "the running window ended ($1) with status $?: $(tail -n 5 "$work/first.log")"
        exit 1
    }

    cd "$work"
    "$gui" --verbose >"$work/first.log" 2>&1 &
    first=$!
    logged "$work/first.log" "listening for a second start" || { fail "the first start does not listen: $(cat "$work/first.log")"; exit 1; }

    # A picture: the window turns to the viewer and asks the password; the answer must not kill it.
    hand 2 "$work/files/Sea.QLP"
    dialog=$(window "DECRYPTION") || { fail "no password dialog for the handed .QLP"; kill $first; exit 1; }
    answer "$dialog" "handover pw"
    gone "DECRYPTION" || fail "the password dialog for the .QLP stays open"
    alive "after the password for the handed .QLP"
    xdotool search --onlyvisible --name "^Information$" >/dev/null 2>&1 &&
        fail "a box came up instead of the handed picture"

    # An enciphered file of a type no program opens: its head deciphered into memory with the key still held
    # from the picture, then the "no program" box.
    hand 3 "$work/files/notes.QLD"
    box=$(window "^Information$") || { fail "no box after the handed .QLD"; kill $first; exit 1; }
    answer "$box" ""
    gone "^Information$" || { import -window root "$work/box.png"; fail "the box for the .QLD stays open"; }
    alive "after the box for the handed .QLD"

    # A third start without a file still finds the window and is answered.
    hand 4
    alive "after a start without a file"
    for handed in "$work/files/Sea.QLP" "$work/files/notes.QLD" ""; do
        logged "$work/first.log" "received \"$handed\" from a second start" ||
            fail "the window did not take \"$handed\": $(cat "$work/first.log")"
    done

    # Two files for the work list in Encrypt mode, then OK (the middle of the button as designed) and the
    # password, twice.
    hand 5 --encrypt -- "$work/files/a.jpg" "$work/files/my notes.txt"
    logged "$work/first.log" "work list holds 2 row(s)" || fail "the handed files are not the list: $(tail -n 5 "$work/first.log")"
    main=$(xdotool search --onlyvisible --name "32-bit v" 2>/dev/null | head -n1)
    if [ -z "$main" ]; then
        fail "no main window to press OK in"
    else
        xdotool mousemove --window "$main" 413 363 click 1
        dialog=$(window "ENCRYPTION") || { fail "OK asked no password"; kill $first; exit 1; }
        xdotool windowfocus --sync "$dialog"
        sleep 0.3
        xdotool type --delay 20 "list pw"
        xdotool key Tab
        xdotool type --delay 20 "list pw"
        xdotool key Return
        gone "ENCRYPTION" || fail "the encryption password dialog stays open"
        # The run names the twins before it wipes the originals (the wipes of a group come after its names): wait
        # for its end, both twins there and both originals gone.
        for _ in $(seq 1 600); do
            [ -f "$work/files/a.QLP" ] && [ -f "$work/files/my notes.QLD" ] && [ ! -e "$work/files/a.jpg" ] &&
                [ ! -e "$work/files/my notes.txt" ] && break
            sleep 0.1
        done
        [ -f "$work/files/a.QLP" ] || fail "a.jpg was not enciphered"
        [ -f "$work/files/my notes.QLD" ] || fail "my notes.txt was not enciphered"
        [ -e "$work/files/a.jpg" ] && fail "a.jpg is still there"
        alive "after the run on the handed files"
    fi

    # A start refused without a terminal, as a file manager starts it, says why in a box as well.
    "$gui" --encrypt -- "$work/files/line
break.txt" >"$work/refused.log" 2>&1 &
    refused=$!
    if box=$(window "^Quillock$"); then
        answer "$box" ""
    else
        fail "a refused start without a terminal shows no box"
    fi
    wait $refused
    rc=$?
    [ $rc -eq 2 ] || fail "the refused start exits with $rc, not 2"
    grep -q "line break" "$work/refused.log" || fail "the refused start does not say why: $(cat "$work/refused.log")"

    kill -TERM $first
    wait $first
    rc=$?
    [ $rc -eq 0 ] || fail "the window ends with $rc on SIGTERM"
    [ $failures -eq 0 ]
' second_start "$gui" "$work"
rc=$?
[ $rc = 0 ] || exit $rc
echo "PASS: four hand-overs to one running window, its password dialogs and box answered, the handed files enciphered"
