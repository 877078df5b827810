#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the bash completions of both programs as bash drives them: the words
# of the command line in COMP_WORDS, the cursor's word in COMP_CWORD, the
# function that `complete` registered called with the command, the word and
# the word before it; then COMPREPLY is compared with the names expected, in
# a scratch folder of known files.
#
#   bash tests/completion_test.sh completions/
set -uo pipefail
completions=$(cd "${1:?usage: completion_test.sh COMPLETIONS_DIR}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch -- lib.bun LIB2.BUN notes.txt 'my lib.bun' main.c util.h UP.C lib.o readme -x.bun -y.c
mkdir sub
source "$completions/modsplit"
source "$completions/srcfilter"

failed=0
# check EXPECTED WORD...: completes the last WORD of the command line WORD...;
# EXPECTED is the sorted replies, one per line joined by "|".
check() {
  local expected=$1 registration function got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  registration=$(complete -p "$1" 2>/dev/null) || { echo "FAIL: no completion registered for $1"; failed=1; return; }
  function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registration")
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' ${COMPREPLY[@]+"${COMPREPLY[@]}"} | LC_ALL=C sort | paste -sd '|')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $(printf '[%s] ' "$@")"
    echo "  expected: $expected"
    echo "  got:      $got"
    failed=1
  fi
}

charsets='ascii|auto|cp437|cp850|cp932|latin-1|shift_jis|single-byte|sjis|utf-8|utf8'

# srcfilter: options, charsets in each form, C files as the input, any file for -o.
check '--|--charset=|--check|--force|--help|--in-place|--jobs=|--no-backup|--no-nest|--output-dir=|--output=|--quiet|--suffix=|--version|-d|-f|-h|-i|-j|-o|-q' srcfilter -
check '--charset=|--check' srcfilter --ch
check '--no-backup|--no-nest' srcfilter -q --no
check '--no-nest' srcfilter -q --no-n
check '.bak|.orig' srcfilter --suffix .
check 'UP.C|main.c|sub|util.h' srcfilter -i main.c ''
check "$charsets" srcfilter --charset =
check 'shift_jis|single-byte|sjis' srcfilter --charset = s
check '--charset=utf-8|--charset=utf8' srcfilter --charset=u
check 'cp437|cp850|cp932' srcfilter --charset c
check 'UP.C|main.c|sub|util.h' srcfilter ''
check 'main.c' srcfilter --no-nest -q m
check 'lib.bun|lib.o' srcfilter -o l
check 'lib.bun|lib.o' srcfilter --output = l
check '--output=lib.bun|--output=lib.o' srcfilter --output=l
check 'readme' srcfilter --output r
check '-y.c' srcfilter -- -
check 'UP.C|main.c|sub|util.h' srcfilter --charset = utf-8 ''
# -d takes a directory, then any number of input files; -j one to the processors.
check 'sub' srcfilter -d ''
check 'sub' srcfilter --output-dir = s
check '--output-dir=sub' srcfilter --output-dir=
check 'UP.C|main.c|sub|util.h' srcfilter -d sub main.c ''
processors=$(nproc 2>/dev/null || echo 1)
check "$(seq 1 "$processors" | LC_ALL=C sort | paste -sd '|')" srcfilter -j ''
check "$(seq 1 "$processors" | grep '^1' | sed 's/^/--jobs=/' | LC_ALL=C sort | paste -sd '|')" srcfilter --jobs=1

# modsplit: options, charsets, bundles as the last argument, any file for -o.
check '--|--charset=|--help|--version|-h|-o|-r' modsplit -
check "$charsets" modsplit --charset =
check 'latin-1' modsplit -r --charset = l
check '--charset=cp437|--charset=cp850|--charset=cp932' modsplit --charset=cp
check 'LIB2.BUN|lib.bun|my lib.bun|notes.txt|sub' modsplit ''
check 'LIB2.BUN' modsplit -r -o x.lib L
check 'lib.bun|lib.o' modsplit -o l
check 'my lib.bun' modsplit --charset = sjis my
check '-x.bun' modsplit -r -- -

if ((failed)); then
  exit 1
fi
echo "completions: every case as expected"
