#!/bin/sh
# Installs what is missing, builds a release build and makes the Debian
# package from it, for the Debian release this runs on (Debian 12 or 13):
# build/release/lumatrans_<version>_<arch>.deb (or under the build folder
# given), whose Depends dpkg-shlibdeps works out from the program, so it
# names the libraries of this release. A build folder that is already set
# up (a Release build, with its tests or without) is built as it is, not
# set up again: the package comes from what was built and tested there.
# Install it with: apt install ./build/release/lumatrans_*.deb
set -e
cd "$(dirname "$0")/.."
build="${1:-build/release}"
scripts/install-deps.sh
if [ -f "$build/CMakeCache.txt" ]; then
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
    [ "$type" = Release ] || { echo "$build is a $type build, not a Release one" >&2; exit 1; }
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMATRANS_TESTS=OFF -DLUMATRANS_BENCH=OFF >/dev/null
fi
rm -f "$build"/lumatrans_*.deb
cmake --build "$build" --target package
ls "$build"/lumatrans_*.deb
