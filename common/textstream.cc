// SPDX-License-Identifier: MIT
#include "textstream.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <poll.h>
#include <unistd.h>
#define DOSTOOLS_READ_AHEAD 1
#endif

namespace textstream {

void set_binary_mode(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

bool enlarge_pipe(std::FILE* stream) {
#if defined(__linux__) && defined(F_SETPIPE_SZ)
  int fd = fileno(stream);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) >= kPipeSize) return true;
  return fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize)) >= 0;
#else
  (void)stream;
  return false;
#endif
}

namespace {

bool is_directory(std::FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Moved {
  std::size_t bytes;
  int error;  // the system's error number when the last call failed, else 0
};

// Reads until `n` bytes are in, the input ends or a read fails, as a stdio
// read would, but on the descriptor itself: a read that a signal interrupts
// is made again, and no byte waits in a buffer that another reader of the
// descriptor would miss.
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
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return {done, 0};
}

// Writes all `n` bytes, or fails: a write that a signal interrupts is made
// again, and a short one goes on with the rest.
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

}  // namespace

ReadSizes ReadSizes::for_block(std::size_t block) {
  block = block == 0 ? 1 : block;
  return {block, std::min(block, kDecodeSlice), std::min(2 * block, kReadAheadSize)};
}

#if defined(DOSTOOLS_READ_AHEAD)
// A short pause in a loop that waits for the other thread.
inline void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The processor that this thread runs on, or -1 where that is not known.
inline int this_cpu() {
#ifdef __linux__
  return sched_getcpu();
#else
  return -1;
#endif
}

// Moves this thread off processor `cpu`, which the other thread of a
// hand-over runs on too, when it may run elsewhere; afterwards it may run
// anywhere it could before. The system tends to keep two threads that wake
// each other on one processor, where neither works while the other does.
inline void move_off(int cpu) {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(static_cast<std::size_t>(cpu), &allowed) ||
      CPU_COUNT(&allowed) < 2) {
    return;
  }
  cpu_set_t others = allowed;
  CPU_CLR(static_cast<std::size_t>(cpu), &others);
  if (sched_setaffinity(0, sizeof others, &others) == 0) sched_setaffinity(0, sizeof allowed, &allowed);
#else
  (void)cpu;
#endif
}

// What two threads that hand blocks to each other wait with: side 0 is the
// thread that filters, side 1 the thread of its own that reads or writes.
// A thread that finds nothing to do watches the other's count for a moment
// before it sleeps: the other thread hands over a block every few tens of
// microseconds, and waking a thread that sleeps costs more than that on a
// virtual machine, where it takes a call to the host. It watches only while
// the other thread last ran on another processor: on the same one, watching
// would keep the other from running. And as the system tends to keep two
// such threads on one processor, side 1 can move off the other's now and
// then: where the two wait only for each other, as in reading a file ahead.
// Where side 1 also waits for another program at the end of a pipe, the
// system puts it beside that program, and moving it away costs more.
class Handover {
 public:
  // `move`: side 1 moves off side 0's processor when it finds them together.
  explicit Handover(bool move = false) : move_(move) {}

  // Waits on `side` until `ready()`: first by watching, then asleep, until
  // the other side wakes it.
  template <typename Ready>
  void wait_for(int side, Ready ready) {
    int here = this_cpu();
    if (ready()) {
      cpu_[side].store(here, std::memory_order_relaxed);
      return;
    }
    if (move_ && side == 1 && here >= 0 && here == cpu_[0].load(std::memory_order_relaxed) &&
        moves_++ % kMoveEvery == 0) {
      move_off(here);
      here = this_cpu();
    }
    cpu_[side].store(here, std::memory_order_relaxed);
    auto until = std::chrono::steady_clock::now() + kWatch;
    while (here >= 0 && cpu_[1 - side].load(std::memory_order_relaxed) != here &&
           std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 16; ++i) pause_a_moment();
      if (ready()) return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Set before the last look, and the other side changes its count before
    // it looks at this: one of the two sees the other.
    sleeps_[side].store(true);
    changed_.wait(lock, ready);
    sleeps_[side].store(false);
  }

