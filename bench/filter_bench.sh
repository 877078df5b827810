#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures srcfilter against other byte filters, side by side in one run:
#   - bulk time on two CR LF corpora: kernel-style C with many block comments
#     (made by bench/make_corpus.py) and the C headers of this machine;
#   - the same through pipes (cat file | prog | cat > /dev/null);
#   - the per-file cost: 200 runs on a 20 KB file in a shell loop, the way a
#     compiler driver starts the filter once per source file;
#   - srcfilter's peak memory on a 1 MB and a 1 GB input, and on a binary
#     constant of 20 million digits.
# Times are the best of $BENCH_RUNS rounds in which the programs take turns,
# shown as ratios to `tr -d '\r'`.
#
#   bash bench/filter_bench.sh [size-in-MB]      (default 144)
#
# Builds the release programs and installs dos2unix (unix2dos), liwc
# (ccmtcnvt) and GNU time when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-144}
work=${BENCH_DIR:-$root/build/bench}
runs=${BENCH_RUNS:-5}

need=()
command -v unix2dos >/dev/null || need+=(dos2unix)
command -v ccmtcnvt >/dev/null || need+=(liwc)
[ -x /usr/bin/time ] || need+=(time)
source "$root/tests/install_packages.sh"
install_packages ${need[@]+"${need[@]}"}

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
srcfilter=$root/build/release/srcfilter/srcfilter
mkdir -p "$work"

kernel=$work/kernel-${size_mb}mb.c
[ -f "$kernel" ] || python3 "$root/bench/make_corpus.py" "$size_mb" "$kernel"
headers=$work/headers-${size_mb}mb.c
if [ ! -f "$headers" ]; then
  # C headers, LF turned into CR LF, stray CR and 0x1A bytes removed, repeated
  # until the corpus is big enough.
  seed=$work/headers-seed.c
  find /usr/include -name '*.h' -type f -print0 | sort -z | xargs -0 cat |
    tr -d '\r\032' | sed 's/$/\r/' > "$seed"
  : > "$headers"
  while [ "$(stat -c %s "$headers")" -lt $((size_mb * 1024 * 1024)) ]; do cat "$seed" >> "$headers"; done
  truncate -s $((size_mb * 1024 * 1024)) "$headers"
fi
small=$work/small-20kb.c
head -c 20480 "$kernel" > "$small"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.4f", b-a}'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN{exit !(a<b)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "n/a" }'; }

# Programs as peers run them: name|command.
peers=("tr -d '\\r'|tr -d '\\r'" "cat|cat" "srcfilter|$srcfilter" "unix2dos|unix2dos"
       "ccmtcnvt|ccmtcnvt")
trname="tr -d '\\r'"

# time_once COMMAND FILE: the wall time of one `COMMAND < FILE`.
time_once() {
  local start=$EPOCHREALTIME
  eval "$1" < "$2" > /dev/null 2>&1 || true
  seconds "$start" "$EPOCHREALTIME"
}

# bulk CORPUS LABEL: every peer on the corpus, $runs rounds in which the peers
# take turns, so that a busy moment of the machine falls on all of them; the
# best time of each.
bulk() {
  local corpus=$1 label=$2 t name
  declare -A best=()
  for _ in $(seq "$runs"); do
    for entry in "${peers[@]}"; do
      name=${entry%%|*}
      t=$(time_once "${entry#*|}" "$corpus")
      if [ -z "${best[$name]:-}" ] || smaller "$t" "${best[$name]}"; then best[$name]=$t; fi
    done
  done
  printf '\n%s: %s (%s MB, CR LF)\n' "$label" "$(basename "$corpus")" "$size_mb"
  printf '%-12s %10s %10s %10s\n' program seconds "vs tr" "MB/s"
  for entry in "${peers[@]}"; do
    name=${entry%%|*}
    printf '%-12s %10s %10s %10s\n' "$name" "${best[$name]}" "$(ratio "${best[$name]}" "${best[$trname]}")" \
      "$(awk -v s="$size_mb" -v t="${best[$name]}" 'BEGIN{printf "%.0f", s/t}')"
  done
}

echo "srcfilter at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores, best of $runs"
bulk "$kernel" "bulk, kernel-style C, many block comments"
bulk "$headers" "bulk, /usr/include"

printf '\nthrough pipes: cat FILE | PROG | cat > /dev/null (kernel-style corpus)\n'
printf '%-12s %10s %10s\n' program seconds "vs tr"
tr_pipe="" src_pipe=""
for _ in $(seq "$runs"); do
  t=$(time_once "cat '$kernel' | tr -d '\\r' | cat" /dev/null)
  if [ -z "$tr_pipe" ] || smaller "$t" "$tr_pipe"; then tr_pipe=$t; fi
  t=$(time_once "cat '$kernel' | '$srcfilter' | cat" /dev/null)
  if [ -z "$src_pipe" ] || smaller "$t" "$src_pipe"; then src_pipe=$t; fi
done
printf '%-12s %10s %10s\n' "tr -d '\\r'" "$tr_pipe" 1.00 srcfilter "$src_pipe" "$(ratio "$src_pipe" "$tr_pipe")"

printf '\nper file: 200 runs on a 20 KB CR LF file in a shell loop\n'
printf '%-12s %10s %10s %10s %12s\n' program seconds "vs tr" "vs cat" "vs ccmtcnvt"
declare -A loop=()
for _ in $(seq "$runs"); do
  for entry in "${peers[@]}"; do
    name=${entry%%|*}
    start=$EPOCHREALTIME
    for _ in $(seq 200); do eval "${entry#*|}" < "$small" > /dev/null 2>&1 || true; done
    t=$(seconds "$start" "$EPOCHREALTIME")
    if [ -z "${loop[$name]:-}" ] || smaller "$t" "${loop[$name]}"; then loop[$name]=$t; fi
  done
done
for entry in "${peers[@]}"; do
  name=${entry%%|*}
  printf '%-12s %10s %10s %10s %12s\n' "$name" "${loop[$name]}" "$(ratio "${loop[$name]}" "${loop[$trname]}")" \
    "$(ratio "${loop[$name]}" "${loop[cat]}")" "$(ratio "${loop[$name]}" "${loop[ccmtcnvt]}")"
done

printf '\npeak memory of srcfilter (KiB)\n'
head -c $((1024 * 1024)) "$kernel" > "$work/one-mb.c"
/usr/bin/time -o "$work/time.out" -f '%M' "$srcfilter" < "$work/one-mb.c" > /dev/null 2>/dev/null
printf '%-12s %10s\n' "1 MB" "$(tail -n 1 "$work/time.out")"
repeats=$(( (1024 + size_mb - 1) / size_mb ))
# head ends the stream early, so the loop before it stops on a broken pipe.
{ for _ in $(seq "$repeats"); do cat "$kernel"; done || true; } | head -c $((1024 * 1024 * 1024)) |
  /usr/bin/time -o "$work/time.out" -f '%M' "$srcfilter" > /dev/null 2>/dev/null
printf '%-12s %10s\n' "1 GB" "$(tail -n 1 "$work/time.out")"
# A binary constant of 20 million digits: written as read, never held.
{ printf 'x = 0b1'; head -c 20000000 /dev/zero | tr '\0' '0'; printf ';\n'; } > "$work/binary-20m.c"
/usr/bin/time -o "$work/time.out" -f '%M' "$srcfilter" < "$work/binary-20m.c" > /dev/null 2>/dev/null
printf '%-12s %10s\n' "20 M digits" "$(tail -n 1 "$work/time.out")"
