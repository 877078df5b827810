// SPDX-License-Identifier: MIT
// Blocks of a file, read or written either where they are used (inline) or
// on a thread of its own, with the same read or write function either way.
//
// A Source hands out the blocks that its read function fills; a Sink takes
// full blocks and hands them to its write function. On a thread, the blocks
// pass between the caller and the thread through one Handover, written once
// for both directions. Which mode pays is the caller's choice (policy.h).
// Errors come back as values: the operation that failed and the system's
// error number.
#ifndef DOSTOOLS_COMMON_BLOCK_IO_H
#define DOSTOOLS_COMMON_BLOCK_IO_H

#if defined(DOSTOOLS_AVX2_FILE)
#error "block_io.h is baseline code: a file of AVX2 kernels holds the kernels only"
#endif

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace block_io {

// A count of bytes moved, and the system's error number when the last call
// failed (0 when none did).
struct Moved {
  std::size_t bytes = 0;
  int error = 0;
  bool ended = false;  // a read met the end of the input after these bytes
};

// Reads until `n` bytes are in, the input ends or a read fails; a read that
// a signal interrupts is made again.
Moved read_full(int fd, unsigned char* data, std::size_t n);
// Writes all `n` bytes or fails; a write that a signal interrupts is made
// again, and a short one goes on with the rest.
Moved write_all(int fd, const char* data, std::size_t n);

// Reads up to `n` bytes into `data`: 0 only at the end of the input, and
// with an error number when a read failed (after the bytes it gives). A read
// function that has already met the end says so (`ended`), which saves the
// read that would find it again.
using ReadFn = std::function<Moved(unsigned char* data, std::size_t n)>;
// Writes all `n` bytes of `data`, or fails.
using WriteFn = std::function<Moved(const char* data, std::size_t n)>;

enum class Mode : unsigned char {
  Inline,  // each read or write is made by the caller, when it asks
  Thread,  // a thread of its own reads ahead or writes behind
};

// How a thread with nothing to do waits for the other side: it watches the
// other side's count for `watch` before it sleeps (a wake-up can cost more
// than that on a virtual machine). Zero: it sleeps at once.
struct WaitPolicy {
  std::chrono::microseconds watch{0};
};

class Handover;

// The blocks of one input. Each block has one byte of room before its data,
// which the caller may write (the text reader keeps a CR there that the
// block before ended with).
class Source {
 public:
  struct Block {
    unsigned char* data;  // the first byte read; data[-1] is the room byte
    std::size_t size;     // bytes read, at most a block
    bool last;            // no block follows: the end of the input, or a failure
    int error;            // the system's error number when the read failed, else 0
  };

  // Reads of `block` bytes with `read`. `close`, when given, runs once
  // every read is over, in the destructor (it closes what `read` reads).
  // A thread reads ahead only where `read` never waits for another program:
  // on a regular file, never on a pipe or a terminal, since the destructor
  // waits for a read under way.
  Source(ReadFn read, std::size_t block, Mode mode, WaitPolicy policy = {}, std::function<void()> close = {});
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;
  // Ends the thread first, then runs `close`.
  ~Source();

  // The next block; the block handed out before it is given back. After the
  // last block, an empty last block at once, as often as asked.
  Block next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The blocks of one output. The caller fills the buffer that buffer()
// gives, then hands it on with `put`, which returns the next buffer to fill.
class Sink {
 public:
  // Writes with `write`; buffers of `capacity` bytes and `slack` bytes
  // behind them, which the caller may write past what it keeps.
  Sink(WriteFn write, std::size_t capacity, std::size_t slack, Mode mode, WaitPolicy policy = {});
  Sink(Sink&&) noexcept;
  Sink& operator=(Sink&&) noexcept;
  // Waits for the writes under way; their errors are lost then, so callers
  // that care call finish() first.
  ~Sink();

  char* buffer();
  std::size_t capacity() const;
  // Hands on the first `used` bytes of buffer(), to be written in order
  // after every block before them; returns the buffer to fill next.
  char* put(std::size_t used);
  // Makes every buffer hold at least `capacity` bytes, once the blocks
  // under way are written; the bytes of buffer() are lost.
  void grow(std::size_t capacity);
  // Waits until every block handed on is written; the error number of the
  // first write that failed, 0 when none did. Later puts are not written
  // once one has failed.
  int finish();
  // The error number of the first write known to have failed, without
  // waiting: on a thread, a write under way may still fail.
  int error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace block_io

#endif  // DOSTOOLS_COMMON_BLOCK_IO_H
