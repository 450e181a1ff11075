#!/bin/sh
# Installs what Lumatrans needs to build, run and test on Debian 12 (and
# 13). The tests of a Wayland session run weston with Xwayland; those of
# what a screen reader sees read the program over AT-SPI with pyatspi.
# Only Debian's own packages; installs nothing that is already there.
set -e
PKGS="cmake ninja-build g++ pkg-config \
  libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev ffmpeg \
  libsdl2-dev libsdl2-ttf-dev qt6-base-dev qt6-tools-dev qt6-l10n-tools libfontconfig-dev libx11-dev \
  fonts-liberation2 fonts-wqy-microhei xvfb xauth dbus-daemon libgtest-dev time \
  desktop-file-utils libxtst-dev appstream dpkg-dev file man-db \
  weston xwayland qt6-wayland xdotool at-spi2-core python3-pyatspi"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
