// SPDX-License-Identifier: MIT
// The command line of a Windows program: split into words and its file-name
// wildcards expanded, which on Windows is the program's own start-up.
//
// Windows hands a program one UTF-16 string. The words are split from it by
// the rules of the Microsoft C runtime, and each character keeps a mark of
// whether it stood between quotes: a quoted `*` is no wildcard, and a list
// of split words no longer shows where the quotes were. A word whose last
// part holds an unquoted `*` or `?` then stands for the names in its
// directory that match, sorted case-insensitively; when none matches it
// stays as typed. The names are matched here, by their long names only: the
// system's own search also matches the short 8.3 names (`*.htm` finds
// `page.html` by `PAGE~1.HTM`) and gives them unsorted.
//
// Everything but the directory listing and the case mapping is
// host-independent, so that the tests check it on every host; those two,
// and `arguments()` that puts the pieces together, are Windows-only.
#ifndef DOSTOOLS_COMMON_COMMAND_LINE_H
#define DOSTOOLS_COMMON_COMMAND_LINE_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace command_line {

// One word of a command line, its quotes taken away.
struct Word {
  std::u16string text;
  std::vector<bool> quoted;  // for each code unit of text: whether it stood between quotes
};

// Splits a whole command line into the words after the program's name, as
// the C runtime does. The name ends at the first blank (space or tab) outside
// quotes, its quotes dropped and nothing else escaped. Then words are parted
// by blanks outside quotes; a quote begins or ends a quoted stretch of the
// word; inside one, two quotes give one; backslashes are literal except
// before a quote, where 2n of them give n and the quote keeps its meaning,
// and 2n+1 give n and a literal quote. A quote left open runs to the end of
// the line. `""` alone is an empty word.
std::vector<Word> split(std::u16string_view line);

// Where a word's wildcard stands, as parts of the word's text.
struct Wildcard {
  std::u16string_view directory;  // up to and with the last '\', '/' or the drive ("c:"); may be empty
  std::u16string_view pattern;    // the last part, with an unquoted '*' or '?'
};

// The wildcard of a word, or none when the word is taken as it stands: no
// unquoted '*' or '?' in its last part, a quoted one there (no file name
// holds one, so nothing could match), or a '*' or '?' in the directory part
// (only the last part is matched; a "\\?\" prefix is no wildcard).
std::optional<Wildcard> find_wildcard(const Word& word);

// Whether `name` matches `pattern`: '*' stands for any run of characters
// (none too), '?' for exactly one (a surrogate pair is one), every other
// code unit for itself. Both are to be folded to one case first, for a match
// that ignores case; '.' has no meaning of its own, so "*.*" needs a dot.
bool matches(std::u16string_view pattern, std::u16string_view name);

// Maps text to one case, one code unit for one, as the host compares names.
using Fold = std::u16string (*)(std::u16string_view text);

// The names in a directory, given as a word typed it (empty: the current
// one); none when it cannot be read.
using ListDirectory = std::function<std::vector<std::u16string>(std::u16string_view directory)>;

// What one word stands for: with a wildcard, each name of its directory that
// matches ("." and ".." never; hidden and system files too), after the
// directory part as typed, sorted by their folded names (names that fold to
// the same by their code units); the word itself when it has no wildcard or
// nothing matches.
std::vector<std::u16string> expand(const Word& word, const ListDirectory& list, Fold fold);

// The arguments of a whole command line: every word after the program's
// name, expanded.
std::vector<std::u16string> expand_all(std::u16string_view line, const ListDirectory& list, Fold fold);

#ifdef _WIN32
// The program's arguments from its UTF-16 command line (GetCommandLineW),
// expanded against the directories on the disk, by the wide API.
std::vector<std::wstring> arguments();
#endif

}  // namespace command_line

#endif  // DOSTOOLS_COMMON_COMMAND_LINE_H
