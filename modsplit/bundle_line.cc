// SPDX-License-Identifier: MIT
#include "bundle_line.h"

namespace modsplit {

BundleLine classify_line(std::string_view line) {
  if (line.size() < 2 || line[0] != '-') return {LineKind::Content, {}};
  if (line[1] == '-') return {LineKind::Header, {}};
  std::string_view after_dash = line.substr(1);
  std::optional<std::size_t> start = skip_blanks(after_dash);
  if (!start) return {LineKind::Module, {}};
  // The DOS-style system and Windows drop a name's trailing blanks; so does
  // this one, so that the file written and the name in the script agree.
  std::string_view name = after_dash.substr(*start);
  return {LineKind::Module, name.substr(0, name.find_last_not_of(" \t") + 1)};
}

std::optional<std::size_t> skip_blanks(std::string_view text) {
  std::size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string_view::npos) return std::nullopt;
  return pos;
}

}  // namespace modsplit
