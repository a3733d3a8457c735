#!/usr/bin/env bash
# Checks that programs carry the distribution's hardening, as read from the binaries themselves (readelf, from
# binutils): position-independent, relocations read-only and bound at start-up (RELRO, BIND_NOW), the stack
# protector and the checked string and memory calls in use. With --objects DIR, also that the objects compiled
# under DIR carry the control-flow protection note (the C runtime's start files of the distribution do not, so
# the linked program cannot show it). --unchecked-calls leaves out the checked calls, for a sanitizer build, whose
# own checks take their place.
#
#   tools/check-hardening.sh PROGRAM... [--objects DIR] [--unchecked-calls]
set -euo pipefail

command -v readelf >/dev/null || {
    echo "check-hardening: readelf (binutils) is missing" >&2
    exit 1
}
programs=()
objects=
checked_calls=1
while (($#)); do
    case $1 in
    --unchecked-calls)
        checked_calls=0
        shift
        ;;
    --objects)
        objects=$2
        shift 2
        ;;
    *)
        programs+=("$1")
        shift
        ;;
    esac
done
((${#programs[@]})) || {
    echo "usage: check-hardening.sh PROGRAM... [--objects DIR] [--unchecked-calls]" >&2
    exit 2
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for program in "${programs[@]}"; do
    name=$(basename "$program")
    before=$failures
    [[ -f $program ]] || {
        fail "$program does not exist"
        continue
    }
    header=$(readelf -hW "$program")
    dynamic=$(readelf -dW "$program")
    segments=$(readelf -lW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    [[ $header == *"DYN (Position-Independent Executable file)"* ]] || fail "$name is not position-independent"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no read-only relocations (RELRO)"
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || fail "$name binds lazily (no BIND_NOW)"
    grep -qw '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector (__stack_chk_fail)"
    checked=$(grep -oE '__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -v '__stack_chk' | sort -u | tr '\n' ' ' || true)
    ((!checked_calls)) || [[ -n $checked ]] || fail "$name calls no checked function (_FORTIFY_SOURCE)"
    ((failures > before)) || echo "$name: PIE, RELRO, BIND_NOW, stack protector, checked calls: $checked"
done

if [[ -n $objects ]]; then
    case $(uname -m) in
    x86_64 | i?86)
        count=0
        while IFS= read -r -d '' object; do
            count=$((count + 1))
            readelf -nW "$object" | grep -q 'x86 feature:.*IBT.*SHSTK' ||
                fail "$object lacks control-flow protection (-fcf-protection)"
        done < <(find "$objects" -name '*.o' -print0)
        ((count)) || fail "no objects under $objects"
        echo "$count objects with control-flow protection"
        ;;
    esac
fi

if ((failures)); then
    echo "$failures hardening check(s) failed" >&2
    exit 1
fi
