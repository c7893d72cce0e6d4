#!/usr/bin/env bash
# cmake --install puts the binary in bin/, the manual page in
# share/man/man1/ and the JSON report's schema in share/doc/talven/, under a
# prefix and under DESTDIR alike.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {
  local root=$1
  test -x "$root/bin/talven" || { echo "no $root/bin/talven"; exit 1; }
  ls "$root"/share/man/man1/talven.1* >/dev/null || { echo "no manual page under $root"; exit 1; }
  python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$root/share/doc/talven/talven-report.schema.json" ||
    { echo "no JSON schema under $root"; exit 1; }
  local usage
  usage=$("$root/bin/talven" || true)
  test "$usage" = $'Usage: talven listfile outputfile\r' || { echo "installed binary said: $usage"; exit 1; }
  man --warnings -l "$root"/share/man/man1/talven.1* >/dev/null
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check "$scratch/prefix"
DESTDIR="$scratch/dest" cmake --install "$build" --prefix /opt/talven >/dev/null
check "$scratch/dest/opt/talven"
echo "install: ok"
