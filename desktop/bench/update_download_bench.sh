#!/usr/bin/env bash
# Measures the updater's download and verification of a 100 MiB package against curl on the
# same HTTPS server on loopback. Run from the repository after building:
#   desktop/tests/e2e/tls/with_test_trust.sh desktop/bench/update_download_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d /tmp/zephrune-bench.XXXXXX)
trap 'exec 3>&-; rm -rf "$dir"' EXIT

head -c $((100 * 1024 * 1024)) /dev/urandom > "$dir/package"
minisign -G -W -p "$dir/k.pub" -s "$dir/k.key" >/dev/null
minisign -S -s "$dir/k.key" -m "$dir/package" -t "version:0.3.0" >/dev/null
# The same package with its length announced, and without (sent in parts, chunked).
printf '{"/package": {"status": 200, "headers": {"Content-Length": "%s"}, "file": "%s"},
  "/unannounced": {"status": 200, "file": "%s", "parts": 400}}\n' \
  "$(stat -c %s "$dir/package")" "$dir/package" "$dir/package" > "$dir/routes.json"

# The server lives as long as its standard input stays open.
exec 3> >(node "$root/desktop/tests/e2e/feed_server.mjs" --routes "$dir/routes.json" > "$dir/server.out")
for _ in $(seq 1 100); do grep -q '^PORT' "$dir/server.out" 2>/dev/null && break; sleep 0.1; done
site="https://zephrune.com:$(sed -n 's/^PORT //p' "$dir/server.out")"

for path in /package /unannounced; do
  for _ in 1 2 3; do
    echo "== updater, $path (download_package, then verify_update_signature)"
    "$root/build/desktop/bench/update-download-bench" "$site$path" "$dir/package.minisig" "$dir/k.pub" 0.3.0
  done
  for _ in 1 2 3; do
    curl -s -o /dev/null -w "curl, $path: %{time_total} s (%{speed_download} bytes/s)\n" "$site$path"
  done
done
