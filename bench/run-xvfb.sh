#!/usr/bin/env bash
# Runs tobik for 30 s under Xvfb at 1920x1080 and 3840x2160 and prints what
# it costs: CPU seconds of tobik and of the X server, wake-ups (voluntary
# context switches) per tick, peak RSS, and the time from exec to the first
# frame (median of 5 starts). Needs a build with -DTOBIK_BENCH=ON:
#   cmake -S . -B build-bench -DTOBIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-bench -j && bash bench/run-xvfb.sh build-bench
set -euo pipefail
build=${1:-build-bench}
seconds=${SECONDS_TO_RUN:-30}
tobik=$build/tobik
probe=$build/bench/tobik_frame_probe
[ -x "$tobik" ] && [ -x "$probe" ] || { echo "build $build with -DTOBIK_BENCH=ON first" >&2; exit 2; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cpu_ns() { # CPU time a process has used so far, in nanoseconds
    awk '{ print $1 }' "/proc/$1/schedstat"
}
wakeups() { # voluntary context switches so far
    awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"
}

for size in 1920x1080 3840x2160; do
    w=${size%x*}
    h=${size#*x}
    exec 3> >(cat >"$work/display")
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    timeout 5 xdotool mousemove $((w - 1)) $((h - 1))

    firsts=()
    for _ in 1 2 3 4 5; do
        read -r mapped first _ < <("$probe" 0 "$tobik")
        firsts+=("$first")
        sleep 0.2
        timeout 5 xdotool key a
        sleep 0.2
    done
    first_median=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)

    # Whole-process figures from /usr/bin/time; tobik's and the server's CPU
    # and tobik's wake-ups also sampled 1 s and 6 s in. No lap can come that
    # early (the character needs at least 30 steps to reach the bottom), so
    # those 5 s are exactly 25 ticks of 200 ms.
    /usr/bin/time -v -o "$work/time" timeout -s TERM "$seconds" "$tobik" &
    time_pid=$!
    sleep 1
    tobik_pid=$(pgrep -n -x tobik)
    t1=$(cpu_ns "$tobik_pid")
    x1=$(cpu_ns "$xvfb_pid")
    v1=$(wakeups "$tobik_pid")
    sleep 5
    v6=$(wakeups "$tobik_pid")
    wait "$time_pid" || true
    x2=$(cpu_ns "$xvfb_pid")
    user=$(awk -F': ' '/User time/ { print $2 }' "$work/time")
    sys=$(awk -F': ' '/System time/ { print $2 }' "$work/time")
    vcs=$(awk -F': ' '/Voluntary context switches/ { print $2 }' "$work/time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    awk -v size="$size" -v w="$w" -v h="$h" -v s="$seconds" -v u="$user" -v sy="$sys" \
        -v t1="$t1" -v x1="$x1" -v x2="$x2" -v vcs="$vcs" -v v1="$v1" -v v6="$v6" -v rss="$rss" \
        -v first="$first_median" -v firsts="${firsts[*]}" 'BEGIN {
        cpu = u + sy; start = t1 / 1e9; steady = cpu - start; xcpu = (x2 - x1) / 1e9
        surface = w * h * 4 / 1048576
        printf "%s, %d s:\n", size, s
        printf "  tobik CPU      %.2f s (%.3f %% of one core); first second %.3f s, after it %.3f %%\n", cpu, 100 * cpu / s, start, 100 * steady / (s - 1)
        printf "  X server CPU   %.3f s after the first second (%.3f %% of one core)\n", xcpu, 100 * xcpu / (s - 1)
        printf "  wake-ups       %.2f per tick (25 ticks from 1 s to 6 s); %d in the whole run\n", (v6 - v1) / 25, vcs
        printf "  peak RSS       %.1f MB (window surface %.1f MB, target %.1f MB)\n", rss / 1024, surface, surface + 25
        printf "  first frame    %.1f ms after exec (median; runs: %s)\n", first, firsts
    }'
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rm -f "$work/display"
done
