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

cpu_seconds() { # utime + stime of a process, in seconds
    awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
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

    x0=$(cpu_seconds "$xvfb_pid")
    read -r _ _ frames < <("$probe" $((seconds + 1)) \
        /usr/bin/time -v -o "$work/time" timeout -s TERM "$seconds" "$tobik")
    x1=$(cpu_seconds "$xvfb_pid")
    user=$(awk -F': ' '/User time/ { print $2 }' "$work/time")
    sys=$(awk -F': ' '/System time/ { print $2 }' "$work/time")
    vcs=$(awk -F': ' '/Voluntary context switches/ { print $2 }' "$work/time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    awk -v size="$size" -v w="$w" -v h="$h" -v s="$seconds" -v u="$user" -v sy="$sys" \
        -v x0="$x0" -v x1="$x1" -v vcs="$vcs" -v frames="$frames" -v rss="$rss" \
        -v first="$first_median" -v firsts="${firsts[*]}" 'BEGIN {
        cpu = u + sy; xcpu = x1 - x0; surface = w * h * 4 / 1048576
        printf "%s: %d s, %d ticks\n", size, s, frames
        printf "  tobik CPU      %.2f s (%.3f %% of one core)\n", cpu, 100 * cpu / s
        printf "  X server CPU   %.2f s (%.3f %% of one core)\n", xcpu, 100 * xcpu / s
        printf "  wake-ups       %d voluntary context switches, %.2f per tick\n", vcs, vcs / frames
        printf "  peak RSS       %.1f MB (window surface %.1f MB, target %.1f MB)\n", rss / 1024, surface, surface + 25
        printf "  first frame    %.1f ms after exec (median; runs: %s)\n", first, firsts
    }'
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rm -f "$work/display"
done
