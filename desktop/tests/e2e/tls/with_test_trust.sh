#!/usr/bin/env bash
# Runs a command as if the maker's site were on this machine, inside private user, network and
# mount namespaces of its own: zephrune.com resolves to 127.0.0.1 (whose port 443 the command may
# bind, as nothing outside sees this loopback) and a test certificate authority is trusted next
# to the system's own. Nothing outside the namespaces changes, so no root is needed. The test
# servers find their certificate and key in $ZEPHRUNE_TEST_TLS_DIR.
# Where the kernel refuses user namespaces the command is skipped (exit 77, one line saying why).
# Usage: with_test_trust.sh <command> [args...]
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"

if ! unshare -Urnm true 2>/dev/null; then
  echo "SKIPPED: this kernel refuses user namespaces (unshare -Urnm), so the HTTPS feed tests cannot run" >&2
  exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/zephrune-tls.XXXXXX")
trap 'rm -rf "$dir"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zephrune Test CA" \
  -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=zephrune.com" \
  -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:zephrune.com,DNS:localhost,IP:127.0.0.1\n' > "$dir/san.ext"
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
  -extfile "$dir/san.ext" -out "$dir/server.crt" 2>/dev/null

cat /etc/ssl/certs/ca-certificates.crt "$dir/ca.crt" > "$dir/bundle.crt"
{ cat /etc/hosts; printf '127.0.0.1 zephrune.com other-name.zephrune.test\n'; } > "$dir/hosts"

export ZEPHRUNE_TEST_TLS_DIR="$dir"
# exec would skip the clean-up trap; the command runs as a child instead.
unshare -Urnm bash -c '
  set -e
  ip link set lo up
  mount --bind "$ZEPHRUNE_TEST_TLS_DIR/bundle.crt" /etc/ssl/certs/ca-certificates.crt
  mount --bind "$ZEPHRUNE_TEST_TLS_DIR/hosts" /etc/hosts
  exec "$@"' bash "$@"
