#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test headless (the tests start
# their own Xvfb); then again with ThreadSanitizer.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMATRANS_SANITIZE=ON >/dev/null
cmake --build build/asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/asan --output-on-failure --timeout 600 "$@"

# The same tests built with ThreadSanitizer (tests/tsan.supp names the only
# races it may skip: inside uninstrumented libraries), without the two long
# encoder walks (label "long") for time. gcc's libtsan cannot lay out its
# shadow memory under some kernels' address randomisation
# ("unexpected memory mapping"): the tests run with it turned off.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMATRANS_SANITIZE=thread >/dev/null
cmake --build build/tsan
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom="setarch $(uname -m) -R"
fi
$norandom ctest --test-dir build/tsan --output-on-failure --timeout 600 -LE long "$@"
