// SPDX-License-Identifier: MIT
#include "scan.h"

#include "scan_kernels.h"

namespace srcfilter {

#if defined(DOSTOOLS_HAVE_AVX2)
// In the AVX2 file, built for AVX2.
const Scanner* avx2_scanner();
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
  return simd::builds_of<MakeScanner>(&avx2_scanner);
#else
  return simd::builds_of<MakeScanner>(nullptr);
#endif
}

}  // namespace

const Scanner& best_scanner() { return builds().best(); }

std::span<const Scanner* const> scanners() { return {builds().begin(), builds().size()}; }

}  // namespace srcfilter
