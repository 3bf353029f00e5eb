#!/usr/bin/env bash
# Runs, for each screen size (1920x1080, 3840x2160), for SECONDS_TO_RUN (30)
# seconds each: a headless sway alone, then tobik under it and, at the same
# time under a second sway of that size, the reference client
# (bench/wl_reference.c: the same visible work with nothing else); prints
# CPU of the client and of its sway, wake-ups per tick, threads, peak RSS,
# and tobik's time from exec to its first frame, with ratios to the
# reference client; then, under a sway of two outputs of that size, tobik
# again (the scene on one, a black cover on the other), with its ratios to
# tobik on one output. Needs a build with -DTOBIK_BENCH=ON:
#   cmake -S . -B build-bench -DTOBIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-bench -j && bash bench/run-wayland.sh build-bench
# As root, sway and the clients run as `nobody` (sway refuses root).
set -euo pipefail
build=${1:-build-bench}
seconds=${SECONDS_TO_RUN:-30}
. "$(dirname "$0")/common.sh"
need_build "$build" "$build/tobik" "$build/bench/tobik_wl_reference"
make_work
chmod 755 "$work"

. "$(dirname "$0")/../scripts/as_nobody.sh"
copy_programs "$build" "$work"

cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# measure SWAY_PID ENV CMD... [-- SWAY_PID ENV CMD...] runs the clients at
# the same time, each under its own sway with the environment in the array
# named ENV, and prints a line for each: "client_cpu_ns sway_cpu_ns wakeups
# threads hwm_kb" over the steady part (from 2 s in to the end), then
# "client_cpu_ns sway_cpu_ns" from 1 s to 6 s: 25 ticks before any lap can
# come (the character needs at least 30 steps to reach the bottom), so with
# none of tobik's character changes in them.
measure() {
    local -a sways pids cmd c0 s0 c1 s1 v1 c6 s6 c2 s2 v2 threads hwm
    local n=0 i
    while [ $# -gt 0 ]; do
        sways[n]=$1
        local -n env_of=$2
        shift 2
        cmd=()
        while [ $# -gt 0 ] && [ "$1" != -- ]; do cmd+=("$1"); shift; done
        [ $# -gt 0 ] && shift
        env -i "${env_of[@]}" "${cmd[@]}" &
        pids[n]=$!
        unset -n env_of
        n=$((n + 1))
    done
    sleep 1
    for ((i = 0; i < n; i++)); do c0[i]=$(cpu_ns "${pids[i]}") s0[i]=$(cpu_ns "${sways[i]}"); done
    sleep 1
    for ((i = 0; i < n; i++)); do
        c1[i]=$(cpu_ns "${pids[i]}") s1[i]=$(cpu_ns "${sways[i]}")
        v1[i]=$(field "${pids[i]}" voluntary_ctxt_switches)
    done
    sleep 4
    for ((i = 0; i < n; i++)); do c6[i]=$(cpu_ns "${pids[i]}") s6[i]=$(cpu_ns "${sways[i]}"); done
    sleep "$((seconds - 6))"
    for ((i = 0; i < n; i++)); do
        c2[i]=$(cpu_ns "${pids[i]}") s2[i]=$(cpu_ns "${sways[i]}")
        v2[i]=$(field "${pids[i]}" voluntary_ctxt_switches)
        threads[i]=$(field "${pids[i]}" Threads) hwm[i]=$(field "${pids[i]}" VmHWM)
    done
    for ((i = 0; i < n; i++)); do
        kill "${pids[i]}"
        wait "${pids[i]}" 2>/dev/null || true
        echo "$((c2[i] - c1[i])) $((s2[i] - s1[i])) $((v2[i] - v1[i])) ${threads[i]} ${hwm[i]}" \
            "$((c6[i] - c0[i])) $((s6[i] - s0[i]))"
    done
}

for size in 1920x1080 3840x2160; do
    w=${size%x*}
    h=${size#*x}
    # Two sways of this size: the reference client under one, tobik under
    # the other, at the same time, so that both see the machine alike.
    start_sway "$size" 1 -reference
    server_pid=$sway_pid reference_env=("${client_env[@]}")
    start_sway "$size" 1

    s1=$(cpu_ns "$sway_pid")
    sleep "$((seconds - 2))"
    s2=$(cpu_ns "$sway_pid")
    idle=$((s2 - s1))

    {
        read -r rc rs rv rt rh rc5 rs5
        read -r tc ts tv tt th tc5 ts5
    } < <(measure "$server_pid" reference_env "${drop[@]}" "$work/tobik_wl_reference" -- \
        "$sway_pid" client_env "${drop[@]}" "$work/tobik")
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""

    # First frame: libwayland's log stamps each request with the wall
    # clock's microseconds, modulo 2^32, shown as milliseconds; the first
    # commit after a frame buffer of the screen's size was attached to the
    # window's surface (the first buffer of that size is the black one it
    # shows before, at scale 1).
    firsts=()
    for _ in 1 2 3 4 5; do
        t0=$(date +%s%N)
        env -i "${client_env[@]}" WAYLAND_DEBUG=client "${drop[@]}" "$work/tobik" 2>"$work/debug" &
        pid=$!
        sleep 1
        kill "$pid"; wait "$pid" 2>/dev/null || true
        first=$(awk -v t0="$t0" -v size="$w, $h," '
            !surface && match($0, /create_surface\(new id wl_surface@[0-9]+/) {
                surface = substr($0, RSTART + 22, RLENGTH - 22) }
            match($0, /create_buffer\(new id wl_buffer@[0-9]+, [0-9]+, /) && index($0, size) &&
                sized++ {
                id = substr($0, RSTART + 21); sub(/,.*/, "", id); frame[id] = 1 }
            surface && match($0, /\.attach\(wl_buffer@[0-9]+/) && index($0, surface ".attach") {
                id = substr($0, RSTART + 8, RLENGTH - 8); if (id in frame) a = 1 }
            a && index($0, surface ".commit()") {
                ms = substr($0, index($0, "[") + 1) + 0
                start = ((t0 / 1000) % 4294967296) / 1000; d = ms - start
                if (d < 0) d += 4294967.296
                printf "%.1f", d; exit }' "$work/debug")
        firsts+=("$first")
    done
    first_median=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)

    awk -v size="$size" -v w="$w" -v h="$h" -v s="$seconds" -v idle="$idle" \
        -v rc="$rc" -v rs="$rs" -v rv="$rv" -v rt="$rt" -v rh="$rh" \
        -v tc="$tc" -v ts="$ts" -v tv="$tv" -v tt="$tt" -v th="$th" \
        -v rc5="$rc5" -v rs5="$rs5" -v tc5="$tc5" -v ts5="$ts5" \
        -v first="$first_median" -v firsts="${firsts[*]}" 'BEGIN {
        span = s - 2; ticks = span * 1000 / 200
        pct = 100 / (span * 1e9)
        bufs = 2 * w * h * 4 / 1048576
        printf "%s, %d s of steady state per run:\n", size, span
        printf "  sway alone        %.3f %% of a core\n", idle * pct * span / (s - 2)
        printf "  reference client  %.3f %% (%.1f us per tick), sway beside it %.3f %%, %.2f wake-ups per tick, %d thread(s), peak RSS %.1f MB\n", rc * pct, rc / ticks / 1000, rs * pct, rv / ticks, rt, rh / 1024
        printf "  tobik             %.3f %% (%.1f us per tick), sway beside it %.3f %%, %.2f wake-ups per tick, %d thread(s), peak RSS %.1f MB (two buffers %.1f MB)\n", tc * pct, tc / ticks / 1000, ts * pct, tv / ticks, tt, th / 1024, bufs
        printf "  ratios            tobik / reference CPU %.2f; sway with tobik / sway with reference %.2f\n", tc / rc, ts / rs
        printf "  1 s to 6 s        (25 ticks, no lap yet) reference %.1f us per tick, tobik %.1f us: %.2f; sway beside them %.1f and %.1f us: %.2f\n", rc5 / 25000, tc5 / 25000, tc5 / rc5, rs5 / 25000, ts5 / 25000, ts5 / rs5
        printf "  first frame       %s ms after exec (median of 5: %s)\n", first, firsts
    }'
    stop_sway

    # Two outputs: the cover is drawn once, so tobik's cost per tick and
    # its memory should be those of one output.
    start_sway "$size" 2
    read -r dc ds dv dt dh dc5 ds5 < <(measure "$sway_pid" client_env "${drop[@]}" "$work/tobik")
    awk -v s="$seconds" -v tc="$tc" -v th="$th" -v dc="$dc" -v ds="$ds" -v dv="$dv" -v dt="$dt" \
        -v dh="$dh" -v tc5="$tc5" -v dc5="$dc5" 'BEGIN {
        span = s - 2; ticks = span * 1000 / 200
        pct = 100 / (span * 1e9)
        printf "  two outputs       tobik %.3f %% (%.1f us per tick), sway beside it %.3f %%, %.2f wake-ups per tick, %d thread(s), peak RSS %.1f MB\n", dc * pct, dc / ticks / 1000, ds * pct, dv / ticks, dt, dh / 1024
        printf "  two / one output  CPU %.2f (1 s to 6 s: %.2f), peak RSS %+.1f MB\n", dc / tc, dc5 / tc5, (dh - th) / 1024
    }'
    stop_sway
done
