// SPDX-License-Identifier: MIT
// The few vector operations that the byte scanners are written in, once per
// instruction set. Each backend is a struct of static functions over one
// register of kWidth bytes; a Mask has bit k set for byte k of the register.
//
// Each instruction set has a namespace of its own (simd::portable,
// simd::sse2, simd::avx2, simd::neon), and its backend there is `Vec`. The
// kernels are templates over a backend, so every backend's copy of them is
// a distinct function. The AVX2 backend is used only in the files of AVX2
// kernels, which the build marks with DOSTOOLS_AVX2_FILE and compiles for
// AVX2, and which the program calls only after asking the processor. Such a
// file sees no other backend here, and simd_builds.h (the choice of a build,
// baseline code) refuses it: a file built for AVX2 that reached code the
// baseline runs would not compile.
#ifndef DOSTOOLS_COMMON_SIMD_H
#define DOSTOOLS_COMMON_SIMD_H

#if defined(DOSTOOLS_AVX2_FILE) && !defined(__AVX2__)
#error "a file of AVX2 kernels must be compiled for AVX2"
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace simd {

using Mask = std::uint64_t;  // wide enough for a register and the bit after it

// The lowest set bit of a mask that has one. Private to each file, like the
// kernels, so that the AVX2 file's copy is never taken for another's.
namespace {
constexpr std::size_t first_hit(Mask mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
}  // namespace

// Every backend has: load and store of a register; none (all bytes 0x00);
// eq (bytes equal to c),
// in_range (bytes in lo..hi, both included), either (a or b) and differ (a or
// b but not both, of two such registers), which give a
// register of 0xFF and 0x00 bytes; and mask, which turns such a register (or
// any register, by its bytes' top bits) into a Mask. Compares are combined as
// registers first, so that a stop set costs one mask, not one per byte value.
// To count bytes a register at a time: tally adds one to each byte of
// `counts` where such a register of hits has 0xFF (255 tallies at most before
// the bytes wrap), and sum adds up the bytes of `counts`; splat gives a
// register of one byte value, which a loop can hold, and equal compares two
// registers; with_bits sets the bits of `bits` in every byte.

#if !defined(DOSTOOLS_AVX2_FILE)
// Plain C++, sixteen bytes at a time: the reference for the others and the
// path on processors without a backend of their own.
namespace portable {
struct Vec {
  static constexpr std::size_t kWidth = 16;
  static constexpr const char* kName = "portable";
  struct Chunk {
    unsigned char b[kWidth];
  };
  static Chunk load(const unsigned char* p) {
    Chunk v;
    std::memcpy(v.b, p, kWidth);
    return v;
  }
  static void store(unsigned char* p, const Chunk& v) { std::memcpy(p, v.b, kWidth); }
  static Chunk none() { return Chunk{}; }
  template <typename Pred>
  static Chunk each(const Chunk& v, Pred pred) {
    Chunk r;
    for (std::size_t k = 0; k < kWidth; ++k) r.b[k] = pred(v.b[k], k) ? 0xFF : 0x00;
    return r;
  }
  static Chunk eq(const Chunk& v, unsigned char c) {
    return each(v, [c](unsigned char x, std::size_t) { return x == c; });
  }
  static Chunk splat(unsigned char c) {
    Chunk r;
    std::memset(r.b, c, kWidth);
    return r;
  }
  static Chunk equal(const Chunk& a, const Chunk& b) {
    return each(a, [&b](unsigned char x, std::size_t k) { return x == b.b[k]; });
  }
  static Chunk with_bits(const Chunk& v, unsigned char bits) {
    Chunk r;
    for (std::size_t k = 0; k < kWidth; ++k) r.b[k] = static_cast<unsigned char>(v.b[k] | bits);
    return r;
  }
  static Chunk in_range(const Chunk& v, unsigned char lo, unsigned char hi) {
    return each(v, [lo, hi](unsigned char x, std::size_t) { return x >= lo && x <= hi; });
  }
  static Chunk either(const Chunk& a, const Chunk& b) {
    return each(a, [&b](unsigned char x, std::size_t k) { return (x | b.b[k]) >= 0x80; });
  }
  static Chunk both(const Chunk& a, const Chunk& b) {
    return each(a, [&b](unsigned char x, std::size_t k) { return (x & b.b[k]) >= 0x80; });
  }
  static Chunk differ(const Chunk& a, const Chunk& b) {
    return each(a, [&b](unsigned char x, std::size_t k) { return (x ^ b.b[k]) >= 0x80; });
  }
  static Mask mask(const Chunk& v) {
    Mask m = 0;
    for (std::size_t k = 0; k < kWidth; ++k) m |= static_cast<Mask>(v.b[k] >> 7) << k;
    return m;
  }
  static Chunk tally(const Chunk& counts, const Chunk& hits) {
    Chunk r;
    for (std::size_t k = 0; k < kWidth; ++k) r.b[k] = static_cast<unsigned char>(counts.b[k] + (hits.b[k] >> 7));
    return r;
  }
  static std::size_t sum(const Chunk& counts) {
    std::size_t total = 0;
    for (unsigned char c : counts.b) total += c;
    return total;
  }
};
}  // namespace portable
#endif

#if defined(__SSE2__)
// Every byte value repeated across a 256-bit register, as read-only data:
// a compare with a constant byte then reads its register from memory, where
// a broadcast would cost two instructions at every call of a run. Private to
// each file, like first_hit.
namespace {
struct SplatTable {
  alignas(32) unsigned char rows[256][32];
};
constexpr SplatTable make_splats() {
  SplatTable t{};
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned k = 0; k < 32; ++k) t.rows[c][k] = static_cast<unsigned char>(c);
  }
  return t;
}
inline constexpr SplatTable kSplats = make_splats();
// The table, as the optimizer cannot look into it: it reads each register
// from memory, rather than fold it into a broadcast built at every call.
inline const SplatTable* splats() {
  const SplatTable* table = &kSplats;
#if defined(__GNUC__)
  __asm__("" : "+r"(table));
#endif
  return table;
}
}  // namespace

