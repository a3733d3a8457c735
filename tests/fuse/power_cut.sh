#!/usr/bin/env bash
# Power cuts: each run goes through recording_fs, and power_cut.py tells, from its history, what a cut at every
# sync point of it (and between two) could have left under the persistence model of a disk that keeps only what
# was synced. After each cut every original must be whole under its name or have a whole twin that deciphers to
# it, and no wipe name may hold plain content. The runs: an encrypt in the legacy format with groups of eight
# (so that groups are committed behind the run) and large files one by one, its decrypt; an encrypt in the
# strong format (one group), a decrypt --replace over names taken meanwhile; a wipe; Encrypt again from the
# launcher.
#
# Usage: power_cut.sh PATH-TO-quillock-cli PATH-TO-recording_fs [PATH-TO-gui_tests]
#   (with gui_tests, Encrypt again from the launcher is cut as well)
#   CUTS  sync points tried at most a run (200; sampled above)
#   SEED  seeds the batch and the worlds drawn
#   KEEP_FAILED=DIR  writes the first world that failed of each run into DIR/RUN-NUMBER (with a file CUT saying
#         where the run was cut)
# Skips (77) with the reason where there is no /dev/fuse, no fusermount3 or no python3, or no mount.
set -euo pipefail

CLI=$(realpath "$1")
RECORDING_FS=$(realpath "$2")
GUI_TESTS=${3:+$(realpath "$3")}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CUTS=${CUTS:-200}
SEED=${SEED:-20270103}
RANDOM=$SEED

