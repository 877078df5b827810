#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the native Windows programs with mingw-w64 and checks them: each .exe
# is stripped and carries the version resource and the manifest, read back from
# the file; under Wine the end-to-end golden cases of both programs run against
# the .exe files, and a generated "$exec.bat" is run by Wine's cmd to show that
# it does what it says.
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

# Left out: cases that need files only Linux hosts have (/dev/full, /proc),
# GNU time around a Windows program, the 100 000-module case, which Wine's
# file layer makes quadratic (it measures Wine, not the program), and Shift_JIS
# names, whose 0x5C the Windows system reads by its own code page.
posix_only='ModsplitCli.ReportsOutputThatCannotBeWritten:ModsplitCli.ReportsInputThatCannotBeRead'
posix_only+=':SrcfilterFaults.MemoryStaysFlatOverAGigabyteComment:ModsplitFaults.AHundredThousandModules'
posix_only+=':ModsplitCli.KeepsTheSecondByteOfAShiftJisCharacterInTheName'
export MODSPLIT="wine $win/modsplit/modsplit.exe"
export SRCFILTER="wine $win/srcfilter/srcfilter.exe"
"$root/build/dev/tests/cli_tests" --gtest_filter="-$posix_only"
"$root/build/dev/tests/gcc_judge_tests"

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
echo "Windows check done in $((SECONDS - started)) s"
