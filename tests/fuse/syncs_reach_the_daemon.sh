#!/usr/bin/env bash
# What a run's syncs come to on a FUSE file system, counted where they arrive: a whole-file-system sync never
# reaches a FUSE daemon, so there every output, every overwritten original and every folder must be synced by
# itself. Two file systems: the tests' own recording_fs over a scratch folder (its history lists each request),
# and a real NTFS image mounted with ntfs-3g (its debug output lists each request; strace counts its syncs of the
# image). On each, a batch of small files (one group) and large ones (one by one) is enciphered in both formats,
# deciphered and then wiped; each run must make one sync of each file it made durable or overwrote reach the
# daemon, and the last name it changed must be followed by a sync of its folder.
#
# Usage: syncs_reach_the_daemon.sh PATH-TO-quillock-cli PATH-TO-recording_fs
# Skips (77) with the reason where there is no /dev/fuse, no fusermount3, ntfs-3g or mkfs.ntfs, or no mount.
set -euo pipefail

CLI=$(realpath "$1")
RECORDING_FS=$(realpath "$2")
SMALL=${SMALL:-60}
LARGE=2
FILES=$((SMALL + LARGE))

skip() {
    echo "SKIP: $*"
    exit 77
}
[[ -c /dev/fuse ]] || skip "this machine has no /dev/fuse"
for tool in fusermount3 ntfs-3g mkfs.ntfs mountpoint strace; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (packages fuse3, ntfs-3g, util-linux, strace)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-fuse-syncs.XXXXXX")
mounted=()
ntfs_pid=
cleanup() {
    local m
    for m in "${mounted[@]}"; do
        fusermount3 -u "$m" 2>/dev/null || umount "$m" 2>/dev/null || true
    done
    if [[ -n $ntfs_pid ]]; then wait "$ntfs_pid" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
PASSWORD='Fuse syncs 4'
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
cli() { # ARGS...: the password on standard input (encrypt and decrypt read it), no terminal
    local password=()
    [[ $1 == wipe ]] || password=(--password-stdin)
    setsid -w "$CLI" "$@" "${password[@]}" <<<"$PASSWORD" >"$WORK/out" 2>&1 || {
        fail "quillock-cli $* failed: $(cat "$WORK/out")"
        return 0
    }
}

# wait_for CONDITION...: true once the command holds, within a bound no busy machine reaches.
wait_for() {
    local i
    for ((i = 0; i < 600; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

make_batch() { # FOLDER: SMALL files of up to 4000 bytes and LARGE of 1.5 MiB; their hashes into $WORK/hashes
    local dir=$1 i
    mkdir -p "$dir"
    for ((i = 0; i < SMALL; i++)); do head -c $((RANDOM % 4000)) /dev/urandom >"$dir/small_$i.txt"; done
    for ((i = 0; i < LARGE; i++)); do head -c $((3 << 19)) /dev/urandom >"$dir/large_$i.bin"; done
    (cd "$dir" && sha256sum -- * | sort -k2) >"$WORK/hashes"
}
same_as_batch() { (cd "$1" && sha256sum -- * | sort -k2) | cmp -s - "$WORK/hashes"; }

# check_run WHAT SYNCS DIRSYNCS LASTCHANGE: the requests a run sent (SYNCS of files, DIRSYNCS of folders), and
# whether the last one that changed a name came before a folder's sync (LASTCHANGE 1).
check_run() {
    local what=$1 syncs=$2 dirsyncs=$3 synced_last=$4 least=$5
    echo "$what: $syncs file syncs, $dirsyncs folder syncs reached the daemon ($FILES files)"
    ((syncs >= least)) || fail "$what: $syncs file syncs reached the daemon, expected at least $least"
    ((dirsyncs >= 1)) || fail "$what: no folder sync reached the daemon"
    ((synced_last)) || fail "$what: the last name it changed was not followed by a sync of its folder"
}

# ---- recording_fs ---------------------------------------------------------------------------------------------
BACK=$WORK/back
MNT=$WORK/mnt
HISTORY=$WORK/history
mkdir -p "$BACK" "$MNT"
"$RECORDING_FS" "$BACK" "$HISTORY" "$MNT" 2>"$WORK/fs.err" || skip "cannot mount a FUSE file system: $(cat "$WORK/fs.err")"
mounted+=("$MNT")
[[ $(stat -f -c %t "$MNT") == 65735546 ]] || fail "recording_fs is not a FUSE file system here"

# recorded_run WHAT LEAST ARGS...: runs quillock-cli on the mount and checks the requests it sent.
recorded_run() {
    local what=$1 least=$2 from
    shift 2
    from=$(($(wc -l <"$HISTORY") + 1))
    cli "$@"
    local counts
    counts=$(tail -n +"$from" "$HISTORY" | awk -F'\t' '
        $1 == "F" { f++ }
        $1 == "D" { d++; if (changed) synced = 1 }
        $1 == "R" || $1 == "U" || $1 == "L" || $1 == "C" { changed = 1; synced = 0 }
        END { print f + 0, d + 0, synced + 0 }')
    # shellcheck disable=SC2086 # three numbers
    check_run "recording_fs, $what" $counts "$least"
}

make_batch "$MNT/batch"
for format in legacy strong; do
    options=(--format=legacy)
    [[ $format == strong ]] && options=(--format=strong --kdf-ops=1 --kdf-mem=8)
    # An encrypt: each twin synced before it is named, each original before its name goes.
    recorded_run "encrypt ($format)" $((2 * FILES)) encrypt "${options[@]}" "$MNT/batch"
    [[ $(find "$MNT/batch" -name '*.QLD' | wc -l) == "$FILES" ]] || fail "encrypt ($format): not every file enciphered"
    recorded_run "decrypt ($format)" "$FILES" decrypt "$MNT/batch"
    same_as_batch "$MNT/batch" || fail "decrypt ($format): the files are not those enciphered"
done
recorded_run "wipe" "$FILES" wipe --yes "$MNT/batch"
[[ -z $(ls -A "$MNT/batch") ]] || fail "wipe: files are left: $(ls -A "$MNT/batch")"

# ---- ntfs-3g on an NTFS image -----------------------------------------------------------------------------------
IMAGE=$WORK/ntfs.img
NTFS=$WORK/ntfs
DEBUG=$WORK/ntfs.debug
DEVICE_SYNCS=$WORK/ntfs.strace
mkdir -p "$NTFS"
truncate -s 96M "$IMAGE"
mkfs.ntfs -F -q -f "$IMAGE" >/dev/null 2>&1 || skip "mkfs.ntfs cannot make an NTFS image here"
# In the foreground, so that its debug output lists every request; strace counts its syncs of the image.
strace -f -y -e trace=fsync,fdatasync -o "$DEVICE_SYNCS" ntfs-3g "$IMAGE" "$NTFS" -o debug,no_detach >"$DEBUG" 2>&1 &
ntfs_pid=$!
if ! wait_for mountpoint -q "$NTFS"; then
    skip "ntfs-3g cannot mount the image here: $(tail -3 "$DEBUG")"
fi
mounted+=("$NTFS")

ntfs_run() {
    local what=$1 least=$2 from syncs_from counts device
    shift 2
    from=$(($(wc -l <"$DEBUG") + 1))
    syncs_from=$(($(wc -l <"$DEVICE_SYNCS") + 1))
    cli "$@"
    counts=$(tail -n +"$from" "$DEBUG" | awk '
        /opcode: FSYNC \(/ { f++ }
        /opcode: FSYNCDIR/ { d++; if (changed) synced = 1 }
        /opcode: (RENAME|UNLINK|LINK|CREATE|MKNOD) / { changed = 1; synced = 0 }
        END { print f + 0, d + 0, synced + 0 }')
    device=$(tail -n +"$syncs_from" "$DEVICE_SYNCS" | grep -c "ntfs.img>" || true)
    # shellcheck disable=SC2086 # three numbers
    check_run "ntfs-3g, $what" $counts "$least"
    echo "ntfs-3g, $what: $device syncs of the image by the daemon"
}

make_batch "$NTFS/batch"
ntfs_run "encrypt (legacy)" $((2 * FILES)) encrypt --format=legacy "$NTFS/batch"
ntfs_run "decrypt (legacy)" "$FILES" decrypt "$NTFS/batch"
same_as_batch "$NTFS/batch" || fail "ntfs-3g, decrypt: the files are not those enciphered"
ntfs_run "wipe" "$FILES" wipe --yes "$NTFS/batch"
[[ -z $(ls -A "$NTFS/batch") ]] || fail "ntfs-3g, wipe: files are left"

if ((failures)); then
    echo "$failures checks failed"
    exit 1
fi
echo "all FUSE sync checks passed"
