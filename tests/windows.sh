#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the native Windows programs with mingw-w64 and checks them: each .exe
# is stripped and carries the version resource and the manifest, read back from
# the file; under Wine the end-to-end golden cases of both programs run against
# the .exe files, a generated "$exec.bat" is run by Wine's cmd to show that it
# does what it says, and command lines typed into cmd show that both programs
# split them and expand their wildcards themselves.
#
#   bash tests/windows.sh
#
# Installs mingw-w64 and Wine from Debian's packages when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$SECONDS

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
source "$root/tests/install_packages.sh"
install_packages ${need[@]+"${need[@]}"}

cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev --target cli_tests gcc_judge_tests >/dev/null
win=$root/build/windows

# The resources, read back from each .exe: objdump lists the resource types
# (16 the version, 24 the manifest), windres turns them back into a resource
# script.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
python3 -c 'import sys, xml.etree.ElementTree as x; x.parse(sys.argv[1])' "$root/packaging/windows/dostools.manifest" ||
  { echo "the manifest is no well-formed XML" >&2; exit 1; }
for program in modsplit srcfilter; do
  exe=$win/$program/$program.exe
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  grep -q 'symbols stripped' <<<"$headers" || { echo "$program.exe is not stripped" >&2; exit 1; }
  for type in 0x000010 0x000018; do
    grep -q "Entry: ID: $type," <<<"$headers" || { echo "$program.exe lacks resource type $type" >&2; exit 1; }
  done
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
  for line in " FILEVERSION ${version//./, }, 0" "VALUE \"FileVersion\", \"$version\"" \
              "VALUE \"ProductVersion\", \"$version\"" "VALUE \"OriginalFilename\", \"$program.exe\"" \
              'VALUE "ProductName", "dostools"' 'VALUE "LegalCopyright", "Copyright (C) 2026 the dostools authors"' \
              'VALUE "Comments", "License MIT: https://opensource.org/license/mit"' 'VALUE "FileDescription", "' \
              'longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' \
              'requestedExecutionLevel level=""asInvoker""'; do
    grep -qF -- "$line" <<<"$resources" || { echo "$program.exe: no '$line' in its resources:" >&2; echo "$resources" >&2; exit 1; }
  done
done
echo "both .exe files are stripped and carry version $version and the manifest"

export WINEDEBUG=-all
export WINEPREFIX=$win/wineprefix
if [ ! -d "$WINEPREFIX" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
# One server for the whole check: a server that exits when idle can drop a
# program that starts just as it shuts down.
wineserver --persistent
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT

# The cases that need what only a POSIX program has (/dev/full, /proc, GNU
# time around it, Shift_JIS names by their bytes on the disk), and the
# 100 000-module case, which Wine's file layer makes quadratic, skip
# themselves when the program is a .exe, each saying why. The names checks
# below look for the Shift_JIS names by their Unicode characters.
export MODSPLIT="wine $win/modsplit/modsplit.exe"
export SRCFILTER="wine $win/srcfilter/srcfilter.exe"
# Now and then a program under Wine ends with its output lost (seen once in
# many runs, a different case each time). A case that fails is run once more,
# alone, named on standard error; it fails the check when it fails again.
run_cases() {
  local log status=0 failed
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  if [ "$status" = 0 ]; then rm -f "$log"; return 0; fi
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_/]*\) (.*/\1/p' "$log" | paste -sd: -)
  rm -f "$log"
  [ -n "$failed" ] || return "$status"
  echo "under Wine, once more: $failed" >&2
  "$@" --gtest_filter="$failed"
}
run_cases "$root/build/dev/tests/cli_tests"
run_cases "$root/build/dev/tests/gcc_judge_tests"

