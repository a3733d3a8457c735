#!/usr/bin/env bash
# A full disk: quillock-cli on a small tmpfs that has no room left. Enciphering and deciphering, in both
# formats, must show the error box text, leave the source as it was and leave nothing new behind, also when the
# room runs out half-way through a file (the strong format then fails in its writer thread); a wipe that cannot
# finish leaves the file under its own name; a wipe that can overwrite every old byte in place finishes.
# Needs root (mount); exit 77 (skipped) when a tmpfs cannot be mounted here.
# Usage: full_disk.sh PATH-TO-quillock-cli
set -euo pipefail

# The checks and the formats' options (this proof keeps its own work folder, on its own disk).
# shellcheck source=cli_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_checks.sh"

CLI=$(realpath "$1")
PASSWORD='Full disk 42'
failures=0

skip() {
    echo "SKIPPED: $*"
    exit 77
}

[[ $(id -u) -eq 0 ]] || skip "mounting a tmpfs needs root"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-full-disk.XXXXXX")
DISK=$WORK/disk
mkdir "$DISK"
# Room for a file of 10 MiB and its enciphered twin.
if ! mount -t tmpfs -o size=24M,mode=0755 quillock-full-disk "$DISK" 2>"$WORK/mount.err"; then
    message=$(cat "$WORK/mount.err")
    rm -rf "$WORK"
    skip "cannot mount a tmpfs here: $message"
fi
trap 'umount "$DISK" 2>/dev/null || umount -l "$DISK"; rm -rf "$WORK"' EXIT

run() { # ARGS...: the password on standard input, no terminal questions; sets status, out, err
    set +e
    # A here-string, not a pipe: a command that reads no password (wipe --yes) may end before a writer would
    # write, and the pipeline's status would then be the writer's SIGPIPE.
    "$CLI" "$@" <<<"$PASSWORD" >"$WORK/stdout" 2>"$WORK/stderr"
    status=$?
    set -e
    out=$(cat "$WORK/stdout")
    err=$(cat "$WORK/stderr")
}
# Every entry on the disk but the filler: name, size and content hash.
state() {
    (cd "$DISK" && find . -mindepth 1 ! -name filler -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' f; do
        printf '%s %s %s\n' "$f" "$(stat -c %s -- "$f")" "$(sha256sum <"$f" | cut -d' ' -f1)"
    done)
}
names() { (cd "$DISK" && find . -mindepth 1 ! -name filler -printf '%f %s\n' | LC_ALL=C sort); }
fill() { # leaves no free page on the disk
    dd if=/dev/zero of="$DISK/filler" bs=4096 2>/dev/null || true
    local free
    free=$(df --output=avail -B1 "$DISK" | tail -1 | tr -d ' ')
    ((free == 0)) || fail "the disk still has $free bytes free after filling"
}
fill_leaving() { # BYTES: leaves about that much room (whole pages)
    fill
    if (($1 > 0)); then truncate -s "-$1" "$DISK/filler"; fi
}
empty_disk() { find "$DISK" -mindepth 1 -delete; }
expect_err_lacks() { [[ $err != *"$1"* ]] || fail "$2: stderr has [$1]: [$err]"; }
expect_same() { # BEFORE NOW WHAT
    [[ $1 == "$2" ]] || fail "$3: the disk changed:"$'\n'"$(diff <(echo "$1") <(echo "$2") || true)"
}

