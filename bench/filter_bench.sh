#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures srcfilter against other byte filters, side by side in one run:
#   - bulk time on two CR LF corpora, to /dev/null: kernel-style C with many
#     block comments (made by bench/make_corpus.py) and the C headers of this
#     machine; and the kernel-style corpus with LF line ends only;
#   - the same corpus from a file into a pipe (prog < file | cat) and from a
#     pipe into a pipe (cat file | prog | cat);
#   - the per-file cost: 200 runs on a 20 KB file in a shell loop, the way a
#     compiler driver starts the filter once per source file, against a static
#     C program that only exits (built here, -static and -static-pie), and
#     srcfilter linked -static as well as -static-pie (the release build);
#   - srcfilter's peak memory on 1 MB, on 1 GB and on a binary constant of
#     20 million digits.
# srcfilter runs once per build of its kernels that this processor runs,
# forced with DOSTOOLS_SIMD ("srcfilter" alone is the build it takes unforced,
# the fastest). The programs take turns in $BENCH_RUNS rounds (default 5), so
# that a busy moment of the machine falls on all of them. Each figure is the
# best time, with its ratio to the reference program of the table, and the
# median and range of that ratio over the rounds (each round's time over the
# reference's time in the same round).
#
#   bash bench/filter_bench.sh [size-in-MB]      (default 144)
#
# BENCH_COMPARE=/path/to/srcfilter runs another build of srcfilter (an older
# commit, say) beside this one, as "srcfilter/compare", unforced.
#
# Builds the release programs and a -static one, and installs dos2unix
# (unix2dos), liwc (ccmtcnvt), GNU time and gcc when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-144}
work=${BENCH_DIR:-$root/build/bench}
runs=${BENCH_RUNS:-5}

# Every setting writes to /dev/null. Some sandboxes leave a regular file
# there, and writing to it would time the page cache, not the programs.
if [ ! -c /dev/null ]; then
  echo "filter_bench: /dev/null is not the null device here (as root: rm /dev/null && mknod -m 666 /dev/null c 1 3)" >&2
  exit 1
fi

need=()
command -v unix2dos >/dev/null || need+=(dos2unix)
command -v ccmtcnvt >/dev/null || need+=(liwc)
command -v gcc >/dev/null || need+=(gcc libc6-dev)
[ -x /usr/bin/time ] || need+=(time)
command -v hyperfine >/dev/null || need+=(hyperfine)
source "$root/tests/install_packages.sh"
install_packages ${need[@]+"${need[@]}"}

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
srcfilter=$root/build/release/srcfilter/srcfilter
# The same programs linked -static, without position independence: the
# start-up that -static-pie is measured against.
static_build=$root/build/bench-static
cmake -S "$root" -B "$static_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOSTOOLS_STATIC=ON \
  -DDOSTOOLS_STATIC_PIE=OFF -DDOSTOOLS_TESTS=OFF >/dev/null
cmake --build "$static_build" --target srcfilter >/dev/null
srcfilter_static=$static_build/srcfilter/srcfilter
mkdir -p "$work"

# The floor of a run: a C program that only exits, linked both ways.
printf 'int main(void) { return 0; }\n' > "$work/exit.c"
gcc -O2 -static -o "$work/exit-static" "$work/exit.c"
gcc -O2 -static-pie -fPIE -o "$work/exit-static-pie" "$work/exit.c"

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
lf_only=$work/kernel-${size_mb}mb-lf.c
[ -f "$lf_only" ] || tr -d '\r' < "$kernel" > "$lf_only"
small=$work/small-20kb.c
head -c 20480 "$kernel" > "$small"

# The builds this processor runs, in the order of their speed; the last is
# the one srcfilter takes unforced.
builds=()
for build in portable sse2 avx2 neon; do
  if DOSTOOLS_SIMD=$build "$srcfilter" < /dev/null > /dev/null 2>&1; then builds+=("$build"); fi
done
fastest=${builds[-1]}

# Programs as peers run them: name|command.
srcfilters=("srcfilter|$srcfilter")
for build in "${builds[@]}"; do
  [ "$build" = "$fastest" ] || srcfilters+=("srcfilter/$build|DOSTOOLS_SIMD=$build $srcfilter")
