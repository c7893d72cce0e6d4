#!/bin/sh
# The manual page renders without a single warning from groff, on the
# ASCII terminal man uses in the POSIX locale too, and where mandoc is
# installed, passes its lint with nothing to say.
for device in ps ascii; do
  out=$(groff -man -ww -z -T"$device" "$1" 2>&1) && test -z "$out" || { echo "$device: $out"; exit 1; }
done
if command -v mandoc >/dev/null 2>&1; then
  out=$(mandoc -Tlint "$1" 2>&1) || { echo "$out"; exit 1; }
  test -z "$out" || { echo "$out"; exit 1; }
else
  echo "mandoc is not installed: its lint was not run"
fi
echo "manual page: ok"
