#!/usr/bin/env bash
# Times quillock-cli on a tree of many small files beside `cp -r` of the same tree. On a disk (the default)
# the tool makes every output durable before an original goes, so it is compared with `cp -r && sync` as
# well; on a RAM-backed tmpfs the per-file cost of the tool shows rather than the disk's. The steps run in
# interleaved rounds (each round runs every step once, in turn), each timed command after a global sync, so
# that no step pays for the writes of the one before; the median, the spread and the ratios are printed.
#
# Usage: bench/small_files.sh [QUILLOCK_CLI]   (default: build/bin/quillock-cli of this repository)
# Environment:
#   MODE              disk: a folder on the file system of the tool's build folder (default);
#                     tmpfs: a tmpfs mounted for the run (/dev/shm when it cannot be mounted);
#                     fuse: a FUSE file system passing everything through to a folder beside the build folder
#                     (the tests' recording_fs, recording nothing; RECORDING_FS, default build/bin/recording_fs);
#                     ntfs: an NTFS image beside the build folder, mounted with ntfs-3g (an NTFS USB disk's
#                     driver). On both, a file-system sync reaches nothing and the tool syncs each file; a global
#                     `sync` after `cp -r` still writes the folder or the image below them.
#   FOLDERS           folders in the tree (default 20 on a tmpfs, 5 on a disk, 1 on fuse and ntfs)
#   FILES_PER_FOLDER  files in each folder (default 1000)
#   FILE_SIZE         bytes in each file (default 1024)
#   RUNS              interleaved rounds (default 3); the median time and the spread are shown
#   BASELINE          another quillock-cli binary (an older build) timed in the same rounds, for a before
#                     and after
#   TTY_PROGRESS=1    leave the tool's standard error on the terminal, so that its progress line is drawn
#                     (and timed) as a user at a terminal sees it; by default it goes to a file
# Needs: coreutils, findutils, diffutils; root to mount the tmpfs (otherwise /dev/shm is used).
# A disk is shared with whatever else the machine writes meanwhile (and `sync` syncs that too): report the
# machine's load beside the figures.
#
# It measures and prints; no ratio fails it. It fails when the tool fails or the files are not all there
# afterwards, since the times would then mean nothing.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CLI=$(realpath -m "${1:-$ROOT/build/bin/quillock-cli}")
MODE=${MODE:-disk}
[[ $MODE =~ ^(disk|tmpfs|fuse|ntfs)$ ]] || { echo "small_files.sh: MODE must be disk, tmpfs, fuse or ntfs" >&2; exit 1; }
case $MODE in
disk) FOLDERS=${FOLDERS:-5} ;;
tmpfs) FOLDERS=${FOLDERS:-20} ;;
*) FOLDERS=${FOLDERS:-1} ;;
esac
# Whether the tree is on a disk (the copy is then compared with a copy and a sync).
on_disk=1
[[ $MODE == tmpfs ]] && on_disk=0
RECORDING_FS=${RECORDING_FS:-$ROOT/build/bin/recording_fs}
FILES_PER_FOLDER=${FILES_PER_FOLDER:-1000}
FILE_SIZE=${FILE_SIZE:-1024}
RUNS=${RUNS:-3}
BASELINE=${BASELINE:-}
TTY_PROGRESS=${TTY_PROGRESS:-0}
PASS=bench-pass-xxxxx

die() {
    echo "small_files.sh: $*" >&2
    exit 1
}

for name in FOLDERS FILES_PER_FOLDER FILE_SIZE RUNS; do
    [[ ${!name} =~ ^[1-9][0-9]*$ ]] || die "$name must be a positive whole number"
done
[[ -x $CLI ]] || die "no quillock-cli at $CLI; build first or give its path"
[[ -z $BASELINE || -x $BASELINE ]] || die "no quillock-cli at $BASELINE (BASELINE)"
FILES=$((FOLDERS * FILES_PER_FOLDER))

MOUNTED=""
FUSE_MOUNTED=""
cleanup() {
    if [[ -n $MOUNTED ]]; then
        umount "$MOUNTED" || echo "small_files.sh: cannot unmount $MOUNTED" >&2
    fi
    if [[ -n $FUSE_MOUNTED ]]; then
        fusermount3 -u "$FUSE_MOUNTED" 2>/dev/null || umount "$FUSE_MOUNTED" ||
            echo "small_files.sh: cannot unmount $FUSE_MOUNTED" >&2
    fi
    rm -rf "$WORK"
}
if [[ $MODE == fuse || $MODE == ntfs ]]; then
    # The tool's working files beside the build folder; the tree on the mounted file system.
    WORK=$(mktemp -d "$(dirname "$(dirname "$CLI")")/quillock-small.XXXXXX")
    BASE=$WORK/mnt
    mkdir "$BASE"
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    if [[ $MODE == fuse ]]; then
        [[ -x $RECORDING_FS ]] || die "no recording_fs at $RECORDING_FS (built with the tests where libfuse3-dev is)"
        mkdir "$WORK/backing"
        "$RECORDING_FS" "$WORK/backing" - "$BASE" || die "cannot mount a FUSE file system"
    else
        command -v ntfs-3g >/dev/null && command -v mkfs.ntfs >/dev/null || die "ntfs-3g is not installed"
        truncate -s 4G "$WORK/ntfs.img"
        mkfs.ntfs -F -q -f "$WORK/ntfs.img" >/dev/null 2>&1 || die "mkfs.ntfs failed"
        ntfs-3g "$WORK/ntfs.img" "$BASE" || die "ntfs-3g cannot mount the image"
    fi
    FUSE_MOUNTED=$BASE
