#!/usr/bin/env bash
# cpack builds a Debian package holding the binary, the manual page, the
# copyright file and the changelog, with its metadata filled in. With
# --lintian, Debian's own checks then accept it: no error, no warning.
set -euo pipefail
build=$1
lint=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/talven ./usr/share/man/man1/talven.1.gz ./usr/share/doc/talven/copyright \
  ./usr/share/doc/talven/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || { echo "missing $path in:"; echo "$contents"; exit 1; }
done
for field in Package Version Maintainer Description Depends Section Architecture; do
  value=$(dpkg-deb -f "$deb" "$field")
  test -n "$value" || { echo "empty field $field"; exit 1; }
  echo "$field: $value" | head -n 1
done
test "$(dpkg-deb -f "$deb" Package)" = talven
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "Depends lacks libc6"; exit 1; }
if [ "$lint" = --lintian ]; then
  lintian --fail-on error,warning --info "$deb" 2> >(grep -v 'running with root privileges' >&2)
  echo "lintian: ok"
else
  echo "package: ok"
fi
