// SPDX-License-Identifier: MIT
// The filter as the tests, the fuzz targets and the benchmarks use it: a
// whole text at once, and the filters that take every span through the
// scanner's table.
#ifndef DOSTOOLS_TESTS_SUPPORT_FILTER_SUPPORT_H
#define DOSTOOLS_TESTS_SUPPORT_FILTER_SUPPORT_H

#include <array>
#include <string>
#include <string_view>

#include "filter.h"
#include "scan.h"

namespace testsupport {

// The whole input at once; throws std::bad_alloc when memory runs out.
std::string filter_text(std::string_view in, srcfilter::FilterOptions options = {});

// The filters that take every span through the scanner's table rather than
// inline: for a scanner whose spans were changed after it was made.
const std::array<srcfilter::BlockFn, 4>& table_filters();

}  // namespace testsupport

#endif  // DOSTOOLS_TESTS_SUPPORT_FILTER_SUPPORT_H
