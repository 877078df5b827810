#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures srcfilter over a whole tree in one run (-d), side by side in one run:
#   - a tree of 2 000 files of 10-50 KB in nested directories, cut from the
#     kernel-style corpus (bench/make_corpus.py), read from the page cache:
#     `srcfilter -q -d OUT` at the default jobs and at -j 1, `unix2dos -q` on a
#     copy of the same tree in one run, and `find -exec srcfilter -q -o {} {}`,
#     one process a file, on another copy;
#   - `srcfilter -q -i` on a copy of the tree (backups included),
#     `srcfilter -q --check` over it, and `srcfilter -q --charset=auto -d OUT`
#     (each file read once more, to decide its charset), each against
#     `srcfilter -q -d OUT`;
#     and the floor that the file system sets: a bare C loop that makes the
#     same files the same way, one after the other, without the filter (into
#     a tree: a new file renamed into place; in place: a new file beside the
#     old, the old linked to its backup name, the new renamed over it), with
#     srcfilter at -j 1 beside it;
#   - the total processor time (user and system) at the default jobs over that
#     at -j 1, and the peak memory at the default jobs;
#   - 10 000 and 100 000 files of 1 KB at -j 1: the time should grow with the
#     files, no faster. Both trees have 25 files a directory, so that what is
#     measured is the program and not how the file system looks a name up in
#     a directory ten times as full (ext4 scans a block of entries a lookup).
# The programs take turns in $BENCH_RUNS rounds (default 5), so that a busy
# moment of the machine falls on all of them; each figure is the median of the
# per-round ratios, with their range. Copies and the output directory are made
# afresh before each timed run, outside its time.
#
#   bash bench/tree_bench.sh
#
# BENCH_COMPARE=path runs another srcfilter's -d beside this one's (an older
# build, say), in the same rounds.
#
# Builds the release programs, and installs dos2unix (unix2dos) and GNU time
# when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench-tree}
runs=${BENCH_RUNS:-5}

need=()
command -v unix2dos >/dev/null || need+=(dos2unix)
[ -x /usr/bin/time ] || need+=(time)
source "$root/tests/install_packages.sh"
install_packages ${need[@]+"${need[@]}"}

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
srcfilter=$root/build/release/srcfilter/srcfilter
mkdir -p "$work"
# The floor: each file read whole and written again, through the steps that
# srcfilter -d or -i takes, with no filter between.
floor=$work/floor
cat > "$work/floor.c" <<'C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
static char buffer[1 << 20];
int main(int argc, char** argv) {
  int in_place = strcmp(argv[1], "-i") == 0;
  const char* out = argv[2];
  for (int k = 3; k < argc; ++k) {
    char target[4096], temp[4096], backup[4096];
    if (in_place) snprintf(target, sizeof target, "%s", argv[k]);
    else snprintf(target, sizeof target, "%s/%s", out, argv[k]);
    for (char* slash = strchr(target + 1, '/'); !in_place && slash; slash = strchr(slash + 1, '/')) {
      *slash = 0;
      mkdir(target, 0777);
      *slash = '/';
    }
    int in = open(argv[k], O_RDONLY);
    ssize_t n = read(in, buffer, sizeof buffer);
    struct stat info;
    fstat(in, &info);
    snprintf(temp, sizeof temp, "%s.tmp", target);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || write(fd, buffer, (size_t)n) != n) return 1;
    fchmod(fd, info.st_mode & 0777);
    close(fd);
    close(in);
    if (in_place) {
      snprintf(backup, sizeof backup, "%s~", target);
      if (link(target, backup) != 0) return 1;
    }
    if (rename(temp, target) != 0) return 1;
  }
  return 0;
}
C
cc -O2 -o "$floor" "$work/floor.c"
corpus=$work/kernel-80mb.c
[ -f "$corpus" ] || python3 "$root/bench/make_corpus.py" 80 "$corpus"

