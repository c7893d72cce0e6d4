#!/bin/sh
# The tests the last ctest run in a build folder skipped, each with the
# reason it gave: ctest itself lists them without one. A shell test says
# "NAME: skipped, REASON" (and exits 77); a GoogleTest case gives its
# reason after a "Skipped" line, or on a "[  SKIPPED ]" line of its own
# where it skips a part of itself. A parameterized case runs under a
# filter of its own name (".../3" where ctest says ".../\"neon\""), which
# GoogleTest's own lines repeat.
log="${1:-build}/Testing/Temporary/LastTest.log"
test -r "$log" || { echo "no test run in ${1:-build} (no $log)"; exit 1; }
awk '
  function add(text) {
    if (text == "" || index(reason, text)) return
    reason = reason == "" ? text : reason "; " text
  }
  function finish() {
    if (name != "" && skipped) { order[++count] = name; said[name] = reason }
    name = ""; filter = ""; reason = ""; skipped = 0; in_reason = 0
  }
  /^[0-9]+\/[0-9]+ Testing: / { finish(); name = $3; next }
  name == "" { next }
  /^Note: Google Test filter = / { filter = substr($0, 28); next }
  /^Skip regular expression found in output/ { skipped = 1; next }
  /^\[  SKIPPED \] / {
    rest = substr($0, 14)
    # Not its own name, nor the count GoogleTest ends with.
    if (index(rest, name) != 1 && (filter == "" || index(rest, filter) != 1) &&
        rest !~ /^[0-9]+ tests?, listed below:$/) add(rest)
    in_reason = 0
    next
  }
  in_reason { add($0); next }
  /: Skipped$/ { in_reason = 1; next }
  index($0, name ": skipped, ") == 1 { skipped = 1; add(substr($0, length(name) + 12)); next }
  END {
    finish()
    if (count == 0) { print "No test was skipped."; exit }
    print count " tests skipped:"
    for (i = 1; i <= count; ++i) print "  " order[i] ": " (said[order[i]] == "" ? "(no reason given)" : said[order[i]])
  }' "$log"
