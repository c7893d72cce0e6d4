#!/bin/sh
# The tests the last ctest run in a build folder skipped, each with the
# reason it gave: ctest itself lists them without one. A shell test says
# "NAME: skipped, REASON"; a GoogleTest case prints its reason between its
# "Skipped" line and "[  SKIPPED ]".
log="${1:-build}/Testing/Temporary/LastTest.log"
test -r "$log" || { echo "no test run in ${1:-build} (no $log)"; exit 1; }
awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = ""; in_reason = 0; next }
  /^\[  SKIPPED \] / && name != "" {
    if (!(name in said)) { said[name] = reason; order[++count] = name }
    in_reason = 0
    next
  }
  in_reason { reason = reason (reason == "" ? "" : " ") $0; next }
  /: Skipped$/ { in_reason = 1; next }
  $0 ~ ("^" name ": skipped, ") && !(name in said) {
    sub("^[^:]*: skipped, ", "")
    said[name] = $0
    order[++count] = name
  }
  END {
    if (count == 0) { print "No test was skipped."; exit }
    print count " tests skipped:"
    for (i = 1; i <= count; ++i) print "  " order[i] ": " (said[order[i]] == "" ? "(no reason given)" : said[order[i]])
  }' "$log"