SRCFILTER=$srcfilter FLOOR=$floor WORK=$work CORPUS=$corpus RUNS=$runs COMPARE=${BENCH_COMPARE:-} python3 - <<'EOF'
import os, random, resource, shutil, statistics, subprocess, sys, time

srcfilter, floor, work, corpus, runs, compare = (os.environ[k] for k in ("SRCFILTER", "FLOOR", "WORK", "CORPUS", "RUNS",
                                                                          "COMPARE"))
runs = int(runs)


def make_tree(root, count, low, high, seed, per_directory=None):
    """Files cut from the corpus at line ends, in directories three deep: 400
    of them, or as many as hold `per_directory` files each."""
    if os.path.isdir(root):
        return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
    data = open(corpus, "rb").read()
    rng = random.Random(seed)
    names, at = [], 0
    for k in range(count):
        size = rng.randint(low, high)
        if at + size >= len(data):
            at = 0
        end = data.find(b"\r\n", at + size)
        end = len(data) if end < 0 else end + 2
        if per_directory:
            leaf = k // per_directory
            name = f"d{leaf // 400}/s{(leaf // 20) % 20}/t{leaf % 20}/f{k}.c"
        else:
            name = f"d{k % 10}/s{(k // 10) % 8}/t{k % 5}/f{k}.c"
        os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(root, name), "wb") as out:
            out.write(data[at:end])
        names.append(name)
        at = end
    return sorted(names)


def room_for_names():
    """100 000 names on one command line: the system gives arguments a quarter of the stack's limit."""
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    want = 256 << 20
    if soft != resource.RLIM_INFINITY and (hard == resource.RLIM_INFINITY or hard >= want):
        resource.setrlimit(resource.RLIMIT_STACK, (want, hard))


def timed(command, cwd, prepare=None):
    """Wall time, processor time of the children and peak memory (KB) of one run."""
    if prepare:
        prepare()
    report = os.path.join(work, "time.txt")
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-o", report, "-f", "%U %S %M"] + command, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, preexec_fn=room_for_names)
    wall = time.perf_counter() - start
    user, system, peak = open(report).read().split()[-3:]
    return wall, float(user) + float(system), int(peak)


def fresh(path, source=None):
    def make():
        shutil.rmtree(path, ignore_errors=True)
        if source:
            shutil.copytree(source, path)
    return make


def summary(ratios):
    return f"median {statistics.median(ratios):.3f} (range {min(ratios):.3f}-{max(ratios):.3f})"


tree = os.path.join(work, "tree")
names = make_tree(tree, 2000, 10_000, 50_000, 25)
megabytes = sum(os.path.getsize(os.path.join(tree, n)) for n in names) / 1e6
print(f"tree: {len(names)} files, {megabytes:.1f} MB, {os.cpu_count()} processors")
out, copy, each, here = (os.path.join(work, n) for n in ("out", "copy", "each", "in-place"))
settings = {
    "srcfilter -d": (lambda: timed([srcfilter, "-q", "-d", out] + names, tree, fresh(out))),
    "srcfilter -d -j 1": (lambda: timed([srcfilter, "-q", "-j", "1", "-d", out] + names, tree, fresh(out))),
    "srcfilter -i": (lambda: timed([srcfilter, "-q", "-i"] + names, here, fresh(here, tree))),
    "srcfilter -i -j 1": (lambda: timed([srcfilter, "-q", "-j", "1", "-i"] + names, here, fresh(here, tree))),
    "bare -d steps": (lambda: timed([floor, "-d", out] + names, tree, fresh(out))),
    "bare -i steps": (lambda: timed([floor, "-i", "."] + names, here, fresh(here, tree))),
    "srcfilter --check": (lambda: timed([srcfilter, "-q", "--check"] + names, tree)),
    "srcfilter -d auto": (lambda: timed([srcfilter, "-q", "--charset=auto", "-d", out] + names, tree, fresh(out))),
    "unix2dos -q": (lambda: timed(["unix2dos", "-q"] + names, copy, fresh(copy, tree))),
    # One process a file, in place without a backup, as unix2dos writes.
    "find -exec srcfilter": (lambda: timed(["find", ".", "-name", "*.c", "-exec", srcfilter, "-q", "--no-backup",
                                            "-o", "{}", "{}", ";"], each, fresh(each, tree))),
}
if compare:
    settings["compared -d"] = lambda: timed([compare, "-q", "-d", out] + names, tree, fresh(out))
