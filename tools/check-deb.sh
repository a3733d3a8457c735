#!/usr/bin/env bash
# Builds the Debian package from this source tree and checks it: in a build folder of its own (Release, tests
# off), "cpack -G DEB", then the package's fields and contents, its programs as unpacked (stripped, starting,
# quillock-cli free of Qt), and lintian, whose errors fail the check. Installs lintian when it is missing and
# that is possible; exits 77 (skipped) when it cannot be had.
#
#   tools/check-deb.sh [BUILD-DIR]      (default: build-deb in the source tree)
#
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build's jobs.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$source_dir/build-deb}

if ! command -v lintian >/dev/null; then
    if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
        echo "check-deb: installing lintian" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends lintian >&2 ||
            { apt-get update >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends lintian >&2; } ||
            true
    fi
    if ! command -v lintian >/dev/null; then
        echo "check-deb: lintian is not installed and cannot be installed here: skipped" >&2
        exit 77
    fi
fi
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || {
        echo "check-deb: $tool is missing" >&2
        exit 1
    }
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "== building in $build_dir" >&2
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_BUILD_TESTS=OFF >&2
cmake --build "$build_dir" >&2
rm -f "$build_dir"/quillock_*.deb
(cd "$build_dir" && cpack -G DEB) >&2
shopt -s nullglob
debs=("$build_dir"/quillock_*.deb)
shopt -u nullglob
if ((${#debs[@]} != 1)); then
    echo "FAIL: cpack made ${#debs[@]} packages named quillock_*.deb in $build_dir" >&2
    exit 1
fi
deb=${debs[0]}
echo "== checking $deb" >&2

# --- fields ---------------------------------------------------------------------------------------------------
# project() may spread over several lines: the first VERSION after it is the program's.
version=$(sed -n '/^project(Quillock/,/)/ s/.*VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt" | head -n 1)
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == quillock ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version), expected $version-1"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Homepage) == https://* ]] || fail "Homepage: $(field Homepage)"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
# Found by dpkg-shlibdeps, and named because they are loaded without being linked.
for package in libc6 libqt6core6 libqt6widgets6 libsodium23 libseccomp2 qt6-image-formats-plugins \
    libmagickcore-6.q16-6-extra shared-mime-info; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done

# --- contents -------------------------------------------------------------------------------------------------
contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for path in ./usr/bin/quillock ./usr/bin/quillock-cli ./usr/libexec/quillock/quillock-decoder \
    ./usr/share/man/man1/quillock.1.gz \
    ./usr/share/man/man1/quillock-cli.1.gz ./usr/share/bash-completion/completions/quillock-cli \
    ./usr/share/doc/quillock/copyright ./usr/share/doc/quillock/changelog.Debian.gz \
    ./usr/share/applications/quillock.desktop ./usr/share/mime/packages/quillock.xml \
    ./usr/share/icons/hicolor/scalable/apps/quillock.svg ./usr/share/quillock/QUILLOCK.HLP \
    ./usr/share/nautilus-python/extensions/quillock.py ./usr/share/kio/servicemenus/quillock.desktop \
    ./usr/share/kio/servicemenus/quillock-decrypt.desktop ./usr/share/nemo/actions/quillock-encrypt.nemo_action \
    ./usr/share/nemo/actions/quillock-decrypt.nemo_action ./usr/share/nemo/actions/quillock-wipe.nemo_action; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
outside=$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./' || true)
[[ -z $outside ]] || fail "the package installs outside /usr: $outside"
for menu in quillock.desktop quillock-decrypt.desktop; do
    mode=$(dpkg-deb --contents "$deb" | awk -v p="./usr/share/kio/servicemenus/$menu" '$NF == p { print $1 }')
    [[ $mode == -rwxr-xr-x ]] || fail "the service menu $menu is $mode, not -rwxr-xr-x"
done
tests=$(grep -E '_tests$|\.a$|/include/' <<<"$contents" || true)
[[ -z $tests ]] || fail "the package holds build leftovers: $tests"

# --- the programs, unpacked -----------------------------------------------------------------------------------
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/quillock-deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in bin/quillock bin/quillock-cli libexec/quillock/quillock-decoder; do
    binary=$unpacked/usr/$program
    description=$(file -b "$binary")
    [[ $description == *", stripped"* ]] || fail "$program is not stripped: $description"
    missing=$(ldd "$binary" | grep 'not found' || true)
    [[ -z $missing ]] || fail "$program needs libraries that are not there: $missing"
done
"$source_dir/tools/check-hardening.sh" "$unpacked/usr/bin/quillock" "$unpacked/usr/bin/quillock-cli" \
    "$unpacked/usr/libexec/quillock/quillock-decoder" >&2 || fail "the packaged programs lack hardening"
# The viewer starts the decoder from ../libexec/quillock beside its own folder: the packaged one decodes a
# picture there (a 1 x 1 PNG handed over as the viewer hands it, its answer in a file of its own).
decoder=$unpacked/usr/bin/../libexec/quillock/quillock-decoder
[[ -x $decoder ]] || fail "quillock-decoder is not where the viewer looks for it"
base64 -d >"$unpacked/one.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg=='
: >"$unpacked/answer"
QT_QPA_PLATFORM=offscreen "$decoder" 3<"$unpacked/one.png" 4<>"$unpacked/answer" 5>/dev/null \
    6< <(printf '\000\004.PNG') ||
    fail "the packaged quillock-decoder cannot decode a picture"
[[ $(head -c 8 "$unpacked/answer") == QLKFRMS1 ]] || fail "the packaged quillock-decoder gave no answer"
! ldd "$unpacked/usr/bin/quillock-cli" | grep -qi qt || fail "quillock-cli links Qt"
shown=$("$unpacked/usr/bin/quillock-cli" --version) || fail "quillock-cli --version fails"
[[ $shown == *"$version"* ]] || fail "quillock-cli --version shows [$shown], not $version"
for page in quillock quillock-cli; do
    gzip -dc "$unpacked/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH \"\?$page\"\? \"\?1" ||
        fail "$page.1.gz is no manual page of section 1"
done
grep -q '/usr/share/common-licenses/GPL-3' "$unpacked/usr/share/doc/quillock/copyright" ||
    fail "the copyright file does not point at the licence text"

# --- lintian --------------------------------------------------------------------------------------------------
echo "== lintian" >&2
set +e
lintian_output=$(lintian --fail-on error --display-info "$deb")
lintian_status=$?
set -e
[[ -z $lintian_output ]] || echo "$lintian_output"
((lintian_status == 0)) || fail "lintian found errors (status $lintian_status)"
# Its hardening notes are only information, but a program that holds passwords must have none.
! grep -q 'hardening-' <<<"$lintian_output" || fail "lintian notes missing hardening"

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the package $(basename "$deb") passes"