skip() {
    echo "SKIP: $*"
    exit 77
}
[[ -c /dev/fuse ]] || skip "this machine has no /dev/fuse"
for tool in fusermount3 python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-power-cut.XXXXXX")
BACK=$WORK/back
MNT=$WORK/mnt
HISTORY=$WORK/history
mounted=0
cleanup() {
    ((mounted)) && fusermount3 -u "$MNT" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$BACK" "$MNT"
"$RECORDING_FS" "$BACK" "$HISTORY" "$MNT" 2>"$WORK/fs.err" || skip "cannot mount a FUSE file system: $(cat "$WORK/fs.err")"
mounted=1
PASSWORD_FILE=$WORK/password
printf '%s\n' 'Power cut 9' >"$PASSWORD_FILE"

# The batch: the format's edges, small files of up to 6000 bytes, two large ones (taken one by one).
mkdir "$MNT/batch"
sizes=(0 1 255 4095 4096 4097)
while ((${#sizes[@]} < 30)); do sizes+=($((RANDOM % 6000))); done
for i in "${!sizes[@]}"; do head -c "${sizes[$i]}" /dev/urandom >"$MNT/batch/small_$i.txt"; done
head -c $((3 << 19)) /dev/urandom >"$MNT/batch/large_0.bin"
head -c $(((5 << 18) + 77)) /dev/urandom >"$MNT/batch/large_1.dat"
(cd "$BACK/batch" && sha256sum -- *) >"$WORK/manifest"
files=$(wc -l <"$WORK/manifest")

runs=0 failures=0 total_cuts=0 total_files=0 total_lost=0
# tally WHAT STATUS: the cuts of one run told (from $WORK/cuts) and added up; a run whose proof failed is a failure.
tally() {
    local what=$1 status=$2 cuts checked lost
    echo "$what: $(head -1 "$WORK/cuts")"
    tail -n +2 "$WORK/cuts"
    read -r cuts _ _ _ _ checked _ _ lost _ < <(head -1 "$WORK/cuts")
    total_cuts=$((total_cuts + cuts))
    total_files=$((total_files + checked))
    total_lost=$((total_lost + lost))
    if ((status)); then
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}
# trial WHAT MODE OPEN-FILES ARGS...: the run (with that limit of open files, or none), then its cuts.
trial() {
    local what=$1 mode=$2 open_files=$3 first last status=0
    shift 3
    runs=$((runs + 1))
    rm -rf "$WORK/initial"
    cp -a "$BACK/batch" "$WORK/initial"
    first=$(($(wc -l <"$HISTORY") + 1))
    (
        [[ $open_files == - ]] || ulimit -n "$open_files"
        setsid -w "$CLI" "$@" "$MNT/batch" <"$PASSWORD_FILE" >"$WORK/out" 2>&1
    ) || {
        echo "FAIL: $what: quillock-cli failed: $(cat "$WORK/out")"
        failures=$((failures + 1))
        return 0
    }
    last=$(wc -l <"$HISTORY")
    python3 "$HERE/power_cut.py" --history "$HISTORY" --first "$first" --last "$last" --initial "$WORK/initial" \
        --folder /batch --manifest "$WORK/manifest" --mode "$mode" --cli "$CLI" --password-file "$PASSWORD_FILE" \
        --scratch "$WORK/scratch" --cuts "$CUTS" --seed "$SEED" ${KEEP_FAILED:+--keep-failed "$KEEP_FAILED/$runs"} \
        >"$WORK/cuts" || status=$?
    tally "$what" "$status"
}

echo "batch: $files files"
# Groups of eight: the process may open 168 files (GroupFilesWithin).
trial "encrypt (legacy, groups of 8 behind the run, large files)" encrypt 168 \
    encrypt --password-stdin --format=legacy
trial "decrypt (legacy, groups of 8)" decrypt 168 decrypt --password-stdin
trial "encrypt (strong, one group, large files)" encrypt - \
    encrypt --password-stdin --format=strong --kdf-ops=1 --kdf-mem=8
# Names taken meanwhile, by other files: decrypt --replace replaces each in one rename.
for i in 1 2 3 4; do printf 'taken %s\n' "$i" >"$MNT/batch/small_$i.txt"; done
trial "decrypt --replace (strong)" decrypt - decrypt --password-stdin --replace
trial "wipe" wipe - wipe --yes

# Encrypt again from the launcher (driven by a test of the launcher's list of copies, where it is built): a
# copy of each .QLD restored beside it and changed by its "program", then enciphered again and put in the old
# file's place. The cuts come after the mark it leaves, once the copies are saved.
if [[ -n ${GUI_TESTS:-} ]]; then
    mkdir "$WORK/copies"
    for i in 0 1 2 3 4 5; do head -c $((RANDOM % 9000)) /dev/urandom >"$MNT/batch/copy_$i.txt"; done
    head -c $((3 << 19)) /dev/urandom >"$MNT/batch/copy_large.bin"
    printf '%s\n' secret1 >"$WORK/launcher_password"
    setsid -w "$CLI" encrypt --password-stdin --format=legacy "$MNT/batch" <"$WORK/launcher_password" >/dev/null 2>&1
    rm -rf "$WORK/initial"
    cp -a "$BACK/batch" "$WORK/initial"
    first=$(($(wc -l <"$HISTORY") + 1))
    runs=$((runs + 1))
    if QT_QPA_PLATFORM=offscreen QUILLOCK_ENCRYPT_AGAIN_FOLDER=$MNT/batch QUILLOCK_ENCRYPT_AGAIN_COPIES=$WORK/copies \
        "$GUI_TESTS" --gtest_filter='PlainCopiesTest.EncryptAgainInTheFolderOfAPowerCutProof' >"$WORK/out" 2>&1; then
        (cd "$WORK/copies" && sha256sum -- *) >"$WORK/copies.manifest"
        status=0
        python3 "$HERE/power_cut.py" --history "$HISTORY" --first "$first" --initial "$WORK/initial" \
            --folder /batch --manifest "$WORK/copies.manifest" --mode encrypt --cli "$CLI" \
            --password-file "$WORK/launcher_password" --scratch "$WORK/scratch" --cuts "$CUTS" --seed "$SEED" \
            --cuts-from .encrypt-again ${KEEP_FAILED:+--keep-failed "$KEEP_FAILED/$runs"} >"$WORK/cuts" || status=$?
        tally "Encrypt again from the launcher" "$status"
    else
        echo "FAIL: Encrypt again from the launcher: the launcher's test failed: $(tail -20 "$WORK/out")"
        failures=$((failures + 1))
    fi
else
    echo "Encrypt again from the launcher: not tried (no GUI_TESTS: the launcher's tests are not built)"
fi

echo "$total_cuts cut points tried, $total_files files checked, $total_lost lost"
if ((failures)); then
    echo "$failures runs failed"
    exit 1
fi
echo "no file lost at any cut"
