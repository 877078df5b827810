// SPDX-License-Identifier: MIT
// The text stream conversions for AVX2. This file alone is built for AVX2; it
// holds nothing but the conversions, so no code that other files share is
// built here with instructions that an older processor lacks.
#include "text_codec_kernels.h"

namespace textstream {

const Codec* avx2_codec() {
  static constexpr Codec kAvx2 = kernels::codec_for<simd::Avx2>();
  return &kAvx2;
}

}  // namespace textstream
