#!/usr/bin/env bash
# Runs the same command-line sessions with two builds of quillock-cli (say, before and after a change to the
# core) on identical trees, and fails when they differ in anything a user sees: the exit status, the words
# (paths made alike), or the tree left behind (names, kinds, sizes; the plain files' contents; and, since the
# enciphered bytes are random, what the enciphered files decipher back to at the end).
#   tools/compare-cores.sh OLD_CLI NEW_CLI
set -uo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password="compare pw 1"
other="another pw 2"

# make_tree DIR: the same tree every time: more small files than one group holds, a few large ones, names
# with spaces and letters beyond ASCII, pictures, a taken enciphered name, a file
# with two names, sub-folders, an empty file.
make_tree() {
    local d=$1 i
    mkdir -p "$d/sub/deeper" "$d/pics" "$d/foreign" "$d/links"
    for i in $(seq 1 600); do printf 'small file %d\n' "$i" >"$d/s$i.txt"; done
    for i in 1 2 3; do head -c $((2 * 1024 * 1024 + i)) /dev/zero | tr '\0' "$i" >"$d/sub/large$i.bin"; done
    printf 'été\n' >"$d/sub/Tête à tête.txt"
    printf 'deep\n' >"$d/sub/deeper/d.txt"
    : >"$d/empty.txt"
    printf 'not really a jpeg' >"$d/pics/photo.jpg"
    printf 'gif' >"$d/pics/anim.GIF"
    printf 'taken\n' >"$d/taken.txt"
    printf 'already here' >"$d/taken.QLD"
    printf 'under another password\n' >"$d/foreign/f.txt"
    printf 'linked\n' >"$d/links/linked.txt"
    ln "$d/links/linked.txt" "$d/links/twin.txt"
}

# describe DIR: one line an entry: its path, kind, size and, for a plain file, its digest; enciphered files
# (.QLD, .QLP) by their size only.
describe() {
    (cd "$1" && find . -mindepth 1 -printf '%y\t%s\t%p\n' | LC_ALL=C sort -t "$(printf '\t')" -k3 |
        while IFS=$'\t' read -r kind size path; do
        case "$kind:$path" in
        f:*.QLD | f:*.QLP) echo "$kind $path $size enciphered" ;;
        f:*) echo "$kind $path $size $(sha256sum <"$path" | cut -c1-16)" ;;
        *) echo "$kind $path" ;;
        esac
    done)
}

# session CLI DIR: the steps, each one's status and words, then the tree after it.
session() {
    local cli=$1 d=$2
    cd "$d" || exit 1 # the steps' names (and globs) are the tree's
    step() {
        local what=$1
        shift
        echo "== $what"
        "$@" 2>&1
        echo "status $?"
        describe "$d"
    }
    step "encrypt a folder under another password" "$cli" encrypt --recursive --password-stdin foreign <<<"$other"
    step "encrypt a tree, recursive" "$cli" encrypt --recursive --password-stdin sub pics s*.txt empty.txt \
        taken.txt <<<"$password"
    step "decrypt with another password" "$cli" decrypt --recursive --password-stdin . <<<"$other"
    step "check" "$cli" check --password-stdin s1.QLD sub/large1.QLD foreign/f.QLD taken.QLD sub <<<"$password"
    step "decrypt the sub-folder, kept" "$cli" decrypt --recursive --keep --password-stdin sub <<<"$password"
    step "decrypt again: the names are taken" "$cli" decrypt --recursive --password-stdin sub <<<"$password"
    step "decrypt again, replacing" "$cli" decrypt --recursive --replace --password-stdin sub <<<"$password"
    step "encrypt strong, kept" "$cli" encrypt --keep --format=strong --kdf-ops=1 --kdf-mem=8 --password-stdin \
        sub/deeper/d.txt "sub/Tête à tête.txt" <<<"$password"
    step "wipe the pictures" "$cli" wipe --yes --recursive pics
    step "decrypt everything" "$cli" decrypt --recursive --password-stdin . <<<"$password"
    step "encrypt a file with two names" "$cli" encrypt --password-stdin links/linked.txt <<<"$password"
    step "encrypt it kept" "$cli" encrypt --keep --password-stdin links/linked.txt <<<"$password"
}

failures=0
for cli in "$old" "$new"; do
    name=$([ "$cli" = "$old" ] && echo old || echo new)
    make_tree "$work/$name"
    session "$cli" "$work/$name" | sed -e "s|$work/$name|TREE|g" >"$work/$name.log"
done
if ! diff -u "$work/old.log" "$work/new.log" >"$work/diff"; then
    echo "FAIL: the two builds differ:"
    head -n 80 "$work/diff"
    failures=1
fi
steps=$(grep -c '^== ' "$work/new.log")
entries=$(grep -vc -e '^== ' -e '^status ' "$work/new.log")
[ "$failures" = 0 ] && echo "PASS: $steps steps, $entries lines of words and tree, the same with both builds"
exit "$failures"
