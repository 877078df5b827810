#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What faults that no test in process can make leave behind, with the built
# programs:
#   - srcfilter -i killed with SIGKILL at random moments, then run again:
#     every file holds its old bytes or its new ones, every new one beside its
#     backup of the old, no mode made wider, and the run again filters each
#     file exactly once;
#   - the same stopped by SIGINT: no temporary file stays either;
#   - a directory of DIR swapped for a link to another directory, again and
#     again, while srcfilter -d writes the tree: nothing is written outside
#     DIR and no temporary file stays;
#   - two SIGTERMs at once (as GNU timeout sends them), fifty times, for each
#     program: no temporary file stays, and modsplit leaves no module half
#     written.
#
#   bash tests/races.sh SRCFILTER MODSPLIT
#
# Skips (status 77) where a tool it needs is missing.
set -euo pipefail
srcfilter=$1
modsplit=$2
for tool in python3 cmp stat; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A tree whose every file changes when it is filtered again: a Shift_JIS
# backslash is doubled once more each time. Made once, with each file as one
# run filters it, and copied for each round.
mkdir -p tree
for d in 0 1 2 3 4 5 6 7; do
  mkdir -p "tree/d$d"
  for k in $(seq 0 39); do
    printf 's = "\x95\x5c";\r\n// %0*d\r\n' $((k * 300)) 0 > "tree/d$d/f$k.c"
  done
done
chmod 640 tree/*/*.c
"$srcfilter" -q -d want tree/*/*.c
(cd tree && find . -name '*.c' | sed 's|^\./|src/|' | sort) > names
mapfile -t files < names
make_tree() {
  rm -rf src && cp -a tree src
}

# Each file its old bytes or its new ones, a new one beside its backup of the
# old, and no mode wider than it was; `whole` also wants no temporary file.
check_tree() {
  local whole=$1 f
  for f in "${files[@]}"; do
    cmp -s "$f" "tree/${f#src/}" && continue
    cmp -s "$f" "want/tree/${f#src/}" || fail "$f is neither old nor filtered once"
    cmp -s "$f~" "tree/${f#src/}" || fail "$f is new, but its backup is not its old bytes"
  done
  if stat -c %a "${files[@]}" | grep -qv '^640$'; then fail "a mode was changed: $(stat -c '%a %n' "${files[@]}" | grep -v '^640 ' | head -3)"; fi
  if [ "$whole" = whole ] && find src -name '.srcfilter-*' | grep -q .; then
    fail "temporary files left: $(find src -name '.srcfilter-*' | head -3)"
  fi
}

# RACES_ONLY=swap runs the swap alone (to show what it finds in an older build).
if [ "${RACES_ONLY:-}" != swap ]; then
# stopped_and_run_again SIGNAL: twelve times, srcfilter -i over a fresh tree
# stopped by SIGNAL at a random moment, the tree looked at, then the same run
# to its end, which filters just what the first did not finish.
stopped_and_run_again() {
  local signal=$1 round pid f
  for round in $(seq 1 12); do
    make_tree
    "$srcfilter" -q -j 4 -i "${files[@]}" 2>/dev/null &
    pid=$!
    sleep "0.0$((RANDOM % 60))"
    kill "-$signal" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$signal" = KILL ]; then
      # A temporary file of the killed run is its only trace.
      check_tree any
      find src -name '.srcfilter-*' -delete
    else
      check_tree whole
    fi
    "$srcfilter" -q -j 4 -i "${files[@]}" 2>/dev/null || fail "the run after SIG$signal failed"
    for f in "${files[@]}"; do
      cmp -s "$f" "want/tree/${f#src/}" || fail "after SIG$signal and again: $f not filtered once"
      cmp -s "$f~" "tree/${f#src/}" || fail "after SIG$signal and again: the backup of $f"
    done
  done
}
stopped_and_run_again KILL
echo "$SECONDS s: SIGKILL at random moments, then the same run: every file filtered once, each backup its old bytes"
stopped_and_run_again INT
echo "$SECONDS s: SIGINT at random moments, then the same run: no temporary file, every file filtered once"

fi

# A directory of DIR swapped for a link to another, again and again.
make_tree
# victim/ has the directories of the tree, so that a file sent through the
# link would find its way.
rm -rf out victim && mkdir -p out victim/d{0,1,2,3,4,5,6,7}
# The swap: out/src moved away, a link to victim/ put in its name, then the
# directory put back, each step one rename, again and again for four seconds.
python3 - out <<'SWAP' &
import os, sys, time
os.chdir(sys.argv[1])
end = time.time() + 4
while time.time() < end:
    try:
        os.rename("src", "held")
    except OSError:
        try:
            os.rename("held", "src")
        except OSError:
            pass
        continue
    try:
        os.symlink("../victim", "src")
    except OSError:
        pass
    time.sleep(0.0005)
    try:
        if os.path.islink("src"):
            os.unlink("src")
        os.rename("held", "src")
    except OSError:
        pass
SWAP
swapper=$!
end=$((SECONDS + 4))
while [ $SECONDS -lt $end ]; do
  "$srcfilter" -q -j 4 -d out "${files[@]}" 2>/dev/null || true
done
wait "$swapper" || true
if find victim -type f | grep -q .; then fail "files written outside DIR: $(find victim -type f | head -3)"; fi
if find out -name '.srcfilter-*' | grep -q .; then fail "temporary files left under DIR"; fi
echo "$SECONDS s: a directory of DIR swapped for a link: nothing written outside DIR, no temporary file"

# Two SIGTERMs at once, fifty times, for each program.
make_tree
for round in $(seq 1 50); do
  rm -rf out
  "$srcfilter" -q -j 4 -d out "${files[@]}" 2>/dev/null &
  pid=$!
  sleep "0.00$((RANDOM % 10))"
  kill -TERM "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -d out ] && find out -name '.srcfilter-*' | grep -q .; then fail "srcfilter: two SIGTERMs left a temporary file"; fi
done
echo "$SECONDS s: srcfilter: two SIGTERMs at once, fifty times: no temporary file"

mkdir -p split && cd split
printf 'cc %%1\r\n' > crel.bat
: > bundle.bun
for k in $(seq 0 399); do
  printf -- '-m%d.c\r\n' "$k" >> bundle.bun
  head -c 20000 /dev/zero | tr '\0' y >> bundle.bun
  printf '\r\n' >> bundle.bun
done
for round in $(seq 1 50); do
  rm -f m*.c
  "$modsplit" bundle.bun 2>/dev/null &
  pid=$!
  sleep "0.00$((RANDOM % 10))"
  kill -TERM "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for m in m*.c; do
    [ -e "$m" ] || continue
    [ "$(stat -c %s "$m")" = 20003 ] || fail "modsplit: two SIGTERMs left $m half written ($(stat -c %s "$m") bytes)"
  done
done
echo "$SECONDS s: modsplit: two SIGTERMs at once, fifty times: every module whole or not there"
