#!/usr/bin/env bash
# Installs from Debian what building and running tobik needs; with --test,
# also everything the tests, the benchmarks and the package checks need.
# Safe to run again: it only installs what is missing. Installing needs
# root: run it as root, or as a user who may use sudo.
set -euo pipefail

# Building and running tobik (libjpeg62-turbo-dev only for building: the
# pictures are decoded at build time).
run_packages=(
    cmake g++ make pkg-config
    libpixman-1-dev libfreetype-dev libharfbuzz-dev libjpeg62-turbo-dev libfontconfig-dev
    fonts-liberation2 fonts-dejavu-core
    libxkbcommon-dev libxkbcommon-x11-dev libwayland-dev wayland-protocols
    libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xkb-dev libxcb-cursor-dev
    libxcb-composite0-dev libxcb-xfixes0-dev
)

# The tests (scripts/test.sh) and the benchmarks.
test_packages=(
    clang-format python3 procps libgtest-dev libbenchmark-dev
    # end-to-end tests and measurements
    xvfb xdotool x11-utils x11-xserver-utils x11-xkb-utils icewm picom libxfixes-dev libxdamage-dev libx11-dev libxcb-screensaver0-dev faketime imagemagick time
    sway grim wtype weston cage
    # Xorg's dummy driver: two real heads for the X11 and Windows runs with
    # several monitors
    xserver-xorg-core xserver-xorg-video-dummy
    valgrind heaptrack
    # Windows program file and its checks
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 python3-pefile wine wine64 fonts-wine
    # the installed files, the Debian package, and the screen-saver hosts
    dpkg-dev file lintian man-db desktop-file-utils xautolock swayidle xscreensaver xsecurelock
    dbus-bin libglib2.0-bin strace
)
# Without what they recommend: mate-screensaver's and KWin's would bring the
# whole MATE and KDE Plasma desktops. KWin's fake-input protocol is for the
# test's key press, swaybg paints a wallpaper, python3-dbus takes KWin's
# screenshots.
test_packages_alone=(mate-screensaver kwin-wayland plasma-wayland-protocols swaybg python3-dbus)

packages=("${run_packages[@]}")
alone=()
case "${1:-}" in
    --test) packages+=("${test_packages[@]}"); alone+=("${test_packages_alone[@]}") ;;
    "") ;;
    *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
missing_alone=()
for p in "${alone[@]}"; do
    installed "$p" || missing_alone+=("$p")
done
all_missing=("${missing[@]}" "${missing_alone[@]}")
if [ ${#all_missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps.sh: run it as root or as a user with sudo to install: ${all_missing[*]}" >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "installing: ${all_missing[*]}"
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
if [ ${#missing_alone[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_alone[@]}"
fi
