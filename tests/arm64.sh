#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The second processor: builds for arm64 with Debian's cross compiler, runs the
# whole test suite under qemu-aarch64 (unit, differential against the model on
# the NEON build, golden CLI, faults, GCC judge, fuzz replays), then builds the
# arm64 packages, checks them with lintian and runs the installed programs.
#
#   bash tests/arm64.sh
#
# Installs g++-aarch64-linux-gnu and qemu-user when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$SECONDS

need=()
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
source "$root/tests/install_packages.sh"
install_packages ${need[@]+"${need[@]}"}

cmake --workflow --preset arm64
bash tests/package.sh arm64-release
echo "arm64 check done in $((SECONDS - started)) s"
