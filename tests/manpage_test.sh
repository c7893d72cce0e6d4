#!/bin/sh
# The manual page renders without a single warning from groff, and where
# mandoc is installed, passes its lint with nothing to say.
out=$(groff -man -ww -z "$1" 2>&1) && test -z "$out" || { echo "$out"; exit 1; }
if command -v mandoc >/dev/null 2>&1; then
  out=$(mandoc -Tlint "$1" 2>&1) || { echo "$out"; exit 1; }
  test -z "$out" || { echo "$out"; exit 1; }
else
  echo "mandoc is not installed: its lint was not run"
fi
echo "manual page: ok"
