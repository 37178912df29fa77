#!/usr/bin/env bash
# The shell completions against pictavo's own help: bash offers every subcommand that
# `pictavo --help` lists and every option that `pictavo COMMAND --help` lists, files or
# directories where the argument is one and nothing for a number; the zsh script names them
# all as well and, where zsh is installed, parses.
# usage: completion_test.sh PICTAVO BASH_COMPLETION ZSH_COMPLETION
set -uo pipefail
pictavo=$1 bash_file=$2 zsh_file=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=/dev/null
source "$bash_file" || fail "cannot source $bash_file"
complete -p pictavo > /dev/null 2>&1 || fail "the bash script registers no completion for pictavo"

# COMPREPLY for the words given, the last one being completed.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _pictavo
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

commands=$("$pictavo" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "pictavo --help lists no subcommands"
offered=$(complete_words pictavo "")
for c in $commands; do
  grep -qx "$c" <<< "$offered" || fail "bash does not offer the subcommand $c"
  grep -q "^        $c)" "$zsh_file" || fail "zsh has no arguments for $c"
  grep -q "^        '$c:" "$zsh_file" || fail "zsh does not offer the subcommand $c"
  options=$("$pictavo" "$c" --help | grep -oE '^ +(-[a-zA-Z],)?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+')
  offered_options=$(complete_words pictavo "$c" --)
  for o in $options; do
    grep -qx -- "$o" <<< "$offered_options" || fail "bash does not offer $o after $c"
    grep -q -- "$o" <<< "$(sed -n "/^        $c)/,/;;/p" "$zsh_file")" || fail "zsh does not offer $o after $c"
  done
done

# What an argument's completion offers, in a directory that holds a file and a directory.
work=$(mktemp -d /tmp/pictavo-completion-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch SHOW.EXE && mkdir out || fail "no work directory"
both=$'SHOW.EXE\nout'
check() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*' offered '$got', not '$want'"
}
check "$both" pictavo info ""
check "out" pictavo extract SHOW.EXE ""
check "out" pictavo make --output ""
check "out" pictavo demo ""
check "$both" pictavo play --scale 2 ""
check "" pictavo play --scale ""
check "" pictavo info SHOW.EXE ""
check "--fullscreen" pictavo play --full

if command -v zsh > /dev/null; then
  zsh -n "$zsh_file" || fail "zsh cannot parse $zsh_file"
fi
echo "PASS: completions cover $(wc -w <<< "$commands") subcommands"
