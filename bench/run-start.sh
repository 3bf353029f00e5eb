#!/usr/bin/env bash
# Start-up: the time from exec to the screen covered and to the scene, for
# tobik and for the reference clients in the same run, with their ratios.
# X11 (Xvfb, 1920x1080 and 3840x2160; bench/frame_probe.c): covered is the
# first drawing after the window maps (its black background), the scene is
# the character's row (y 200) lit and, on 10 July, the greeting's row too;
# the reference is bench/ref_client.c, which draws its picture right after
# its map. Both run with their clocks stopped (libfaketime's absolute form):
# a first tick 1 ms after the scene would move the character off its row
# before the probe reads it; the ordinary day is today at the same moment
# each start, so its draw is the same each time. Wayland (headless sway, 1920x1080): from libwayland's log of the
# client's requests, covered is the window's first commit (black), the
# scene the commit of its second buffer; the reference is
# bench/wl_reference.c, whose first commit is its frame. Each on an
# ordinary day and on 10 July (libfaketime with NO_FAKE_STAT=1, so that
# fontconfig's caches are left alone; the references run under it too).
# Also tobik's peak RSS over a 2 s run. RUNS (7) starts of each; medians.
# fontconfig's caches are this run's own (XDG_CACHE_HOME), made by a first
# start that is not counted: a faked date without NO_FAKE_STAT elsewhere on
# the machine makes the system's look stale, and a rescan costs 0.3-1 s.
# Needs a build with -DTOBIK_BENCH=ON:
#   cmake -S . -B build-bench -DTOBIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-bench -j && bash bench/run-start.sh build-bench
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-7}
tobik=$build/tobik
probe=$build/bench/tobik_frame_probe
reference=$build/bench/tobik_ref_client
. "$(dirname "$0")/common.sh"
need_build "$build" "$tobik" "$probe" "$reference" "$build/bench/tobik_wl_reference"
need_faketime
make_work
chmod 755 "$work"
. "$(dirname "$0")/../scripts/xvfb.sh"
mkdir -m 777 "$work/cache"
export XDG_CACHE_HOME=$work/cache

median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : -1 }'; }
# DAY: the command prefix that moves the date, in `prefix`, and by how many
# seconds, in `offset`: an offset keeps the clocks running from exec on, so
# libwayland's stamps are the real ones moved by it. With `stopped`, the
# clocks stand at noon of that day.
dated() {
    prefix=()
    offset=0
    if [ "${2:-}" = stopped ]; then
        local day
        day=$(date +%F)
        [ "$1" = 10-July ] && day=$(date +%Y)-07-10
        prefix=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=$day 12:00:00" NO_FAKE_STAT=1)
    elif [ "$1" = 10-July ]; then
        offset=$(($(date -d "$(date +%Y)-07-10 12:00:00" +%s) - $(date +%s)))
        prefix=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=$([ $offset -ge 0 ] && echo +)$offset"
            NO_FAKE_STAT=1)
    fi
}

for size in ${SIZES-1920x1080 3840x2160}; do
    w=${size%x*}
    h=${size#*x}
    start_xvfb "$size"
    server_pid=$xvfb_pid
    for day in ordinary 10-July; do
        rows=(-r 200)
        # Label2's top is half the height; its first line's letters 40 px below.
        [ "$day" = 10-July ] && rows+=(-r $((h / 2 + 40)))
        dated "$day" stopped
        : >"$work/t"
        : >"$work/r"
        "$probe" 0 "${prefix[@]}" "$tobik" >/dev/null
        for _ in $(seq "$runs"); do
            "$probe" "${rows[@]}" 0 "${prefix[@]}" "$tobik" >>"$work/t"
            sleep 0.3
            "$probe" -r 200 0 "${prefix[@]}" "$reference" >>"$work/r"
            sleep 0.3
        done
        rss=$( (/usr/bin/time -f %M timeout -s TERM 2 "${prefix[@]}" "$tobik" 2>&1 >/dev/null || true) | tail -1)
        tc=$(awk '{ print $2 }' "$work/t" | median); ts=$(awk '{ print $3 }' "$work/t" | median)
        rc=$(awk '{ print $2 }' "$work/r" | median); rs=$(awk '{ print $3 }' "$work/r" | median)
        awk -v size="$size" -v day="$day" -v tc="$tc" -v ts="$ts" -v rc="$rc" -v rs="$rs" \
            -v rss="$rss" -v t="$(awk '{ printf "%s/%s ", $2, $3 }' "$work/t")" \
            -v r="$(awk '{ printf "%s/%s ", $2, $3 }' "$work/r")" 'BEGIN {
            printf "X11 %s, %s: covered %.1f ms, scene %.1f ms (reference %.1f, %.1f; ratios %.2f, %.2f); peak RSS %.1f MB\n", size, day, tc, ts, rc, rs, tc / rc, ts / rs, rss / 1024
            printf "  runs, covered/scene: tobik %s\n  reference %s\n", t, r }'
    done
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
    rm -f "$work/display"
