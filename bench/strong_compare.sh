#!/usr/bin/env bash
# Times quillock-cli's strong format beside age (key-based, with its output synced, since ours syncs its own),
# beside cp followed by sync, and beside the legacy format, on one file: in interleaved rounds, each command
# after a global sync, and prints the median, the spread and the ratios, and the same on one core.
#
# Usage: bench/strong_compare.sh [BUILD_DIR]       (default BUILD_DIR: build/ of this repository)
# Environment:
#   SIZE_MB    size of the test file in MiB (default 512)
#   BENCH_DIR  folder for the temporary files (default BUILD_DIR), on the disk you care about
#   CLI        the quillock-cli binary (default BUILD_DIR/bin/quillock-cli)
#   BASELINE   another quillock-cli binary (an older build) timed in the same rounds, for a before and after
#   ROUNDS     interleaved rounds (default 7): each round runs every command once, in turn
#   ONE_CORE   the core the one-core figures are pinned to with taskset (default 0); empty leaves them out
#   KDF_OPS, KDF_MEM  the key derivation cost of our runs (default 1 and 8: the lowest, so that the figure is
#              the chunk pipeline's; the derivation at the default cost is timed on its own)
# Needs age (Debian package "age"), /usr/bin/time (package "time"), taskset (util-linux) and bc; installs the
# first two when they are missing and it may (root).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
CLI=${CLI:-$BUILD/bin/quillock-cli}
BASELINE=${BASELINE:-}
SIZE_MB=${SIZE_MB:-512}
ROUNDS=${ROUNDS:-7}
ONE_CORE=${ONE_CORE-0}
BASE=${BENCH_DIR:-$BUILD}
KDF_OPS=${KDF_OPS:-1}
KDF_MEM=${KDF_MEM:-8}
PASS=bench-pass-xxxxx

die() {
    echo "strong_compare.sh: $*" >&2
    exit 1
}
[[ -x $CLI ]] || die "no quillock-cli at $CLI; build first"
[[ -z $BASELINE || -x $BASELINE ]] || die "no quillock-cli at $BASELINE (BASELINE)"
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
command -v bc >/dev/null || die "missing bc"
[[ -z $ONE_CORE ]] || command -v taskset >/dev/null || die "missing taskset (util-linux)"

