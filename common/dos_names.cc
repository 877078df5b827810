// SPDX-License-Identifier: MIT
#include "dos_names.h"

#include <utility>

#include "host_names.h"
#include "shift_jis.h"

namespace dos_names {

namespace {

// Calls `at_byte(i)` for every byte of `name` that is a character of its
// own: the bytes of a Shift_JIS pair are one character, and neither is
// passed on.
template <typename AtByte>
void each_single_byte(std::string_view name, charset::Charset set, AtByte at_byte) {
  // Whether the charset has pairs at all is asked once; where it has none, each byte goes to the
  // callback.
  const bool pairs = charset::has_lead_bytes(set);
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // A lead byte counts as half of a pair only when a valid second byte follows. In Shift_JIS,
    // 0x83 0x5C is skipped whole, while a 0x83 that ends the name is passed on as a single byte.
    if (pairs && shift_jis::is_lead_byte(c) && i + 1 < name.size() &&
        shift_jis::is_second_byte(static_cast<unsigned char>(name[i + 1]))) {
      ++i;  // the pair's second byte
    } else {
      at_byte(i);
    }
  }
}

// Calls `at_backslash(i)` for every 0x5C of `name` that is a separator.
template <typename AtBackslash>
void each_separating_backslash(std::string_view name, charset::Charset set, AtBackslash at_backslash) {
  each_single_byte(name, set, [&](std::size_t i) {
    if (name[i] == '\\') at_backslash(i);
  });
}

}  // namespace

std::optional<std::size_t> last_separator(std::string_view name, charset::Charset set) {
  std::optional<std::size_t> last;
  each_separating_backslash(name, set, [&](std::size_t i) { last = i; });
  // A plain byte search is enough for '/': it is 0x2F, and Shift_JIS second bytes start at 0x40,
  // so it is never half of a pair.
  std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && (!last || slash > *last)) last = slash;
  return last;
}

std::optional<std::size_t> first_byte_dos_names_refuse(std::string_view name, charset::Charset set) {
  constexpr std::string_view kRefused = " \"*+,:;<=>?[]|";
  std::optional<std::size_t> first;
  each_single_byte(name, set, [&](std::size_t i) {
    auto c = static_cast<unsigned char>(name[i]);
    // In "c:x" the colon at index 1 follows a letter and passes; in "ab:" it stands at index 2 and
    // is refused.
    const bool drive = c == ':' && i == 1 &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    // The walk cannot be stopped early, so the test of `first` keeps later hits from replacing the
    // earliest one.
    if (!first && (c < 0x20 || (!drive && kRefused.find(static_cast<char>(c)) != std::string_view::npos))) {
      first = i;
    }
  });
  return first;
}

std::optional<std::string> host_path(std::string_view name, charset::Charset set) {
#ifdef _WIN32
  return host_names::from_charset(name, set);
#else
  std::string path(name);
  // The walk reads the same string that the callback writes. That holds because each write
  // replaces one byte already visited and leaves the length alone.
  each_separating_backslash(path, set, [&](std::size_t i) { path[i] = '/'; });
  return path;
#endif
}

std::string command_line_path(std::string_view name, charset::Charset set) {
#ifdef _WIN32
  (void)set;
  return std::string(name);
#else
  // Outside Windows host_path() returns a value on every path, so the dereference needs no test.
  return *host_path(name, set);
#endif
}

std::string command_line_name(std::string_view name, charset::Charset set) {
  std::optional<std::string> bytes = host_names::to_charset(name, set);
  return bytes ? std::move(*bytes) : std::string(name);
}

}  // namespace dos_names
