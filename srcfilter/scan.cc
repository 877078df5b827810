// SPDX-License-Identifier: MIT
#include "scan.h"

#include <cstdlib>

#include "filter_kernels.h"
#include "simd_builds.h"
#include "text_codec.h"

namespace srcfilter {

#if defined(DOSTOOLS_HAVE_AVX2)
namespace avx2 {
// In the AVX2 file, built for AVX2.
const Scanner* scanner();
}  // namespace avx2
#endif

namespace {

struct MakeScanner {
  template <class V>
  static constexpr Scanner make() {
    return kernels::scanner_for<V>();
  }
};

const simd::Builds<Scanner>& builds() {
#if defined(DOSTOOLS_HAVE_AVX2)
  return simd::builds_of<MakeScanner>(&avx2::scanner);
#else
  return simd::builds_of<MakeScanner>(nullptr);
#endif
}

// The build that the environment asks for, looked at once.
const simd::Choice<Scanner>& choice() {
  static const simd::Choice<Scanner> chosen = builds().choose(std::getenv(simd::kVariable));
  return chosen;
}

}  // namespace

const Scanner& best_scanner() { return choice().table != nullptr ? *choice().table : builds().best(); }

std::optional<std::string> build_error() {
  if (choice().table == nullptr) return choice().error;
  return textstream::build_error();
}

std::span<const Scanner* const> scanners() { return {builds().begin(), builds().size()}; }

}  // namespace srcfilter
