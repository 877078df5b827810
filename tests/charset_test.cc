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

namespace {

using charset::Charset;

// What "auto" makes of an input, the same however it is cut into pieces.
TEST(CharsetEvidence, ReadsUtf8ThenEucJpElseShiftJisHoweverTheInputIsCut) {
  const struct {
    std::string bytes;
    Charset decided;
  } cases[] = {
      {"int x; /* plain ASCII, long enough for a word at a time */\n", Charset::ShiftJis},
      {"puts(\"Gr\xc3\xb6\xc3\x9f\\n\");\n", Charset::Utf8},
      {"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", Charset::Utf8},
      {"\xf0\x9f\x98\x80 and more ASCII after it", Charset::Utf8},
      {"s = \"\xa4\xe8\\n\";", Charset::SingleByte},  // EUC-JP, also Shift_JIS
      {"\x8e\xb1 half-width, \x8f\xa1\xa1 JIS X 0212", Charset::SingleByte},
      {"s = \"\x95\x5c\";", Charset::ShiftJis},       // Shift_JIS only
      {"caf\xe9 ", Charset::ShiftJis},                // Latin-1 reads as Shift_JIS
      {"\xc3\xb6 then \x95\x5c", Charset::ShiftJis},  // UTF-8, then Shift_JIS: neither
      {"\xe3\x83", Charset::ShiftJis},                // a sequence cut by the end
      {"\xed\xa0\x80", Charset::ShiftJis},            // a surrogate
      {"\xc0\xaf", Charset::SingleByte},              // an overlong form is no UTF-8, but an EUC-JP pair
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}}) {
      charset::CharsetEvidence evidence;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        evidence.add(std::string_view(c.bytes).substr(at, piece));
      EXPECT_EQ(evidence.decided(), c.decided) << c.bytes << " in pieces of " << piece;
    }
  }
}

TEST(CharsetEvidence, AStreamDecidesAtItsFirstByteBeyondAscii) {
  EXPECT_EQ(charset::decide_at_first("\xc3\xb6 and then \xff"), Charset::Utf8);
  EXPECT_EQ(charset::decide_at_first("\xe3\x83"), Charset::Utf8);  // as far as the bytes at hand go
  EXPECT_EQ(charset::decide_at_first("\x95\x5c"), Charset::ShiftJis);
  EXPECT_EQ(charset::decide_at_first("\xe3\x41"), Charset::ShiftJis);
  EXPECT_EQ(charset::decide_at_first("\xa4\xe8"), Charset::ShiftJis);
}

TEST(CharsetEvidence, AutoIsAChoiceOfItsOwn) {
  charset::Choice chosen = charset::choose_charset("AUTO", nullptr);
  EXPECT_TRUE(chosen.automatic);
  EXPECT_EQ(chosen.charset, Charset::ShiftJis);
  EXPECT_TRUE(charset::choose_charset(std::nullopt, "auto").automatic);
  EXPECT_FALSE(charset::choose_charset("utf-8", "auto").automatic);
}

}  // namespace
