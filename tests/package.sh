#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the .deb and .tar.gz packages, checks the .deb with Debian's lintian
# (no error and no warning may remain), unpacks it into a scratch root with
# dpkg -x and runs both installed programs on the example there, and drives the
# installed bash completions. A plain `cmake --install` must leave out what
# only the .deb carries (the lintian override).
#
#   bash tests/package.sh [preset]     (release, the default, or arm64-release)
#
# Installs lintian when it is missing. The arm64 programs run under qemu-aarch64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
preset=${1:-release}
run=()
[ "$preset" = arm64-release ] && run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

source "$root/tests/install_packages.sh"
command -v lintian >/dev/null || install_packages lintian

# The packager names themselves at configure time.
cmake --preset "$preset" -DDOSTOOLS_MAINTAINER="dostools CI <ci@dostools.example.org>" >/dev/null
cmake --build --preset "$preset" >/dev/null
out=build/package/$preset
rm -rf "$out"
cpack --config "build/$preset/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/dostools_*.deb)
tgz=$(ls "$out"/dostools-*.tar.gz)
echo "built $(basename "$deb") and $(basename "$tgz")"

echo "lintian $(basename "$deb"):"
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" 2>&1 |
  grep -v 'running with root privileges' | sed 's/^/  /' || true
lintian --fail-on error,warning "$deb" > /dev/null 2>&1 ||
  { echo "lintian reports errors or warnings" >&2; exit 1; }
echo "  no error and no warning"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
for file in usr/bin/modsplit usr/bin/srcfilter usr/share/man/man1/modsplit.1.gz \
            usr/share/man/man1/srcfilter.1.gz usr/share/doc/dostools/copyright \
            usr/share/doc/dostools/changelog.gz usr/share/bash-completion/completions/modsplit \
            usr/share/bash-completion/completions/srcfilter usr/share/lintian/overrides/dostools; do
  [ -f "$scratch/root/$file" ] || { echo "the package lacks /$file" >&2; exit 1; }
done
listing=$(tar -tzf "$tgz")
for file in bin/modsplit bin/srcfilter share/bash-completion/completions/modsplit \
            share/bash-completion/completions/srcfilter; do
  grep -q "/$file\$" <<<"$listing" || { echo "the archive lacks $file" >&2; exit 1; }
done
! grep -q lintian <<<"$listing" || { echo "the archive holds the lintian override" >&2; exit 1; }
bash "$root/tests/completion_test.sh" "$scratch/root/usr/share/bash-completion/completions"

# A plain install takes everything but what only the .deb needs.
cmake --install "build/$preset" --prefix "$scratch/plain" >/dev/null
[ -f "$scratch/plain/share/bash-completion/completions/srcfilter" ] ||
  { echo "cmake --install left out the completions" >&2; exit 1; }
[ ! -e "$scratch/plain/share/lintian" ] || { echo "cmake --install installed the lintian override" >&2; exit 1; }

mkdir "$scratch/run"
cp examples/mathlib.bun examples/crel.bat examples/arel.bat examples/sample.c "$scratch/run"
cd "$scratch/run"
"${run[@]}" "$scratch/root/usr/bin/modsplit" -o mathlib.lib mathlib.bun
for module in imin.c imax.c clamp.c swap16.asm; do
  [ "$(tail -c 1 "$module" | od -An -tx1 | tr -d ' ')" = 1a ] || { echo "$module lacks its end mark" >&2; exit 1; }
done
grep -q $'^lib mathlib.lib -+swap16.obj\r$' '$exec.bat' || { echo "unexpected \$exec.bat" >&2; exit 1; }
"${run[@]}" "$scratch/root/usr/bin/srcfilter" < sample.c > sample.out.c 2>/dev/null
grep -q $'^#define MASK  0xf0       /\\* upper nibble\\*/\r$' sample.out.c ||
  { echo "unexpected srcfilter output" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/$preset/CMakeCache.txt")
for program in modsplit srcfilter; do
  "${run[@]}" "$scratch/root/usr/bin/$program" --version | tr -d '\r' > version.txt
  [ "$(head -n 2 version.txt)" = "$program (dostools) $version"$'\n'"Copyright (C) 2026 the dostools authors" ] ||
    { echo "unexpected $program --version:" >&2; cat version.txt >&2; exit 1; }
done
echo "the installed programs ran the example"
