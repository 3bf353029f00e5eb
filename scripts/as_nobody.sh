# Sourced by the benchmarks that run sway, which refuses root: as root,
# `drop` runs a command as nobody, and the programs are copied where nobody
# may run them. copy_programs BUILD DIR copies tobik (with the real program
# at the same place from the launcher) and the Wayland reference client.
drop=()
if [ "$(id -u)" -eq 0 ]; then
    drop=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

copy_programs() {
    local build=$1 dir=$2
    cp "$build/tobik" "$build/bench/tobik_wl_reference" "$dir/"
    mkdir -p "$dir/libexec/tobik"
    cp "$build/libexec/tobik/tobik" "$dir/libexec/tobik/"
    chmod 755 "$dir/tobik" "$dir/tobik_wl_reference" "$dir/libexec" "$dir/libexec/tobik" \
        "$dir/libexec/tobik/tobik"
}