  // Wakes `side` when it sleeps; called after the change it waits for.
  void wake(int side) {
    if (!sleeps_[side].load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }

 private:
  // How long a thread with nothing to do watches before it sleeps.
  static constexpr std::chrono::microseconds kWatch{100};
  // How many waits on the same processor as the other thread go by between
  // moves of the thread off it.
  static constexpr unsigned kMoveEvery = 4;
  bool move_;
  unsigned moves_ = 0;  // waits of side 1 on the other's processor

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> sleeps_[2] = {false, false};
  std::atomic<int> cpu_[2] = {-1, -1};  // where each side last waited
};

// Reads a regular file on a thread of its own, a few blocks ahead of the
// reader that decodes and hands them on (the taker): the system's copy of
// each read is then made while the blocks before it are worked on. Each
// block has one byte of room before its bytes, for a CR kept from the block
// before.
class ReadAhead {
 public:
  struct Block {
    unsigned char* data;  // its room byte; the bytes read follow it
    std::size_t size;     // bytes read
    bool last;            // no block follows: the end of the file, or a read error
    int error;            // the system's error number when the read failed, else 0
    // The form of the bytes read, as classify() finds it: CrLf when each
    // pair is whole, with none cut by either edge, and there is no 0x1A.
    Form form;
  };

  // Reads of `block_size` bytes each, into blocks of its own. A pipe's
  // reads can wait for its writer for ever, so for a pipe (`may_wait`) the
  // thread waits for bytes in poll(), which the reader's end stops.
  ReadAhead(int fd, std::size_t block_size, bool may_wait)
      : fd_(fd), block_size_(block_size), handover_(!may_wait) {
    for (auto& slot : slots_) slot.bytes.reset(new unsigned char[block_size_ + 1]);
    if (may_wait) {
      if (::pipe(stop_pipe_) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
      for (int end : stop_pipe_) fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    try {
      thread_ = std::thread([this] { run(); });
    } catch (...) {
      close_stop_pipe();
      throw;
    }
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() {
    stop_.store(true);
    handover_.wake(kAhead);
    if (stop_pipe_[1] >= 0) {
      const char stop = 0;
      while (::write(stop_pipe_[1], &stop, 1) < 0 && errno == EINTR) {
      }
    }
    thread_.join();
    close_stop_pipe();
  }

  // The next block, once it is read; the one before it is given back for
  // reading into. A block after the last one has size 0.
  Block next() {
    std::size_t head = head_.load(std::memory_order_relaxed);
    if (taken_) {
      head_.store(++head);
      taken_ = false;
      handover_.wake(kAhead);
    }
    handover_.wait_for(kTaker, [&] { return tail_.load() != head; });
    Slot& slot = slots_[head % kSlots];
    taken_ = true;
    return {slot.bytes.get(), slot.size, slot.size < block_size_, slot.error, slot.form};
  }

 private:
  // One block for the taker and one being read: a third gained nothing,
  // once neither thread sleeps between blocks.
  static constexpr std::size_t kSlots = 2;
  // The sides of the hand-over: the reader that takes the blocks, and the
  // thread that reads them ahead.
  static constexpr int kTaker = 0;
  static constexpr int kAhead = 1;
  struct Slot {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    int error = 0;
    Form form = Form::Mixed;
  };

  void run() {
    for (std::size_t tail = 0;; ++tail) {
      // A slot is free when the taker holds none of the blocks in it.
      handover_.wait_for(kAhead, [&] { return stop_.load() || tail - head_.load() < kSlots; });
      if (stop_.load()) return;
      Slot& slot = slots_[tail % kSlots];
      slot.size = 0;
      slot.error = 0;
      // Filled whole, as a stdio read would be: a short block is the last.
      while (slot.size < block_size_) {
        if (stop_pipe_[0] >= 0 && !bytes_come()) return;
        ssize_t got = ::read(fd_, slot.bytes.get() + 1 + slot.size, block_size_ - slot.size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) slot.error = errno;
        if (got <= 0) break;
        slot.size += static_cast<std::size_t>(got);
      }
      // Classified here, where the bytes are still in this processor's
      // cache, so that the taker only filters them.
      slot.form = slot.size == 0 ? Form::Mixed : best_codec().classify(slot.bytes.get() + 1, slot.size);
      bool last = slot.size < block_size_;
      tail_.store(tail + 1);
      handover_.wake(kTaker);
      if (last) return;
    }
  }

  // Waits until the pipe has bytes or its writer is gone; false when the
  // reader ends first.
  bool bytes_come() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) >= 0) return fds[1].revents == 0;
      if (errno != EINTR) return true;  // the read tells what is wrong
    }
  }

