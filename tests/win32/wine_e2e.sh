#!/usr/bin/env bash
# End-to-end checks of tobik.scr under Wine, each on its own Xvfb.
#   wine_e2e.sh prefix              make the test prefix (window frame black)
#   wine_e2e.sh window|keys|mouse   one group of checks
#   wine_e2e.sh monitors            two heads, on Xorg with the dummy driver
#   wine_e2e.sh cleanup             stop the prefix's wineserver
# Environment: TOBIK_SCR (the file), WINEPREFIX, TOBIK_TITLE_JPG, TOBIK_WORK.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
: "${WINEPREFIX:?}" "${TOBIK_SCR:?}" "${TOBIK_WORK:?}"
export WINEPREFIX
mkdir -p "$TOBIK_WORK"

readonly W=1024 H=768
# July 10 has a fixed greeting: the large caption shows over the lower half
# and the hot zone stays in its design place, since no random comment runs.
readonly FAKE_DATE='@2027-07-10 12:00:00'
FAKETIME_LIB=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n1)
readonly FAKETIME_LIB
# Pixel positions at 96 DPI (15 twips per pixel). The character starts at
# the top-left and walks at most 20 px right per 200 ms tick, so the
# top-right area stays bare for the few seconds each case takes.
readonly BARE=(900,100 910,110 920,120 930,130 940,140)
readonly HOT=(425,290 430,295 435,300) # inside backPic (344..441, 272..385)
# On the second monitor, right of the first (monitors case).
readonly OTHER=(1500,300 1510,310 1520,320)
readonly DESKTOP='#3a6ea5' # the root window's colour: what a bare monitor shows

xvfb_pid="" scr_pid="" failures=0 preloaded=()

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts the X server "$@", which writes its display number to fd 3; sets
# xvfb_pid, and DISPLAY to ":" when the server said nothing.
start_server() {
    local fdfile="$TOBIK_WORK/display.$$"
    : >"$fdfile"
    "$@" -displayfd 3 3>"$fdfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.05
    done
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
}

start_xvfb() {
    start_server Xvfb -screen 0 "${W}x${H}x24" -noreset -nolisten tcp
    [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start"; exit 1; }
}

# Xorg with two heads of W x H side by side, the root painted $DESKTOP.
# Xorg reads a configuration file from the tests' own folder only as root:
# skipped (status 77) otherwise.
start_xorg_two_heads() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: Xorg with the tests' configuration needs root"
        exit 77
    fi
    start_server Xorg -config "$here/xorg-two-heads.conf" -logfile "$TOBIK_WORK/xorg.log" \
        -noreset -nolisten tcp
    if [ "$DISPLAY" = ":" ]; then
        echo "Xorg with the dummy driver did not start:"
        tail -n 5 "$TOBIK_WORK/xorg.log" 2>/dev/null
        exit 1
    fi
    timeout 10 xrandr --addmode DUMMY1 "${W}x${H}" &&
        timeout 10 xrandr --output DUMMY1 --mode "${W}x${H}" --right-of DUMMY0 ||
        { echo "no second head"; exit 1; }
    grep -q '^Monitors: 2' <<<"$(timeout 5 xrandr --listmonitors)" ||
        { echo "not two monitors"; exit 1; }
    timeout 5 xsetroot -solid "$DESKTOP"
}

stop_all() {
    [ -n "$scr_pid" ] && kill "$scr_pid" 2>/dev/null
    timeout 10 wineserver -k 2>/dev/null
    # libfaketime's shared memory and semaphore, named after the process it
    # was preloaded into; an exit without destructors or a kill leaves them.
    local pid
    for pid in "${preloaded[@]}"; do
        rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}
trap stop_all EXIT

pointer_to() { timeout 5 xdotool mousemove "${1%,*}" "${1#*,}"; }

