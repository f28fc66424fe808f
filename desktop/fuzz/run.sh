#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build: first every kept regression input once, then each target
# for SECONDS from its seeds (and, for URLs, the inputs of the URL conformance data), PARALLEL
# targets at a time. Prints one line per target: executions, coverage, crashes. Fails when any
# regression input or run crashes.
#   usage: desktop/fuzz/run.sh <fuzz build dir> <seconds per target> [parallel] [target ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$binary" | sed 's/^fuzz_//')"); done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
for name in "${targets[@]}"; do
  if [ -d "$here/regressions/$name" ]; then
    if ! "$build/fuzz/fuzz_$name" "$here/regressions/$name"/* >"$build/fuzz-regressions-$name.log" 2>&1; then
      echo "regression input of $name fails: see $build/fuzz-regressions-$name.log"
      status=1
    fi
  fi
done

# The URL standard's own cases as seeds: each input, and each input with its base before a NUL.
testdata="$here/../tests/unit/util/whatwg-url/urltestdata.json"
url_seeds="$build/fuzz-seeds/url-testdata"
if [ ! -d "$url_seeds" ]; then
  mkdir -p "$url_seeds"
  node -e '
    const fs = require("fs");
    const cases = JSON.parse(fs.readFileSync(process.argv[1], "utf8")).filter((c) => typeof c === "object");
    cases.forEach((c, i) => fs.writeFileSync(`${process.argv[2]}/${i}`, c.base === null ? c.input : `${c.base}\0${c.input}`));
  ' "$testdata" "$url_seeds"
fi

run_one() {
  local name=$1
  local corpus="$build/fuzz-corpus/$name" artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=("$here/seeds/$name")
  [ "$name" = url ] && [ -d "$url_seeds" ] && seeds+=("$url_seeds")
  "$build/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -max_len=65536 -artifact_prefix="$artifacts" -print_final_stats=1 >"$build/fuzz-$name.log" 2>&1
}

pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz_${names[$i]} failed: see $build/fuzz-${names[$i]}.log"
    status=1
  fi
done

printf '%-14s %12s %9s %8s\n' target executions coverage crashes
for name in "${targets[@]}"; do
  log="$build/fuzz-$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo '?')
  crashes=$(find "$build/fuzz-artifacts/$name" -type f | wc -l)
  printf '%-14s %12s %9s %8s\n' "$name" "$execs" "$cov" "$crashes"
done
exit $status
