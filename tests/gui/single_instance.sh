#!/usr/bin/env bash
# One window a user, as real processes: two first starts at the same moment (a double click, a file manager
# starting the program twice) make one window, and the other start hands over to it, in each of 20 rounds with a
# runtime folder of its own; and a folder planted at the socket's name is left as it is, while the window says
# why, once, and runs without the single instance.
# Usage: single_instance.sh QUILLOCK
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"
work=$(mktemp -d)
declare -A pid
cleanup() {
    for p in "${pid[@]}"; do kill -KILL "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
own_session "$work"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

# decided WHO...: each start has listened, handed over, or ended.
decided() {
    local who
    for who in "$@"; do
        grep -q -e "listening for a second start" -e "handed" "$work/$who.log" 2>/dev/null ||
            ! kill -0 "${pid[$who]}" 2>/dev/null || return 1
    done
}
# end WHO: kills the start and reaps it.
end() {
    kill -KILL "${pid[$1]}" 2>/dev/null
    wait "${pid[$1]}" 2>/dev/null
    unset "pid[$1]"
}

socket=""
for round in $(seq 1 20); do
    export XDG_RUNTIME_DIR=$work/run$round
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # Both wait for one file and are let go together once it is there.
    for who in a b; do
        (
            until [[ -e $work/go$round ]]; do sleep 0.01; done
            exec "$bin" --verbose
        ) >"$work/$round$who.log" 2>&1 &
        pid[$round$who]=$!
    done
    : >"$work/go$round"
    wait_for 60 "round $round: the two starts did not both listen or hand over" decided "${round}a" "${round}b" ||
        { failures=$((failures + 1)); break; }
    [[ -n $socket ]] || socket=$(sed -n 's/.*listening for a second start on "\(.*\)"$/\1/p' "$work/$round"?.log | head -n1)
    listeners=()
    for who in a b; do
        grep -q "listening for a second start" "$work/$round$who.log" && listeners+=("$who")
    done
    if ((${#listeners[@]} != 1)); then
        fail "round $round: ${#listeners[@]} windows listen: $(cat "$work/${round}a.log" "$work/${round}b.log")"
        end "${round}a"
        end "${round}b"
        continue
    fi
    listener=${listeners[0]}
    other=$([[ $listener == a ]] && echo b || echo a)
    wait "${pid[$round$other]}"
    rc=$?
    unset "pid[$round$other]"
    grep -q "handed" "$work/$round$other.log" && ((rc == 0)) ||
        fail "round $round: the other start did not hand over (status $rc): $(cat "$work/$round$other.log")"
    wait_for 60 "round $round: the window did not hear the other start" \
        grep -q "from a second start" "$work/$round$listener.log" || failures=$((failures + 1))
    end "$round$listener"
done

# A folder where the socket would be: never removed; the start says why on its standard error, once, and in
# the --verbose log, and its window runs on.
name=$(basename "$socket")
[[ -n $name ]] || { echo "FAIL: no socket name in the log"; exit 1; }
for verbose in "" --verbose; do
    export XDG_RUNTIME_DIR=$work/planted$verbose
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    mkdir "$XDG_RUNTIME_DIR/$name"
    touch "$XDG_RUNTIME_DIR/$name/kept"
    # shellcheck disable=SC2086
    "$bin" $verbose >"$work/planted$verbose.out" 2>"$work/planted$verbose.err" &
    pid[planted]=$!
    why="quillock: $XDG_RUNTIME_DIR/$name is not a socket and is in the way: each start opens a window of its own."
    wait_for 60 "${verbose:-plain}: the start did not say why it does not listen" grep -qxF "$why" "$work/planted$verbose.err" ||
        failures=$((failures + 1))
    lines=$(grep -cF "is not a socket" "$work/planted$verbose.err")
    if [[ -z $verbose ]]; then
        ((lines == 1)) || fail "said $lines times, not once: $(cat "$work/planted.err")"
    else
        grep -qF "no single-instance socket: \"$XDG_RUNTIME_DIR/$name is not a socket" "$work/planted$verbose.err" ||
            fail "--verbose does not log why: $(cat "$work/planted$verbose.err")"
        ((lines == 2)) || fail "said $lines times with --verbose, not once and once in the log"
    fi
    kill -0 "${pid[planted]}" 2>/dev/null || fail "${verbose:-plain}: the window ended"
    [[ -d $XDG_RUNTIME_DIR/$name && -f $XDG_RUNTIME_DIR/$name/kept ]] || fail "the planted folder was touched"
    end planted
done

((failures == 0)) || exit 1
echo OK
