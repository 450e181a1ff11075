#!/bin/sh
# Builds the package test's driver (tests/package_smoke_driver.cpp, a
# library preloaded into the installed program) into the file given, against
# this system's Qt, warnings as errors.
set -e
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$1")"
# shellcheck disable=SC2046 # pkg-config's flags are words
g++ -std=c++17 -O2 -Wall -Wextra -Werror -fPIC -shared -o "$1" tests/package_smoke_driver.cpp \
    $(pkg-config --cflags --libs Qt6Widgets)