elif [[ $MODE == disk ]]; then
    # Beside the build folder (bin/..), on the disk the tool was built on.
    WORK=$(mktemp -d "$(dirname "$(dirname "$CLI")")/quillock-small.XXXXXX")
    BASE=$WORK
    trap cleanup EXIT
    trap 'exit 130' INT TERM
else
    # A tmpfs of our own, so that nothing else on the machine shares it; /dev/shm when we may not mount.
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-small.XXXXXX")
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    if mount -t tmpfs -o size=2g,mode=0700 tmpfs "$WORK" 2>/dev/null; then
        MOUNTED=$WORK
        BASE=$WORK
    else
        [[ -d /dev/shm && -w /dev/shm ]] || die "cannot mount a tmpfs (not root?) and /dev/shm is not writable"
        echo "small_files.sh: cannot mount a tmpfs (needs root); using /dev/shm instead" >&2
        rmdir "$WORK"
        WORK=$(mktemp -d /dev/shm/quillock-small.XXXXXX)
        BASE=$WORK
    fi
fi
fstype=$(stat -f -c %T "$BASE")
# Each small file takes a page of memory; five trees at most exist at once.
need_kb=$((FILES * ((FILE_SIZE + 4095) / 4096 + 1) * 4 * 5))
avail_kb=$(df -Pk "$BASE" | awk 'NR == 2 { print $4 }')
((avail_kb > need_kb)) || die "$BASE has $((avail_kb / 1024)) MiB free; $((need_kb / 1024)) MiB needed"

printf '%s\n' "$PASS" >"$WORK/pass"
src=$BASE/src
echo "Making $FILES files of $FILE_SIZE bytes ($FOLDERS folders of $FILES_PER_FOLDER) in $BASE ($fstype)..."
mkdir "$src"
for ((d = 0; d < FOLDERS; ++d)); do
    mkdir "$src/folder$d"
    head -c "$((FILES_PER_FOLDER * FILE_SIZE))" /dev/urandom |
        (cd "$src/folder$d" && split -b "$FILE_SIZE" -a 6 -d --additional-suffix=.txt - note)
done

# count TREE PATTERN: the files in TREE whose name matches PATTERN.
count() { find "$1" -type f -name "$2" | wc -l; }
# expect TREE PATTERN N WHAT: dies unless TREE holds exactly N files matching PATTERN.
expect() {
    local n
    n=$(count "$1" "$2")
    ((n == $3)) || die "$4: $n files named $2 in $1, $3 expected"
}
expect "$src" '*' "$FILES" "making the tree"

# cli ARGS...: runs the tool under test ($tool) with the password on standard input; dies when it fails.
tool=$CLI
cli() {
    local status=0
    if [[ $TTY_PROGRESS == 1 ]]; then
        "$tool" "$@" --password-stdin <"$WORK/pass" >"$WORK/cli.out" || status=$?
    else
        "$tool" "$@" --password-stdin <"$WORK/pass" >"$WORK/cli.out" 2>"$WORK/cli.err" || status=$?
    fi
    if ((status != 0)); then
        cat "$WORK/cli.out" "$WORK/cli.err" >&2 2>/dev/null || true
        die "$tool $* exited with status $status"
    fi
}

