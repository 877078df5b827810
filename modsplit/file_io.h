// SPDX-License-Identifier: MIT
// Text files read and written through the run's file system, the DOS way:
// reading drops every CR, ends at the first 0x1A and skips a UTF-8 byte order
// mark at the very start; writing turns every LF into CR LF. Both move data in
// large blocks.
#ifndef DOSTOOLS_MODSPLIT_FILE_IO_H
#define DOSTOOLS_MODSPLIT_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_system.h"
#include "text_codec.h"
#include "text_lines.h"
#include "textstream.h"

namespace modsplit {

inline constexpr std::size_t kIoBlock = std::size_t{1} << 16;
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
inline constexpr char kEndMark = textstream::kEndMark;  // ends a module file

using textstream::LineResult;

// Reads one open file; the caller closes it. The CR, 0x1A and byte order
// mark rules are the text streams' own (textstream.h), over the blocks that
// the file system reads.
class TextInput {
 public:
  TextInput(FileSystem& files, FileHandle file);

  // One whole line, of any length, without its LF; a last line without LF
  // comes back like any other. End when the input ended before any character
  // of a new line; Error when a read failed (see error()).
  LineResult read_line(std::string& line);
  int error() const { return reader_.error(); }
  bool failed() const { return reader_.failed(); }

  // The decoded bytes not yet consumed, read on when none are left; empty at
  // the end of the input or after a failed read.
  std::string_view peek();
  void consume(std::size_t n) { reader_.consume(n); }

  // Once the end is reached, after `lines_read` lines (the last one counted
  // when it had no LF): the line that the 0x1A which ended the input stands
  // on, when bytes came after it that were not read, in the block read or in
  // a regular file longer than what was read; none otherwise. A pipe or a
  // device is not read on to find out.
  std::optional<std::size_t> unread_after_end_mark(std::size_t lines_read) const;

 private:
  FileSystem& files_;
  FileHandle file_;
  textstream::TextReader reader_;
  bool at_line_start_ = true;  // what was handed on is empty or ends in LF
  bool ended_ = false;         // the end has been met, and what follows the mark looked at
  bool left_unread_ = false;   // a 0x1A ended the input before more bytes
};

// Writes text to one open file at a time. A failed write is remembered:
// later writes to the same file do nothing. What is buffered reaches its
// file only through flush(): attach() and the end of the TextOutput drop it,
// as the file it was for may be closed by then.
class TextOutput {
 public:
  explicit TextOutput(FileSystem& files);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  // What is still buffered is dropped, as after attach().
  ~TextOutput();

  // Writes from now on go to `file`; what is buffered for the last one is
  // dropped.
  void attach(FileHandle file);
  void write(std::string_view text);  // LF as CR LF
  void write_raw(std::string_view bytes);
  // Hands everything buffered to the file system; the errno value of the
  // first failed write since attach(), or 0.
  int flush();
  int error() const { return writer_ ? writer_->error() : 0; }
  bool failed() const { return error() != 0; }
  // Bytes handed to the file system since attach(), whether or not they
  // arrived.
  std::uint64_t handed() const { return handed_; }

 private:
  // The writer of the file attached last. One that is replaced or outlives
  // the TextOutput has been abandoned first, and so calls back no more.
  std::unique_ptr<textstream::TextWriter> writer_;
  FileSystem& files_;
  FileHandle file_ = kNoFile;
  std::uint64_t handed_ = 0;
};

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_FILE_IO_H
