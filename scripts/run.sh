#!/bin/sh
# Installs what is missing, builds a release build and starts Lumatrans.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMATRANS_TESTS=OFF -DLUMATRANS_BENCH=OFF >/dev/null
cmake --build build/release --target lumatrans
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "lumatrans: no display found (set DISPLAY to an X server)" >&2
  exit 1
fi
exec build/release/lumatrans "$@"
