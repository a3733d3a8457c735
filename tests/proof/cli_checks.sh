# Shared by the proofs that drive the real quillock-cli (sourced, not run): a work folder removed at exit (with
# any attribute a check set on its files taken off first), the run helper, the checks, and the formats.

# What encrypt is told for each format, as separate words; the strong format at its lowest cost, so that its key
# derivation takes no noticeable part of a proof.
# shellcheck disable=SC2034 # used by the scripts that source this one
declare -A format_options=([legacy]="--format=legacy" [strong]="--format=strong --kdf-ops=1 --kdf-mem=8")
# is_format FORMAT FILE: whether the enciphered FILE is in FORMAT (a strong file opens with its magic).
is_format() {
    local magic
    magic=$(head -c 8 -- "$2" | od -An -tx1 | tr -d ' \n')
    if [[ $1 == strong ]]; then [[ $magic == 89514c4b0d0a1a0a ]]; else [[ $magic != 89514c4b0d0a1a0a ]]; fi
}

#   cli_checks_start PATH-TO-quillock-cli NAME PASSWORD   sets CLI, WORK and PASSWORD
cli_checks_start() {
    CLI=$(realpath "$1")
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-$2.XXXXXX")
    PASSWORD=$3
    immutable=()
    appendonly=()
    failures=0
    trap cli_checks_cleanup EXIT
}
cli_checks_cleanup() {
    local p
    for p in "${immutable[@]}"; do chattr -i "$p" 2>/dev/null || true; done
    for p in "${appendonly[@]}"; do chattr -a "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
run() { # ARGS...: no terminal (setsid), the password on standard input; sets status, out, err
    set +e
    setsid -w "$CLI" "$@" <<<"$PASSWORD" >"$WORK/stdout" 2>"$WORK/stderr"
    status=$?
    set -e
    out=$(cat "$WORK/stdout")
    err=$(cat "$WORK/stderr")
}
expect_status() { [[ $status -eq $1 ]] || fail "$2: exit status $status, expected $1; stdout [$out] stderr [$err]"; }
expect_err_has() { [[ $err == *"$1"* ]] || fail "$2: stderr lacks [$1]: [$err]"; }
# cli_checks_end WHAT: the summary, and the exit status
cli_checks_end() {
    if ((failures)); then
        echo "$failures checks failed"
        exit 1
    fi
    echo "all $1 checks passed"
}
