# Shared by the scripts that test in a Debian chroot (sourced, not run).

# Runs the script again as root (debootstrap, chroot and mounts need it):
# call as run_as_root "$0" "$@".
run_as_root() {
    [ "$(id -u)" -eq 0 ] || exec sudo "$@"
}

# Installs the host tools named that are missing.
install_host_tools() {
    missing=""
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing="$missing $tool"
    done
    if [ -n "$missing" ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        # shellcheck disable=SC2086 # one word a tool
        apt-get install -y -qq --no-install-recommends $missing
    fi
}

# Makes a minimal Debian SUITE at DIR from MIRROR, unless a finished one is
# there (a directory without the mark is a half-made one: it starts again).
# Output goes to LOG when one is given.
make_debian_root() {
    suite=$1 dir=$2 from=$3 log=${4:-}
    [ -e "$dir/.lumatrans-made" ] && return 0
    rm -rf --one-file-system "$dir"
    mkdir -p "$dir"
    if [ -n "$log" ]; then
        debootstrap --variant=minbase "$suite" "$dir" "$from" >"$log" 2>&1 || { tail -n 20 "$log"; return 1; }
    else
        debootstrap --variant=minbase "$suite" "$dir" "$from"
    fi
    # No service starts inside the chroot while packages install.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod 755 "$dir/usr/sbin/policy-rc.d"
    touch "$dir/.lumatrans-made"
}

# Takes down the mounts named, in the order given (innermost first), also
# those an earlier, interrupted run left behind.
unmount_each() {
    for m in "$@"; do
        while mountpoint -q "$m" 2>/dev/null; do
            umount "$m" 2>/dev/null || umount -l "$m"
        done
    done
}

# What a build or a program inside ROOT needs mounted.
mount_system() {
    mount -t proc proc "$1/proc"
    mount --bind /dev "$1/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$1/dev/shm"
}
