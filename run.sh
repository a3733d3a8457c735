#!/usr/bin/env bash
# Installs what Quillock needs (Debian 12), builds it without its tests (Release, build/) and starts it with the
# given arguments: the GUI when it has been built, otherwise quillock-cli.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# Everything the program needs is named here, because apt-get runs with --no-install-recommends: the build tools and
# libraries (CLI11 parses quillock-cli's command line and is header-only; scdoc builds the manual pages); Qt's TIFF,
# WebP and other picture readers; ImageMagick's WMF reader (its PCX reader comes with libmagick++-dev); the fonts
# that WMF text is drawn with (only recommended by libwmf) and the window's font; the file-type database that GIO
# and Qt name files by (only recommended by GLib); and the tools and icon theme that the install registers the file
# types, the desktop entry and the icon with; Qt's translation tools, which build the translations in; and
# libseccomp, with which the picture decoder confines itself.
PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-image-formats-plugins qt6-tools-dev
    qt6-l10n-tools libsodium-dev libcli11-dev scdoc libglib2.0-dev libmagick++-dev libmagickcore-6.q16-6-extra
    fonts-urw-base35 fonts-dejavu-core shared-mime-info desktop-file-utils hicolor-icon-theme libseccomp-dev)

# install_missing PACKAGE...: apt-get install of those not installed yet; the package lists are updated once,
# and only when something is missing.
install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || {
            echo "run.sh: need root or sudo to install: ${missing[*]}" >&2
            exit 1
        }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    install_missing "${PACKAGES[@]}"
    # Tests are off here and on in test.sh, which shares build/: each passes its choice explicitly.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_BUILD_TESTS=OFF >&2
    cmake --build build >&2
    if [[ -x build/bin/quillock ]]; then
        if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
            echo "run.sh: built, but there is no display to show the window on (DISPLAY is not set)." >&2
            echo "Start ./run.sh from a desktop session, or use build/bin/quillock-cli on this terminal." >&2
            exit 1
        fi
        exec build/bin/quillock "$@"
    fi
    exec build/bin/quillock-cli "$@"
fi
