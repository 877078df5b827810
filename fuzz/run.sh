#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz preset and runs every fuzz target for a bounded time, all at
# once, each from its seeds and regression cases.
#
#   bash fuzz/run.sh [seconds-per-target] [jobs-per-target]     (default 60, 1)
#
# New inputs go to build/fuzz/fuzz/corpus/<target>; a crash or failed property
# leaves its input in build/fuzz/artifacts/ and makes the script fail. Copy such
# an input into fuzz/regressions/<target>/ once the bug is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${2:-1}
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
artifacts=$root/build/fuzz/artifacts
mkdir -p "$artifacts"
mapfile -t targets < "$root/build/fuzz/fuzz/targets.txt"  # written by fuzz/CMakeLists.txt
pids=()
for target in "${targets[@]}"; do
  corpus=$root/build/fuzz/fuzz/corpus/$target
  mkdir -p "$corpus"
  fork=()
  [ "$jobs" -gt 1 ] && fork=(-fork="$jobs")
  dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # Up to 16 KiB: three blocks and more of the largest buffer the targets pick.
  "$root/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -max_len=16384 "${dict[@]}" "${fork[@]}" \
    -artifact_prefix="$artifacts/$target-" "$corpus" "$root/fuzz/seeds/$target" \
    "$root/fuzz/regressions/$target" > "$root/build/fuzz/$target.log" 2>&1 &
  pids+=($!)
done
status=0
i=0
for target in "${targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: ok ($(grep -E -o '#[0-9]+' "$root/build/fuzz/$target.log" | tail -n 1 | tr -d '#') runs)"
  else
    echo "fuzz_$target: FAILED, see build/fuzz/$target.log"
    status=1
  fi
  i=$((i + 1))
done
exit $status
