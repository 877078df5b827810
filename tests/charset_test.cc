// SPDX-License-Identifier: MIT
#include "charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using charset::Charset;

// Apart from case, a name must match exactly. "latin-1" is known but "latin1" is not, and a
// trailing blank is not trimmed. Several names share one value, so the charset cannot be turned
// back into the name the user gave.
TEST(Charset, NamesAndAliasesInAnyCase) {
  struct Case {
    std::string_view name;
    std::optional<Charset> expected;
  };
  const Case cases[] = {
      {"shift_jis", Charset::ShiftJis}, {"SJIS", Charset::ShiftJis},      {"Cp932", Charset::ShiftJis},
      {"utf-8", Charset::Utf8},         {"UTF8", Charset::Utf8},          {"single-byte", Charset::SingleByte},
      {"ASCII", Charset::SingleByte},   {"latin-1", Charset::SingleByte}, {"CP437", Charset::SingleByte},
      {"cp850", Charset::SingleByte},   {"utf-16", std::nullopt},         {"", std::nullopt},
      {"shift_jis ", std::nullopt},     {"latin1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(charset::parse_charset(c.name), c.expected) << c.name;
}

// The first argument is the option and the second the variable's value, null when unset. With
// neither, Shift_JIS is the default.
TEST(Charset, OptionWinsAndTheVariableIsReadOnlyWithoutIt) {
  EXPECT_EQ(charset::choose_charset(std::nullopt, nullptr).charset, Charset::ShiftJis);
  EXPECT_EQ(charset::choose_charset(std::nullopt, "utf-8").charset, Charset::Utf8);
  // A bad variable is not read when the option is given.
  EXPECT_EQ(charset::choose_charset("ascii", "bogus").charset, Charset::SingleByte);
  // A bad option does not fall back to the variable, though "utf-8" would be valid here. The
  // rejected name is handed back for the message.
  charset::Choice bad_option = charset::choose_charset("bogus", "utf-8");
  EXPECT_FALSE(bad_option.charset);
  EXPECT_EQ(bad_option.unknown_name, "bogus");
  // A bad variable is an error as well, not a reason to take the default. This holds for an empty
  // one too, unlike DOSTOOLS_SIMD, where empty counts as unset.
  charset::Choice bad_variable = charset::choose_charset(std::nullopt, "ebcdic");
  EXPECT_FALSE(bad_variable.charset);
  EXPECT_EQ(bad_variable.unknown_name, "ebcdic");
  // An empty variable names no charset.
  EXPECT_FALSE(charset::choose_charset(std::nullopt, "").charset);
}

}  // namespace
