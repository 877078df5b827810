// SPDX-License-Identifier: MIT
#include "block_io.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace block_io {

Moved read_full(int fd, unsigned char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
#ifdef _WIN32
    int got = _read(fd, data + done, static_cast<unsigned>(std::min<std::size_t>(n - done, 1u << 30)));
#else
    ssize_t got = ::read(fd, data + done, n - done);
#endif
    if (got < 0 && errno == EINTR) continue;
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
    if (put == 0) return {done, EIO};
    done += static_cast<std::size_t>(put);
  }
  return {done, 0};
}

// The one way blocks pass between the caller and a thread of its own, in
// either direction. Two slots go round between a producer, which fills a
// slot, and a consumer, which empties it; slot k is slot k % 2.
//
// The protocol: `produced_` and `consumed_` count the slots filled and
// emptied. The producer may fill slot `produced_` while produced_ -
// consumed_ < 2, and the consumer may empty slot `consumed_` while consumed_
// < produced_. Each side changes only its own count, and only once it is
// done with the slot; the other side loads that count before it touches the
// slot, so the store and the load order the slot's bytes between the two.
// A side that cannot go on sleeps on `changed_` under `mutex_`; a side that
// changes its count takes `mutex_` before it notifies, so a sleeper has
// either seen the change or is asleep and is woken: no wake-up is lost.
// stop() ends every wait.
// A short pause in a loop that watches the other side's count.
inline void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class Handover {
 public:
  explicit Handover(WaitPolicy policy) : policy_(policy) {}

  // Producer: waits for a free slot, the one at produced(); false once stopped.
  bool wait_free() {
    wait([&] { return produced_.load() - consumed_.load() < 2; });
    return !stopped_.load();
  }
  // Producer: the slot at produced() is full.
  void produce() { advance(produced_); }
  // Producer: waits until every full slot has been emptied.
  void wait_drained() {
    wait([&] { return consumed_.load() == produced_.load(); });
  }
  // Consumer: waits for a full slot, the one at consumed(); false when
  // stopped with none full.
  bool wait_full() {
    wait([&] { return consumed_.load() < produced_.load(); });
    return consumed_.load() < produced_.load();
  }
  // Consumer: the slot at consumed() is empty again.
  void consume() { advance(consumed_); }

  std::size_t produced() const { return produced_.load(); }
  std::size_t consumed() const { return consumed_.load(); }

  void stop() {
    stopped_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }

 private:
  template <typename Ready>
  void wait(Ready ready) {
    if (ready() || stopped_.load()) return;
    if (policy_.watch.count() > 0) {
      auto until = std::chrono::steady_clock::now() + policy_.watch;
      do {
        for (int i = 0; i < 16; ++i) pause_a_moment();
        if (ready() || stopped_.load()) return;
      } while (std::chrono::steady_clock::now() < until);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ready() || stopped_.load(); });
  }

  void advance(std::atomic<std::size_t>& count) {
    count.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }

  WaitPolicy policy_;
  std::atomic<std::size_t> produced_{0};
  std::atomic<std::size_t> consumed_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

namespace {

// A block's bytes with the room byte before them.
struct Slot {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  int error = 0;
};

}  // namespace

struct Source::State {
  ReadFn read;
  std::size_t block;
  std::function<void()> close;
  Slot slots[2];                   // one inline; both when a thread reads ahead
  bool lasts[2] = {false, false};  // whether the block in each slot is the last
  bool holding = false;            // the caller has the block at handover.consumed() (on a thread)
  bool ended = false;              // the last block has been handed out
  std::unique_ptr<Handover> handover;
  std::thread thread;

  // Fills `slot` with one call of the read function; true when it is the
  // last block: the input ended there, or the read failed.
  bool fill(Slot& slot) {
    Moved got = read(slot.bytes.get() + 1, block);
    slot.size = got.bytes;
    slot.error = got.error;
    return got.bytes == 0 || got.error != 0 || got.ended;
  }

  void read_ahead() {
    for (;;) {
      if (!handover->wait_free()) return;
      Slot& slot = slots[handover->produced() % 2];
      bool last = fill(slot);
      lasts[handover->produced() % 2] = last;
      handover->produce();
      if (last) return;
    }
  }
};

