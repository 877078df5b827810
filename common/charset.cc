// SPDX-License-Identifier: MIT
#include "charset.h"

#include <array>
#include <cstddef>
#include <utility>

namespace charset {

namespace {

// Names here must be in lower case: same_name folds the given name only, so a capital in this
// table would never match.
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

// An option wins over the variable even when it is empty. `unknown_name` is a view of the caller's
// characters, which must outlive the Choice.
Choice choose_charset(std::optional<std::string_view> option, const char* environment_value) {
  std::string_view name;
  if (option) {
    name = *option;
  } else if (environment_value != nullptr) {
    name = environment_value;
  } else {
    return {Charset::ShiftJis, {}};
  }
  if (same_name(name, kAutomatic)) return {Charset::ShiftJis, {}, true};
  std::optional<Charset> chosen = parse_charset(name);
  if (!chosen) return {std::nullopt, name};
  return {chosen, {}};
}

void CharsetEvidence::add(std::string_view bytes) {
  std::size_t at = 0;
  // Once neither holds, nothing further can change what is decided.
  while (at < bytes.size() && watch_.on()) {
    // ASCII between characters says nothing.
    if (watch_.between()) {
      // Skipping is right only between characters: inside an open sequence an ASCII byte breaks
      // the form, so it has to be stepped.
      at += first_beyond_ascii(bytes.substr(at));
      if (at == bytes.size()) break;
    }
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    // A check that is off must not be stepped: a lead byte would set its `need` again, and
    // between() would stop allowing the skip over ASCII.
    if (watch_.utf8.on) utf8_step(watch_.utf8, byte);
    if (watch_.euc_jp.on) euc_jp_step(watch_.euc_jp, byte);
  }
}

Charset CharsetEvidence::decided() const {
  // UTF-8 is asked first because some bytes fit both forms: 0xC2 0xA1 is one UTF-8 character and
  // also one EUC-JP pair. A character left open at the end counts for neither.
  if (watch_.reads_as_utf8()) return Charset::Utf8;
  if (watch_.reads_as_euc_jp()) return Charset::SingleByte;
  return Charset::ShiftJis;
}

Charset decide_at_first(std::string_view first) {
  if (first.empty()) return Charset::ShiftJis;
  const auto lead = static_cast<unsigned char>(first[0]);
  // A byte that cannot lead a UTF-8 sequence, such as 0x83 or 0xC0, gives 0 and so Shift_JIS.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) return Charset::ShiftJis;
  // The first sequence alone, as far as the bytes at hand go.
  CharsetEvidence evidence;
  evidence.add(first.substr(0, length));
  // decided() would refuse a sequence cut short by the bytes at hand. 0xE3 0x81 alone is still
  // open and unbroken, so it gives UTF-8 here.
  return evidence.utf8_so_far() ? Charset::Utf8 : Charset::ShiftJis;
}

std::string unknown_charset_message(std::string_view name, bool from_variable) {
  std::string text = "unknown charset '" + std::string(name) + "'";
  if (from_variable) text += " (from " + std::string(kVariable) + ")";
  return text;
}

}  // namespace charset
