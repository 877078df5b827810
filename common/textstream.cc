// SPDX-License-Identifier: MIT
#include "textstream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace textstream {

void set_binary_mode(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

bool enlarge_pipe(int fd) {
#if defined(__linux__) && defined(F_SETPIPE_SZ)
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) >= kPipeSize) return true;
  return fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize)) >= 0;
#else
  (void)fd;
  return false;
#endif
}

ReadSizes ReadSizes::for_block(std::size_t block) {
  block = block == 0 ? 1 : block;
  return {block, std::min(block, kDecodeSlice)};
}

namespace {

// Every read and write is made where it is used: a thread that read a file
// ahead or wrote behind gave wall time back only to a large file read into
// /dev/null on an idle machine, and cost more processor time than it saved
// everywhere (bench/RESULTS.md).
block_io::Source descriptor_source(int fd, bool owned, std::size_t block) {
  auto read = [fd](unsigned char* data, std::size_t n) { return block_io::read_full(fd, data, n); };
  std::function<void()> close;
  if (owned) {
    close = [fd] {
#ifdef _WIN32
      _close(fd);
#else
      ::close(fd);
#endif
    };
  }
  return block_io::Source(read, block, std::move(close));
}

}  // namespace

TextReader::TextReader(int fd, bool owned, ReadSizes sizes)
    : TextReader(descriptor_source(fd, owned, sizes.block), sizes.block, sizes.slice) {
  // A regular file tells how much of it stands after where reading began.
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && info.st_size >= at) known_size_ = static_cast<std::uint64_t>(info.st_size - at);
  }
}

TextReader::TextReader(block_io::Source source, std::size_t block, std::size_t slice)
    : source_(std::move(source)),
      block_size_(std::max<std::size_t>(block, 1)),
      slice_size_(std::max<std::size_t>(slice, 1)),
      decoded_(new unsigned char[slice_size_ + 1 + kCodecSlack]) {}

bool TextReader::fill_raw() {
  for (;;) {
    std::size_t left = raw_size_ - raw_at_;
    if (left > 1 || (left == 1 && (exhausted_ || raw_[raw_at_] != '\r'))) return true;
    if (exhausted_) return false;
    // A CR at the end of a block is read again with the byte after it, in
    // the room byte before the next block.
    unsigned char kept = left == 1 ? raw_[raw_at_] : 0;
    block_io::Source::Block block = source_.next();
    raw_ = block.data - left;
    if (left == 1) raw_[0] = kept;
    raw_size_ = left + block.size;
    if (binary_in(block.data, block.size, block.last)) {
      // Stopped: nothing of this block is handed on, and no block follows.
      raw_at_ = raw_size_;
      read_total_ += block.size;
      exhausted_ = true;
      return false;
    }
    raw_at_ = 0;
    raw_origin_ = read_total_ - left;
    read_total_ += block.size;
    assert(raw_size_ <= block_size_ + 1);
    if (block.last) {
      error_ = block.error;
      exhausted_ = true;
    }
    if (skip_mark_) {
      // The first block holds a whole mark unless the input is shorter.
      skip_mark_ = false;
      if (std::string_view(reinterpret_cast<const char*>(raw_), raw_size_).starts_with("\xef\xbb\xbf"))
        raw_at_ = 3;
    }
  }
}

bool TextReader::binary_in(const unsigned char* data, std::size_t size, bool last) {
  // The byte order mark first: UTF-16 text holds many NUL bytes.
  if (head_size_ < sizeof head_) {
    std::size_t take = std::min(size, sizeof head_ - head_size_);
    std::memcpy(head_ + head_size_, data, take);
    head_size_ += take;
    const bool whole = head_size_ == sizeof head_ || last;
    if (whole) {
      auto starts = [this](std::string_view mark) {
        return head_size_ >= mark.size() && std::memcmp(head_, mark.data(), mark.size()) == 0;
      };
      using namespace std::string_view_literals;
      if (starts("\xff\xfe\0\0"sv) || starts("\0\0\xfe\xff"sv)) {
        wide_bits_ = 32;
      } else if (starts("\xff\xfe"sv) || starts("\xfe\xff"sv)) {
        wide_bits_ = 16;
      }
    }
  }
  if (last) head_known_ = true;
  return stop_for_binary();
}

bool TextReader::stop_for_binary() {
  // A NUL byte in the first bytes may belong to a byte order mark that they
  // do not hold whole yet: the stop waits for it.
  head_known_ = head_known_ || head_size_ == sizeof head_;
  return stop_at_binary_ && head_known_ && (wide_bits_ != 0 || holds_nul_);
}

void TextReader::look_for_nul(const unsigned char* slice, std::size_t n) {
  if (holds_nul_) return;
  const void* nul = std::memchr(slice, 0, n);
  if (nul == nullptr) return;
  // Past a 0x1A it is no longer text.
  const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - slice);
  holds_nul_ = std::memchr(slice, kEndMark, at) == nullptr;
}

bool TextReader::text_after_end_mark() {
  if (!mark_at_) return false;
  auto text_in = [](const unsigned char* from, const unsigned char* to) {
    for (; from < to; ++from) {
      if (*from != kEndMark && *from != '\r' && *from != '\n') return true;
    }
    return false;
  };
  // What was read with the mark.
  const std::uint64_t after = *mark_at_ + 1;
  if (after < read_total_ && after >= raw_origin_) {
    if (text_in(raw_ + (after - raw_origin_), raw_ + raw_size_)) return true;
  }
  // The rest of a regular file, read on to its end; nothing else is read on.
  if (exhausted_ || !known_size_ || *known_size_ <= read_total_) return false;
  for (;;) {
    block_io::Source::Block block = source_.next();
    read_total_ += block.size;
    if (text_in(block.data, block.data + block.size)) return true;
    if (block.last) {
      exhausted_ = true;
      return false;
    }
  }
}