  void close_stop_pipe() {
    for (int& end : stop_pipe_) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }

  int fd_;
  std::size_t block_size_;
  int stop_pipe_[2] = {-1, -1};  // for a pipe: written when the reader ends
  Slot slots_[kSlots];
  Handover handover_;
  std::atomic<std::size_t> head_{0};  // the oldest block read and not given back
  std::atomic<std::size_t> tail_{0};  // blocks read so far
  bool taken_ = false;                // the taker holds the block at head_ (the taker's own)
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Writes a writer's full blocks on a thread of its own, one at a time, while
// the writer fills another: the system's copy of a write into a pipe or a
// file, and the wake-up of the program that reads the pipe, are then made
// while the next block is filtered.
class WriteBehind {
 public:
  explicit WriteBehind(int fd) : fd_(fd) {
    thread_ = std::thread([this] { run(); });
  }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind() {
    wait_until_written();
    stop_.store(true);
    handover_.wake(kBehind);
    thread_.join();
  }

  // Waits until the block handed over last is written; the error number of
  // the first write that failed, 0 while none has.
  int wait_until_written() {
    handover_.wait_for(kFiller, [&] { return !busy_.load(); });
    return error_;
  }

  // Hands over `data` to be written, once the block before is written; the
  // bytes must stay as they are until wait_until_written() returns.
  void hand_over(const char* data, std::size_t n) {
    data_ = data;
    size_ = n;
    busy_.store(true);
    handover_.wake(kBehind);
  }

 private:
  // The sides of the hand-over: the writer that fills the blocks, and the
  // thread that writes them.
  static constexpr int kFiller = 0;
  static constexpr int kBehind = 1;

  void run() {
    for (;;) {
      handover_.wait_for(kBehind, [&] { return busy_.load() || stop_.load(); });
      if (!busy_.load()) return;
      if (error_ == 0) error_ = write_all(fd_, data_, size_).error;
      busy_.store(false);
      handover_.wake(kFiller);
    }
  }

