#include "text_list.h"

#include <new>

namespace modsplit {

namespace {

// Runs an operation that may run out of memory; false when it did. The deque
// operations used leave the list unchanged when they throw.
template <typename Operation>
bool within_memory(Operation operation) {
  try {
    operation();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool list_start(TextList& list, std::string_view text) {
  return within_memory([&] {
    std::deque<std::string> fresh;
    fresh.emplace_back(text);
    list.entries.swap(fresh);
  });
}

bool list_append(TextList& list, std::string_view text) {
  return within_memory([&] { list.entries.emplace_back(text); });
}

bool list_prepend(TextList& list, std::string_view text) {
  return within_memory([&] { list.entries.emplace_front(text); });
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