# Starts the program and waits until its window is there and the first
# frames are drawn; leaves the window id in $win.
start_scr() {
    # libfaketime without its wrapper, which outlives the program by seconds.
    # File times stay real, or Wine would think its prefix outdated and redo
    # it; the monotonic clock stays real for the timers.
    timeout 120 env LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$FAKE_DATE" NO_FAKE_STAT=1 \
        DONT_FAKE_MONOTONIC=1 wine "$TOBIK_SCR" "$@" &
    scr_pid=$!
    # The preloaded process is timeout's child.
    local child=""
    for _ in $(seq 100); do
        child=$(cat "/proc/$scr_pid/task/$scr_pid/children" 2>/dev/null)
        child=${child%% *}
        [ -n "$child" ] && break
        alive || break
        sleep 0.01
    done
    [ -n "$child" ] && preloaded+=("$child")
    win=$(timeout 30 xdotool search --sync --name '^SCRNSAVE:tobik$' | head -n1)
    if [ -z "$win" ]; then
        fail "no window named SCRNSAVE:tobik"
        return 1
    fi
    sleep 0.5
    # Whatever the arguments, the window covers the screen.
    local info
    info=$(timeout 5 xwininfo -id "$win")
    for want in "Absolute upper-left X:  0" "Absolute upper-left Y:  0" "Width: $W" "Height: $H"; do
        # Not `echo | grep -q`: echo writes line by line, and under pipefail a
        # grep that ends at its match can fail the pipe with echo's SIGPIPE.
        grep -q "$want" <<<"$info" || fail "window geometry ($*): no '$want' in: $info"
    done
}

alive() { kill -0 "$scr_pid" 2>/dev/null; }

# Waits for the program to end; it must end by itself with status 0 and take
# its window with it.
expect_end() {
    local what=$1
    for _ in $(seq 100); do
        alive || break
        sleep 0.05
    done
    if alive; then
        fail "$what: still running"
        kill "$scr_pid"
        wait "$scr_pid" 2>/dev/null
    else
        wait "$scr_pid"
        local status=$?
        [ "$status" -eq 0 ] || fail "$what: exit status $status"
        timeout 5 xdotool search --name '^SCRNSAVE:tobik$' >/dev/null && fail "$what: window left"
    fi
    scr_pid=""
}

expect_alive() {
    sleep 0.4
    alive || fail "$1: ended"
}

cmd_prefix() {
    rm -rf "$WINEPREFIX"
    start_xvfb
    timeout 120 wine wineboot -i >/dev/null 2>&1
    timeout 30 wine reg add 'HKCU\Control Panel\Colors' /v WindowFrame /t REG_SZ /d '0 0 0' /f \
        >/dev/null 2>&1
    # Let the server write the registry out before the checks use it.
    timeout 60 wineserver -w
    grep -q '"WindowFrame"="0 0 0"' "$WINEPREFIX/user.reg" || fail "window frame colour not set"
}

cmd_window() {
    start_xvfb
    pointer_to "${BARE[0]}"
    start_scr /s || return
    grep -q '"SCRNSAVE:tobik"' <<<"$(timeout 5 xwininfo -id "$win")" || fail "window title"
    import -window root "$TOBIK_WORK/screen.png"
    /usr/bin/python3 "$here/screenshot_check.py" "$TOBIK_WORK/screen.png" "$TOBIK_TITLE_JPG" \
        || fail "screenshot"
    # The pointer image is blank at the usual size; over the hot zone the
    # system arrow shows.
    local cursor
    cursor=$(/usr/bin/python3 "$here/cursor_image.py")
    echo "pointer over the window: $cursor"
    [ "$cursor" = "32x32 0" ] || fail "pointer over the window: $cursor, not a blank 32x32 image"
    pointer_to "${HOT[0]}"
    sleep 0.3
    cursor=$(/usr/bin/python3 "$here/cursor_image.py")
    echo "pointer over the hot zone: $cursor"
    [ "${cursor#* }" -gt 0 ] || fail "pointer over the hot zone: $cursor, not the arrow"
    timeout 5 xdotool key a
    expect_end "key a"
}

cmd_keys() {
    start_xvfb
    pointer_to "${BARE[0]}"
    # Keys that produce no character end nothing; then each character key
    # ends the program on its own.
    start_scr /c:1234 || return
    for key in shift ctrl Left F1 Shift+Left; do
        timeout 5 xdotool key "$key"
        expect_alive "key $key"
    done
    timeout 5 xdotool key 7
    expect_end "key 7 after non-character keys"
    local args=("/p 1234" /a /S "" /x -s)
    for key in space Return Escape BackSpace Tab A; do
        # shellcheck disable=SC2086 # each entry is a whole command line
        start_scr ${args[0]} || return
        args=("${args[@]:1}")
        timeout 5 xdotool key "$key"
        expect_end "key $key"
    done
}

