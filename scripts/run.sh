#!/usr/bin/env bash
# Installs what building and running tobik needs, builds it and starts it on
# the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DTOBIK_TESTS=OFF
cmake --build build -j "$(nproc)" --target tobik
exec ./build/tobik "$@"
