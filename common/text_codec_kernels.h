// SPDX-License-Identifier: MIT
// The text stream conversions, written once over a vector backend (simd.h).
// Included by the translation unit of each instruction set.
#ifndef DOSTOOLS_COMMON_TEXT_CODEC_KERNELS_H
#define DOSTOOLS_COMMON_TEXT_CODEC_KERNELS_H

#include <cstddef>
#include <cstring>

#include "simd.h"
#include "text_codec.h"

namespace textstream::kernels {
// Private to each file that includes it: every instruction set's file gets
// its own copies, and none is shared with a file built for another.
namespace {

// Both conversions copy a register at a time. Where a register holds bytes to
// drop or to widen, it is copied as segments: each segment is one store of a
// whole register loaded at the segment's start, after which the output moves
// on only by the segment's length, so that the next store overwrites the rest.
// The first two segment breaks of a register take no branch: a break that is
// not there stands at the register's end and moves nothing, so the common
// registers of a CR LF file (no line end, or one or two) cost the same. A
// segment's load may reach one register past the current one, so the vector
// loop stops two registers before the end and the bytes after go one by one.

// The first set bit of `m`, or `W` when there is none.
template <std::size_t W>
std::size_t hit_or_end(simd::Mask m) {
  return simd::first_hit(m | (simd::Mask{1} << W));
}

struct Dropped {
  std::size_t size;
  bool saw_mark;  // a 0x1A was among the bytes (and was copied like any other)
};

// Copies in[0, n) without its CR bytes, noting on the way whether a 0x1A
// went by: a 0x1A is rare (once a file at most), so the common block costs
// one pass, and only a block that holds one is decoded again up to it.
template <class V>
Dropped drop_cr(const unsigned char* in, std::size_t n, unsigned char* out) {
  constexpr std::size_t W = V::kWidth;
  constexpr auto kMark = static_cast<unsigned char>(kEndMark);
  unsigned char* o = out;
  auto marks = V::none();
  std::size_t i = 0;
  for (; n - i >= 2 * W; i += W) {
    auto v = V::load(in + i);
    marks = V::either(marks, V::eq(v, kMark));
    simd::Mask cr = V::mask(V::eq(v, '\r'));
    const unsigned char* chunk = in + i;
    V::store(o, v);
    std::size_t at1 = hit_or_end<W>(cr);
    o += at1;
    std::size_t from = at1 + (cr != 0);  // past the first CR
    cr &= cr - 1;
    std::size_t at2 = hit_or_end<W>(cr);
    V::store(o, V::load(chunk + from));
    o += at2 - from;
    from = at2 + (cr != 0);
    for (cr &= cr - 1; cr != 0; cr &= cr - 1) {  // three or more CR bytes
      std::size_t at = simd::first_hit(cr);
      V::store(o, V::load(chunk + from));
      o += at - from;
      from = at + 1;
    }
    V::store(o, V::load(chunk + from));
    o += W - from;
  }
  bool saw_mark = V::mask(marks) != 0;
  for (; i < n; ++i) {
    saw_mark |= in[i] == kMark;
    if (in[i] != '\r') *o++ = in[i];
  }
  return {static_cast<std::size_t>(o - out), saw_mark};
}

template <class V>
Decoded decode(const unsigned char* in, std::size_t n, unsigned char* out) {
  Dropped dropped = drop_cr<V>(in, n, out);
  if (!dropped.saw_mark) return {dropped.size, false};
  const void* mark = std::memchr(in, kEndMark, n);
  std::size_t before = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - in);
  return {drop_cr<V>(in, before, out).size, true};
}

template <class V>
std::size_t encode(const unsigned char* in, std::size_t n, unsigned char* out) {
  constexpr std::size_t W = V::kWidth;
  unsigned char* o = out;
  std::size_t i = 0;
  while (n - i >= 2 * W) {
    auto v = V::load(in + i);
    simd::Mask lf = V::mask(V::eq(v, '\n'));
    const unsigned char* chunk = in + i;
    // Each segment after the first begins with its LF, after a CR.
    V::store(o, v);
    std::size_t at1 = hit_or_end<W>(lf);
    o += at1;
    *o = '\r';
    o += lf != 0;
    lf &= lf - 1;
    std::size_t at2 = hit_or_end<W>(lf);
    V::store(o, V::load(chunk + at1));
    o += at2 - at1;
    *o = '\r';
    o += lf != 0;
    std::size_t from = at2;
    for (lf &= lf - 1; lf != 0; lf &= lf - 1) {  // three or more LF bytes
      std::size_t at = simd::first_hit(lf);
      V::store(o, V::load(chunk + from));
      o += at - from;
      *o++ = '\r';
      from = at;
    }
    V::store(o, V::load(chunk + from));
    o += W - from;
    i += W;
  }
  for (; i < n; ++i) {
    if (in[i] == '\n') *o++ = '\r';
    *o++ = in[i];
  }
  return static_cast<std::size_t>(o - out);
}

// One pass that compares each register of line ends with the register of CR
// bytes one byte before it: in CR LF text they are the same. A 0x1A counts
// as a difference too, so the loop keeps one register of findings, looked at
// every few registers: text that is no CR LF text (LF only, say) is found
// out within its first lines, and only then looked at again, for CR and 0x1A.
// On the way it tallies the line ends and ORs the bytes, for the survey.
template <class V>
Form classify(const unsigned char* in, std::size_t n, Survey* survey) {
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t kLookEvery = 256 / W;          // registers
  constexpr std::size_t kSumEvery = 255 / kLookEvery;  // groups, before a tally could wrap
  constexpr auto kMark = static_cast<unsigned char>(kEndMark);
  if (n == 0) {
    if (survey != nullptr) *survey = {};
    return Form::CrLf;
  }
  auto odd = V::none();
  auto high = V::none();
  auto counts = V::none();
  std::size_t line_ends = 0;
  // Held in registers, so that each compare reads its bytes straight from memory.
  const auto cr = V::splat('\r');
  const auto lf = V::splat('\n');
  const auto mark = V::splat(kMark);
  const auto nul = V::splat('\0');
  // A NUL byte, as a 0x1A, makes a slice odd: the reader looks at the few
  // slices that are for it (a file that holds one is no text).
  auto look = [&](std::size_t at) {
    auto v = V::load(in + at);
    auto cr_before = V::equal(V::load(in + at - 1), cr);
    auto is_lf = V::equal(v, lf);
    odd = V::either(odd, V::either(V::differ(cr_before, is_lf), V::either(V::equal(v, mark), V::equal(v, nul))));
    counts = V::tally(counts, is_lf);
    high = V::either(high, v);
  };
  std::size_t i = 1;
  std::size_t groups = 0;
  while (n - i >= kLookEvery * W) {
    for (std::size_t k = 0; k < kLookEvery; ++k) look(i + k * W);
    i += kLookEvery * W;
    if (V::mask(odd) != 0) break;
    if (++groups == kSumEvery) {
      line_ends += V::sum(counts);
      counts = V::none();
      groups = 0;
    }
  }
  for (; V::mask(odd) == 0 && n - i >= W; i += W) look(i);
  line_ends += V::sum(counts);
  bool clean = V::mask(odd) == 0 && in[0] != '\n' && in[0] != kMark && in[0] != '\0' && in[n - 1] != '\r';
  bool ascii = V::mask(high) == 0 && in[0] < 0x80;
  for (; clean && i < n; ++i) {
    clean = (in[i - 1] == '\r') == (in[i] == '\n') && in[i] != kMark && in[i] != '\0';
    line_ends += in[i] == '\n';
    ascii = ascii && in[i] < 0x80;
  }
  if (clean) {
    if (survey != nullptr) *survey = {line_ends, ascii};
    return Form::CrLf;
  }
  auto found = V::none();
  i = 0;
  for (; n - i >= W; i += W) {
    auto v = V::load(in + i);
    found = V::either(found, V::either(V::either(V::eq(v, '\r'), V::eq(v, kMark)), V::eq(v, '\0')));
  }
  bool any = V::mask(found) != 0;
  for (; !any && i < n; ++i) any = in[i] == '\r' || in[i] == kMark || in[i] == '\0';
  return any ? Form::Mixed : Form::NoCr;
}

template <class V>
constexpr Codec codec_for() {
  return {V::kName, &decode<V>, &encode<V>, &classify<V>};
}

}  // namespace
}  // namespace textstream::kernels

#endif  // DOSTOOLS_COMMON_TEXT_CODEC_KERNELS_H
