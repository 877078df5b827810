// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <cstring>

#include "text_codec.h"

namespace modsplit {

TextInput::TextInput(FileSystem& files, FileHandle file)
    : files_(files),
      file_(file),
      raw_(new unsigned char[kIoBlock]),
      decoded_(new unsigned char[kIoBlock + textstream::kCodecSlack]) {}

// Reads the next block; none at the end or after a failed read. The first
// block is read until it holds at least a byte order mark's length, so that a
// short read cannot hide one.
void TextInput::fill_raw() {
  raw_size_ = 0;
  raw_at_ = 0;
  const std::size_t wanted = started_ ? 1 : kByteOrderMark.size();
  while (!exhausted_ && raw_size_ < wanted) {
    Moved got = files_.read(file_, reinterpret_cast<char*>(raw_.get()) + raw_size_, kIoBlock - raw_size_);
    if (got.error != 0) {
      error_ = got.error;
      exhausted_ = true;
    } else if (got.bytes == 0) {
      exhausted_ = true;
    }
    raw_size_ += got.bytes;
    read_total_ += got.bytes;
  }
  if (!started_) {
    started_ = true;
    std::string_view head(reinterpret_cast<const char*>(raw_.get()), raw_size_);
    if (head.starts_with(kByteOrderMark)) raw_at_ = kByteOrderMark.size();
  }
}

std::string_view TextInput::peek() {
  if (!pending_.empty()) return pending_;
  // A block of nothing but CR bytes decodes to nothing: read on.
  while (!ended_) {
    if (raw_at_ == raw_size_) {
      if (exhausted_) break;
      fill_raw();
      continue;
    }
    textstream::Decoded decoded = textstream::best_codec().decode(raw_.get() + raw_at_, raw_size_ - raw_at_,
                                                                  decoded_.get());
    if (decoded.ended) {  // the 0x1A: nothing after it is read
      ended_ = true;
      const void* mark = std::memchr(raw_.get() + raw_at_, textstream::kEndMark, raw_size_ - raw_at_);
      left_unread_ = bytes_after_end_mark(
          static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - raw_.get()));
    }
    raw_at_ = raw_size_;
    if (decoded.size != 0) {
      pending_ = std::string_view(reinterpret_cast<const char*>(decoded_.get()), decoded.size);
      at_line_start_ = pending_.back() == '\n';
      return pending_;
    }
  }
  ended_ = true;
  return {};
}

bool TextInput::bytes_after_end_mark(std::size_t at) {
  if (at + 1 < raw_size_) return true;
  if (exhausted_) return false;
  // The mark is the last byte read: a regular file tells its length.
  FileInfo info = files_.identify(file_);
  return info.error == 0 && info.kind == FileKind::Regular && info.size > read_total_;
}

std::optional<std::size_t> TextInput::unread_after_end_mark(std::size_t lines_read) const {
  if (!left_unread_) return std::nullopt;
  return lines_read + (at_line_start_ ? 1 : 0);
}

LineResult TextInput::read_line(std::string& line) { return textstream::read_line_from(*this, line); }

TextOutput::TextOutput(FileSystem& files) : files_(files), buffer_(new char[kIoBlock + textstream::kCodecSlack]) {}

void TextOutput::attach(FileHandle file) {
  file_ = file;
  error_ = 0;
  handed_ = 0;
  used_ = 0;
}

void TextOutput::write_out(const char* data, std::size_t size) {
  if (error_ != 0 || size == 0) return;
  handed_ += size;
  Moved moved = files_.write(file_, data, size);
  if (moved.error != 0) error_ = moved.error;
}

void TextOutput::write(std::string_view text) {
  used_ = textstream::encode_into(text, buffer_.get(), used_, kIoBlock, [this](const char* data, std::size_t n) {
    write_out(data, n);
    return buffer_.get();
  });
}

void TextOutput::write_raw(std::string_view bytes) {
  if (bytes.size() > kIoBlock - used_) {
    write_out(buffer_.get(), used_);
    used_ = 0;
    if (bytes.size() >= kIoBlock) {
      write_out(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

int TextOutput::flush() {
  write_out(buffer_.get(), used_);
  used_ = 0;
  return error_;
}

}  // namespace modsplit
