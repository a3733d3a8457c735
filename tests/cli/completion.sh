#!/usr/bin/env bash
# The bash completion of quillock-cli: it loads in a plain bash, registers itself for quillock-cli, and offers the
# commands, each command's options, the values of --format, and files. The completion function is driven the way
# bash drives it, through COMP_WORDS and COMP_CWORD.
# Usage: completion.sh PATH-TO-COMPLETION-SCRIPT
set -euo pipefail

SCRIPT=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillock-completion.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A plain bash (no startup files, no bash-completion package) must load it without a word on standard error.
registered=$(bash --norc --noprofile -c 'source "$1" && complete -p quillock-cli' _ "$SCRIPT" 2>"$WORK/stderr") ||
    fail "the script does not load: $(cat "$WORK/stderr")"
[[ ! -s $WORK/stderr ]] || fail "loading the script says: $(cat "$WORK/stderr")"
[[ $registered == "complete -F _quillock_cli quillock-cli" ]] || fail "registered as [$registered]"

mkdir -p "$WORK/files/sub folder" "$WORK/files/.dot"
touch "$WORK/files/Sea.QLP" "$WORK/files/notes.qld" "$WORK/files/notes.txt" "$WORK/files/-dash.txt"

# offers LINE: what the completion offers for LINE, one word a line, sorted. LINE is split at spaces the way bash
# splits a command line ("=" is a word of its own, as COMP_WORDBREAKS makes it); the last word is the one being
# completed, empty when LINE ends with a space.
offers() {
    (cd "$WORK/files" && bash --norc --noprofile -c '
        source "$1"
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$2
        COMP_POINT=${#2}
        _quillock_cli quillock-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$SCRIPT" "$1")
}

# LINE|EXPECTED (the offers, sorted, separated by spaces)
cases=(
    "quillock-cli |check decrypt encrypt help wipe"
    "quillock-cli c|check"
    "quillock-cli de|decrypt"
    "quillock-cli w|wipe"
    "quillock-cli -|--help --version -h"
    "quillock-cli encrypt --|--format= --help --kdf-mem= --kdf-ops= --keep --password-stdin --recursive --verbose --version"
    "quillock-cli encrypt -|--format= --help --kdf-mem= --kdf-ops= --keep --password-stdin --recursive --verbose --version -h -k -r -s"
    "quillock-cli decrypt --|--help --keep --password-stdin --recursive --replace --verbose --version"
    "quillock-cli wipe -|--help --recursive --verbose --version --yes -h -r -y"
    "quillock-cli wipe -k --re|--recursive"
    "quillock-cli check -|--help --password-stdin --verbose --version -h -s"
    "quillock-cli check -s |.dot Sea.QLP notes.qld sub folder"
    "quillock-cli encrypt --fo|--format="
    "quillock-cli encrypt --format |legacy strong"
    "quillock-cli encrypt --format =|legacy strong"
    "quillock-cli encrypt --format = s|strong"
    "quillock-cli encrypt -k --format = l|legacy"
    "quillock-cli encrypt --kdf-ops = |"
    "quillock-cli encrypt --kdf-mem |"
    "quillock-cli encrypt |-dash.txt .dot Sea.QLP notes.qld notes.txt sub folder"
    "quillock-cli encrypt n|notes.qld notes.txt"
    "quillock-cli wipe -y S|Sea.QLP"
    "quillock-cli decrypt |.dot Sea.QLP notes.qld sub folder"
    "quillock-cli decrypt -k no|notes.qld"
    "quillock-cli encrypt -- -|-dash.txt"
    "quillock-cli encrypt Sea.QLP -- --|"
    "quillock-cli frobnicate |"
)
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    got=$(offers "$line" | paste -sd' ')
    [[ $got == "$expected" ]] || fail "[$line] offers [$got], expected [$expected]"
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "completion checks passed"