# cmd runs the script that modsplit wrote, line by line as written.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; wineserver --kill >/dev/null 2>&1 || true' EXIT
cd "$scratch"
printf -- '--\r\n/* shared */\r\n-alpha.c\r\nint alpha;\r\n-beta.asm\r\n nop\r\n-gamma.cpp\r\nint gamma;\r\n' > lib.bun
printf 'echo compile %%1.c>> build.log\r\necho add %%2 +%%1>> build.log\r\n' > crel.bat
printf 'echo assemble %%1.asm>> build.log\r\necho add %%2 +%%1>> build.log\r\n' > arel.bat
wine "$win/modsplit/modsplit.exe" -r -o my.lib lib.bun
wine cmd /c '$exec.bat' >/dev/null
printf 'compile gamma.c\r\nadd my.lib +gamma\r\nassemble beta.asm\r\nadd my.lib +beta\r\ncompile alpha.c\r\nadd my.lib +alpha\r\n' > expected.log
if ! cmp -s build.log expected.log; then
  echo "cmd did not run \$exec.bat as written; build.log holds:" >&2
  od -c build.log >&2
  exit 1
fi
echo "cmd ran \$exec.bat as written"

# Names under Wine. Wine keeps every file name in UTF-8 on the Linux side, so
# a module created with the right Unicode name shows here as that name's
# UTF-8 bytes. The modules are made where the ANSI code page is 1252 (the C
# locale), so that neither Shift_JIS nor UTF-8 names depend on the system's
# code page. The scripts run where cmd reads them in their charset: Wine takes
# the code page from the name of the locale, so a copy of C.UTF-8 under a
# Hindi name gives UTF-8 (65001) and one under a Japanese name 932.
mkdir "$scratch/locales"
for name in hi_IN.UTF-8 ja_JP.UTF-8; do cp -r /usr/lib/locale/C.utf8 "$scratch/locales/$name"; done
run_script() {  # run_script LOCALE: runs $exec.bat there, with cmd reading it by that locale's code page
  LOCPATH="$scratch/locales" LC_ALL=$1 wine cmd /c '$exec.bat' >/dev/null 2>&1 || true
}
same() {  # same FILE EXPECTED WHAT
  if ! cmp -s "$1" <(printf '%b' "$2"); then
    echo "$3; $1 holds:" >&2
    od -c "$1" >&2 || true
    exit 1
  fi
}
printf 'type %%1.c >> found.log\r\necho %%2>> found.log\r\n' > crel.bat

mkdir "$scratch/utf8" && cd "$scratch/utf8"
cp ../crel.bat .
printf -- '-caf\xc3\xa9.c\r\nint cafe;\r\n-\xe6\x97\xa5\xe6\x9c\xac.c\r\nint nihon;\r\n' > '名前.bun'
wine "$win/modsplit/modsplit.exe" --charset=utf-8 -o '日本.lib' '名前.bun'
same 'café.c' 'int cafe;\r\n\x1a' "café.c is not made under its Unicode name"
same '日本.c' 'int nihon;\r\n\x1a' "日本.c is not made under its Unicode name"
same '$exec.bat' 'type caf\xc3\xa9.c >> found.log\r\necho 日本.lib>> found.log\r\ntype 日本.c >> found.log\r\necho 日本.lib>> found.log\r\n' \
  "the UTF-8 script does not name the modules and the library in UTF-8"
run_script hi_IN.UTF-8
same found.log 'int cafe;\r\n\x1a日本.lib\r\nint nihon;\r\n\x1a日本.lib\r\n' "cmd did not find the UTF-8 modules"
echo "UTF-8 names: café.c and 日本.c made, and found by cmd reading the script in UTF-8"