mkdir -p "$BASE"
WORK=$(mktemp -d "$BASE/quillock-strong.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

head -c $((SIZE_MB << 20)) /dev/urandom >"$WORK/input.bin"
cat "$WORK/input.bin" >/dev/null
age-keygen -o "$WORK/key.txt" 2>/dev/null
RECIPIENT=$(age-keygen -y "$WORK/key.txt")
mkdir -p "$WORK/strong" "$WORK/legacy" "$WORK/age"

# The contenders, as shell functions. Every output is synced before the clock stops, as quillock-cli syncs its
# own; each is removed after its run, outside the clock.
cp_sync() { cp "$WORK/input.bin" "$WORK/copy.bin" && sync "$WORK/copy.bin"; }
age_encrypt() { age -r "$RECIPIENT" -o "$WORK/input.age" "$WORK/input.bin" && sync "$WORK/input.age"; }
age_decrypt() { age -d -i "$WORK/key.txt" -o "$WORK/age/input.bin" "$WORK/age/input.age" && sync "$WORK/age/input.bin"; }
encrypt_with() { # BINARY FORMAT
    printf '%s\n' "$PASS" | "$1" encrypt --keep --password-stdin --format="$2" --kdf-ops="$KDF_OPS" \
        --kdf-mem="$KDF_MEM" "$WORK/input.bin"
}
decrypt_with() { # BINARY FOLDER
    printf '%s\n' "$PASS" | "$1" decrypt --keep --password-stdin "$WORK/$2/input.QLD"
}
strong_encrypt() { encrypt_with "$CLI" strong; }
strong_decrypt() { decrypt_with "$CLI" strong; }
legacy_encrypt() { encrypt_with "$CLI" legacy; }
legacy_decrypt() { decrypt_with "$CLI" legacy; }
baseline_encrypt() { encrypt_with "$BASELINE" strong; }
baseline_decrypt() { decrypt_with "$BASELINE" strong; }
export -f cp_sync age_encrypt age_decrypt encrypt_with decrypt_with strong_encrypt strong_decrypt legacy_encrypt \
    legacy_decrypt baseline_encrypt baseline_decrypt
export WORK RECIPIENT PASS CLI BASELINE KDF_OPS KDF_MEM

# The files the decrypts read, made once.
bash -c strong_encrypt >/dev/null && mv "$WORK/input.QLD" "$WORK/strong/input.QLD"
bash -c legacy_encrypt >/dev/null && mv "$WORK/input.QLD" "$WORK/legacy/input.QLD"
bash -c age_encrypt && mv "$WORK/input.age" "$WORK/age/input.age"

# NAME|FUNCTION|CORES|OUTPUT (removed after each run, outside the clock)
CONTENDERS=(
    "cp + sync|cp_sync||$WORK/copy.bin"
    "age encrypt + sync|age_encrypt||$WORK/input.age"
    "age decrypt + sync|age_decrypt||$WORK/age/input.bin"
    "strong encrypt|strong_encrypt||$WORK/input.QLD"
    "strong decrypt|strong_decrypt||$WORK/strong/input.bin"
    "legacy encrypt|legacy_encrypt||$WORK/input.QLD"
    "legacy decrypt|legacy_decrypt||$WORK/legacy/input.bin"
)
if [[ -n $BASELINE ]]; then
    CONTENDERS+=("baseline strong encrypt|baseline_encrypt||$WORK/input.QLD"
        "baseline strong decrypt|baseline_decrypt||$WORK/strong/input.bin")
fi
if [[ -n $ONE_CORE ]]; then
    CONTENDERS+=("age encrypt + sync, 1 core|age_encrypt|$ONE_CORE|$WORK/input.age"
        "age decrypt + sync, 1 core|age_decrypt|$ONE_CORE|$WORK/age/input.bin"
        "strong encrypt, 1 core|strong_encrypt|$ONE_CORE|$WORK/input.QLD"
        "strong decrypt, 1 core|strong_decrypt|$ONE_CORE|$WORK/strong/input.bin")
    if [[ -n $BASELINE ]]; then
        CONTENDERS+=("baseline strong encrypt, 1 core|baseline_encrypt|$ONE_CORE|$WORK/input.QLD"
            "baseline strong decrypt, 1 core|baseline_decrypt|$ONE_CORE|$WORK/strong/input.bin")
    fi
fi

declare -A TIMES PEAK
for ((round = 1; round <= ROUNDS; round++)); do
    for entry in "${CONTENDERS[@]}"; do
        IFS='|' read -r name fn cores output <<<"$entry"
        pin=()
        [[ -n $cores ]] && pin=(taskset -c "$cores")
        sync
        start=$(date +%s%N)
        "${pin[@]}" /usr/bin/time -f '%M' -o "$WORK/peak" bash -c "$fn" >/dev/null 2>"$WORK/err" || {
            cat "$WORK/err" >&2
            die "$name failed"
        }
        end=$(date +%s%N)
        TIMES[$name]+="$(((end - start) / 1000000)) "
        kib=$(tail -n 1 "$WORK/peak")
        ((kib > ${PEAK[$name]:-0})) && PEAK[$name]=$kib
        rm -f "$output"
        sync
    done
    # The outputs above were removed; one of each round is checked.
    if ((round == 1)); then
        bash -c strong_decrypt >/dev/null && cmp -s "$WORK/input.bin" "$WORK/strong/input.bin" \
            || die "the strong round trip does not give the input back"
        bash -c age_decrypt && cmp -s "$WORK/input.bin" "$WORK/age/input.bin" \
            || die "age's round trip does not give the input back"
        rm -f "$WORK/strong/input.bin" "$WORK/age/input.bin"
    fi
done

# stat NAME: "median min max" of its times in seconds.
stats() {
    printf '%s\n' ${TIMES[$1]} | sort -n | awk '{ t[NR] = $1 } END {
        m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%.3f %.3f %.3f\n", m / 1000, t[1] / 1000, t[NR] / 1000 }'
}
median() { stats "$1" | cut -d' ' -f1; }
ratio() { printf '%.2f' "$(echo "scale=3; $(median "$1") / $(median "$2")" | bc)"; }

# The key derivation at the default cost, on a small file: what a user pays once per run.
head -c 1024 /dev/urandom >"$WORK/small.bin"
sync
kdf_start=$(date +%s%N)
printf '%s\n' "$PASS" | /usr/bin/time -f '%M' -o "$WORK/kdfpeak" "$CLI" encrypt --keep --password-stdin \
    --format=strong "$WORK/small.bin" >/dev/null
kdf_end=$(date +%s%N)

printf 'File: %d MiB of random bytes in %s (%s), %s cores online, load average %s\n' "$SIZE_MB" "$BASE" \
    "$(findmnt -no FSTYPE -T "$BASE" 2>/dev/null || stat -f -c %T "$BASE")" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%d interleaved rounds, a global sync before each command; key derivation cost %s ops, %s MiB\n\n' \
    "$ROUNDS" "$KDF_OPS" "$KDF_MEM"
printf '  %-34s %8s %8s %8s %9s %10s\n' "" median min max max/med "peak KiB"
for entry in "${CONTENDERS[@]}"; do
    IFS='|' read -r name _ <<<"$entry"
    read -r m lo hi <<<"$(stats "$name")"
    printf '  %-34s %8.3f %8.3f %8.3f %8.2fx %10d\n' "$name" "$m" "$lo" "$hi" "$(echo "scale=2; $hi / $m" | bc)" \
        "${PEAK[$name]}"
done
printf '  %-34s %8.3f %37d\n\n' "key derivation, 3 ops, 256 MiB" "$(echo "scale=3; ($kdf_end - $kdf_start) / 1000000000" | bc)" \
    "$(tail -n 1 "$WORK/kdfpeak")"

printf '  %-40s %6sx   (goal at most 1.0)\n' "strong encrypt / (cp + sync)" "$(ratio "strong encrypt" "cp + sync")"
printf '  %-40s %6sx   (goal at most 1.0)\n' "strong decrypt / (cp + sync)" "$(ratio "strong decrypt" "cp + sync")"
printf '  %-40s %6sx   (goal at most 0.5)\n' "strong encrypt / age" "$(ratio "strong encrypt" "age encrypt + sync")"
printf '  %-40s %6sx   (goal at most 0.5)\n' "strong decrypt / age" "$(ratio "strong decrypt" "age decrypt + sync")"
printf '  %-40s %6sx\n' "legacy encrypt / (cp + sync)" "$(ratio "legacy encrypt" "cp + sync")"
printf '  %-40s %6sx\n' "legacy decrypt / (cp + sync)" "$(ratio "legacy decrypt" "cp + sync")"
if [[ -n $BASELINE ]]; then
    printf '  %-40s %6sx\n' "strong encrypt / baseline" "$(ratio "strong encrypt" "baseline strong encrypt")"
    printf '  %-40s %6sx\n' "strong decrypt / baseline" "$(ratio "strong decrypt" "baseline strong decrypt")"
fi
if [[ -n $ONE_CORE ]]; then
    printf '  %-40s %6sx   (goal at most 1.0)\n' "strong encrypt / age, 1 core" \
        "$(ratio "strong encrypt, 1 core" "age encrypt + sync, 1 core")"
    printf '  %-40s %6sx   (goal at most 1.0)\n' "strong decrypt / age, 1 core" \
        "$(ratio "strong decrypt, 1 core" "age decrypt + sync, 1 core")"
fi