done
[ -z "${BENCH_COMPARE:-}" ] || srcfilters+=("srcfilter/compare|$BENCH_COMPARE")
peers=("tr -d '\\r'|tr -d '\\r'" "cat|cat" "${srcfilters[@]}" "unix2dos|unix2dos" "ccmtcnvt|ccmtcnvt")
trname="tr -d '\\r'"

# The times of the last table, per program: one per round, in order.
declare -A times=()

seconds() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.4f", b-a}'; }

# shape SETTING COMMAND FILE: the shell command that runs COMMAND on FILE in
# one of the settings: to /dev/null, from a file into a pipe, or from a pipe
# into a pipe.
shape() {
  case $1 in
    null) printf '%s < %q > /dev/null' "$2" "$3" ;;
    file-pipe) printf '%s < %q | cat > /dev/null' "$2" "$3" ;;
    pipe-pipe) printf 'cat %q | %s | cat > /dev/null' "$3" "$2" ;;
    loop) printf 'for _ in $(seq 200); do %s < %q > /dev/null; done' "$2" "$3" ;;
  esac
}

# time_once SHELL-COMMAND: its wall time, standard error dropped.
time_once() {
  local start=$EPOCHREALTIME
  eval "$1" 2>/dev/null || true
  seconds "$start" "$EPOCHREALTIME"
}

# measure SETTING FILE REFERENCE ENTRY...: $runs rounds in which every entry
# runs once in turn; prints, for each, the best time, its ratio to the
# reference's best, and the median and range of the per-round ratios.
measure() {
  local setting=$1 file=$2 reference=$3 name entry
  shift 3
  times=()
  for _ in $(seq "$runs"); do
    for entry in "$@"; do
      name=${entry%%|*}
      times[$name]+="$(time_once "$(shape "$setting" "${entry#*|}" "$file")") "
    done
  done
  printf '%-22s %9s %8s %8s %13s %8s\n' program "best s" "vs ref" median range "MB/s"
  local bytes
  bytes=$(stat -c %s "$file")
  [ "$setting" = loop ] && bytes=$((bytes * 200))
  for entry in "$@"; do
    name=${entry%%|*}
    # The name through the environment: awk -v would read its backslash as an escape.
    name=$name awk -v t="${times[$name]}" -v r="${times[$reference]}" -v bytes="$bytes" 'BEGIN {
      name = ENVIRON["name"]
      n = split(t, a, " "); split(r, b, " ")
      best = a[1]; rbest = b[1]
      for (i = 1; i <= n; i++) {
        if (a[i] < best) best = a[i]
        if (b[i] < rbest) rbest = b[i]
        q[i] = b[i] > 0 ? a[i] / b[i] : 0
      }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (q[j] < q[i]) { x = q[i]; q[i] = q[j]; q[j] = x }
      median = n % 2 ? q[(n + 1) / 2] : (q[n / 2] + q[n / 2 + 1]) / 2
      printf "%-22s %9.4f %8.2f %8.2f %6.2f-%-6.2f %8.0f\n", name, best, (rbest > 0 ? best / rbest : 0), median,
             q[1], q[n], bytes / 1048576 / best
    }'
  done
}

echo "srcfilter at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores, $runs rounds"
echo "builds of the kernels here: ${builds[*]}; srcfilter unforced takes $fastest"
echo "ratios: to the reference program of each table (vs ref: best over best; median and range: per round)"

printf '\nbulk, kernel-style C, many block comments, CR LF, %s MB, to /dev/null; ref tr\n' "$size_mb"
measure null "$kernel" "$trname" "${peers[@]}"
printf '\nbulk, /usr/include, CR LF, %s MB, to /dev/null; ref tr\n' "$size_mb"
measure null "$headers" "$trname" "${peers[@]}"
printf '\nbulk, kernel-style C, LF only, to /dev/null; ref tr\n'
measure null "$lf_only" "$trname" "$trname|tr -d '\\r'" "cat|cat" "${srcfilters[@]}"

for setting in file-pipe pipe-pipe; do
  if [ "$setting" = file-pipe ]; then how="prog < file | cat"; else how="cat file | prog | cat"; fi
  printf '\nthrough pipes (%s), kernel-style C; ref tr in the same setting\n' "$how"
  measure "$setting" "$kernel" "$trname" "$trname|tr -d '\\r'" "cat|cat" "${srcfilters[@]}"
done