# 表 is 0x95 0x5C in Shift_JIS: its second byte is a backslash.
mkdir -p "$scratch/sjis/sub" && cd "$scratch/sjis"
cp ../crel.bat .
printf -- '-\x95\x5c.c\r\nint hyou;\r\n-sub\\\x93\xfa\x96\x7b\x95\x5c.c\r\nint nihon;\r\n' > '表.bun'
wine "$win/modsplit/modsplit.exe" --charset=shift_jis -o '表.lib' '表.bun'
same '表.c' 'int hyou;\r\n\x1a' "表.c is not made under its Unicode name"
same 'sub/日本表.c' 'int nihon;\r\n\x1a' "sub\\日本表.c is not made under its Unicode name"
[ "$(find . -type f | wc -l)" = 5 ] || { echo "the Shift_JIS bundle made other files:" >&2; find . >&2; exit 1; }
same '$exec.bat' 'type \x95\x5c.c >> found.log\r\necho \x95\x5c.lib>> found.log\r\ntype sub\\\x93\xfa\x96\x7b\x95\x5c.c >> found.log\r\necho \x95\x5c.lib>> found.log\r\n' \
  "the Shift_JIS script does not keep the bundle's bytes"
run_script ja_JP.UTF-8
same found.log 'int hyou;\r\n\x1a\x95\x5c.lib\r\nint nihon;\r\n\x1a\x95\x5c.lib\r\n' "cmd did not find the Shift_JIS modules"
# A lead byte with no second byte is no Shift_JIS name: refused, and said so.
printf -- '-ok.c\r\nint ok;\r\n-\x95.c\r\nint bad;\r\n' > bad.bun
status=0
wine "$win/modsplit/modsplit.exe" --charset=shift_jis bad.bun 2>err.txt || status=$?
tr -d '\r' < err.txt > err.lf
[ "$status" = 1 ] && grep -qx "Can't open output file\." err.lf && grep -qa "^modsplit: $(printf '\x95').c: ." err.lf ||
  { echo "a name that is no Shift_JIS text is not refused (status $status):" >&2; od -c err.txt >&2; exit 1; }
same ok.c 'int ok;\r\n\x1a' "the module before the refused one is not kept"
# The command line's names in messages are in the charset's bytes, like the
# module names.
status=0
wine "$win/modsplit/modsplit.exe" --charset=shift_jis '表無.bun' 2>err.txt || status=$?
tr -d '\r' < err.txt > err.lf
[ "$status" = 1 ] && grep -qaF "modsplit: $(printf '\x95\x5c\x96\xb3').bun: " err.lf ||
  { echo "a missing bundle is not named in code page 932 (status $status):" >&2; od -c err.txt >&2; exit 1; }
# A library name that code page 932 cannot write cannot go into the script.
status=0
wine "$win/modsplit/modsplit.exe" --charset=shift_jis -o 'café.lib' '表.bun' 2>err.txt || status=$?
[ "$status" = 1 ] && grep -q '^Usage:' err.txt ||
  { echo "a library name outside code page 932 is taken (status $status)" >&2; cat err.txt >&2; exit 1; }
echo "Shift_JIS names: 表.c and sub\\日本表.c made on a system whose code page is 1252, and found by cmd in code page 932"

# single-byte names go through the ANSI code page, 1252 here.
mkdir "$scratch/ansi" && cd "$scratch/ansi"
cp ../crel.bat .
printf -- '-caf\xe9.c\r\nint cafe;\r\n' > names.bun
wine "$win/modsplit/modsplit.exe" --charset=single-byte names.bun
same 'café.c' 'int cafe;\r\n\x1a' "a single-byte name is not read in the ANSI code page"
echo "single-byte names: caf\\xe9.c made as café.c in code page 1252"

