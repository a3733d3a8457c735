#!/usr/bin/env bash
# quillock-cli end to end: real files through the real binary, with exit statuses and messages.
# Usage: cli_end_to_end.sh PATH-TO-quillock-cli
set -euo pipefail

CLI=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-cli-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
PASSWORD='Tide pool 42'
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run INPUT ARGS...: runs the binary with INPUT on standard input and no controlling terminal (setsid), so
# that no prompt can reach a developer's terminal; sets status, out and err.
run() {
    local input=$1
    shift
    set +e
    # Fed without a pipe: a program that reads none of its input must not be reported as the writer's SIGPIPE.
    setsid -w "$CLI" "$@" < <(printf '%s' "$input") >"$WORK/stdout" 2>"$WORK/stderr"
    status=$?
    set -e
    out=$(cat "$WORK/stdout")
    err=$(cat "$WORK/stderr")
}

expect_status() { # STATUS WHAT
    [[ $status -eq $1 ]] || fail "$2: exit status $status, expected $1; stdout: [$out] stderr: [$err]"
}
expect_out() { # EXACT-STDOUT WHAT
    [[ $out == "$1" ]] || fail "$2: stdout [$out], expected [$1]"
}
expect_err_has() { # TEXT WHAT
    [[ $err == *"$1"* ]] || fail "$2: stderr lacks [$1]: [$err]"
}

# Every file below a folder: path, size, modification time (nanoseconds) and content hash.
state() {
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' f; do
        printf '%s %s %s\n' "$f" "$(stat -c '%s %y' -- "$f")" "$(sha256sum <"$f" | cut -d' ' -f1)"
    done)
}
expect_state() { # FOLDER EXPECTED-STATE WHAT
    local now
    now=$(state "$1")
    [[ $now == "$2" ]] || fail "$3: files differ:"$'\n'"$(diff <(echo "$2") <(echo "$now") || true)"
}
expect_file() { [[ -f $1 ]] || fail "$2: $1 missing"; }
expect_no_file() { [[ ! -e $1 ]] || fail "$2: $1 exists"; }
expect_size() { # FILE SIZE WHAT
    local size
    size=$(stat -c %s -- "$1" 2>/dev/null || echo none)
    [[ $size == "$2" ]] || fail "$3: $1 has size $size, expected $2"
}
expect_no_leftovers() { # FOLDER WHAT: no temporary output or wipe name stays behind
    local left
    left=$(find "$1" -name '*.~TX' -o -name '*.~Z~')
    [[ -z $left ]] || fail "$2: left behind: $left"
}

make_tree() { # FOLDER
    mkdir -p "$1/sub" "$1/.dot"
    head -c 100000 /dev/urandom >"$1/Sea.jpg"
    head -c 4096 /dev/urandom >"$1/notes.txt"
    : >"$1/empty"
    head -c 5000 /dev/urandom >"$1/.hidden.txt"
    head -c 9000 /dev/urandom >"$1/sub/Inner.PNG"
    head -c 10 /dev/urandom >"$1/.dot/skipped.txt"
    touch -d '2021-03-04 05:06:07.123456789' "$1/Sea.jpg"
    touch -d '1999-12-31 23:59:58.5' "$1/notes.txt"
    touch -d '2024-02-29 12:00:00.000000001' "$1/sub/Inner.PNG"
}

# --- command line -----------------------------------------------------------------------------------------
T=$WORK/usage
mkdir -p "$T"
echo data >"$T/f.txt"
before=$(state "$T")
usage_cases=(
    ""
    "frobnicate $T/f.txt"
    "encrypt --frob $T/f.txt"
    "encrypt"
    "encrypt --password-stdin"
    "encrypt --replace $T/f.txt"
    "encrypt --yes $T/f.txt"
    "decrypt --yes $T/f.txt"
    "wipe --password-stdin $T/f.txt"
    "wipe --keep $T/f.txt"
    "encrypt --password=abcdef $T/f.txt"
    "wipe -k $T/f.txt"
    "wipe -ry $T/f.txt -s"
    "encrypt --format=fast $T/f.txt"
    "encrypt --format $T/f.txt"
    "encrypt --kdf-ops=0 $T/f.txt"
    "encrypt --kdf-ops=17 $T/f.txt"
    "encrypt --kdf-ops=x $T/f.txt"
    "encrypt --kdf-mem=7 $T/f.txt"
    "encrypt --kdf-mem=1025 $T/f.txt"
    "decrypt --format=legacy $T/f.txt"
    "decrypt --kdf-ops=3 $T/f.txt"
    "wipe --kdf-mem=64 $T/f.txt"
)
for args in "${usage_cases[@]}"; do
    # shellcheck disable=SC2086 # the cases are word lists
    run "$PASSWORD"$'\n' $args
    expect_status 2 "usage error '$args'"
    [[ -n $err ]] || fail "usage error '$args': no message"
