#!/usr/bin/env bash
# Regenerates the shipped art (title.jpg, robot.jpg, wizard.jpg, window.ico, pointer.ico and
# contact-sheet.png) from the SVG sources in src/. Installs its Debian tools if missing.
# The output is deterministic: running it again reproduces the committed files byte for byte.
set -euo pipefail
cd "$(dirname "$0")"

packages=(librsvg2-bin libjpeg-turbo-progs icoutils python3 fonts-liberation2)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { # svg width height png
    rsvg-convert --width "$2" --height "$3" --output "$4" "$1"
}

# Quality 100 with no chroma subsampling keeps the ringing next to the black background to a
# few levels (at 95 it reached 14).
jpeg() { # name width height
    render "src/$1.svg" "$2" "$3" "$work/$1.png"
    "$python" tools/artkit.py ppm "$work/$1.png" "$work/$1.ppm"
    cjpeg -quality 100 -sample 1x1 -baseline -optimize -outfile "$1.jpg" "$work/$1.ppm"
}

jpeg title 76 128
jpeg robot 83 133
jpeg wizard 83 129

render src/window-icon.svg 32 32 "$work/window-icon.png"
"$python" tools/artkit.py window-ico "$work/window-icon.png" window.ico

render src/pointer-head.svg 48 48 "$work/pointer-head.png"
"$python" tools/artkit.py pointer-ico "$work/pointer-head.png" pointer.ico

"$python" tools/artkit.py contact-sheet contact-sheet.png .

icotool -l window.ico
icotool -l pointer.ico
