// SPDX-License-Identifier: MIT
#include "text_codec.h"

#include <cstdlib>

#include "simd_builds.h"
#include "text_codec_kernels.h"

namespace textstream {

#if defined(DOSTOOLS_HAVE_AVX2)
namespace avx2 {
// In the AVX2 file, built for AVX2.
const Codec* codec();
}  // namespace avx2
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
  return simd::builds_of<MakeCodec>(&avx2::codec);
#else
  return simd::builds_of<MakeCodec>(nullptr);
#endif
}

// The build that the environment asks for, looked at once.
const simd::Choice<Codec>& choice() {
  static const simd::Choice<Codec> chosen = builds().choose(std::getenv(simd::kVariable));
  return chosen;
}

}  // namespace

const Codec& best_codec() { return choice().table != nullptr ? *choice().table : builds().best(); }

std::optional<std::string> build_error() {
  if (choice().table != nullptr) return std::nullopt;
  return choice().error;
}

std::span<const Codec* const> codecs() { return {builds().begin(), builds().size()}; }

}  // namespace textstream