  int fd_;
  Handover handover_;
  // The block handed over, and the errno value of the first write that
  // failed; the filler sets the one and reads the other only while no block
  // is being written.
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  int error_ = 0;
  std::atomic<bool> busy_{false};  // a block is handed over and not yet written
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
#else
class ReadAhead {};
class WriteBehind {};
#endif

TextReader::TextReader(std::FILE* stream, bool owned, ReadSizes sizes)
    : stream_(stream),
      owned_(owned),
      block_size_(std::max<std::size_t>(sizes.block, 1)),
      slice_size_(std::max<std::size_t>(sizes.slice, 1)),
      ahead_size_(std::max<std::size_t>(sizes.ahead, 1)),
      raw_(new unsigned char[block_size_ + 1]),
      raw_data_(raw_.get()),
      decoded_(new unsigned char[slice_size_ + 1 + kCodecSlack]) {}

TextReader::TextReader(TextReader&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      owned_(other.owned_),
      exhausted_(other.exhausted_),
      marked_(other.marked_),
      failed_(other.failed_),
      error_(other.error_),
      block_size_(other.block_size_),
      slice_size_(other.slice_size_),
      ahead_size_(other.ahead_size_),
      raw_(std::move(other.raw_)),
      raw_data_(other.raw_data_),
      ahead_(std::move(other.ahead_)),
      started_(other.started_),
      pipe_ahead_(other.pipe_ahead_),
      block_form_(other.block_form_),
      raw_size_(other.raw_size_),
      raw_at_(other.raw_at_),
      decoded_(std::move(other.decoded_)),
      pending_(std::exchange(other.pending_, {})) {}

TextReader::~TextReader() {
  ahead_.reset();  // before the stream it reads is closed
  if (stream_ != nullptr && owned_) std::fclose(stream_);
}

OpenedReader TextReader::open(const std::string& path, std::size_t block_size) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    int error = errno;
    // Some hosts refuse to open a directory at all; it is still a directory.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {OpenStatus::Directory, {}};
    return {error == ENOENT || error == ENOTDIR ? OpenStatus::Missing : OpenStatus::Failed, {}};
  }
  if (is_directory(stream)) {
    std::fclose(stream);
    return {OpenStatus::Directory, {}};
  }
  return {OpenStatus::Opened, std::optional<TextReader>(std::in_place, stream, true, block_size)};
}

void TextReader::start() {
  started_ = true;
#if defined(DOSTOOLS_READ_AHEAD)
  // A regular file of more than a block, and a pipe once it has given a
  // whole block: a small input costs no thread at all. A terminal is read
  // here, a line at a time as it comes.
  struct stat info {};
  int fd = fileno(stream_);
  if (fd < 0 || fstat(fd, &info) != 0) return;
  if (S_ISFIFO(info.st_mode)) {
    // Every read is made on the descriptor, so the thread can take over
    // from the first block with no byte left behind.
    pipe_ahead_ = true;
    return;
  }
  if (!S_ISREG(info.st_mode)) return;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || info.st_size - at <= static_cast<off_t>(block_size_)) return;
  read_ahead(false);
#endif
}

void TextReader::read_ahead(bool may_wait) {
#if defined(DOSTOOLS_READ_AHEAD)
  try {
    ahead_ = std::make_unique<ReadAhead>(fileno(stream_), ahead_size_, may_wait);
  } catch (const std::exception&) {
    // No thread, no memory for its blocks, or no pipe to stop it: the
    // reads are made here, as for any other stream.
  }
#else
  (void)may_wait;
#endif
}

bool TextReader::fill_raw() {
  if (!started_) start();
  for (;;) {
    std::size_t left = raw_size_ - raw_at_;
    if (left > 1 || (left == 1 && (exhausted_ || raw_data_[raw_at_] != '\r'))) return true;
    if (exhausted_) return false;
    std::size_t got;
#if defined(DOSTOOLS_READ_AHEAD)
    if (ahead_) {
      unsigned char kept = left == 1 ? raw_data_[raw_at_] : 0;
      ReadAhead::Block block = ahead_->next();
      // A CR at the end of a read is read again with the byte after it.
      raw_data_ = block.data + 1 - left;
      if (left == 1) raw_data_[0] = kept;
      got = block.size;
      raw_size_ = left + got;
      raw_at_ = 0;
      // A CR kept from the block before is no part of the form found: its
      // pair is cut, or it is a lone CR.
      block_form_ = left == 0 ? block.form : Form::Mixed;
      assert(raw_size_ <= ahead_size_ + 1);
      if (block.last) {
        if (block.error != 0) {
          error_ = block.error;
          failed_ = true;
        }
        exhausted_ = true;
      }
      continue;
    }
#endif
    // A CR at the end of a read is read again with the byte after it.
    if (left == 1) raw_[0] = raw_data_[raw_at_];
    raw_data_ = raw_.get();
    block_form_ = Form::Mixed;
    Moved read = read_full(fileno(stream_), raw_.get() + left, block_size_);
    got = read.bytes;
    raw_size_ = left + got;
    raw_at_ = 0;
    assert(raw_size_ <= block_size_ + 1);
    if (got < block_size_) {
      if (read.error != 0) {
        error_ = read.error;
        failed_ = true;
      }
      exhausted_ = true;  // end of file or read error: nothing more comes either way
    } else if (pipe_ahead_) {
      pipe_ahead_ = false;
      read_ahead(true);
    }
  }
}

