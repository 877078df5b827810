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

#include "charset.h"
#include "file_system.h"
#include "text_codec.h"
#include "text_lines.h"
#include "textstream.h"

namespace modsplit {

inline constexpr std::size_t kIoBlock = std::size_t{1} << 16;
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
inline constexpr char kEndMark = textstream::kEndMark;  // ends a module file

using textstream::LineResult;

// What a bundle's bytes say of its charset under --charset=auto, fed with
// them as the file system gives them, in any pieces: its text up to the
// first 0x1A, which ends it. With `at_first`, for a bundle that is read only
// once, it also keeps the charset that the first byte beyond ASCII takes
// (charset::decide_at_first, over the bytes of its piece from there) and the
// line that byte stands on.
class BundleCharset {
 public:
  explicit BundleCharset(bool at_first = false) : at_first_(at_first) {}

  void add(std::string_view bytes);
  // A 0x1A has ended the text: no byte after it counts.
  bool ended() const { return ended_; }
  // The charset of the whole text so far: UTF-8, else single-byte for
  // EUC-JP, else Shift_JIS.
  charset::Charset decided() const { return evidence_.decided(); }
  // With `at_first`, once a byte beyond ASCII has come: what it took, and
  // its line.
  std::optional<charset::Charset> taken() const { return taken_; }
  std::size_t taken_line() const { return taken_line_; }

 private:
  charset::CharsetEvidence evidence_;
  bool at_first_;
  bool ended_ = false;
  std::size_t lines_before_ = 0;  // line ends before the next piece, until one takes a charset
  std::optional<charset::Charset> taken_;
  std::size_t taken_line_ = 0;
};

// Reads one open file; the caller closes it. The CR, 0x1A and byte order
// mark rules are the text streams' own (textstream.h), over the blocks that
// the file system reads.
class TextInput {
 public:
  TextInput(FileSystem& files, FileHandle file);

  // Before the first read: reads the first `limit` bytes of the file (all of
  // it when shorter), however the reads fall, and gives the line of the first
  // NUL byte in its text (before a 0x1A that ends it), which no text holds;
  // none when there is no NUL there. The bytes are read again from memory.
  // A read that fails stops the look, and its failure comes when reading
  // reaches it.
  std::optional<std::size_t> nul_line_ahead(std::size_t limit);

  // Every byte that the file system gives from now on, the look ahead too,
  // goes to `watch` as well; it outlives the reading.
  void watch_charset(BundleCharset& watch) { feed_->watch = &watch; }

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
  // on, when a byte other than 0x1A, CR and LF came after it, in what was read
  // or in the rest of a regular file, which is read on to find out; none
  // otherwise, as a file padded with 0x1A or ending in 0x1A CR LF loses
  // nothing. A pipe or a device is not read on.
  std::optional<std::size_t> unread_after_end_mark(std::size_t lines_read) const;

  // Where the reader's bytes come from: the file system, after what was read
  // ahead. On the heap, so that the reader's read function can keep it.
  struct Feed {
    Feed(FileSystem& system, FileHandle handle) : files(system), file(handle) {}

    FileSystem& files;
    FileHandle file;
    std::string ahead;  // read ahead, handed out first
    std::size_t ahead_at = 0;
    int ahead_error = 0;             // the read that ended the look ahead failed so
    bool ahead_ended = false;        // the file ended within the look ahead
    std::uint64_t from_file = 0;     // bytes the file system has given
    BundleCharset* watch = nullptr;  // is handed what the file system gives, when set

    block_io::Moved read(char* data, std::size_t n);
    // Counts what a read of the file system gave, and hands it to the watch.
    void given(const char* data, std::size_t n);
  };

 private:
  // Whether a byte other than 0x1A, CR and LF follows the mark.
  bool text_after_end_mark();

  FileSystem& files_;
  FileHandle file_;
  std::unique_ptr<Feed> feed_;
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
