#!/usr/bin/env bash
# Start-up and round trips of the built program against its floors, as ratios: the first paint
# beside Chromium's app window and beside the floor host (a bare WebKitGTK window drawing the
# same way as the program), all three on the program's own page; the memory footprint 2 s after
# the paint beside Chromium's; and a command round trip on each transport beside the bare
# webview's. Prints the medians, the ratios with their targets, and the load average.
#
# Usage: desktop/bench/ratios.sh [-n ROUNDS] [--build DIR] [--quiet PCT] [--quiet-wait S]
#   -n ROUNDS      interleaved rounds of the paint runs (default 18), after one warm-up round;
#                  a multiple of 6 (with Chromium) or 2 runs every order equally often
#   --build DIR    the build folder (default build/); the programs are brought up to date first
#   --quiet PCT    each paint run waits until at most PCT% of the machine is busy (default 15),
#   --quiet-wait S but no longer than S seconds (default 60); --quiet 100 never waits
# Uses $DISPLAY, or starts its own Xvfb; starts a private session bus when none is set. Chromium
# (the "chromium" package) is optional: without it its rows are left out, and the output says so.
# The footprint needs root (page frame numbers); otherwise it reads NA, and the output says so.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build
rounds=18 quiet=15 quiet_wait=60
while [[ $# -gt 0 ]]; do
  case $1 in
    -n) rounds=${2:?}; shift 2 ;;
    --build) build=${2:?}; shift 2 ;;
    --quiet) quiet=${2:?}; shift 2 ;;
    --quiet-wait) quiet_wait=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "ratios: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "ratios: -n wants a positive count" >&2; exit 2; }

