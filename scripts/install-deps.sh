#!/usr/bin/env bash
# Installs from Debian what building, running and testing tobik needs.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config clang-format python3 procps
    libgtest-dev libbenchmark-dev
    # Linux desktop program
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfontconfig-dev libxrandr-dev fonts-liberation2
    libxkbcommon-dev libxkbcommon-x11-dev libwayland-dev wayland-protocols
    libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xkb-dev libxcb-cursor-dev
    # end-to-end tests and measurements
    xvfb xdotool x11-utils x11-xserver-utils icewm libxfixes-dev libxdamage-dev libx11-dev faketime imagemagick time
    sway grim wtype
    valgrind heaptrack
    # Windows program file and its checks
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 python3-pefile wine wine64 fonts-wine
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
