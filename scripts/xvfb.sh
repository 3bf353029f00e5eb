# Sourced by the benchmarks and scripts that run tobik under Xvfb.
# start_xvfb WxH [DIR]: starts Xvfb at that size on a free display, sets
# DISPLAY to it and xvfb_pid to its process, and leaves the pointer in the
# screen's last corner, away from the scene. DIR (default $work) holds a
# file for a moment. stop_xvfb ends it.
start_xvfb() {
    local size=$1 dir=${2:-$work}
    exec 3> >(cat >"$dir/display")
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$dir/display")"
    rm -f "$dir/display"
    timeout 5 xdotool mousemove $((${size%x*} - 1)) $((${size#*x} - 1))
}

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}
