// SPDX-License-Identifier: MIT
#include "scan.h"

#include "scan_kernels.h"

namespace srcfilter {

#if defined(DOSTOOLS_HAVE_AVX2)
// In scan_avx2.cc, built for AVX2.
const Scanner* avx2_scanner();
#endif

namespace {

const simd::Builds<Scanner>& builds() {
  static constexpr Scanner kPortable = kernels::scanner_for<simd::Portable>();
#if defined(DOSTOOLS_SIMD_BASELINE)
  static constexpr Scanner kBaseline = kernels::scanner_for<simd::Baseline>();
  const Scanner* baseline = &kBaseline;
#else
  const Scanner* baseline = nullptr;
#endif
#if defined(DOSTOOLS_HAVE_AVX2)
  const Scanner* (*avx2)() = &avx2_scanner;
#else
  const Scanner* (*avx2)() = nullptr;
#endif
  static const simd::Builds<Scanner> found(&kPortable, baseline, avx2);
  return found;
}

}  // namespace

const Scanner& best_scanner() { return builds().best(); }

std::span<const Scanner* const> scanners() { return {builds().begin(), builds().size()}; }

}  // namespace srcfilter
