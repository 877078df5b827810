// SPDX-License-Identifier: MIT
// Whether text is well-formed UTF-8, and well-formed EUC-JP, followed a byte
// at a time however the text is cut, and where its ASCII ends. The one place that says which byte
// sequences these are: --charset=auto's evidence (charset.h) and the
// filter's vector kernels, which warn when Shift_JIS text reads as another,
// both take them from here.
#ifndef DOSTOOLS_COMMON_CHARSET_FORMS_H
#define DOSTOOLS_COMMON_CHARSET_FORMS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace charset {

// Where the check of UTF-8 stands. A sequence may be cut by the edge of a
// block: its lead byte set `need` and the range of the byte that comes next.
struct Utf8Watch {
  bool on = false;            // still watching: asked for, and no byte has broken the form yet
  bool beyond_ascii = false;  // a byte above 0x7F was seen
  std::uint8_t need = 0;      // continuation bytes still to come in the open sequence (0 once off)
  std::uint8_t lo = 0x80;     // the range of the next continuation byte
  std::uint8_t hi = 0xBF;
};

// Where the check of EUC-JP stands: every byte above 0x7F is part of a pair
// of 0xA1-0xFE, of 0x8E (SS2) and one of 0xA1-0xDF, or of 0x8F (SS3) and a
// pair. `need` bytes of the open character are still to come, the next one
// in 0xA1-`hi`.
struct EucJpWatch {
  bool on = false;
  bool beyond_ascii = false;
  std::uint8_t need = 0;  // 0 once off
  std::uint8_t hi = 0xFE;
};

// Both checks, made in one pass: ASCII between characters leaves both as
// they stand, so a run of it is passed over once for the two.
struct CharsetWatch {
  Utf8Watch utf8;
  EucJpWatch euc_jp;

  bool on() const { return utf8.on || euc_jp.on; }
  // Between characters in both: ASCII leaves them as they stand.
  bool between() const { return utf8.need == 0 && euc_jp.need == 0; }
  // The text so far is well-formed, with a byte beyond ASCII; a character
  // that it leaves open does not count yet.
  bool reads_as_utf8() const { return utf8.on && utf8.need == 0 && utf8.beyond_ascii; }
  bool reads_as_euc_jp() const { return euc_jp.on && euc_jp.need == 0 && euc_jp.beyond_ascii; }
};

// Private to each file, like the vector kernels that call them, so that the
// copy in a file built for AVX2 is never taken for another's.
namespace {

// Where the first byte above 0x7F stands in `bytes`, eight bytes at a time
// through plain ASCII; its size when there is none.
inline std::size_t first_beyond_ascii(std::string_view bytes) {
  std::size_t at = 0;
  for (std::uint64_t word; bytes.size() - at >= 8; at += 8) {
    std::memcpy(&word, bytes.data() + at, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

// One byte of UTF-8 text: a sequence's lead byte, its next continuation byte,
// or ASCII. Overlong forms, surrogates and code points past U+10FFFF break
// the form, as do bytes that can begin nothing.
inline void utf8_step(Utf8Watch& w, unsigned char c) {
  if (w.need > 0) {
    if (c < w.lo || c > w.hi) {
      w.on = false;
      w.need = 0;
      return;
    }
    --w.need;
    w.lo = 0x80;
    w.hi = 0xBF;
    return;
  }
  if (c < 0x80) return;
  w.beyond_ascii = true;
  if (c >= 0xC2 && c <= 0xDF) {
    w.need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    w.need = 2;
    if (c == 0xE0) w.lo = 0xA0;  // no overlong form
    if (c == 0xED) w.hi = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    w.need = 3;
    if (c == 0xF0) w.lo = 0x90;  // no overlong form
    if (c == 0xF4) w.hi = 0x8F;  // nothing past U+10FFFF
  } else {
    w.on = false;
  }
}

// One byte of EUC-JP text: a pair of 0xA1-0xFE, SS2 (0x8E) and one byte of
// 0xA1-0xDF, SS3 (0x8F) and a pair, or ASCII. Any other byte above 0x7F
// breaks the form.
inline void euc_jp_step(EucJpWatch& w, unsigned char c) {
  if (w.need > 0) {
    if (c < 0xA1 || c > w.hi) {
      w.on = false;
      w.need = 0;
      return;
    }
    --w.need;
    w.hi = 0xFE;
    return;
  }
  if (c < 0x80) return;
  w.beyond_ascii = true;
  if (c >= 0xA1 && c <= 0xFE) {
    w.need = 1;
  } else if (c == 0x8E) {
    w.need = 1;
    w.hi = 0xDF;
  } else if (c == 0x8F) {
    w.need = 2;
  } else {
    w.on = false;
  }
}

}  // namespace

}  // namespace charset

#endif  // DOSTOOLS_COMMON_CHARSET_FORMS_H
