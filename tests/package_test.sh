#!/usr/bin/env bash
# The Debian package, built by debhelper from a clean clone as a Debian
# developer or a sponsor builds it (the upstream tarball by the command
# debian/README.source gives, then dpkg-buildpackage -us -uc: the source
# package and the binary, the tests running inside the build), then
# checked: its contents and fields, the hardening of its binary, lintian
# --pedantic on both builds' .changes (no error, no warning), a second
# build in another folder byte for byte the same, its tarball too, and
# autopkgtest's tests against the installed package. Run by .ci/run, not by ctest: a
# package build never builds a package.
set -euo pipefail
source_dir=$(cd "${1:-.}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

build() {  # folder [DEB_BUILD_OPTIONS]
  local tree="$scratch/$1/talven"
  mkdir -p "$(dirname "$tree")"
  git clone -q --no-hardlinks "$source_dir" "$tree"
  # The upstream tarball the source package is made against, by the one
  # command debian/README.source gives.
  local make_orig
  make_orig=$(grep -E '^  git archive ' "$tree/debian/README.source" | sed 's/^  //')
  test -n "$make_orig" || { echo "debian/README.source gives no command for the tarball"; exit 1; }
  grep -qF -- "$make_orig" "$tree/README.md" || { echo "README.md gives another tarball command"; exit 1; }
  (cd "$tree" && eval "$make_orig")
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
grep -q 'universal-ctags' <<<"$(dpkg-deb -f "$deb" Recommends)" || { echo "Recommends lacks ctags"; exit 1; }
grep -q 'fonts-dejavu-core' <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "Depends lacks the font"; exit 1; }
# The PDF's libraries, loaded only for a PDF, are named by hand.
for library in libhpdf libfontconfig1 libpaper1; do
  grep -q "$library" <<<"$(dpkg-deb -f "$deb" Depends)" || { echo "Depends lacks $library"; exit 1; }
done
echo "contents: ok"

# dpkg-buildflags' hardening: PIE, full RELRO with BIND_NOW, the stack
# protector and fortified functions.
dpkg-deb -x "$deb" "$scratch/root"
binary="$scratch/root/usr/bin/talven"
grep -q 'DYN' <<<"$(readelf -h "$binary")" || { echo "not PIE"; exit 1; }
grep -q 'GNU_RELRO' <<<"$(readelf -l "$binary")" || { echo "no RELRO"; exit 1; }
grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$(readelf -d "$binary")" || { echo "no BIND_NOW"; exit 1; }
symbols=$(readelf --dyn-syms -W "$binary")
grep -q '__stack_chk_fail' <<<"$symbols" || { echo "no stack protector"; exit 1; }
grep -qE '__[a-z]+_chk' <<<"$symbols" || { echo "no fortified function"; exit 1; }
echo "hardening: ok"

lintian --pedantic --fail-on error,warning --display-info "$changes" 2>&1 |
  grep -v 'running with root privileges' || true
lintian --pedantic --fail-on error,warning "$changes" >/dev/null 2>&1 || {
  echo "lintian found errors or warnings"; exit 1; }
echo "lintian: ok"

# The same sources elsewhere, their tests left out, give the same package
# and the same tarball; lintian is as content with the second build.
build "second/elsewhere" nocheck
if ! cmp "$deb" "$scratch/second/elsewhere/$(basename "$deb")"; then
  dpkg-deb -c "$deb"
  exit 1
fi
orig=$(ls "$scratch"/first/talven_*.orig.tar.xz)
cmp "$orig" "$scratch/second/elsewhere/$(basename "$orig")" || { echo "the tarball differs"; exit 1; }
grep -q '\.dsc$' <<<"$(sed -n '/^Files:/,$p' "$changes")" || { echo "no source package in $changes"; exit 1; }
second_changes=$(ls "$scratch"/second/elsewhere/talven_*.changes)
lintian --pedantic --fail-on error,warning "$second_changes" >/dev/null 2>&1 || {
  lintian --pedantic --display-info "$second_changes"; echo "lintian found errors or warnings"; exit 1; }
echo "reproducible: ok ($(basename "$deb"), $(basename "$orig"))"

autopkgtest "$changes" -- null
echo "autopkgtest: ok"