# Runs one case: where the pointer rests when the window appears, then the
# moves; every move but the last leaves the program running, the last ends
# it.
mouse_case() {
    local name=$1 rest=$2
    shift 2
    local moves=("$@") last=$(($# - 1))
    pointer_to "$rest"
    start_scr || return
    for i in "${!moves[@]}"; do
        pointer_to "${moves[$i]}"
        if [ "$i" -lt "$last" ]; then
            expect_alive "$name: move $((i + 1)) to ${moves[$i]}"
        fi
    done
    expect_end "$name: move $((last + 1))"
}

cmd_mouse() {
    start_xvfb
    # Wine reports one move when the window appears under the still pointer,
    # and the program counts it where the pointer rests: on the bare window
    # it is the first of four, so the third move by hand ends the program.
    mouse_case "appearing over the bare window" "${BARE[0]}" \
        "${BARE[1]}" "${BARE[2]}" "${BARE[3]}"
    # Resting over the hot zone, the appearing report counts there instead:
    # three moves on the bare window and two more in the hot zone are
    # absorbed, and the next one on the bare window ends it.
    mouse_case "appearing over the hot zone" "${HOT[0]}" \
        "${BARE[1]}" "${BARE[2]}" "${BARE[3]}" "${HOT[1]}" "${HOT[2]}" "${BARE[4]}"
    # The same with the hot zone's own count running out.
    mouse_case "hot zone count" "${BARE[0]}" \
        "${HOT[0]}" "${HOT[1]}" "${HOT[2]}" "${HOT[0]}"
}

# The colours seen on the second monitor, one "#RRGGBB" a line.
second_monitor_colours() {
    convert "$1" -crop "${W}x${H}+${W}+0" +repage -depth 8 -unique-colors txt:- |
        awk 'NR > 1 { print $3 }'
}

cmd_monitors() {
    start_xorg_two_heads
    # The window covers the first monitor as on one; the second shows black
    # and no pointer, and movement over it counts as over the bare window:
    # the appearing report there, two more, and the next on the bare window
    # ends the program.
    pointer_to "${BARE[0]}"
    start_scr /s || return
    import -window root "$TOBIK_WORK/two.png"
    convert "$TOBIK_WORK/two.png" -crop "${W}x${H}+0+0" +repage "$TOBIK_WORK/first.png"
    /usr/bin/python3 "$here/screenshot_check.py" "$TOBIK_WORK/first.png" "$TOBIK_TITLE_JPG" \
        || fail "screenshot of the first monitor"
    local colours
    colours=$(second_monitor_colours "$TOBIK_WORK/two.png" | tr '\n' ' ')
    echo "colours on the second monitor: $colours"
    [ "$colours" = "#000000 " ] || fail "second monitor shows $colours, not only black"
    pointer_to "${OTHER[0]}"
    expect_alive "move 2, to the second monitor"
    local cursor
    cursor=$(/usr/bin/python3 "$here/cursor_image.py")
    echo "pointer over the second monitor: $cursor"
    [ "${cursor#* }" = 0 ] || fail "pointer over the second monitor: $cursor, not blank"
    pointer_to "${OTHER[1]}"
    expect_alive "move 3, on the second monitor"
    pointer_to "${BARE[1]}"
    expect_end "move 4, back on the bare window"

    # Three moves on the second monitor and the fourth there ends it; before
    # that, reports over the hot zone count apart.
    mouse_case "second monitor count" "${HOT[0]}" \
        "${OTHER[0]}" "${OTHER[1]}" "${OTHER[2]}" "${HOT[1]}" "${OTHER[0]}"

    # With the pointer resting on the second monitor the window still takes
    # the keyboard.
    pointer_to "${OTHER[2]}"
    start_scr || return
    timeout 5 xdotool key a
    expect_end "key a, pointer on the second monitor"
}

cmd_cleanup() {
    timeout 10 wineserver -k 2>/dev/null
    true
}

case "${1:-}" in
prefix) cmd_prefix ;;
window) cmd_window ;;
keys) cmd_keys ;;
mouse) cmd_mouse ;;
monitors) cmd_monitors ;;
cleanup) cmd_cleanup ;;
*)
    echo "usage: $0 prefix|window|keys|mouse|monitors|cleanup" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all passed"
