// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <cwchar>

#include "host_names.h"
#endif

namespace command_line {

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

bool is_wildcard(char16_t c) { return c == u'*' || c == u'?'; }

// The code units of the character at `at`: two for a surrogate pair.
std::size_t character_length(std::u16string_view text, std::size_t at) {
  if (at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
      text[at + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

// Text and flags grow together, one flag for each code unit, because find_wildcard looks up both
// with the same index.
void append(Word& word, std::size_t count, char16_t c, bool quoted) {
  word.text.append(count, c);
  word.quoted.insert(word.quoted.end(), count, quoted);
}

}  // namespace

// The program name is passed over first, by a simpler rule: quotes only switch quoting on and off,
// and a backslash has no meaning. The words after it follow the full rules. An unclosed quote runs
// to the end of the line.
std::vector<Word> split(std::u16string_view line) {
  std::size_t at = 0;
  bool quoted = false;
  for (; at < line.size() && (quoted || !is_blank(line[at])); ++at) {
    if (line[at] == u'"') quoted = !quoted;
  }
  std::vector<Word> words;
  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) return words;
    Word word;
    quoted = false;
    while (at < line.size() && (quoted || !is_blank(line[at]))) {
      const char16_t c = line[at];
      if (c == u'"') {
        // Inside quotes a doubled quote is one literal quote and quoting goes on, so "a""b"
        // becomes a"b.
        if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
          append(word, 1, u'"', quoted);
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else if (c == u'\\') {
        // A run that reaches the end of the line gives npos, which min turns into the line's size.
        const std::size_t end = std::min(line.find_first_not_of(u'\\', at), line.size());
        const std::size_t slashes = end - at;
        at = end;
        if (at == line.size() || line[at] != u'"') {
          append(word, slashes, u'\\', quoted);
        } else {
          // Before a quote, two backslashes stand for one. Three and a quote give one backslash
          // and a literal quote; two and a quote give one backslash, and the quote then switches
          // quoting.
          append(word, slashes / 2, u'\\', quoted);
          // An odd one makes the quote literal; after an even count the quote
          // is read next, with its meaning.
          if (slashes % 2 == 1) {
            append(word, 1, u'"', quoted);
            ++at;
          }
        }
      } else {
        append(word, 1, c, quoted);
        ++at;
      }
    }
    // A word is kept even when it is empty, so "" on the line still counts as an argument.
    words.push_back(std::move(word));
  }
}

// Looks for wildcards in the last component only. The result holds views into `word.text`, so the
// word must outlive it.
std::optional<Wildcard> find_wildcard(const Word& word) {
  const std::u16string_view text = word.text;
  std::size_t last = text.find_last_of(u"\\/");
  if (last != std::u16string_view::npos) {
    ++last;
  } else if (text.size() >= 2 && text[1] == u':') {
    // A drive with no separator is the directory: c:*.txt splits into c: and *.txt.
    last = 2;
  } else {
    last = 0;
  }
  bool unquoted = false;
  for (std::size_t i = last; i < text.size(); ++i) {
    if (!is_wildcard(text[i])) continue;
    // One quoted wildcard makes the whole word literal, even with an unquoted one beside it.
    if (word.quoted[i]) return std::nullopt;
    unquoted = true;
  }
  if (!unquoted) return std::nullopt;
  std::u16string_view directory = text.substr(0, last);
  const std::u16string_view checked = directory.starts_with(u"\\\\?\\") || directory.starts_with(u"\\\\.\\")
                                          ? directory.substr(4)
                                          : directory;
  if (checked.find_first_of(u"*?") != std::u16string_view::npos) return std::nullopt;
  return Wildcard{directory, text.substr(last)};
}

bool matches(std::u16string_view pattern, std::u16string_view name) {
  // Greedy, and on a mismatch back to the last '*', which then takes one
  // character more: no recursion, at most pattern times name steps.
  constexpr std::size_t kNone = std::u16string_view::npos;
  std::size_t p = 0, n = 0;
  std::size_t after_star = kNone, star_took = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      // The star takes nothing at first. For *ab against aab, the first a matches, b then fails
      // against the second a, the star takes one character, and ab matches the rest.
      after_star = ++p;
      star_took = n;
    } else if (p < pattern.size() && pattern[p] == u'?') {
      ++p;
      n += character_length(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (after_star != kNone) {
      // Moving by whole characters keeps a retry from starting in the middle of a surrogate pair,
      // where a '?' would take half a character.
      star_took += character_length(name, star_took);
      n = star_took;
      p = after_star;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // With the name used up, whatever is left of the pattern after its stars needs a character that
  // is not there.
  return p == pattern.size();
}

// The pattern and each name are folded the same way before matches() compares them exactly, but
// the names returned keep their own case. A word that matches nothing is passed on as typed.
std::vector<std::u16string> expand(const Word& word, const ListDirectory& list, Fold fold) {
  const std::optional<Wildcard> wildcard = find_wildcard(word);
  if (!wildcard) return {word.text};
  const std::u16string pattern = fold(wildcard->pattern);
  struct Found {
    std::u16string folded;
    std::u16string name;
  };
  std::vector<Found> found;
  for (std::u16string& name : list(wildcard->directory)) {
    // Without this, a pattern of * would also give the directory itself and its parent.
    if (name == u"." || name == u"..") continue;
    std::u16string folded = fold(name);
    if (matches(pattern, folded)) found.push_back({std::move(folded), std::move(name)});
  }
  if (found.empty()) return {word.text};
  // The order does not depend on how the directory was listed; names that fold alike are ordered
  // by their own spelling.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  std::vector<std::u16string> names;
  names.reserve(found.size());
  // The directory goes back in front as it was typed: src\*.c gives src\a.c, not a bare a.c.
  for (Found& f : found) names.push_back(std::u16string(wildcard->directory) + f.name);
  return names;
}

std::vector<std::u16string> expand_all(std::u16string_view line, const ListDirectory& list, Fold fold) {
  std::vector<std::u16string> arguments;
  for (const Word& word : split(line)) {
    std::vector<std::u16string> names = expand(word, list, fold);
    arguments.insert(arguments.end(), std::make_move_iterator(names.begin()),
                     std::make_move_iterator(names.end()));
  }
  return arguments;
}

#ifdef _WIN32

namespace {

// Upper case by the invariant locale, one code unit for one, which is how
// the file systems of Windows compare names.
std::u16string upper_case(std::u16string_view text) {
  std::wstring wide(text.begin(), text.end());
  if (!wide.empty() && wide.size() <= INT_MAX) {
    std::wstring upper(wide.size(), L'\0');
    const int length = static_cast<int>(wide.size());
    // If the mapping fails or gives another length, the text stays as it is, and names are then
    // compared with their case.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length, nullptr,
                      nullptr, 0) == length) {
      wide = std::move(upper);
    }
  }
  return std::u16string(wide.begin(), wide.end());
}

// Closes the search on every way out, including an exception while names are added.
struct Search {
  HANDLE handle;
  ~Search() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

// The long names in a directory, by the wide API. FindExInfoBasic leaves the
// short names out of what the system hands back.
std::vector<std::u16string> list_directory(std::u16string_view directory) {
  std::wstring query(directory.begin(), directory.end());
  // The directory is empty or ends in a separator or a colon, so the star can follow directly. It
  // asks for everything, leaving the choice of names to matches().
  query += L'*';
  // A long directory gets the prefix that lifts the length limit.
  if (std::optional<std::string> name = host_names::encode(query, CP_UTF8)) {
    if (std::optional<std::wstring> path = host_names::wide_path(*name)) query = std::move(*path);
  }
  WIN32_FIND_DATAW entry;
  Search search{FindFirstFileExW(query.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH)};
  std::vector<std::u16string> names;
  // A directory that cannot be searched looks like an empty one, so expand() passes the word on
  // unchanged.
  if (search.handle == INVALID_HANDLE_VALUE) return names;
  // The opening call has already filled `entry`, so the first name is stored before the next is
  // asked for.
  do {
    names.emplace_back(entry.cFileName, entry.cFileName + std::wcslen(entry.cFileName));
  } while (FindNextFileW(search.handle, &entry));
  return names;
}

}  // namespace

// The program name is not in the result: split() drops it, so element 0 is the first real
// argument.
std::vector<std::wstring> arguments() {
  const wchar_t* line = GetCommandLineW();
  const std::u16string text(line, line + std::wcslen(line));
  std::vector<std::wstring> args;
  for (const std::u16string& arg : expand_all(text, list_directory, upper_case)) {
    args.emplace_back(arg.begin(), arg.end());
  }
  return args;
}

#endif

}  // namespace command_line
