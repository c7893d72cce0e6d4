#!/bin/sh
# The manual page renders without a single warning from groff.
out=$(groff -man -ww -z "$1" 2>&1) && test -z "$out" || { echo "$out"; exit 1; }
echo "manual page: ok"
