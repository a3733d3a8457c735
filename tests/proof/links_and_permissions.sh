#!/usr/bin/env bash
# Links and permissions through the real quillock-cli: links named on the command line and met in walked
# folders, an immutable file and an immutable folder, an append-only folder. Nothing is written through a link, no walk loops, nothing
# is lost, and each failure gives its message and touches nothing.
# Usage: links_and_permissions.sh PATH-TO-quillock-cli
set -euo pipefail

# shellcheck source=cli_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_checks.sh"
cli_checks_start "$1" links 'Links test 42'

# Everything below a folder, links by their target, files by their hash.
state() {
    (cd "$1" && find . -mindepth 1 -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' f; do
        if [[ -L $f ]]; then
            printf '%s -> %s\n' "$f" "$(readlink -- "$f")"
        elif [[ -d $f ]]; then
            printf '%s/\n' "$f"
        else
            printf '%s %s\n' "$f" "$(sha256sum <"$f" | cut -d' ' -f1)"
        fi
    done)
}
expect_same() { [[ $1 == "$2" ]] || fail "$3: files changed:"$'\n'"$(diff <(echo "$1") <(echo "$2") || true)"; }

OUT=$WORK/outside
mkdir -p "$OUT/folder" "$WORK/box"
echo "the file a link points at" >"$OUT/target.txt"
echo "inside the linked folder" >"$OUT/folder/inner.txt"
outside=$(state "$OUT")

# --- links named on the command line ----------------------------------------------------------------------
B=$WORK/box
ln -s ../outside/target.txt "$B/file-link.txt"
ln -s ../outside/folder "$B/folder-link"
before=$(state "$B")
for link in file-link.txt folder-link; do
    run encrypt --password-stdin "$B/$link"
    expect_status 1 "encrypt $link"
    expect_err_has "Error during encryption of $B/$link" "encrypt $link"
    run decrypt --password-stdin "$B/$link"
    expect_status 1 "decrypt $link"
    expect_err_has "Error during decryption of $B/$link" "decrypt $link"
    run wipe --yes "$B/$link"
    expect_status 1 "wipe $link"
    expect_err_has "$B/$link" "wipe $link names the link"
done
expect_same "$before" "$(state "$B")" "links named on the command line"
expect_same "$outside" "$(state "$OUT")" "targets of links named on the command line"

# --- links met in walked folders: skipped, never followed, no loop ------------------------------------------
W=$WORK/walk
mkdir -p "$W/sub"
echo top >"$W/a.txt"
echo below >"$W/sub/b.jpg"
ln -s ../outside/target.txt "$W/file-link.txt"
ln -s ../outside/folder "$W/folder-link"
ln -s .. "$W/sub/up"
ln -s . "$W/self"
links=$(state "$W" | grep -- ' -> ')
plain=$(state "$W")
# Each link is named on standard error; what was left out makes the exit status 1, the rest is processed.
expect_links_named() { # WHAT
    local link
    for link in file-link.txt folder-link sub/up self; do
        expect_err_has "quillock-cli: skipped $W/$link: symbolic link, not followed" "$1"
    done
}
run encrypt --password-stdin --recursive "$W"
expect_status 1 "encrypt a walked folder"
expect_links_named "encrypt a walked folder"
[[ -f $W/a.QLD && -f $W/sub/b.QLP && ! -e $W/a.txt && ! -e $W/sub/b.jpg ]] ||
    fail "encrypt a walked folder: $(state "$W")"
run decrypt --password-stdin --recursive "$W"
expect_status 1 "decrypt a walked folder"
expect_links_named "decrypt a walked folder"
[[ $out == "2 files decrypted." ]] || fail "decrypt a walked folder: stdout [$out]"
expect_same "$plain" "$(state "$W")" "encrypt and decrypt of a walked folder"
run wipe --yes --recursive "$W"
expect_status 1 "wipe a walked folder"
expect_links_named "wipe a walked folder"
[[ $out == "2 files wiped." ]] || fail "wipe a walked folder: stdout [$out]"
expect_same "$(printf '%s\n./sub/\n' "$links" | LC_ALL=C sort)" "$(state "$W" | LC_ALL=C sort)" "wipe of a walked folder"
expect_same "$outside" "$(state "$OUT")" "targets of walked links"

# --- an immutable file and an immutable folder (the attribute needs root and a file system that has it) -----
I=$WORK/locked
mkdir -p "$I/folder"
echo "plain and locked" >"$I/plain.txt"
echo "in a locked folder" >"$I/folder/doc.txt"
run encrypt --password-stdin --keep "$I/folder/doc.txt"
expect_status 0 "encrypt before locking"
if chattr +i "$I/plain.txt" 2>/dev/null && chattr +i "$I/folder" 2>/dev/null; then
    immutable=("$I/plain.txt" "$I/folder")
    before=$(state "$I")
    run encrypt --password-stdin "$I/plain.txt"
    expect_status 1 "encrypt an immutable file"
    expect_err_has "Error during encryption of $I/plain.txt" "encrypt an immutable file"
    run wipe --yes "$I/plain.txt"
    expect_status 1 "wipe an immutable file"
    run encrypt --password-stdin "$I/folder/doc.txt"
    expect_status 1 "encrypt in an immutable folder"
    expect_err_has "Error during encryption of $I/folder/doc.txt" "encrypt in an immutable folder"
    run decrypt --password-stdin "$I/folder/doc.QLD"
    expect_status 1 "decrypt in an immutable folder"
    expect_err_has "Error during decryption of $I/folder/doc.QLD" "decrypt in an immutable folder"
    expect_same "$before" "$(state "$I")" "immutable file and folder"
else
    echo "skipped the immutable cases: chattr +i is not possible here"
fi

# --- an append-only folder: names can be made there but never removed, so nothing may be destroyed there ------
A=$WORK/append-only
mkdir -p "$A"
echo "to be wiped, but it cannot go" >"$A/plain.txt"
if chattr +a "$A" 2>/dev/null; then
    appendonly=("$A")
    before=$(state "$A")
    run wipe --yes "$A/plain.txt"
    expect_status 1 "wipe in an append-only folder"
    expect_err_has "Error during wipe of $A/plain.txt: it could not be removed afterwards: the folder is append-only" \
        "wipe in an append-only folder"
    [[ $out == "0 files wiped." ]] || fail "wipe in an append-only folder: stdout [$out], expected [0 files wiped.]"
    run encrypt --password-stdin "$A/plain.txt"
    expect_status 1 "encrypt in an append-only folder"
    expect_err_has "Error during encryption of $A/plain.txt: the original could not be removed afterwards" \
        "encrypt in an append-only folder"
    expect_same "$before" "$(state "$A")" "append-only folder"
    run encrypt --password-stdin --keep "$A/plain.txt"
    expect_status 0 "encrypt --keep in an append-only folder"
    [[ -f $A/plain.QLD ]] || fail "encrypt --keep in an append-only folder made no enciphered file"
else
    echo "skipped the append-only case: chattr +a is not possible here"
fi

cli_checks_end "link and permission"
