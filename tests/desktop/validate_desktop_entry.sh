#!/bin/sh
# The desktop entry passes desktop-file-validate with no error and no warning (hints are fine).
entry=$1
if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "SKIP: desktop-file-validate is not installed (Debian package desktop-file-utils)"
    exit 77
fi
out=$(desktop-file-validate "$entry" 2>&1)
status=$?
[ -n "$out" ] && printf '%s\n' "$out"
if [ $status -ne 0 ] || printf '%s\n' "$out" | grep -Eq '(error|warning):'; then
    echo "FAIL: $entry is not a valid desktop entry"
    exit 1
fi
echo "OK: $entry"
