#!/bin/sh
# Makes the Debian package for Debian 12 (scripts/make-deb.sh on this
# machine, into build/package) and for Debian 13 (the same, in the chroot
# of scripts/test-debian13.sh, from its build), and checks each as a new
# user gets it, on a clean system of its release that debootstrap makes once
# under build/roots (each run starts from a fresh copy of it, under
# build/package-test): apt installs the package with what it declares and
# nothing else; the installed program finds all its libraries, prints its
# version and help, and says in one line that there is no display. Only
# then is an Xvfb installed, for the test: the program opens a generated
# clip, a snapshot is taken and the clip converted to Matroska (a driver
# library built on the same release, preloaded, works the dialog), both
# files are checked here with ffprobe, and every file the program had
# mapped must belong to a package that the install had brought. apt purge
# must leave no file of the package. Last, lintian on both packages. Needs
# root (debootstrap, chroot, mounts) and Debian's mirror.
#   PACKAGE_TEST_MIRROR=URL   another Debian mirror
set -e
export LC_ALL=C
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/chroot-common.sh
run_as_root "$0" "$@"
mirror="${PACKAGE_TEST_MIRROR:-http://deb.debian.org/debian}"
mkdir -p "$top/build/package-test"
exec 7>"$top/build/package-test/lock"
flock 7
began=$(date +%s)
release=""
say() { printf '[package%s %4ss] %s\n' "$release" "$(($(date +%s) - began))" "$*"; }
fail() { say "FAILED: $*"; exit 1; }

install_host_tools debootstrap lintian
version=$(grep -m1 '^project(Lumatrans VERSION' CMakeLists.txt | sed 's/.*VERSION \([0-9.]*\).*/\1/')
name="lumatrans_${version}_$(dpkg --print-architecture).deb"

say "building the Debian 12 package"
deb12=$(scripts/make-deb.sh build/package | tail -n 1)
driver12="$top/build/package/liblumatrans_smoke_driver.so"
scripts/build-smoke-driver.sh "$driver12"
say "building the Debian 13 package (in the chroot of scripts/test-debian13.sh)"
LUMATRANS_DEBIAN13_BUILD_ONLY=1 LUMATRANS_DEBIAN13_PACKAGE=1 scripts/test-debian13.sh >"$top/build/package-test/debian13-build.log" 2>&1 ||
    { tail -n 30 "$top/build/package-test/debian13-build.log"; fail "Debian 13 package"; }
deb13="$top/build/debian13/root/src/build/release/$name"
driver13="$top/build/debian13/root/src/build/release/liblumatrans_smoke_driver.so"
for deb in "$deb12" "$deb13"; do
    if [ "$(basename "$deb")" != "$name" ] || [ ! -f "$deb" ]; then
        fail "unexpected package $deb"
    fi
done

# Checks package DEB on a fresh copy of the clean Debian SUITE, with the
# smoke driver DRIVER.
check_package() {
suite=$1 deb=$2 driver=$3
work="$top/build/package-test/$suite"
root="$work/root"
archives="$work/apt-archives"
mkdir -p "$work"

# Takes down what an earlier, interrupted run left mounted.
unmount_all() { unmount_each "$root/var/cache/apt/archives" "$root/dev/shm" "$root/dev" "$root/proc"; }
unmount_all

say "$(basename "$deb"): $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
say "Depends: $(dpkg-deb -f "$deb" Depends)"
if [ ! -e "$top/build/roots/$suite/.lumatrans-made" ]; then
    say "making a clean $suite (debootstrap minbase $suite)"
fi
base=$(clean_debian_root "$suite" "$mirror" "$top/build/roots/$suite.log") || fail "debootstrap"
say "copying the clean system"
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"

trap unmount_all EXIT INT TERM
mount_system "$root"
# Downloaded packages are kept between runs.
mkdir -p "$archives/partial"
mount --bind "$archives" "$root/var/cache/apt/archives"

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
# The chroot is thrown away after the run: dpkg need not sync every file.
apt_get() {
    in_root apt-get -o Dpkg::Options::=--force-unsafe-io "$@"
}

say "apt-get update"
apt_get update -qq
cp "$deb" "$root/tmp/"
say "apt install ./$(basename "$deb")"
in_root dpkg-query -W -f '${Package}\n' | sort >"$work/before.txt"
apt_get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -n 20 "$work/install.log"; fail "apt install"; }
in_root dpkg-query -W -f '${Package}\n' | sort >"$work/declared.txt"
say "installed lumatrans and $(($(comm -13 "$work/before.txt" "$work/declared.txt" | wc -l) - 1)) packages it pulled in"

