#!/usr/bin/env bash
# Crash trials: quillock-cli enciphers, deciphers or wipes a folder of 50 files of mixed sizes and is killed with
# SIGKILL at a random moment of its run. After every kill each original must be intact (byte for byte, against
# its saved hash) or have a complete enciphered twin that deciphers to it; no damaged file may lie under a
# final name but the one file being overwritten in place by a wipe; only a file being wiped, and only once
# overwritten, may lie under a ".~Z~" name; a wipe leaves each file intact, being overwritten, or gone.
# Enciphering and deciphering run in both formats: the strong one hands its chunks to a writer thread, which
# the kill must catch as well (the batch's 8 MiB file is written through it).
# An encipher run commits small files in groups: their twins are made durable and named together, and only
# then are their originals overwritten, renamed and deleted together. So after a kill in an encrypt run any
# number of originals may lie overwritten under their own names or under ".~Z~" names, but each only beside
# its complete twin.
#
# Usage: crash_trials.sh PATH-TO-quillock-cli
#   BATCH      mixed: 50 files of mixed sizes (default); small: 400 files of up to 16 KiB, so that several
#              groups of small files are in flight during a run
#   OPEN_FILES the runs' limit of open files (ulimit -n): by default 256 for the small batch (groups of 25
#              files), none for the mixed one
#   TRIALS     number of killed runs (45); the runs take turns: encrypt and decrypt in the legacy format, wipe,
#              encrypt and decrypt in the strong format
#   SEED       seeds the sizes and the kill moments, which are drawn as parts of a timed full run (a fixed
#              default, so that a failure can be run again)
#   TRIAL_DIR  folder to run in (TMPDIR, else /tmp); put it on the file system to be trusted
#   KEEP_FAILED=1 keeps the folder of a failed trial for inspection
# The last line is "N passed, N failed".
set -euo pipefail

# The formats' options (this proof keeps its own work folder and checks).
# shellcheck source=cli_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_checks.sh"

CLI=$(realpath "$1")
TRIALS=${TRIALS:-45}
BATCH=${BATCH:-mixed}
[[ $BATCH == mixed || $BATCH == small ]] || { echo "crash_trials.sh: BATCH must be mixed or small" >&2; exit 2; }
SEED=${SEED:-20261222}
if [[ $BATCH == small ]]; then OPEN_FILES=${OPEN_FILES-256}; else OPEN_FILES=${OPEN_FILES-}; fi
WORK=$(mktemp -d "${TRIAL_DIR:-${TMPDIR:-/tmp}}/quillock-crash.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
PASSWORD_FILE=$WORK/password
printf '%s\n' 'Crash trial 7' >"$PASSWORD_FILE"
RANDOM=$SEED

# ---- the batch ----------------------------------------------------------------------------------------------
# A 30-bit draw into R30; not printed, since a command substitution's subshell would draw from a fresh seed.
random30() { R30=$(((RANDOM << 15) | RANDOM)); }

twin_of() { # NAME -> the enciphered file's name (no name of the batch is taken, so no "~n")
    local name=$1 stem=$1 ext=''
    if [[ $name == *.* ]]; then
        ext=.${name##*.}
        stem=${name%.*}
    fi
    case ${ext^^} in
    .BMP | .JPG | .GIF | .PNG | .PCX | .TIF | .WMF) echo "$stem.QLP" ;;
    *) echo "$stem.QLD" ;;
    esac
}
stem_of() { # NAME -> the part before the extension
    if [[ $1 == *.* ]]; then echo "${1%.*}"; else echo "$1"; fi
}

PLAIN=$WORK/plain
mkdir "$PLAIN"
# The edges of the format (header only, one run, run boundaries) and of the range, then sizes spread evenly
# over the orders of magnitude up to 2 MiB.
if [[ $BATCH == small ]]; then
    sizes=(0 1 254 255 256 4095 4096 4097)
    while ((${#sizes[@]} < 400)); do
        sizes+=($((RANDOM % 16384)))
    done
else
    sizes=(0 1 254 255 256 4095 4096 4097 65536 65537 1048576 8388608)
    while ((${#sizes[@]} < 50)); do
        e=$((RANDOM % 22))
        random30
        sizes+=($(((1 << e) + R30 % (1 << e))))
    done
fi
names=() hashes=() twins=() stems=()
declare -A index_of=() twin_index=()
for i in "${!sizes[@]}"; do
    case $((i % 6)) in
    0) name=photo_$i.jpg ;;
    1) name=scan_$i.PNG ;;
    2) name=notes_$i.txt ;;
    3) name=data_$i ;;
    4) name=archive_$i.tar.gz ;;
    5) name="Holiday $i.Gif" ;;
    esac
    head -c "${sizes[$i]}" /dev/urandom >"$PLAIN/$name"
    names+=("$name")
    twins+=("$(twin_of "$name")")
    stems+=("$(stem_of "$name")")
    index_of[$name]=$i
    twin_index[${twins[$i]}]=$i