std::size_t TextReader::slice_end() const {
  std::size_t end = raw_at_ + std::min(slice_size_, raw_size_ - raw_at_);
  if (raw_data_[end - 1] == '\r') {
    if (end < raw_size_) {
      ++end;  // with the byte after it
    } else if (end - raw_at_ > 1 && !exhausted_) {
      --end;  // fill_raw keeps it for the next read
    }
  }
  return end;
}

void TextReader::refill() {
  const Codec& codec = best_codec();
  // Slices that hold nothing but CR bytes decode to nothing: read on.
  while (!marked_ && fill_raw()) {
    std::size_t end = slice_end();
    assert(end - raw_at_ <= slice_size_ + 1);
    Decoded decoded = codec.decode(raw_data_ + raw_at_, end - raw_at_, decoded_.get());
    raw_at_ = end;
    if (decoded.ended) marked_ = true;
    if (decoded.size != 0) {
      pending_ = std::string_view(reinterpret_cast<const char*>(decoded_.get()), decoded.size);
      return;
    }
  }
  pending_ = {};
}

TextBlock TextReader::next_text() {
  if (!pending_.empty()) return {next_slice(), LineEnd::Lf};
  const Codec& codec = best_codec();
  while (!marked_ && fill_raw()) {
    std::size_t end = slice_end();
    const unsigned char* slice = raw_data_ + raw_at_;
    std::size_t n = end - raw_at_;
    assert(n <= slice_size_ + 1);
    raw_at_ = end;
    // Each slice of a block of one form has that form: slice_end() cuts a
    // clean block only between pairs, as it never ends a slice on a CR
    // that a byte follows.
    Form form = block_form_ == Form::Mixed ? codec.classify(slice, n) : block_form_;
    if (form != Form::Mixed) {
      return {std::string_view(reinterpret_cast<const char*>(slice), n),
              form == Form::CrLf ? LineEnd::CrLf : LineEnd::Lf};
    }
    Decoded decoded = codec.decode(slice, n, decoded_.get());
    if (decoded.ended) marked_ = true;
    if (decoded.size != 0) {
      return {std::string_view(reinterpret_cast<const char*>(decoded_.get()), decoded.size), LineEnd::Lf};
    }
  }
  return {{}, LineEnd::Lf};
}

LineResult read_line(TextReader& reader, std::string& line) { return read_line_from(reader, line); }

TextWriter::TextWriter(std::FILE* stream, bool owned, std::size_t block_size)
    : stream_(stream),
      fd_(fileno(stream)),
      owned_(owned),
      // Two bytes at least, the most that one byte of text encodes to.
      block_size_(std::max<std::size_t>(block_size, 2)),
      capacity_(block_size_),
      buffer_(new char[capacity_ + kCodecSlack]) {}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      fd_(other.fd_),
      owned_(other.owned_),
      ok_(other.ok_),
      error_(other.error_),
      block_size_(other.block_size_),
      used_(std::exchange(other.used_, 0)),
      capacity_(other.capacity_),
      buffer_(std::move(other.buffer_)),
      behind_tried_(other.behind_tried_),
      behind_(std::move(other.behind_)),
      spare_(std::move(other.spare_)) {}

TextWriter::~TextWriter() {
  if (stream_ != nullptr) close();
}