# time_cpu SHELL-COMMAND: its wall time and the processor time (user and
# system) of every process it ran, in seconds, standard error dropped.
time_cpu() {
  local TIMEFORMAT='%3R %3U %3S' out
  out=$({ time { eval "$1" 2>/dev/null || true; }; } 2>&1)
  awk '{ printf "%.3f %.3f", $1, $2 + $3 }' <<< "$out"
}

# median LIST: the median of numbers separated by blanks.
median() { tr ' ' '\n' <<< "$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { tr ' ' '\n' <<< "$1" | grep . | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

# Wall and processor time of every process in each setting, free to use
# every processor and all on one (taskset), the programs taking turns.
# Threads that cost processor time for no wall time show here.
one_cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[,-].*//')
printf '\nwall and processor time of every process, kernel-style C: free, and all on processor %s; medians (range) of %s rounds\n' \
  "$one_cpu" "$runs"
printf '%-12s %-20s %-19s %-19s %-19s %-19s %7s %7s\n' setting program "wall free" "cpu free" "wall one" "cpu one" \
  "cpu f/1" "wall f/1"
cpu_programs=("srcfilter|$srcfilter" ${BENCH_COMPARE:+"srcfilter/compare|$BENCH_COMPARE"} "$trname|tr -d '\\r'")
for setting in null file-pipe pipe-pipe file-file; do
  declare -A wall_free=() cpu_free=() wall_one=() cpu_one=()
  for _ in $(seq "$runs"); do
    for entry in "${cpu_programs[@]}"; do
      name=${entry%%|*}
      if [ "$setting" = file-file ]; then
        command="${entry#*|} < $(printf %q "$kernel") > $(printf %q "$work/out.c")"
      else
        command=$(shape "$setting" "${entry#*|}" "$kernel")
      fi
      read -r w c <<< "$(time_cpu "$command")"
      wall_free[$name]+="$w "; cpu_free[$name]+="$c "
      read -r w c <<< "$(time_cpu "taskset -c $one_cpu sh -c $(printf %q "$command")")"
      wall_one[$name]+="$w "; cpu_one[$name]+="$c "
    done
  done
  for entry in "${cpu_programs[@]}"; do
    name=${entry%%|*}
    wf=$(median "${wall_free[$name]}"); cf=$(median "${cpu_free[$name]}")
    wo=$(median "${wall_one[$name]}"); co=$(median "${cpu_one[$name]}")
    printf '%-12s %-20s %-19s %-19s %-19s %-19s %7.2f %7.2f\n' "$setting" "$name" \
      "$wf ($(range "${wall_free[$name]}"))" "$cf ($(range "${cpu_free[$name]}"))" \
      "$wo ($(range "${wall_one[$name]}"))" "$co ($(range "${cpu_one[$name]}"))" \
      "$(awk -v a="$cf" -v b="$co" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$wf" -v b="$wo" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  done
  unset wall_free cpu_free wall_one cpu_one
done
rm -f "$work/out.c"

# As make -j runs it: 15 runs at once on 15 parts of the corpus, against the
# same 15 runs one at a time on one processor.
parts=$work/parts
if [ ! -d "$parts" ]; then
  mkdir -p "$parts"
  split -n l/15 -d "$kernel" "$parts/part-"
fi
printf '\n15 runs at once on 15 parts of the corpus, against the same one at a time on processor %s\n' "$one_cpu"
for entry in "${cpu_programs[@]}"; do
  name=${entry%%|*}
  at_once="" one_by_one=""
  for _ in $(seq "$runs"); do
    read -r _ c <<< "$(time_cpu "for p in $parts/part-*; do ${entry#*|} < \$p > /dev/null & done; wait")"
    at_once+="$c "
    read -r _ c <<< "$(time_cpu "taskset -c $one_cpu sh -c 'for p in $parts/part-*; do ${entry#*|} < \$p > /dev/null; done'")"
    one_by_one+="$c "
  done
  printf '%-20s cpu at once %s (%s), one at a time on one processor %s (%s), ratio %.2f\n' "$name" \
    "$(median "$at_once")" "$(range "$at_once")" "$(median "$one_by_one")" "$(range "$one_by_one")" \
    "$(awk -v a="$(median "$at_once")" -v b="$(median "$one_by_one")" 'BEGIN { print a / b }')"
done

printf '\nper file: 200 runs on a 20 KB CR LF file in a shell loop; ref a static C program that only exits\n'
measure loop "$small" "exit -static" "exit -static|$work/exit-static" "exit -static-pie|$work/exit-static-pie" \
  "srcfilter|$srcfilter" "srcfilter -static|$srcfilter_static" \
  ${BENCH_COMPARE:+"srcfilter/compare|$BENCH_COMPARE"} "$trname|tr -d '\\r'" "cat|cat" \
  "ccmtcnvt|ccmtcnvt"

# ratio_of A B: A's time over B's in each round of the last table, as median and range.
ratio_of() {
  awk -v a="${times[$1]}" -v b="${times[$2]}" 'BEGIN {
    n = split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= n; i++) q[i] = x[i] / y[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (q[j] < q[i]) { t = q[i]; q[i] = q[j]; q[j] = t }
    printf "median %.2f, range %.2f-%.2f", n % 2 ? q[(n + 1) / 2] : (q[n / 2] + q[n / 2 + 1]) / 2, q[1], q[n]
  }'
}
echo "srcfilter -static-pie over srcfilter -static, per round: $(ratio_of srcfilter "srcfilter -static")"
echo "exit -static-pie over exit -static, per round: $(ratio_of "exit -static-pie" "exit -static")"

# One run at a time, many times, timed by hyperfine (which takes the shell's
# own start-up off): the mean and its spread for each way of linking.
printf '\nstart-up, one run on the 20 KB file, %s runs each by hyperfine (ratio of means +- its standard error; ref exit -static)\n' \
  "${BENCH_STARTUP_RUNS:-1000}"
hyperfine --style basic --warmup 50 --runs "${BENCH_STARTUP_RUNS:-1000}" --export-json "$work/startup.json" \
  -n "exit -static" "$work/exit-static < $small" -n "exit -static-pie" "$work/exit-static-pie < $small" \
  -n "srcfilter -static-pie" "$srcfilter < $small 2>/dev/null >/dev/null" \
  -n "srcfilter -static" "$srcfilter_static < $small 2>/dev/null >/dev/null" > /dev/null 2>&1
python3 - "$work/startup.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ref = results[0]
def error(r):  # the standard error of a mean
    return r["stddev"] / len(r["times"]) ** 0.5
for r in results:
    ratio = r["mean"] / ref["mean"]
    # The error of a ratio of two means: their relative errors added in quadrature.
    spread = ratio * ((error(r) / r["mean"]) ** 2 + (error(ref) / ref["mean"]) ** 2) ** 0.5
    print(f'{r["command"]:<22} mean {r["mean"] * 1e3:6.3f} ms, sd {r["stddev"] * 1e3:.3f}, '
          f'median {r["median"] * 1e3:6.3f} ms   vs ref {ratio:5.2f} +- {spread:.2f} (median {r["median"] / ref["median"]:.2f})')
PY

printf '\npeak memory of srcfilter (KiB), unforced (%s)\n' "$fastest"
peak() { /usr/bin/time -o "$work/time.out" -f '%M' "$srcfilter" > /dev/null 2>/dev/null; tail -n 1 "$work/time.out"; }
head -c $((1024 * 1024)) "$kernel" > "$work/one-mb.c"
printf '%-30s %10s\n' "1 MB" "$(peak < "$work/one-mb.c")"
repeats=$(( (1024 + size_mb - 1) / size_mb ))
# head ends the stream early, so the loop before it stops on a broken pipe.
printf '%-30s %10s\n' "1 GB" "$({ for _ in $(seq "$repeats"); do cat "$kernel"; done || true; } |
  head -c $((1024 * 1024 * 1024)) | peak)"
# The same between two pipes, where the blocks are larger.
peak_piped() {
  /usr/bin/time -o "$work/time.out" -f '%M' "$srcfilter" 2>/dev/null | cat > /dev/null
  tail -n 1 "$work/time.out"
}
printf '%-30s %10s\n' "1 GB, pipe to pipe" "$({ for _ in $(seq "$repeats"); do cat "$kernel"; done || true; } |
  head -c $((1024 * 1024 * 1024)) | peak_piped)"
binary=$work/binary-20m-digits.c
if [ ! -f "$binary" ]; then
  { printf 'x = 0b'; head -c 20000000 /dev/zero | tr '\0' '1'; printf ';\r\n'; } > "$binary"
fi
printf '%-30s %10s\n' "0b and 20 000 000 digits" "$(peak < "$binary")"
