// SPDX-License-Identifier: MIT
#include "textstream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __linux__
#include <fcntl.h>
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

}  // namespace

TextReader::TextReader(std::FILE* stream, bool owned, std::size_t block_size)
    : stream_(stream),
      owned_(owned),
      block_size_(block_size == 0 ? 1 : block_size),
      slice_size_(std::min(block_size_, kDecodeSlice)),
      raw_(new unsigned char[block_size_ + 1]),
      decoded_(new unsigned char[slice_size_ + 1 + kCodecSlack]) {}

TextReader::TextReader(TextReader&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      owned_(other.owned_),
      exhausted_(other.exhausted_),
      marked_(other.marked_),
      failed_(other.failed_),
      block_size_(other.block_size_),
      slice_size_(other.slice_size_),
      raw_(std::move(other.raw_)),
      raw_size_(other.raw_size_),
      raw_at_(other.raw_at_),
      decoded_(std::move(other.decoded_)),
      pending_(std::exchange(other.pending_, {})) {}

TextReader::~TextReader() {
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

bool TextReader::fill_raw() {
  for (;;) {
    std::size_t left = raw_size_ - raw_at_;
    if (left > 1 || (left == 1 && (exhausted_ || raw_[raw_at_] != '\r'))) return true;
    if (exhausted_) return false;
    // A CR at the end of a read is read again with the byte after it.
    if (left == 1) raw_[0] = raw_[raw_at_];
    std::size_t got = std::fread(raw_.get() + left, 1, block_size_, stream_);
    raw_size_ = left + got;
    raw_at_ = 0;
    if (got < block_size_) {
      if (std::ferror(stream_)) failed_ = true;
      exhausted_ = true;  // end of file or read error: nothing more comes either way
    }
  }
}

std::size_t TextReader::slice_end() const {
  std::size_t end = raw_at_ + std::min(slice_size_, raw_size_ - raw_at_);
  if (raw_[end - 1] == '\r') {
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
    Decoded decoded = codec.decode(raw_.get() + raw_at_, end - raw_at_, decoded_.get());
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
    const unsigned char* slice = raw_.get() + raw_at_;
    std::size_t n = end - raw_at_;
    raw_at_ = end;
    Form form = codec.classify(slice, n);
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

TextWriter::TextWriter(std::FILE* stream, bool owned)
    : stream_(stream), owned_(owned), capacity_(kBlockSize), buffer_(new char[capacity_ + kCodecSlack]) {
  // This writer buffers in large blocks itself.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      owned_(other.owned_),
      ok_(other.ok_),
      used_(std::exchange(other.used_, 0)),
      capacity_(other.capacity_),
      buffer_(std::move(other.buffer_)) {}

TextWriter::~TextWriter() {
  if (stream_ != nullptr) close();
}

std::optional<TextWriter> TextWriter::create(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) return std::nullopt;
  return std::optional<TextWriter>(std::in_place, stream, true);
}

void TextWriter::write(std::string_view text) {
  used_ = encode_into(text, buffer_.get(), used_, kBlockSize,
                      [this](const char* data, std::size_t n) { write_out(data, n); });
}

char* TextWriter::room(std::size_t n) {
  if (n > capacity_ - used_) {
    // Grown once to hold kBlockSize bytes and a room, so that it is handed
    // on in blocks of kBlockSize bytes or more.
    if (capacity_ < kBlockSize + n) {
      std::size_t capacity = kBlockSize + n;
      std::unique_ptr<char[]> bigger(new char[capacity + kCodecSlack]);
      std::memcpy(bigger.get(), buffer_.get(), used_);
      buffer_ = std::move(bigger);
      capacity_ = capacity;
    }
    if (n > capacity_ - used_) {
      write_out(buffer_.get(), used_);
      used_ = 0;
    }
  }
  return buffer_.get() + used_;
}

void TextWriter::write_out(const char* data, std::size_t n) {
  if (!ok_ || n == 0) return;
  if (std::fwrite(data, 1, n, stream_) != n) ok_ = false;
}

void TextWriter::put_slow(const char* data, std::size_t n) {
  write_out(buffer_.get(), used_);
  used_ = 0;
  if (n >= kBlockSize) {
    write_out(data, n);
    return;
  }
  std::memcpy(buffer_.get(), data, n);
  used_ = n;
}

bool TextWriter::flush() {
  if (stream_ == nullptr) return ok_;
  write_out(buffer_.get(), used_);
  used_ = 0;
  if (std::fflush(stream_) != 0) ok_ = false;
  return ok_;
}

bool TextWriter::close() {
  if (stream_ == nullptr) return ok_;
  flush();
  if (owned_) {
    if (std::fclose(stream_) != 0) ok_ = false;
  } else if (std::ferror(stream_)) {
    ok_ = false;
  }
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
