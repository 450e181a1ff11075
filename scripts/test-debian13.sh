#!/bin/sh
# Builds Lumatrans (Release, build warnings as errors) and runs its tests,
# all but the two long encoder walks, on Debian 13 (FFmpeg 7.1, Qt 6.8,
# SDL 2.32, GCC 14): inside a chroot under build/debian13 that debootstrap
# makes on the first run and later runs reuse. Needs root (debootstrap,
# chroot, mounts) and Debian's mirror.
#   LUMATRANS_DEBIAN13_BUILD_ONLY=1  build, run no test
#   DEBIAN13_MIRROR=URL             another Debian mirror
# Arguments go to ctest.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/chroot-common.sh
run_as_root "$0" "$@"
root="$top/build/debian13/root"
mirror="${DEBIAN13_MIRROR:-http://deb.debian.org/debian}"

# Takes down what an earlier, interrupted run left mounted, before anything
# under the chroot is deleted or mounted again.
unmount_all() { unmount_each "$root/dev/shm" "$root/dev" "$root/proc"; }
unmount_all

install_host_tools debootstrap
make_debian_root trixie "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The working tree's sources (not its builds or history), fresh each run; the
# chroot's own build directory stays, so a later run builds only what changed.
mkdir -p "$root/src"
find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
tar -C "$top" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src" -xf -

trap unmount_all EXIT INT TERM
mount_system "$root"

build_only="${LUMATRANS_DEBIAN13_BUILD_ONLY:-0}"
# shellcheck disable=SC2016 # expanded inside the chroot
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    BUILD_ONLY="$build_only" sh -ec '
cd /src
scripts/install-deps.sh
. /etc/os-release
echo "Debian $VERSION_ID: $(pkg-config --modversion libavcodec) libavcodec," \
     "Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo ?), $(g++ --version | head -n 1)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/release
[ "$BUILD_ONLY" = 1 ] && exit 0
ctest --test-dir build/release --output-on-failure --timeout 600 -LE long "$@"
' debian13 "$@"
