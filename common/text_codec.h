// SPDX-License-Identifier: MIT
// The two conversions of the text streams, as single passes over a block:
// decoding drops every CR and stops at the first 0x1A, encoding turns every LF
// into CR LF. One implementation per instruction set; the streams use the best
// one that the processor runs, and the tests check every one of them.
#ifndef DOSTOOLS_COMMON_TEXT_CODEC_H
#define DOSTOOLS_COMMON_TEXT_CODEC_H

#include <cstddef>
#include <span>

namespace textstream {

// Output room that the conversions need beyond the bytes they write: they
// store whole vector registers past the end of what is kept.
inline constexpr std::size_t kCodecSlack = 64;

struct Decoded {
  std::size_t size;  // bytes written
  bool ended;        // a 0x1A ended the input
};

struct Codec {
  const char* name;
  // Copies in[0, n) to `out` without its CR bytes, up to the first 0x1A.
  // `out` has room for n + kCodecSlack bytes and does not overlap `in`.
  Decoded (*decode)(const unsigned char* in, std::size_t n, unsigned char* out);
  // Copies in[0, n) to `out` with every LF written as CR LF; returns the bytes
  // written. `out` has room for 2 * n + kCodecSlack bytes and does not overlap `in`.
  std::size_t (*encode)(const unsigned char* in, std::size_t n, unsigned char* out);
};

// The fastest codec that this processor runs, chosen at the first call.
const Codec& best_codec();
// Every codec that this processor runs, the portable one first.
std::span<const Codec* const> codecs();

}  // namespace textstream

#endif  // DOSTOOLS_COMMON_TEXT_CODEC_H