# With only what the package declared.
if in_root ldd /usr/bin/lumatrans | grep 'not found'; then
    fail "libraries not found"
fi
got=$(in_root lumatrans --version)
[ "$got" = "Lumatrans $version" ] || fail "--version printed '$got'"
say "lumatrans --version: $got"
in_root lumatrans --help >"$work/help.txt" || fail "--help"
say "lumatrans --help: $(wc -l <"$work/help.txt") lines, status 0"
status=0
in_root lumatrans /tmp/none.mp4 >"$work/nodisplay.txt" 2>&1 || status=$?
[ "$status" = 1 ] && [ "$(wc -l <"$work/nodisplay.txt")" = 1 ] ||
    fail "without a display: status $status, '$(cat "$work/nodisplay.txt")'"
say "without a display: status 1, '$(cat "$work/nodisplay.txt")'"

say "installing xvfb for the test"
apt_get install -y -qq --no-install-recommends xvfb >>"$work/install.log" 2>&1 ||
    { tail -n 20 "$work/install.log"; fail "apt install xvfb"; }

smoke="$root/smoke"
mkdir -p "$smoke"
cp "$driver" "$smoke/driver.so"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=frequency=440:duration=4 \
    -c:v mpeg4 -c:a aac "$smoke/clip.mp4"
say "smoke: open, snapshot, convert to Matroska (Xvfb in the chroot)"
# A network namespace of its own: the chroot's X server and the host's
# (abstract sockets) cannot meet.
status=0
unshare --net chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c '
    Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp -noreset >/smoke/xvfb.log 2>&1 &
    x=$!
    i=0
    while [ ! -S /tmp/.X11-unix/X7 ]; do
        i=$((i + 1)); [ $i -lt 300 ] || exit 9
        sleep 0.1
    done
    s=0
    DISPLAY=:7 SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
        LUMATRANS_SMOKE_DIR=/smoke LD_PRELOAD=/smoke/driver.so \
        timeout 300 lumatrans /smoke/clip.mp4 >/smoke/program.log 2>&1 || s=$?
    kill $x
    wait $x || true
    exit $s' || status=$?
sed 's/^/    driver: /' "$smoke/driver.log" 2>/dev/null || true
[ "$status" = 0 ] && [ "$(tail -n 1 "$smoke/driver.log")" = done ] ||
    { cat "$smoke/program.log"; fail "smoke run ended with status $status"; }

