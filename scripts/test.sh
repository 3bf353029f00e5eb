#!/usr/bin/env bash
# Builds tobik and its Windows program file and runs every test: the core
# without any real backend, every test but the end-to-end runs under
# AddressSanitizer and UBSan, then the whole suite (unit, rendering,
# end-to-end under Xvfb, a window manager, Wayland and Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test
jobs=$(nproc)

# The core alone, with no real backend: it builds and passes without pixman,
# X11 or Windows.
cmake -S . -B build-core -DTOBIK_DESKTOP=OFF -DTOBIK_TESTS=ON -DTOBIK_WARNINGS_AS_ERRORS=ON
cmake --build build-core -j "$jobs"
ctest --test-dir build-core --output-on-failure -j "$jobs"

# The program linked as one whole (LTO): two classes of one name, which a
# plain link lets through, fail it.
cmake -S . -B build-lto -DTOBIK_DESKTOP=ON -DTOBIK_TESTS=OFF -DTOBIK_LTO=ON \
    -DTOBIK_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build-lto -j "$jobs" --target tobik

# Every test but the end-to-end runs, under AddressSanitizer and UBSan.
cmake -S . -B build-asan -DTOBIK_DESKTOP=ON -DTOBIK_TESTS=ON -DTOBIK_SANITIZE=ON -DTOBIK_WARNINGS_AS_ERRORS=ON
cmake --build build-asan -j "$jobs"
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE e2e
# The Wayland backend's real runs under the sanitizers too (their faketime
# preload comes ahead of the ASan runtime).
ASAN_OPTIONS=verify_asan_link_order=0 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L e2e -R '^wayland_e2e_'

# The Windows program file, cross-built.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTOBIK_WARNINGS_AS_ERRORS=ON
cmake --build build-win -j "$jobs"

# Everything else; this closing summary is the run's verdict.
scr="$PWD/build-win/tobik.scr"
[ -f "$scr" ] || { echo "test.sh: the cross build made no $scr" >&2; exit 1; }
cmake -S . -B build -DTOBIK_DESKTOP=ON -DTOBIK_TESTS=ON -DTOBIK_WARNINGS_AS_ERRORS=ON -DTOBIK_SCR="$scr"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