done
while read -r hash name; do
    hashes[${index_of[$name]}]=$hash
done < <(cd "$PLAIN" && sha256sum -- "${names[@]}" | sed 's/  / /')
total=0
for s in "${sizes[@]}"; do total=$((total + s)); done
largest=0
for s in "${sizes[@]}"; do ((s > largest)) && largest=$s; done
echo "batch ($BATCH): ${#names[@]} files, $total bytes ($((total >> 20)) MiB), sizes 0 to $largest bytes; seed $SEED"

# twin_size FORMAT INDEX: the size of the complete enciphered twin of file INDEX; sets R_SIZE.
twin_size() {
    local size=${sizes[$2]} stream
    case $1 in
    legacy) R_SIZE=$((size + 255)) ;;
    # The header, then the record (26 bytes and the name) and the bytes, sealed in chunks of 65536 with a tag each.
    strong)
        stream=$((26 + ${#names[$2]} + size))
        R_SIZE=$((100 + stream + 16 * ((stream + 65535) / 65536)))
        ;;
    esac
}

# ---- the check ------------------------------------------------------------------------------------------------
# check_folder MODE FORMAT DIR: sets problems (texts) and lost (count of originals with neither an intact copy
# nor a complete twin; a wipe's gone files are not lost). FORMAT is that of the twins (- for a wipe).
check_folder() {
    local mode=$1 format=$2 dir=$3 entry i name twin hash
    problems=()
    lost=0
    local -A present=() plain_ok=() twin_ok=()
    local wipe_names=() damaged=()
    while IFS= read -r -d '' entry; do
        entry=${entry#"$dir"/}
        present[$entry]=1
        if [[ -n ${index_of[$entry]+x} || -n ${twin_index[$entry]+x} ]]; then
            [[ -f $dir/$entry && ! -L $dir/$entry ]] || problems+=("$entry is not a plain file")
        elif [[ $entry =~ ^[A-Z]*\.~Z~$ ]]; then
            wipe_names+=("$entry")
        else
            problems+=("unexpected file: $entry")
        fi
    done < <(find "$dir" -mindepth 1 -maxdepth 1 -print0)

    # Originals under their own names: byte for byte.
    local here=()
    for name in "${names[@]}"; do [[ -n ${present[$name]+x} ]] && here+=("$name"); done
    if ((${#here[@]})); then
        while read -r hash name; do
            i=${index_of[$name]}
            if [[ $hash == "${hashes[$i]}" ]]; then
                plain_ok[$name]=1
            else
                damaged+=("$name")
            fi
        done < <(cd "$dir" && sha256sum -- "${here[@]}" | sed 's/  / /')
    fi

    # Twins: a copy of each is deciphered in a scratch folder; it must restore the original's name and bytes.
    local scratch=$WORK/scratch twins_here=()
    rm -rf "$scratch"
    mkdir "$scratch"
    for i in "${!names[@]}"; do
        twin=${twins[$i]}
        [[ -n ${present[$twin]+x} ]] || continue
        if [[ $mode == wipe ]]; then
            problems+=("a wipe made an enciphered file: $twin")
            continue
        fi
        twin_size "$format" "$i"
        if (($(stat -c %s -- "$dir/$twin" 2>/dev/null || echo -1) != R_SIZE)); then
            problems+=("incomplete enciphered file (or not in the $format format) under its final name: $twin")
            continue
        fi
        cp -- "$dir/$twin" "$scratch/"
        twins_here+=("$i")
    done
    if ((${#twins_here[@]})); then
        "$CLI" decrypt --password-stdin --keep "$scratch" <"$PASSWORD_FILE" >/dev/null 2>&1 || true
        for i in "${twins_here[@]}"; do
            name=${names[$i]}
            if [[ -f $scratch/$name && $(sha256sum <"$scratch/$name" | cut -d' ' -f1) == "${hashes[$i]}" ]]; then
                twin_ok[$name]=1
            else
                problems+=("enciphered file does not decipher to its original: ${twins[$i]}")
            fi
        done
    fi
    rm -rf "$scratch"

    # Every original accounted for; a wipe name only for a file whose own name is gone and that was being wiped.
    local missing=()
    for i in "${!names[@]}"; do
        name=${names[$i]}
        [[ -n ${plain_ok[$name]+x} ]] && continue
        case $mode in
        decrypt)
            [[ -n ${twin_ok[$name]+x} ]] || {
                problems+=("lost: $name")
                lost=$((lost + 1))
            }
            ;;
        encrypt)
            if [[ -n ${twin_ok[$name]+x} ]]; then
                missing+=("$i")
            else
                problems+=("lost: $name")
                lost=$((lost + 1))
            fi
            ;;
        wipe) [[ -n ${present[$name]+x} ]] || missing+=("$i") ;;
        esac
    done
    # A wipe overwrites in place before it renames: the one file being wiped at the kill may lie overwritten
    # under its own name, but then no other file may be under a wipe name, and never two such files. An
    # encrypt run wipes a group's originals together: any of them may lie overwritten, each beside its
    # complete twin.
    if ((${#damaged[@]})); then
        if [[ $mode == encrypt ]]; then
            for name in "${damaged[@]}"; do
                [[ -n ${twin_ok[$name]+x} ]] || problems+=("damaged original without a complete twin: $name")
            done
        elif [[ $mode == decrypt ]] || ((${#damaged[@]} > 1 || ${#wipe_names[@]} > 0)); then
            problems+=("damaged file under its final name: ${damaged[*]}")
        fi
    fi
    # Nothing readable ever lies under a wipe name: such a file is overwritten already.
    for entry in "${wipe_names[@]}"; do
        hash=$(sha256sum <"$dir/$entry" | cut -d' ' -f1)
        for i in "${!names[@]}"; do
            if ((sizes[i] > 0)) && [[ $hash == "${hashes[$i]}" ]]; then
                problems+=("plain content under a wipe name: $entry holds ${names[$i]}")
            fi
        done
    done
    if ((${#wipe_names[@]})); then
        if [[ $mode == decrypt ]]; then
            problems+=("wipe names after a decrypt run: ${wipe_names[*]}")
        elif [[ $mode == encrypt ]]; then
            # Each wipe name stands for an original gone from its own name whose twin is complete (missing
            # holds only those in an encrypt run), and of the same length: as many names as such files at most.
            ((${#wipe_names[@]} <= ${#missing[@]})) ||
                problems+=("more files being wiped than originals with twins: ${wipe_names[*]}")
            for entry in "${wipe_names[@]}"; do
                local length=$((${#entry} - 4)) found=0
                for i in "${missing[@]}"; do
                    ((${#stems[$i]} == length)) && found=1
                done
                ((found)) || problems+=("$entry matches no file that was being wiped")
            done
        elif ((${#wipe_names[@]} > 1)); then
            problems+=("more than one file was being wiped: ${wipe_names[*]}")
        else
            local length=$((${#wipe_names[0]} - 4)) found=0
            for i in "${missing[@]}"; do
                ((${#stems[$i]} == length)) && found=1
            done
            ((found)) || problems+=("${wipe_names[0]} matches no file that was being wiped")
        fi
    fi
}

# The runs' limit of open files: a low one makes a run's groups of small files small, so that many are in flight,
# one committed behind the run while the next is read.
limit_files() { if [[ -n $OPEN_FILES ]]; then ulimit -n "$OPEN_FILES"; fi; }

# start_run MODE FORMAT DIR: runs in the background; sets run_pid.
# shellcheck disable=SC2086 # the format's options are separate words
start_run() {
    case $1 in
    encrypt) (limit_files && exec "$CLI" encrypt --password-stdin ${format_options[$2]} "$3") <"$PASSWORD_FILE" >"$WORK/run.out" 2>&1 & ;;
    decrypt) (limit_files && exec "$CLI" decrypt --password-stdin "$3") <"$PASSWORD_FILE" >"$WORK/run.out" 2>&1 & ;;
    wipe) (limit_files && exec "$CLI" wipe --yes "$3") </dev/null >"$WORK/run.out" 2>&1 & ;;
    esac
    run_pid=$!
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- full runs: the expected end states, the enciphered batches, and how long each run takes -----------------
declare -A duration_ms=()
full_run() { # MODE FORMAT SOURCE-FOLDER; leaves its folder as $WORK/full
    local mode=$1 format=$2 dir=$WORK/full t0 status what="$1 run"
    [[ $format == - ]] || what="$mode run ($format)"
    rm -rf "$dir"
    cp -a "$3" "$dir"
    t0=$(now_ms)
    start_run "$mode" "$format" "$dir"
    status=0
    wait "$run_pid" || status=$?
    duration_ms["$mode $format"]=$(($(now_ms) - t0))
    if ((status != 0)); then
        echo "full $what failed (exit status $status): $(cat "$WORK/run.out")"
        exit 1
    fi
    check_folder "$mode" "$format" "$dir"
    local left
    left=$(find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
    case $mode in
    encrypt) [[ $left == "$(printf '%s\n' "${twins[@]}" | LC_ALL=C sort)" ]] || problems+=("not every file enciphered") ;;
    decrypt) [[ $left == "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort)" ]] || problems+=("not every file restored") ;;
    wipe) [[ -z $left ]] || problems+=("not every file wiped") ;;
    esac
    if ((${#problems[@]})); then
        echo "full $what failed:"
        printf '    %s\n' "${problems[@]}"
        exit 1
    fi
    echo "full $what: ${duration_ms["$mode $format"]} ms, end state checked"
}
for format in legacy strong; do
    full_run encrypt "$format" "$PLAIN"
    mv "$WORK/full" "$WORK/enciphered-$format"
    full_run decrypt "$format" "$WORK/enciphered-$format"
done
full_run wipe - "$PLAIN"
rm -rf "$WORK/full"

# ---- killed runs ----------------------------------------------------------------------------------------------
# The runs take turns through this table: MODE FORMAT (a wipe writes no enciphered file, so it has none).
runs=("encrypt legacy" "decrypt legacy" "wipe -" "encrypt strong" "decrypt strong")
passed=0 failed=0 killed=0 finished=0 files_lost=0
for ((trial = 1; trial <= TRIALS; trial++)); do
    read -r mode format <<<"${runs[$(((trial - 1) % ${#runs[@]}))]}"
    dir=$WORK/trial
    rm -rf "$dir"
    if [[ $mode == decrypt ]]; then cp -a "$WORK/enciphered-$format" "$dir"; else cp -a "$PLAIN" "$dir"; fi
    # Anywhere in the first nine tenths of a full run of this kind, which a run started afresh may finish sooner.
    random30
    full_ms=${duration_ms["$mode $format"]}
    delay=$((R30 % (full_ms * 9 / 10 + 1)))
    start_run "$mode" "$format" "$dir"
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    kill -KILL "$run_pid" 2>/dev/null || true
    status=0
    { wait "$run_pid"; } 2>/dev/null || status=$? # no "Killed" notice from the shell
    if ((status == 137)); then
        how="killed after $delay ms"
        killed=$((killed + 1))
    else
        how="finished before the kill at $delay ms (exit status $status)"
        finished=$((finished + 1))
    fi
    check_folder "$mode" "$format" "$dir"
    files_lost=$((files_lost + lost))
    what=$mode
    [[ $format == - ]] || what="$mode ($format)"
    if ((${#problems[@]} == 0)); then
        passed=$((passed + 1))
        echo "trial $trial/$TRIALS $what: $how: ok"
    else
        failed=$((failed + 1))
        echo "trial $trial/$TRIALS $what: $how: FAILED"
        printf '    %s\n' "${problems[@]}"
        if [[ ${KEEP_FAILED:-0} == 1 ]]; then
            mv "$dir" "${WORK}-failed-$trial"
            echo "    kept in ${WORK}-failed-$trial"
        fi
    fi
done
rm -rf "$WORK/trial"

echo "trials: $TRIALS run, $killed killed mid-run, $finished finished before the kill; files lost: $files_lost"
echo "$passed passed, $failed failed"
((failed == 0))
