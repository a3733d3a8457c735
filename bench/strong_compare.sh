#!/usr/bin/env bash
# Times quillock-cli's strong format beside age (key-based, with its output synced too, since ours is) and
# beside cp followed by sync, on one file, and prints the ratios and the peak memory.
#
# Usage: bench/strong_compare.sh [BUILD_DIR]       (default BUILD_DIR: build/ of this repository)
# Environment:
#   SIZE_MB    size of the test file in MiB (default 512)
#   BENCH_DIR  folder for the temporary files (default BUILD_DIR), on the disk you care about
#   CLI        the quillock-cli binary (default BUILD_DIR/bin/quillock-cli)
#   RUNS       runs of each contender (default 3); the median time is shown
#   KDF_OPS, KDF_MEM  the key derivation cost of our runs (default 1 and 8: the lowest, so that the figure is
#              the chunk pipeline's; the derivation at the default cost is timed on its own)
# Installs age (Debian package "age") and time when they are missing and it may (root).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
CLI=${CLI:-$BUILD/bin/quillock-cli}
SIZE_MB=${SIZE_MB:-512}
RUNS=${RUNS:-3}
BASE=${BENCH_DIR:-$BUILD}
KDF_OPS=${KDF_OPS:-1}
KDF_MEM=${KDF_MEM:-8}
PASS=bench-pass-xxxxx

die() {
    echo "strong_compare.sh: $*" >&2
    exit 1
}
[[ -x $CLI ]] || die "no quillock-cli at $CLI; build first"
missing=()
command -v age >/dev/null || missing+=(age)
[[ -x /usr/bin/time ]] || missing+=(time)
if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null \
            || die "cannot install ${missing[*]}"
    else
        die "missing ${missing[*]}; install with: sudo apt-get install --no-install-recommends ${missing[*]}"
    fi
fi

