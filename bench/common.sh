# Sourced by the benchmarks, after `set -euo pipefail`.
# need_build BUILD FILE...: exits 2 unless each file is executable, naming
# the build to make with -DTOBIK_BENCH=ON.
# need_faketime: sets faketime_lib, or exits 2.
# make_work: a work folder in $work, removed at exit together with whichever
# server the script still runs (xvfb_pid, server_pid or sway_pid).
# start_sway SIZE OUTPUTS [SUFFIX], stop_sway: a headless sway (scripts/
# as_nobody.sh sourced first, for `drop`).
need_build() {
    local build=$1 f
    shift
    for f in "$@"; do
        [ -x "$f" ] || { echo "build $build with -DTOBIK_BENCH=ON first" >&2; exit 2; }
    done
}

need_faketime() {
    faketime_lib=$(find /usr/lib -name libfaketime.so.1 -print -quit)
    [ -n "$faketime_lib" ] || { echo "libfaketime is not installed (Debian: faketime)" >&2; exit 2; }
}

xvfb_pid=""
server_pid=""
sway_pid=""
bench_cleanup() {
    local pid
    for pid in "$xvfb_pid" "$server_pid" "$sway_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}

make_work() {
    work=$(mktemp -d)
    trap bench_cleanup EXIT
}

# A headless sway on the pixman renderer with OUTPUTS outputs of SIZE, in a
# runtime folder and home of its own ($work/run$SUFFIX, $work/home$SUFFIX),
# as `nobody` where `drop` says so; waits for its socket, then a second for
# its outputs. Sets sway_pid, base_env (its clients' clean environment, with
# the entries of the array extra_env where the script sets one) and
# client_env (that with WAYLAND_DISPLAY).
start_sway() {
    local run=$work/run${3:-} home=$work/home${3:-} config=$work/sway${3:-}.config
    rm -rf "$run" "$home"
    mkdir -m 700 "$run" "$home"
    [ ${#drop[@]} -gt 0 ] && chown nobody:nogroup "$run" "$home"
    printf 'output * resolution %s\nxwayland disable\n' "$1" >"$config"
    chmod 644 "$config"
    base_env=(PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$run" LANG=C.UTF-8
        ${extra_env[@]+"${extra_env[@]}"})
    env -i "${base_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        WLR_HEADLESS_OUTPUTS="$2" "${drop[@]}" sway -c "$config" >/dev/null 2>&1 &
    sway_pid=$!
    local display=""
    for _ in $(seq 100); do
        display=$(ls "$run" | grep '^wayland-[0-9]*$' | head -1) || true
        [ -n "$display" ] && break
        sleep 0.05
    done
    client_env=("${base_env[@]}" WAYLAND_DISPLAY="$display")
    sleep 1
}

stop_sway() {
    kill "$sway_pid"
    wait "$sway_pid" 2>/dev/null || true
    sway_pid=""
}
