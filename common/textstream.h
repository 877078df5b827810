// SPDX-License-Identifier: MIT
// Text streams as the DOS-style tool set sees them, for both programs.
//
// Reading drops every CR byte, and the first 0x1A byte ends the input for good.
// Writing turns every LF into CR LF and changes nothing else. Files are opened in
// binary mode on every platform so that this translation is the only one applied.
// Both directions move data in large blocks, through the block I/O unit.
#ifndef DOSTOOLS_COMMON_TEXTSTREAM_H
#define DOSTOOLS_COMMON_TEXTSTREAM_H

#if defined(DOSTOOLS_AVX2_FILE)
#error "textstream.h is baseline code: a file of AVX2 kernels holds the kernels only"
#endif

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "block_io.h"
#include "text_codec.h"
#include "text_lines.h"

namespace textstream {

// The size of a read and of a write. Through pipes each hand-over between
// the programs at the two ends costs a wake-up of the other: blocks of
// 128 KiB take a third less time than blocks of 64 KiB, and keep the peak
// memory under 2 MB.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 17;
// Reads are a block at a time; decoding hands them on in slices small enough
// that a slice and what is made of it stay in the processor's nearest cache.
inline constexpr std::size_t kDecodeSlice = std::size_t{1} << 14;

// The sizes of a reader's buffers. The programs keep the defaults; tests and
// fuzzers make them tiny, so that short inputs cross every edge many times.
struct ReadSizes {
  std::size_t block = kBlockSize;    // one read
  std::size_t slice = kDecodeSlice;  // at most this much is decoded or handed on at once

  // Reads of `block` bytes, and slices no larger than the default allows
  // for such a block.
  static ReadSizes for_block(std::size_t block);
};

// Puts a standard stream into binary mode where the host distinguishes the two.
void set_binary_mode(std::FILE* stream);

// The pipe buffer that enlarge_pipe asks for: with the default 64 KiB a pipe
// wakes its reader and writer once per block, which costs more than the
// filtering when both ends of a program are pipes.
inline constexpr std::size_t kPipeSize = std::size_t{1} << 20;
// When `fd` is a pipe, asks the system for a pipe buffer of kPipeSize bytes
// (on Linux); true when the pipe has at least that much afterwards. A
// refusal (an unprivileged user over the system's limit, a host without the
// request, a descriptor that is no pipe) changes nothing, and the run goes on.
bool enlarge_pipe(int fd);
// The size of a read or a write of a pipe that holds kPipeSize bytes. The
// program at the other end sleeps on the pipe and is woken once per read or
// write, which on another processor costs it more processor time than the
// bytes it is handed: blocks twice a file's wake it half as often
// (bench/RESULTS.md), and a run between two pipes stays under 2 MB.
inline constexpr std::size_t kPipeBlockSize = 2 * kBlockSize;

// How the text of a block ends its lines.
enum class LineEnd : unsigned char {
  Lf,    // decoded text: LF alone, no CR
  CrLf,  // the bytes as read, clean CR LF text: each CR is right before an LF, each LF right after a CR
};

struct TextBlock {
  std::string_view text;
  LineEnd line_end;
  // What the pass that told the block's form saw of it: for a CR LF block only.
  std::optional<Survey> survey;
};

// Text read the DOS way from a source of blocks: every CR dropped, the
// first 0x1A ends the input for good; a UTF-8 byte order mark at the very
// start is dropped too when asked for.
class TextReader {
 public:
  // Reads descriptor `fd`, and closes it at the end when `owned`. Nothing
  // else reads `fd` meanwhile.
  TextReader(int fd, bool owned, ReadSizes sizes = {});
  TextReader(int fd, bool owned, std::size_t block_size)
      : TextReader(fd, owned, ReadSizes::for_block(block_size)) {}
  // Reads the blocks of `source`, of `block` bytes each (the last one
  // shorter), decoded in slices of at most `slice` bytes.
  TextReader(block_io::Source source, std::size_t block, std::size_t slice);
  TextReader(TextReader&&) noexcept = default;
  TextReader& operator=(TextReader&&) noexcept = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The size of a regular file that `source` reads from its start, which
  // tells whether bytes stand after a 0x1A that ends the input.
  void set_known_size(std::uint64_t size) { known_size_ = size; }

  // Drops a UTF-8 byte order mark that the input begins with; before the
  // first read only.
  void skip_byte_order_mark() { skip_mark_ = true; }

  // The decoded bytes not yet consumed, refilled from the source when none
  // are left. Empty at the end of the input, or after a read error (see
  // failed()).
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
  bool failed() const { return error_ != 0; }
  // The system's error number of that read error; 0 when there was none.
  int error() const { return error_; }
  // Where in the input the 0x1A that ended it stands, once it has been met.
  std::optional<std::uint64_t> end_mark_at() const { return mark_at_; }
  // Whether a byte other than 0x1A, CR and LF follows the 0x1A that ended
  // the input, that is whether stopping there loses text: bytes read with
  // it, and the rest of a regular file (with a known size), which this
  // reads to its end to find out. A pipe is not read on. Once the input has
  // ended only.
  bool text_after_end_mark();

