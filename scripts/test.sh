#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test headless (the tests start
# their own Xvfb); then again with ThreadSanitizer. Tests run side by side,
# as many at a time as there are processors (nproc); the ThreadSanitizer
# build goes on while the first tests run, at a lower priority, in the
# time they leave free.
#   LUMATRANS_STAGES=FILE  notes there when each step began and ended (in
#                          seconds from LUMATRANS_STAGES_BEGAN, a date +%s)
set -e
cd "$(dirname "$0")/.."
began=${LUMATRANS_STAGES_BEGAN:-$(date +%s)}
# note NAME BEGAN [ENDED]
note() { [ -z "${LUMATRANS_STAGES:-}" ] || echo "$1 $2 ${3:-$(($(date +%s) - began))} 0" >>"$LUMATRANS_STAGES"; }
scripts/install-deps.sh
jobs=$(nproc)
from=$(($(date +%s) - began))
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMATRANS_SANITIZE=ON >/dev/null
cmake --build build/asan
note "sanitizer:asan-build" "$from"

# The same tests built with ThreadSanitizer (tests/tsan.supp names the only
# races it may skip: inside uninstrumented libraries), without the long
# encoder walks (label "long") for time.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMATRANS_SANITIZE=thread >/dev/null
from=$(($(date +%s) - began))
nice -n 10 ninja -C build/tsan >build/tsan/build.log 2>&1 &
tsan_build=$!
status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build/asan --output-on-failure --timeout 600 -j "$jobs" "$@" || status=$?
note "sanitizer:asan-tests" "$from"
if [ "$status" != 0 ]; then
    kill "$tsan_build" 2>/dev/null || true
    wait "$tsan_build" || true
    exit "$status"
fi
wait "$tsan_build" || { tail -n 40 build/tsan/build.log; exit 1; }
note "sanitizer:tsan-build" "$from" $(($(stat -c %Y build/tsan/build.log) - began))
from=$(($(date +%s) - began))
# gcc's libtsan cannot lay out its shadow memory under some kernels'
# address randomisation ("unexpected memory mapping"): the tests run with
# it turned off.
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom="setarch $(uname -m) -R"
fi
$norandom ctest --test-dir build/tsan --output-on-failure --timeout 600 -j "$jobs" -LE long "$@"
note "sanitizer:tsan-tests" "$from"
