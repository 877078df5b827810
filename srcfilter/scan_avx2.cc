// SPDX-License-Identifier: MIT
// The filter and its spans for AVX2, in a file built for AVX2 (DOSTOOLS_AVX2_FILE), as
// common/text_codec_avx2.cc is: it sees only the AVX2 backend of simd.h, and the
// baseline's code refuses it.
#include "filter_kernels.h"

namespace srcfilter::avx2 {

const Scanner* scanner() {
  static constexpr Scanner kAvx2 = kernels::scanner_for<simd::avx2::Vec>();
  return &kAvx2;
}

}  // namespace srcfilter::avx2
