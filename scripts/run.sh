#!/usr/bin/env bash
# Installs what is missing, builds the client and runs it (needs a display). With --demo, runs it
# against the local stand-in service with a sample dashboard and a throwaway profile
# (scripts/demo.mjs), printing the address and the token to sign in with.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=false
if [ "${1:-}" = "--demo" ]; then
  demo=true
  shift
fi
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target zephrune-desktop
if $demo; then
  exec node scripts/demo.mjs ./build/zephrune-desktop "$@"
fi
exec ./build/zephrune-desktop "$@"
