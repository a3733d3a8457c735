#!/usr/bin/env bash
# The manual pages render with groff without a warning, have their sections, and quillock-cli(1) describes every
# option that quillock-cli --help lists.
# Usage: manual_pages.sh PATH-TO-quillock-cli PAGE.1...
set -euo pipefail

CLI=$1
shift
if ! command -v groff >/dev/null; then
    echo "groff (groff-base) is missing: the manual pages are not checked" >&2
    exit 77
fi
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for page in "$@"; do
    name=$(basename "$page" .1)
    # -ww: every warning; -z: no output, only the warnings and errors on standard error.
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "$name: groff failed: $warnings"
    [[ -z $warnings ]] || fail "$name: groff warns: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "$name: no $section section"
    done
    grep -q "^       $name - " <<<"$text" || fail "$name: the NAME section does not name $name"
    grep -q -- "--version" <<<"$text" || fail "$name: --version is not described"
    if [[ $name == quillock-cli ]]; then
        mapfile -t options < <("$CLI" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+$')
        ((${#options[@]} >= 8)) || fail "quillock-cli --help lists only ${#options[@]} options"
        for option in "${options[@]}"; do
            grep -qE -- "(^|[ ,])$option([=, ]|$)" <<<"$text" || fail "quillock-cli(1) does not describe $option"
        done
        for command in encrypt decrypt wipe; do
            grep -q "^       $command\$" <<<"$text" || fail "quillock-cli(1) does not describe the command $command"
        done
        grep -q "EXIT STATUS" <<<"$text" || fail "quillock-cli(1) has no EXIT STATUS"
    else
        for word in QLK32.conf .QLP .QLD --verbose --help; do
            grep -qF -- "$word" <<<"$text" || fail "$name: $word is not described"
        done
    fi
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "manual page checks passed"
