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
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
root="$top/build/debian13/root"
mirror="${DEBIAN13_MIRROR:-http://deb.debian.org/debian}"

# Takes down what an earlier, interrupted run left mounted, innermost first,
# before anything under the chroot is deleted or mounted again.
unmount_all() {
    for m in "$root/dev/shm" "$root/dev" "$root/proc"; do
        while mountpoint -q "$m" 2>/dev/null; do
            umount "$m" 2>/dev/null || umount -l "$m"
        done
    done
}
unmount_all

if ! command -v debootstrap >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends debootstrap
fi

if [ ! -e "$root/.lumatrans-made" ]; then
    # A chroot without the mark is a half-made one: start again.
    rm -rf --one-file-system "$root"
    mkdir -p "$root"
    debootstrap --variant=minbase trixie "$root" "$mirror"
    # No service starts inside the chroot while packages install.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    touch "$root/.lumatrans-made"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The working tree's sources (not its builds or history), fresh each run; the
# chroot's own build directory stays, so a later run builds only what changed.
mkdir -p "$root/src"
find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
tar -C "$top" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src" -xf -

trap unmount_all EXIT INT TERM
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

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
