#!/usr/bin/env bash
# Formats the tree's C++ with the committed .clang-format. With --check, changes nothing and
# fails naming each file that differs from it.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=clang-format-16
command -v "$clang_format" >/dev/null || { echo "format.sh: $clang_format is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' | \
  while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done)
[ ${#files[@]} -gt 0 ] || exit 0

if [ "${1:-}" = "--check" ]; then
  differ=0
  for f in "${files[@]}"; do
    if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f (run scripts/format.sh)" >&2
      differ=1
    fi
  done
  exit $differ
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --style=file -i
