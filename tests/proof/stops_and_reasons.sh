#!/usr/bin/env bash
# Through the real quillock-cli: SIGINT or SIGTERM in the middle of a run ends it at once (the file in hand given
# up and rolled back, a wipe that has begun finished, the rest untouched, no temporary name left, the counts, and
# the process ended by the signal: 130, 143), also during a key derivation; every error names its direction and its
# reason; read-only files can be enciphered and deciphered when they are kept; a decrypt run never replaces a
# file it restored itself. What enciphers or deciphers runs in both formats, and what it made is checked for its
# format and deciphered back to the originals.
# Usage: stops_and_reasons.sh PATH-TO-quillock-cli
set -euo pipefail

# shellcheck source=cli_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_checks.sh"
cli_checks_start "$1" stops 'Stops test 42'

# --- a stop signal ends the run at once, and the process by that signal ----------------------------------------
# The signal comes at an exact step: strace sends it as the program enters its Nth system call of a kind on a
# file (strace -P), so nothing waits on the clock.
# signal_at SIGNAL FILE CALL WHEN ARGS...: runs the program on ARGS (no terminal, the password on standard input)
# and sends SIGNAL at the WHEN-th CALL on FILE ("-": any file; WHEN "10..20+10" sends it at the 10th and the 20th);
# sets status, out, err, and elapsed (milliseconds).
signal_at() {
    local signal=$1 file=$2 call=$3 when=$4 start
    shift 4
    local only=()
    [[ $file == - ]] || only=(-P "$file")
    start=$(date +%s%N)
    set +e
    # (The shell's own notice of a command ended by a signal is not wanted.)
    { setsid -w strace -o /dev/null -qq -f "${only[@]}" -e trace="$call" \
        -e inject="$call:signal=$signal:when=$when" "$CLI" "$@" <<<"$PASSWORD" >"$WORK/stdout" 2>"$WORK/stderr"; } \
        2>/dev/null
    status=$?
    set -e
    elapsed=$((($(date +%s%N) - start) / 1000000))
    out=$(cat "$WORK/stdout")
    err=$(cat "$WORK/stderr")
}
# Every file below a folder: name, inode, size, times and content hash.
folder_state() {
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' f; do
        printf '%s %s %s\n' "$f" "$(stat -c '%i %s %Y %Z' -- "$f")" "$(sha256sum <"$f" | cut -d' ' -f1)"
    done)
}
expect_folder() { # FOLDER EXPECTED-STATE WHAT
    local now
    now=$(folder_state "$1")
    [[ $now == "$2" ]] || fail "$3: the folder changed:"$'\n'"$(diff <(echo "$2") <(echo "$now") || true)"
}
expect_no_strays() { # FOLDER WHAT
    local strays
    strays=$(find "$1" -name '*.~Z~' -o -name '.~TX*' -o -name '*.~TX*')
    [[ -z $strays ]] || fail "$2: temporary names left: $strays"
}

if ! strace -o /dev/null -qq true 2>/dev/null; then
    echo "skipped the stop signal checks: strace cannot trace here"
