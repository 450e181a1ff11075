#!/bin/sh
# Installs what is missing, builds a release build and makes the Debian
# package from it: build/release/lumatrans_<version>_<arch>.deb (or under
# the build folder given), whose Depends dpkg-shlibdeps works out from the
# program. Install it with: apt install ./build/release/lumatrans_*.deb
set -e
cd "$(dirname "$0")/.."
build="${1:-build/release}"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMATRANS_TESTS=OFF -DLUMATRANS_BENCH=OFF >/dev/null
cmake --build "$build" --target package
ls "$build"/lumatrans_*.deb