# --charset=auto, from the option and from the variable: a UTF-8 bundle and a
# Shift_JIS one make the Unicode names above. The library's name goes into the
# script in the charset the bundle takes, so it must be one that each can
# write: 表 is none that code page 1252 has.
mkdir -p "$scratch/auto/sub" && cd "$scratch/auto"
cp ../crel.bat .
printf -- '-caf\xc3\xa9.c\r\nint cafe;\r\n-\xe6\x97\xa5\xe6\x9c\xac.c\r\nint nihon;\r\n' > u.bun
wine "$win/modsplit/modsplit.exe" --charset=auto -o my.lib u.bun
same 'café.c' 'int cafe;\r\n\x1a' "auto: café.c is not made from the UTF-8 bundle"
same '日本.c' 'int nihon;\r\n\x1a' "auto: 日本.c is not made from the UTF-8 bundle"
printf -- '-\x95\x5c.c\r\nint hyou;\r\n-sub\\\x93\xfa\x96\x7b\x95\x5c.c\r\nint nihon;\r\n' > s.bun
DOSTOOLS_CHARSET=auto wine "$win/modsplit/modsplit.exe" -o my.lib s.bun
same '表.c' 'int hyou;\r\n\x1a' "auto: 表.c is not made from the Shift_JIS bundle"
same 'sub/日本表.c' 'int nihon;\r\n\x1a' "auto: sub\\日本表.c is not made from the Shift_JIS bundle"
same '$exec.bat' 'type \x95\x5c.c >> found.log\r\necho my.lib>> found.log\r\ntype sub\\\x93\xfa\x96\x7b\x95\x5c.c >> found.log\r\necho my.lib>> found.log\r\n' \
  "auto: the Shift_JIS script does not keep the bundle's bytes"
status=0
wine "$win/modsplit/modsplit.exe" --charset=auto -o '表.lib' s.bun 2>err.txt || status=$?
[ "$status" = 1 ] && grep -q '^Usage:' err.txt ||
  { echo "auto: a library name outside code page 1252 is taken (status $status)" >&2; cat err.txt >&2; exit 1; }
echo "auto: café.c and 日本.c from a UTF-8 bundle, 表.c and sub\\日本表.c from a Shift_JIS one"

# A module path, and the bundle's, over 260 characters: five directories of
# 60 characters each.
mkdir "$scratch/long" && cd "$scratch/long"
part=$(printf 'd%.0s' {1..60})
deep=$part/$part/$part/$part/$part
mkdir -p "$deep"
printf 'type %%1.c\r\n' > crel.bat
printf -- '-%s\\long.c\r\nint deep;\r\n' "${deep//\//\\}" > "$deep/lib.bun"
wine "$win/modsplit/modsplit.exe" "$deep/lib.bun"
same "$deep/long.c" 'int deep;\r\n\x1a' "the module over 260 characters is not made"
typed=$(wine cmd /c '$exec.bat' 2>/dev/null | tr -d '\r' || true)
grep -qx 'int deep;' <<<"$typed" ||
  { echo "cmd did not find the module over 260 characters" >&2; exit 1; }
echo "a module path of $((${#deep} + 7)) characters made and found"

# srcfilter's file operations, by Unicode and long names: the arguments come
# from the UTF-16 command line, a new file is made beside another, a file is
# read and a new one written, put in the place of another, given a second
# name, and removed.
probe=$scratch/disk_probe.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -I"$root/common" -I"$root/srcfilter" "$root/tests/disk_probe.cc" \
  "$root/srcfilter/disk_windows.cc" "$root/common/block_io.cc" "$root/common/host_names.cc" "$root/common/command_line.cc" \
  "$root/common/charset.cc" -o "$probe"
mkdir "$scratch/ops" && cd "$scratch/ops"
[ "$(wine "$probe" echo 'café' '表' | tr -d '\r')" = $'café\n表' ] ||
  { echo "the arguments are not read from the UTF-16 command line" >&2; exit 1; }
