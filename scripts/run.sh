#!/usr/bin/env bash
# Installs what is missing, builds tobik and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)" --target tobik
exec ./build/tobik "$@"
