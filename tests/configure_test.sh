#!/usr/bin/env bash
# Configuring where GoogleTest is missing says so, names the package, and
# goes on without the tests; the README's test command then fails, as it
# runs no test, rather than passing with none.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$(cmake -S "$source" -B "$scratch/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) ||
  { echo "configuring failed:"; echo "$out"; exit 1; }
# CMake wraps a warning's words onto lines of its own.
flat=$(tr -s ' \n' '  ' <<<"$out")
grep -q "GoogleTest was not found" <<<"$flat" || { echo "no word of GoogleTest:"; echo "$out"; exit 1; }
grep -q "apt-get install libgtest-dev" <<<"$flat" || { echo "no package named:"; echo "$out"; exit 1; }
if ctest --test-dir "$scratch/build" --no-tests=error >/dev/null 2>&1; then
  echo "ctest --no-tests=error passed with no tests"
  exit 1
fi
echo "configure: ok"
