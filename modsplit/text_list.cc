#include "text_list.h"

#include <new>

namespace modsplit {

bool list_start(TextList& list, std::string_view text) {
  try {
    std::deque<std::string> fresh;
    fresh.emplace_back(text);
    list.entries.swap(fresh);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool list_append(TextList& list, std::string_view text) {
  try {
    list.entries.emplace_back(text);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool list_prepend(TextList& list, std::string_view text) {
  try {
    list.entries.emplace_front(text);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void list_clear(TextList& list) { std::deque<std::string>().swap(list.entries); }

void list_write(const TextList& list, textstream::TextWriter& out) {
  for (const std::string& entry : list.entries) {
    out.write(entry);
    out.write("\n");
  }
}

std::optional<std::size_t> skip_blanks(std::string_view text) {
  std::size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string_view::npos) return std::nullopt;
  return pos;
}

}  // namespace modsplit
