#!/bin/sh
# Installs the build into a fresh prefix and checks there what a desktop would see: the installed files,
# the caches built from them, ".QLP" and ".QLD" in any letter case resolving to our two file types, and
# the desktop entry as their default program. Usage: installed_file_types.sh BUILD_DIR [CMAKE]
build=$1
cmake=${2:-cmake}
for tool in gio update-mime-database; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian packages libglib2.0-bin, shared-mime-info)"
        exit 77
    fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillock-install-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! env -u DESTDIR "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install into $prefix"
    exit 1
fi

for f in bin/quillock bin/quillock-cli share/quillock/QUILLOCK.HLP share/applications/quillock.desktop \
    share/mime/packages/quillock.xml share/icons/hicolor/scalable/apps/quillock.svg share/mime/mime.cache \
    share/metainfo/org.example.quillock.metainfo.xml; do
    [ -e "$prefix/$f" ] || fail "$f was not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    f=share/icons/hicolor/${size}x$size/apps/quillock.png
    if [ ! -e "$prefix/$f" ]; then
        fail "$f was not installed"
    elif command -v file >/dev/null 2>&1 && ! file "$prefix/$f" | grep -q "PNG image data, $size x $size"; then
        fail "$f is not a $size x $size PNG: $(file -b "$prefix/$f")"
    fi
done
# A file manager starts the entry's Exec without our bin folder on its PATH: it must name the installed program.
exec_line=$(sed -n '1,/^\[Desktop Action/ s/^Exec=//p' "$prefix/share/applications/quillock.desktop")
if [ "$exec_line" = "$prefix/bin/quillock -- %f" ] && [ -x "$prefix/bin/quillock" ]; then
    echo "ok: Exec=$exec_line"
else
    fail "the entry's Exec is '$exec_line', expected '$prefix/bin/quillock -- %f'"
fi
# So do the file managers' menus, each in its folder; Dolphin's with their run bit.
for f in share/nautilus-python/extensions/quillock.py share/kio/servicemenus/quillock.desktop \
    share/kio/servicemenus/quillock-decrypt.desktop share/nemo/actions/quillock-encrypt.nemo_action \
    share/nemo/actions/quillock-decrypt.nemo_action share/nemo/actions/quillock-wipe.nemo_action \
    share/applications/quillock.desktop; do
    if [ ! -f "$prefix/$f" ]; then
        fail "$f was not installed"
        continue
    fi
    named=$(grep -oE '[^ "=]*/quillock( |")' "$prefix/$f" | sed 's/.$//' | sort -u)
    [ "$named" = "$prefix/bin/quillock" ] || fail "$f names the program as '$named', not $prefix/bin/quillock"
done
for f in share/kio/servicemenus/quillock.desktop share/kio/servicemenus/quillock-decrypt.desktop; do
    [ -x "$prefix/$f" ] || fail "$f has no run bit"
done
if command -v update-desktop-database >/dev/null 2>&1; then
    for type in application/x-quillock-picture application/x-quillock-data; do
        grep -q "^$type=.*quillock.desktop" "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
            fail "mimeinfo.cache does not name quillock.desktop for $type"
    done
else
    echo "note: update-desktop-database is not installed; the program cache was not checked"
fi

# A desktop that sees nothing but the installed prefix.
mkdir -p "$tmp/home/data" "$tmp/home/config" "$tmp/xdg" "$tmp/files"
run() {
    env -u XDG_CURRENT_DESKTOP -u DBUS_SESSION_BUS_ADDRESS LC_ALL=C HOME="$tmp/home" \
        XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config" XDG_CONFIG_DIRS="$tmp/xdg" \
        XDG_DATA_DIRS="$prefix/share" GIO_USE_VFS=local PATH="$prefix/bin:$PATH" "$@"
}

check_type() { # file expected-type
    printf 'enciphered' >"$tmp/files/$1"
    got=$(run gio info -a standard::content-type "$tmp/files/$1" 2>&1 |
        sed -n 's/^ *standard::content-type: *//p')
    if [ "$got" = "$2" ]; then
        echo "ok: $1 is $got"
    else
        fail "$1 is '$got', expected $2"
    fi
}
for name in x.QLP y.qlp z.Qlp; do
    check_type "$name" application/x-quillock-picture
done
for name in a.QLD b.qld c.qLd; do
    check_type "$name" application/x-quillock-data
done
printf 'enciphered' >"$tmp/files/x.QLP.bak"
got=$(run gio info -a standard::content-type "$tmp/files/x.QLP.bak" 2>&1 | sed -n 's/^ *standard::content-type: *//p')
case "$got" in
application/x-quillock-*) fail "x.QLP.bak is $got" ;;
*) echo "ok: x.QLP.bak is not ours ($got)" ;;
esac

for type in application/x-quillock-picture application/x-quillock-data; do
    out=$(run gio mime "$type" 2>&1)
    if printf '%s\n' "$out" | grep -Eq "^Default application for .*: quillock\.desktop$"; then
        echo "ok: $type opens with quillock.desktop"
    else
        printf '%s\n' "$out"
        fail "quillock.desktop is not the default program of $type"
    fi
done

[ $failures -eq 0 ] || exit 1
echo "OK"
