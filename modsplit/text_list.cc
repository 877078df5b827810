// SPDX-License-Identifier: MIT
#include "text_list.h"

namespace modsplit {

// Collects lines in order and joins them onto a string, which keeps what it already held.
void list_append(TextList& list, std::string_view text) { list.lines.emplace_back(text); }

void list_write(const TextList& list, std::string& text) {
  for (const std::string& line : list.lines) {
    text += line;
    text += '\n';
  }
}

}  // namespace modsplit
