// SPDX-License-Identifier: MIT
#include "filter_support.h"

#include <new>

#include "filter_kernels.h"

namespace testsupport {

// Passes a whole text through a new filter state as one block and then the end step, and also
// supplies the block filters built on table spans.
std::string filter_text(std::string_view in, srcfilter::FilterOptions options) {
  srcfilter::FilterState st(options);
  std::string out;
  srcfilter::filter_block(st, in, out);
  // Checked before the end step, so incomplete output is never returned.
  if (st.out_of_memory) throw std::bad_alloc();
  srcfilter::filter_end(st, out);
  return out;
}

const std::array<srcfilter::BlockFn, 4>& table_filters() {
  static constexpr std::array<srcfilter::BlockFn, 4> kThroughTable =
      srcfilter::kernels::filters_of<srcfilter::kernels::TableSpans>();
  return kThroughTable;
}

}  // namespace testsupport
