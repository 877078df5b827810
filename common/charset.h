// SPDX-License-Identifier: MIT
// The character set that both programs read text and names in, chosen by
// --charset=NAME or, when no option is given, by DOSTOOLS_CHARSET.
#ifndef DOSTOOLS_COMMON_CHARSET_H
#define DOSTOOLS_COMMON_CHARSET_H

#include <optional>
#include <string>
#include <string_view>

#include "charset_forms.h"

namespace charset {

enum class Charset {
  ShiftJis,    // double-byte characters: a lead byte pairs with a valid second byte
  Utf8,        // no byte pairs with the next: every 0x5C is a backslash
  SingleByte,  // ASCII, Latin-1 and the DOS code pages: likewise
};

// The environment variable that gives the default for a whole build.
constexpr const char* kVariable = "DOSTOOLS_CHARSET";

// Only Shift_JIS has lead bytes; in the others every byte stands alone.
constexpr bool has_lead_bytes(Charset c) { return c == Charset::ShiftJis; }

// The charset a name stands for, case-insensitively, aliases included
// (sjis, cp932, utf8, ascii, latin-1, cp437, cp850); none for an unknown name.
std::optional<Charset> parse_charset(std::string_view name);

// The name that leaves the charset to each input: UTF-8 where the input is
// well-formed UTF-8 beyond ASCII, single-byte where it is well-formed EUC-JP,
// else Shift_JIS (decide_charset).
inline constexpr std::string_view kAutomatic = "auto";

// The outcome of choosing: the charset, or none with the name that is not one.
// With `automatic` ("auto") the charset is Shift_JIS until an input says
// otherwise, and names on the command line are read in it.
struct Choice {
  std::optional<Charset> charset;
  std::string_view unknown_name;
  bool automatic = false;
};

// The option's name when one was given, else the variable's value when it is
// set, else Shift_JIS. `environment_value` is what getenv(kVariable) gave.
Choice choose_charset(std::optional<std::string_view> option, const char* environment_value);

// What an input's bytes say of its charset under "auto": whether they are
// well-formed UTF-8, and well-formed EUC-JP (every byte beyond ASCII in a
// pair 0xA1-0xFE 0xA1-0xFE, or after SS2 0x8E with 0xA1-0xDF, or after SS3
// 0x8F with two 0xA1-0xFE), each with a byte beyond ASCII. Fed a piece at a
// time, however the pieces are cut.
class CharsetEvidence {
 public:
  void add(std::string_view bytes);
  // The charset the bytes so far are read in: UTF-8, else single-byte for
  // EUC-JP, else Shift_JIS (also for ASCII, where every charset reads alike).
  Charset decided() const;
  // No byte has broken UTF-8 yet (a sequence may still be open).
  bool utf8_so_far() const { return watch_.utf8.on; }

 private:
  CharsetWatch watch_{{.on = true}, {.on = true}};
};

// The charset of a stream that cannot be read twice, decided at its first
// byte beyond ASCII, `first` and the bytes after it that are at hand: UTF-8
// when they begin a well-formed UTF-8 sequence (as far as they go), else
// Shift_JIS.
Charset decide_at_first(std::string_view first);

// What both programs say of a name that is no charset, after their own name:
// "unknown charset 'NAME'", with " (from DOSTOOLS_CHARSET)" when the variable
// gave it, so that a name set once for a whole build is found where it is.
std::string unknown_charset_message(std::string_view name, bool from_variable);

}  // namespace charset

#endif  // DOSTOOLS_COMMON_CHARSET_H
