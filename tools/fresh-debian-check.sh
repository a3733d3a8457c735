#!/usr/bin/env bash
# Proves that ./run.sh and .ci/run work on a machine that has nothing but a minimal Debian 12: builds such a
# root with debootstrap, copies the committed HEAD of this repository into it and, as root in a chroot, runs
# ./run.sh (which must build; without a display it stops after the build, as intended) and then .ci/run.
# A package that the scripts forget to install shows up here as a failing build or test.
#
#   tools/fresh-debian-check.sh [--keep-root] [--refresh] [--mirror URL] [DIR]
#
# DIR keeps, between runs, the minimal root as a tarball and the downloaded packages, so that a second run
# starts from the same untouched root without fetching it again; without DIR everything goes into a temporary
# folder that is removed at the end. Each run unpacks a new root from the tarball, so no run sees what an
# earlier one installed. --keep-root leaves the used root in DIR/root for a look afterwards; --refresh builds
# the minimal root anew. The mirror is the one this machine's apt uses unless --mirror names another.
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is passed on to the builds in the root. Needs root.
set -euo pipefail

usage() {
    sed -n '7p' "$0" | sed 's/^#   /usage: /' >&2
    exit 2
}

keep_root=0 refresh=0 mirror='' work=''
while (($#)); do
    case $1 in
    --keep-root) keep_root=1 ;;
    --refresh) refresh=1 ;;
    --mirror)
        (($# >= 2)) || usage
        mirror=$2
        shift
        ;;
    --mirror=*) mirror=${1#--mirror=} ;;
    -h | --help) usage ;;
    -*) usage ;;
    *)
        [[ -z $work ]] || usage
        work=$1
        ;;
    esac
    shift
done

if [[ $(id -u) -ne 0 ]]; then
    echo "fresh-debian-check: needs root (debootstrap, mount, chroot)" >&2
    exit 2
fi

repo=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
    echo "fresh-debian-check: note: uncommitted changes are not checked, only HEAD ($commit)" >&2
fi

# The suites this machine's apt reads, as "URI SUITE COMPONENT..." lines, from one-line and deb822 sources.
apt_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                           line = $i; for (j = i + 1; j <= NF; j++) line = line " " $j; print line }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk 'function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no")
                                    for (u in uris) for (s in suites) print uris[u], suites[s], comps
                                types = ""; enabled = ""; comps = ""; split("", uris); split("", suites) }
             /^[ \t]*#/ { next }
             /^[ \t]*$/ { flush(); next }
             { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
               if (key == "types") types = $0
               else if (key == "enabled") enabled = tolower($0)
               else if (key == "components") comps = $0
               else if (key == "uris") split($0, uris, " ")
               else if (key == "suites") split($0, suites, " ") }
             END { flush() }' "$f"
    done
}

mapfile -t sources < <(apt_sources | awk '$2 ~ /^bookworm(-updates|-security|\/updates)?$/' | sort -u)
if [[ -z $mirror ]]; then
    for line in "${sources[@]}"; do
        read -r uri suite _ <<<"$line"
        if [[ $suite == bookworm ]]; then
            mirror=$uri
            break
        fi
    done
fi
if [[ -z $mirror ]]; then
    echo "fresh-debian-check: found no bookworm source in /etc/apt; name one with --mirror URL" >&2
    exit 2
