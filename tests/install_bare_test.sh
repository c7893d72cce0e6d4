#!/usr/bin/env bash
# On a machine without python3 and man (hidden in a mount namespace),
# InstallTree skips and says why, rather than failing.
set -uo pipefail
here=$(dirname "$0")
test "$(id -u)" = 0 || { echo "InstallTreeWithoutItsTools: skipped, hiding tools needs root"; exit 77; }
out=$(bash "$here/without_tools.sh" "python3 man" bash "$here/install_test.sh" "$1" 2>&1)
status=$?
echo "$out"
test "$status" = 77 || { echo "InstallTree ended with $status, not a skip"; exit 1; }
grep -qx "InstallTree: skipped, python3 and man are not installed (what needs none was checked)" <<<"$out" ||
  { echo "InstallTree did not say why it skipped"; exit 1; }
echo "install without python3 and man: skipped, as it should"
