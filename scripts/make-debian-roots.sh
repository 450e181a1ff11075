#!/bin/sh
# Makes the clean Debian systems named (bookworm, trixie) under build/roots,
# those not made yet, side by side (debootstrap minbase; mostly waiting
# for the mirror). The chroot tests start from copies of them. Needs root
# and Debian's mirror.
#   DEBIAN_MIRROR=URL   another Debian mirror
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/chroot-common.sh
run_as_root "$0" "$@"
install_host_tools debootstrap
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
pids=""
for suite in "$@"; do
    clean_debian_root "$suite" "$mirror" "$top/build/roots/$suite.log" >/dev/null &
    pids="$pids $!"
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
exit $status