declare -A times
# measure NAME PREPARE RUN CHECK: PREPARE, a global sync, time RUN, CHECK; adds the wall-clock time to NAME's.
measure() {
    local name=$1 prepare=$2 run=$3 check=$4 start end
    "$prepare"
    sync
    start=$EPOCHREALTIME
    "$run"
    end=$EPOCHREALTIME
    times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
    "$check"
}
# median NAME, spread NAME: of NAME's times.
median() {
    printf '%s\n' ${times[$1]} | sort -g | awk '{ t[NR] = $1 } END {
        printf "%.3f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
spread() { printf '%s\n' ${times[$1]} | sort -g | awk 'NR == 1 { a = $1 } { b = $1 } END { printf "%.2f-%.2f", a, b }'; }

tree=$BASE/tree
dec=$BASE/enciphered # the enciphered tree the decrypt runs start from
none() { :; }
copy() { cp -r "$src" "$tree"; }
# What the tool promises on a disk (every file durable) costs a copy its sync as well.
copy_sync() { cp -r "$src" "$tree" && sync; }
copy_check() {
    expect "$tree" '*' "$FILES" "cp -r"
    rm -rf "$tree"
}
prepare_tree() { cp -r "$src" "$tree"; }
encrypt() { cli encrypt --recursive "$tree"; }
encrypt_check() {
    expect "$tree" '*.QLD' "$FILES" "encrypt"
    expect "$tree" '*' "$FILES" "encrypt (originals left or wipe names)"
    rm -rf "$dec"
    mv "$tree" "$dec"
}
encrypt_keep() { cli encrypt --recursive --keep "$tree"; }
encrypt_keep_check() {
    expect "$tree" '*.QLD' "$FILES" "encrypt --keep"
    expect "$tree" '*.txt' "$FILES" "encrypt --keep (originals)"
    expect "$tree" '*' "$((2 * FILES))" "encrypt --keep (other files)"
    rm -rf "$tree"
}
prepare_dec() { cp -r "$dec" "$tree"; }
decrypt() { cli decrypt --recursive "$tree"; }
decrypt_check() {
    expect "$tree" '*.QLD' 0 "decrypt (enciphered files left)"
    diff -r -q "$src" "$tree" >/dev/null || die "decrypt: the restored tree differs from the original"
    rm -rf "$tree"
}

# tool_steps PREFIX: the tool's three steps, their times kept under PREFIX.
tool_steps() {
    measure "${1}encrypt" prepare_tree encrypt encrypt_check
    measure "${1}encrypt_keep" prepare_tree encrypt_keep encrypt_keep_check
    measure "${1}decrypt" prepare_dec decrypt decrypt_check
}
echo "Timing ($RUNS interleaved round(s), a global sync before each timed command)..."
for ((round = 1; round <= RUNS; ++round)); do
    measure cp none copy copy_check
    if ((on_disk)); then measure cp_sync none copy_sync copy_check; fi
    tool=$CLI
    tool_steps ""
    if [[ -n $BASELINE ]]; then
        tool=$BASELINE
        tool_steps baseline_
    fi
    echo "  round $round of $RUNS done"
done
declare -A seconds
for name in "${!times[@]}"; do seconds[$name]=$(median "$name"); done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "n/a" }'; }
per_file() { awk -v s="$1" -v n="$FILES" 'BEGIN { printf "%.3f ms/file", s * 1000 / n }'; }
# row LABEL NAME [RATIO-LABEL [BASE]]: BASE (default cp) is the step the ratio divides by.
row() {
    printf '  %-40s %8.3f s (%11s)  %15s  %s\n' "$1" "${seconds[$2]}" "$(spread "$2")" \
        "$(per_file "${seconds[$2]}")" "${3:+$3 $(ratio "${seconds[$2]}" "${seconds[${4:-cp}]}")}"
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)
progress="standard error to a file (no progress line)"
[[ $TTY_PROGRESS == 1 ]] && progress="standard error left as it is (progress line when it is a terminal)"
echo
where="mounted for this run"
[[ $MODE == tmpfs && -z $MOUNTED ]] && where="/dev/shm: could not mount one"
[[ $MODE == disk ]] && where="beside the build folder"
[[ $MODE == fuse ]] && where="recording_fs passing through to a folder beside the build folder"
[[ $MODE == ntfs ]] && where="ntfs-3g on an NTFS image beside the build folder"
echo "Machine: $cpu, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); file system $fstype ($where)"
echo "Tree: $FILES files of $FILE_SIZE bytes in $FOLDERS folders; $progress"
echo "Times: median of $RUNS interleaved round(s) (fastest-slowest)"
echo
row "cp -r" cp
# tool_rows PREFIX LABEL: the rows of the tool whose times are under PREFIX.
tool_rows() {
    if ((on_disk)); then
        row "$2 encrypt (wipes originals)" "${1}encrypt" "encrypt/(cp -r && sync)" cp_sync
        row "$2 encrypt --keep" "${1}encrypt_keep" "encrypt-keep/(cp -r && sync)" cp_sync
        row "$2 decrypt" "${1}decrypt" "decrypt/(cp -r && sync)" cp_sync
    else
        row "$2 encrypt (wipes originals)" "${1}encrypt" encrypt/cp-r
        row "$2 encrypt --keep" "${1}encrypt_keep" encrypt-keep/cp-r
        row "$2 decrypt" "${1}decrypt" decrypt/cp-r
    fi
}
if ((on_disk)); then row "cp -r && sync" cp_sync; fi
tool_rows "" quillock-cli
if [[ -n $BASELINE ]]; then tool_rows baseline_ baseline; fi