results = {name: [] for name in settings}
for _ in range(runs):
    for name, run in settings.items():
        results[name].append(run())
print(f"{'setting':24} {'best s':>8} {'cpu s':>8} {'peak KB':>8}")
for name, rows in results.items():
    print(f"{name:24} {min(r[0] for r in rows):8.3f} {min(r[1] for r in rows):8.3f} {max(r[2] for r in rows):8d}")


def per_round(a, b, field=0):
    return [x[field] / y[field] for x, y in zip(results[a], results[b]) if y[field] > 0]


print("srcfilter -d over unix2dos -q:            ", summary(per_round("srcfilter -d", "unix2dos -q")))
print("srcfilter -d over find -exec:             ", summary(per_round("srcfilter -d", "find -exec srcfilter")))
print("srcfilter -d -j 1 over unix2dos -q:       ", summary(per_round("srcfilter -d -j 1", "unix2dos -q")))
print("srcfilter -i over srcfilter -d:           ", summary(per_round("srcfilter -i", "srcfilter -d")))
print("cpu, srcfilter -i over srcfilter -d:      ", summary(per_round("srcfilter -i", "srcfilter -d", 1)))
print("srcfilter -i -j 1 over srcfilter -d -j 1: ", summary(per_round("srcfilter -i -j 1", "srcfilter -d -j 1")))
print("cpu, the same:                            ", summary(per_round("srcfilter -i -j 1", "srcfilter -d -j 1", 1)))
print("floor: bare -i steps over bare -d steps:  ", summary(per_round("bare -i steps", "bare -d steps")))
print("cpu, the same:                            ", summary(per_round("bare -i steps", "bare -d steps", 1)))
print("srcfilter --check over srcfilter -d:      ", summary(per_round("srcfilter --check", "srcfilter -d")))
print("--charset=auto over a charset given:      ", summary(per_round("srcfilter -d auto", "srcfilter -d")))
print("cpu, the same:                            ", summary(per_round("srcfilter -d auto", "srcfilter -d", 1)))
print("cpu, srcfilter --check over srcfilter -d: ", summary(per_round("srcfilter --check", "srcfilter -d", 1)))
if compare:
    print("srcfilter -d over the compared -d:        ", summary(per_round("srcfilter -d", "compared -d")))
    print("cpu, srcfilter -d over the compared -d:   ", summary(per_round("srcfilter -d", "compared -d", 1)))
print("cpu, srcfilter -d over srcfilter -d -j 1: ", summary(per_round("srcfilter -d", "srcfilter -d -j 1", 1)))
jobs = os.cpu_count() or 1
print(f"peak memory at the default jobs: {max(r[2] for r in results['srcfilter -d']) / 1024:.1f} MB "
      f"(2 MB + 1 MB a job, the most processors this process may use: "
      f"{2 + len(os.sched_getaffinity(0))} MB)")

small = {}
for count in (10_000, 100_000):
    root = os.path.join(work, f"small25-{count}")
    small[count] = make_tree(root, count, 900, 1100, count, per_directory=25)
times = {count: [] for count in small}
for _ in range(runs):
    for count, files in small.items():
        dest = os.path.join(work, "out-small")
        times[count].append(timed([srcfilter, "-q", "-j", "1", "-d", dest] + files,
                                  os.path.join(work, f"small25-{count}"), fresh(dest))[0])
print(f"1 KB files at -j 1: 10 000 in {min(times[10_000]):.3f} s, 100 000 in {min(times[100_000]):.3f} s; "
      f"100 000 over 10 000: {summary([b / a for a, b in zip(times[10_000], times[100_000])])}")
EOF