done
expect_state "$T" "$before" "usage errors"
run "" encrypt --password=abcdef "$T/f.txt"
expect_err_has "never taken from the command line" "password option"

run "" --help
expect_status 0 "--help"
for word in encrypt decrypt wipe --keep --recursive --password-stdin --replace --yes --version "Exit status" \
    "-k, --keep" "-r, --recursive" "-s, --password-stdin" "-f, --replace" "-y, --yes" --format=FORMAT --kdf-ops=N \
    --kdf-mem=MIB strong legacy; do
    [[ $out == *"$word"* ]] || fail "--help does not mention $word"
done
run "" decrypt --help
expect_status 0 "decrypt --help"
run "" --version
expect_status 0 "--version"
[[ $out =~ [0-9]+\.[0-9]+ ]] || fail "--version shows no version: [$out]"

# --- passwords --------------------------------------------------------------------------------------------
T=$WORK/passwords
mkdir -p "$T"
head -c 3000 /dev/urandom >"$T/p.bin"
before=$(state "$T")
e5=$(printf 'é%.0s' {1..5})
e31=$(printf 'é%.0s' {1..31})
a31=$(printf 'a%.0s' {1..31})
a300=$(printf 'a%.0s' {1..300})
refused=("" "abcd"$'\n' $'\n' "abcd"$'\r\n' "$a31"$'\n' "$e31"$'\n' "$a300"$'\n' $'\xe9\xe9\xe9\xe9\n')
for input in "${refused[@]}"; do
    run "$input" encrypt --password-stdin "$T/p.bin"
    expect_status 2 "password $(printf '%q' "$input")"
    [[ -n $err ]] || fail "password $(printf '%q' "$input"): no message"
done
expect_state "$T" "$before" "refused passwords"
# Standard input is read up to one line end within 4096 bytes and no further: a longer line is refused at once,
# the rest of the input left unread.
a4096=$(head -c 4096 /dev/zero | tr '\0' a)
line_cases=(
    "$a4096|the password must be 5 to 30 characters long"
    "${a4096}a|the password line is longer than 4096 bytes"
)
for line_case in "${line_cases[@]}"; do
    run "${line_case%%|*}"$'\n' encrypt --password-stdin "$T/p.bin"
    expect_status 2 "password line of ${#line_case} bytes"
    expect_err_has "${line_case#*|}" "password line of ${#line_case} bytes"
done
set +e
head -c 67108864 /dev/zero | tr '\0' a | setsid -w "$CLI" encrypt --password-stdin "$T/p.bin" >"$WORK/stdout" 2>"$WORK/stderr"
status=${PIPESTATUS[2]}
set -e
out=$(cat "$WORK/stdout")
err=$(cat "$WORK/stderr")
expect_status 2 "64 MiB password line"
expect_err_has "the password line is longer than 4096 bytes" "64 MiB password line"
head -c 1048576 /dev/zero | tr '\0' a >"$WORK/long-line"
# The program shares the open file with cat, which then copies what it left (wc would count from the size).
left=$( (setsid -w "$CLI" encrypt --password-stdin "$T/p.bin" 2>/dev/null; cat) <"$WORK/long-line" | wc -c)
((left >= 1048576 - 4097)) || fail "a long password line was read on: $((1048576 - left)) bytes taken"
rm "$WORK/long-line"
expect_state "$T" "$before" "password lines over the limit"

run "" encrypt "$T/p.bin"
expect_status 2 "password without terminal or --password-stdin"
expect_err_has "--password-stdin" "password without terminal"
expect_state "$T" "$before" "no terminal"

