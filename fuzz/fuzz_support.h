// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: property checks. The reference model of
// the rules is tests/reference/model.h.
#ifndef DOSTOOLS_FUZZ_FUZZ_SUPPORT_H
#define DOSTOOLS_FUZZ_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// A property that must always hold; a failure aborts so the fuzzer keeps the input.
inline void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
  }
}

// Decoded text cut into lines; a last line without LF counts.
inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// Every CR is followed by LF and every LF follows a CR.
inline bool only_crlf_line_ends(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

// Buffer sizes for the streams, picked by a byte of the input: tiny ones
// that every short input crosses many times, up to the few kilobytes that
// the maximum length of an input spans three times over.
inline std::size_t small_size(unsigned pick) {
  constexpr std::size_t kSizes[] = {2, 3, 7, 16, 64, 65, 4096};
  return kSizes[pick % std::size(kSizes)];
}

}  // namespace fuzzsupport

#endif  // DOSTOOLS_FUZZ_FUZZ_SUPPORT_H
