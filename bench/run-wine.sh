#!/usr/bin/env bash
# Measures tobik.scr under Wine on Xvfb at 1920x1080 and 3840x2160 against
# the minimal program bench/win32_reference.c, in one run on the same
# servers: CPU of the program's process, of the wineserver and of Xvfb per
# tick, wineserver requests per tick, peak RSS, and the time from exec to
# the first drawing on screen (median of 3 starts).
#   bash bench/run-wine.sh [build-win]        # needs build-win/tobik.scr
# RUNS=N runs each program N times (3), SIZES="WxH ..." picks the sizes;
# BEFORE=other.scr measures a second
# tobik.scr alike, for a before-and-after. tobik runs on an ordinary day
# (3 March) and on 10 July, whose greeting shows over the lower half.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scr=$(realpath "${1:-build-win}/tobik.scr")
runs=${RUNS:-3}
before=${BEFORE:+$(realpath "$BEFORE")}
[ -f "$scr" ] || { echo "no $scr: cross-build tobik.scr first" >&2; exit 2; }
faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 | head -n1)

work=$(mktemp -d)
xvfb_pid="" server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -mwindows -o "$work/reference.exe" \
    "$here/win32_reference.c"
gcc -O2 -o "$work/frame_probe" "$here/frame_probe.c" -lX11 -lXdamage
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }

. "$here/../scripts/xvfb.sh"

# A wineserver of our own, so that its CPU can be read; with TRACE its
# requests are written to $work/trace.
start_server() {
    if [ -n "${TRACE:-}" ]; then
        wineserver -f -p -d1 2>"$work/trace" &
    else
        wineserver -f -p &
    fi
    server_pid=$!
    sleep 0.5
}

stop_server() {
    wineserver -k 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

# Starts NAME (tobik or reference) on DATE; leaves its pid in $pid once its
# window shows.
launch() {
    local exe=$1 title=$2 date=$3
    LD_PRELOAD="$faketime_lib" FAKETIME="@$date 12:00:00" NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 \
        wine "$exe" >/dev/null 2>&1 &
    pid=$!
    timeout 30 xdotool search --sync --name "^$title\$" >/dev/null
}

# Ends the program with a key, or after 4 s by a signal.
finish() {
    timeout 5 xdotool key a
    for _ in $(seq 40); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# One run from 1.5 s to 5.5 s after the window shows: 20 ticks of 200 ms
# (no lap, which would lengthen the interval, can come before the 30th
# step). Prints: program us/tick, wineserver us/tick, Xvfb us/tick, peak MB.
measure() {
    launch "$@"
    sleep 1.5
    local p1 s1 x1 p2 s2 x2
    p1=$(cpu_ns "$pid") s1=$(cpu_ns "$server_pid") x1=$(cpu_ns "$xvfb_pid")
    sleep 4
    p2=$(cpu_ns "$pid") s2=$(cpu_ns "$server_pid") x2=$(cpu_ns "$xvfb_pid")
    local rss
    rss=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
    finish
    awk -v p=$((p2 - p1)) -v s=$((s2 - s1)) -v x=$((x2 - x1)) -v rss="$rss" \
        'BEGIN { printf "%.0f %.0f %.0f %.1f\n", p / 20e3, s / 20e3, x / 20e3, rss / 1024 }'
}

# Requests the program's main thread (the one taking WM_TIMER) makes per
# tick over the same 4 s, from the wineserver's trace.
requests() {
    launch "$@"
    sleep 1.5
    local from to
    from=$(stat -c %s "$work/trace")
    sleep 4
    to=$(stat -c %s "$work/trace")
    finish
    tail -c +"$((from + 1))" "$work/trace" | head -c "$((to - from))" >"$work/slice"
    awk '
        /get_message\(\) = 0 .*msg=00000113/ { ticks[substr($1, 1, 4)]++ }
        /^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]: [a-z_0-9]+\(/ && !/\) = / { calls[substr($1, 1, 4)]++ }
        END {
            for (t in ticks) if (ticks[t] > best) { best = ticks[t]; tid = t }
            printf "%.1f\n", best ? calls[tid] / best : 0
        }' "$work/slice"
}

first_frame() {
    local exe=$1 title=$2 date=$3 firsts=()
    for _ in 1 2 3; do
        read -r _ first _ < <(LD_PRELOAD="$faketime_lib" FAKETIME="@$date 12:00:00" \
            NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 "$work/frame_probe" 0 wine "$exe")
        firsts+=("$first")
        local win
        win=$(timeout 30 xdotool search --sync --name "^$title\$" | head -n1)
        pid=$(xdotool getwindowpid "$win")
        sleep 0.3
        finish
    done
    printf '%s\n' "${firsts[@]}" | sort -n | sed -n 2p
}

programs=("reference|$work/reference.exe|tobik reference|2027-03-03"
    "tobik|$scr|SCRNSAVE:tobik|2027-03-03" "tobik 10 July|$scr|SCRNSAVE:tobik|2027-07-10")
if [ -n "$before" ]; then
    programs+=("before|$before|SCRNSAVE:tobik|2027-03-03"
        "before 10 July|$before|SCRNSAVE:tobik|2027-07-10")
fi

for size in ${SIZES:-1920x1080 3840x2160}; do
    start_xvfb "$size"
    if [ ! -d "$WINEPREFIX" ]; then
        wine wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Control Panel\Colors' /v WindowFrame /t REG_SZ /d '0 0 0' /f \
            >/dev/null 2>&1
        wineserver -w
    fi
    timeout 5 xdotool mousemove 5 5
    echo "== $size: program / wineserver / Xvfb CPU per tick (us), peak RSS (MB)"
    start_server
    for entry in "${programs[@]}"; do
        IFS='|' read -r name exe title date <<<"$entry"
        for _ in $(seq "$runs"); do
            echo "$name: $(measure "$exe" "$title" "$date")"
        done
        echo "$name: first frame $(first_frame "$exe" "$title" "$date") ms after exec (median)"
    done
    stop_server
    TRACE=1 start_server
    for entry in "${programs[@]}"; do
        IFS='|' read -r name exe title date <<<"$entry"
        echo "$name: $(requests "$exe" "$title" "$date") wineserver requests per tick"
    done
    stop_server
    stop_xvfb
done
