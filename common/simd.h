// SPDX-License-Identifier: MIT
// The few vector operations that the byte scanners are written in, once per
// instruction set. Each backend is a struct of static functions over one
// register of kWidth bytes; a Mask has bit k set for byte k of the register.
//
// The scanners are templates over a backend, so every backend's copy of them
// is a distinct function. The AVX2 backend exists only in a translation unit
// built for AVX2, which the program calls only after asking the processor.
#ifndef DOSTOOLS_COMMON_SIMD_H
#define DOSTOOLS_COMMON_SIMD_H

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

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

// The lowest set bit of a mask that has one. Private to each file (like the
// kernels), so that the AVX2 file's copy is never taken for another's.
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

// Plain C++, sixteen bytes at a time: the reference for the others and the
// path on processors without a backend of their own.
struct Portable {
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
  static Chunk in_range(const Chunk& v, unsigned char lo, unsigned char hi) {
    return each(v, [lo, hi](unsigned char x, std::size_t) { return x >= lo && x <= hi; });
  }
  static Chunk either(const Chunk& a, const Chunk& b) {
    return each(a, [&b](unsigned char x, std::size_t k) { return (x | b.b[k]) >= 0x80; });
  }
  static Chunk differ(const Chunk& a, const Chunk& b) {
    return each(a, [&b](unsigned char x, std::size_t k) { return (x ^ b.b[k]) >= 0x80; });
  }
  static Mask mask(const Chunk& v) {
    Mask m = 0;
    for (std::size_t k = 0; k < kWidth; ++k) m |= static_cast<Mask>(v.b[k] >> 7) << k;
    return m;
  }
};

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

// The x86-64 baseline: every such processor has it.
struct Sse2 {
  static constexpr std::size_t kWidth = 16;
  static constexpr const char* kName = "sse2";
  using Chunk = __m128i;
  static Chunk load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(unsigned char* p, Chunk v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Chunk none() { return _mm_setzero_si128(); }
  static Chunk splat(unsigned char c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(splats()->rows[c])); }
  static Chunk eq(Chunk v, unsigned char c) { return _mm_cmpeq_epi8(v, splat(c)); }
  static Chunk in_range(Chunk v, unsigned char lo, unsigned char hi) {
    // v - lo <= hi - lo, unsigned: min(v - lo, hi - lo) == v - lo.
    __m128i shifted = _mm_sub_epi8(v, splat(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, splat(static_cast<unsigned char>(hi - lo))), shifted);
  }
  static Chunk either(Chunk a, Chunk b) { return _mm_or_si128(a, b); }
  static Chunk differ(Chunk a, Chunk b) { return _mm_xor_si128(a, b); }
  static Mask mask(Chunk v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
};
#endif

#if defined(__AVX2__)
// Thirty-two bytes at a time, for processors that have AVX2.
struct Avx2 {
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
  static Chunk in_range(Chunk v, unsigned char lo, unsigned char hi) {
    __m256i shifted = _mm256_sub_epi8(v, splat(lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, splat(static_cast<unsigned char>(hi - lo))), shifted);
  }
  static Chunk either(Chunk a, Chunk b) { return _mm256_or_si256(a, b); }
  static Chunk differ(Chunk a, Chunk b) { return _mm256_xor_si256(a, b); }
  // Taken as unsigned, so that byte 31 does not spread into the upper half.
  static Mask mask(Chunk v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
};
#endif

#if defined(__ARM_NEON) && defined(__aarch64__)
// Sixteen bytes at a time on arm64, where NEON is always there.
struct Neon {
  static constexpr std::size_t kWidth = 16;
  static constexpr const char* kName = "neon";
  using Chunk = uint8x16_t;
  static Chunk load(const unsigned char* p) { return vld1q_u8(p); }
  static void store(unsigned char* p, Chunk v) { vst1q_u8(p, v); }
  static Chunk none() { return vdupq_n_u8(0); }
  static Chunk eq(Chunk v, unsigned char c) { return vceqq_u8(v, vdupq_n_u8(c)); }
  static Chunk in_range(Chunk v, unsigned char lo, unsigned char hi) {
    return vandq_u8(vcgeq_u8(v, vdupq_n_u8(lo)), vcleq_u8(v, vdupq_n_u8(hi)));
  }
  static Chunk either(Chunk a, Chunk b) { return vorrq_u8(a, b); }
  static Chunk differ(Chunk a, Chunk b) { return veorq_u8(a, b); }
  // NEON has no byte mask instruction: each byte's top bit is moved to its
  // own place, and the bytes of each half are added up.
  static Mask mask(Chunk v) {
    static constexpr std::int8_t kShifts[16] = {-7, -6, -5, -4, -3, -2, -1, 0,
                                                -7, -6, -5, -4, -3, -2, -1, 0};
    uint8x16_t bits = vshlq_u8(vandq_u8(v, vdupq_n_u8(0x80)), vld1q_s8(kShifts));
    return static_cast<Mask>(vaddv_u8(vget_low_u8(bits))) |
           (static_cast<Mask>(vaddv_u8(vget_high_u8(bits))) << 8);
  }
};
#endif

// The vector build that every processor of this kind runs, if there is one;
// none in a build made to test the portable path alone (DOSTOOLS_NO_SIMD).
#if defined(DOSTOOLS_NO_SIMD)
#elif defined(__SSE2__)
#define DOSTOOLS_SIMD_BASELINE 1
using Baseline = Sse2;
#elif defined(__ARM_NEON) && defined(__aarch64__)
#define DOSTOOLS_SIMD_BASELINE 1
using Baseline = Neon;
#endif

// The environment variable that forces one build for a whole run, by name:
// portable, sse2, avx2 or neon (in any case). Unset or empty, a run takes the
// fastest build that the processor runs.
inline constexpr const char* kVariable = "DOSTOOLS_SIMD";
inline constexpr std::array<std::string_view, 4> kBuildNames = {"portable", "sse2", "avx2", "neon"};

// Whether this processor runs the AVX2 build. Private to each file, like
// first_hit.
namespace {
inline bool processor_runs_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
}  // namespace

// The build a run takes, or, when the build asked for cannot run, none and
// the message that says why.
template <class Table>
struct Choice {
  const Table* table;
  std::string error;
};

// The builds of one table of kernels that this processor runs: the portable
// one first, then the baseline vector build, then the AVX2 build where the
// program has one and the processor runs it. The last is the fastest.
template <class Table>
class Builds {
 public:
  Builds(const Table* portable, const Table* baseline, const Table* (*avx2)(),
         bool runs_avx2 = processor_runs_avx2()) {
    list_[size_++] = portable;
    built_[built_size_++] = portable->name;
    if (baseline != nullptr) {
      list_[size_++] = baseline;
      built_[built_size_++] = baseline->name;
    }
    if (avx2 != nullptr) {
      built_[built_size_++] = "avx2";
      if (runs_avx2) list_[size_++] = avx2();
    }
  }
  const Table& best() const { return *list_[size_ - 1]; }
  const Table* const* begin() const { return list_; }
  std::size_t size() const { return size_; }