#if !defined(DOSTOOLS_AVX2_FILE)
// The x86-64 baseline: every such processor has it.
namespace sse2 {
struct Vec {
  static constexpr std::size_t kWidth = 16;
  static constexpr const char* kName = "sse2";
  using Chunk = __m128i;
  static Chunk load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(unsigned char* p, Chunk v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Chunk none() { return _mm_setzero_si128(); }
  static Chunk splat(unsigned char c) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(splats()->rows[c]));
  }
  static Chunk eq(Chunk v, unsigned char c) { return _mm_cmpeq_epi8(v, splat(c)); }
  static Chunk equal(Chunk a, Chunk b) { return _mm_cmpeq_epi8(a, b); }
  static Chunk with_bits(Chunk v, unsigned char bits) { return _mm_or_si128(v, splat(bits)); }
  static Chunk in_range(Chunk v, unsigned char lo, unsigned char hi) {
    // v - lo <= hi - lo, unsigned: min(v - lo, hi - lo) == v - lo.
    __m128i shifted = _mm_sub_epi8(v, splat(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, splat(static_cast<unsigned char>(hi - lo))), shifted);
  }
  static Chunk either(Chunk a, Chunk b) { return _mm_or_si128(a, b); }
  static Chunk both(Chunk a, Chunk b) { return _mm_and_si128(a, b); }
  static Chunk differ(Chunk a, Chunk b) { return _mm_xor_si128(a, b); }
  static Mask mask(Chunk v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
  // A hit is 0xFF, minus one.
  static Chunk tally(Chunk counts, Chunk hits) { return _mm_sub_epi8(counts, hits); }
  static std::size_t sum(Chunk counts) {
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());  // one per half
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};
}  // namespace sse2
#endif
#endif

