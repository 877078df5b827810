// SPDX-License-Identifier: MIT
// Whole lines out of any source of decoded text: modsplit's reader over its
// file system takes its lines by it, and the tests take those of the
// streams' reader the same way. srcfilter reads no lines.
#ifndef DOSTOOLS_COMMON_TEXT_LINES_H
#define DOSTOOLS_COMMON_TEXT_LINES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace textstream {

enum class LineResult { Line, End, Error };

// Reads one whole line, of any length, into `line` (without its LF). A last
// line without LF comes back like any other. End when the input ended before
// any character of a new line; Error when a read error ended it.
//
// `source` hands out its decoded bytes not yet consumed with peek() (empty at
// the end or after a failed read), takes consume(n), and says failed().
template <class Source>
LineResult read_line_from(Source& source, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    std::string_view data = source.peek();
    if (data.empty()) {
      if (source.failed()) return LineResult::Error;
      return any ? LineResult::Line : LineResult::End;
    }
    any = true;
    std::size_t lf = data.find('\n');
    if (lf != std::string_view::npos) {
      line.append(data.data(), lf);
      source.consume(lf + 1);
      return LineResult::Line;
    }
    line.append(data);
    source.consume(data.size());
  }
}

}  // namespace textstream

#endif  // DOSTOOLS_COMMON_TEXT_LINES_H
