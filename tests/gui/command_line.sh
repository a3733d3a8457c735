#!/usr/bin/env bash
# The real program's command line: --help and --version (no display needed), a wrong switch, --verbose's log
# lines, and one window a user: a second start hands its file to the running window and ends with 0.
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

# wait_for FILE PATTERN: until a line matching PATTERN is in FILE (at most 20 s).
wait_for() {
    local i
    for i in $(seq 1 200); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${nodisplay[@]}" "$bin" --help 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "--help without a display exits with $rc"
for want in "Usage: quillock \[options\] \[FILE\]" "--verbose" "--version" "FILE" "GPL-3.0-or-later"; do
    printf '%s\n' "$out" | grep -q -- "$want" || fail "--help does not say '$want'"
done
out=$("${nodisplay[@]}" "$bin" --version 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "--version without a display exits with $rc"
printf '%s\n' "$out" | grep -qx "Quillock $version" || fail "--version says '$out', not 'Quillock $version'"
printf '%s\n' "$out" | grep -q "GPL-3.0-or-later" || fail "--version does not name the licence"
out=$(QT_QPA_PLATFORM=offscreen "$bin" --version 2>&1)
printf '%s\n' "$out" | grep -qx "Quillock $version" || fail "--version with a display says '$out'"
out=$(QT_QPA_PLATFORM=offscreen "$bin" --no-such-switch 2>&1)
rc=$?
[ $rc -eq 2 ] || fail "a wrong switch exits with $rc, not 2"
printf '%s\n' "$out" | grep -q "no-such-switch" || fail "a wrong switch is not named: $out"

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

# Never a password or key in the log; the log lines name files only.
if grep -Eiq "password|passphrase|key *[:=]" "$work/first.log" "$work/second.log" "$work/third.log"; then
    fail "the log mentions a password or key"
fi

[ $failures -eq 0 ] || exit 1
echo OK
