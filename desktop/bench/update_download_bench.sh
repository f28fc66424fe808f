#!/usr/bin/env bash
# Measures the updater's download and verification of a 100 MiB package against curl on the
# same HTTPS server on loopback, in turns (so both see the same load), and prints the medians,
# the per-turn throughput ratio and the peak memory beside the package's size. Run from the
# repository after building:
#   desktop/tests/e2e/tls/with_test_trust.sh desktop/bench/update_download_bench.sh [ROUNDS]
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-9}
dir=$(mktemp -d /tmp/zephrune-bench.XXXXXX)
trap 'exec 3>&-; rm -rf "$dir"' EXIT

head -c $((100 * 1024 * 1024)) /dev/urandom > "$dir/package"
minisign -G -W -p "$dir/k.pub" -s "$dir/k.key" >/dev/null
minisign -S -s "$dir/k.key" -m "$dir/package" -t "version:0.3.0" >/dev/null
# The same package with its length announced, and without (sent in parts, chunked).
# And a feed-sized answer for the check that comes first, as in the program.
printf '{"/package": {"status": 200, "headers": {"Content-Length": "%s"}, "file": "%s"},
  "/unannounced": {"status": 200, "file": "%s", "parts": 400},
  "/latest.json": {"status": 200, "body": "{\\"version\\": \\"0.3.0\\", \\"url\\": \\"/package\\"}"}}\n' \
  "$(stat -c %s "$dir/package")" "$dir/package" "$dir/package" > "$dir/routes.json"

# The server lives as long as its standard input stays open.
exec 3> >(node "$root/desktop/tests/e2e/feed_server.mjs" --routes "$dir/routes.json" > "$dir/server.out")
for _ in $(seq 1 100); do grep -q '^PORT' "$dir/server.out" 2>/dev/null && break; sleep 0.1; done
site="https://zephrune.com:$(sed -n 's/^PORT //p' "$dir/server.out")"

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for path in /package /unannounced; do
  # The server-paced download takes seconds a turn; three turns show it.
  n=$rounds
  [[ $path == /unannounced ]] && n=3
  for _ in $(seq 1 "$n"); do
    "$root/build/desktop/bench/update-download-bench" "$site$path" "$dir/package.minisig" "$dir/k.pub" 0.3.0 "$site/latest.json" \
      | sed "s|^|updater $path |" >>"$dir/runs.txt"
    curl -s -o /dev/null -w "curl $path download %{time_total} s\n" "$site$path" >>"$dir/runs.txt"
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$dir/runs.txt" "$(stat -c %s "$dir/package")" <<'EOF'
import re, statistics as st, sys
runs, size = open(sys.argv[1]).read().splitlines(), int(sys.argv[2])
mib = size / 1048576
for path in ("/package", "/unannounced"):
    ours = [float(m.group(1)) for l in runs if (m := re.match(rf"updater {path} download\s+([\d.]+) s", l))]
    curl = [float(m.group(1)) for l in runs if (m := re.match(rf"curl {path} download ([\d.]+) s", l))]
    peak = [float(m.group(1)) for l in runs if (m := re.match(rf"updater {path} peak memory\s+([\d.]+) MiB", l))]
    private = [float(m.group(1)) for l in runs if (m := re.search(rf"updater {path} peak memory.* ([\d.]+) MiB private", l))]
    # What the download adds to a process in which the check has opened libcurl, as the program is.
    added = [float(m.group(1)) - float(m.group(2)) for l in runs
             if (m := re.match(rf"updater {path} peak memory\s+([\d.]+) MiB .*; ([\d.]+) MiB before the download", l))]
    verify = [float(m.group(1)) for l in runs if (m := re.match(rf"updater {path} verification\s+([\d.]+) s", l))]
    parts = [l.split("parts", 1)[1].strip() for l in runs if l.startswith(f"updater {path} parts")]
    turns = [c / o for o, c in zip(ours, curl)]
    print(f"{path} ({len(ours)} turns): updater {st.median(ours):.3f} s ({mib / st.median(ours):.0f} MiB/s), "
          f"curl {st.median(curl):.3f} s ({mib / st.median(curl):.0f} MiB/s); throughput ratio "
          f"{st.median(curl) / st.median(ours):.2f}x (per turn: median {st.median(turns):.2f}x, "
          f"{min(turns):.2f}-{max(turns):.2f}; target >= 0.90)")
    print(f"  parts: {parts[0]}; verification {st.median(verify):.3f} s; peak memory {max(peak):.1f} MiB, package "
          f"{mib:.1f} MiB + {max(peak) - mib:.1f} MiB (of it private, the process's own pages: package + "
          f"{max(private) - mib:.1f} MiB; the rest are pages of the libraries it maps); the download adds "
          f"package + {max(added) - mib:.1f} MiB to the process after the check (target <= + 8 MiB)")
EOF
