// SPDX-License-Identifier: MIT
// The filter's spans for AVX2. This file alone is built for AVX2; it holds
// nothing but the spans, so no code that other files share is built here with
// instructions that an older processor lacks.
#include "scan_kernels.h"

namespace srcfilter {

const Scanner* avx2_scanner() {
  static constexpr Scanner kAvx2 = kernels::scanner_for<simd::Avx2>();
  return &kAvx2;
}

}  // namespace srcfilter
