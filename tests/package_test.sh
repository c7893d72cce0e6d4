#!/usr/bin/env bash
# The Debian package, built by debhelper from a clean clone as a Debian
# developer builds it (dpkg-buildpackage, the tests running inside the
# build), then checked: its contents and fields, the hardening of its
# binary, lintian --pedantic on the .changes (no error, no warning), a
# second build in another folder byte for byte the same, and autopkgtest's
# tests against the installed package. Run by .ci/run, not by ctest: a
# package build never builds a package.
set -euo pipefail
source_dir=$(cd "${1:-.}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

build() {  # folder [DEB_BUILD_OPTIONS]
  local tree="$scratch/$1/talven"
  mkdir -p "$(dirname "$tree")"
  git clone -q --no-hardlinks "$source_dir" "$tree"
  # The upstream tarball the source package is made against: the tree
  # without debian/.
  version=$(cd "$tree" && dpkg-parsechangelog -S Version | sed 's/-[^-]*$//')
  (cd "$tree" && git archive --format=tar --prefix="talven-$version/" HEAD ':!debian') |
    xz -9 >"$(dirname "$tree")/talven_$version.orig.tar.xz"
  (cd "$tree" && DEB_BUILD_OPTIONS="${2:-}" dpkg-buildpackage -us -uc >"$scratch/$1.log" 2>&1) || {
    tail -n 80 "$scratch/$1.log"
    echo "dpkg-buildpackage failed in $1"
    exit 1
  }
}

build first
deb=$(ls "$scratch"/first/talven_*.deb)
changes=$(ls "$scratch"/first/talven_*.changes)
grep -q 'tests passed' "$scratch/first.log" || { echo "no tests ran inside the build"; exit 1; }
grep -E '^[0-9]+% tests passed' "$scratch/first.log"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/talven ./usr/share/man/man1/talven.1.gz ./usr/share/doc/talven/copyright \
  ./usr/share/doc/talven/changelog.gz ./usr/share/doc/talven/changelog.Debian.gz \
  ./usr/share/doc/talven/examples/wordcount.lst \
  ./usr/share/doc/talven/examples/wordcount.rpt ./usr/share/doc/talven/examples/wordcount/table.c \
  ./usr/share/doc/talven/talven-report.schema.json; do
  grep -qxF "$path" <<<"$contents" || { echo "missing $path in:"; echo "$contents"; exit 1; }
done
test "$(dpkg-deb -f "$deb" Package)" = talven
test "$(dpkg-deb -f "$deb" Multi-Arch)" = foreign
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "Depends lacks libc6"; exit 1; }
grep -q 'cups-client' <<<"$(dpkg-deb -f "$deb" Suggests)" || { echo "Suggests lacks cups-client"; exit 1; }
grep -q 'fonts-dejavu-core' <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "Depends lacks the font"; exit 1; }
grep -q 'libhpdf' <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "Depends lacks libharu"; exit 1; }
echo "contents: ok"

# dpkg-buildflags' hardening: PIE, full RELRO with BIND_NOW, the stack
# protector and fortified functions.
dpkg-deb -x "$deb" "$scratch/root"
binary="$scratch/root/usr/bin/talven"
readelf -h "$binary" | grep -q 'DYN' || { echo "not PIE"; exit 1; }
readelf -l "$binary" | grep -q 'GNU_RELRO' || { echo "no RELRO"; exit 1; }
readelf -d "$binary" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || { echo "no BIND_NOW"; exit 1; }
symbols=$(readelf --dyn-syms -W "$binary")
grep -q '__stack_chk_fail' <<<"$symbols" || { echo "no stack protector"; exit 1; }
grep -qE '__[a-z]+_chk' <<<"$symbols" || { echo "no fortified function"; exit 1; }
echo "hardening: ok"

lintian --pedantic --fail-on error,warning --display-info "$changes" 2>&1 |
  grep -v 'running with root privileges' || true
lintian --pedantic --fail-on error,warning "$changes" >/dev/null 2>&1 || {
  echo "lintian found errors or warnings"; exit 1; }
echo "lintian: ok"

# The same sources elsewhere, their tests left out, give the same package.
build "second/elsewhere" nocheck
if ! cmp "$deb" "$scratch/second/elsewhere/$(basename "$deb")"; then
  dpkg-deb -c "$deb"
  exit 1
fi
echo "reproducible: ok ($(basename "$deb"))"

autopkgtest "$changes" -- null
echo "autopkgtest: ok"
