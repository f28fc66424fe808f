#!/usr/bin/env bash
# Checks the Debian package of VERSION in FOLDER as a package manager and a desktop see it: apt would
# install it on this machine (every dependency resolves), its desktop entry is valid, and it
# depends on what the program opens at run time and on the page's font.
#   usage: desktop/packaging/check_package.sh FOLDER VERSION
set -euo pipefail
shopt -s nullglob
debs=("$1"/*_"$2"_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "expected one .deb of version $2 in $1, found ${#debs[@]}" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")

echo "== apt-get install --simulate $deb"
apt-get install --simulate --no-install-recommends "$deb"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
entries=("$unpacked"/usr/share/applications/*.desktop)
if [ ${#entries[@]} -ne 1 ]; then
  echo "expected one desktop entry in the package, found ${#entries[@]}" >&2
  exit 1
fi
echo "== desktop-file-validate ${entries[0]#"$unpacked"}"
desktop-file-validate "${entries[0]}"

# Opened at run time, so only the package's Depends makes sure they are there.
depends=$(dpkg-deb -f "$deb" Depends)
echo "== Depends: $depends"
status=0
for package in libwebkit2gtk-4.1-0 libcurl4 libzip4 fonts-inter; do
  if ! grep -qE "(^|, )$package( |,|$)" <<<"$depends"; then
    echo "the package does not depend on $package" >&2
    status=1
  fi
done
exit $status
