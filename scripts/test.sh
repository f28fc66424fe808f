#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test: unit
# tests (also under the address and undefined-behaviour sanitizers), a short run of each fuzz
# target, the page's tests in headless Chromium, and the end-to-end tests of the real program
# under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

echo "== formatting"
bash scripts/format.sh --check

jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRUNE_WERROR=ON
cmake --build build -j "$jobs"
echo "== lint"
JOBS=$jobs bash scripts/tidy.sh build
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEPHRUNE_WERROR=ON -DZEPHRUNE_SANITIZE=ON
cmake --build build-sanitize -j "$jobs" --target unit
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRUNE_WERROR=ON -DZEPHRUNE_TESTS=OFF \
  -DZEPHRUNE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-16
cmake --build build-fuzz -j "$jobs" --target fuzz

# The end-to-end tests need a display; start a private one when there is none.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi

echo "== unit tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./build-sanitize/desktop/tests/unit --gtest_brief=1
echo "== fuzz targets: their kept regression inputs, then a few seconds each from their seeds"
bash desktop/fuzz/run.sh build-fuzz 5 "$jobs"
echo "== all tests"
ctest --test-dir build --output-on-failure -j "$jobs"
