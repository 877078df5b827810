// SPDX-License-Identifier: MIT
// What the tests, the fuzz targets and the benchmarks need of the streams
// that the programs do not: files made, opened and read by name or by
// descriptor, and raw bytes written. Part of a library of their own
// (test_support, with filter_support.h), which no program links.
#ifndef DOSTOOLS_TESTS_SUPPORT_STREAM_SUPPORT_H
#define DOSTOOLS_TESTS_SUPPORT_STREAM_SUPPORT_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "textstream.h"

namespace testsupport {

// A descriptor of a new temporary file that holds `bytes`, read from its
// start; the caller owns it. A file of its own even when empty, as
// /dev/null is not always the empty device.
int descriptor_holding(std::string_view bytes);
// A descriptor of a new, empty temporary file; the caller owns it.
int temporary_descriptor();
// Everything that descriptor `fd` holds, from its start.
std::string contents_of(int fd);

// Why a file could not be opened for reading: it does not exist (Missing), it
// is a directory, or anything else (no permission, a loop of links, an I/O error).
enum class OpenStatus { Opened, Missing, Directory, Failed };
struct OpenedReader {
  OpenStatus status;
  std::optional<textstream::TextReader> reader;  // there only when Opened
};
// Opens a file for reading by name.
OpenedReader open_reader(const std::string& path, std::size_t block_size = textstream::kBlockSize);

// A writer that creates the file `path`, or empties it when it exists; none
// when that fails.
std::unique_ptr<textstream::TextWriter> create_writer(const std::string& path,
                                                      std::size_t block_size = textstream::kBlockSize);

// Writes `bytes` unchanged, through the writer's room.
void write_raw(textstream::TextWriter& writer, std::string_view bytes);

}  // namespace testsupport

#endif  // DOSTOOLS_TESTS_SUPPORT_STREAM_SUPPORT_H
