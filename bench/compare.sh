#!/usr/bin/env bash
# Times quillock-cli beside cp, openssl and shred on one large file, prints the ratios and the peak memory
# of enciphering.
#
# Usage: bench/compare.sh [BUILD_DIR]          (default BUILD_DIR: build/ of this repository)
# Environment:
#   SIZE_MB    size of the test file in MiB (default 1024)
#   BENCH_DIR  folder for the temporary files (default BUILD_DIR); it should be on the disk you care about,
#              not a RAM-backed tmpfs
#   CLI        the quillock-cli binary (default BUILD_DIR/bin/quillock-cli)
#   RUNS       runs of each contender (default 1); the median time is shown, and the highest peak memory
# Needs: coreutils (cp, sync, shred), openssl, and for the peak memory /usr/bin/time (Debian package "time";
# without it the peak is read from /proc). Install them with: sudo apt-get install coreutils openssl time
#
# Caches cannot be dropped reliably without root, so every contender runs once, warm: the input is read once
# before the first run, and dirty pages are flushed with sync before each timed step.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
CLI=${CLI:-$BUILD/bin/quillock-cli}
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-1}
BASE=${BENCH_DIR:-$BUILD}
PASS=bench-pass-xxxxx

die() {
    echo "compare.sh: $*" >&2
    exit 1
}

