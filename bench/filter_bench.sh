#!/usr/bin/env bash
# Measures srcfilter against other byte filters on the same C corpus (CR LF line
# ends): wall time and peak memory, with time shown as a ratio to `tr -d '\r'`.
#
#   bash bench/filter_bench.sh [size-in-MB]      (default 100)
#
# Builds the release programs, installs dos2unix, liwc (ccmtcnvt) and GNU time
# when they are missing, and makes the corpus from the C headers on this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-100}
work=${BENCH_DIR:-$root/build/bench}
runs=${BENCH_RUNS:-3}

need=()
command -v unix2dos >/dev/null || need+=(dos2unix)
command -v ccmtcnvt >/dev/null || need+=(liwc)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
srcfilter=$root/build/release/srcfilter/srcfilter

mkdir -p "$work"
corpus=$work/corpus-${size_mb}mb.c
if [ ! -f "$corpus" ]; then
  # C headers, LF turned into CR LF, stray CR and 0x1A bytes removed, repeated
  # until the corpus is big enough.
  seed=$work/seed.c
  find /usr/include -name '*.h' -type f -print0 | sort -z | xargs -0 cat |
    tr -d '\r\032' | sed 's/$/\r/' > "$seed"
  : > "$corpus"
  while [ "$(stat -c %s "$corpus")" -lt $((size_mb * 1024 * 1024)) ]; do cat "$seed" >> "$corpus"; done
  truncate -s $((size_mb * 1024 * 1024)) "$corpus"
fi

# Best wall time of $runs runs and the peak memory (KiB) of the last one.
measure() {
  local best="" peak="" t m
  for _ in $(seq "$runs"); do
    local start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time.out" -f '%M' sh -c "exec $1" < "$corpus" > /dev/null 2>/dev/null || true
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.3f", b-a}')
    m=$(tail -n 1 "$work/time.out")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
    peak=$m
  done
  echo "$best $peak"
}

printf 'corpus: %s (%s MB, CR LF)\n' "$corpus" "$size_mb"
printf '%-12s %10s %10s %12s\n' program seconds ratio "peak KiB"
read -r base_t base_m <<<"$(measure "tr -d '\r'")"
for entry in "tr -d '\\r'|tr -d '\r'" "srcfilter|$srcfilter" "unix2dos|unix2dos" "ccmtcnvt|ccmtcnvt"; do
  name=${entry%%|*}
  cmd=${entry#*|}
  if [ "$name" = "tr -d '\\r'" ]; then t=$base_t; m=$base_m; else read -r t m <<<"$(measure "$cmd")"; fi
  ratio=$(awk -v a="$t" -v b="$base_t" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "n/a" }')
  printf '%-12s %10s %10s %12s\n' "$name" "$t" "$ratio" "$m"
done
