#!/usr/bin/env bash
# Builds tobik and its Windows program file and runs every test: the unit
# tests under AddressSanitizer and UBSan, then the whole suite (unit,
# rendering, end-to-end under Xvfb and Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

# The core alone, with no real backend, under the sanitizers.
cmake -S . -B build-asan -DTOBIK_SDL=OFF -DTOBIK_TESTS=ON -DTOBIK_SANITIZE=ON -DTOBIK_WARNINGS_AS_ERRORS=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The Windows program file, cross-built.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTOBIK_WARNINGS_AS_ERRORS=ON
cmake --build build-win -j "$jobs"

# Everything else; this closing summary is the run's verdict.
scr=""
[ -f build-win/tobik.scr ] && scr="$PWD/build-win/tobik.scr"
cmake -S . -B build -DTOBIK_SDL=ON -DTOBIK_TESTS=ON -DTOBIK_WARNINGS_AS_ERRORS=ON -DTOBIK_SCR="$scr"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