void TextWriter::fail(int error) {
  if (ok_) error_ = error;
  ok_ = false;
}

void TextWriter::start_behind() {
  behind_tried_ = true;
#if defined(DOSTOOLS_READ_AHEAD)
  // Only where a write costs a copy: into a pipe or a file, not a device
  // such as /dev/null or a terminal.
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode))) return;
  try {
    spare_.reset(new char[capacity_ + kCodecSlack]);
    behind_ = std::make_unique<WriteBehind>(fd_);
  } catch (const std::exception&) {
    // No thread, or no memory for a second block: the writes are made here.
    spare_.reset();
  }
#endif
}

void TextWriter::hand_over() {
  if (!behind_tried_) start_behind();
#if defined(DOSTOOLS_READ_AHEAD)
  if (behind_) {
    if (int error = behind_->wait_until_written(); error != 0) fail(error);
    if (ok_ && used_ != 0) {
      behind_->hand_over(buffer_.get(), used_);
      // The two buffers have the same capacity.
      std::swap(buffer_, spare_);
    }
    used_ = 0;
    return;
  }
#endif
  write_out(buffer_.get(), used_);
  used_ = 0;
}

bool TextWriter::written_behind() {
#if defined(DOSTOOLS_READ_AHEAD)
  if (behind_) {
    if (int error = behind_->wait_until_written(); error != 0) fail(error);
  }
#endif
  return ok_;
}

std::optional<TextWriter> TextWriter::create(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) return std::nullopt;
  return std::optional<TextWriter>(std::in_place, stream, true);
}

void TextWriter::write(std::string_view text) {
  used_ = encode_into(text, buffer_.get(), used_, capacity_, [this](const char*, std::size_t n) {
    used_ = n;
    hand_over();
    return buffer_.get();
  });
  assert(used_ <= capacity_);
}

char* TextWriter::room(std::size_t n) {
  if (n > capacity_ - used_) {
    hand_over();
    if (n > capacity_) {
      // Both buffers are empty now: grown to hold the room and a block, so
      // that what follows is still handed on in blocks.
      written_behind();
      std::size_t capacity = block_size_ + n;
      std::unique_ptr<char[]> bigger(new char[capacity + kCodecSlack]);
      if (spare_) spare_.reset(new char[capacity + kCodecSlack]);
      buffer_ = std::move(bigger);
      capacity_ = capacity;
    }
  }
  assert(n <= capacity_ - used_);
  return buffer_.get() + used_;
}

void TextWriter::write_out(const char* data, std::size_t n) {
  if (!ok_ || n == 0) return;
  if (int error = write_all(fd_, data, n).error; error != 0) fail(error);
}

void TextWriter::put_slow(const char* data, std::size_t n) {
  hand_over();
  if (n > capacity_) {
    // Written here, after the blocks before it.
    if (written_behind()) write_out(data, n);
    return;
  }
  std::memcpy(buffer_.get(), data, n);
  used_ = n;
}

bool TextWriter::flush() {
  if (stream_ == nullptr) return ok_;
  if (behind_) {
    hand_over();
    written_behind();
  } else {
    // Output that never filled a block starts no thread.
    write_out(buffer_.get(), used_);
    used_ = 0;
  }
  return ok_;
}

bool TextWriter::close() {
  if (stream_ == nullptr) return ok_;
  flush();
  // The thread that writes behind ends before the descriptor it writes to
  // is closed.
  behind_.reset();
  if (owned_ && std::fclose(stream_) != 0) fail(errno);
  stream_ = nullptr;
  return ok_;
}

bool write_text(std::FILE* stream, std::string_view text) {
  std::string out(2 * text.size() + kCodecSlack, '\0');
  std::size_t size = best_codec().encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                         reinterpret_cast<unsigned char*>(out.data()));
  return std::fwrite(out.data(), 1, size, stream) == size && std::fflush(stream) == 0;
}

}  // namespace textstream
