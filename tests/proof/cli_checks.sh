# Shared by the proofs that drive the real quillock-cli (sourced, not run): a work folder removed at exit (with
# any attribute a check set on its files taken off first), the run helper and the checks.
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
    printf '%s\n' "$PASSWORD" | setsid -w "$CLI" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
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
