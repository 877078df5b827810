// SPDX-License-Identifier: MIT
#include "text_codec.h"

#include "text_codec_kernels.h"

namespace textstream {

#if defined(DOSTOOLS_HAVE_AVX2)
// In text_codec_avx2.cc, built for AVX2.
const Codec* avx2_codec();
#endif

namespace {

const simd::Builds<Codec>& builds() {
  static constexpr Codec kPortable = kernels::codec_for<simd::Portable>();
#if defined(DOSTOOLS_SIMD_BASELINE)
  static constexpr Codec kBaseline = kernels::codec_for<simd::Baseline>();
  const Codec* baseline = &kBaseline;
#else
  const Codec* baseline = nullptr;
#endif
#if defined(DOSTOOLS_HAVE_AVX2)
  const Codec* (*avx2)() = &avx2_codec;
#else
  const Codec* (*avx2)() = nullptr;
#endif
  static const simd::Builds<Codec> found(&kPortable, baseline, avx2);
  return found;
}

}  // namespace

const Codec& best_codec() { return builds().best(); }

std::span<const Codec* const> codecs() { return {builds().begin(), builds().size()}; }

}  // namespace textstream
