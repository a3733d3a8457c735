#!/usr/bin/env bash
# Through the real quillock-cli: SIGINT or SIGTERM in the middle of a run ends it cleanly (the file in hand is
# finished, the rest untouched, no temporary name left, exit 1 with the counts); every error names its
# direction and its reason; read-only files can be enciphered and deciphered when they are kept; a decrypt
# run never replaces a file it restored itself.
# Usage: stops_and_reasons.sh PATH-TO-quillock-cli
set -euo pipefail

# shellcheck source=cli_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_checks.sh"
cli_checks_start "$1" stops 'Stops test 42'

# --- a stop signal in the middle of a run ----------------------------------------------------------------------
# stop_run SIGNAL MODE: 40 files of 8 MiB; the signal comes once the first file is done (the run is then
# surely under way), and the run must end cleanly with its counts.
stop_run() {
    local signal=$1 mode=$2 i
    local dir=$WORK/stop-$mode-$signal
    mkdir -p "$dir"
    for i in $(seq -w 1 40); do head -c $((8 << 20)) /dev/urandom >"$dir/file$i.bin"; done
    local -A hash=()
    for i in "$dir"/*.bin; do hash[$(basename "$i")]=$(sha256sum <"$i" | cut -d' ' -f1); done
    set +e
    if [[ $mode == wipe ]]; then
        setsid "$CLI" wipe --yes "$dir" </dev/null >"$WORK/stdout" 2>"$WORK/stderr" &
    else
        printf '%s\n' "$PASSWORD" | setsid "$CLI" encrypt --password-stdin "$dir" >"$WORK/stdout" 2>"$WORK/stderr" &
    fi
    local pid=$! waited=0
    # Wait for the first finished file (its name gone), then signal.
    while [[ -e $dir/file01.bin ]] && kill -0 "$pid" 2>/dev/null && ((waited < 3000)); do
        sleep 0.01
        waited=$((waited + 1))
    done
    kill "-$signal" "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    set -e
    out=$(cat "$WORK/stdout")
    err=$(cat "$WORK/stderr")
    local what="$mode stopped by SIG$signal"
    expect_status 1 "$what"
    expect_err_has "stopped:" "$what"
    local left=0 done_files=0 name
    for i in $(seq -w 1 40); do
        name=file$i.bin
        if [[ -e $dir/$name ]]; then
            left=$((left + 1))
            [[ $(sha256sum <"$dir/$name" | cut -d' ' -f1) == "${hash[$name]}" ]] || fail "$what: $name damaged"
        else
            done_files=$((done_files + 1))
            if [[ $mode == encrypt ]]; then
                [[ -e $dir/file$i.QLD ]] || fail "$what: $name gone without its enciphered twin"
            fi
        fi
    done
    ((left > 0)) || fail "$what: every file was processed; the signal came too late to test anything"
    ((done_files > 0)) || fail "$what: nothing was processed before the signal"
    local strays
    strays=$(find "$dir" -name '*.~Z~' -o -name '.~TX*' -o -name '*.~TX*')
    [[ -z $strays ]] || fail "$what: temporary names left: $strays"
    [[ $err == *"stopped: $done_files files done, $left files not processed"* ]] \
        || fail "$what: counts in [$err], expected $done_files done and $left not processed"
    rm -rf "$dir"
}
stop_run INT wipe
stop_run TERM wipe
stop_run INT encrypt

# --- a second signal gives up the file in hand at once ----------------------------------------------------------
G=$WORK/give-up
mkdir -p "$G"
# 8 GiB without blocks (a sparse file): long enough to be surely under way when the signals come, cheap to make.
truncate -s 8G "$G/big.bin"
big_state=$(stat -c '%i %s %Y %Z' "$G/big.bin")
set +e
printf '%s\n' "$PASSWORD" | setsid "$CLI" encrypt --password-stdin "$G/big.bin" >"$WORK/stdout" 2>"$WORK/stderr" &
pid=$!
# Once it writes its output, the file is under way: two signals, and it must give the file up.
waited=0
while kill -0 "$pid" 2>/dev/null && ((waited < 3000)); do
    written=$(awk '/^wchar/ {print $2}' "/proc/$pid/io" 2>/dev/null || echo 0)
    ((${written:-0} > (64 << 20))) && break
    sleep 0.01
    waited=$((waited + 1))
done
kill -INT "$pid" 2>/dev/null
# Signals do not queue: the second is sent once the first has been taken (the program says so at once).
waited=0
while ! grep -q "stopping after the file in hand" "$WORK/stderr" && ((waited < 1000)); do
    sleep 0.01
    waited=$((waited + 1))
done
kill -INT "$pid" 2>/dev/null
wait "$pid"
status=$?
set -e
out=$(cat "$WORK/stdout")
err=$(cat "$WORK/stderr")
expect_status 1 "encrypt given up by a second SIGINT"
expect_err_has "stopped: 0 files done, 1 files not processed" "encrypt given up by a second SIGINT"
[[ $(ls "$G") == big.bin ]] || fail "encrypt given up by a second SIGINT left: $(ls -a "$G")"
[[ $(stat -c '%i %s %Y %Z' "$G/big.bin") == "$big_state" ]] || fail "encrypt given up: the original changed"
rm -rf "$G"

# --- every error names its direction and its reason -------------------------------------------------------------
D=$WORK/reasons
mkdir -p "$D"
run decrypt --password-stdin "$D/missing.QLD"
expect_status 1 "decrypt of a missing file"
expect_err_has "Error during decryption of $D/missing.QLD: Cannot open: No such file or directory" \
    "decrypt of a missing file"
run encrypt --password-stdin "$D/missing.txt"
expect_err_has "Error during encryption of $D/missing.txt: Cannot open: No such file or directory" \
    "encrypt of a missing file"
run wipe --yes "$D/missing.txt"
expect_status 1 "wipe of a missing file"
expect_err_has "Error during wipe of $D/missing.txt: Cannot open: No such file or directory" "wipe of a missing file"
[[ $out == "0 files wiped." ]] || fail "wipe of a missing file: stdout [$out], expected [0 files wiped.]"

# --- read-only files, when kept --------------------------------------------------------------------------------
R=$WORK/readonly
mkdir -p "$R"
echo "read-only original" >"$R/ro.txt"
if chattr +i "$R/ro.txt" 2>/dev/null; then
    immutable+=("$R/ro.txt")
    run encrypt --password-stdin --keep "$R/ro.txt"
    expect_status 0 "encrypt --keep of an immutable file"
    [[ -f $R/ro.QLD ]] || fail "encrypt --keep of an immutable file made no enciphered file"
    run encrypt --password-stdin "$R/ro.txt"
    expect_status 1 "encrypt of an immutable file, to be wiped"
    mkdir -p "$R/out"
    mv "$R/ro.QLD" "$R/out/"
    chattr +i "$R/out/ro.QLD" && immutable+=("$R/out/ro.QLD")
    run decrypt --password-stdin --keep "$R/out/ro.QLD"
    expect_status 0 "decrypt --keep of an immutable enciphered file"
    [[ $(cat "$R/out/ro.txt" 2>/dev/null) == "read-only original" ]] || fail "decrypt --keep of an immutable file"
else
    echo "skipped the read-only checks: chattr +i is not available here"
fi

# --- a run never replaces what it restored itself ---------------------------------------------------------------
P=$WORK/replace
mkdir -p "$P"
echo first >"$P/photo.jpg"
run encrypt --password-stdin "$P/photo.jpg"
echo second >"$P/photo.jpg"
run encrypt --password-stdin "$P/photo.jpg"
[[ -f $P/photo.QLP && -f $P/photo~1.QLP ]] || fail "setting up two twins: $(ls "$P")"
run decrypt --password-stdin --replace "$P/photo.QLP" "$P/photo~1.QLP"
expect_status 0 "decrypt --replace of two twins"
[[ $(cat "$P/photo.jpg") == first && $(cat "$P/photo~1.jpg") == second ]] \
    || fail "decrypt --replace of two twins: the second restore replaced the first: $(ls "$P")"

cli_checks_end "stop and reason"
