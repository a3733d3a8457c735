#!/usr/bin/env bash
# Times adding a tree of 100,000 files to the work list (the add-all button with sub-folders) against
# `find` listing the same tree with sizes and times, and checks the memory the rows take.
#   bench/walk_compare.sh                 build dir: $BUILD_DIR or <repo>/build-bench
#   SPREAD_TIMES=1 bench/walk_compare.sh  every file in its own minute (no two rows share a time text)
#   BENCH=/path/to/bench_worklist ...     use a benchmark built elsewhere
# Needs the benchmark target: configure with -DQUILLOCK_BUILD_BENCHMARKS=ON.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
FOLDERS="${FOLDERS:-100}"
FILES_PER_FOLDER="${FILES_PER_FOLDER:-1000}"
MAX_RATIO="${MAX_RATIO:-3}"
MAX_RSS_MIB="${MAX_RSS_MIB:-150}"

if [[ -z "${BENCH:-}" ]]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DQUILLOCK_BUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    ninja -C "$BUILD_DIR" bench_worklist >/dev/null
    BENCH="$BUILD_DIR/bin/bench_worklist"
fi

TREE="$(mktemp -d "${TMPDIR:-/tmp}/quillock-walk-XXXXXX")"
trap 'rm -rf "$TREE"' EXIT

echo "building $((FOLDERS * FILES_PER_FOLDER)) files under $TREE"
base_time=$(date +%s)
for ((d = 0; d < FOLDERS; d++)); do
    folder="$TREE/folder$d"
    mkdir "$folder"
    # One time a folder, a minute apart, unless every file is to get its own.
    (cd "$folder" && seq -f "file%04g.dat" 0 $((FILES_PER_FOLDER - 1)) | xargs touch -d "@$((base_time - d * 60))")
done
if [[ "${SPREAD_TIMES:-0}" == 1 ]]; then
    python3 - "$TREE" <<'PY'
import os, sys, time
now = int(time.time())
n = 0
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        n += 1
        t = now - n * 61
        os.utime(os.path.join(folder, name), (t, t))
PY
fi

# Warm the caches, then time each once.
find "$TREE" -type f -printf '%s %T@ %p\n' >/dev/null
"$BENCH" "$TREE" >/dev/null

start=$(date +%s%N)
find "$TREE" -type f -printf '%s %T@ %p\n' >/dev/null
end=$(date +%s%N)
find_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')

out="$("$BENCH" "$TREE")"
echo "$out"
rows=$(sed -n 's/^rows //p' <<<"$out")
bench_seconds=$(sed -n 's/^seconds //p' <<<"$out")
peak_kib=$(sed -n 's/^peak_rss_kib //p' <<<"$out")

ratio=$(awk -v w="$bench_seconds" -v f="$find_seconds" 'BEGIN { printf "%.2f", w / f }')
peak_mib=$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
printf 'find %s s, work list %s s for %s rows: ratio %s (limit %s)\n' \
    "$find_seconds" "$bench_seconds" "$rows" "$ratio" "$MAX_RATIO"
printf 'peak memory %s MiB (limit %s MiB)\n' "$peak_mib" "$MAX_RSS_MIB"

status=0
if [[ "$rows" != $((FOLDERS * FILES_PER_FOLDER)) ]]; then
    echo "FAIL: expected $((FOLDERS * FILES_PER_FOLDER)) rows"
    status=1
fi
if above "$ratio" "$MAX_RATIO"; then
    echo "FAIL: slower than $MAX_RATIO x find"
    status=1
fi
if above "$peak_mib" "$MAX_RSS_MIB"; then
    echo "FAIL: more than $MAX_RSS_MIB MiB"
    status=1
fi
[[ $status == 0 ]] && echo "PASS"
exit $status
