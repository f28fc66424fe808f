#!/usr/bin/env bash
# Runs the start-up measuring kit against the built program and prints three ratios: the first
# paint beside Chromium's app window and beside the bare WebKitGTK host drawing the same way,
# the memory footprint 2 s after the paint beside Chromium's, and a command round trip on each
# transport beside the bare webview's.
#
# Usage: desktop/bench/kit_ratios.sh [-n ROUNDS] [--calls N] [--kit DIR] [--build DIR] [-- BENCH.SH ARGS...]
#   -n ROUNDS   interleaved rounds of the three programs (default 15; one warm-up round more)
#   --calls N   calls per transport in the round-trip runs (default 2000)
#   --kit DIR   the measuring kit (default ../shared/bench beside the source tree)
#   --build DIR the build folder (default build/)
#   after --, arguments for the kit's bench.sh (say --quiet 100 on a machine that is never idle)
# Needs an X display in $DISPLAY; see the kit's README for what it installs.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
kit=$root/../shared/bench
build=$root/build
rounds=15 calls=2000
while [[ $# -gt 0 ]]; do
  case $1 in
    -n) rounds=${2:?}; shift 2 ;;
    --calls) calls=${2:?}; shift 2 ;;
    --kit) kit=${2:?}; shift 2 ;;
    --build) build=${2:?}; shift 2 ;;
    --) shift; break ;;
    *) echo "kit_ratios: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n "${DISPLAY:-}" ]] || { echo "kit_ratios: DISPLAY is not set" >&2; exit 2; }
client=$build/zephrune-desktop
roundtrip=$build/desktop/tests/roundtrip-bench
[[ -x $client && -x $roundtrip ]] || { echo "kit_ratios: build the program first ($client, $roundtrip)" >&2; exit 2; }

# The kit builds into its own folder, which may be read-only: work on a copy.
work=$(mktemp -d /tmp/kit-ratios.XXXXXX)
cp -r "$kit/." "$work/kit"
chmod -R u+w "$work/kit"
rm -rf "$work/kit/build"
make -s -C "$work/kit" >&2

# The bare host draws the way the program will: GL compositing only with a GPU render node
# (the rule and the override are the program's, see the README).
composites() {
  case ${ZEPHRUNE_COMPOSITING:-} in
    1|on) return 0 ;;
    0|off) return 1 ;;
  esac
  [[ ${LIBGL_ALWAYS_SOFTWARE:-} =~ ^(1|true|yes)$ ]] && return 1
  [[ ${GALLIUM_DRIVER:-} =~ ^(llvmpipe|softpipe)$ ]] && return 1
  [[ ${MESA_LOADER_DRIVER_OVERRIDE:-} =~ ^(swrast|kms_swrast)$ ]] && return 1
  local node driver
  for node in /sys/class/drm/renderD*; do
    [[ -e $node ]] || continue
    driver=$(basename "$(readlink "$node/device/driver" 2>/dev/null || echo unknown)")
    [[ $driver == vgem || $driver == vkms ]] || return 0
  done
  return 1
}
if composites; then bare=minihost; else bare=minihost-nocomp; fi

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/kit/bench.sh" -n "$rounds" -m 2 -o "$work/paint" --only "$bare,chromium-app,client" \
  --program "client=$client" "$@" >"$work/paint.txt"
load_after_paint=$(cut -d' ' -f1-3 /proc/loadavg)

# Round trips: the bare webview and the program, one after the other, three times.
for _ in 1 2 3; do
  "$work/kit/fresh-home.sh" "$work/kit/build/echo-host" "$calls" >>"$work/echo.txt"
  "$roundtrip" >>"$work/client-calls.txt"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg) (after the paint runs: $load_after_paint)"
echo

python3 - "$work/paint/results.tsv" "$work/echo.txt" "$work/client-calls.txt" "$bare" <<'EOF'
import csv, re, statistics as st, sys
results, echo, client_calls, bare = sys.argv[1:]
paint, foot = {}, {}
for row in csv.DictReader(open(results), delimiter="\t"):
    if row["round"] == "0" or row["paint_ms"] == "NA":
        continue
    paint.setdefault(row["label"], []).append(float(row["paint_ms"]))
    if row["footprint_mb"] != "NA":
        foot.setdefault(row["label"], []).append(float(row["footprint_mb"]))
med = lambda values: st.median(values) if values else float("nan")
p = {label: med(v) for label, v in paint.items()}
f = {label: med(v) for label, v in foot.items()}
runs = min(len(v) for v in paint.values())
print(f"first paint, medians of {runs} interleaved runs: zephrune-desktop {p['client']:.0f} ms, "
      f"chromium --app {p['chromium-app']:.0f} ms, bare host ({bare}) {p[bare]:.0f} ms")
print(f"  ratio to chromium --app: {p['client'] / p['chromium-app']:.2f}x (target <= 1.00)")
print(f"  ratio to the bare host:  {p['client'] / p[bare]:.2f}x (target <= 1.05)")
print(f"footprint 2 s after the paint: zephrune-desktop {f['client']:.0f} MB, chromium --app {f['chromium-app']:.0f} MB, "
      f"bare host {f[bare]:.0f} MB")
print(f"  ratio to chromium --app: {f['client'] / f['chromium-app']:.2f}x (target <= 0.75)")

def medians(path):
    out = {}
    for line in open(path):
        m = re.match(r"(.+?)\s+calls=\d+ .*median=([\d.]+) ms", line)
        if not m:
            continue
        # The program's bench names each call ("app|version, scheme"); the bare host's names only
        # the transport. The bare host answers the request itself, as app|version does.
        label = m.group(1).strip()
        if label.startswith("app|version, "):
            label = label.split(", ", 1)[1]
        elif "," in label:
            continue
        out.setdefault(label, []).append(float(m.group(2)))
    return {name: med(v) for name, v in out.items()}
e, c = medians(echo), medians(client_calls)
print("command round trip, median per call (batches of ten, three runs each):")
print(f"  scheme transport:  {c['scheme']:.2f} ms vs {e['scheme']:.2f} ms for a bare same-origin scheme POST "
      f"-> {c['scheme'] / e['scheme']:.2f}x (a bare cross-scheme POST, as the program's: {e['scheme-cors']:.2f} ms) (target <= 1.20)")
print(f"  message channel:   {c['messages']:.2f} ms vs {e['reply']:.2f} ms for a handler with a reply "
      f"-> {c['messages'] / e['reply']:.2f}x (target <= 1.20)")
EOF
echo
echo "first paint and footprint of every program (the kit's table):"
cat "$work/paint.txt"
echo "raw results: $work"
