// SPDX-License-Identifier: MIT
// The two conversions of the text streams, as single passes over a block:
// decoding drops every CR and stops at the first 0x1A, encoding turns every LF
// into CR LF. One implementation per instruction set; the streams use the best
// one that the processor runs, or the one that DOSTOOLS_SIMD names, and the
// tests check every one of them.
#ifndef DOSTOOLS_COMMON_TEXT_CODEC_H
#define DOSTOOLS_COMMON_TEXT_CODEC_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace textstream {

// The byte that ends DOS-style text: reading stops at the first one.
inline constexpr char kEndMark = '\x1a';

// Output room that the conversions need beyond the bytes they write: they
// store whole vector registers past the end of what is kept.
inline constexpr std::size_t kCodecSlack = 64;

struct Decoded {
  std::size_t size;  // bytes written
  bool ended;        // a 0x1A ended the input
};

// What one block of input is, as a single pass tells: CR LF text as the
// tool set writes it (every CR right before an LF, every LF right after a
// CR, no 0x1A, no NUL byte), which a reader may hand on as it stands with CR
// LF as the line end; text with no CR, no 0x1A and no NUL byte, which
// decodes to itself; or anything else, which is decoded (and which the
// reader looks at for a NUL byte).
enum class Form { CrLf, NoCr, Mixed };

// What the pass that tells a CR LF block looks at on the way, as it reads
// every byte of one: how many line ends the block holds, and whether any
// byte is beyond ASCII. A reader hands it on with the block, so that what
// the text goes through next need not read it again to know them.
struct Survey {
  std::size_t line_ends = 0;  // LF bytes
  bool ascii = true;          // no byte above 0x7F
};

struct Codec {
  const char* name;
  // Copies in[0, n) to `out` without its CR bytes, up to the first 0x1A.
  // `out` has room for n + kCodecSlack bytes and does not overlap `in`.
  Decoded (*decode)(const unsigned char* in, std::size_t n, unsigned char* out);
  // Copies in[0, n) to `out` with every LF written as CR LF; returns the bytes
  // written. `out` has room for 2 * n + kCodecSlack bytes and does not overlap `in`.
  std::size_t (*encode)(const unsigned char* in, std::size_t n, unsigned char* out);
  // The form of in[0, n). A block with neither CR nor LF is CrLf. Nothing
  // before or after the block is looked at: a CR at its end, or an LF at its
  // start, makes it Mixed. For a CrLf block, `survey` (when not null) is set.
  Form (*classify)(const unsigned char* in, std::size_t n, Survey* survey);
};

// The codec that the streams use, chosen at the first call: the one that
// DOSTOOLS_SIMD names, or else the fastest that this processor runs (also
// when the one named cannot run: see build_error).
const Codec& best_codec();
// When DOSTOOLS_SIMD names a build that this program lacks or this processor
// cannot run, or no build at all, the message that says so; a program that
// honours the variable refuses to run then.
std::optional<std::string> build_error();
// Every codec that this processor runs, the portable one first.
std::span<const Codec* const> codecs();

// Writes `text` with every LF as CR LF into a block buffer of `capacity`
// bytes (and kCodecSlack behind them), of which `used` are taken, in pieces
// that each encode in one pass: a piece encodes to at most twice its size,
// and a buffer too full for a worthwhile piece is handed on first through
// `hand_on(data, size)`, which returns the empty buffer to go on in (the
// same one, or another of the same capacity). Returns the bytes taken in
// the buffer written last.
//
// The bound: with used <= capacity and capacity >= 2, each piece is at most
// half of the room left, so used stays at most capacity, and every pass
// makes progress.
template <class HandOn>
std::size_t encode_into(std::string_view text, char* buffer, std::size_t used, std::size_t capacity,
                        HandOn&& hand_on) {
  const Codec& codec = best_codec();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  constexpr std::size_t kWorthwhile = 4096;
  assert(used <= capacity && capacity >= 2);
  while (n > 0) {
    if (used > 0 && 2 * std::min(n, kWorthwhile) > capacity - used) {
      buffer = hand_on(buffer, used);
      used = 0;
    }
    std::size_t piece = std::min(n, (capacity - used) / 2);
    if (piece == 0) {
      // Less than two bytes left: the buffer is handed on.
      buffer = hand_on(buffer, used);
      used = 0;
      continue;
    }
    used += codec.encode(in, piece, reinterpret_cast<unsigned char*>(buffer) + used);
    in += piece;
    n -= piece;
  }
  return used;
}

}  // namespace textstream

#endif  // DOSTOOLS_COMMON_TEXT_CODEC_H
