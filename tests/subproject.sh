#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a small parent project that takes this one in, once with
# add_subdirectory (as a project that vendors the tools would) and once with
# FetchContent, and checks that it is a good guest: both programs build, the
# parent runs them by their target names (dostools::srcfilter), and they
# report this project's version, not the parent's; none of its tests or
# packaging reach the parent (the parent's CPack keeps its own name and
# version); and the parent's install gets the programs, manual pages and
# completions but no lintian override.
#
#   bash tests/subproject.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(sed -n 's/^project(dostools VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

# check_parent HOW INCLUDE BINARY_DIR: a parent whose CMakeLists.txt takes this
# project in with the lines INCLUDE, which build it in BINARY_DIR of the
# parent's build tree.
check_parent() {
  local how=$1 include=$2 parent=$scratch/$1
  local build=$parent/build
  local sub=$build/$3
  mkdir "$parent"
  cat > "$parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent VERSION 7.3.1 LANGUAGES CXX)
enable_testing()
$include
add_custom_command(OUTPUT filtered.c COMMAND dostools::srcfilter -q < "$root/examples/sample.c" > filtered.c
                   DEPENDS dostools::srcfilter VERBATIM)
add_custom_target(filtered ALL DEPENDS filtered.c)
add_test(NAME parent_runs_modsplit COMMAND dostools::modsplit --version)
set(CPACK_GENERATOR TGZ)
include(CPack)
CMAKE
  { cmake -S "$parent" -B "$build" -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" -j8; } \
    > "$parent/build.log" 2>&1 || { cat "$parent/build.log" >&2; echo "$how: the parent did not build" >&2; exit 1; }

  local program first tests file
  for program in modsplit srcfilter; do
    first=$("$sub/$program/$program" --version | head -n 1 | tr -d '\r')
    [ "$first" = "$program (dostools) $version" ] ||
      { echo "$how: the subproject's $program says '$first', not version $version" >&2; exit 1; }
  done

  # The parent ran srcfilter by its target name in a custom command, and runs
  # modsplit in its one test.
  grep -q '^#define MASK  0xf0' "$build/filtered.c" ||
    { echo "$how: the parent's custom command did not run srcfilter" >&2; exit 1; }
  tests=$(cd "$build" && ctest -N)
  grep -q 'Total Tests: 1$' <<<"$tests" ||
    { echo "$how: the subproject added tests to the parent:" >&2; echo "$tests" >&2; exit 1; }
  (cd "$build" && ctest --output-on-failure >/dev/null) || { echo "$how: the parent's test failed" >&2; exit 1; }
  grep -q 'set(CPACK_PACKAGE_NAME "parent")' "$build/CPackConfig.cmake" &&
    grep -q 'set(CPACK_PACKAGE_VERSION "7.3.1")' "$build/CPackConfig.cmake" ||
    { echo "$how: the parent's CPack lost its own name or version" >&2; exit 1; }

  cmake --install "$build" --prefix "$parent/prefix" >/dev/null
  for file in bin/modsplit bin/srcfilter share/man/man1/modsplit.1.gz share/man/man1/srcfilter.1.gz \
              share/bash-completion/completions/modsplit share/bash-completion/completions/srcfilter; do
    [ -f "$parent/prefix/$file" ] || { echo "$how: the parent's install lacks $file" >&2; exit 1; }
  done
  [ ! -e "$parent/prefix/share/lintian" ] ||
    { echo "$how: the parent's install got the lintian override" >&2; exit 1; }
  echo "$how: both programs built, version $version; no test or package of ours in the parent"
}

check_parent add_subdirectory "add_subdirectory(\"$root\" dostools)" dostools
check_parent FetchContent "include(FetchContent)
FetchContent_Declare(dostools SOURCE_DIR \"$root\")
FetchContent_MakeAvailable(dostools)" _deps/dostools-build
echo "subproject builds done in $((SECONDS - started)) s"
