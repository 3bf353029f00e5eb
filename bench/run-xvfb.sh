#!/usr/bin/env bash
# Runs tobik for 30 s under Xvfb at 1920x1080 and 3840x2160 and prints what
# it costs: CPU seconds of tobik and of the X server, wake-ups (voluntary
# context switches) per tick, the X server's page faults, peak RSS, and the
# time from exec to the first frame (median of 5 starts). At the same time,
# on a second Xvfb of the same size, the reference client (bench/ref_client.c:
# the same visible work per 200 ms tick from server-side pixmaps) is measured
# alike, so that both see the machine in the same state (one after the other,
# the reference's own figure moved 2x between runs), and the ratios printed:
# per tick over 25 ticks before any lap (1 s to 6 s), and over the rest of
# the run with its laps (1 s to the end), client and server together. Each
# size runs on an ordinary day and on 10 July (the greeting, by libfaketime).
# Then tobik with two 1080p monitors (the second covered) beside one. Last,
# tobik's and the X server's CPU beside a popup that raises itself whenever
# it is obscured (bench/tobik_bench_popup), against none, in the same run,
# with Composite (tobik in its overlay window) and without (on the root).
# SIZES="WxH ..." picks the sizes of the first part (SIZES= skips it).
# Needs a build with -DTOBIK_BENCH=ON:
#   cmake -S . -B build-bench -DTOBIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-bench -j && bash bench/run-xvfb.sh build-bench
set -euo pipefail
build=${1:-build-bench}
seconds=${SECONDS_TO_RUN:-30}
tobik=$build/tobik
probe=$build/bench/tobik_frame_probe
reference=$build/bench/tobik_ref_client
popup=$build/bench/tobik_bench_popup
. "$(dirname "$0")/common.sh"
need_build "$build" "$tobik" "$probe" "$reference" "$popup"
need_faketime
make_work

. "$(dirname "$0")/../scripts/xvfb.sh"

cpu_ns() { # CPU time a process has used so far, in nanoseconds
    awk '{ print $1 }' "/proc/$1/schedstat"
}
wakeups() { # voluntary context switches so far
    awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"
}
faults() { # minor page faults so far
    awk '{ print $10 }' "/proc/$1/stat"
}

