// SPDX-License-Identifier: MIT
#include "charset.h"

#include <array>
#include <utility>

namespace charset {

namespace {

// Matches a charset name from an option or the environment against a table of aliases, ignoring
// ASCII case, and words the error for a name that no row holds. Rows must stay in lower case,
// because only the given name is folded before the comparison. The array's count must follow its
// rows: a spare row would be an empty name standing for Shift_JIS.
constexpr std::array<std::pair<std::string_view, Charset>, 10> kNames{{
    {"shift_jis", Charset::ShiftJis},
    {"sjis", Charset::ShiftJis},
    {"cp932", Charset::ShiftJis},
    {"utf-8", Charset::Utf8},
    {"utf8", Charset::Utf8},
    {"single-byte", Charset::SingleByte},
    {"ascii", Charset::SingleByte},
    {"latin-1", Charset::SingleByte},
    {"cp437", Charset::SingleByte},
    {"cp850", Charset::SingleByte},
}};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view given, std::string_view known) {
  if (given.size() != known.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (lower(given[i]) != known[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Charset> parse_charset(std::string_view name) {
  for (const auto& [known, value] : kNames) {
    if (same_name(name, known)) return value;
  }
  return std::nullopt;
}

Choice choose_charset(std::optional<std::string_view> option, const char* environment_value) {
  std::string_view name;
  if (option) {
    name = *option;
  } else if (environment_value != nullptr) {
    // A variable that is set but empty still counts as given: its empty name matches no row, so
    // the choice fails instead of falling back to Shift_JIS.
    name = environment_value;
  } else {
    return {Charset::ShiftJis, {}};
  }
  std::optional<Charset> chosen = parse_charset(name);
  // The name returned is a view of the caller's bytes, which must outlive the Choice.
  if (!chosen) return {std::nullopt, name};
  return {chosen, {}};
}

std::string unknown_charset_message(std::string_view name, bool from_variable) {
  std::string text = "unknown charset '" + std::string(name) + "'";
  if (from_variable) text += " (from " + std::string(kVariable) + ")";
  return text;
}

}  // namespace charset