Source::Source(ReadFn read, std::size_t block, Mode mode, WaitPolicy policy, std::function<void()> close)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.read = std::move(read);
  st.block = std::max<std::size_t>(block, 1);
  st.close = std::move(close);
  st.slots[0].bytes.reset(new unsigned char[st.block + 1]);
  if (mode == Mode::Thread) {
    try {
      st.slots[1].bytes.reset(new unsigned char[st.block + 1]);
      st.handover = std::make_unique<Handover>(policy);
      st.thread = std::thread([&st] { st.read_ahead(); });
    } catch (const std::exception&) {
      // No memory for a second block, or no thread: the reads are made inline.
      st.slots[1].bytes.reset();
      st.handover.reset();
    }
  }
}

Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;

Source::~Source() {
  if (!state_) return;
  if (state_->thread.joinable()) {
    state_->handover->stop();
    state_->thread.join();
  }
  if (state_->close) state_->close();
}

Source::Block Source::next() {
  State& st = *state_;
  if (st.ended) return {st.slots[0].bytes.get() + 1, 0, true, 0};
  Slot* slot = &st.slots[0];
  if (st.handover) {
    if (st.holding) st.handover->consume();
    st.handover->wait_full();
    std::size_t at = st.handover->consumed() % 2;
    slot = &st.slots[at];
    st.ended = st.lasts[at];
    st.holding = true;
  } else {
    st.ended = st.fill(*slot);
  }
  assert(slot->size <= st.block);
  return {slot->bytes.get() + 1, slot->size, st.ended, slot->error};
}

struct Sink::State {
  WriteFn write;
  std::size_t capacity;
  std::size_t slack;
  std::unique_ptr<char[]> buffers[2];  // one inline; both when a thread writes behind
  std::atomic<int> error{0};           // of the first write that failed
  std::unique_ptr<Handover> handover;
  std::thread thread;
  std::size_t sizes[2] = {0, 0};

  void write_behind() {
    while (handover->wait_full()) {
      std::size_t at = handover->consumed() % 2;
      if (error.load() == 0) error.store(write(buffers[at].get(), sizes[at]).error);
      handover->consume();
    }
  }

  void end_thread() {
    if (!thread.joinable()) return;
    handover->wait_drained();
    handover->stop();
    thread.join();
  }
};

Sink::Sink(WriteFn write, std::size_t capacity, std::size_t slack, Mode mode, WaitPolicy policy)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.write = std::move(write);
  st.capacity = capacity;
  st.slack = slack;
  st.buffers[0].reset(new char[capacity + slack]);
  if (mode == Mode::Thread) {
    try {
      st.buffers[1].reset(new char[capacity + slack]);
      st.handover = std::make_unique<Handover>(policy);
      st.thread = std::thread([&st] { st.write_behind(); });
    } catch (const std::exception&) {
      // No memory for a second buffer, or no thread: the writes are made inline.
      st.buffers[1].reset();
      st.handover.reset();
    }
  }
}

Sink::Sink(Sink&&) noexcept = default;
Sink& Sink::operator=(Sink&&) noexcept = default;

Sink::~Sink() {
  if (state_) state_->end_thread();
}

char* Sink::buffer() {
  State& st = *state_;
  return st.buffers[st.handover ? st.handover->produced() % 2 : 0].get();
}

std::size_t Sink::capacity() const { return state_->capacity; }

char* Sink::put(std::size_t used) {
  State& st = *state_;
  assert(used <= st.capacity);
  if (!st.handover) {
    if (st.error.load() == 0 && used != 0) st.error.store(st.write(st.buffers[0].get(), used).error);
    return st.buffers[0].get();
  }
  if (used != 0) {
    st.sizes[st.handover->produced() % 2] = used;
    st.handover->produce();
    st.handover->wait_free();
  }
  return buffer();
}

void Sink::grow(std::size_t capacity) {
  State& st = *state_;
  if (capacity <= st.capacity) return;
  if (st.handover) st.handover->wait_drained();
  for (auto& buffer : st.buffers) {
    if (buffer) buffer.reset(new char[capacity + st.slack]);
  }
  st.capacity = capacity;
}

int Sink::finish() {
  State& st = *state_;
  if (st.handover) st.handover->wait_drained();
  return st.error.load();
}

int Sink::error() const { return state_->error.load(); }

}  // namespace block_io