for dir in . "$deep"; do
  mkdir -p "$dir" && printf 'int s;\r\n' > "$dir/ソース.c" && printf 'old\r\n' > "$dir/結果.c"
  made=$(wine "$probe" beside "$dir/結果.c" | tr -d '\r')
  [[ $made == "$dir/.probe-"?????? && -f $made ]] || { echo "no new file beside $dir/結果.c: $made" >&2; exit 1; }
  rm "$made"
  wine "$probe" copy "$dir/ソース.c" "$dir/写し.tmp"
  wine "$probe" replace "$dir/写し.tmp" "$dir/結果.c"
  wine "$probe" link "$dir/結果.c" "$dir/結果.c~"
  same "$dir/結果.c~" 'int s;\r\n' "the second name of $dir/結果.c"
  wine "$probe" remove "$dir/結果.c~"
  wine "$probe" remove "$dir/ソース.c"
  [ "$(ls "$dir")" = '結果.c' ] || { echo "in $dir the operations left:" >&2; ls "$dir" >&2; exit 1; }
  same "$dir/結果.c" 'int s;\r\n' "replacing by name did not put the new bytes in place in $dir"
  [ "$(wine "$probe" replace "$dir/none.tmp" "$dir/結果.c" | tr -d '\r')" = "errno 2" ] ||
    { echo "replacing by a missing name does not say ENOENT" >&2; exit 1; }
done
echo "reading, writing, replacing, linking and removing by Unicode names, and by a path of $((${#deep} + 9)) characters"

# srcfilter takes its operand and -o by the same names: a Unicode source
# filtered in place, beside its backup (a hard link on Wine's disk), in a
# directory over 260 characters long; a second run changes nothing.
for dir in . "$deep"; do
  printf '// 注\r\nx = 0b101;\r\n' > "$dir/変換.c"
  wine "$win/srcfilter/srcfilter.exe" -q -o "$dir/変換.c" "$dir/変換.c"
  same "$dir/変換.c" '/* 注*/\r\nx = 0x05;\r\n' "srcfilter did not filter $dir/変換.c in place"
  same "$dir/変換.c~" '// 注\r\nx = 0b101;\r\n' "srcfilter kept no backup of $dir/変換.c"
  again=$(wine "$win/srcfilter/srcfilter.exe" -q -i "$dir/変換.c" 2>&1 | tr -d '\r')
  [ "$again" = "srcfilter: $dir/変換.c: already filtered in place (from $dir/変換.c~)" ] ||
    { echo "a second run in place said: $again" >&2; exit 1; }
  same "$dir/変換.c" '/* 注*/\r\nx = 0x05;\r\n' "a second run changed $dir/変換.c"
  [ "$(ls -A "$dir" | grep -c '^\.srcfilter-')" = 0 ] || { echo "srcfilter left a file in $dir" >&2; exit 1; }
done
echo "srcfilter filtered a Unicode name in place beside its backup, also by a path of $((${#deep} + 9)) characters"

# -d makes the directories of Unicode names, under a short and a long DIR,
# and -i filters such a tree in place; -d . refuses to.
mkdir -p 木/下
printf '// 注\r\nx = 0b101;\r\n' > 木/下/変換.c
printf 's = "\x95\x5c";\r\n' > 木/表.c
for out in 出力 "$deep/出力"; do
  wine "$win/srcfilter/srcfilter.exe" -q -d "$out" 木/下/変換.c ./木/表.c
  same "$out/木/下/変換.c" '/* 注*/\r\nx = 0x05;\r\n' "srcfilter -d did not write $out/木/下/変換.c"
  same "$out/木/表.c" 's = "\x95\x5c\x5c";\r\n' "srcfilter -d did not write $out/木/表.c"
done
if wine "$win/srcfilter/srcfilter.exe" -q -d . 木/表.c 2>/dev/null; then
  echo "srcfilter -d . wrote in place" >&2
  exit 1
fi
same 木/表.c 's = "\x95\x5c";\r\n' "srcfilter -d . changed 木/表.c"
wine "$win/srcfilter/srcfilter.exe" -q -j 2 -i 木/下/変換.c 木/表.c
same 木/下/変換.c '/* 注*/\r\nx = 0x05;\r\n' "srcfilter -i did not filter 木/下/変換.c in place"
same 木/下/変換.c~ '// 注\r\nx = 0b101;\r\n' "srcfilter -i kept no backup of 木/下/変換.c"
[ "$(find 木 出力 "$deep/出力" -name '.srcfilter-*' | wc -l)" = 0 ] || { echo "srcfilter -d left a temporary file" >&2; exit 1; }
echo "srcfilter -d wrote a tree of Unicode names, also under a path of $((${#deep} + 6)) characters, and -i in place"

