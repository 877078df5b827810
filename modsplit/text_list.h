// Ordered lists of text lines held for the length of a run: the header block
// copied into every module file, and the names of the modules found.
#ifndef DOSTOOLS_MODSPLIT_TEXT_LIST_H
#define DOSTOOLS_MODSPLIT_TEXT_LIST_H

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "textstream.h"

namespace modsplit {

// Entries read back from the front to the back. A list that was never started,
// or was cleared, holds no entries.
struct TextList {
  std::deque<std::string> entries;
};

// Each operation that stores text returns false, and leaves the list as it was,
// when memory for the entry cannot be had.

// Makes `text` the one entry of the list.
bool list_start(TextList& list, std::string_view text);
// Adds `text` after the last entry.
bool list_append(TextList& list, std::string_view text);
// Adds `text` before the first entry.
bool list_prepend(TextList& list, std::string_view text);
// Removes every entry.
void list_clear(TextList& list);
// Writes every entry, front to back, each followed by a line end.
void list_write(const TextList& list, textstream::TextWriter& out);

// Position of the first character that is neither a space nor a tab; none when
// the text holds nothing else.
std::optional<std::size_t> skip_blanks(std::string_view text);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_TEXT_LIST_H
