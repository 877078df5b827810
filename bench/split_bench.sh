#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures modsplit at scale. On a bundle of 20 000 modules of about 40 lines
# each with a 10-line header block, in one run and taking turns:
#   - modsplit;
#   - the floor: a bare open/write/close loop in C, built here, that writes the
#     same bytes to the same files from memory (the plan is read first);
#   - csplit, which cuts the same bundle into the same number of files.
# Then modsplit at 1 000, 10 000 and 100 000 modules, to show how time and
# peak memory grow.
#
#   bash bench/split_bench.sh
#
# Builds the release programs; needs a C compiler, csplit (coreutils) and GNU
# time. BENCH_RUNS rounds (default 5); each figure is the best round.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}/split
runs=${BENCH_RUNS:-5}

source "$root/tests/install_packages.sh"
[ -x /usr/bin/time ] || install_packages time
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
modsplit=$root/build/release/modsplit/modsplit
mkdir -p "$work"

# The floor: reads the plan (name 0x01 bytes 0x01, for every module) into
# memory, then creates every file with one open, one write and one close.
floor=$work/floor
cat > "$work/floor.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* in = fopen(argv[1], "rb");
  if (!in) return 1;
  fseek(in, 0, SEEK_END);
  long size = ftell(in);
  fseek(in, 0, SEEK_SET);
  char* plan = malloc((size_t)size + 1);
  if (!plan || fread(plan, 1, (size_t)size, in) != (size_t)size) return 1;
  fclose(in);
  char* end = plan + size;
  for (char* at = plan; at < end;) {
    char* name_end = memchr(at, '\x01', (size_t)(end - at));
    char* bytes = name_end + 1;
    char* bytes_end = memchr(bytes, '\x01', (size_t)(end - bytes));
    *name_end = '\0';
    int fd = open(at, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, bytes, (size_t)(bytes_end - bytes)) != bytes_end - bytes || close(fd) != 0) return 1;
    at = bytes_end + 1;
  }
  return 0;
}
C
cc -O2 -o "$floor" "$work/floor.c"

# bundle FILE MODULES [PLAN]: a 10-line header block, then MODULES modules of
# 40 lines; PLAN gets every module file's name and bytes, for the floor.
make_bundle() {
  [ -f "$1" ] && { [ -z "${3:-}" ] || [ -f "$3" ]; } && return
  awk -v n="$2" -v plan="${3:-/dev/null}" 'BEGIN {
    printf "--\r\n"
    header = "\r\n"
    for (h = 1; h <= 10; h++) {
      line = sprintf("#define HEADER_%d %d /* shared */\r\n", h, h)
      printf "%s", line
      header = header line
    }
    for (m = 0; m < n; m++) {
      name = sprintf("mod%06d.c", m)
      body = sprintf("int mod%06d(int x)\r\n{\r\n", m)
      for (l = 0; l < 36; l++) body = body sprintf("    x = x * %d + %d; /* step %d */\r\n", l + 3, m % 97, l)
      body = body "    return x;\r\n}\r\n"
      printf "-%s\r\n%s", name, body
      printf "%s\001%s%s\032\001", name, header, body > plan
    }
  }' > "$1"
}

# once DIR COMMAND...: the wall time of one run in a fresh DIR; the peak memory
# (KiB) goes to $work/peak.
once() {
  local dir=$1 start
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  printf 'cc -c %%1.c\r\nlib %%2 -+%%1.obj\r\n' > "$dir/crel.bat"
  sync
  start=$EPOCHREALTIME
  (cd "$dir" && /usr/bin/time -o "$work/time.out" -f '%M' "$@" > /dev/null)
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.4f", b-a}'
  tail -n 1 "$work/time.out" > "$work/peak"
}

best() { awk -v a="$1" -v b="$2" 'BEGIN{print (b == "" || a < b) ? a : b}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

bundle=$work/bundle-20000.txt
plan=$work/plan-20000.txt
make_bundle "$bundle" 20000 "$plan"
split_t="" floor_t="" csplit_t=""
for _ in $(seq "$runs"); do
  split_t=$(best "$(once "$work/out" "$modsplit" "$bundle")" "$split_t"); split_m=$(cat "$work/peak")
  floor_t=$(best "$(once "$work/out" "$floor" "$plan")" "$floor_t"); floor_m=$(cat "$work/peak")
  csplit_t=$(best "$(once "$work/out" csplit -s -z "$bundle" '/^-/' '{*}')" "$csplit_t"); csplit_m=$(cat "$work/peak")
done
echo "20 000 modules of 40 lines, 10-line header ($(du -m "$bundle" | cut -f1) MB bundle), best of $runs"
printf '%-10s %10s %10s %10s %12s\n' program seconds "vs floor" "vs csplit" "peak KiB"
printf '%-10s %10s %10s %10s %12s\n' floor "$floor_t" 1.00 "$(ratio "$floor_t" "$csplit_t")" "$floor_m"
printf '%-10s %10s %10s %10s %12s\n' modsplit "$split_t" "$(ratio "$split_t" "$floor_t")" \
  "$(ratio "$split_t" "$csplit_t")" "$split_m"
printf '%-10s %10s %10s %10s %12s\n' csplit "$csplit_t" "$(ratio "$csplit_t" "$floor_t")" 1.00 "$csplit_m"

echo
echo "modsplit as the bundle grows"
printf '%-10s %10s %14s %12s\n' modules seconds "us per module" "peak KiB"
for n in 1000 10000 100000; do
  bundle=$work/bundle-$n.txt
  make_bundle "$bundle" "$n"
  t=""
  for _ in $(seq "$runs"); do t=$(best "$(once "$work/out" "$modsplit" "$bundle")" "$t"); done
  printf '%-10s %10s %14s %12s\n' "$n" "$t" "$(awk -v a="$t" -v n="$n" 'BEGIN{printf "%.1f", a*1e6/n}')" \
    "$(cat "$work/peak")"
done
rm -rf "$work/out"
