// SPDX-License-Identifier: MIT
// Text streams as the DOS-style tool set sees them.
//
// Reading drops every CR byte, and the first 0x1A byte ends the input for good.
// Writing turns every LF into CR LF and changes nothing else. Files are opened in
// binary mode on every platform so that this translation is the only one applied.
// Both directions move data in large blocks.
#ifndef DOSTOOLS_COMMON_TEXTSTREAM_H
#define DOSTOOLS_COMMON_TEXTSTREAM_H

#if defined(DOSTOOLS_AVX2_FILE)
#error "textstream.h is baseline code: a file of AVX2 kernels holds the kernels only"
#endif

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text_codec.h"
#include "text_lines.h"

namespace textstream {

// The size of a read and of a write. Through pipes each hand-over between
// the programs at the two ends costs a wake-up of the other: blocks of
// 128 KiB take a third less time than blocks of 64 KiB, and, as a large
// output is written on a thread of its own, no more than larger ones.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 17;
// Reads are a block at a time; decoding hands them on in slices small enough
// that a slice and what is made of it stay in the processor's nearest cache.
inline constexpr std::size_t kDecodeSlice = std::size_t{1} << 14;
// A read of the thread that reads a large file or a pipe ahead.
inline constexpr std::size_t kReadAheadSize = std::size_t{1} << 17;

// The sizes of a reader's buffers. The programs keep the defaults; tests and
// fuzzers make them tiny, so that short inputs cross every edge many times.
struct ReadSizes {
  std::size_t block = kBlockSize;      // one read, when made where the bytes are used
  std::size_t slice = kDecodeSlice;    // at most this much is decoded or handed on at once
  std::size_t ahead = kReadAheadSize;  // one read of the thread that reads ahead

  // Reads of `block` bytes, and slices and reads ahead no larger than the
  // defaults allow for such a block.
  static ReadSizes for_block(std::size_t block);
};

// Puts a standard stream into binary mode where the host distinguishes the two.
void set_binary_mode(std::FILE* stream);

// The pipe buffer that enlarge_pipe asks for: with the default 64 KiB a pipe
// wakes its reader and writer once per block, which costs more than the
// filtering when both ends of a program are pipes.
inline constexpr std::size_t kPipeSize = std::size_t{1} << 20;
// When `stream` is a pipe, asks the system for a pipe buffer of kPipeSize
// bytes (on Linux); true when the pipe has at least that much afterwards. A
// refusal (an unprivileged user over the system's limit, a host without the
// request, a stream that is no pipe) changes nothing, and the run goes on.
bool enlarge_pipe(std::FILE* stream);

class TextReader;
class ReadAhead;
class WriteBehind;

// How the text of a block ends its lines.
enum class LineEnd : unsigned char {
  Lf,    // decoded text: LF alone, no CR
  CrLf,  // the bytes as read, clean CR LF text: each CR is right before an LF, each LF right after a CR
};

struct TextBlock {
  std::string_view text;
  LineEnd line_end;
};

// Why a file could not be opened for reading: it does not exist (Missing), it
// is a directory, or anything else (no permission, a loop of links, an I/O error).
enum class OpenStatus { Opened, Missing, Directory, Failed };

struct OpenedReader;

class TextReader {
 public:
  // Reads from `stream`'s descriptor, which must have nothing read into
  // stdio's buffer yet; closes the stream at the end when `owned`.
  TextReader(std::FILE* stream, bool owned, ReadSizes sizes = {});
  TextReader(std::FILE* stream, bool owned, std::size_t block_size)
      : TextReader(stream, owned, ReadSizes::for_block(block_size)) {}
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&&) = delete;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // Opens a file for reading; the reader is there only when the status is Opened.
  static OpenedReader open(const std::string& path, std::size_t block_size = kBlockSize);

  // The decoded bytes not yet consumed, refilled from the stream when none are
  // left. Empty at the end of the input, or after a read error (see failed()).
  std::string_view peek() {
    if (pending_.empty()) refill();
    return pending_;
  }
  void consume(std::size_t n) { pending_.remove_prefix(n); }

  // The next decoded slice, consumed whole.
  std::string_view next_slice() {
    std::string_view slice = peek();
    pending_ = {};
    return slice;
  }

  // The next block for a reader that handles both line ends: clean CR LF
  // text as it was read, or else decoded text, consumed whole. A block that
  // holds no CR and no 0x1A is handed on as read (it decodes to itself).
  // Blocks are cut between the CR and the LF of a pair only where the input
  // is no clean CR LF text anyway. Empty at the end, as next_slice.
  TextBlock next_text();

  // True once a read error has ended the input.
  bool failed() const { return failed_; }
  // The system's error number of that read error; 0 when it gave none.
  int error() const { return error_; }

 private:
  void refill();
  // Before the first read: starts the reads ahead where they pay.
  void start();
  // Starts reading ahead on a thread, where one can be had; `may_wait` for
  // a pipe, whose reads can wait for its writer.
  void read_ahead(bool may_wait);
  // Reads on when the raw bytes are used up, keeping a last CR of a read for
  // the LF of the next; false when none are left.
  bool fill_raw();
  // The end in raw_ of the next slice to hand on, which ends inside no CR LF.
  std::size_t slice_end() const;