std::size_t TextReader::slice_end() const {
  std::size_t end = raw_at_ + std::min(slice_size_, raw_size_ - raw_at_);
  if (raw_[end - 1] == '\r') {
    if (end < raw_size_) {
      ++end;  // with the byte after it
    } else if (end - raw_at_ > 1 && !exhausted_) {
      --end;  // fill_raw keeps it for the next block
    }
  }
  return end;
}

std::string_view TextReader::decode_to(std::size_t end) {
  assert(end - raw_at_ <= slice_size_ + 1);
  Decoded decoded = best_codec().decode(raw_ + raw_at_, end - raw_at_, decoded_.get());
  if (decoded.ended) {
    marked_ = true;
    const void* mark = std::memchr(raw_ + raw_at_, kEndMark, end - raw_at_);
    mark_at_ = raw_origin_ + static_cast<std::uint64_t>(static_cast<const unsigned char*>(mark) - raw_);
  }
  raw_at_ = end;
  return {reinterpret_cast<const char*>(decoded_.get()), decoded.size};
}

void TextReader::refill() {
  // Slices that hold nothing but CR bytes decode to nothing: read on.
  while (!marked_ && fill_raw()) {
    std::string_view decoded = decode_to(slice_end());
    if (!decoded.empty()) {
      pending_ = decoded;
      return;
    }
  }
  pending_ = {};
}

TextBlock TextReader::next_text() {
  if (!pending_.empty()) return {next_slice(), LineEnd::Lf, {}};
  const Codec& codec = best_codec();
  while (!marked_ && fill_raw()) {
    std::size_t end = slice_end();
    const unsigned char* slice = raw_ + raw_at_;
    std::size_t n = end - raw_at_;
    assert(n <= slice_size_ + 1);
    // slice_end() cuts clean CR LF text only between pairs, as it never
    // ends a slice on a CR that a byte follows.
    Survey survey;
    // A slice that is clean CR LF text, or holds no CR, holds no NUL byte
    // and no 0x1A either; only a mixed one is looked at for them.
    Form form = codec.classify(slice, n, &survey);
    if (form == Form::Mixed) {
      look_for_nul(slice, n);
      if (stop_for_binary()) {
        // Stopped: nothing of it is handed on, and nothing more is read.
        raw_at_ = raw_size_;
        exhausted_ = true;
        break;
      }
    }
    if (form != Form::Mixed) {
      raw_at_ = end;
      std::string_view text(reinterpret_cast<const char*>(slice), n);
      if (form == Form::CrLf) return {text, LineEnd::CrLf, survey};
      return {text, LineEnd::Lf, {}};
    }
    std::string_view decoded = decode_to(end);
    if (!decoded.empty()) return {decoded, LineEnd::Lf, {}};
  }
  return {{}, LineEnd::Lf, {}};
}

namespace {

block_io::WriteFn descriptor_write(int fd) {
  return [fd](const char* data, std::size_t n) { return block_io::write_all(fd, data, n); };
}

}  // namespace

TextWriter::TextWriter(int fd, bool owned, std::size_t block_size) : TextWriter(descriptor_write(fd), block_size) {
  fd_ = owned ? fd : -1;
}

TextWriter::TextWriter(block_io::WriteFn write, std::size_t block_size)
    // Two bytes at least, the most that one byte of text encodes to.
    : sink_(std::move(write), std::max<std::size_t>(block_size, 2), kCodecSlack),
      block_size_(std::max<std::size_t>(block_size, 2)),
      buffer_(sink_.buffer()) {}

TextWriter::~TextWriter() {
  if (!closed_) close();
}

void TextWriter::hand_over() {
  buffer_ = sink_.put(used_);
  used_ = 0;
}

void TextWriter::write(std::string_view text) {
  used_ = encode_into(text, buffer_, used_, sink_.capacity(), [this](const char*, std::size_t n) {
    used_ = n;
    hand_over();
    return buffer_;
  });
  assert(used_ <= sink_.capacity());
}

char* TextWriter::room(std::size_t n) {
  if (n > sink_.capacity() - used_) {
    hand_over();
    if (n > sink_.capacity()) {
      // Grown to hold the room and a block, so that what follows is still
      // handed on in blocks; the buffer is empty now.
      sink_.grow(block_size_ + n);
      buffer_ = sink_.buffer();
    }
  }
  assert(n <= sink_.capacity() - used_);
  return buffer_ + used_;
}

bool TextWriter::flush() {
  if (closed_) return ok();
  hand_over();
  if (error_ == 0) error_ = sink_.error();
  return ok();
}

bool TextWriter::close() {
  if (closed_) return ok();
  flush();
  closed_ = true;
  if (fd_ >= 0) {
#ifdef _WIN32
    int closed = _close(fd_);
#else
    int closed = ::close(fd_);
#endif
    if (closed != 0 && errno != EINTR && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  return ok();
}

void TextWriter::abandon() {
  // Nothing is left to hand on, so closing writes nothing.
  used_ = 0;
  close();
}

bool write_text(std::FILE* stream, std::string_view text) {
  std::string out(2 * text.size() + kCodecSlack, '\0');
  std::size_t size = best_codec().encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                         reinterpret_cast<unsigned char*>(out.data()));
  return std::fwrite(out.data(), 1, size, stream) == size && std::fflush(stream) == 0;
}

}  // namespace textstream
