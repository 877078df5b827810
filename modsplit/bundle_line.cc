// SPDX-License-Identifier: MIT
#include "bundle_line.h"

namespace modsplit {

BundleLine classify_line(std::string_view line) {
  if (line.size() < 2 || line[0] != '-') return {LineKind::Content, {}};
  if (line[1] == '-') return {LineKind::Header, {}};
  std::string_view after_dash = line.substr(1);
  std::optional<std::size_t> start = skip_blanks(after_dash);
  return {LineKind::Module, start ? after_dash.substr(*start) : std::string_view()};
}

std::optional<std::size_t> skip_blanks(std::string_view text) {
  std::size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string_view::npos) return std::nullopt;
  return pos;
}

}  // namespace modsplit
