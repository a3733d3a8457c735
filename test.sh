#!/usr/bin/env bash
# Installs what Quillock needs (Debian 12), builds it with its tests into build/ and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

sanitize=0
for arg in "$@"; do
    case $arg in
    --sanitize) sanitize=1 ;;
    *)
        echo "test.sh: unknown option $arg (usage: ./test.sh [--sanitize])" >&2
        exit 2
        ;;
    esac
done

# shellcheck source=run.sh
source ./run.sh # PACKAGES and install_missing, without building or starting anything

# On top of the program's own packages: the test frameworks; setsid (util-linux) and sha256sum (coreutils) for
# the end-to-end tests of the command line; groff (groff-base) that renders the manual pages; file, which cpack
# needs to find the package's library dependencies, and lintian that checks the package; mount and chattr
# (e2fsprogs) for the full-disk and immutable-file tests; strace, which sends the stop signals at an exact system
# call; an X server, xdotool and ImageMagick's import for the
# real-window tests; the AT-SPI bus (at-spi2-core), a session bus (dbus-daemon) and python3-pyatspi with its
# typelib (gir1.2-atspi-2.0) for the run driven through the accessibility tree; clang and its libFuzzer runtime
# for the header fuzzer; appstreamcli (appstream), which validates the metainfo; python3-nautilus and its typelib,
# with which the GNOME Files extension is loaded and asked for its items; weston and Qt's Wayland platform
# (qt6-wayland), under which the window is shown on Wayland; libjpeg-dev, with which the decoder's tests write a
# JPEG with restart markers; fuse3 and libfuse3-dev for the tests' own FUSE file system (tests/fuse), and ntfs-3g
# (with mkfs.ntfs) for a real NTFS disk, on which the durability proofs count what reaches the daemon. The desktop
# files' checkers come with the program's own packages.
install_missing "${PACKAGES[@]}" libgtest-dev libbenchmark-dev libjpeg-dev util-linux coreutils groff-base file lintian mount \
    e2fsprogs strace xvfb xauth xdotool imagemagick inotify-tools clang libclang-rt-14-dev appstream \
    at-spi2-core dbus-daemon python3-pyatspi gir1.2-atspi-2.0 python3-nautilus gir1.2-nautilus-4.0 weston qt6-wayland \
    fuse3 libfuse3-dev ntfs-3g
if ((sanitize)); then
    # Every target built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own; any
    # finding fails its test.
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOCK_BUILD_TESTS=ON \
        -DQUILLOCK_SANITIZE=ON
    cmake --build build-sanitize
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp:print_suppressions=0}
    exec ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
fi
# The benchmarks are built too (not run), so that a moved header or library cannot leave them broken unseen.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOCK_BUILD_TESTS=ON -DQUILLOCK_BUILD_BENCHMARKS=ON
cmake --build build
# Window tests run without a display unless the caller chose a platform.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec ctest --test-dir build --output-on-failure -j"$(nproc)"
