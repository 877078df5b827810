// SPDX-License-Identifier: MIT
// The spans of scan.h, written once over a vector backend (simd.h). Included
// by the translation unit of each instruction set.
#ifndef DOSTOOLS_SRCFILTER_SCAN_KERNELS_H
#define DOSTOOLS_SRCFILTER_SCAN_KERNELS_H

#include <bit>
#include <cstddef>
#include <utility>

#include "scan.h"
#include "shift_jis.h"
#include "simd.h"

// A span is inlined into the filter of its backend (filter_kernels.h), so
// that a stop costs no call: one function per block keeps its position and
// output in registers.
#if defined(_MSC_VER) && !defined(__clang__)
#define DOSTOOLS_SPAN_INLINE __forceinline
#define DOSTOOLS_LAMBDA_INLINE
#else
#define DOSTOOLS_SPAN_INLINE [[gnu::always_inline]] inline
#define DOSTOOLS_LAMBDA_INLINE __attribute__((always_inline))
#endif

namespace srcfilter::kernels {
// Private to each file that includes it: every instruction set's file gets
// its own copies, and none is shared with a file built for another.
namespace {

// Whether the '#' at in[at] may begin an include line: after it blanks and
// "in" or "im", or the end of the block before that is known. Other
// directives, such as #if and #define, need no stop; a stop that proves to
// be none costs nothing but time.
constexpr bool may_begin_include(const unsigned char* in, std::size_t at, std::size_t n) {
  std::size_t j = at + 1;
  while (j < n && (in[j] == ' ' || in[j] == '\t')) ++j;
  if (j + 1 >= n) return true;
  return in[j] == 'i' && (in[j + 1] == 'n' || in[j + 1] == 'm');
}

// The byte-at-a-time form of a stop set: does a span stop at `c` = in[at],
// which stands after `before`? `next` is the byte after `c`, or -1 when the
// block ends first.
constexpr bool stops_at(const StopSet& set, unsigned char before, const unsigned char* in, std::size_t at,
                        std::size_t n, int next) {
  const unsigned char c = in[at];
  for (std::size_t k = 0; k < set.count; ++k) {
    if (c == set.bytes[k]) return true;
  }
  return (set.lead_bytes && shift_jis::is_lead_byte(c)) ||
         (set.zero_before_b && c == '0' && (next == -1 || next == 'b' || next == 'B')) ||
         (set.include_hash && c == '#' && may_begin_include(in, at, n)) ||
         (set.close_pair && c == '/' && before == '*') || (set.open_pair && c == '*' && before == '/');
}

// The compares that find the stop bytes of a set in a register, and each
// '#' when the set looks for include lines: two bytes that differ in one bit
// alone are found by one compare, of the register with that bit set in
// every byte ('/' and '\'', '"' and '#'), the others one compare each.
struct Compares {
  std::array<unsigned char, 4> value{};  // what a byte is, with `bits` set,
  std::array<unsigned char, 4> bits{};
  std::size_t count = 0;
};

constexpr Compares compares_of(const StopSet& set) {
  std::array<unsigned char, 4> bytes{};
  std::size_t n = 0;
  for (std::size_t k = 0; k < set.count; ++k) bytes[n++] = set.bytes[k];
  if (set.include_hash) bytes[n++] = '#';
  Compares out;
  std::array<bool, 4> taken{};
  for (std::size_t a = 0; a < n; ++a) {
    if (taken[a]) continue;
    unsigned char bits = 0;
    for (std::size_t b = a + 1; b < n && bits == 0; ++b) {
      const unsigned diff = bytes[a] ^ bytes[b];
      if (!taken[b] && std::has_single_bit(diff)) {
        bits = static_cast<unsigned char>(diff);
        taken[b] = true;
      }
    }
    out.value[out.count] = static_cast<unsigned char>(bytes[a] | bits);
    out.bits[out.count++] = bits;
  }
  return out;
}

// The vector form of the same stop set, in two steps. `candidates` sets bit
// k of the register `v`, loaded at in[i], where the span may stop: at each
// of its stop bytes, at a '0' before b or B, and, where the set has them, at
// every byte above 0x7F and every '#'. Those two are rare in source text, so
// a register is looked at again only when it has one: `exact_stops` keeps
// the lead bytes among them and the '#' that may begin an include line.
// The pairs of "*/" and "/*" are added by the span, which carries the byte
// before each register from one to the next.
template <class V, SpanKind kKind>
DOSTOOLS_SPAN_INLINE typename V::Chunk candidates(typename V::Chunk v, [[maybe_unused]] const unsigned char* in,
                                                  [[maybe_unused]] std::size_t i) {
  static constexpr const StopSet& kSet = stop_set(kKind);
  static constexpr Compares kCompares = compares_of(kSet);
  auto hits = V::none();
  [&]<std::size_t... k>(std::index_sequence<k...>) {
    [[maybe_unused]] auto compare = [&v](unsigned char value, unsigned char bits) DOSTOOLS_LAMBDA_INLINE {
      return bits == 0 ? V::eq(v, value) : V::eq(V::with_bits(v, bits), value);
    };
    ((hits = V::either(hits, compare(kCompares.value[k], kCompares.bits[k]))), ...);
  }
  (std::make_index_sequence<kCompares.count>());
  if constexpr (kSet.zero_before_b) {
    // The bytes after each one, loaded again one further on: no branch on
    // the digits of the register, which are common and come at random.
    // b and B differ only in the bit of 0x20: one compare finds both.
    auto next = V::with_bits(V::load(in + i + 1), 0x20);
    hits = V::either(hits, V::both(V::eq(v, '0'), V::eq(next, 'b')));
  }
  // A byte above 0x7F has its top bit set, which is all that a mask reads.
  if constexpr (kSet.lead_bytes) hits = V::either(hits, v);
  return hits;
}

template <class V, SpanKind kKind>
DOSTOOLS_SPAN_INLINE simd::Mask exact_stops(typename V::Chunk v, simd::Mask m, const unsigned char* in,
                                            std::size_t i, std::size_t n) {
  static constexpr const StopSet& kSet = stop_set(kKind);
  simd::Mask rare = 0;
  simd::Mask high = 0;
  simd::Mask hashes = 0;
  if constexpr (kSet.lead_bytes) high = V::mask(v);
  if constexpr (kSet.include_hash) hashes = V::mask(V::eq(v, '#'));
  rare = high | hashes;
  if ((m & rare) == 0) return m;
  m &= ~rare;  // the other stops are plain ASCII bytes
  if constexpr (kSet.lead_bytes) {
    if (high != 0) {
      constexpr auto kLead = shift_jis::kLeadRanges;
      m |= V::mask(V::either(V::in_range(v, kLead[0].lo, kLead[0].hi), V::in_range(v, kLead[1].lo, kLead[1].hi)));
    }
  }
  if constexpr (kSet.include_hash) {
    for (simd::Mask found = hashes; found != 0; found &= found - 1) {
      std::size_t at = i + simd::first_hit(found);
      if (may_begin_include(in, at, n)) m |= simd::Mask{1} << (at - i);
    }
  }
  return m;
}

// The bytes that a span of this kind reads at each register: a '0' is looked
// at with the byte after it, so a register is taken only when one more byte
// follows it in the block; the last bytes go one by one.
template <class V, SpanKind kKind>
constexpr std::size_t kReach = V::kWidth + (stop_set(kKind).zero_before_b ? 1 : 0);

// Where a block of n bytes has no room left for a register of `reach`
// bytes: the first position past the last register that a span takes.
constexpr std::size_t registers_end(std::size_t n, std::size_t reach) { return n >= reach ? n - reach + 1 : 0; }

// The span, with the end of its registers worked out by the caller, once
// for a whole block: `end` is registers_end(n, kReach<V, kKind>).
template <class V, SpanKind kKind>
DOSTOOLS_SPAN_INLINE std::size_t copy_span_to(const unsigned char* in, std::size_t i, std::size_t n,
                                              std::size_t end, char* out, unsigned char before) {
  static constexpr const StopSet& kSet = stop_set(kKind);
  static constexpr bool kRare = kSet.lead_bytes || kSet.include_hash;
  static constexpr bool kPairs = kSet.close_pair || kSet.open_pair;
  constexpr std::size_t W = V::kWidth;
  // Each register is stored whole; the output moves on only past the bytes
  // before the stop, so the rest is overwritten later.
  auto* o = reinterpret_cast<unsigned char*>(out);
  const std::size_t start = i;
  // Stores the register at in[i] and says whether the span stops in it, at `stop`.
  auto stops_in = [&](typename V::Chunk v, simd::Mask m, std::size_t& stop) DOSTOOLS_LAMBDA_INLINE {
    V::store(o + (i - start), v);
    if (m == 0) return false;
    if constexpr (kRare) m = exact_stops<V, kKind>(v, m, in, i, n);
    if (m == 0) return false;
    stop = i + simd::first_hit(m);
    return true;
  };
  std::size_t stop = n;
  if constexpr (kPairs) {
    // The pairs of the first register look at `before`, as bit 0 of the
    // masks of a '*' and a '/' before it.
    if (i < end) {
      auto v = V::load(in + i);
      simd::Mask m = V::mask(candidates<V, kKind>(v, in, i));
      simd::Mask star = V::mask(V::eq(v, '*'));
      simd::Mask slash = V::mask(V::eq(v, '/'));
      if constexpr (kSet.close_pair) m |= slash & ((star << 1) | (before == '*'));
      if constexpr (kSet.open_pair) m |= star & ((slash << 1) | (before == '/'));
      if (stops_in(v, m, stop)) return stop;
      i += W;
      // After it the byte before each register is the input's, and the
      // pairs are found a register at a time, from the bytes one before.
      const auto stars = V::splat('*');
      const auto slashes = V::splat('/');
      while (i < end) {
        v = V::load(in + i);
        auto hits = candidates<V, kKind>(v, in, i);
        if constexpr (kSet.close_pair) {
          hits = V::either(hits, V::both(V::equal(v, slashes), V::equal(V::load(in + i - 1), stars)));
        }
        if constexpr (kSet.open_pair) {
          hits = V::either(hits, V::both(V::equal(v, stars), V::equal(V::load(in + i - 1), slashes)));
        }
        if (stops_in(v, V::mask(hits), stop)) return stop;
        i += W;
      }
    }
  } else {
    while (i < end) {
      auto v = V::load(in + i);
      if (stops_in(v, V::mask(candidates<V, kKind>(v, in, i)), stop)) return stop;
      i += W;
    }
  }
  if (i > start) before = in[i - 1];
  for (; i < n; ++i) {
    int next = i + 1 < n ? in[i + 1] : -1;
    if (stops_at(kSet, before, in, i, n, next)) break;
    o[i - start] = in[i];
    before = in[i];
  }
  return i;
}

template <class V, SpanKind kKind>
DOSTOOLS_SPAN_INLINE std::size_t copy_span(const unsigned char* in, std::size_t i, std::size_t n, char* out,
                                           unsigned char before) {
  return copy_span_to<V, kKind>(in, i, n, registers_end(n, kReach<V, kKind>), out, before);
}

// The number of LF bytes in in[0, n): each register's hits are tallied in
// bytes of their own, which are added up before they could wrap.
template <class V>
std::size_t count_line_ends(const unsigned char* in, std::size_t n) {
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t kGroup = 4 * W;
  constexpr std::size_t kRounds = 255 / 4;  // groups before a sum
  const auto lf = V::splat('\n');
  std::size_t total = 0;
  std::size_t groups = n / kGroup;
  const unsigned char* q = in;
  while (groups > 0) {
    std::size_t rounds = groups < kRounds ? groups : kRounds;
    groups -= rounds;
    auto counts = V::none();
    for (; rounds > 0; --rounds, q += kGroup) {
      counts = V::tally(counts, V::equal(V::load(q), lf));
      counts = V::tally(counts, V::equal(V::load(q + W), lf));
      counts = V::tally(counts, V::equal(V::load(q + 2 * W), lf));
      counts = V::tally(counts, V::equal(V::load(q + 3 * W), lf));
    }
    total += V::sum(counts);
  }
  for (; q < in + n; ++q) total += *q == '\n';
  return total;
}

}  // namespace
}  // namespace srcfilter::kernels

#endif  // DOSTOOLS_SRCFILTER_SCAN_KERNELS_H
