#!/bin/sh
# Builds Lumatrans (Release, build warnings as errors) and runs its tests,
# all but the long encoder walks, side by side, on Debian 13 (FFmpeg 7.1, Qt 6.8,
# SDL 2.32, GCC 14): inside a chroot under build/debian13, a copy of the
# clean Debian 13 that debootstrap makes on the first run (build/roots);
# later runs reuse both. Needs root (debootstrap, chroot, mounts) and
# Debian's mirror. Runs one at a time.
#   LUMATRANS_DEBIAN13_BUILD_ONLY=1  build, run no test
#   LUMATRANS_DEBIAN13_PACKAGE=1     also make the Debian 13 package from
#                                    the same build, the package test's
#                                    driver, and Debian 13's lintian report
#                                    on the package (build/release in the
#                                    chroot: lintian.txt)
#   DEBIAN13_MIRROR=URL             another Debian mirror
# Arguments go to ctest.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/chroot-common.sh
run_as_root "$0" "$@"
root="$top/build/debian13/root"
mirror="${DEBIAN13_MIRROR:-http://deb.debian.org/debian}"
mkdir -p "$top/build/debian13"
exec 8>"$top/build/debian13/lock"
flock 8

# Takes down what an earlier, interrupted run left mounted, before anything
# under the chroot is deleted or mounted again.
unmount_all() { unmount_each "$root/dev/shm" "$root/dev" "$root/proc"; }
unmount_all

install_host_tools debootstrap
copy_clean_root trixie "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The working tree's sources (not its builds or history), fresh each run; the
# chroot's own build directory stays, so a later run builds only what changed.
mkdir -p "$root/src"
find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
tar -C "$top" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src" -xf -

trap unmount_all EXIT INT TERM
mount_system "$root"

build_only="${LUMATRANS_DEBIAN13_BUILD_ONLY:-0}"
package="${LUMATRANS_DEBIAN13_PACKAGE:-0}"
# shellcheck disable=SC2016 # expanded inside the chroot
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    BUILD_ONLY="$build_only" PACKAGE="$package" sh -ec '
cd /src
scripts/install-deps.sh
. /etc/os-release
echo "Debian $VERSION_ID: $(pkg-config --modversion libavcodec) libavcodec," \
     "Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo ?), $(g++ --version | head -n 1)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DLUMATRANS_TESTS=ON >/dev/null
cmake --build build/release
if [ "$PACKAGE" = 1 ]; then
    scripts/make-deb.sh build/release
    scripts/build-smoke-driver.sh build/release/liblumatrans_smoke_driver.so
    command -v lintian >/dev/null ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lintian >/dev/null
    # As a user: lintian advises against root.
    lint=$(mktemp -d)
    cp build/release/lumatrans_*.deb "$lint/"
    chmod -R a+rX "$lint"
    runuser -u nobody -- env HOME="$lint" lintian --display-info "$lint"/lumatrans_*.deb >build/release/lintian.txt 2>&1 || true
    rm -rf "$lint"
    lintian --version >build/release/lintian-version.txt
fi
[ "$BUILD_ONLY" = 1 ] && exit 0
ctest --test-dir build/release --output-on-failure --timeout 600 -j "$(nproc)" -LE long "$@"
' debian13 "$@"
