// SPDX-License-Identifier: MIT
// Blocks of a file, read or written where they are used, with a read or a
// write function that the caller gives.
//
// A Source hands out the blocks that its read function fills; a Sink takes
// full blocks and hands them to its write function. Errors come back as
// values: the operation that failed and the system's error number.
#ifndef DOSTOOLS_COMMON_BLOCK_IO_H
#define DOSTOOLS_COMMON_BLOCK_IO_H

#if defined(DOSTOOLS_AVX2_FILE)
#error "block_io.h is baseline code: a file of AVX2 kernels holds the kernels only"
#endif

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

// The blocks of one input, each read when it is asked for. Each block has
// one byte of room before its data, which the caller may write (the text
// reader keeps a CR there that the block before ended with).
class Source {
 public:
  struct Block {
    unsigned char* data;  // the first byte read; data[-1] is the room byte
    std::size_t size;     // bytes read, at most a block
    bool last;            // no block follows: the end of the input, or a failure
    int error;            // the system's error number when the read failed, else 0
  };

  // Reads of `block` bytes with `read`. `close`, when given, runs once, in
  // the destructor (it closes what `read` reads).
  Source(ReadFn read, std::size_t block, std::function<void()> close = {});
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;
  ~Source();

  // The next block; the block handed out before it is given back. After the
  // last block, an empty last block at once, as often as asked.
  Block next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The blocks of one output. The caller fills the buffer that buffer()
// gives, then hands it on with `put`, which writes it and returns the
// buffer to fill next.
class Sink {
 public:
  // Writes with `write`; a buffer of `capacity` bytes and `slack` bytes
  // behind it, which the caller may write past what it keeps.
  Sink(WriteFn write, std::size_t capacity, std::size_t slack);

  char* buffer() { return buffer_.get(); }
  std::size_t capacity() const { return capacity_; }
  // Writes the first `used` bytes of buffer(), after every block before
  // them; returns the buffer to fill next. Once a write has failed, later
  // puts write nothing.
  char* put(std::size_t used);
  // Makes the buffer hold at least `capacity` bytes; its bytes are lost.
  void grow(std::size_t capacity);
  // The error number of the first write that failed, 0 while none has.
  int error() const { return error_; }

 private:
  WriteFn write_;
  std::size_t capacity_;
  std::size_t slack_;
  std::unique_ptr<char[]> buffer_;
  int error_ = 0;
};

}  // namespace block_io

#endif  // DOSTOOLS_COMMON_BLOCK_IO_H
