#!/bin/sh
# floor_test.sh FLOOR: the floor counts every line feed of its sources with
# each count the processor runs, and fails where it cannot read one.
set -u
FLOOR=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR" || exit 1
fail() { echo "floor_test: $*"; exit 1; }

# Sizes past a step and past the lanes' 255 steps, line feeds dense and sparse.
head -c 100003 /dev/zero | tr '\0' '\n' > dense.c
awk 'BEGIN { for (i = 0; i < 5000; i++) printf "line %d of a source\n", i }' > sparse.c
printf 'no line end' > short.c
printf 'dense.c\r\nsparse.c\nshort.c\n' > list.lst
expected=$(cat dense.c sparse.c short.c | tr -cd '\n' | wc -c)
for count in best $("$FLOOR" --counts); do
  got=$("$FLOOR" list.lst out 1000 "$count") || fail "$count: exit $?"
  [ "$got" -eq "$expected" ] || fail "$count: $got line feeds, expected $expected"
  [ "$(wc -c < out)" -eq 1000 ] || fail "$count: out is not 1000 bytes"
  [ ! -e out.new ] || fail "$count: out.new left behind"
done

"$FLOOR" list.lst out 10 nosuchcount 2>/dev/null && fail "an unknown count was taken"
"$FLOOR" missing.lst out 10 2>/dev/null && fail "a missing list passed"
mkdir folder.c
printf 'folder.c\n' > unreadable.lst
"$FLOOR" unreadable.lst out 10 2>/dev/null && fail "a source it could not read passed"
echo "floor_test: ok"