#if defined(__AVX2__)
// Thirty-two bytes at a time, for processors that have AVX2.
namespace avx2 {
struct Vec {
  static constexpr std::size_t kWidth = 32;
  static constexpr const char* kName = "avx2";
  using Chunk = __m256i;
  static Chunk load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(unsigned char* p, Chunk v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Chunk none() { return _mm256_setzero_si256(); }
  static Chunk splat(unsigned char c) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(splats()->rows[c]));
  }
  static Chunk eq(Chunk v, unsigned char c) { return _mm256_cmpeq_epi8(v, splat(c)); }
  static Chunk equal(Chunk a, Chunk b) { return _mm256_cmpeq_epi8(a, b); }
  static Chunk with_bits(Chunk v, unsigned char bits) { return _mm256_or_si256(v, splat(bits)); }
  static Chunk in_range(Chunk v, unsigned char lo, unsigned char hi) {
    __m256i shifted = _mm256_sub_epi8(v, splat(lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, splat(static_cast<unsigned char>(hi - lo))), shifted);
  }
  static Chunk either(Chunk a, Chunk b) { return _mm256_or_si256(a, b); }
  static Chunk both(Chunk a, Chunk b) { return _mm256_and_si256(a, b); }
  static Chunk differ(Chunk a, Chunk b) { return _mm256_xor_si256(a, b); }
  // Taken as unsigned, so that byte 31 does not spread into the upper half.
  static Mask mask(Chunk v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
  static Chunk tally(Chunk counts, Chunk hits) { return _mm256_sub_epi8(counts, hits); }
  static std::size_t sum(Chunk counts) {
    __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());  // one per quarter
    __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  }
};
}  // namespace avx2
#endif

#if defined(__ARM_NEON) && defined(__aarch64__) && !defined(DOSTOOLS_AVX2_FILE)
// Sixteen bytes at a time on arm64, where NEON is always there.
namespace neon {
struct Vec {
  static constexpr std::size_t kWidth = 16;
  static constexpr const char* kName = "neon";
  using Chunk = uint8x16_t;
  static Chunk load(const unsigned char* p) { return vld1q_u8(p); }
  static void store(unsigned char* p, Chunk v) { vst1q_u8(p, v); }
  static Chunk none() { return vdupq_n_u8(0); }
  static Chunk eq(Chunk v, unsigned char c) { return vceqq_u8(v, vdupq_n_u8(c)); }
  static Chunk splat(unsigned char c) { return vdupq_n_u8(c); }
  static Chunk equal(Chunk a, Chunk b) { return vceqq_u8(a, b); }
  static Chunk with_bits(Chunk v, unsigned char bits) { return vorrq_u8(v, vdupq_n_u8(bits)); }
  static Chunk in_range(Chunk v, unsigned char lo, unsigned char hi) {
    return vandq_u8(vcgeq_u8(v, vdupq_n_u8(lo)), vcleq_u8(v, vdupq_n_u8(hi)));
  }
  static Chunk either(Chunk a, Chunk b) { return vorrq_u8(a, b); }
  static Chunk both(Chunk a, Chunk b) { return vandq_u8(a, b); }
  static Chunk differ(Chunk a, Chunk b) { return veorq_u8(a, b); }
  // NEON has no byte mask instruction: each byte's top bit is moved to its
  // own place, and the bytes of each half are added up.
  static Mask mask(Chunk v) {
    static constexpr std::int8_t kShifts[16] = {-7, -6, -5, -4, -3, -2, -1, 0, -7, -6, -5, -4, -3, -2, -1, 0};
    uint8x16_t bits = vshlq_u8(vandq_u8(v, vdupq_n_u8(0x80)), vld1q_s8(kShifts));
    return static_cast<Mask>(vaddv_u8(vget_low_u8(bits))) | (static_cast<Mask>(vaddv_u8(vget_high_u8(bits))) << 8);
  }
  static Chunk tally(Chunk counts, Chunk hits) { return vsubq_u8(counts, hits); }
  static std::size_t sum(Chunk counts) { return vaddlvq_u8(counts); }
};
}  // namespace neon
#endif

// The vector build that every processor of this kind runs, if there is one;
// none in a build made to test the portable path alone (DOSTOOLS_NO_SIMD).
#if defined(DOSTOOLS_NO_SIMD) || defined(DOSTOOLS_AVX2_FILE)
#elif defined(__SSE2__)
#define DOSTOOLS_SIMD_BASELINE 1
namespace baseline = sse2;
#elif defined(__ARM_NEON) && defined(__aarch64__)
#define DOSTOOLS_SIMD_BASELINE 1
namespace baseline = neon;
#endif

}  // namespace simd

#endif  // DOSTOOLS_COMMON_SIMD_H