# Accepted: characters are counted, not bytes (a byte that is not UTF-8, as typed on a Latin-1 terminal,
# is one character); only the first line counts; CR-LF is one line end.
accepted=("$e5" "$(printf 'é%.0s' {1..30})" "$(printf 'a%.0s' {1..30})" "abcde" "| \\ x:" $'\xe9t\xe9 ok')
for password in "${accepted[@]}"; do
    run "$password"$'\r\n'"second line"$'\n' encrypt --password-stdin "$T/p.bin"
    expect_status 0 "encrypt with password $(printf '%q' "$password")"
    expect_size "$T/p.QLD" 3255 "encrypt with password $(printf '%q' "$password")"
    run "$password"$'\n' decrypt --password-stdin "$T/p.QLD"
    expect_status 0 "decrypt with password $(printf '%q' "$password")"
    expect_out "1 file decrypted." "decrypt with password $(printf '%q' "$password")"
    expect_state "$T" "$before" "round trip with password $(printf '%q' "$password")"
done

# --- encrypt, wrong key, decrypt --------------------------------------------------------------------------
T=$WORK/tree
make_tree "$T"
cp -a "$T" "$WORK/tree.orig"
original=$(state "$T")

run "$PASSWORD"$'\n' encrypt --password-stdin "$T"
expect_status 0 "encrypt folder"
expect_out "" "encrypt folder"
expect_size "$T/Sea.QLP" 100255 "encrypt folder"
expect_size "$T/notes.QLD" 4351 "encrypt folder"
expect_size "$T/empty.QLD" 255 "encrypt folder"
expect_size "$T/.hidden.QLD" 5255 "encrypt folder (hidden file)"
for f in Sea.jpg notes.txt empty .hidden.txt; do expect_no_file "$T/$f" "original wiped"; done
expect_file "$T/sub/Inner.PNG" "sub-folder left without --recursive"
expect_file "$T/.dot/skipped.txt" "dot folder left"
expect_no_leftovers "$T" "encrypt folder"
if tail -c +256 "$T/Sea.QLP" | cmp -s - "$WORK/tree.orig/Sea.jpg"; then fail "Sea.QLP holds the plain bytes"; fi

run "$PASSWORD"$'\n' encrypt --password-stdin --recursive "$T"
expect_status 0 "encrypt --recursive"
expect_size "$T/sub/Inner.QLP" 9255 "encrypt --recursive"
expect_no_file "$T/sub/Inner.PNG" "encrypt --recursive"
expect_file "$T/.dot/skipped.txt" "dot folder never entered"
expect_no_file "$T/Sea~1.QLP" "enciphered files are not enciphered again"
enciphered=$(state "$T")

run "Wrong password"$'\n' decrypt --password-stdin --recursive "$T"
expect_status 1 "wrong password"
expect_out "0 files decrypted, 5 files with wrong key." "wrong password"
expect_state "$T" "$enciphered" "wrong password leaves files untouched"

run "tide pool 42"$'\n' decrypt --password-stdin "$T/Sea.QLP"
expect_status 1 "password in other letter case"
expect_out "0 files decrypted, 1 file with wrong key." "password in other letter case"

run "$PASSWORD"$'\n' decrypt --password-stdin --recursive "$T"
expect_status 0 "decrypt --recursive"
expect_out "5 files decrypted." "decrypt --recursive"
expect_state "$T" "$original" "decrypt restores names, bytes and times"

