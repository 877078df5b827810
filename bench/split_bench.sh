#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures modsplit at scale: against csplit on a bundle of 20 000 modules of
# about 40 lines each with a 10-line header block (the same number of files to
# create), then at 1 000, 10 000 and 100 000 modules to show how time and peak
# memory grow.
#
#   bash bench/split_bench.sh
#
# Builds the release programs; needs csplit (coreutils) and GNU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}/split
runs=${BENCH_RUNS:-3}

source "$root/tests/install_packages.sh"
[ -x /usr/bin/time ] || install_packages time
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
modsplit=$root/build/release/modsplit/modsplit
mkdir -p "$work"

# bundle FILE MODULES: a 10-line header block, then MODULES modules of 40 lines.
make_bundle() {
  [ -f "$1" ] && return
  awk -v n="$2" 'BEGIN {
    printf "--\r\n"
    for (h = 1; h <= 10; h++) printf "#define HEADER_%d %d /* shared */\r\n", h, h
    for (m = 0; m < n; m++) {
      printf "-mod%06d.c\r\n", m
      printf "int mod%06d(int x)\r\n{\r\n", m
      for (l = 0; l < 36; l++) printf "    x = x * %d + %d; /* step %d */\r\n", l + 3, m % 97, l
      printf "    return x;\r\n}\r\n"
    }
  }' > "$1"
}

# measure DIR COMMAND...: best wall time of $runs runs (a fresh DIR each) and
# the peak memory (KiB) of the last one.
measure() {
  local dir=$1 best="" t start
  shift
  for _ in $(seq "$runs"); do
    rm -rf "$dir"
    mkdir -p "$dir"
    printf 'cc -c %%1.c\r\nlib %%2 -+%%1.obj\r\n' > "$dir/crel.bat"
    sync
    start=$EPOCHREALTIME
    (cd "$dir" && /usr/bin/time -o "$work/time.out" -f '%M' "$@" > /dev/null)
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.3f", b-a}')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  echo "$best $(tail -n 1 "$work/time.out")"
}

bundle=$work/bundle-20000.txt
make_bundle "$bundle" 20000
read -r split_t split_m <<<"$(measure "$work/out" "$modsplit" "$bundle")"
read -r csplit_t csplit_m <<<"$(measure "$work/out" csplit -s -z "$bundle" '/^-/' '{*}')"
echo "20 000 modules of 40 lines, 10-line header ($(du -m "$bundle" | cut -f1) MB bundle)"
printf '%-10s %10s %10s %12s\n' program seconds ratio "peak KiB"
printf '%-10s %10s %10s %12s\n' csplit "$csplit_t" 1.00 "$csplit_m"
printf '%-10s %10s %10s %12s\n' modsplit "$split_t" \
  "$(awk -v a="$split_t" -v b="$csplit_t" 'BEGIN{printf "%.2f", a/b}')" "$split_m"

echo
echo "modsplit as the bundle grows"
printf '%-10s %10s %14s %12s\n' modules seconds "us per module" "peak KiB"
for n in 1000 10000 100000; do
  bundle=$work/bundle-$n.txt
  make_bundle "$bundle" "$n"
  read -r t m <<<"$(measure "$work/out" "$modsplit" "$bundle")"
  printf '%-10s %10s %14s %12s\n' "$n" "$t" "$(awk -v a="$t" -v n="$n" 'BEGIN{printf "%.1f", a*1e6/n}')" "$m"
done
rm -rf "$work/out"
