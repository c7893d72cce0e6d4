#!/usr/bin/env bash
# cmake --install puts the binary in bin/, the manual page in
# share/man/man1/ and the JSON report's schema in share/doc/talven/, under a
# prefix and under DESTDIR alike. python3 reads the schema and man renders
# the page; without them the rest is checked and the test says it skipped.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
missing=()
for tool in python3 man; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done

check() {
  local root=$1
  test -x "$root/bin/talven" || { echo "no $root/bin/talven"; exit 1; }
  ls "$root"/share/man/man1/talven.1* >/dev/null || { echo "no manual page under $root"; exit 1; }
  local schema="$root/share/doc/talven/talven-report.schema.json"
  test -s "$schema" || { echo "no JSON schema under $root"; exit 1; }
  if command -v python3 >/dev/null 2>&1; then
    python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$schema" ||
      { echo "the JSON schema under $root is no JSON"; exit 1; }
  fi
  local usage
  usage=$("$root/bin/talven" || true)
  test "$usage" = $'Usage: talven listfile outputfile\r' || { echo "installed binary said: $usage"; exit 1; }
  if command -v man >/dev/null 2>&1; then
    man --warnings -l "$root"/share/man/man1/talven.1* >/dev/null
  fi
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check "$scratch/prefix"
DESTDIR="$scratch/dest" cmake --install "$build" --prefix /opt/talven >/dev/null
check "$scratch/dest/opt/talven"
if ((${#missing[@]})); then
  if ((${#missing[@]} == 1)); then said="${missing[0]} is"; else said="${missing[0]} and ${missing[1]} are"; fi
  echo "InstallTree: skipped, $said not installed (what needs none was checked)"
  exit 77
fi
echo "install: ok"
