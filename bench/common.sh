# Sourced by the benchmarks, after `set -euo pipefail`.
# need_build BUILD FILE...: exits 2 unless each file is executable, naming
# the build to make with -DTOBIK_BENCH=ON.
# need_faketime: sets faketime_lib, or exits 2.
# make_work: a work folder in $work, removed at exit together with whichever
# server the script still runs (xvfb_pid, server_pid or sway_pid).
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
