// SPDX-License-Identifier: MIT
// Shift_JIS as both programs see it: a lead byte takes the next byte as the
// second half of a double-byte character only when that byte can be one.
#ifndef DOSTOOLS_COMMON_SHIFT_JIS_H
#define DOSTOOLS_COMMON_SHIFT_JIS_H

namespace shift_jis {

// 0x81-0x9F and 0xE0-0xFC open a double-byte character.
constexpr bool is_lead_byte(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// 0x40-0x7E and 0x80-0xFC can close one. Before any other byte a lead byte
// stands alone, and that byte is read by the ordinary rules.
constexpr bool is_second_byte(unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

}  // namespace shift_jis

#endif  // DOSTOOLS_COMMON_SHIFT_JIS_H
