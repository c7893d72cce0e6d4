#!/usr/bin/env bash
# README.md's shell blocks, run in the order they stand from a fresh clone,
# as a new user follows them: every line of every ```sh block, stopping at
# the first that fails. Run by .ci/run as root, which the lines marked "as
# root" need; the lines a user runs as himself run as root there too.
set -euo pipefail
source_dir=$(cd "${1:-.}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q --no-hardlinks "$source_dir" "$scratch/talven"
cd "$scratch/talven"
block=0
in_block=false
script=""
while IFS= read -r line; do
  if ! $in_block && [[ "$line" == '```sh' ]]; then
    in_block=true
    script=""
  elif $in_block && [[ "$line" == '```' ]]; then
    in_block=false
    block=$((block + 1))
    echo "== README block $block"
    printf '%s\n' "$script"
    # DEBIAN_FRONTEND: apt-get asks nothing of a run with no one to answer.
    DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$script" >"$scratch/block$block.log" 2>&1 || {
      tail -n 60 "$scratch/block$block.log"
      echo "README block $block failed"
      exit 1
    }
  elif $in_block; then
    # apt-get's yes, which a user gives at its prompt.
    [[ "$line" == apt-get\ install* || "$line" == apt-get\ remove* || "$line" == apt-get\ build-dep* ]] &&
      line="${line/apt-get /apt-get -y }"
    script+="$line"$'\n'
  fi
done <README.md
test "$block" -ge 4 || { echo "only $block shell blocks in README.md"; exit 1; }
test -f build/wordcount.rpt || { echo "the example's report was not written"; exit 1; }
cmp build/wordcount.rpt examples/wordcount.rpt || { echo "the example's report differs"; exit 1; }
! command -v talven >/dev/null || { echo "talven is still installed: $(command -v talven)"; exit 1; }
echo "README: $block blocks ran in order"
