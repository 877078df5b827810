// SPDX-License-Identifier: MIT
#include "scan.h"

#include "filter_kernels.h"
#include "simd_builds.h"
#include "text_codec.h"

namespace srcfilter {

namespace avx2 {
// In the AVX2 file, built for AVX2, where the program has one.
const Scanner* scanner();
}  // namespace avx2

namespace {

struct MakeScanner {
  template <class V>
  static constexpr Scanner make() {
    return kernels::scanner_for<V>();
  }
};

const simd::Dispatch<Scanner>& dispatch() {
  return simd::dispatch_of<MakeScanner>(DOSTOOLS_AVX2_TABLE(avx2::scanner));
}

}  // namespace

const Scanner& best_scanner() { return dispatch().chosen(); }

std::optional<std::string> build_error() {
  if (std::optional<std::string> error = dispatch().error()) return error;
  return textstream::build_error();
}

std::span<const Scanner* const> scanners() { return dispatch().all(); }

}  // namespace srcfilter