mkdir -p "$BASE"
WORK=$(mktemp -d "$BASE/quillock-strong.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

head -c $((SIZE_MB << 20)) /dev/urandom >"$WORK/input.bin"
cat "$WORK/input.bin" >/dev/null
age-keygen -o "$WORK/key.txt" 2>/dev/null
RECIPIENT=$(age-keygen -y "$WORK/key.txt")

# time_run NAME COMMAND...: runs the command RUNS times after a sync; prints nothing, records the median
# seconds in SECONDS_OF[NAME] and the highest peak resident memory (KiB) in PEAK_OF[NAME].
declare -A SECONDS_OF PEAK_OF
time_run() {
    local name=$1 i times=() peak=0
    shift
    for ((i = 0; i < RUNS; i++)); do
        sync
        local start end kib
        start=$(date +%s.%N)
        /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>"$WORK/err" || {
            cat "$WORK/err" >&2
            die "$name failed"
        }
        end=$(date +%s.%N)
        kib=$(tail -n 1 "$WORK/peak")
        ((kib > peak)) && peak=$kib
        times+=("$(echo "$end - $start" | bc)")
    done
    SECONDS_OF[$name]=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p")
    PEAK_OF[$name]=$peak
}

# The contenders. Each output is synced before the clock stops, as quillock-cli syncs its own.
cp_sync() { cp "$WORK/input.bin" "$WORK/copy.bin" && sync "$WORK/copy.bin"; }
age_encrypt() { age -r "$RECIPIENT" -o "$WORK/input.age" "$WORK/input.bin" && sync "$WORK/input.age"; }
age_decrypt() { age -d -i "$WORK/key.txt" -o "$WORK/restored.age.bin" "$WORK/input.age" && sync "$WORK/restored.age.bin"; }
ours_encrypt() {
    rm -f "$WORK/input.QLD"
    printf '%s\n' "$PASS" | "$CLI" encrypt --keep --password-stdin --format=strong --kdf-ops="$KDF_OPS" \
        --kdf-mem="$KDF_MEM" "$WORK/input.bin"
}
ours_decrypt() {
    rm -f "$WORK/out/input.bin"
    printf '%s\n' "$PASS" | "$CLI" decrypt --keep --password-stdin "$WORK/out/input.QLD"
}
export -f cp_sync age_encrypt age_decrypt ours_encrypt ours_decrypt
export WORK RECIPIENT PASS CLI KDF_OPS KDF_MEM

time_run cp_sync bash -c cp_sync
time_run age_encrypt bash -c age_encrypt
time_run age_decrypt bash -c age_decrypt
time_run ours_encrypt bash -c ours_encrypt
# The decrypt restores into a folder of its own, beside nothing of the same name.
mkdir -p "$WORK/out"
mv "$WORK/input.QLD" "$WORK/out/input.QLD"
time_run ours_decrypt bash -c ours_decrypt
cmp -s "$WORK/input.bin" "$WORK/out/input.bin" || die "the strong round trip does not give the input back"
cmp -s "$WORK/input.bin" "$WORK/restored.age.bin" || die "age's round trip does not give the input back"

# The key derivation at the default cost, on a small file: what a user pays once per run.
head -c 1024 /dev/urandom >"$WORK/small.bin"
sync
kdf_start=$(date +%s.%N)
printf '%s\n' "$PASS" | /usr/bin/time -f '%M' -o "$WORK/kdfpeak" "$CLI" encrypt --keep --password-stdin \
    --format=strong "$WORK/small.bin" >/dev/null
kdf_end=$(date +%s.%N)

ratio() { echo "scale=2; $1 / $2" | bc; }
dec=${SECONDS_OF[ours_decrypt]}
printf 'File: %d MiB of random bytes in %s (%s); median of %d runs; key derivation cost %s ops, %s MiB\n\n' \
    "$SIZE_MB" "$BASE" "$(stat -f -c %T "$BASE")" "$RUNS" "$KDF_OPS" "$KDF_MEM"
printf '  %-36s %8.3f s  peak %6d KiB\n' "cp + sync" "${SECONDS_OF[cp_sync]}" "${PEAK_OF[cp_sync]}"
printf '  %-36s %8.3f s  peak %6d KiB\n' "age -r (encrypt) + sync" "${SECONDS_OF[age_encrypt]}" "${PEAK_OF[age_encrypt]}"
printf '  %-36s %8.3f s  peak %6d KiB\n' "age -d (decrypt) + sync" "${SECONDS_OF[age_decrypt]}" "${PEAK_OF[age_decrypt]}"
printf '  %-36s %8.3f s  peak %6d KiB\n' "quillock-cli encrypt --format=strong" "${SECONDS_OF[ours_encrypt]}" \
    "${PEAK_OF[ours_encrypt]}"
printf '  %-36s %8.3f s  peak %6d KiB\n' "quillock-cli decrypt (strong file)" "$dec" "${PEAK_OF[ours_decrypt]}"
printf '  %-36s %8.3f s  peak %6d KiB\n\n' "key derivation, 3 ops, 256 MiB" "$(echo "$kdf_end - $kdf_start" | bc)" \
    "$(tail -n 1 "$WORK/kdfpeak")"
printf '  encrypt/age        %sx   (target at most 0.7)\n' "$(ratio "${SECONDS_OF[ours_encrypt]}" "${SECONDS_OF[age_encrypt]}")"
printf '  decrypt/age        %sx   (target at most 0.7)\n' "$(ratio "$dec" "${SECONDS_OF[age_decrypt]}")"
printf '  encrypt/(cp+sync)  %sx\n' "$(ratio "${SECONDS_OF[ours_encrypt]}" "${SECONDS_OF[cp_sync]}")"
printf '  decrypt/(cp+sync)  %sx\n' "$(ratio "$dec" "${SECONDS_OF[cp_sync]}")"
printf '  age-encrypt/(cp+sync)  %sx\n' "$(ratio "${SECONDS_OF[age_encrypt]}" "${SECONDS_OF[cp_sync]}")"
