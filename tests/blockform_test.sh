#!/usr/bin/env bash
# blockform_test.sh CC TALVEN SOURCE_DIR: the block form README shows first,
# a header line that opens a comment after its own and an end line that
# closes it, compiles without a word from CC with -Wall -Wextra -pedantic
# -Werror whatever the text says, and gives the same report as the same
# blocks between #if 0 and #endif; the example project compiles so too.
set -euo pipefail
cc=$1 talven=$2 source_dir=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
flags=(-std=c99 -Wall -Wextra -pedantic -Werror -c -o /dev/null)
# Texts a compiler would read as tokens under #if 0: apostrophes, a lone
# quote, a backslash at a line's end, a #, trigraph-like marks.
text=$'It doesn\'t count.\nWhat isn\'t, isn\'t there.\nA "quoted word, a lone " and a \\\n# not a directive ??= ??/ @ `tick`'
printf '/*FUNCTION Count*/ /*\n%s\n*//*END*/\nint Count(void) { return 0; }\n' "$text" >"$scratch/quiet.c"
printf '#if 0\n/*FUNCTION Count*/\n%s\n/*END*/\n#endif\nint Count(void) { return 0; }\n' "$text" >"$scratch/ifzero.c"
out=$("$cc" "${flags[@]}" "$scratch/quiet.c" 2>&1) && test -z "$out" || { echo "$cc on the quiet form:"; echo "$out"; exit 1; }
# The caveat README gives of #if 0: gcc reads its text as tokens.
if [[ "$cc" == gcc* ]]; then
  out=$("$cc" -c -o /dev/null "$scratch/ifzero.c" 2>&1)
  grep -q "missing terminating ' character" <<<"$out" ||
    { echo "$cc took an apostrophe under #if 0 without a word: $out"; exit 1; }
fi
for file in "$source_dir"/examples/wordcount/*.c; do
  out=$("$cc" "${flags[@]}" -I "$source_dir/examples/wordcount" "$file" 2>&1) && test -z "$out" ||
    { echo "$cc on $file:"; echo "$out"; exit 1; }
done
echo quiet.c >"$scratch/quiet.lst"
echo ifzero.c >"$scratch/ifzero.lst"
(cd "$scratch" && "$talven" quiet.lst quiet.rpt && "$talven" ifzero.lst ifzero.rpt) >"$scratch/messages"
test ! -s "$scratch/messages" || { cat "$scratch/messages"; exit 1; }
sed 's/ifzero\.c/quiet.c/' "$scratch/ifzero.rpt" | cmp - "$scratch/quiet.rpt" ||
  { echo "the two forms give different reports"; exit 1; }
echo "block form: $cc quiet, the report the same"
