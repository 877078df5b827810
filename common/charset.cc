// SPDX-License-Identifier: MIT
#include "charset.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace charset {

namespace {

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
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // Neither any more: nothing further can change what is decided.
    if (!utf8_ && !euc_) return;
    // ASCII between characters says nothing: eight bytes at a time.
    if (utf8_need_ == 0 && euc_need_ == 0) {
      std::uint64_t word;
      while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) p += 8;
      if (p == end) break;
    }
    const auto byte = static_cast<unsigned char>(*p++);
    if (byte < 0x80 && utf8_need_ == 0 && euc_need_ == 0) continue;
    if (byte >= 0x80) beyond_ascii_ = true;
    if (utf8_) {
      if (utf8_need_ > 0) {
        if (byte < utf8_lo_ || byte > utf8_hi_) {
          utf8_ = false;
        } else {
          --utf8_need_;
          utf8_lo_ = 0x80;
          utf8_hi_ = 0xBF;
        }
      } else if (byte >= 0x80) {
        // The lead byte: how many follow, and the range of the first (no
        // overlong forms, no surrogates, nothing past U+10FFFF).
        if (byte >= 0xC2 && byte <= 0xDF) {
          utf8_need_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
          utf8_need_ = 2;
          utf8_lo_ = byte == 0xE0 ? 0xA0 : 0x80;
          utf8_hi_ = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
          utf8_need_ = 3;
          utf8_lo_ = byte == 0xF0 ? 0x90 : 0x80;
          utf8_hi_ = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
          utf8_ = false;
        }
      }
    }
    if (euc_) {
      if (euc_need_ > 0) {
        if (byte < euc_lo_ || byte > euc_hi_) {
          euc_ = false;
        } else {
          --euc_need_;
          euc_lo_ = 0xA1;
          euc_hi_ = 0xFE;
        }
      } else if (byte >= 0x80) {
        if (byte >= 0xA1 && byte <= 0xFE) {
          euc_need_ = 1;
        } else if (byte == 0x8E) {
          euc_need_ = 1;
          euc_hi_ = 0xDF;
        } else if (byte == 0x8F) {
          euc_need_ = 2;
        } else {
          euc_ = false;
        }
      }
    }
  }
}

Charset CharsetEvidence::decided() const {
  if (!beyond_ascii_) return Charset::ShiftJis;
  if (utf8_ && utf8_need_ == 0) return Charset::Utf8;
  if (euc_ && euc_need_ == 0) return Charset::SingleByte;
  return Charset::ShiftJis;
}

Charset decide_at_first(std::string_view first) {
  if (first.empty()) return Charset::ShiftJis;
  const auto lead = static_cast<unsigned char>(first[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) return Charset::ShiftJis;
  // The first sequence alone, as far as the bytes at hand go.
  CharsetEvidence evidence;
  evidence.add(first.substr(0, length));
  return evidence.utf8_so_far() ? Charset::Utf8 : Charset::ShiftJis;
}

std::string unknown_charset_message(std::string_view name, bool from_variable) {
  std::string text = "unknown charset '" + std::string(name) + "'";
  if (from_variable) text += " (from " + std::string(kVariable) + ")";
  return text;
}

}  // namespace charset
