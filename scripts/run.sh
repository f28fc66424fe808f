#!/usr/bin/env bash
# Installs what is missing, builds the client and runs it (needs a display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target zephrune-desktop
exec ./build/zephrune-desktop "$@"
