#!/usr/bin/env bash
# Makes doc/preview.png, the README's picture: tobik on a 1280x720 screen
# beside tobik in a host's 300x200 preview window, both on the birthday
# and each a moment after it starts, under Xvfb. Needs a build with the
# tests (for the host-window probe), Xvfb, libfaketime and ImageMagick:
#   bash scripts/preview-picture.sh build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tobik=$build/tobik
host=$build/tests/x11/tobik_host_window
faketime_lib=$(find /usr/lib -name libfaketime.so.1 -print -quit)
[ -x "$tobik" ] && [ -x "$host" ] && [ -n "$faketime_lib" ] ||
    { echo "preview-picture.sh: build $build with the tests, and install faketime" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # libfaketime's files, named after the process it is preloaded into:
    # a killed one leaves them.
    for pid in "${pids[@]}"; do rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"; done
    rm -rf "$work"
}
trap cleanup EXIT
birthday=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=@$(date +%Y)-07-10 12:00:00" NO_FAKE_STAT=1)

. scripts/xvfb.sh
start_xvfb 1280x720
pids+=("$xvfb_pid")

# The full screen.
"${birthday[@]}" "$tobik" &
pids+=($!)
sleep 1.5
import -window root "$work/full.png"
kill "${pids[-1]}"

# The preview: the host's window at the top-left corner of the screen.
coproc HOST { "$host" 300 200; }
pids+=("$HOST_PID")
read -r id _ <&"${HOST[0]}"
"${birthday[@]}" "$tobik" -window-id "$id" &
pids+=($!)
sleep 1.5
import -window root -crop 300x200+0+0 +repage "$work/preview.png"

convert \( "$work/full.png" -resize 640x360 -bordercolor '#808080' -border 2 \) \
    \( "$work/preview.png" -bordercolor '#808080' -border 2 \) \
    -background white -gravity north -splice 0x0 +smush 24 -bordercolor white -border 12 \
    doc/preview.png
echo "doc/preview.png"