done

# Wayland. As root, sway and the clients run as `nobody` (sway refuses root).
. "$(dirname "$0")/../scripts/as_nobody.sh"
copy_programs "$build" "$work"
extra_env=(XDG_CACHE_HOME="$work/cache")
start_sway 1920x1080 1

# libwayland stamps each logged request with the wall clock's microseconds
# modulo 2^32, shown as milliseconds. Prints "covered scene" in ms from t0:
# the window surface's (the first made) commits after its first and its
# second attach; a client whose first buffer is its frame has both alike.
commits() { # LOG T0_NS ONE_BUFFER
    awk -v t0="$2" -v one="$3" '
        function at() { ms = substr($0, index($0, "[") + 1) + 0
            d = ms - ((t0 / 1000) % 4294967296) / 1000; return d < 0 ? d + 4294967.296 : d }
        !surface && match($0, /create_surface\(new id wl_surface@[0-9]+/) {
            surface = substr($0, RSTART + 22, RLENGTH - 22) }
        surface && index($0, surface ".attach(") { attached++ }
        surface && index($0, surface ".commit()") && attached > done {
            done = attached; c[done] = at()
            if (done == 2 || one) { print c[1], one ? c[1] : c[2]; exit } }' "$1"
}
for day in ordinary 10-July; do
    dated "$day"
    : >"$work/t"
    : >"$work/r"
    env -i "${client_env[@]}" "${drop[@]}" timeout -s TERM 1 "${prefix[@]}" "$work/tobik" || true
    for _ in $(seq "$runs"); do
        for who in tobik reference; do
            program=$work/tobik one=0
            [ $who = reference ] && program=$work/tobik_wl_reference one=1
            t0=$(($(date +%s%N) + offset * 1000000000))
            env -i "${client_env[@]}" WAYLAND_DEBUG=client "${drop[@]}" "${prefix[@]}" "$program" \
                2>"$work/debug" &
            pid=$!
            sleep 0.7
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            commits "$work/debug" "$t0" $one >>"$work/${who:0:1}"
            sleep 0.2
        done
    done
    rss=$( (env -i "${client_env[@]}" "${drop[@]}" /usr/bin/time -f %M timeout -s TERM 2 \
        "${prefix[@]}" "$work/tobik" 2>&1 >/dev/null || true) | tail -1)
    tc=$(awk '{ print $1 }' "$work/t" | median); ts=$(awk '{ print $2 }' "$work/t" | median)
    rs=$(awk '{ print $2 }' "$work/r" | median)
    awk -v day="$day" -v tc="$tc" -v ts="$ts" -v rs="$rs" -v rss="$rss" \
        -v t="$(awk '{ printf "%s/%s ", $1, $2 }' "$work/t")" \
        -v r="$(awk '{ printf "%s ", $2 }' "$work/r")" 'BEGIN {
        printf "Wayland 1920x1080, %s: covered %.1f ms, scene %.1f ms (reference frame %.1f ms; ratios %.2f, %.2f); peak RSS %.1f MB\n", day, tc, ts, rs, tc / rs, ts / rs, rss / 1024
        printf "  runs, covered/scene: tobik %s\n  reference %s\n", t, r }'
done
