// SPDX-License-Identifier: MIT
// A file marked as one of AVX2 kernels but compiled without AVX2: it must not compile.
#include "simd.h"