else
    S=$WORK/signals
    mkdir -p "$S"

    # The cases that encipher or decipher run in each format; the strong format writes a large file's chunks from
    # a thread of its own, so a stop in the middle must wait for that writer and still roll the file back.
    # shellcheck disable=SC2086 # the format's options are separate words
    for format in legacy strong; do
        options=${format_options[$format]}

        # In the middle of a large file: it is given up at its next block, the one after it is not begun. (256 MiB
        # without blocks: a sparse file is cheap to make and to read.) The signal comes as the output's first
        # block is written: in the legacy format, by the run itself, at its first block; in the strong format, by
        # the writer, with its first batch in hand (4 MiB in). strace counts calls per thread, and every batch has
        # a writer of its own, so each would be signalled; the first one stops the run.
        for signal in INT TERM; do
            rm -rf "${S:?}"/*
            truncate -s 256M "$S/big.bin"
            echo "next" >"$S/next.txt"
            before=$(folder_state "$S")
            code=$((128 + $(kill -l "$signal")))
            signal_at "$signal" - writev 1 encrypt --password-stdin $options "$S/big.bin" "$S/next.txt"
            what="SIG$signal in the middle of a large encrypt ($format)"
            expect_status "$code" "$what"
            expect_err_has "stopped: 0 files done, 2 files not processed" "$what"
            expect_folder "$S" "$before" "$what"
            expect_no_strays "$S" "$what"
        done

        # During the last file: the files before it are done (and decipher to what they were), the last is rolled
        # back. The first file is below one block, so it is written without writev (in both formats): the signal
        # comes at the last file's first writev.
        rm -rf "${S:?}"/*
        head -c 1000 /dev/urandom >"$S/a.bin"
        a_hash=$(sha256sum <"$S/a.bin" | cut -d' ' -f1)
        truncate -s 256M "$S/last.bin"
        last=$(folder_state "$S" | grep last.bin)
        signal_at TERM - writev 1 encrypt --password-stdin $options "$S/a.bin" "$S/last.bin"
        what="SIGTERM during the last file ($format)"
        expect_status 143 "$what"
        expect_err_has "stopped: 1 file done, 1 file not processed" "$what"
        [[ $(cd "$S" && ls) == $'a.QLD\nlast.bin' ]] || fail "$what: the folder holds $(ls -A "$S")"
        [[ $(folder_state "$S" | grep last.bin) == "$last" ]] || fail "$what: the last file changed"
        expect_no_strays "$S" "$what"
        is_format "$format" "$S/a.QLD" || fail "$what: a.QLD is not in the $format format"
        run decrypt --password-stdin "$S/a.QLD"
        expect_status 0 "$what: deciphering the file done"
        [[ $(sha256sum <"$S/a.bin" 2>/dev/null | cut -d' ' -f1) == "$a_hash" ]] \
            || fail "$what: a.QLD does not decipher to the original"

        # In the middle of a decrypt: the restored part is wiped and dropped, the enciphered file stays (and still
        # deciphers). Both formats write what they restore a block at a time: the 20th is 1.25 MiB into 16.
        rm -rf "${S:?}"/*
        head -c $((16 << 20)) /dev/urandom >"$S/d.bin"
        d_hash=$(sha256sum <"$S/d.bin" | cut -d' ' -f1)
        run encrypt --password-stdin $options "$S/d.bin"
        expect_status 0 "enciphering the file to decrypt ($format)"
        is_format "$format" "$S/d.QLD" || fail "enciphering the file to decrypt: d.QLD is not in the $format format"
        before=$(folder_state "$S")
        signal_at INT - writev 20 decrypt --password-stdin "$S/d.QLD"
        what="SIGINT in the middle of a decrypt ($format)"
        expect_status 130 "$what"
        expect_err_has "stopped: 0 files done, 1 file not processed" "$what"
        [[ $err != *"finishing the wipe"* ]] || fail "$what: the dropped output's wipe was announced: [$err]"
        expect_folder "$S" "$before" "$what"
        expect_no_strays "$S" "$what"
        run decrypt --password-stdin "$S/d.QLD"
        expect_status 0 "$what: deciphering it after the stop"
        [[ $(sha256sum <"$S/d.bin" 2>/dev/null | cut -d' ' -f1) == "$d_hash" ]] \
            || fail "$what: d.QLD does not decipher to the original after the stop"

        # During the wipe of an original that was enciphered: the enciphered file is whole, the wipe finishes.
        rm -rf "${S:?}"/*
        head -c $((16 << 20)) /dev/urandom >"$S/o.bin"
        o_hash=$(sha256sum <"$S/o.bin" | cut -d' ' -f1)
        signal_at TERM "$S/o.bin" pwrite64 10 encrypt --password-stdin $options "$S/o.bin"
        what="SIGTERM during the wipe of an enciphered original ($format)"
        expect_status 143 "$what"
        expect_err_has "finishing the wipe of o.bin" "$what"
        expect_err_has "stopped: 1 file done, 0 files not processed" "$what"
        [[ $(cd "$S" && ls) == o.QLD ]] || fail "$what: the folder holds $(ls -A "$S")"
        is_format "$format" "$S/o.QLD" || fail "$what: o.QLD is not in the $format format"
        run decrypt --password-stdin "$S/o.QLD"
        expect_status 0 "$what: the enciphered file deciphers"
        [[ $(sha256sum <"$S/o.bin" 2>/dev/null | cut -d' ' -f1) == "$o_hash" ]] \
            || fail "$what: o.QLD does not decipher to the original"
    done

    # The cases without a format.
    # During a wipe's overwrite: the wipe finishes and says so, also through a second signal; the next file is
    # not begun.
    rm -rf "${S:?}"/*
    head -c $((16 << 20)) /dev/urandom >"$S/w.bin"
    echo "next" >"$S/next.txt"
    next=$(folder_state "$S" | grep next.txt)
    signal_at INT "$S/w.bin" pwrite64 10..20+10 wipe --yes "$S/w.bin" "$S/next.txt"
    what="SIGINT twice during a wipe's overwrite"
    expect_status 130 "$what"
    expect_err_has "finishing the wipe of w.bin" "$what"
    [[ $err != *"send the signal again"* ]] || fail "$what: stderr tells to send the signal again: [$err]"
    [[ $(grep -c "finishing the wipe" <<<"$err") == 1 ]] || fail "$what: the finish announced more than once: [$err]"
    expect_err_has "stopped: 1 file done, 1 file not processed" "$what"
    [[ $out == "1 file wiped." ]] || fail "$what: stdout [$out], expected [1 file wiped.]"
    [[ $(folder_state "$S") == "$next" ]] || fail "$what: the folder holds $(ls -A "$S")"
    expect_no_strays "$S" "$what"

    # During the strong format's key derivation at the highest cost (seconds of work that cannot be
    # interrupted): the run ends within a second or so, with nothing written. The signal comes as the program
    # starts its first thread, the derivation's.
    rm -rf "${S:?}"/*
    head -c 1000 /dev/urandom >"$S/photo.jpg"
    # A strong header asking 16 passes over 1 GiB: its key is derived before anything shows whether the
    # password fits.
    {
        printf '\x89QLK\r\n\x1a\n\x01\x01\x00\x00\x10\x00\x00\x00\x00\x00\x10\x00'
        head -c 80 /dev/urandom
        head -c 200 /dev/urandom
    } >"$S/crafted.QLP"
    before=$(folder_state "$S")
    for command in encrypt decrypt; do
        if [[ $command == encrypt ]]; then
            signal_at INT - clone3 1 encrypt --password-stdin --keep --format strong --kdf-ops 16 --kdf-mem 1024 \
                "$S/photo.jpg"
            code=130
        else
            signal_at TERM - clone3 1 decrypt --password-stdin "$S/crafted.QLP"
            code=143
        fi
        what="a signal during the key derivation of $command"
        expect_status "$code" "$what"
        ((elapsed < 3000)) || fail "$what: the run took $elapsed ms after its start"
        expect_err_has "stopped: 0 files done, 1 file not processed" "$what"
        expect_folder "$S" "$before" "$what"
    done

    # In the middle of a check: the file in hand gets no line, the next is not begun, and the key derivation of
    # a check is given up as any other.
    rm -rf "${S:?}"/*
    head -c $((16 << 20)) /dev/urandom >"$S/c.bin"
    echo "next" >"$S/n.txt"
    run encrypt --password-stdin "$S/c.bin" "$S/n.txt"
    before=$(folder_state "$S")
    signal_at TERM "$S/c.QLD" read 20 check --password-stdin "$S/n.QLD" "$S/c.QLD" "$S/n.QLD" "$S/c.QLD"
    what="SIGTERM in the middle of a check"
    expect_status 143 "$what"
    [[ $out == "$S/n.QLD: ok" ]] || fail "$what: stdout [$out], expected [$S/n.QLD: ok]"
    expect_err_has "stopped: 1 file checked, 1 file not checked" "$what"
    expect_folder "$S" "$before" "$what"
    {
        printf '\x89QLK\r\n\x1a\n\x01\x01\x00\x00\x10\x00\x00\x00\x00\x00\x10\x00'
        head -c 80 /dev/urandom
        head -c 200 /dev/urandom
    } >"$S/crafted.QLP"
    signal_at INT - clone3 1 check --password-stdin "$S/crafted.QLP" "$S/n.QLD"
    what="a signal during the key derivation of check"
    expect_status 130 "$what"
    ((elapsed < 3000)) || fail "$what: the check took $elapsed ms after its start"
    [[ -z $out ]] || fail "$what: stdout [$out]"
    expect_err_has "stopped: 0 files checked, 2 files not checked" "$what"
fi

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
        expect_status 0 "encrypt --keep of an immutable file ($format)"
        [[ -f $R/ro.QLD ]] || fail "encrypt --keep of an immutable file ($format) made no enciphered file"
        run encrypt --password-stdin $options "$R/ro.txt"
        expect_status 1 "encrypt of an immutable file, to be wiped ($format)"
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
    for twin in photo.QLP photo~1.QLP; do
        is_format "$format" "$P/$twin" || fail "setting up two twins: $twin is not in the $format format"
    done
    run decrypt --password-stdin --replace "$P/photo.QLP" "$P/photo~1.QLP"
    expect_status 0 "decrypt --replace of two twins ($format)"
    [[ $(cat "$P/photo.jpg") == first && $(cat "$P/photo~1.jpg") == second ]] \
        || fail "decrypt --replace of two twins ($format): the second restore replaced the first: $(ls "$P")"
done

cli_checks_end "stop and reason"