# Whole-process figures from /usr/bin/time; the client's and the
# server's CPU and the client's wake-ups also sampled 1 s and 6 s in. No
# lap can come that early (the character needs at least 30 steps to
# reach the bottom), so those 5 s are exactly 25 ticks of 200 ms.
# measure NAME SERVER_PID DISPLAY CMD... [-- NAME SERVER_PID DISPLAY CMD...]
# runs the programs at the same time, each on its own server, and prints a
# line for each: NAME cpu_s first_s t1 t6 x1 x6 v1 v6 vcs rss_kb te xe faults
measure() {
    local -a names servers time_pids pids cmd t1 x1 v1 f1 t6 x6 v6 f6 te xe
    local n=0 i display
    while [ $# -gt 0 ]; do
        names[n]=$1 servers[n]=$2 display=$3
        shift 3
        cmd=()
        while [ $# -gt 0 ] && [ "$1" != -- ]; do cmd+=("$1"); shift; done
        [ $# -gt 0 ] && shift
        DISPLAY=$display /usr/bin/time -v -o "$work/time.$n" timeout -s TERM "$seconds" "${cmd[@]}" &
        time_pids[n]=$!
        n=$((n + 1))
    done
    sleep 1
    for ((i = 0; i < n; i++)); do
        pids[i]=$(pgrep -P "$(pgrep -P "${time_pids[i]}")")
    done
    for ((i = 0; i < n; i++)); do
        t1[i]=$(cpu_ns "${pids[i]}") x1[i]=$(cpu_ns "${servers[i]}")
        v1[i]=$(wakeups "${pids[i]}") f1[i]=$(faults "${servers[i]}")
    done
    sleep 5
    for ((i = 0; i < n; i++)); do
        t6[i]=$(cpu_ns "${pids[i]}") x6[i]=$(cpu_ns "${servers[i]}")
        v6[i]=$(wakeups "${pids[i]}") f6[i]=$(faults "${servers[i]}")
    done
    # The rest of the run, laps and character changes with it, up to
    # half a second before the end.
    sleep $((seconds - 7)).5
    for ((i = 0; i < n; i++)); do
        te[i]=$(cpu_ns "${pids[i]}") xe[i]=$(cpu_ns "${servers[i]}")
    done
    for ((i = 0; i < n; i++)); do
        wait "${time_pids[i]}" || true
        # libfaketime's files, when it was preloaded: tobik's _exit leaves them.
        rm -f "/dev/shm/faketime_shm_${pids[i]}" "/dev/shm/sem.faketime_sem_${pids[i]}"
        awk -F': ' -v name="${names[i]}" -v t1="${t1[i]}" -v t6="${t6[i]}" -v x1="${x1[i]}" \
            -v x6="${x6[i]}" -v v1="${v1[i]}" -v v6="${v6[i]}" -v te="${te[i]}" -v xe="${xe[i]}" \
            -v f1="${f1[i]}" -v f6="${f6[i]}" '
            /User time/ { u = $2 } /System time/ { sy = $2 }
            /Voluntary context switches/ { vcs = $2 } /Maximum resident set size/ { rss = $2 }
            END { print name, u + sy, t1 / 1e9, t1, t6, x1, x6, v1, v6, vcs, rss, te, xe, f6 - f1 }' \
            "$work/time.$i"
    done
}

for size in ${SIZES-1920x1080 3840x2160}; do
    w=${size%x*}
    h=${size#*x}
    # Two servers of this size: tobik on one, the reference client on the
    # other, at the same time, so that both see the machine alike.
    start_xvfb "$size"
    server_pid=$xvfb_pid other_display=$DISPLAY
    start_xvfb "$size"

    firsts=()
    for _ in 1 2 3 4 5; do
        read -r _ _ first _ < <("$probe" -r 200 0 "$tobik")
        firsts+=("$first")
        sleep 0.2
        timeout 5 xdotool key a
        sleep 0.2
    done
    first_median=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)
    # The reference's server gets the same five starts first, so that
    # neither server comes to the measurement fresher than the other (with
    # only tobik's started, the reference against itself measured 0.85-1.01
    # over whole runs, in tobik's favour).
    for _ in 1 2 3 4 5; do
        DISPLAY=$other_display "$probe" -r 200 0 "$reference" >/dev/null
        sleep 0.4
    done

  for day in ordinary 10-July; do
    # env execs the program itself, so the process measured is the program's.
    dated=()
    [ "$day" = 10-July ] &&
        dated=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=@$(date +%Y)-07-10 12:00:00" NO_FAKE_STAT=1)
    # The reference client runs under the same preload, so that what
    # libfaketime adds to each clock call counts on both sides.
    {
        read -r _ cpu start t1 t6 x1 x6 v1 v6 vcs rss te xe xf
        read -r _ rcpu rstart rt1 rt6 rx1 rx6 rv1 rv6 rvcs rrss rte rxe rxf
    } < <(measure tobik "$xvfb_pid" "$DISPLAY" "${dated[@]}" "$tobik" -- \
        reference "$server_pid" "$other_display" "${dated[@]}" "$reference")
    sleep 0.5
    awk -v size="$size" -v w="$w" -v h="$h" -v s="$seconds" -v cpu="$cpu" -v start="$start" \
        -v t1="$t1" -v t6="$t6" -v x1="$x1" -v x6="$x6" -v v1="$v1" -v v6="$v6" -v vcs="$vcs" \
        -v rss="$rss" -v rcpu="$rcpu" -v rt1="$rt1" -v rt6="$rt6" -v rx1="$rx1" -v rx6="$rx6" \
        -v rv1="$rv1" -v rv6="$rv6" -v rrss="$rrss" -v te="$te" -v xe="$xe" -v rte="$rte" \
        -v rxe="$rxe" -v xf="$xf" -v rxf="$rxf" -v day="$day" -v first="$first_median" -v firsts="${firsts[*]}" 'BEGIN {
        steady = cpu - start
        surface = w * h * 4 / 1048576
        tc = (t6 - t1) / 25e3; tx = (x6 - x1) / 25e3   # microseconds a tick
        rc = (rt6 - rt1) / 25e3; rx = (rx6 - rx1) / 25e3
        wc = (te - t1) / 1e6; wx = (xe - x1) / 1e6   # milliseconds, 1 s to the end
        wrc = (rte - rt1) / 1e6; wrx = (rxe - rx1) / 1e6
        printf "%s, %s, %d s:\n", size, day, s
        printf "  tobik CPU      %.2f s (%.3f %% of one core); first second %.3f s, after it %.3f %%\n", cpu, 100 * cpu / s, start, 100 * steady / (s - 1)
        printf "  per tick (1-6 s): tobik %.0f us + X server %.0f us = %.0f us\n", tc, tx, tc + tx
        printf "  reference client: client %.0f us + X server %.0f us = %.0f us; whole run %.2f s\n", rc, rx, rc + rx, rcpu
        printf "  ratio tobik / reference, client + server per tick: %.2f\n", (tc + tx) / (rc + rx)
        printf "  1 s to the end: tobik %.1f ms + X server %.1f ms; reference %.1f + %.1f ms; ratio %.2f\n", wc, wx, wrc, wrx, (wc + wx) / (wrc + wrx)
        printf "  X server page faults from 1 s to 6 s: %d beside tobik, %d beside the reference\n", xf, rxf
        printf "  wake-ups       %.2f per tick (25 ticks from 1 s to 6 s; reference %.2f); %d in the whole run\n", (v6 - v1) / 25, (rv6 - rv1) / 25, vcs
        printf "  peak RSS       %.1f MB (reference %.1f MB; screen x 4 bytes %.1f MB, target %.1f MB)\n", rss / 1024, rrss / 1024, surface, surface + 15
        printf "  first frame    %.1f ms after exec (median; runs: %s)\n", first, firsts
    }'
  done
    stop_xvfb
    xvfb_pid=$server_pid
    stop_xvfb
    server_pid=""
done

# Two 1080p monitors beside one, in the same run: the second monitor's black
# cover should cost nothing per tick and no memory per pixel.
for monitors in 1 2; do
    exec 3> >(cat >"$work/display")
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$((1920 * monitors))x1080x24" \
        >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    if [ "$monitors" = 2 ]; then
        timeout 5 xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
        timeout 5 xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null
    fi
    # The scene on the first monitor, under the pointer.
    timeout 5 xdotool mousemove 1919 1079
    read -r _ cpu start t1 t6 x1 x6 v1 v6 vcs rss te xe _ < <(measure tobik "$xvfb_pid" "$DISPLAY" "$tobik")
    awk -v m="$monitors" -v t1="$t1" -v t6="$t6" -v x1="$x1" -v x6="$x6" -v te="$te" \
        -v xe="$xe" -v rss="$rss" 'BEGIN {
        printf "%d monitor(s) of 1920x1080, %d s: per tick (1-6 s) tobik + X server %.0f us; 1 s to the end %.1f ms; peak RSS %.1f MB\n", m, '"$seconds"', (t6 - t1 + x6 - x1) / 25e3, (te - t1 + xe - x1) / 1e6, rss / 1024
    }' | tee -a "$work/monitors"
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rm -f "$work/display"
done
awk '{ for (i = 1; i <= NF; i++) { if ($i == "us;") tick[NR] = $(i - 1); if ($i == "ms;") run[NR] = $(i - 1); if ($i == "MB") rss[NR] = $(i - 1) } }
    END { printf "two monitors / one: per tick %.2f, 1 s to the end %.2f, peak RSS %+.1f MB\n", tick[2] / tick[1], run[2] / run[1], rss[2] - rss[1] }' "$work/monitors"

# A popup that raises itself whenever it is obscured, over the scene, for
# 10 s, against no popup; tobik's and the server's CPU in milliseconds.
for composite in yes no; do
    for with_popup in no yes; do
        exec 3> >(cat >"$work/display")
        Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 \
            $([ "$composite" = no ] && echo -extension Composite) >/dev/null 2>&1 &
        xvfb_pid=$!
        exec 3>&-
        for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
        export DISPLAY=":$(cat "$work/display")"
        "$tobik" &
        tobik_pid=$!
        sleep 1
        popup_pid=""
        if [ "$with_popup" = yes ]; then
            "$popup" 100 100 obscured >/dev/null &
            popup_pid=$!
            sleep 0.5
        fi
        t0=$(cpu_ns "$tobik_pid")
        x0=$(cpu_ns "$xvfb_pid")
        sleep 10
        t1=$(cpu_ns "$tobik_pid")
        x1=$(cpu_ns "$xvfb_pid")
        echo "Composite $composite, popup $with_popup: in 10 s tobik $(((t1 - t0) / 1000000)) ms," \
            "X server $(((x1 - x0) / 1000000)) ms of CPU"
        [ -n "$popup_pid" ] && kill "$popup_pid"
        kill "$tobik_pid"
        wait "$tobik_pid" 2>/dev/null || true
        kill "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
        rm -f "$work/display"
    done
done
