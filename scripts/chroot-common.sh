# Shared by the scripts that test in a Debian chroot (sourced, not run,
# with top set to the working tree).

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
# Two runs that make the same one take turns.
make_debian_root() (
    suite=$1 dir=$2 from=$3 log=${4:-}
    mkdir -p "$(dirname "$dir")"
    exec 9>"$dir.lock"
    flock 9
    [ -e "$dir/.lumatrans-made" ] && exit 0
    rm -rf --one-file-system "$dir"
    mkdir -p "$dir"
    if [ -n "$log" ]; then
        debootstrap --variant=minbase "$suite" "$dir" "$from" >"$log" 2>&1 || { tail -n 20 "$log"; exit 1; }
    else
        debootstrap --variant=minbase "$suite" "$dir" "$from" || exit 1
    fi
    # No service starts inside the chroot while packages install.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d" || exit 1
    chmod 755 "$dir/usr/sbin/policy-rc.d" || exit 1
    touch "$dir/.lumatrans-made"
)

# The clean Debian SUITE that the chroots start from: made once under
# build/roots/SUITE by make_debian_root (from MIRROR, its output to LOG when
# given) and never changed after, so that one debootstrap serves both the
# chroot that builds and tests and the clean system the package is
# installed on. Prints its path.
clean_debian_root() {
    base="$top/build/roots/$1"
    make_debian_root "$1" "$base" "$2" "${3:-}" >&2 || return 1
    echo "$base"
}

# Copies the clean Debian SUITE (see clean_debian_root) to DIR, unless a
# finished copy is there already.
copy_clean_root() {
    suite=$1 dir=$2 from=$3 log=${4:-}
    [ -e "$dir/.lumatrans-made" ] && return 0
    base=$(clean_debian_root "$suite" "$from" "$log") || return 1
    rm -rf --one-file-system "$dir" "$dir.part"
    mkdir -p "$(dirname "$dir")"
    cp -a "$base" "$dir.part"
    mv "$dir.part" "$dir"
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
