#!/usr/bin/env bash
# without_tools.sh "TOOL..." COMMAND...: runs COMMAND as on a machine that
# lacks the tools: in a mount namespace of its own, each folder of PATH
# that holds one of them is overlaid with a whiteout of it, so that it is
# not there at all and every other file stays where it was. Needs root.
set -euo pipefail
tools=$1
shift
test "$(id -u)" = 0 || { echo "without_tools: a mount namespace needs root"; exit 77; }
# shellcheck disable=SC2016
exec unshare --mount --propagation private bash -euo pipefail -c '
  layers=$(mktemp -d)
  mount -t tmpfs talven-layers "$layers"
  declare -A names
  for tool in $1; do
    while IFS= read -r path; do
      folder=$(realpath "$(dirname "$path")")
      names[$folder]+=" $(basename "$path")"
    done < <(type -ap "$tool")
  done
  n=0
  for folder in "${!names[@]}"; do
    n=$((n + 1))
    mkdir "$layers/up$n" "$layers/work$n"
    for name in ${names[$folder]}; do
      test -e "$layers/up$n/$name" || mknod "$layers/up$n/$name" c 0 0
    done
    mount -t overlay overlay -o "lowerdir=$folder,upperdir=$layers/up$n,workdir=$layers/work$n" "$folder"
  done
  hash -r
  for tool in $1; do
    ! command -v "$tool" >/dev/null || { echo "without_tools: $tool is still found"; exit 1; }
  done
  shift
  exec "$@"
' without_tools "$tools" "$@"
