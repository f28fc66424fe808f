#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over the host's sources, using the compile
# commands of a configured build folder (default: build). Fails on any finding.
# Usage: scripts/tidy.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: $build/compile_commands.json is missing (configure first)" >&2; exit 2; }
command -v run-clang-tidy-16 >/dev/null || { echo "tidy.sh: run-clang-tidy-16 is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
run-clang-tidy-16 -p "$build" -j "${JOBS:-$(nproc)}" -quiet -clang-tidy-binary clang-tidy-16 \
  "$(pwd)/desktop/src/.*\.cpp$"
