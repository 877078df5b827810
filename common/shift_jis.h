// SPDX-License-Identifier: MIT
// Shift_JIS as both programs see it: a lead byte takes the next byte as the
// second half of a double-byte character only when that byte can be one.
// The only place that says which bytes these are: the filter, its vector
// kernels and modsplit's names all take them from here.
#ifndef DOSTOOLS_COMMON_SHIFT_JIS_H
#define DOSTOOLS_COMMON_SHIFT_JIS_H

#include <array>

namespace shift_jis {

// A range of byte values, both ends included.
struct ByteRange {
  unsigned char lo;
  unsigned char hi;
};

// 0x81-0x9F and 0xE0-0xFC open a double-byte character.
inline constexpr std::array<ByteRange, 2> kLeadRanges = {{{0x81, 0x9F}, {0xE0, 0xFC}}};

// 0x40-0x7E and 0x80-0xFC can close one. Before any other byte a lead byte
// stands alone, and that byte is read by the ordinary rules.
inline constexpr std::array<ByteRange, 2> kSecondRanges = {{{0x40, 0x7E}, {0x80, 0xFC}}};

constexpr bool in_ranges(const std::array<ByteRange, 2>& ranges, unsigned c) {
  return (c >= ranges[0].lo && c <= ranges[0].hi) || (c >= ranges[1].lo && c <= ranges[1].hi);
}

constexpr bool is_lead_byte(unsigned c) { return in_ranges(kLeadRanges, c); }

constexpr bool is_second_byte(unsigned c) { return in_ranges(kSecondRanges, c); }

}  // namespace shift_jis

#endif  // DOSTOOLS_COMMON_SHIFT_JIS_H
