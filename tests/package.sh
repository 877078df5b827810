#!/usr/bin/env bash
# Builds the .deb and .tar.gz packages, unpacks the .deb into a scratch root
# with dpkg -x, and runs both installed programs on the example there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
rm -rf build/package
cpack --config build/release/CPackConfig.cmake -B build/package >/dev/null
deb=$(ls build/package/dostools_*.deb)
tgz=$(ls build/package/dostools-*.tar.gz)
echo "built $(basename "$deb") and $(basename "$tgz")"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
for file in usr/bin/modsplit usr/bin/srcfilter usr/share/man/man1/modsplit.1 \
            usr/share/man/man1/srcfilter.1; do
  [ -f "$scratch/root/$file" ] || { echo "the package lacks /$file" >&2; exit 1; }
done
tar -tzf "$tgz" | grep -q '/bin/modsplit$' || { echo "the archive lacks bin/modsplit" >&2; exit 1; }

mkdir "$scratch/run"
cp examples/mathlib.bun examples/crel.bat examples/arel.bat examples/sample.c "$scratch/run"
cd "$scratch/run"
"$scratch/root/usr/bin/modsplit" -o mathlib.lib mathlib.bun
for module in imin.c imax.c clamp.c swap16.asm; do
  [ "$(tail -c 1 "$module" | od -An -tx1 | tr -d ' ')" = 1a ] || { echo "$module lacks its end mark" >&2; exit 1; }
done
grep -q $'^lib mathlib.lib -+swap16.obj\r$' '$exec.bat' || { echo "unexpected \$exec.bat" >&2; exit 1; }
"$scratch/root/usr/bin/srcfilter" < sample.c > sample.out.c 2>/dev/null
grep -q $'^#define MASK  0xf0       /\\* upper nibble\\*/\r$' sample.out.c ||
  { echo "unexpected srcfilter output" >&2; exit 1; }
echo "the installed programs ran the example"