# --- keep, replace question -------------------------------------------------------------------------------
run "$PASSWORD"$'\n' encrypt --keep --password-stdin "$T"
expect_status 0 "encrypt --keep"
expect_file "$T/Sea.QLP" "encrypt --keep"
rm "$T"/*.QLD "$T"/.*.QLD "$T/Sea.QLP" 2>/dev/null || true
expect_state "$T" "$original" "encrypt --keep leaves the originals"

run "$PASSWORD"$'\n' encrypt --keep --password-stdin "$T/Sea.jpg" "$T/notes.txt"
with_twins=$(state "$T")
# The originals still exist: without a terminal the replace question is answered no, and each file left alone
# is named with the way to replace it.
run "$PASSWORD"$'\n' decrypt --keep --password-stdin "$T/Sea.QLP" "$T/notes.QLD"
expect_status 1 "decrypt onto existing files"
expect_out "0 files decrypted." "decrypt onto existing files"
expect_state "$T" "$with_twins" "replace answered no"
for name in Sea.jpg notes.txt; do
    grep -qFx "quillock-cli: $name exists, kept (--replace replaces it)" "$WORK/stderr" ||
        fail "decrypt onto existing files: $name is not named as kept: [$err]"
done

# Short options, grouped, do what the long ones do.
run "$PASSWORD"$'\n' decrypt -kfs "$T/Sea.QLP"
expect_status 0 "decrypt -kfs"
expect_out "1 file decrypted." "decrypt -kfs"
[[ -z $err ]] || fail "decrypt -kfs: a replaced file is named as kept: [$err]"
expect_state "$T" "$with_twins" "decrypt -kfs"

run "$PASSWORD"$'\n' decrypt --keep --replace --password-stdin "$T/Sea.QLP" "$T/notes.QLD"
expect_status 0 "decrypt --keep --replace"
expect_out "2 files decrypted." "decrypt --keep --replace"
expect_state "$T" "$with_twins" "replaced by identical files, enciphered ones kept"

rm "$T/Sea.jpg"
run "$PASSWORD"$'\n' decrypt --keep --password-stdin "$T/Sea.QLP"
expect_status 0 "decrypt --keep"
expect_state "$T" "$with_twins" "decrypt --keep keeps the enciphered file"
rm "$T/Sea.QLP" "$T/notes.QLD"

# The strong format, with its cost in the header (ops at 12, KiB at 16), read back without being told.
run "$PASSWORD"$'\n' encrypt -ks --format strong --kdf-ops=2 --kdf-mem=16 "$T/Sea.jpg"
expect_status 0 "encrypt --format strong"
[[ $(head -c 8 "$T/Sea.QLP" | od -An -tx1 | tr -d ' ') == 89514c4b0d0a1a0a ]] || fail "encrypt --format strong: no magic"
[[ $(od -An -tu4 -j12 -N8 "$T/Sea.QLP" | tr -s ' ') == " 2 16384" ]] || fail "encrypt --format strong: cost not stored"
mkdir "$T/strong"
mv "$T/Sea.QLP" "$T/strong/"
run "$PASSWORD"$'\n' decrypt -s "$T/strong/Sea.QLP"
expect_status 0 "decrypt of a strong file"
cmp -s "$T/strong/Sea.jpg" "$T/Sea.jpg" || fail "decrypt of a strong file: not the original"
rm -r "$T/strong"
expect_state "$T" "$original" "encrypt --format strong"
run "$PASSWORD"$'\n' encrypt -ks --format=legacy --kdf-ops 16 --kdf-mem=8 -- "$T/Sea.jpg"
expect_status 0 "encrypt --format=legacy with key derivation options"
expect_size "$T/Sea.QLP" 100255 "encrypt --format=legacy with key derivation options"
rm "$T/Sea.QLP"
expect_state "$T" "$original" "encrypt -ks --format=legacy"

# --- named files: duplicates, failures, links -------------------------------------------------------------
run "$PASSWORD"$'\n' encrypt --keep --password-stdin "$T/Sea.jpg" "$T/Sea.jpg" "$T"
expect_status 0 "a path named twice"
expect_no_file "$T/Sea~1.QLP" "a path named twice is enciphered once"
rm "$T"/*.QLP "$T"/*.QLD "$T"/.*.QLD

# The same file under other names (by device and inode): processed once, under the first name given.
same_file_cases=(
    "$T/Sea.jpg $T/sub/../Sea.jpg"
    "$T/Sea.jpg ${T}//Sea.jpg"
    "$T/./Sea.jpg $T"
    "$T $T/../tree/Sea.jpg"
)
for args in "${same_file_cases[@]}"; do
    # shellcheck disable=SC2086 # the cases are word lists
    run "$PASSWORD"$'\n' encrypt --keep --password-stdin $args
    expect_status 0 "one file under two names: $args"
    expect_file "$T/Sea.QLP" "one file under two names: $args"
    expect_no_file "$T/Sea~1.QLP" "one file under two names is enciphered once: $args"
    rm -f "$T"/*.QLP "$T"/*.QLD "$T"/.*.QLD
done
expect_state "$T" "$original" "one file under two names"

run "$PASSWORD"$'\n' encrypt --password-stdin "$T/missing.txt" "$T/Sea.jpg" "$T/notes.txt"
expect_status 1 "encrypt stops at a failing file"
expect_err_has "Error during encryption of $T/missing.txt" "encrypt stops at a failing file"
expect_err_has "2 files not processed" "encrypt stops at a failing file"
expect_state "$T" "$original" "files after the failing one are untouched"

ln -s "$T/Sea.jpg" "$T/link.jpg"
run "$PASSWORD"$'\n' encrypt --password-stdin "$T/link.jpg"
expect_status 1 "encrypt through a symbolic link"
expect_no_file "$T/link.QLP" "encrypt through a symbolic link"
rm "$T/link.jpg"
expect_state "$T" "$original" "a link's target is untouched"

# --- what is left out is named ----------------------------------------------------------------------------
# Pipes, sockets, devices, links and folders that cannot be read are named on standard error, given or walked;
# the rest is processed and the exit status is 1. A pipe is never opened (the run would hang).
L=$WORK/leftout
mkdir -p "$L/sub" "$L/locked"
echo ok >"$L/ok.txt"
echo in >"$L/sub/in.txt"
echo unseen >"$L/locked/unseen.txt"
mkfifo "$L/pipe" "$L/sub/pipe2" "$WORK/lone.fifo"
ln -s ok.txt "$L/link"
skipped_lines=(
    "$L/pipe: not a regular file (named pipe)"
    "$L/sub/pipe2: not a regular file (named pipe)"
    "$L/link: symbolic link, not followed"
    "$L/locked: cannot read the folder: Permission denied"
    "$WORK/lone.fifo: not a regular file (named pipe)"
    "/dev/null: not a regular file (device)"
)
if python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$L/sock" 2>/dev/null; then
    skipped_lines+=("$L/sock: not a regular file (socket)")
else
    echo "left out the socket case: python3 cannot make one here"
fi
chmod 000 "$L/locked"
# Root reads any folder whatever its mode: the run is made as an ordinary user then.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chmod 755 "$WORK"
    chown -R 65534:65534 "$L"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
set +e
"${as_user[@]}" setsid -w "$CLI" encrypt --password-stdin --recursive \
    "$L" "$WORK/lone.fifo" /dev/null <<<"$PASSWORD" >"$WORK/stdout" 2>"$WORK/stderr"
status=$?
set -e
out=$(cat "$WORK/stdout")
err=$(cat "$WORK/stderr")
expect_status 1 "entries left out"
for line in "${skipped_lines[@]}"; do
    grep -qFx -- "quillock-cli: skipped $line" "$WORK/stderr" || fail "entries left out: no line for [$line]: [$err]"
done
[[ $(grep -c '^quillock-cli: skipped ' "$WORK/stderr") -eq ${#skipped_lines[@]} ]] || fail "entries left out: [$err]"
expect_file "$L/ok.QLD" "the rest is processed"
expect_file "$L/sub/in.QLD" "the rest is processed"
expect_no_file "$L/ok.txt" "the rest is processed"
[[ -L $L/link && -p $L/pipe ]] || fail "entries left out were changed"
chmod 755 "$L/locked"
rm -rf "$L" "$WORK/lone.fifo"

# --- check ------------------------------------------------------------------------------------------------
# One line a file on standard output, in the order given; exit status 0 only when every file is ok; nothing
# written anywhere: the folder's entries, sizes and times (the access time aside) stay as they were.
C=$WORK/check
mkdir -p "$C/folder.QLD"
head -c 200000 /dev/urandom >"$C/Strong.bin"
printf 'legacy' >"$C/Legacy.txt"
run "$PASSWORD"$'\n' encrypt -s --format=strong --kdf-ops=1 --kdf-mem=8 "$C/Strong.bin"
expect_status 0 "check: a strong file to check"
run "$PASSWORD"$'\n' encrypt -s "$C/Legacy.txt"
expect_status 0 "check: a legacy file to check"
head -c -1 "$C/Strong.QLD" >"$C/Cut.QLD"
{ cat "$C/Strong.QLD" && printf 'x'; } >"$C/Long.QLD"
head -c 100 "$C/Legacy.QLD" >"$C/Short.QLD"
printf 'plain' >"$C/plain.txt"
folder_listing() { # the folder itself and every entry: name, inode, size, modification and change times
    stat -c '%n %i %s %y %z' -- "$C" "$C"/* "$C"/.[!.]* 2>/dev/null || true
}
listing=$(folder_listing)
contents=$(state "$C")

run "$PASSWORD"$'\n' check --password-stdin "$C/Strong.QLD" "$C/Legacy.QLD"
expect_status 0 "check of whole files"
expect_out "$C/Strong.QLD: ok"$'\n'"$C/Legacy.QLD: ok" "check of whole files"
[[ -z $err ]] || fail "check of whole files: stderr [$err]"

run "$PASSWORD"$'\n' check -s "$C/Legacy.QLD" "$C/Cut.QLD" "$C/Long.QLD" "$C/Short.QLD" "$C/plain.txt" \
    "$C/folder.QLD" "$C/missing.QLD" "$C/Strong.QLD" "$C/./Strong.QLD"
expect_status 1 "check of damaged and other files"
expect_out "$C/Legacy.QLD: ok
$C/Cut.QLD: damaged: chunk 3 was changed, moved or cut
$C/Long.QLD: damaged: chunk 3 was changed, moved or cut
$C/Short.QLD: damaged: it is shorter than a header (255 bytes)
$C/plain.txt: not checked: not an enciphered file (its name does not end in .QLP or .QLD)
$C/folder.QLD: not checked: it is a folder (folders are not walked)
$C/missing.QLD: not checked: Cannot open: No such file or directory
$C/Strong.QLD: ok" "check of damaged and other files"
[[ -z $err ]] || fail "check of damaged and other files: stderr [$err]"

run "Wrong password"$'\n' check --password-stdin --verbose "$C/Strong.QLD" "$C/Legacy.QLD" "$C/Cut.QLD"
expect_status 1 "check with another password"
expect_out "$C/Strong.QLD: wrong key
$C/Legacy.QLD: wrong key
$C/Cut.QLD: wrong key
3 files checked: 0 ok, 3 wrong key, 0 damaged, 0 not checked." "check with another password"

run "" check "$C/Strong.QLD"
expect_status 2 "check without a terminal or --password-stdin"
expect_err_has "no terminal to read the password from; use --password-stdin" "check without a terminal"
[[ -z $out ]] || fail "check without a terminal: stdout [$out]"
run "four"$'\n' check -s "$C/Strong.QLD"
expect_status 2 "check with a short password"
expect_err_has "the password must be 5 to 30 characters long (4 given)" "check with a short password"
run "$PASSWORD"$'\n' check -s --keep "$C/Strong.QLD"
expect_status 2 "check --keep"
expect_err_has "option '--keep' does not apply to check" "check --keep"

[[ $(folder_listing) == "$listing" ]] ||
    fail "check wrote to the folder:"$'\n'"$(diff <(echo "$listing") <(folder_listing) || true)"
expect_state "$C" "$contents" "check changes no file"

# With the folder read-only (a read-only bind mount of its own, in a mount namespace of the check alone) every
# file is checked all the same: a check needs no write, not even of a temporary file.
if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
    set +e
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    setsid -w unshare -m sh -c \
        'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && shift && exec "$@"' sh "$C" \
        "$CLI" check -s "$C/Strong.QLD" "$C/Legacy.QLD" <<<"$PASSWORD" >"$WORK/stdout" 2>"$WORK/stderr"
    status=$?
    set -e
    out=$(cat "$WORK/stdout")
    err=$(cat "$WORK/stderr")
    expect_status 0 "check in a read-only folder"
    expect_out "$C/Strong.QLD: ok"$'\n'"$C/Legacy.QLD: ok" "check in a read-only folder"
else
    echo "left out the read-only folder check: it needs root and unshare -m"
fi
rm -rf "$C"

# --- wipe -------------------------------------------------------------------------------------------------
run "" wipe "$T/Sea.jpg"
expect_status 1 "wipe without terminal or --yes"
expect_err_has "--yes" "wipe without terminal or --yes"
expect_state "$T" "$original" "unconfirmed wipe"

run "" wipe --yes "$T/notes.txt" "$T/sub"
expect_status 0 "wipe --yes"
expect_out "2 files wiped." "wipe --yes"
expect_no_file "$T/notes.txt" "wipe --yes"
expect_no_file "$T/sub/Inner.PNG" "wipe --yes"
expect_file "$T/Sea.jpg" "wipe leaves files it was not given"
[[ -d $T/sub ]] || fail "wipe removed the folder itself"
expect_no_leftovers "$T" "wipe --yes"

run "" wipe --yes --recursive "$T"
expect_status 0 "wipe --yes --recursive"
expect_out "3 files wiped." "wipe --yes --recursive"
expect_file "$T/.dot/skipped.txt" "wipe does not enter dot folders"
[[ $(find "$T" -type f | wc -l) -eq 1 ]] || fail "wipe --recursive left: $(find "$T" -type f)"

# --- progress line ----------------------------------------------------------------------------------------
# On a terminal (script(1) gives one) standard error shows one line redrawn in place, cleared at the end;
# anywhere else none of it appears.
P=$WORK/progress
mkdir "$P"
printf 'tide' >"$P/Tide.txt"
printf 'pool' >"$P/Pool.txt"
run "$PASSWORD"$'\n' encrypt --password-stdin "$P/Pool.txt"
expect_status 0 "encrypt, standard error not a terminal"
[[ -z $err ]] || fail "progress without a terminal: stderr [$err]"
if command -v script >/dev/null; then
    printf '%s\n' "$PASSWORD" >"$WORK/password"
    set +e
    script -qefc "$(printf '%q ' "$CLI" encrypt --format=legacy --password-stdin "$P/Tide.txt") <$(printf '%q' "$WORK/password") >/dev/null" \
        /dev/null </dev/null >"$WORK/terminal"
    status=$?
    set -e
    screen=$(cat "$WORK/terminal")
    [[ $status -eq 0 ]] || fail "encrypt on a terminal: exit status $status; terminal: [$screen]"
    expect_file "$P/Tide.QLD" "encrypt on a terminal"
    [[ $screen == *$'\r\033[KTide.txt  100%'* ]] || fail "encrypt on a terminal: no progress for Tide.txt: [$screen]"
    [[ $screen == *$'\r\033[K' ]] || fail "encrypt on a terminal: the progress line is not cleared: [$screen]"
    [[ $screen != *$'\n'* ]] || fail "encrypt on a terminal: the progress takes more than one line: [$screen]"

    # Without --format, someone at a terminal is told once what the legacy format does not protect against.
    printf 'tide again\n' >"$P/Ebb.txt"
    set +e
    script -qefc "$(printf '%q ' "$CLI" encrypt --password-stdin "$P/Ebb.txt") <$(printf '%q' "$WORK/password") >/dev/null" \
        /dev/null </dev/null >"$WORK/terminal"
    status=$?
    set -e
    screen=$(cat "$WORK/terminal")
    [[ $status -eq 0 ]] || fail "encrypt on a terminal without --format: exit status $status; terminal: [$screen]"
    note="writing the legacy format, which hides files from a casual look only; --format=strong protects them"
    [[ $(grep -o "$note" <<<"$screen" | wc -l) -eq 1 ]] ||
        fail "encrypt on a terminal without --format: the format is not noted once: [$screen]"
    [[ $screen != *"$note"* ]] || [[ -f $P/Ebb.QLD ]] || fail "encrypt on a terminal without --format: no Ebb.QLD"

    # check on a terminal: each file's line starts on a cleared line, and the name of a file done is not drawn
    # again when the next one starts.
    set +e
    script -qefc "$(printf '%q ' "$CLI" check --password-stdin "$P/Tide.QLD" "$P/Pool.QLD") <$(printf '%q' "$WORK/password")" \
        /dev/null </dev/null >"$WORK/terminal"
    status=$?
    set -e
    screen=$(cat "$WORK/terminal")
    [[ $status -eq 0 ]] || fail "check on a terminal: exit status $status; terminal: [$screen]"
    [[ $screen == *$'\r\033[KTide.QLD  100%\r\033[K'* ]] || fail "check on a terminal: no progress: [$screen]"
    [[ $screen == *$'\r\033[K'"$P/Tide.QLD: ok"$'\r\n'*$'\r\033[K'"$P/Pool.QLD: ok"$'\r' ]] ||
        fail "check on a terminal: the lines are not on lines of their own: [$screen]"
    [[ $screen != *$'ok\r\n\r\033[KTide.QLD'* ]] || fail "check on a terminal: a file done is drawn again: [$screen]"

    # A big file's line tells the bytes done, the rate over the file so far and the time left, computed from the
    # percent and the size; at 100 % no time is left to tell. The small file above showed none of it.
    [[ $screen != *" / "* ]] || fail "a small file shows bytes: [$screen]"
    head -c $((80 * 1024 * 1024)) /dev/zero >"$P/Big.bin"
    set +e
    script -qefc "$(printf '%q ' "$CLI" encrypt --format=legacy --password-stdin "$P/Big.bin") <$(printf '%q' "$WORK/password") >/dev/null" \
        /dev/null </dev/null >"$WORK/terminal"
    status=$?
    set -e
    screen=$(cat "$WORK/terminal")
    [[ $status -eq 0 ]] || fail "encrypt a big file on a terminal: exit status $status"
    expect_size "$P/Big.QLD" $((80 * 1024 * 1024 + 255)) "encrypt a big file on a terminal"
    mapfile -t lines < <(printf '%s' "$screen" | sed 's/\x1b\[K//g' | tr '\r' '\n' | grep -a '^Big\.bin  ')
    percents=0
    for line in "${lines[@]}"; do
        [[ $line =~ ^Big\.bin\ \ ([0-9]+)%\ \ ([0-9.]+\ [KMG]?i?B)\ /\ 80\ MiB(\ \ ([0-9.]+\ [KMGT]?i?B)/s)?(\ \ ([0-9]+:[0-9]{2})\ left)?$ ]] ||
            {
                fail "big file: a progress line of another shape: [$line]"
                continue
            }
        percent=${BASH_REMATCH[1]}
        if ((percent > 0 && percent < 100)); then
            [[ -n ${BASH_REMATCH[4]} && -n ${BASH_REMATCH[6]} ]] || fail "big file: no rate or time left at $percent%: [$line]"
            percents=$((percents + 1))
        fi
        case $percent in
        40) [[ ${BASH_REMATCH[2]} == "32 MiB" ]] || fail "big file: 40 % of 80 MiB shown as ${BASH_REMATCH[2]}" ;;
        100) [[ ${BASH_REMATCH[2]} == "80 MiB" && -z ${BASH_REMATCH[6]} ]] || fail "big file at 100 %: [$line]" ;;
        esac
    done
    ((percents >= 10)) || fail "big file: $percents progress lines with a rate: [$screen]"
    [[ $screen == *$'\r\033[KBig.bin  100%  80 MiB / 80 MiB  '* ]] || fail "big file: never at 100 %: [$screen]"
    [[ $screen == *$'\r\033[K' && $screen != *$'\n'* ]] || fail "big file: the line is not one line cleared at the end"
    rm -f "$P/Big.QLD" "$P/Big.bin"

    # On a terminal the replace question is asked there; a no leaves the file, named on standard error.
    printf 'pool' >"$P/Pool.txt"
    touch -d '2020-01-01' "$P/Pool.txt"
    before=$(state "$P")
    set +e
    printf 'n\n' | script -qefc "$(printf '%q ' "$CLI" decrypt --keep --password-stdin "$P/Pool.QLD") \
        <$(printf '%q' "$WORK/password") >$(printf '%q' "$WORK/stdout") 2>$(printf '%q' "$WORK/stderr")" \
        /dev/null >"$WORK/terminal"
    status=$?
    set -e
    screen=$(cat "$WORK/terminal")
    [[ $status -eq 1 ]] || fail "replace answered no on a terminal: exit status $status; terminal: [$screen]"
    [[ $screen == *"Pool.txt exists. Replace? [y/n/c] "* ]] || fail "replace question not asked: [$screen]"
    [[ $(cat "$WORK/stderr") == "quillock-cli: Pool.txt exists, kept" ]] ||
        fail "replace answered no on a terminal: stderr [$(cat "$WORK/stderr")]"
    expect_state "$P" "$before" "replace answered no on a terminal"
else
    echo "script (util-linux) is missing: the progress line on a terminal is not checked" >&2
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all quillock-cli checks passed"
