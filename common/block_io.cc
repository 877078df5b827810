// SPDX-License-Identifier: MIT
#include "block_io.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace block_io {

// Each way out reports the bytes already in, so a failure after 300 of 500 bytes gives 300 with
// the error number. A filled buffer leaves `ended` false even if the input stops right there; the
// next call finds that out.
Moved read_full(int fd, unsigned char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
#ifdef _WIN32
    // The request is capped at 1 GiB because _read returns its count as an int; the loop fetches
    // the rest.
    int got = _read(fd, data + done, static_cast<unsigned>(std::min<std::size_t>(n - done, 1u << 30)));
#else
    ssize_t got = ::read(fd, data + done, n - done);
#endif
    if (got < 0 && errno == EINTR) continue;
    // An error of 0 means success to callers, so a failure that set no errno is given as EIO.
    if (got < 0) return {done, errno != 0 ? errno : EIO};
    if (got == 0) return {done, 0, true};
    done += static_cast<std::size_t>(got);
  }
  return {done, 0};
}

Moved write_all(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
#ifdef _WIN32
    int put = _write(fd, data + done, static_cast<unsigned>(std::min<std::size_t>(n - done, 1u << 30)));
#else
    ssize_t put = ::write(fd, data + done, n - done);
#endif
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return {done, errno != 0 ? errno : EIO};
    // Trying again after a write that took nothing might loop for ever.
    if (put == 0) return {done, EIO};
    done += static_cast<std::size_t>(put);
  }
  return {done, 0};
}

struct Source::State {
  ReadFn read;
  std::size_t block;
  std::function<void()> close;
  std::unique_ptr<unsigned char[]> bytes;  // the room byte, then a block
  bool ended = false;                      // the last block has been handed out
};

Source::Source(ReadFn read, std::size_t block, std::function<void()> close) : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.read = std::move(read);
  // With a block of 0 each read would give no bytes, which next() takes for the end.
  st.block = std::max<std::size_t>(block, 1);
  st.close = std::move(close);
  st.bytes.reset(new unsigned char[st.block + 1]);
}

Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;

Source::~Source() {
  // A moved-from Source has no state, so it does not run `close` again.
  if (state_ && state_->close) state_->close();
}

Source::Block Source::next() {
  State& st = *state_;
  unsigned char* data = st.bytes.get() + 1;
  if (st.ended) return {data, 0, true, 0};
  Moved got = st.read(data, st.block);
  assert(got.bytes <= st.block);
  // The input ended there, or the read failed.
  st.ended = got.bytes == 0 || got.error != 0 || got.ended;
  // Bytes read before a failure go out together with its error number.
  return {data, got.bytes, st.ended, got.error};
}

Sink::Sink(WriteFn write, std::size_t capacity, std::size_t slack)
    : write_(std::move(write)), capacity_(capacity), slack_(slack), buffer_(new char[capacity + slack]) {}

char* Sink::put(std::size_t used) {
  assert(used <= capacity_);
  if (error_ == 0 && used != 0) error_ = write_(buffer_.get(), used).error;
  return buffer_.get();
}

void Sink::grow(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // The capacity changes after the allocation, so a `new` that throws leaves buffer and capacity
  // in agreement.
  buffer_.reset(new char[capacity + slack_]);
  capacity_ = capacity;
}

}  // namespace block_io
