#!/usr/bin/env bash
# The README's printing command makes PostScript of a report with one
# printed page for each page of the report, none split or run on: the
# example's report, and one of many pages, sections and headers.
set -euo pipefail
talven=$1
example=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for ((i = 0; i < 300; i++)); do
  kinds=(DATA FUNCTION MODULE)
  printf '/*%s Entry%d*/\r\n' "${kinds[i % 3]}" "$i"
  for ((k = 0; k < i % 17; k++)); do printf 'text line %d of entry %d\r\n' "$k" "$i"; done
  printf '/*END*/\r\n'
done >"$scratch/many.c"
printf 'many.c\r\n' >"$scratch/list"
(cd "$scratch" && "$talven" list many.rpt >/dev/null)

for report in "$example" "$scratch/many.rpt"; do
  enscript -B -L 66 -o "$scratch/report.ps" "$report" 2>"$scratch/enscript.log"
  pages=$(tr -cd '\f' <"$report" | wc -c)
  printed=$(grep -c '^%%Page:' "$scratch/report.ps")
  test "$printed" -eq "$pages" || {
    echo "$report: $pages report pages, $printed printed"; cat "$scratch/enscript.log"; exit 1; }
  echo "print: ok ($pages pages of $(basename "$report"))"
done
