#!/usr/bin/env bash
# No secret reaches the disk in a core dump. Under "ulimit -c unlimited", in a folder where a crash writes its
# core, quillock-cli is crashed with SIGSEGV in the middle of a file (at an exact read or write, through the
# preloaded crash shim) while it enciphers and deciphers in both formats: no core may appear. Then the same
# crash with the process's protection undone (the shim makes PR_SET_DUMPABLE and the core limit do nothing):
# a core appears, which shows that the crash really dumps, and it must hold neither the password nor any
# of the file's contents, which live in memory kept out of dumps; so too past the locked-memory limit, where
# that memory is not locked, and --verbose then says so once. The desktop program, crashed the same way once
# it runs, leaves no core either (and does with its protection undone).
# Usage: core_dumps.sh PATH-TO-quillock-cli PATH-TO-crash-shim [PATH-TO-quillock]
set -euo pipefail
source "$(dirname "$0")/cli_checks.sh"
cli_checks_start "$1" core-dumps 'Zebra-Quartz-71'
SHIM=$(realpath "$2")
GUI=${3:+$(realpath "$3")}

pattern=$(cat /proc/sys/kernel/core_pattern)
if [[ $pattern == \|* || $pattern == */* ]]; then
    echo "cores go to '$pattern', not to the crashed program's folder: nothing to look at" >&2
    exit 77
fi
if ! ulimit -c unlimited 2>/dev/null; then
    echo "core files cannot be allowed here (hard limit $(ulimit -Hc))" >&2
    exit 77
fi

# 1 MiB of lines that each carry the marker: sixteen chunks of the transform, so a crash at the third
# read or write is in the middle of the file.
MARK=Tidepool-Ledger-Plain
PLAIN=$WORK/ledger-of-tides.txt
for ((i = 0; i < 16384; i++)); do printf '%s %058d\n' "$MARK" "$i"; done >"$PLAIN"
((${#PASSWORD} >= 5)) || exit 1

# Enciphered twins of the file for the decrypt runs.
for format in legacy strong; do
    mkdir "$WORK/$format"
    cp "$PLAIN" "$WORK/$format/"
    run encrypt --password-stdin --keep --format="$format" --kdf-mem=8 "$WORK/$format/ledger-of-tides.txt"
    expect_status 0 "preparing the $format twin"
    rm "$WORK/$format/ledger-of-tides.txt"
done

# crash_run DIR SETTING UNDONE ARGS...: quillock-cli with the shim, in DIR (its working folder, where a core
# goes); SETTING says when it crashes, UNDONE=1 undoes its protection. Sets status and core (its path or "").
# Symbols are bound at start: lazy binding saves all registers on the stack at each first call of a function,
# which would leave register contents (see memory_of) in memory too.
crash_run() {
    local dir=$1 setting=$2 undone=$3
    shift 3
    rm -rf "$dir"
    mkdir "$dir"
    set +e
    (cd "$dir" && ulimit -l "$LOCK_LIMIT" \
        && "${UNLOCKED[@]}" env "$setting" CRASH_SHIM_ALLOW_DUMP="$undone" LD_PRELOAD="$SHIM" LD_BIND_NOW=1 "$CLI" "$@" \
            <<<"$PASSWORD" >"$dir.out" 2>&1) 2>/dev/null # the shell's own "Segmentation fault"
    status=$?
    set -e
    core=$(find "$dir" -maxdepth 1 -name 'core*' -type f | head -n 1)
}

# memory_of CORE OUT: the process's memory as the core holds it (its LOAD segments), without the notes: those
# hold the crashed threads' registers, which carry whatever they were moving (a piece of a file, a key being
# compared) and which no marking of memory can keep out. That is why the process itself is made non-dumpable.
memory_of() {
    local type offset filesz rest
    : >"$2"
    while read -r type offset _ _ filesz rest; do
        [[ $type == LOAD ]] && ((filesz > 0)) || continue
        # A core's segments lie on page boundaries; the numbers are hex, which the shell reads as they are.
        dd if="$1" bs=4096 skip=$((offset / 4096)) count=$((filesz / 4096)) status=none >>"$2"
    done < <(readelf -lW "$1")
}

# The limit of locked memory for the runs; root is bound by it only without CAP_IPC_LOCK.
LOCK_LIMIT=$(ulimit -l)
UNLOCKED=()
locked_memory_limit() { # KIB: the runs from here on lock at most KIB
    LOCK_LIMIT=$1
    ((EUID != 0)) || UNLOCKED=(setpriv --bounding-set=-ipc_lock)
}

# count TEXT FILE: lines of FILE holding TEXT (0 when none).
count() { grep -c -a -F -- "$1" "$2" || true; }

# One case a row: NAME|SHIM SETTING|COMMAND AND OPTIONS|SOURCE FOLDER
cases=(
    "encrypt-legacy|CRASH_SHIM_AFTER_READ=3|encrypt --format=legacy|plain"
    "encrypt-strong|CRASH_SHIM_AFTER_READ=3|encrypt --format=strong --kdf-mem=8|plain"
    "decrypt-legacy|CRASH_SHIM_BEFORE_WRITE=3|decrypt|legacy"
    "decrypt-strong|CRASH_SHIM_BEFORE_WRITE=3|decrypt|strong"
)
# Past the locked-memory limit the buffers are not locked, and still kept out of the core.
cases+=(
    "unlocked-encrypt-strong|CRASH_SHIM_AFTER_READ=3|encrypt --format=strong --kdf-mem=8|plain"
    "unlocked-decrypt-legacy|CRASH_SHIM_BEFORE_WRITE=3|decrypt|legacy"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name setting command source <<<"$entry"
    [[ $name != unlocked-* ]] || locked_memory_limit 0
    for undone in 0 1; do
        what="$name crashed mid-file"
        ((!undone)) || what+=", protection undone"
        src=$WORK/src-$name
        rm -rf "$src"
        mkdir "$src"
        if [[ $source == plain ]]; then cp "$PLAIN" "$src/"; else cp "$WORK/$source/"* "$src/"; fi
        # shellcheck disable=SC2086 # the command and its options are words
        crash_run "$WORK/run-$name-$undone" "$setting" "$undone" $command --password-stdin "$src"
        if ((status != 139)); then
            fail "$what: exit status $status, not a crash by SIGSEGV (139): $(cat "$WORK/run-$name-$undone.out")"
            continue
        fi
        if ((!undone)); then
            [[ -z $core ]] || fail "$what: a core was written ($(stat -c %s "$core") bytes)"
            continue
        fi
        if [[ -z $core ]]; then
            fail "$what: no core was written, so the protected run's missing core proves nothing"
            continue
        fi
        memory_of "$core" "$WORK/memory"
        before=$failures
        # The memory is really there: it holds the path of the file in hand, which is no secret.
        (($(count "ledger-of-tides" "$WORK/memory") > 0)) || fail "$what: the core's memory lacks even the file's path"
        n=$(count "$PASSWORD" "$WORK/memory")
        ((n == 0)) || fail "$what: the core's memory holds the password ($n lines)"
        n=$(count "$MARK" "$WORK/memory")
        ((n == 0)) || fail "$what: the core's memory holds the file's contents ($n lines)"
        ((failures > before)) \
            || echo "$what: core of $(stat -c %s "$core") bytes, neither the password nor the contents in its memory"
        rm -f "$core" "$WORK/memory"
    done
done

# --verbose says once, after the run, that secret memory could not be locked; without it nothing is said.
for verbose in "" --verbose; do
    what="encrypt past the locked-memory limit${verbose:+ with $verbose}"
    dir=$WORK/verbose$verbose
    mkdir "$dir"
    cp "$PLAIN" "$dir/"
    set +e
    (ulimit -l 0 && "${UNLOCKED[@]}" "$CLI" encrypt --password-stdin $verbose "$dir" \
        <<<"$PASSWORD" >"$dir.out" 2>"$dir.err")
    status=$?
    set -e
    ((status == 0)) || fail "$what: exit status $status: $(cat "$dir.err")"
    n=$(count "could not be locked into RAM" "$dir.err")
    if [[ -n $verbose ]]; then
        ((n == 1)) || fail "$what: said $n times, not once: [$(cat "$dir.err")]"
        grep -q "^quillock-cli: memory holding secrets could not be locked into RAM ([0-9]* blocks; the locked-memory" \
            "$dir.err" || fail "$what: the message is not as expected: [$(cat "$dir.err")]"
    else
        ((n == 0)) || fail "$what: said without --verbose: [$(cat "$dir.err")]"
    fi
done

# The desktop program: started offscreen with a desktop of its own, crashed once it listens for a second start.
locked_memory_limit 0
if [[ -n $GUI ]]; then
    export XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    for undone in 0 1; do
        what="quillock crashed"
        ((!undone)) || what+=", protection undone"
        dir=$WORK/gui-$undone
        mkdir "$dir"
        # Past the locked-memory limit too: its key holder is made at start-up, so --verbose says so at once.
        (cd "$dir" && ulimit -l 0 && CRASH_SHIM_ALLOW_DUMP=$undone LD_PRELOAD=$SHIM \
            exec "${UNLOCKED[@]}" "$GUI" --verbose >"$dir.log" 2>&1) &
        pid=$!
        for ((i = 0; i < 200; i++)); do
            grep -q "listening for a second start\|no single-instance socket" "$dir.log" 2>/dev/null && break
            sleep 0.1
        done
        grep -q "listening for a second start\|no single-instance socket" "$dir.log" \
            || fail "$what: it never got going: $(cat "$dir.log")"
        n=$(count "could not be locked into RAM" "$dir.log")
        ((n == 1)) \
            || fail "$what: --verbose says $n times, not once, that secret memory is not locked: $(cat "$dir.log")"
        kill -SEGV "$pid" 2>/dev/null || true
        set +e
        wait "$pid"
        status=$?
        set -e
        core=$(find "$dir" -maxdepth 1 -name 'core*' -type f | head -n 1)
        ((status == 139)) || fail "$what: exit status $status, not a crash by SIGSEGV (139)"
        if ((undone)); then
            [[ -n $core ]] || fail "$what: no core was written, so the protected run's missing core proves nothing"
        else
            [[ -z $core ]] || fail "$what: a core was written ($(stat -c %s "$core") bytes)"
        fi
        rm -f "$core"
    done
fi

cli_checks_end "core dump"
