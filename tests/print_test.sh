#!/usr/bin/env bash
# The README's printing recipe makes a PDF with one page for each page of
# the text report, whatever the width of its lines: the example's report,
# and one of many pages, sections and headers with lines of 80, 130 and 300
# columns, which a text printer would wrap onto extra sheets.
set -euo pipefail
talven=$1
examples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for width in 80 130 300; do
  for ((i = 0; i < 300; i++)); do
    kinds=(DATA FUNCTION MODULE)
    printf '/*%s Entry%d*/\r\n' "${kinds[i % 3]}" "$i"
    for ((k = 0; k < i % 17; k++)); do
      printf 'text line %d of entry %d %s\r\n' "$k" "$i" "$(printf "%$((width - 30))s" | tr ' ' x)"
    done
    printf '/*END*/\r\n'
  done >"$scratch/many$width.c"
  printf 'many%s.c\r\n' "$width" >"$scratch/list$width"
done

check() {  # folder list
  (cd "$1" && "$talven" "$2" "$scratch/report.rpt" >/dev/null && "$talven" "$2" "$scratch/report.pdf" >/dev/null)
  pages=$(tr -cd '\f' <"$scratch/report.rpt" | wc -c)
  printed=$(pdfinfo "$scratch/report.pdf" | awk '/^Pages:/ {print $2}')
  test "$printed" -eq "$pages" || { echo "$2: $pages report pages, $printed PDF pages"; exit 1; }
  echo "print: ok ($pages pages of $2)"
}
check "$examples/.." examples/wordcount.lst
for width in 80 130 300; do check "$scratch" "list$width"; done
