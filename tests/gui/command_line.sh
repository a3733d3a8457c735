#!/usr/bin/env bash
# The real program's command line: --help and --version (no display needed), a wrong switch, --verbose's log
# lines, and one window a user: a second start hands its file to the running window and ends with 0; with
# --encrypt, --decrypt or --wipe the paths (names like switches after "--") become the work list's rows, in
# the first window or handed to it.
# Usage: command_line.sh QUILLOCK VERSION
set -uo pipefail
bin=$1
version=$2
work=$(mktemp -d)
first=""
cleanup() {
    [ -n "$first" ] && kill -KILL "$first" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# wait_for FILE PATTERN: until a line matching PATTERN is in FILE (at most 60 s).
wait_for() {
    local i
    for i in $(seq 1 600); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
# on_terminal ARGS...: a start from a shell, its output on a terminal (script's), where a refusal is told alone;
# without a terminal it would also be told in a box (second_start.sh shows that box).
on_terminal() { SHELL=/bin/bash script -qec "$(printf '%q ' "$bin" "$@")" /dev/null </dev/null; }
out=$("${nodisplay[@]}" "$bin" --help 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "--help without a display exits with $rc"
for want in "Usage: quillock \[options\] \[FILE\]" "quillock \[options\] --encrypt|--decrypt|--wipe \[--\] \[PATH\.\.\.\]" \
    "--verbose" "--version" "--encrypt" "--decrypt" "--wipe" "FILE" "PATH" "GPL-3.0-or-later"; do
    grep -q -- "$want" <<<"$out" || fail "--help does not say '$want'"
done
out=$("${nodisplay[@]}" "$bin" --version 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "--version without a display exits with $rc"
grep -qx "Quillock $version" <<<"$out" || fail "--version says '$out', not 'Quillock $version'"
grep -q "GPL-3.0-or-later" <<<"$out" || fail "--version does not name the licence"
out=$(QT_QPA_PLATFORM=offscreen "$bin" --version 2>&1)
grep -qx "Quillock $version" <<<"$out" || fail "--version with a display says '$out'"
out=$(QT_QPA_PLATFORM=offscreen on_terminal --no-such-switch 2>&1)
rc=$?
[ $rc -eq 2 ] || fail "a wrong switch exits with $rc, not 2"
grep -q "no-such-switch" <<<"$out" || fail "a wrong switch is not named: $out"

# A desktop of its own: settings, runtime folder (where the one-instance socket lies) and files.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
mkdir -p "$work/runtime" "$work/files" "$work/elsewhere"
chmod 700 "$work/runtime"
printf 'not really enciphered' >"$work/files/holiday.QLP"

"$bin" --verbose >"$work/first.log" 2>&1 &
first=$!
wait_for "$work/first.log" "listening for a second start" || fail "the first start does not listen: $(cat "$work/first.log")"
wait_for "$work/first.log" "quillock: starting" || fail "--verbose logs no start-up"

# The second start gives the file by a name relative to its own folder; the window gets the full name.
(cd "$work/files" && "$bin" --verbose holiday.QLP >"$work/second.log" 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "the second start exits with $rc: $(cat "$work/second.log")"
grep -q "handed.*holiday.QLP" "$work/second.log" || fail "the second start did not hand its file over"
grep -q "listening for a second start" "$work/second.log" && fail "the second start opened a window of its own"
wait_for "$work/first.log" "received \"$work/files/holiday.QLP\" from a second start" ||
    fail "the running window did not receive the file: $(cat "$work/first.log")"
wait_for "$work/first.log" "viewer page for \"$work/files/holiday.QLP\"" ||
    fail "the running window did not open the file on the viewer page"
kill -0 "$first" 2>/dev/null || fail "the first window ended"

# Once the window is gone (even killed, its socket left behind) the next start opens a window again.
kill -KILL "$first"
wait "$first" 2>/dev/null
first=""
"$bin" --verbose >"$work/third.log" 2>&1 &
first=$!
wait_for "$work/third.log" "listening for a second start" ||
    fail "after the first window was killed a new start did not open its own: $(cat "$work/third.log")"

# Only one mode at a time; without a mode only one file. Refused before any window is
# asked.
while IFS='|' read -r why args; do
    # shellcheck disable=SC2086
    out=$(on_terminal $args 2>&1)
    rc=$?
    [ $rc -eq 2 ] || fail "$why: exits with $rc, not 2: $out"
    grep -q "handed" <<<"$out" && fail "$why: handed over anyway"
done <<'CASES'
two modes|--encrypt --wipe a.jpg
two files without a mode|a.QLP b.QLP
CASES
long=$(head -c 5000 /dev/zero | tr '\0' a)
for args in "--wipe|$work/files/$long" "--encrypt|$work/files/line
break.txt"; do
    out=$(on_terminal "${args%%|*}" -- "${args#*|}" 2>&1)
    rc=$?
    [ $rc -eq 2 ] || fail "${args%%|*} with a name that cannot be handed exits with $rc, not 2: $out"
    grep -Eq "too long|line break" <<<"$out" || fail "the refusal does not say why: $out"
done

kill -KILL "$first"
wait "$first" 2>/dev/null
first=""

# The first start in Encrypt mode: its paths, relative to its folder, become rows in the order given; a name
# after "--" is a name even when it looks like the program's switch or one of Qt's own.
for name in a.jpg "my notes.txt" --wipe -reverse "it's \"quoted\".txt"; do
    printf '%s\n' "$name" >"$work/files/$name"
done
(cd "$work/files" && exec "$bin" --verbose --encrypt -- a.jpg "my notes.txt" --wipe -reverse) >"$work/modes.log" 2>&1 &
first=$!
wait_for "$work/modes.log" "listening for a second start" || fail "the start with --encrypt does not listen: $(cat "$work/modes.log")"
wait_for "$work/modes.log" "work list in \"RadioEncrypt\" mode: 4 path(s)" ||
    fail "the start with --encrypt did not put its 4 paths on the list: $(cat "$work/modes.log")"
wait_for "$work/modes.log" "work list holds 4 row(s)" || fail "not 4 rows after --encrypt: $(cat "$work/modes.log")"
grep -qF "\"$work/files/--wipe\", \"$work/files/-reverse\"" "$work/modes.log" ||
    fail "the names like switches were not taken as names: $(cat "$work/modes.log")"

# A second start in Wipe mode hands its paths over: the window turns to Wipe mode with them as its rows; a
# third in the same mode adds to them.
(cd "$work/elsewhere" && "$bin" --verbose --wipe -- "$work/files/it's \"quoted\".txt" ../files/--wipe >"$work/wipe.log" 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "the second start with --wipe exits with $rc: $(cat "$work/wipe.log")"
grep -q "handed" "$work/wipe.log" || fail "the second start with --wipe did not hand over: $(cat "$work/wipe.log")"
grep -q "listening for a second start" "$work/wipe.log" && fail "the second start with --wipe opened a window of its own"
wait_for "$work/modes.log" "received \"wipe\" .*quoted.*, \"$work/elsewhere/\.\./files/--wipe\") from a second start" ||
    fail "the running window did not receive the wipe paths: $(cat "$work/modes.log")"
wait_for "$work/modes.log" "work list holds 2 row(s)" || fail "not 2 rows after the hand-over: $(cat "$work/modes.log")"
"$bin" --wipe "$work/files/a.jpg" >"$work/wipe2.log" 2>&1 || fail "the third start with --wipe failed: $(cat "$work/wipe2.log")"
wait_for "$work/modes.log" "work list holds 3 row(s)" || fail "the same mode's hand-over did not add to the list"
# A mode alone, as the desktop entry's actions start it: the page turns to that mode.
"$bin" --decrypt >"$work/decrypt.log" 2>&1 || fail "a start with --decrypt alone failed: $(cat "$work/decrypt.log")"
wait_for "$work/modes.log" "work list in \"RadioDecrypt\" mode: 0 path(s)" || fail "--decrypt alone did not turn to Decrypt mode"
kill -0 "$first" 2>/dev/null || fail "the window ended after the hand-overs"
for name in a.jpg "my notes.txt" --wipe -reverse "it's \"quoted\".txt"; do
    [ -f "$work/files/$name" ] || fail "$name is gone: the window was to list it, not to work on it"
done

# Never a password or key in the log; the log lines name files only.
if grep -Eiq "password|passphrase|key *[:=]" "$work/first.log" "$work/second.log" "$work/third.log" "$work/modes.log"; then
    fail "the log mentions a password or key"
fi

[ $failures -eq 0 ] || exit 1
echo OK
