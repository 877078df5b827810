// SPDX-License-Identifier: MIT
// Ordered lists of text lines held for the length of a run: the header block
// copied into every module file, and the names of the modules found.
#ifndef DOSTOOLS_MODSPLIT_TEXT_LIST_H
#define DOSTOOLS_MODSPLIT_TEXT_LIST_H

#include <string>
#include <string_view>
#include <vector>

namespace modsplit {

// Lines in the order they were added. Adding throws std::bad_alloc when memory
// runs out; the run turns that into its one message.
struct TextList {
  std::vector<std::string> lines;
};

// Adds `text` after the last line.
void list_append(TextList& list, std::string_view text);
// Writes every line, first to last, each followed by a line end (LF), at the
// end of `text`: the run writes that text to each file that needs the list,
// made once however many files take it.
void list_write(const TextList& list, std::string& text);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_TEXT_LIST_H
