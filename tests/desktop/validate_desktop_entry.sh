#!/bin/sh
# The desktop entry passes desktop-file-validate with no error and no warning (hints are fine); it opens its
# file after "--", and its actions open the work list in Encrypt and in Wipe mode with theirs.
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
grep -Eqx 'Exec=/[^ ]*/quillock -- %f' "$entry" || { echo "FAIL: the entry's Exec: $(grep '^Exec=' "$entry")"; exit 1; }
grep -qx 'Actions=encrypt;wipe;' "$entry" || { echo "FAIL: the entry's actions are not encrypt and wipe"; exit 1; }
for mode in encrypt wipe; do
    sed -n "/^\[Desktop Action $mode\]/,/^\[/p" "$entry" | grep -Eqx "Exec=/[^ ]*/quillock --$mode -- %F" ||
        { echo "FAIL: the action $mode does not start the program with --$mode -- %F"; exit 1; }
done
echo "OK: $entry"
