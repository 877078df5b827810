#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real DOS build: modsplit splits bitlib.bun, the generated $exec.bat runs
# srcfilter --no-nest, Debian's 8086 C compiler bcc and ar86 on every module,
# the test program is linked as an MS-DOS .COM, and DOSBox runs it headless.
# Its output must match expected.txt byte for byte.
#
#   bash examples/dos/run.sh
#
# Installs bcc, bin86, elks-libc and dosbox when they are missing, and builds
# the release programs. Works in build/dos-run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
started=$SECONDS
step() { printf '\n== %s\n' "$*"; }
fail() { printf '\nDOS build: FAIL (%s)\n' "$*" >&2; exit 1; }

need=()
command -v bcc >/dev/null || need+=(bcc)
command -v as86 >/dev/null || need+=(bin86)
[ -d /usr/lib/bcc/include ] || need+=(elks-libc)
command -v dosbox >/dev/null || need+=(dosbox)
source "$root/tests/install_packages.sh"
install_packages ${need[@]+"${need[@]}"}

step "building modsplit and srcfilter"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
export PATH=$root/build/release/modsplit:$root/build/release/srcfilter:$PATH

work=$root/build/dos-run
rm -rf "$work"
mkdir -p "$work"
cp "$here/bitlib.bun" "$here/crel.bat" "$here/arel.bat" "$work"
cd "$work"

step "modsplit -o bitlib.lib bitlib.bun"
modsplit -o bitlib.lib bitlib.bun || fail "modsplit"
ls -1 ./*.c ./*.asm | sed 's|^\./|   |'
cp "$here/test.c" .

step "\$exec.bat, as modsplit wrote it"
tr -d '\r' < '$exec.bat' | sed 's/^/   /'

step "bcc alone rejects the modern C of a module"
if bcc -Md -0 -ansi -c popcount.c -o raw.o > raw.err 2>&1; then fail "bcc took popcount.c unfiltered"; fi
head -n 3 raw.err | sed 's/^/   /'

step "running \$exec.bat with sh"
tr -d '\r' < '$exec.bat' | sh -e || fail "\$exec.bat"

step "linking the test program as an MS-DOS .COM"
srcfilter --no-nest < test.c > test.i.c 2>> srcfilter.log || fail "srcfilter on test.c"
bcc -Md -0 -ansi -c test.i.c -o test.o || fail "bcc on test.c"
bcc -Md test.o bitlib.lib -o test.com || fail "linking test.com"
echo "   test.com: $(stat -c %s test.com) bytes"

step "running test.com in DOSBox"
cat > dosbox.conf <<'CONF'
[sdl]
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[autoexec]
mount c .
c:
test.com > out.txt
exit
CONF
rm -f OUT.TXT out.txt
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$work timeout 120 dosbox -conf dosbox.conf -noconsole \
  > dosbox.log 2>&1 || fail "DOSBox did not finish, see $work/dosbox.log"
# DOSBox writes the file under its DOS name, in capitals.
out=OUT.TXT
[ -f "$out" ] || fail "test.com wrote nothing, see $work/dosbox.log"
tr -d '\r' < "$out" | sed 's/^/   /'
cmp -s "$out" "$here/expected.txt" || fail "the output differs from examples/dos/expected.txt"
printf '\nDOS build: PASS (the output matches expected.txt byte for byte; %d s)\n' $((SECONDS - started))