fi
((${#sources[@]})) || sources=("$mirror bookworm main")

if ! command -v debootstrap >/dev/null; then
    echo "fresh-debian-check: installing debootstrap" >&2
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

temporary=0
if [[ -z $work ]]; then
    work=$(mktemp -d /var/tmp/quillock-fresh.XXXXXX)
    temporary=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
tarball=$work/cache/bookworm-minbase.tar.gz
archives=$work/cache/archives
logs=$work/logs
mkdir -p "$work/cache" "$archives" "$logs"

# The mount points at or below the root, deepest first.
mounts_in_root() {
    findmnt -rn -o TARGET | awk -v r="$root" 'index($0, r "/") == 1 || $0 == r' | sort -r
}

# Unmounts everything below the root; stops any process still running in it before that.
unmount_root() {
    local pid targets target
    for pid in /proc/[0-9]*; do
        [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && kill -KILL "${pid#/proc/}" 2>/dev/null
    done
    mapfile -t targets < <(mounts_in_root)
    for target in "${targets[@]}"; do
        umount "$target" 2>/dev/null || umount -l "$target"
    done
}

# Removes the root only once nothing is mounted in it: a bound /dev must never be deleted through.
remove_root() {
    [[ -d $root ]] || return 0
    if [[ -n $(mounts_in_root) ]]; then
        echo "fresh-debian-check: something is still mounted under $root; not removing it" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}

cleanup() {
    local status=$?
    unmount_root || true
    if ((!keep_root)); then
        remove_root || true
        ((temporary)) && rm -rf --one-file-system "$work/cache" "$work/root" 2>/dev/null
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS

# An https mirror is only reachable with the certificates, which a machine installed from it has.
include=()
[[ $mirror == https://* ]] && include=(--include=ca-certificates)

bootstrapped="cached"
if ((refresh)) || [[ ! -s $tarball ]]; then
    bootstrapped="built"
    echo "== debootstrap --variant=minbase bookworm from $mirror" >&2
    rm -rf --one-file-system "$work/base"
    debootstrap --variant=minbase "${include[@]}" bookworm "$work/base" "$mirror" >"$logs/debootstrap.log" 2>&1 || {
        tail -n 30 "$logs/debootstrap.log" >&2
        echo "FAIL: debootstrap (log: $logs/debootstrap.log)" >&2
        exit 1
    }
    tar --numeric-owner --xattrs -C "$work/base" -czpf "$tarball.new" . && mv "$tarball.new" "$tarball"
    rm -rf --one-file-system "$work/base"
fi
bootstrap_seconds=$((SECONDS - started))

unmount_root
remove_root
mkdir -p "$root"
tar --numeric-owner --xattrs -C "$root" -xzpf "$tarball"

# The same suites as this machine (the release, its updates and security fixes), as on a new install.
printf 'deb %s\n' "${sources[@]}" >"$root/etc/apt/sources.list"
rm -f "$root"/etc/apt/sources.list.d/*
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

mkdir -p "$root/src/quillock"
git -C "$repo" archive --format=tar "$commit" | tar -x -C "$root/src/quillock"

# Private or slave mounts only, so that nothing mounted in the root (a test's tmpfs) reaches this machine.
# The root is bound onto itself first: a process in the chroot sees only the mounts at or below its root,
# and on a real machine "/" is one of them (the program lists the mounted volumes).
mount --bind "$root" "$root"
mount --make-private "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --make-rslave "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
# Downloaded packages are kept between runs when DIR was given; installing them is still done afresh.
if ((!temporary)); then
    mount --bind "$archives" "$root/var/cache/apt/archives"
    mount --make-private "$root/var/cache/apt/archives"
fi

environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb)
[[ -n ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]] && environment+=("CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL")
in_root() {
    chroot "$root" /usr/bin/env -i "${environment[@]}" "$@" </dev/null
}

echo "== ./run.sh in a minimal Debian 12 root ($root), commit $commit" >&2
run_started=$SECONDS
run_status=0
in_root bash -c 'cd /src/quillock && ./run.sh' 2>&1 | tee "$logs/run.log" || run_status=${PIPESTATUS[0]}
run_seconds=$((SECONDS - run_started))
run_result=FAIL run_why=''
# shellcheck disable=SC2016 # dpkg-query's own format
frameworks=$(in_root dpkg-query -W -f='${Package} ${Status}\n' libgtest-dev libbenchmark-dev 2>/dev/null |
    awk '/ok installed/ { printf "%s ", $1 }' || true)
if ((run_status != 0)) && ! grep -q 'built, but there is no display' "$logs/run.log"; then
    run_why="exit status $run_status"
elif [[ ! -x $root/src/quillock/build/bin/quillock || ! -x $root/src/quillock/build/bin/quillock-cli ||
    ! -x $root/src/quillock/build/bin/quillock-decoder ]]; then
    run_why="quillock, quillock-cli or quillock-decoder was not built"
elif [[ -n $frameworks ]]; then
    run_why="run.sh installed a test framework: $frameworks"
elif compgen -G "$root/src/quillock/build/bin/*_tests" >/dev/null; then
    run_why="run.sh built tests"
else
    run_result=PASS
fi

echo "== .ci/run in the same root" >&2
ci_started=$SECONDS
ci_status=0
in_root bash -c 'cd /src/quillock && CI=true bash .ci/run' 2>&1 | tee "$logs/ci.log" || ci_status=${PIPESTATUS[0]}
ci_seconds=$((SECONDS - ci_started))
ci_result=PASS
((ci_status == 0)) || ci_result=FAIL

echo
echo "==== fresh Debian 12 check of $commit"
echo "debootstrap: ${bootstrap_seconds}s (minimal root $bootstrapped)"
echo "./run.sh:    $run_result (${run_seconds}s)${run_why:+: $run_why}"
echo ".ci/run:     $ci_result (exit $ci_status, ${ci_seconds}s)"
grep -E '^[0-9]+% tests passed' "$logs/ci.log" | tail -n 1 | sed 's/^/  /' || true
# ctest lists the tests that did not pass after its summary line.
awk '/^The following tests (did not run|FAILED):/ { list = 1; print "  " $0; next }
     list && /^\t/ { print "  " $0; next } { list = 0 }' "$logs/ci.log"
# The FUSE proofs need /dev/fuse and a mount in the root: whether they ran, and how each ended.
fuse_tests=$(grep -E 'Test +#[0-9]+: fuse_' "$logs/ci.log" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) [ .*]*(.*)$/\1: \2/' || true)
if [[ -z $fuse_tests ]]; then
    echo "FUSE tests:  not built (no libfuse3-dev)"
else
    echo "FUSE tests:  $(grep -q Skipped <<<"$fuse_tests" && echo "skipped (no /dev/fuse or no mount)" || echo ran)"
    sed 's/^/  /' <<<"$fuse_tests"
fi
echo "logs:        $logs"
((keep_root)) && echo "root kept:   $root"
if [[ $run_result == PASS && $ci_result == PASS ]]; then
    echo "PASS"
    exit 0
fi
echo "FAIL"
exit 1
