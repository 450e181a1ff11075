#!/bin/sh
# Installs what is missing, builds a release build and starts Lumatrans.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMATRANS_TESTS=OFF -DLUMATRANS_BENCH=OFF >/dev/null
cmake --build build/release --target lumatrans
# The program itself says when there is no display; --help and --version
# need none.
exec build/release/lumatrans "$@"