# The snapshot, under the name the dialog proposed (its date and time): a
# PNG showing the clip's colours (the idle picture and the watermark are
# black and white).
png=$(ls "$smoke"/*.png)
echo "$png" | grep -Eq '/[0-9]{14}\.png$' || fail "snapshot named $png"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$png")" = png ] || fail "snapshot is no PNG"
sat=$(ffprobe -v error -f lavfi -i "movie=$png,signalstats" -show_entries frame_tags=lavfi.signalstats.SATMAX -of csv=p=0)
size=$(ffprobe -v error -show_entries stream=width,height -of csv=s=x:p=0 "$png")
[ "${sat%.*}" -gt 40 ] || fail "snapshot shows no colour (saturation $sat)"
say "snapshot: PNG $size, saturation up to $sat"
# The converted file: Matroska with one video and one audio stream, as long
# as the clip, decoding without errors.
out="$smoke/clip_new_0.mkv"
[ -f "$out" ] || fail "no $out"
format=$(ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 "$out")
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$out" | sort | tr '\n' ' ')
inlen=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$smoke/clip.mp4")
outlen=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
errors=$(ffmpeg -nostdin -v error -i "$out" -f null - 2>&1 | wc -l)
case "$format" in matroska*) ;; *) fail "converted file is $format" ;; esac
[ "$streams" = "audio video " ] || fail "converted streams: $streams"
awk -v a="$inlen" -v b="$outlen" 'BEGIN { d = a - b; exit !(d < 0.5 && d > -0.5) }' ||
    fail "converted file lasts $outlen s, the clip $inlen s"
[ "$errors" = 0 ] || fail "the converted file does not decode cleanly"
say "converted: $format, streams: $streams, $outlen s (clip $inlen s), decodes cleanly"

# Everything the program mapped (libraries, plugins, fonts) came with the
# package's own install, none with the Xvfb installed for the test. One
# query for all owners; Debian 12 registers many libraries under /lib.
awk '$6 ~ /^\// { print $6 }' "$smoke/maps.txt" | sort -u >"$work/mapped.txt"
grep -q '/platforms/libqxcb\.so$' "$work/mapped.txt" || fail "the X11 platform plugin was not loaded"
sed 's,^/usr/lib/,/lib/,' "$work/mapped.txt" | cat "$work/mapped.txt" - | sort -u >"$root/tmp/paths.txt"
in_root sh -c 'xargs dpkg-query -S </tmp/paths.txt 2>/dev/null' | grep -v '^diversion' >"$work/owners.txt" || true
strangers=$(awk -F': ' 'NR == FNR { ok[$1]; next }
    { n = split($1, pkgs, ", "); for (i = 1; i <= n; i++) { p = pkgs[i]; sub(/:.*/, "", p); if (!(p in ok)) print p " (" $2 ")" } }' \
    "$work/declared.txt" "$work/owners.txt")
[ -z "$strangers" ] || fail "the program used files of packages it does not declare: $strangers"
say "the program mapped $(wc -l <"$work/mapped.txt") files ($(wc -l <"$work/owners.txt") of packages), all from its own install"

say "apt purge lumatrans"
in_root dpkg-query -L lumatrans >"$work/files.txt"
apt_get purge -y -qq lumatrans >>"$work/install.log" 2>&1 || fail "apt purge"
state=$(in_root dpkg-query -W -f '${db:Status-Status}' lumatrans 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after purge lumatrans is $state"
left=""
while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    if [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then
        continue
    fi
    left="$left $path"
done <"$work/files.txt"
[ -z "$left" ] || fail "left after purge:$left"
say "purged: none of its $(wc -l <"$work/files.txt") paths left but directories of other packages"

unmount_all
trap - EXIT INT TERM
rm -rf --one-file-system "$root"

}

release=" 12"
check_package bookworm "$deb12" "$driver12"
release=" 13"
check_package trixie "$deb13" "$driver13"
release=""

# Each package is checked by the lintian of its release: Debian 12's here
# (as a user: lintian advises against root), Debian 13's in the chroot that
# made the package.
lint=$(mktemp -d)
cp "$deb12" "$lint/"
chmod -R a+rX "$lint"
runuser -u nobody -- env HOME="$lint" lintian --display-info "$lint/$name" >"$top/build/package-test/lintian-12.txt" 2>&1 || true
rm -rf "$lint"
lintian --version >"$top/build/package-test/lintian-12.version"
cp "$top/build/debian13/root/src/build/release/lintian.txt" "$top/build/package-test/lintian-13.txt"
cp "$top/build/debian13/root/src/build/release/lintian-version.txt" "$top/build/package-test/lintian-13.version"
for r in 12 13; do
    say "$(cat "$top/build/package-test/lintian-$r.version") on the Debian $r package:"
    sed 's/^/    /' "$top/build/package-test/lintian-$r.txt"
    if grep -q '^E:' "$top/build/package-test/lintian-$r.txt"; then
        fail "lintian errors in the Debian $r package"
    fi
done
say "passed"