  // The build that `requested` (the value of kVariable, or null) names; the
  // fastest when it names none.
  Choice<Table> choose(const char* requested) const {
    if (requested == nullptr || *requested == '\0') return {&best(), {}};
    std::string name(requested);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t k = 0; k < size_; ++k) {
      if (name == list_[k]->name) return {list_[k], {}};
    }
    std::string asked = std::string(kVariable) + "=" + requested + ": ";
    if (std::find(kBuildNames.begin(), kBuildNames.end(), name) == kBuildNames.end()) {
      return {nullptr, asked + "no such build; the builds are " + listed(kBuildNames.data(), kBuildNames.size()) +
                           ".\n"};
    }
    if (std::find(built_, built_ + built_size_, name) == built_ + built_size_) {
      return {nullptr, asked + "this program has no " + name + " build; it has " +
                           listed(built_, built_size_) + ".\n"};
    }
    std::string runs[3];
    for (std::size_t k = 0; k < size_; ++k) runs[k] = list_[k]->name;
    return {nullptr, asked + "this processor cannot run the " + name + " build; it runs " +
                         listed(runs, size_) + ".\n"};
  }

 private:
  // "a", "a and b", "a, b and c".
  template <class Name>
  static std::string listed(const Name* names, std::size_t n) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) text += k + 1 == n ? " and " : ", ";
      text += std::string_view(names[k]);
    }
    return text;
  }

  const Table* list_[3] = {};
  std::size_t size_ = 0;
  std::string_view built_[3];  // every build the program has, runnable or not
  std::size_t built_size_ = 0;
};

// The builds of one table, made once: `Maker::make<V>()` makes the table of
// backend V, and `avx2` (or null) gives the table of the AVX2 file. Called
// only from the baseline file, never from the AVX2 one.
template <class Maker, class Table = decltype(Maker::template make<Portable>())>
const Builds<Table>& builds_of(std::type_identity_t<const Table* (*)()> avx2) {
  static constexpr Table kPortable = Maker::template make<Portable>();
#if defined(DOSTOOLS_SIMD_BASELINE)
  static constexpr Table kBaseline = Maker::template make<Baseline>();
  static const Builds<Table> found(&kPortable, &kBaseline, avx2);
#else
  static const Builds<Table> found(&kPortable, nullptr, avx2);
#endif
  return found;
}

}  // namespace simd

#endif  // DOSTOOLS_COMMON_SIMD_H
