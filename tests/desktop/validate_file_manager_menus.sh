#!/bin/sh
# The file managers' menus as built: Dolphin's service menus and Nemo's actions, each checked with
# desktop-file-validate as far as its format allows, and each action starting the program by its full path
# with its mode and the selection after "--". Usage: validate_file_manager_menus.sh MENUS_DIR
dir=$1
if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "SKIP: desktop-file-validate is not installed (Debian package desktop-file-utils)"
    exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillock-menus-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# exec_ok FILE MODE: every Exec line of FILE (one expected for each action) runs the program in MODE.
exec_ok() {
    lines=$(grep '^Exec=' "$1")
    [ -n "$lines" ] || fail "$1 has no Exec"
    printf '%s\n' "$lines" | while IFS= read -r line; do
        printf '%s\n' "$line" | grep -Eqx "Exec=/[^ ]*/quillock --$2 -- %F" || echo "$line"
    done >"$tmp/bad"
    [ -s "$tmp/bad" ] && fail "$1: not the program by its full path with --$2 -- %F: $(cat "$tmp/bad")"
}

# Dolphin: a service menu is a desktop file of type Service, which the validator knows only as a legacy type:
# it calls the keys that make the menu (MimeType, Actions) errors for that type. Anything else it says fails.
for menu in quillock.desktop:encrypt,wipe:"application/octet-stream;inode/directory;" \
    quillock-decrypt.desktop:decrypt:"application/x-quillock-picture;application/x-quillock-data;"; do
    name=${menu%%:*}
    rest=${menu#*:}
    modes=${rest%%:*}
    types=${rest#*:}
    file=$dir/$name
    [ -f "$file" ] || { fail "$file is missing"; continue; }
    out=$(desktop-file-validate "$file" 2>&1)
    unexpected=$(printf '%s\n' "$out" | grep -E '(error|warning):' |
        grep -Ev 'key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"')
    [ -n "$unexpected" ] && fail "$file: $unexpected"
    grep -qx 'Type=Service' "$file" || fail "$file is not of type Service"
    grep -qx 'X-KDE-ServiceTypes=KonqPopupMenu/Plugin' "$file" || fail "$file is no context menu plug-in"
    grep -qx "MimeType=$types" "$file" || fail "$file does not show for $types: $(grep '^MimeType=' "$file")"
    actions=$(printf '%s;' "$modes" | tr ',' ';')
    grep -qx "Actions=$actions" "$file" || fail "$file: Actions is not $actions"
    for mode in $(printf '%s' "$modes" | tr ',' ' '); do
        sed -n "/^\[Desktop Action $mode\]/,/^\[/p" "$file" >"$tmp/action"
        [ -s "$tmp/action" ] || { fail "$file has no action $mode"; continue; }
        grep -Eqx "Name=(Encrypt|Decrypt|Wipe) with Quillock" "$tmp/action" || fail "$file: action $mode has no name"
        exec_ok "$tmp/action" "$mode"
    done
    echo "ok: $file"
done

# Nemo: an action is a key file whose one group is [Nemo Action]. Read as a desktop entry (its group renamed,
# a type added, Nemo's own keys left out) it must pass the validator with no error and no warning.
for action in encrypt:"any;" decrypt:"qlp;qld;" wipe:"any;"; do
    mode=${action%%:*}
    extensions=${action#*:}
    file=$dir/quillock-$mode.nemo_action
    [ -f "$file" ] || { fail "$file is missing"; continue; }
    [ "$(grep -v '^#' "$file" | grep -v '^$' | head -n 1)" = "[Nemo Action]" ] || fail "$file: the group is not [Nemo Action]"
    [ "$(grep -c '^\[' "$file")" -eq 1 ] || fail "$file has more than one group"
    grep -Eqx "Name=(Encrypt|Decrypt|Wipe) with Quillock" "$file" || fail "$file has no name"
    grep -qx 'Selection=notnone' "$file" || fail "$file is not for any selection"
    grep -qx "Extensions=$extensions" "$file" || fail "$file: Extensions is not $extensions"
    exec_ok "$file" "$mode"
    {
        echo "[Desktop Entry]"
        echo "Type=Application"
        grep -Ev '^\[Nemo Action\]$|^(Selection|Extensions|Icon-Name|Quote|Separator|Dependencies|Conditions)=' "$file"
    } >"$tmp/quillock-$mode.desktop"
    out=$(desktop-file-validate "$tmp/quillock-$mode.desktop" 2>&1)
    printf '%s\n' "$out" | grep -Eq '(error|warning):' && fail "$file read as a desktop entry: $out"
    echo "ok: $file"
done
[ $failures -eq 0 ]
