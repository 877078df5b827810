// SPDX-License-Identifier: MIT
// A file of AVX2 kernels that reaches the baseline's code: it must not compile.
#include "simd_builds.h"