  // Looks for what shows a file that is no text: a NUL byte before the 0x1A
  // that ends the input (in what next_text() hands on), or a UTF-16 or UTF-32
  // byte order mark at its start. With `stop`, the input ends at once where
  // either is found (what comes of it is thrown away); before the first read
  // only.
  void watch_for_binary(bool stop) { stop_at_binary_ = stop; }
  // A NUL byte was read before any 0x1A.
  bool holds_nul() const { return holds_nul_; }
  // The input begins with the byte order mark of UTF-16 (16) or UTF-32 (32); 0 when not.
  unsigned wide_text() const { return wide_bits_; }

 private:
  void refill();
  // Reads on when the raw bytes are used up, keeping a last CR of a block
  // for the LF of the next; false when none are left.
  bool fill_raw();
  // The end in raw_ of the next slice to hand on, which ends inside no CR LF.
  std::size_t slice_end() const;
  // Decodes raw_[raw_at_, end) into decoded_ and moves on to `end`.
  std::string_view decode_to(std::size_t end);

  block_io::Source source_;
  std::size_t block_size_;
  std::size_t slice_size_;
  // Looks at a block just read (the last one when `last`) for a byte order
  // mark at the start; true when the input is to end here.
  bool binary_in(const unsigned char* data, std::size_t size, bool last);
  // Looks at a slice about to be handed on for a NUL byte before a 0x1A.
  void look_for_nul(const unsigned char* slice, std::size_t n);
  // What watch_for_binary() watches was found, and the input is to end.
  bool stop_for_binary();

  bool skip_mark_ = false;  // a byte order mark is still to be looked for
  bool stop_at_binary_ = false;
  bool holds_nul_ = false;
  unsigned wide_bits_ = 0;
  unsigned char head_[4] = {};  // the first bytes of the input, for the byte order mark
  std::size_t head_size_ = 0;
  bool head_known_ = false;  // they are all there, or the input is shorter
  bool exhausted_ = false;   // the source has given its last block
  bool marked_ = false;      // a 0x1A ended the input
  int error_ = 0;
  std::uint64_t read_total_ = 0;             // bytes the source has given
  std::uint64_t raw_origin_ = 0;             // where in the input raw_[0] stands
  std::optional<std::uint64_t> mark_at_;     // where the 0x1A that ended the input stands
  std::optional<std::uint64_t> known_size_;  // of a regular file, from where reading began
  // The bounds: raw_ points into the source's block, whose room byte before
  // it holds a CR kept from the block before, so raw_ holds at most
  // block_size_ + 1 bytes. A slice is at most slice_size_ bytes and the LF of
  // a CR at its end, so it decodes to at most slice_size_ + 1 bytes, and
  // decoded_ holds that and the codec's slack.
  unsigned char* raw_ = nullptr;
  std::size_t raw_size_ = 0;  // bytes in raw_
  std::size_t raw_at_ = 0;    // of which handed on
  std::unique_ptr<unsigned char[]> decoded_;
  std::string_view pending_;  // in decoded_
};

// Text written the DOS way to a sink of blocks: every LF as CR LF, nothing
// else changed.
class TextWriter {
 public:
  // Writes to descriptor `fd`, in writes of `block_size` bytes or more;
  // closes it at the end when `owned`.
  TextWriter(int fd, bool owned, std::size_t block_size = kBlockSize);
  // Writes with `write`, in blocks of `block_size` bytes or more.
  TextWriter(block_io::WriteFn write, std::size_t block_size);
  TextWriter(TextWriter&&) = delete;
  TextWriter& operator=(TextWriter&&) = delete;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  // Flushes and closes what is still open; errors here are lost, so callers
  // that care call close() first.
  ~TextWriter();

  // Writes text, LF turned into CR LF, in one pass into the block buffer.
  void write(std::string_view text);
  // Room for `n` bytes to be written unchanged, straight into the block
  // buffer (handed on first when too full); commit() then takes the bytes
  // up to `end`, which is at most `n` past the room's start.
  char* room(std::size_t n);
  void commit(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_);
    assert(used_ <= sink_.capacity());
  }

  // Writes everything buffered; false once any write has failed.
  bool flush();
  // Flushes and closes an owned descriptor; false when any write, or the
  // close, failed.
  bool close();
  // Ends the writer as close() does, but drops what is buffered instead of
  // writing it: the write function is not called again. For text that must
  // not reach its file any more.
  void abandon();
  // False once a write has failed.
  bool ok() const { return error() == 0; }
  // The system's error number of the first write, or close, that failed; 0
  // while none has.
  int error() const { return error_ != 0 ? error_ : sink_.error(); }

 private:
  // Hands on the block buffer's bytes and leaves it empty.
  void hand_over();

  // The bound: the sink's buffer holds capacity() bytes and kCodecSlack
  // behind them, for the vector stores past the end of what is kept;
  // used_ <= capacity() always. A room larger than the capacity grows the
  // buffer, once it is empty, to the room and a block. Every path that
  // puts bytes in (write, room and commit) hands the buffer on first when
  // what it adds would not fit.
  block_io::Sink sink_;
  int fd_ = -1;  // closed by close() when owned, else -1
  std::size_t block_size_;
  char* buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
  bool closed_ = false;
};

// Writes a whole message to a standard stream as text (LF as CR LF).
bool write_text(std::FILE* stream, std::string_view text);

}  // namespace textstream

#endif  // DOSTOOLS_COMMON_TEXTSTREAM_H
