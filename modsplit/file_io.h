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

namespace modsplit {

inline constexpr std::size_t kIoBlock = std::size_t{1} << 16;
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
inline constexpr char kEndMark = textstream::kEndMark;  // ends a module file

using textstream::LineResult;

// Reads one open file; the caller closes it.
class TextInput {
 public:
  TextInput(FileSystem& files, FileHandle file);

  // One whole line, of any length, without its LF; a last line without LF
  // comes back like any other. End when the input ended before any character
  // of a new line; Error when a read failed (see error()).
  LineResult read_line(std::string& line);
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }

  // The decoded bytes not yet consumed, read on when none are left; empty at
  // the end of the input or after a failed read.
  std::string_view peek();
  void consume(std::size_t n) { pending_.remove_prefix(n); }

  // Once the end is reached, after `lines_read` lines (the last one counted
  // when it had no LF): the line that the 0x1A which ended the input stands
  // on, when bytes came after it that were not read, in the block read or in
  // a regular file longer than what was read; none otherwise. A pipe or a
  // device is not read on to find out.
  std::optional<std::size_t> unread_after_end_mark(std::size_t lines_read) const;

 private:
  void fill_raw();
  // At the 0x1A that ends the input, at raw_[at]: whether bytes follow it.
  bool bytes_after_end_mark(std::size_t at);

  FileSystem& files_;
  FileHandle file_;
  bool started_ = false;       // the byte order mark has been looked for
  bool exhausted_ = false;     // nothing more to read from the file
  bool ended_ = false;         // nothing more to hand on
  bool left_unread_ = false;   // a 0x1A ended the input before more bytes
  bool at_line_start_ = true;  // what was handed on is empty or ends in LF
  int error_ = 0;
  std::uint64_t read_total_ = 0;  // bytes read from the file
  std::unique_ptr<unsigned char[]> raw_;
  std::size_t raw_size_ = 0;
  std::size_t raw_at_ = 0;
  std::unique_ptr<unsigned char[]> decoded_;
  std::string_view pending_;
};

// Writes text to one open file at a time; the buffer is kept from file to
// file. A failed write is remembered: later writes to the same file do nothing.
class TextOutput {
 public:
  explicit TextOutput(FileSystem& files);

  // Writes from now on go to `file`; nothing is buffered for the last one.
  void attach(FileHandle file);
  void write(std::string_view text);  // LF as CR LF
  void write_raw(std::string_view bytes);
  // Hands everything buffered to the file system; the errno value of the
  // first failed write since attach(), or 0.
  int flush();
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }
  // Bytes handed to the file system since attach(), whether or not they
  // arrived.
  std::uint64_t handed() const { return handed_; }

 private:
  void write_out(const char* data, std::size_t size);

  FileSystem& files_;
  FileHandle file_ = kNoFile;
  int error_ = 0;
  std::uint64_t handed_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_FILE_IO_H
