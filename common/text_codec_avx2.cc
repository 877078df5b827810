// SPDX-License-Identifier: MIT
// The text stream conversions for AVX2, in a file built for AVX2
// (DOSTOOLS_AVX2_FILE), as srcfilter/scan_avx2.cc is: it sees only the AVX2
// backend of simd.h, and the baseline's code refuses it.
#include "text_codec_kernels.h"

namespace textstream::avx2 {

const Codec* codec() {
  static constexpr Codec kAvx2 = kernels::codec_for<simd::avx2::Vec>();
  return &kAvx2;
}

}  // namespace textstream::avx2
