// SPDX-License-Identifier: MIT
#include "text_codec.h"

#include "text_codec_kernels.h"

namespace textstream {

#if defined(DOSTOOLS_HAVE_AVX2)
// In the AVX2 file, built for AVX2.
const Codec* avx2_codec();
#endif

namespace {

struct MakeCodec {
  template <class V>
  static constexpr Codec make() {
    return kernels::codec_for<V>();
  }
};

const simd::Builds<Codec>& builds() {
#if defined(DOSTOOLS_HAVE_AVX2)
  return simd::builds_of<MakeCodec>(&avx2_codec);
#else
  return simd::builds_of<MakeCodec>(nullptr);
#endif
}

}  // namespace

const Codec& best_codec() { return builds().best(); }

std::span<const Codec* const> codecs() { return {builds().begin(), builds().size()}; }

}  // namespace textstream
