#!/usr/bin/env bash
# Builds the libFuzzer target with clang in a build folder of its own and fuzzes the header reader and the
# decipher paths for a while. Exit 77 (skipped) when clang or libFuzzer's runtime is missing.
# Usage: fuzz_run.sh SOURCE_DIR BUILD_DIR [SECONDS]
# FUZZ_SECONDS overrides SECONDS; FUZZ_JOBS > 1 runs that many fuzzing processes side by side.
set -euo pipefail

SOURCE=$(realpath "$1")
BUILD=$(realpath "$2")
SECONDS_TO_RUN=${FUZZ_SECONDS:-${3:-60}}
JOBS=${FUZZ_JOBS:-1}
FUZZ_BUILD=$BUILD/fuzz-build
CORPUS=$BUILD/fuzz-corpus
ARTIFACTS=$BUILD/fuzz-artifacts/

skip() {
    echo "SKIPPED: $*"
    exit 77
}

command -v clang++ >/dev/null || skip "clang++ is not installed (Debian: clang)"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>"$probe/err" ||
    skip "clang++ cannot link libFuzzer (Debian: libclang-rt-14-dev): $(head -c 300 "$probe/err")"

if [[ ! -f $FUZZ_BUILD/build.ninja ]]; then
    cmake -S "$SOURCE" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUILLOCK_FUZZ=ON -DQUILLOCK_BUILD_TESTS=OFF >"$probe/configure.log" 2>&1 || {
        cat "$probe/configure.log"
        exit 1
    }
fi
cmake --build "$FUZZ_BUILD" --target fuzz_header >"$probe/build.log" 2>&1 || {
    cat "$probe/build.log"
    exit 1
}

# Seeds, kept with everything the fuzzer finds, so that later runs start where this one stopped. Byte 0 is
# 0x80 | (key length - 1) for a plain input that the target enciphers itself.
mkdir -p "$CORPUS" "$ARTIFACTS"
if [[ -z $(ls -A "$CORPUS") ]]; then
    seed() { printf "$2" >"$CORPUS/seed-$1"; }
    seed plain-picture '\x85s3cretSea.jpg|s3cret\\fillerfillerfillerBODY'
    seed plain-empty-name '\x85s3cret|s3cret\\body'
    seed plain-dotdot '\x85s3cret../x|s3cret\\body'
    seed plain-own-name '\x85s3cretinput.QLP|s3cret\\body'
    seed plain-windows '\x85s3cretCaf\xe9.txt|s3cret\\body'
    seed plain-no-terminator '\x85s3cretname|s3cret'
    seed raw-short '\x05s3cretAAAAAAAAAAAAAAAA'
    head -c 600 /dev/zero | tr '\0' 'Z' >"$CORPUS/seed-raw-long"
fi
before=$(ls "$CORPUS" | wc -l)

log=$probe/fuzz.log
set +e
if ((JOBS > 1)); then
    # Each job writes fuzz-N.log in the current folder; the main log repeats them when the jobs end.
    (cd "$probe" && "$FUZZ_BUILD/bin/fuzz_header" -max_total_time="$SECONDS_TO_RUN" -max_len=9000 \
        -print_final_stats=1 -artifact_prefix="$ARTIFACTS" -jobs="$JOBS" -workers="$JOBS" "$CORPUS" >"$log" 2>&1)
    status=$?
else
    "$FUZZ_BUILD/bin/fuzz_header" -max_total_time="$SECONDS_TO_RUN" -max_len=9000 -print_final_stats=1 \
        -artifact_prefix="$ARTIFACTS" "$CORPUS" >"$log" 2>&1
    status=$?
fi
set -e

if ((status != 0)); then
    grep -v '^#' "$log" | tail -60
    echo "fuzz_header failed (exit status $status); the input that failed is in $ARTIFACTS"
    exit 1
fi
executions=$(awk '/stat::number_of_executed_units/ { n += $NF } END { print n + 0 }' "$log")
seconds=$(awk '/^Done [0-9]+ runs in/ { if ($5 > s) s = $5 } END { print s + 0 }' "$log")
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
after=$(ls "$CORPUS" | wc -l)
echo "fuzz_header: $executions executions (inputs tried) in $seconds s, $JOBS job(s), coverage $coverage points"
echo "corpus: $after inputs kept ($((after - before)) new), in $CORPUS"