# The large file: the strong format hands its first 4 MiB to its writer thread, so a full disk is met there.
LARGE=$((10 << 20))
# shellcheck disable=SC2086 # the format's options are separate words
for format in legacy strong; do
    options=${format_options[$format]}

    # --- enciphering: the first file fails, the run stops, nothing is left behind -----------------------------
    empty_disk
    head -c 300000 /dev/urandom >"$DISK/report.txt"
    head -c 100000 /dev/urandom >"$DISK/Sea.jpg"
    : >"$DISK/empty.txt"
    fill
    before=$(state)
    run encrypt --password-stdin $options "$DISK/report.txt" "$DISK/Sea.jpg"
    expect_status 1 "encrypt ($format) on a full disk"
    expect_err_has "Error during encryption of $DISK/report.txt" "encrypt ($format) on a full disk"
    expect_err_lacks "Error during encryption of $DISK/Sea.jpg" "encrypt ($format) stops at its first failure"
    expect_same "$before" "$(state)" "encrypt ($format) on a full disk"
    # Even an empty file needs room for its header.
    run encrypt --password-stdin $options "$DISK/empty.txt"
    expect_status 1 "encrypt ($format) of an empty file on a full disk"
    expect_err_has "Error during encryption of $DISK/empty.txt" "encrypt ($format) of an empty file on a full disk"
    expect_same "$before" "$(state)" "encrypt ($format) of an empty file on a full disk"

    # --- a large file, on a full disk and on a disk with room for half of it ------------------------------------
    for room in 0 $((LARGE / 2)); do
        what="encrypt ($format) of a large file with $room bytes of room"
        empty_disk
        head -c "$LARGE" /dev/urandom >"$DISK/large.bin"
        fill_leaving "$room"
        before=$(state)
        run encrypt --password-stdin $options "$DISK/large.bin"
        expect_status 1 "$what"
        expect_err_has "Error during encryption of $DISK/large.bin: Cannot write: No space left on device" "$what"
        expect_same "$before" "$(state)" "$what"

        what="decrypt ($format) of a large file with $room bytes of room"
        empty_disk
        head -c "$LARGE" /dev/urandom >"$DISK/large.bin"
        run encrypt --password-stdin $options "$DISK/large.bin"
        expect_status 0 "encrypt ($format) of a large file with room to spare"
        fill_leaving "$room"
        before=$(state)
        run decrypt --password-stdin "$DISK/large.QLD"
        expect_status 1 "$what"
        expect_err_has "Error during decryption of $DISK/large.QLD" "$what"
        expect_err_has "No space left on device" "$what"
        expect_same "$before" "$(state)" "$what"
    done

    # --- deciphering: every file fails with the error box, the run goes on and reports, nothing is left behind -
    empty_disk
    head -c 300000 /dev/urandom >"$DISK/report.txt"
    head -c 100000 /dev/urandom >"$DISK/Sea.jpg"
    run encrypt --password-stdin $options "$DISK/report.txt" "$DISK/Sea.jpg"
    expect_status 0 "encrypt ($format) with room to spare"
    fill
    before=$(state)
    run decrypt --password-stdin "$DISK/report.QLD" "$DISK/Sea.QLP"
    expect_status 1 "decrypt ($format) on a full disk"
    expect_err_has "Error during decryption of $DISK/report.QLD" "decrypt ($format) on a full disk"
    expect_err_has "Error during decryption of $DISK/Sea.QLP" "decrypt ($format) goes on after a file error"
    [[ $out == "0 files decrypted." ]] \
        || fail "decrypt ($format) on a full disk: stdout [$out], expected [0 files decrypted.]"
    expect_same "$before" "$(state)" "decrypt ($format) on a full disk"
done

# --- a wipe that cannot finish: overwriting the holes of a sparse file needs room the disk does not have -----
empty_disk
truncate -s 200000 "$DISK/sparse.img"
fill
before=$(names)
run wipe --yes "$DISK/sparse.img"
expect_status 1 "wipe that cannot finish"
expect_err_has "sparse.img" "wipe that cannot finish names the file"
[[ $(names) == "$before" ]] || fail "wipe that cannot finish: the file is not in place: $(names)"

# --- a wipe that can finish: every old byte lies in blocks the file already has, so it is overwritten in ------
# place; only the padding past the old length finds no room, and that loses nothing.
# Each file is wiped on a disk filled afresh, since every finished wipe gives room back.
for size in 0 3000 5000 8192 100000; do
    empty_disk
    head -c "$size" /dev/urandom >"$DISK/file-$size"
    fill
    run wipe --yes "$DISK/file-$size"
    expect_status 0 "wipe of $size bytes on a full disk"
    [[ $out == "1 file wiped." ]] || fail "wipe of $size bytes on a full disk: stdout [$out], expected [1 file wiped.]"
    [[ -z $(names) ]] || fail "wipe of $size bytes on a full disk left: $(names)"
done

if ((failures)); then
    echo "$failures checks failed"
    exit 1
fi
echo "all full-disk checks passed"
