// SPDX-License-Identifier: MIT
// What one line of a bundle is: the start of a header block, the start of a
// module, or content. The run and the fuzz harness both read bundles through
// this one rule.
#ifndef DOSTOOLS_MODSPLIT_BUNDLE_LINE_H
#define DOSTOOLS_MODSPLIT_BUNDLE_LINE_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace modsplit {

enum class LineKind {
  Header,   // "--" and anything: a new header block
  Module,   // "-name": a new module file
  Content,  // every other line, the empty line and a lone "-" included
};

struct BundleLine {
  LineKind kind;
  // Module: the name after the '-', without its leading and trailing spaces
  // and tabs; empty when the directive holds nothing but blanks. A view into
  // the line.
  std::string_view name;
};

// A directive is at least two characters long and begins with '-'.
BundleLine classify_line(std::string_view line);

// Position of the first character that is neither a space nor a tab; none when
// the text holds nothing else.
std::optional<std::size_t> skip_blanks(std::string_view text);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_BUNDLE_LINE_H
