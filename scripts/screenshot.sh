#!/bin/sh
# Makes docs/screenshot.png (or the path given): the dialog playing a test
# clip, on an Xvfb of its own. Installs what is missing and builds first.
set -e
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMATRANS_TESTS=ON -DLUMATRANS_BENCH=OFF >/dev/null
cmake --build build/release --target lumatrans_screenshot
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Colour bars that move, a clock, and a tone: 10 s at 25 fps.
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -pix_fmt yuv420p -c:a aac "$tmp/clip.mp4"
mkdir -p "$(dirname "$out")"
# The README is English: so is the dialog in its picture.
LC_ALL=C build/release/lumatrans_screenshot "$tmp/clip.mp4" "$out"
echo "$out"