  std::FILE* stream_;
  bool owned_;
  bool exhausted_ = false;  // the stream has nothing more to read
  bool marked_ = false;     // a 0x1A ended the input
  bool failed_ = false;
  int error_ = 0;
  std::size_t block_size_;
  std::size_t slice_size_;
  std::size_t ahead_size_;
  // The bounds: raw_ holds block_size_ + 1 bytes, a CR kept from the read
  // before and then one read of at most block_size_ (a block of ahead_ has
  // the same room byte before ahead_size_ bytes). A slice is at most
  // slice_size_ bytes and the LF of a CR at its end, so it decodes to at most
  // slice_size_ + 1 bytes, and decoded_ holds that and the codec's slack.
  std::unique_ptr<unsigned char[]> raw_;
  unsigned char* raw_data_;                   // raw_, or the block of ahead_ being decoded
  std::unique_ptr<ReadAhead> ahead_;          // reads on a thread of its own, for a large file
  bool started_ = false;                      // the first read was made (or ahead_ started)
  bool pipe_ahead_ = false;                   // a pipe, read ahead once it gives a whole block
  Form block_form_ = Form::Mixed;             // the form of raw_data_ as ahead_ found it; Mixed: unknown
  std::size_t raw_size_ = 0;                  // bytes in raw_data_
  std::size_t raw_at_ = 0;                    // of which decoded
  std::unique_ptr<unsigned char[]> decoded_;  // slice_size_ + 1 + kCodecSlack bytes
  std::string_view pending_;                  // in decoded_
};

struct OpenedReader {
  OpenStatus status;
  std::optional<TextReader> reader;
};

// Reads one whole line from `reader`, as read_line_from() says.
LineResult read_line(TextReader& reader, std::string& line);

class TextWriter {
 public:
  // Writes to `stream`'s descriptor, in writes of `block_size` bytes or
  // more; closes the stream at the end when `owned`.
  TextWriter(std::FILE* stream, bool owned, std::size_t block_size = kBlockSize);
  TextWriter(TextWriter&& other) noexcept;
  TextWriter& operator=(TextWriter&&) = delete;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  // Flushes and closes what is still open; errors here are lost, so callers that
  // care call close() first.
  ~TextWriter();

  // Creates a file, or empties it when it exists. None when that fails.
  static std::optional<TextWriter> create(const std::string& path);

  // Writes text, LF turned into CR LF, in one pass into the block buffer.
  void write(std::string_view text);
  // Writes bytes unchanged.
  void write_raw(std::string_view bytes) { put(bytes.data(), bytes.size()); }
  // Room for `n` bytes to be written unchanged, straight into the block
  // buffer (handed on first when too full); commit() then takes the bytes
  // up to `end`, which is at most `n` past the room's start.
  char* room(std::size_t n);
  void commit(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.get());
    assert(used_ <= capacity_);
  }

  // Hands everything buffered to the system. False once any write has failed.
  bool flush();
  // Flushes and closes (an unowned stream is flushed only). False when any write
  // since the stream was opened, or the close itself, failed.
  bool close();
  // False once a write has failed.
  bool ok() const { return ok_; }
  // The system's error number of the first write, or close, that failed; 0
  // when none failed or the system gave none.
  int error() const { return error_; }

 private:
  void put(const char* data, std::size_t n) {
    if (n <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, data, n);
      used_ += n;
      return;
    }
    put_slow(data, n);
  }
  void put_slow(const char* data, std::size_t n);
  // Writes bytes now, unless a write has failed.
  void write_out(const char* data, std::size_t n);
  // Hands on the block buffer's bytes and leaves it empty: written behind,
  // on a thread of its own, once more than one block is written to a pipe
  // or a file; written here otherwise.
  void hand_over();
  void start_behind();
  // Waits until every block handed on is written; ok().
  bool written_behind();
  // Records a failed write or close.
  void fail(int error);

  std::FILE* stream_;
  int fd_;
  bool owned_;
  bool ok_ = true;
  int error_ = 0;
  std::size_t block_size_;
  // The bound: buffer_ and spare_ both hold capacity_ bytes, and
  // kCodecSlack behind them for the vector stores past the end of what is
  // kept; used_ <= capacity_ always. capacity_ starts at block_size_; a room
  // larger than it grows both buffers, once they are empty, to the room and
  // a block. Every path that puts bytes in (write, put, room and commit)
  // hands the buffer on first when what it adds would not fit.
  std::size_t used_ = 0;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  bool behind_tried_ = false;            // hand_over() has looked at where the stream goes
  std::unique_ptr<WriteBehind> behind_;  // writes the blocks handed on, when it runs
  std::unique_ptr<char[]> spare_;        // the block behind_ writes, or the next to fill
};

// Writes a whole message to a standard stream as text (LF as CR LF).
bool write_text(std::FILE* stream, std::string_view text);

}  // namespace textstream

#endif  // DOSTOOLS_COMMON_TEXTSTREAM_H
