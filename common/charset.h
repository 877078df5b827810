// SPDX-License-Identifier: MIT
// The character set that both programs read text and names in, chosen by
// --charset=NAME or, when no option is given, by DOSTOOLS_CHARSET.
#ifndef DOSTOOLS_COMMON_CHARSET_H
#define DOSTOOLS_COMMON_CHARSET_H

#include <optional>
#include <string>
#include <string_view>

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

// The outcome of choosing: the charset, or none with the name that is not one.
struct Choice {
  std::optional<Charset> charset;
  std::string_view unknown_name;
};

// The option's name when one was given, else the variable's value when it is
// set, else Shift_JIS. `environment_value` is what getenv(kVariable) gave.
Choice choose_charset(std::optional<std::string_view> option, const char* environment_value);

// What both programs say of a name that is no charset, after their own name:
// "unknown charset 'NAME'", with " (from DOSTOOLS_CHARSET)" when the variable
// gave it, so that a name set once for a whole build is found where it is.
std::string unknown_charset_message(std::string_view name, bool from_variable);

}  // namespace charset

#endif  // DOSTOOLS_COMMON_CHARSET_H