# The build folder is brought up to date, or configured where there is none. The start-up scripts
# are minified where `npm ci` has been run, as the test command does.
[[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build" --target zephrune-desktop floor-host first-paint roundtrip-bench >&2
bench=$build/desktop/bench
program=$build/zephrune-desktop
work=$(mktemp -d /tmp/zephrune-ratios.XXXXXX)

started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -z ${DISPLAY:-} ]]; then
  for n in $(seq 140 199); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
  done
  Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  started+=($!)
  export DISPLAY=:$n
  for _ in $(seq 1 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
fi
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  # A desktop has a session bus; GTK and Chromium talk to it.
  { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  started+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS
fi

# The floor host draws the way the program will: GL compositing only with a GPU render node
# (the program's rule and override; see the README).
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
floor=("$bench/floor-host")
if composites; then drawing="GL compositing"; else drawing="CPU painting"; floor+=(--cpu); fi

labels=(program floor) commands=("$program" "${floor[*]}")
chromium=$(command -v chromium || command -v chromium-browser || true)
if [[ -n $chromium ]]; then
  labels+=(chromium)
  # Module scripts from file:// need the file-access flag; the page is the program's own.
  commands+=("$chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --no-default-browser-check --allow-file-access-from-files --window-size=1100,760 --window-position=0,0 --user-data-dir=@TMP@/profile --app=file://$root/src/index.html")
fi

# Percent of all cores busy over the next $1 seconds.
busy_pct() {
  local -a a b
  read -r -a a </proc/stat
  sleep "$1"
  read -r -a b </proc/stat
  local busy=$(((b[1] + b[2] + b[3] + b[6] + b[7] + b[8]) - (a[1] + a[2] + a[3] + a[6] + a[7] + a[8])))
  local idle=$(((b[4] + b[5]) - (a[4] + a[5])))
  echo $((100 * busy / (busy + idle > 0 ? busy + idle : 1)))
}
wait_quiet() {
  local start=$SECONDS pct
  while :; do
    pct=$(busy_pct 0.5)
    if ((pct <= quiet || SECONDS - start >= quiet_wait)); then echo "$pct"; return; fi
  done
}

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(loadavg)
echo "ratios: $((rounds + 1)) rounds of ${labels[*]}; each run waits up to ${quiet_wait} s for the machine to be at most" \
  "${quiet}% busy (--quiet 100: no wait); runs, logs and results in $work" >&2
results=$work/paint.tsv
printf 'label\tround\tbusy_before\tbusy_after\tresult\n' >"$results"
# The rounds go through every order of the programs in turn, so that each one follows each other
# one equally often: a run just after Chromium's starts with more of the machine still settling,
# and rotating one order would put the program there twice as often as the floor host.
if ((${#labels[@]} == 3)); then
  orders=("0 1 2" "1 2 0" "2 0 1" "0 2 1" "2 1 0" "1 0 2")
else
  orders=("0 1" "1 0")
fi
for round in $(seq 0 "$rounds"); do
  read -r -a order <<<"${orders[round % ${#orders[@]}]}"
  for i in "${order[@]}"; do
    read -r -a argv <<<"${commands[$i]}"
    before=$(wait_quiet)
    line=$("$bench/first-paint" --log "$work/${labels[$i]}.log" -- "${argv[@]}" 2>>"$work/first-paint.err") ||
      line="failed (see $work/first-paint.err)"
    after=$(busy_pct 0.5)
    printf '%s\t%d\t%s\t%s\t%s\n' "${labels[$i]}" "$round" "$before" "$after" "$line" >>"$results"
    printf '%-9s round %2d/%d: %s (busy %s%% before, %s%% after)\n' "${labels[$i]}" "$round" "$rounds" "$line" \
      "$before" "$after" >&2
  done
done
load_paint=$(loadavg)

# Round trips: the bare webview and the program, in turn, three times each, 2000 calls per
# transport as the program's bench makes them.
for _ in 1 2 3; do
  HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache "${floor[@]}" --round-trips 2000 \
    >>"$work/floor-calls.txt"
  "$build/desktop/tests/roundtrip-bench" >>"$work/program-calls.txt"
done
load_end=$(loadavg)

echo "load average (1, 5, 15 min): $load_start at the start, $load_paint after the paint runs, $load_end at the end"
echo "drawing: $drawing; Inter: $(fc-match -f '%{family}' Inter 2>/dev/null | grep -q '^Inter' && echo installed || echo "missing (the page falls back along its font list)")"
[[ -n $chromium ]] || echo "Chromium: not installed (the \"chromium\" package), so its rows are left out"
python3 - "$results" "$work/floor-calls.txt" "$work/program-calls.txt" "$quiet" <<'EOF'
import collections, csv, re, statistics as st, sys

results, floor_calls, program_calls, quiet = sys.argv[1:]
quiet = int(quiet)
paint, foot, rounds, busy = collections.defaultdict(list), collections.defaultdict(list), collections.defaultdict(dict), 0
for row in csv.DictReader(open(results), delimiter="\t"):
    values = dict(f.split("=", 1) for f in row["result"].split() if "=" in f)
    if row["round"] == "0" or "paint_ms" not in values:
        continue
    busy += int(row["busy_before"]) > quiet or int(row["busy_after"]) > quiet
    paint[row["label"]].append(float(values["paint_ms"]))
    rounds[row["round"]][row["label"]] = float(values["paint_ms"])
    if values.get("footprint_mb", "NA") != "NA":
        foot[row["label"]].append(float(values["footprint_mb"]))

def spread(v):
    return f"{st.median(v):.0f} ms ({min(v):.0f}-{max(v):.0f})"

def verdict(value, target):
    return "met" if value <= target else "NOT met"

runs = min(len(v) for v in paint.values()) if paint else 0
print(f"first paint, medians of {runs} interleaved rounds ({busy} runs found the machine over {quiet}% busy):")
for label, name in (("program", "zephrune-desktop"), ("floor", "floor host"), ("chromium", "chromium --app")):
    if paint[label]:
        print(f"  {name:17} {spread(paint[label])}")
for label, name, target in (("chromium", "chromium --app", 0.90), ("floor", "the floor host", 1.00)):
    if not paint[label] or not paint["program"]:
        continue
    ratio = st.median(paint["program"]) / st.median(paint[label])
    paired = [r["program"] / r[label] for r in rounds.values() if "program" in r and label in r]
    print(f"  ratio to {name}: {ratio:.2f}x (per-round median {st.median(paired):.2f}x, "
          f"{min(paired):.2f}-{max(paired):.2f}) target <= {target:.2f}: {verdict(ratio, target)}")
if foot["program"]:
    line = ", ".join(f"{name} {st.median(foot[label]):.0f} MB" for label, name in
                     (("program", "zephrune-desktop"), ("floor", "floor host"), ("chromium", "chromium --app"))
                     if foot[label])
    print(f"footprint 2 s after the paint (distinct physical pages of the process tree): {line}")
    if foot["chromium"]:
        ratio = st.median(foot["program"]) / st.median(foot["chromium"])
        print(f"  ratio to chromium --app: {ratio:.2f}x target <= 0.70: {verdict(ratio, 0.70)}")
else:
    print("footprint: NA (reading page frame numbers needs root)")

def calls(path):
    out = collections.defaultdict(lambda: collections.defaultdict(list))
    for line in open(path):
        m = re.match(r"(.+?)\s+calls=\d+ .*median=([\d.]+) ms mean=([\d.]+) ms", line)
        if m:
            out[m.group(1).strip()]["median"].append(float(m.group(2)))
            out[m.group(1).strip()]["mean"].append(float(m.group(3)))
    return {name: {k: st.median(v) for k, v in kinds.items()} for name, kinds in out.items()}

f, p = calls(floor_calls), calls(program_calls)
print("command round trip per call (batches of ten; medians of three runs; the mean is the finer figure):")
for mine, bare, what in (("app|version, scheme", "scheme", "scheme transport vs a bare same-origin scheme POST"),
                         ("app|version, messages", "reply", "message channel vs a bare handler with a reply")):
    if mine not in p or bare not in f:
        print(f"  {what}: no result")
        continue
    ratio = p[mine]["mean"] / f[bare]["mean"]
    print(f"  {what}: mean {p[mine]['mean']:.3f} vs {f[bare]['mean']:.3f} ms -> {ratio:.2f}x "
          f"(medians {p[mine]['median']:.2f} vs {f[bare]['median']:.2f} ms) target <= 1.20: {verdict(ratio, 1.20)}")
if "scheme-cross" in f:
    print(f"  (a bare cross-scheme POST with the program's headers, the program's shape: mean {f['scheme-cross']['mean']:.3f} ms)")
EOF
echo "every run: $work"
