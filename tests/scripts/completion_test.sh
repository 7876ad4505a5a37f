#!/usr/bin/env bash
# The bash completion of zorvik and zorvik-init, called as bash calls it
# (COMP_WORDS, COMP_CWORD) in a folder of the sample logs and settings
# files: each row gives the words and the completions expected, in order.
#
#   completion_test.sh SOURCE-DIR
set -u
source=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$source"/examples/*.log "$source"/examples/*.CFG "$scratch"/
mkdir "$scratch/old" "$scratch/my logs"
touch "$scratch/old/nifty.cfg" "$scratch/notes.txt" "$scratch/my logs/a.log"
cd "$scratch" || exit 1
# shellcheck source=/dev/null
. "$source/scripts/zorvik.bash-completion"

failures=0
# check FUNCTION EXPECTED WORD...: EXPECTED is the completions joined by
# "|", sorted (bash sorts names for the list it shows); check_in_order
# keeps the order of the function's list (line numbers are not sorted).
check() { complete_words sorted "$@"; }
check_in_order() { complete_words as-given "$@"; }
complete_words() {
  local order=$1 function=$2 expected=$3
  shift 3
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function"
  local got
  if [ "$order" = sorted ]; then
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  else
    got=$(printf '%s\n' "${COMPREPLY[@]}" | paste -sd '|')
  fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: ${COMP_WORDS[*]}<Tab>: got '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

# The log: file names.
check _zorvik 'pcvan_board.log|pcvan_gateway.log|pcvan_mail.log' zorvik pc
check _zorvik 'my logs' zorvik my
check _zorvik 'my logs/a.log' zorvik 'my logs/'
# The line: where a header stands, in the log's order, for every form.
check_in_order _zorvik '3|9|15' zorvik pcvan_board.log ''
check _zorvik '15' zorvik pcvan_board.log 1
check_in_order _zorvik '1|256' zorvik pcvan_mail.log ''
check _zorvik '1' zorvik pcvan_gateway.log ''
check _zorvik '1' zorvik nifty_forum.log ''
check _zorvik '1' zorvik nifty_mail.log ''
check _zorvik '1' zorvik nifty_numbered.log ''
check _zorvik '' zorvik notes.txt ''
check _zorvik '' zorvik no-such.log ''
# The settings: folders and .CFG files while there are any, else every file.
check _zorvik 'ZOVA.CFG|Zorvik.CFG|my logs|old' zorvik pcvan_board.log 3 ''
check _zorvik 'Zorvik.CFG' zorvik pcvan_board.log 3 Zo
check _zorvik 'old/nifty.cfg' zorvik pcvan_board.log 3 old/
check _zorvik 'nifty_forum.log|nifty_mail.log|nifty_numbered.log|notes.txt' zorvik pcvan_board.log 3 n
check _zorvik 'ZOVA.CFG|Zorvik.CFG|my logs|old' zorvik pcvan_board.log 3 x ''
check _zorvik '' zorvik pcvan_board.log 3 x Zorvik.CFG ''
# Options, at any word.
check _zorvik '--help|--version' zorvik -
check _zorvik '--version' zorvik pcvan_board.log --v
# zorvik-init: folders only.
check _zorvik_init 'my logs|old' zorvik-init ''
check _zorvik_init 'old' zorvik-init o
check _zorvik_init '--help' zorvik-init --h
check _zorvik_init '' zorvik-init old ''

# Both commands are bound to their functions.
for command in zorvik zorvik-init; do
  if ! complete -p "$command" >/dev/null 2>&1; then
    echo "FAIL: no completion bound to $command"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "completions as expected"