# Wildcards, typed into cmd: each line runs from a batch file that cmd reads
# in UTF-8, so that it can hold Unicode names; the program gets the line as
# typed and expands it itself.
typed() {  # typed LINE: cmd runs LINE; its output goes to out.txt and err.txt (CR dropped), its status to $status
  printf '@echo off\r\n%s\r\n' "$1" > typed.bat
  status=0
  LOCPATH="$scratch/locales" LC_ALL=hi_IN.UTF-8 wine cmd /c typed.bat > out.raw 2> err.raw || status=$?
  tr -d '\r' < out.raw > out.txt
  tr -d '\r' < err.raw > err.txt
}
says() {  # says EXPECTED_STATUS WHAT LINE...: the status, and err.txt holding these lines in this order
  local want=$1 what=$2
  shift 2
  if [ "$status" != "$want" ] || [ "$(grep -F -x -f <(printf '%s\n' "$@") err.txt)" != "$(printf '%s\n' "$@")" ]; then
    echo "$what (status $status); standard error:" >&2
    cat err.txt >&2
    exit 1
  fi
}
sf=$(winepath -w "$win/srcfilter/srcfilter.exe")
ms=$(winepath -w "$win/modsplit/modsplit.exe")
mkdir -p "$scratch/wild/inc" "$scratch/wild/my inc" "$scratch/wild/木" && cd "$scratch/wild"
# Each header ends in a 0x1A mark with a byte after it, so that srcfilter
# names each file in a warning, in the order of its operands.
for name in a.h B.h c.H d.hpp; do printf '// %s\r\nx = 0b1;\r\n\x1a+' "$name" > "inc/$name"; done
cp inc/* "my inc/"
# The system's own search finds this file for *.htm, by its short name.
: > inc/page.html
warned() { printf 'srcfilter: %s: warning: the input ends at a 0x1A byte on line 3; the bytes after it were not read\n' "$@"; }

typed "$sf -q -d out inc\\*.h"
mapfile -t lines < <(warned 'inc\a.h' 'inc\B.h' 'inc\c.H')
says 0 "inc\\*.h is not expanded to the three headers, sorted ignoring case" "${lines[@]}"
[ "$(cd out && find . -type f | LC_ALL=C sort | paste -sd' ')" = './inc/B.h ./inc/a.h ./inc/c.H' ] ||
  { echo "srcfilter -d out inc\\*.h wrote:" >&2; find out >&2; exit 1; }
same out/inc/B.h '/* B.h*/\r\nx = 0x01;\r\n' "out/inc/B.h is not the filtered header"
typed "$sf -q -d out inc/?.H"
mapfile -t lines < <(warned 'inc/a.h' 'inc/B.h' 'inc/c.H')
says 0 "inc/?.H is not expanded with the separator typed" "${lines[@]}"
typed "$sf -q -d out \"my inc\"\\*.h"
mapfile -t lines < <(warned 'my inc\a.h' 'my inc\B.h' 'my inc\c.H')
says 0 "a wildcard after a quoted directory is not expanded" "${lines[@]}"
[ -f "out/my inc/c.H" ] || { echo "srcfilter did not write out/my inc/c.H" >&2; exit 1; }
# Taken as typed: nothing matches (page.html's short name would), the
# wildcard is quoted, or it stands in a directory part.
for word in 'inc\*.htm' '"inc\*.h"' 'i*\a.h' 'inc\a"*".h'; do
  shown=${word//\"/}
  typed "$sf -q -d none $word"
  says 1 "$word is not taken as typed" "Can't read input."
  grep -qF "srcfilter: $shown: " err.txt || { echo "$word is not named as typed:" >&2; cat err.txt >&2; exit 1; }
  [ ! -e none ] || { echo "$word wrote a file:" >&2; find none >&2; exit 1; }
done
# Unicode names, matched ignoring case by the system's upper case (É for é).
printf 'x = 0b10;\r\n' > 木/café.c
printf 'x = 0b11;\r\n' > 木/変換.c
printf 'x = 0b100;\r\n' > 木/Änderung.c
typed "$sf -q -d uni 木\\*É*.c 木\\変?.c 木/ä*"
[ "$status" = 0 ] && [ "$(cd uni && find . -type f | LC_ALL=C sort | paste -sd' ')" = './木/café.c ./木/Änderung.c ./木/変換.c' ] ||
  { echo "the Unicode names are not matched (status $status):" >&2; find uni >&2; cat err.txt >&2; exit 1; }
same uni/木/変換.c 'x = 0x03;\r\n' "木\\変?.c is not filtered"
# A directory over 260 characters.
mkdir -p "$deep"
printf 'x = 0b101;\r\n' > "$deep/long.c"
typed "$sf -q -d far ${deep//\//\\}\\*.c"
same "far/$deep/long.c" 'x = 0x05;\r\n' "a wildcard in a directory of ${#deep} characters is not expanded"
echo "srcfilter: wildcards typed into cmd expand, sorted ignoring case, by Unicode names and in a long directory"

# modsplit's bundle is its last argument after the expansion: B.bun comes
# after a.bun ignoring case (by code units it would come first).
mkdir "$scratch/wild/ms" && cd "$scratch/wild/ms"
printf -- '-a1.c\r\nint a;\r\n' > a.bun
printf -- '-b1.c\r\nint b;\r\n' > B.bun
printf -- '-u1.c\r\nint u;\r\n' > 名前.bun
mkdir sub && printf -- '-s1.c\r\nint s;\r\n' > sub/x.bun
typed "$ms -o my.lib ?.bun"
says 0 "?.bun does not give a.bun and then B.bun" "modsplit: warning: 'a.bun' ignored; the bundle is the last argument, 'B.bun'"
same b1.c 'int b;\r\n\x1a' "B.bun is not the bundle"
[ ! -e a1.c ] || { echo "a.bun was split too" >&2; exit 1; }
typed "$ms sub\\*"
[ "$status" = 0 ] || { echo "sub\\* does not give sub\\x.bun (status $status):" >&2; cat err.txt >&2; exit 1; }
same s1.c 'int s;\r\n\x1a' "sub\\* does not give sub\\x.bun"
typed "$ms --charset=utf-8 名*"
[ "$status" = 0 ] || { echo "名* does not give 名前.bun (status $status):" >&2; cat err.txt >&2; exit 1; }
same u1.c 'int u;\r\n\x1a' "名* does not give 名前.bun"
for word in '*.bundle' '"*.bun"' 's*\x.bun'; do
  shown=${word//\"/}
  typed "$ms $word"
  says 1 "$word is not taken as typed" "Can't open input file"
  grep -qF "modsplit: $shown: " err.txt || { echo "$word is not named as typed:" >&2; cat err.txt >&2; exit 1; }
done
echo "modsplit: the last argument after the expansion is the bundle; a word that matches nothing, or is quoted, is taken as typed"

# The splitting itself, by the shared code: quotes keep blanks, two quotes in
# a quoted stretch are one and the stretch goes on, backslashes escape only a
# quote.
typed "$(winepath -w "$probe") echo \"a b\" a\\\"b \"x\"\"y z\" a\\\\b \"\" \"\\\\srv\\s\\\\\""
[ "$(cat out.txt)" = $'a b\na"b\nx"y z\na\\\\b\n\n\\\\srv\\s\\' ] ||
  { echo "the command line is not split as the C runtime splits it:" >&2; cat out.txt >&2; exit 1; }
echo "the command line typed into cmd is split as the C runtime splits it"
echo "Windows check done in $((SECONDS - started)) s"
