#!/usr/bin/env bash
# README's test command on a machine that took only the CMake road: the
# optional tools, python3 and man among them, hidden in a mount namespace.
# It passes, and the line after it names every skipped test with its
# reason, InstallTree among them.
# Run by .ci/run as root, from a fresh clone.
set -euo pipefail
source_dir=$(cd "${1:-.}" && pwd)
here="$source_dir/tests"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q --no-hardlinks "$source_dir" "$scratch/talven"
cd "$scratch/talven"
test_command=$(grep -m1 '^cmake -S . -B build && .*ctest --test-dir build' README.md)
skipped=$(grep -m1 '^sh tests/skipped.sh build' README.md | sed 's/ *#.*//')
test -n "$test_command" && test -n "$skipped" || { echo "README holds no test command"; exit 1; }
# The tools of the optional tests and of CI's own stages, none of which the
# CMake line installs.
tools="python3 man valgrind groff mandoc pdfinfo pdftotext pdffonts pdftoppm qpdf chromium tidy"
tools+=" cmark-gfm ctags strace setfacl getfacl setfattr getfattr mkfs.ext4 mke2fs chattr lsattr"
tools+=" clang-14 lintian"
bash "$here/without_tools.sh" "$tools" bash -euo pipefail -c "$test_command" >"$scratch/tests.log" 2>&1 || {
  tail -n 80 "$scratch/tests.log"
  echo "the test command failed without the optional tools"
  exit 1
}
summary=$(bash -c "$skipped")
echo "$summary"
grep -q '^  InstallTree: python3 and man are not installed' <<<"$summary" ||
  { echo "InstallTree was not skipped with its reason"; exit 1; }
! grep -q '(no reason given)' <<<"$summary" || { echo "a test was skipped without a reason"; exit 1; }
echo "test command without the optional tools: passed, with its skips said"
