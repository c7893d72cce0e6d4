#!/usr/bin/env bash
# README.md's shell blocks, run in the order they stand from a fresh clone,
# as a new user follows them: every line of every ```sh block, stopping at
# the first that fails. A line marked "as root" runs as root, in the clone
# (where README says to go back to); every other line runs as an ordinary
# user who owns the clone and has a home of his own, so that what root
# leaves behind (a file a user cannot write) shows as it would. Run by
# .ci/run as root.
set -euo pipefail
source_dir=$(cd "${1:-.}" && pwd)
test "$(id -u)" = 0 || { echo "readme_steps: run it as root, which the lines marked \"as root\" need"; exit 1; }
user_id=65534
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The user writes the clone and the folder above it (where the packages
# go); apt's own user reads the package from there.
chmod 755 "$scratch"
home="$scratch/home"
mkdir "$home"
git clone -q --no-hardlinks "$source_dir" "$scratch/talven"
chown -R "$user_id:$user_id" "$scratch" "$home"
cd "$scratch/talven"

# No LANG: a bare Debian's login (su - user) starts in the POSIX locale.
as_user() {
  setpriv --reuid="$user_id" --regid="$user_id" --clear-groups \
    env -i HOME="$home" USER=nobody LOGNAME=nobody PATH=/usr/local/bin:/usr/bin:/bin \
    bash -euo pipefail -c "$1"
}

as_root() {
  # DEBIAN_FRONTEND: apt-get asks nothing of a run with no one to answer.
  DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$1"
}

block=0
in_block=false
while IFS= read -r line; do
  if ! $in_block && [[ "$line" == '```sh' ]]; then
    in_block=true
    block=$((block + 1))
    echo "== README block $block"
  elif $in_block && [[ "$line" == '```' ]]; then
    in_block=false
  elif $in_block; then
    runner=as_user
    if [[ "$line" == *"# as root"* ]]; then
      runner=as_root
      # apt-get's yes, which README says -y gives.
      [[ "$line" == apt-get\ install* || "$line" == apt-get\ remove* || "$line" == apt-get\ build-dep* ]] &&
        line="${line/apt-get /apt-get -y }"
    fi
    echo "${runner#as_}\$ $line"
    $runner "$line" >"$scratch/step.log" 2>&1 || {
      tail -n 60 "$scratch/step.log"
      echo "README block $block failed as ${runner#as_}: $line"
      exit 1
    }
  fi
done <README.md
test "$block" -ge 4 || { echo "only $block shell blocks in README.md"; exit 1; }
test -f build/wordcount.rpt || { echo "the example's report was not written"; exit 1; }
cmp build/wordcount.rpt examples/wordcount.rpt || { echo "the example's report differs"; exit 1; }
! command -v talven >/dev/null || { echo "talven is still installed: $(command -v talven)"; exit 1; }
test ! -e "$home/.local/bin/talven" || { echo "talven is still installed in the user's home"; exit 1; }
# What the user was told of the tests skipped: each with its reason.
skipped=$(as_user "sh tests/skipped.sh build")
echo "$skipped"
! grep -q '(no reason given)' <<<"$skipped" || { echo "a test was skipped without a reason"; exit 1; }
! grep -q ' ([0-9]* ms)$' <<<"$skipped" || { echo "a reason holds GoogleTest's line for the case"; exit 1; }
echo "README: $block blocks ran in order, as root and as a user"