[[ $SIZE_MB =~ ^[1-9][0-9]*$ ]] || die "SIZE_MB must be a positive whole number of MiB"
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive whole number"
[[ -x $CLI ]] || die "no quillock-cli at $CLI; build first (./run.sh --help, or cmake --build build)"
missing=()
for tool in cp sync shred openssl cmp; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
((${#missing[@]} == 0)) || die "missing ${missing[*]}; install with: sudo apt-get install coreutils openssl"
TIME_BIN=""
if [[ -x /usr/bin/time ]]; then
    TIME_BIN=/usr/bin/time
else
    echo "compare.sh: /usr/bin/time is missing (Debian package \"time\"); reading the peak memory from /proc" >&2
fi

mkdir -p "$BASE"
fstype=$(stat -f -c %T "$BASE")
if [[ $fstype == tmpfs || $fstype == ramfs ]]; then
    echo "compare.sh: warning: $BASE is on $fstype (memory), so the times do not show a disk; set BENCH_DIR" >&2
fi
# Input, enciphered copy, restored copy, two copies, openssl's output, and two files to wipe.
need_kb=$((SIZE_MB * 1024 * 6))
avail_kb=$(df -Pk "$BASE" | awk 'NR == 2 { print $4 }')
((avail_kb > need_kb)) || die "$BASE has $((avail_kb / 1024)) MiB free; $((need_kb / 1024)) MiB needed"

WORK=$(mktemp -d "$BASE/quillock-compare.XXXXXX")
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir "$WORK/src" "$WORK/dec" "$WORK/out"
: >"$WORK/rss.encrypt"
: >"$WORK/rss.decrypt"

declare -A seconds
# measure NAME PREPARE RUN CLEAN: RUNS times: PREPARE, flush earlier writes, time RUN, CLEAN; keeps the
# median wall-clock time.
measure() {
    local name=$1 prepare=$2 run=$3 clean=$4 i start end times=()
    for ((i = 0; i < RUNS; ++i)); do
        "$prepare"
        sync
        start=$EPOCHREALTIME
        "$run"
        end=$EPOCHREALTIME
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
        "$clean"
    done
    seconds[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END {
        printf "%.3f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
}

# peak_rss_kb OUTFILE COMMAND...: runs the command with its standard input from $WORK/pass; OUTFILE keeps the
# highest peak resident set size in KiB seen so far.
peak_rss_kb() {
    local outfile=$1 peak=0
    shift
    if [[ -n $TIME_BIN ]]; then
        "$TIME_BIN" -v -o "$WORK/time.txt" "$@" <"$WORK/pass"
        peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time.txt")
    else
        "$@" <"$WORK/pass" &
        local pid=$! hwm
        while kill -0 "$pid" 2>/dev/null; do
            hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [[ -n $hwm && $hwm -gt $peak ]] && peak=$hwm
            sleep 0.01
        done
        wait "$pid"
    fi
    local before=0
    [[ -s $outfile ]] && before=$(cat "$outfile")
    ((peak > before)) && echo "$peak" >"$outfile"
    return 0
}

printf '%s\n' "$PASS" >"$WORK/pass"
input=$WORK/src/input.bin
echo "Making a $SIZE_MB MiB file in $WORK ($fstype)..."
head -c "$((SIZE_MB * 1024 * 1024))" /dev/urandom >"$input"
sync
cat "$input" >/dev/null # warm: every contender reads from the page cache

out=$WORK/out
encrypt() { peak_rss_kb "$WORK/rss.encrypt" "$CLI" encrypt --keep --password-stdin "$input"; }
# Each enciphered copy becomes the input of the decrypt runs, in a folder of its own so that the restored
# file does not replace the input.
encrypt_clean() { mv -f "$WORK/src/input.QLD" "$WORK/dec/input.QLD"; }
decrypt() {
    peak_rss_kb "$WORK/rss.decrypt" "$CLI" decrypt --keep --password-stdin --replace "$WORK/dec/input.QLD" >/dev/null
}
decrypt_clean() {
    cmp -s "$input" "$WORK/dec/input.bin" || die "the deciphered file differs from the input"
    rm -f "$WORK/dec/input.bin"
}
copy() { cp "$input" "$out/cp.bin"; }
copy_sync() { cp "$input" "$out/cp.bin" && sync "$out/cp.bin"; }
openssl_enc() { openssl enc -aes-256-ctr -pbkdf2 -pass "pass:$PASS" -in "$input" -out "$out/openssl.bin"; }
openssl_sync() { openssl_enc && sync "$out/openssl.bin"; }
clean_out() { rm -f "$out"/*.bin; }
make_victim() { cp "$input" "$out/victim.bin"; }
wipe() { "$CLI" wipe --yes "$out/victim.bin" >/dev/null; }
shred_it() { shred -n1 -u "$out/victim.bin"; }
check_gone() { [[ ! -e $out/victim.bin ]] || die "a wiped file is still there"; }

measure encrypt : encrypt encrypt_clean
measure decrypt : decrypt decrypt_clean
measure cp : copy clean_out
measure cp_sync : copy_sync clean_out
measure openssl : openssl_enc clean_out
measure openssl_sync : openssl_sync clean_out
measure wipe make_victim wipe check_gone
measure shred make_victim shred_it check_gone

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
mib_s() { awk -v s="$1" -v m="$SIZE_MB" 'BEGIN { if (s > 0) printf "%.0f MiB/s", m / s; else print "n/a" }'; }
row() { printf '  %-44s %8.3f s  %12s\n' "$1" "${seconds[$2]}" "$(mib_s "${seconds[$2]}")"; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)
echo
echo "Machine: $cpu, $(nproc) CPUs, $(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM;" \
    "file system $fstype ($(df -P "$BASE" | awk 'NR == 2 { print $1 }'))"
echo "File: $SIZE_MB MiB of random bytes, warm page cache; median of $RUNS run(s)"
echo
row "quillock-cli encrypt --keep" encrypt
row "quillock-cli decrypt --keep --replace" decrypt
row "cp" cp
row "cp + sync of the copy" cp_sync
row "openssl enc -aes-256-ctr -pbkdf2" openssl
row "openssl enc -aes-256-ctr -pbkdf2 + sync" openssl_sync
row "quillock-cli wipe --yes" wipe
row "shred -n1 -u" shred
echo
echo "Ratios (time of quillock-cli / time of the other):"
printf '  %-44s %6s\n' "encrypt / cp" "$(ratio "${seconds[encrypt]}" "${seconds[cp]}")"
printf '  %-44s %6s\n' "encrypt / (cp + sync)" "$(ratio "${seconds[encrypt]}" "${seconds[cp_sync]}")"
printf '  %-44s %6s\n' "decrypt / cp" "$(ratio "${seconds[decrypt]}" "${seconds[cp]}")"
printf '  %-44s %6s\n' "decrypt / (cp + sync)" "$(ratio "${seconds[decrypt]}" "${seconds[cp_sync]}")"
printf '  %-44s %6s\n' "encrypt / openssl" "$(ratio "${seconds[encrypt]}" "${seconds[openssl]}")"
printf '  %-44s %6s\n' "encrypt / (openssl + sync)" "$(ratio "${seconds[encrypt]}" "${seconds[openssl_sync]}")"
printf '  %-44s %6s\n' "wipe / shred -n1 -u" "$(ratio "${seconds[wipe]}" "${seconds[shred]}")"
echo
echo "Peak resident memory: encrypt $(awk '{ printf "%.1f MiB", $1 / 1024 }' "$WORK/rss.encrypt")," \
    "decrypt $(awk '{ printf "%.1f MiB", $1 / 1024 }' "$WORK/rss.decrypt")"
