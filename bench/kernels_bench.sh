#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The micro-benchmark of srcfilter's kernels (bench/kernels_bench.cc): each
# stage on one 64 KiB block of the kernel-style CR LF corpus, for every build of
# the kernels that this processor runs. Built optimised in build/kernels-bench.
#
#   bash bench/kernels_bench.sh [benchmark options]   (e.g. --benchmark_repetitions=5)
#
# Installs Google Benchmark (libbenchmark-dev) when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}
build=$root/build/kernels-bench

source "$root/tests/install_packages.sh"
[ -f /usr/include/benchmark/benchmark.h ] || install_packages libbenchmark-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOSTOOLS_TESTS=OFF -DDOSTOOLS_BENCH=ON >/dev/null
cmake --build "$build" --target kernels_bench -j8 >/dev/null
mkdir -p "$work"
corpus=$work/kernel-1mb.c
[ -f "$corpus" ] || python3 "$root/bench/make_corpus.py" 1 "$corpus"
echo "kernels at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores"
"$build/bench/kernels_bench" "$corpus" "$@"
