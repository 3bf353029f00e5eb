#!/usr/bin/env bash
# What the program costs to load, start, hold and tick, for one build or
# for two side by side in the same run (the second, a baseline, printed
# first). Per build:
# - libraries: what the program tobik execs loads (ldd), and whether any
#   of SDL2, libX11, PulseAudio, ALSA, D-Bus, systemd, TIFF or WebP is
#   among them;
# - start: exec to exit with no display (DISPLAY and WAYLAND_DISPLAY
#   unset), median of 200 runs of bin/tobik, against a minimal Xlib client
#   (bench/xlib_client.c) timed alike, as a ratio;
# - peak RSS (VmHWM) after 8 s at 1920x1080 under Xvfb, on an ordinary day
#   and on 10 July;
# - instructions a tick (callgrind, the whole process): counted over 10 s
#   of ticks at 1920x1080 from WARM s (15 s) after the start, laps and all, divided
#   by the ticks in them; on an ordinary day (22 December), on 10 July, and
#   with the full-screen picture up (ordinary days started again until the
#   picture is up WARM s in, then counted over 3 s while it stays up).
# Dates by libfaketime, NO_FAKE_STAT=1. Needs a build with -DTOBIK_BENCH=ON,
# Xvfb, valgrind, xdotool and ImageMagick:
#   bash bench/run-costs.sh build [baseline-build]
set -euo pipefail
builds=("$@")
[ ${#builds[@]} -ge 1 ] || { echo "usage: $0 BUILD [BASELINE-BUILD]" >&2; exit 2; }
here=${builds[0]}
timer=$here/bench/tobik_exec_time
xlib=$here/bench/tobik_xlib_client
. "$(dirname "$0")/common.sh"
need_build "$here" "$timer" "$xlib"
need_faketime
make_work

# A fontconfig cache of the run's own, made before any program starts: a
# system cache that another process (under a faked clock, say) has just
# made stale costs each start a rescan of every font, which under callgrind
# is seconds.
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir>$work/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf
fc-cache "$work/fontconfig" >/dev/null 2>&1 || fc-cache >/dev/null

. "$(dirname "$0")/../scripts/xvfb.sh"
dated() { # DATE: sets `fake` to the command that runs another on DATE
    fake=(env "LD_PRELOAD=$faketime_lib" "FAKETIME=@$1 12:00:00" NO_FAKE_STAT=1)
}
warm=${WARM:-15} # s under callgrind before counting: start-up is slow there
year=$(date +%Y)
ordinary="$year-12-22"
birthday="$year-07-10"

# Whether most of the screen is lit: the full-screen picture is up.
picture_up() {
    local mean
    mean=$(import -window root -resize 16x9! -colorspace Gray -format '%[fx:mean*255]' info:)
    awk -v m="$mean" 'BEGIN { exit !(m > 40) }'
}

peak_rss() { # PROGRAM DATE: VmHWM in kB after 8 s
    local pid hwm fake
    dated "$2"
    "${fake[@]}" "$1" &
    pid=$!
    sleep 8
    hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$hwm"
}

# Runs PROGRAM under callgrind from DATE; after WARM s zeroes the counts,
# after SPAN s more dumps them. With "picture", started again until the
# full-screen picture is up at the zeroing, and the figure counts only when
# it is still up at the dump. Prints: instructions, ticks, instructions
# inside Platform::tick.
ticks() { # PROGRAM DATE WARM SPAN [picture]
    local tries=0 fake
    dated "$2"
    while :; do
        tries=$((tries + 1))
        rm -f "$work"/cg.out*
        "${fake[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
            "$1" >/dev/null 2>"$work/cg.log" &
        local pid=$!
        sleep "$3"
        if [ "${5:-}" = picture ] && ! picture_up; then
            kill "$pid"; wait "$pid" 2>/dev/null || true
            [ "$tries" -lt 30 ] && continue
            echo "- - -"; return
        fi
        callgrind_control -z "$pid" >/dev/null 2>&1
        sleep "$4"
        callgrind_control -d "$pid" >/dev/null 2>&1
        local still=1
        [ "${5:-}" = picture ] && { picture_up || still=0; }
        kill "$pid"; wait "$pid" 2>/dev/null || true
        if [ "$still" = 0 ]; then
            [ "$tries" -lt 30 ] && continue
            echo "- - -"; return
        fi
        local dump
        dump=$(ls "$work"/cg.out.* | sort | tail -n 1)
        # The dump's total, and the calls to Platform::tick: the calls= line
        # after each reference to it as a callee.
        python3 - "$dump" <<'PY'
import re, sys
names, total, ticks, inside, callee, cost_next = {}, 0, 0, 0, None, False
for line in open(sys.argv[1], errors="replace"):
    if cost_next:  # the inclusive cost of the calls just counted
        inside += int(line.split()[-1])
        cost_next = False
        continue
    m = re.match(r"^(c?)fn=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if m:
        if m.group(3):
            names[m.group(2)] = m.group(3)
        callee = m.group(2) if m.group(1) else None
        continue
    if line.startswith("calls=") and callee is not None:
        if names.get(callee) == "tobik::platform::Platform::tick()":
            ticks += int(line.split("=")[1].split()[0])
            cost_next = True
        callee = None
    elif line.startswith(("totals:", "summary:")):
        total = int(line.split()[1])
print(total, ticks, inside)
PY
        return
    done
}

report() { # BUILD
    local build=$1 program=$1/libexec/tobik/tobik launcher=$1/tobik
    echo "== $build"
    local libs unwanted
    libs=$(ldd "$program" | grep -vc 'linux-vdso')
    unwanted=$(ldd "$program" | { grep -oE 'lib(SDL2|X11|pulse|asound|dbus|systemd|tiff|webp)[^ ]*' || true; } | sort -u | tr '\n' ' ')
    echo "libraries loaded: $libs; unwanted: ${unwanted:-none}"
    local t x
    read -r t _ < <("$timer" 200 "$launcher")
    read -r x _ < <("$timer" 200 "$xlib")
    awk -v t="$t" -v x="$x" 'BEGIN { printf "exec to the no-display line: %.2f ms; Xlib client %.2f ms; ratio %.2f\n", t / 1000, x / 1000, t / x }'
    start_xvfb 1920x1080
    local r1 r2
    r1=$(peak_rss "$launcher" "$ordinary")
    r2=$(peak_rss "$launcher" "$birthday")
    awk -v a="$r1" -v b="$r2" 'BEGIN { printf "peak RSS at 1920x1080: %.1f MB ordinary day, %.1f MB on 10 July\n", a / 1024, b / 1024 }'
    local name date mode ir n inside
    for name in ordinary 10-July picture; do
        date=$ordinary mode=""
        [ "$name" = 10-July ] && date=$birthday
        [ "$name" = picture ] && mode=picture
        if [ "$name" = picture ]; then
            read -r ir n inside < <(ticks "$program" "$date" "$warm" 3 picture)
        else
            read -r ir n inside < <(ticks "$program" "$date" "$warm" 10)
        fi
        awk -v name="$name" -v ir="$ir" -v n="$n" -v inside="$inside" 'BEGIN {
            if (n == "-" || n == 0) { printf "instructions a tick, %s: not measured\n", name; exit }
            printf "instructions a tick, %s: %.0f, of them %.0f in Platform::tick (%d ticks)\n", name, ir / n, inside / n, n }'
    done
    stop_xvfb
}

for ((i = ${#builds[@]} - 1; i >= 0; i--)); do
    report "${builds[$i]}"
done
