#!/usr/bin/env bash
# Runs the real tobik on an accelerated clock (libfaketime's speed-up) and
# reports its RSS, open files and threads at the start, every SAMPLE
# seconds and at the end. With the defaults, 5 minutes at x10 are 50
# minutes of walking at 1920x1080 under Xvfb.
#
#   bash bench/run-accelerated.sh BUILD [x11|wayland]
#
# Environment (all optional):
#   MINUTES   real minutes to run (default 5; 0.5 for a short check)
#   SPEED     clock speed-up (default 10)
#   START     faked start time (default "2026-12-22 12:00:00")
#   SIZE      screen size (default 1920x1080)
#   SAMPLE    seconds between samples (default 10)
#   WRAP      a command to run tobik under, e.g. "valgrind --tool=massif
#             --massif-out-file=/tmp/m.out" or "heaptrack -o /tmp/h"
#   SWAY_USER user to run sway as for wayland (sway refuses root; default
#             nobody when run as root)
# The pointer is parked in the bottom-right corner before tobik starts; the
# one movement a window system may report as the window appears counts, but
# nothing else moves it, so tobik runs to the end and is stopped with
# SIGTERM.
set -euo pipefail
build=${1:-build-bench}
backend=${2:-x11}
minutes=${MINUTES:-5}
speed=${SPEED:-10}
start=${START:-2026-12-22 12:00:00}
size=${SIZE:-1920x1080}
sample=${SAMPLE:-10}
wrap=${WRAP:-}
tobik=$(realpath "$build/tobik")
[ -x "$tobik" ] || { echo "no $build/tobik: build it first" >&2; exit 2; }
# A WRAP runs the real program itself: a tool that does not follow exec
# would otherwise see only the launcher, which execs it.
if [ -n "$wrap" ]; then
    tobik=$(realpath "$build/libexec/tobik/tobik")
fi
lib=""
for d in /usr/lib/x86_64-linux-gnu/faketime /usr/lib/faketime /usr/lib64/faketime; do
    [ -f "$d/libfaketime.so.1" ] && lib=$d/libfaketime.so.1 && break
done
[ -n "$lib" ] || { echo "libfaketime not found (Debian package faketime)" >&2; exit 2; }
w=${size%x*}
h=${size#*x}
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')

work=$(mktemp -d)
chmod 755 "$work"
server_pid=""
tobik_pid=""
cleanup() {
    [ -n "$tobik_pid" ] && kill "$tobik_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    # libfaketime's files, named after the process it is preloaded into,
    # which tobik's _exit leaves.
    local p
    for p in ${pid:-} $tobik_pid; do
        rm -f "/dev/shm/faketime_shm_$p" "/dev/shm/sem.faketime_sem_$p"
    done
    rm -rf "$work"
}
trap cleanup EXIT

env_run=(env -u WAYLAND_DISPLAY -u DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled:)
case $backend in
x11)
    exec 3> >(cat >"$work/display")
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" >/dev/null 2>&1 &
    server_pid=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=":$(cat "$work/display")"
    env_run+=(DISPLAY="$display")
    DISPLAY=$display timeout 5 xdotool mousemove $((w - 1)) $((h - 1))
    ;;
wayland)
    user=${SWAY_USER:-}
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        user=${user:-nobody}
        as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
    fi
    runtime=$work/run
    mkdir -m 700 "$runtime"
    [ -n "$user" ] && chown "$user" "$runtime"
    printf 'output * mode %s\nseat * hide_cursor 0\n' "$size" >"$work/sway.conf"
    chmod 644 "$work/sway.conf"
    "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_RUNTIME_DIR="$runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 50); do
        socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' 2>/dev/null | head -1)
        [ -n "$socket" ] && break
        sleep 0.1
    done
    [ -n "$socket" ] || { echo "sway did not start:" >&2; cat "$work/sway.log" >&2; exit 77; }
    env_run=("${as_user[@]}" "${env_run[@]}" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$(basename "$socket")")
    ;;
*)
    echo "backend: x11 or wayland" >&2
    exit 2
    ;;
esac

# shellcheck disable=SC2086 # WRAP is a command line
"${env_run[@]}" LD_PRELOAD="$lib" FAKETIME="@$start x$speed" FAKETIME_NO_CACHE=1 NO_FAKE_STAT=1 \
    $wrap "$tobik" >"$work/out" 2>&1 &
tobik_pid=$!
# Under a WRAP the process that matters is the one that runs tobik's code;
# valgrind execs it in place, heaptrack starts it as a child.
sleep 2
pid=$tobik_pid
child=$(pgrep -n -P "$tobik_pid" 2>/dev/null || true)
[ -n "$child" ] && [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$tobik" ] && pid=$child

row() { # elapsed, RSS kB, anonymous RSS kB, open files, threads, wake-ups
    local t=$1
    [ -d "/proc/$pid" ] || return 1
    local rss anon fds threads wakeups
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    anon=$(awk '/^RssAnon/ { print $2 }' "/proc/$pid/status")
    threads=$(awk '/^Threads/ { print $2 }' "/proc/$pid/status")
    wakeups=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    printf '%8s %10s %10s %8s %8s %8s %9s\n' "$t" "$((t * speed))" "$rss" "$anon" "$fds" "$threads" "$wakeups"
}
echo "tobik on $backend at $size, clock x$speed from $start, $seconds s (= $((seconds * speed)) s of walking)"
printf '%8s %10s %10s %8s %8s %8s %9s\n' real_s walked_s rss_kB anon_kB files threads wakeups
row 0 | tee "$work/first"
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
    step=$((seconds - elapsed < sample ? seconds - elapsed : sample))
    sleep "$step"
    elapsed=$((elapsed + step))
    row "$elapsed" | tee "$work/last" || { echo "tobik ended early:" >&2; cat "$work/out" >&2; exit 1; }
done
kill -TERM "$tobik_pid"
status=0
wait "$tobik_pid" || status=$?
tobik_pid=""
read -r _ _ rss0 anon0 fds0 thr0 wake0 <"$work/first"
read -r _ _ rss1 anon1 fds1 thr1 wake1 <"$work/last"
echo "start: RSS $rss0 kB, anon $anon0 kB, $fds0 open files, $thr0 threads"
echo "end:   RSS $rss1 kB, anon $anon1 kB, $fds1 open files, $thr1 threads"
# Wake-ups follow the ticks (one or two each), so their rate tells whether
# the clock really ran fast: about SPEED times the rate at SPEED=1.
echo "RSS grew $((rss1 - rss0)) kB; $(( (wake1 - wake0) / (seconds > 0 ? seconds : 1) )) wake-ups a second; exit status $status after SIGTERM"
