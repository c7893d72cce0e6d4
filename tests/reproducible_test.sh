#!/usr/bin/env bash
# Two builds of the same sources in different folders, with no
# SOURCE_DATE_EPOCH set, give byte-identical Debian packages.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset SOURCE_DATE_EPOCH

for n in 1 2; do
  tree="$scratch/tree-$n/talven"
  mkdir -p "$tree"
  if [ -d "$source_dir/.git" ]; then
    git clone -q --no-hardlinks "$source_dir" "$tree"
  else
    tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$tree" -xf -
  fi
  cmake -S "$tree" -B "$scratch/build-$n-elsewhere" -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF >/dev/null
  cmake --build "$scratch/build-$n-elsewhere" -j "$(nproc)" >/dev/null
  (cd "$scratch/build-$n-elsewhere" && cpack -G DEB >/dev/null)
done
first=$(ls "$scratch"/build-1-elsewhere/*.deb)
second=$(ls "$scratch"/build-2-elsewhere/*.deb)
if ! cmp "$first" "$second"; then
  for deb in "$first" "$second"; do dpkg-deb -c "$deb"; done
  exit 1
fi
echo "reproducible: ok ($(basename "$first"))"
