// SPDX-License-Identifier: MIT
#include "text_codec.h"

#include "simd_builds.h"
#include "text_codec_kernels.h"

namespace textstream {

namespace avx2 {
// In the AVX2 file, built for AVX2, where the program has one.
const Codec* codec();
}  // namespace avx2

namespace {

struct MakeCodec {
  template <class V>
  static constexpr Codec make() {
    return kernels::codec_for<V>();
  }
};

const simd::Dispatch<Codec>& dispatch() { return simd::dispatch_of<MakeCodec>(DOSTOOLS_AVX2_TABLE(avx2::codec)); }

}  // namespace

const Codec& best_codec() { return dispatch().chosen(); }

std::optional<std::string> build_error() { return dispatch().error(); }

std::span<const Codec* const> codecs() { return dispatch().all(); }

}  // namespace textstream
