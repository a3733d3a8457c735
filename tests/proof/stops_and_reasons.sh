#!/usr/bin/env bash
# Through the real quillock-cli: SIGINT or SIGTERM in the middle of a run ends it cleanly (the file in hand is
# finished, the rest untouched, no temporary name left, exit 1 with the counts); every error names its
# direction and its reason; read-only files can be enciphered and deciphered when they are kept; a decrypt
# run never replaces a file it restored itself. What enciphers runs in both formats: the strong one writes its
# chunks from a thread of its own, which a stop must wait for.
# Usage: stops_and_reasons.sh PATH-TO-quillock-cli
set -euo pipefail

# shellcheck source=cli_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_checks.sh"
cli_checks_start "$1" stops 'Stops test 42'

# --- a stop signal in the middle of a run ----------------------------------------------------------------------
# stop_run SIGNAL MODE FORMAT: 40 files of 8 MiB; the signal comes once the first file is done (the run is then
# surely under way), and the run must end cleanly with its counts; every file enciphered deciphers to its
# original, the one in hand at the signal included (in the strong format, a file of 8 MiB goes partly through
# the writer thread). FORMAT is - for a wipe.
# The files, made and hashed once for every run.
STOP_FILES=$WORK/stop-files
mkdir -p "$STOP_FILES"
declare -A hash=()
for i in $(seq -w 1 40); do
    head -c $((8 << 20)) /dev/urandom >"$STOP_FILES/file$i.bin"
    hash[file$i.bin]=$(sha256sum <"$STOP_FILES/file$i.bin" | cut -d' ' -f1)
done
# shellcheck disable=SC2086 # the format's options are separate words
stop_run() {
    local signal=$1 mode=$2 format=$3 i
    local dir=$WORK/stop-$mode-$signal-$format
    cp -a "$STOP_FILES" "$dir"
    set +e
    if [[ $mode == wipe ]]; then
        setsid "$CLI" wipe --yes "$dir" </dev/null >"$WORK/stdout" 2>"$WORK/stderr" &
    else
        printf '%s\n' "$PASSWORD" \
            | setsid "$CLI" encrypt --password-stdin ${format_options[$format]} "$dir" >"$WORK/stdout" 2>"$WORK/stderr" &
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
    [[ $format == - ]] || what="$mode ($format) stopped by SIG$signal"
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
                if [[ -e $dir/file$i.QLD ]]; then
                    is_format "$format" "$dir/file$i.QLD" || fail "$what: file$i.QLD is not in the $format format"
                else
                    fail "$what: $name gone without its enciphered twin"
                fi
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
    if [[ $mode == encrypt ]]; then
        # The twins, deciphered apart from the originals left, must give back the originals' bytes.
        local back=$WORK/back
        mkdir -p "$back"
        find "$dir" -name '*.QLD' -exec mv -t "$back" {} +
        run decrypt --password-stdin "$back"
        expect_status 0 "$what: deciphering the twins"
        for name in "${!hash[@]}"; do
            [[ -e $dir/$name || $(sha256sum <"$back/$name" 2>/dev/null | cut -d' ' -f1) == "${hash[$name]}" ]] \
                || fail "$what: the twin of $name does not decipher to it"
        done
        rm -rf "$back"
    fi
    rm -rf "$dir"
}
# SIGNAL MODE FORMAT
stop_run INT wipe -
stop_run TERM wipe -
stop_run INT encrypt legacy
stop_run INT encrypt strong

# --- a second signal gives up the file in hand at once ----------------------------------------------------------
# give_up FORMAT: the file in hand is given up, whatever its encoder still had to write.
# shellcheck disable=SC2086 # the format's options are separate words
give_up() {
    local format=$1 G=$WORK/give-up
    local what="encrypt ($format) given up by a second SIGINT"
    mkdir -p "$G"
    # 8 GiB without blocks (a sparse file): long enough to be surely under way when the signals come, cheap to make.
    truncate -s 8G "$G/big.bin"
    local big_state pid waited written
    big_state=$(stat -c '%i %s %Y %Z' "$G/big.bin")
    set +e
    printf '%s\n' "$PASSWORD" \
        | setsid "$CLI" encrypt --password-stdin ${format_options[$format]} "$G/big.bin" >"$WORK/stdout" 2>"$WORK/stderr" &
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
    expect_status 1 "$what"
    expect_err_has "stopped: 0 files done, 1 files not processed" "$what"
    [[ $(ls "$G") == big.bin ]] || fail "$what left: $(ls -a "$G")"
    [[ $(stat -c '%i %s %Y %Z' "$G/big.bin") == "$big_state" ]] || fail "$what: the original changed"
    rm -rf "$G"
}
give_up legacy
give_up strong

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

# --- read-only files, when kept, and a run never replaces what it restored itself: in each format ------------
# shellcheck disable=SC2086 # the format's options are separate words
for format in legacy strong; do
    options=${format_options[$format]}
    R=$WORK/readonly-$format
    mkdir -p "$R"
    echo "read-only original" >"$R/ro.txt"
    if chattr +i "$R/ro.txt" 2>/dev/null; then
        immutable+=("$R/ro.txt")
        run encrypt --password-stdin $options --keep "$R/ro.txt"
        expect_status 0 "encrypt ($format) --keep of an immutable file"
        [[ -f $R/ro.QLD ]] || fail "encrypt ($format) --keep of an immutable file made no enciphered file"
        run encrypt --password-stdin $options "$R/ro.txt"
        expect_status 1 "encrypt ($format) of an immutable file, to be wiped"
        mkdir -p "$R/out"
        mv "$R/ro.QLD" "$R/out/"
        is_format "$format" "$R/out/ro.QLD" || fail "encrypt --keep of an immutable file: not in the $format format"
        chattr +i "$R/out/ro.QLD" && immutable+=("$R/out/ro.QLD")
        run decrypt --password-stdin --keep "$R/out/ro.QLD"
        expect_status 0 "decrypt --keep of an immutable enciphered file ($format)"
        [[ $(cat "$R/out/ro.txt" 2>/dev/null) == "read-only original" ]] \
            || fail "decrypt --keep of an immutable file ($format)"
    else
        echo "skipped the read-only checks: chattr +i is not available here"
    fi

    P=$WORK/replace-$format
    mkdir -p "$P"
    echo first >"$P/photo.jpg"
    run encrypt --password-stdin $options "$P/photo.jpg"
    echo second >"$P/photo.jpg"
    run encrypt --password-stdin $options "$P/photo.jpg"
    [[ -f $P/photo.QLP && -f $P/photo~1.QLP ]] || fail "setting up two twins ($format): $(ls "$P")"
    run decrypt --password-stdin --replace "$P/photo.QLP" "$P/photo~1.QLP"
    expect_status 0 "decrypt --replace of two twins ($format)"
    [[ $(cat "$P/photo.jpg") == first && $(cat "$P/photo~1.jpg") == second ]] \
        || fail "decrypt --replace of two twins ($format): the second restore replaced the first: $(ls "$P")"
done

cli_checks_end "stop and reason"
