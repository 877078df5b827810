// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace modsplit {
namespace {

// The blocks of an open file, each what one read gives, so that lines from a
// pipe are taken as they come; the first is read until it holds a byte
// order mark's length, so that a short read cannot hide one.
block_io::Source source_of(TextInput::Feed& feed) {
  auto read = [&feed, wanted = kByteOrderMark.size()](unsigned char* data,
                                                      std::size_t n) mutable -> block_io::Moved {
    std::size_t done = 0;
    do {
      block_io::Moved got = feed.read(reinterpret_cast<char*>(data) + done, n - done);
      done += got.bytes;
      if (got.error != 0) return {done, got.error};
      if (got.bytes == 0) return {done, 0, true};
    } while (done < wanted);
    wanted = 1;
    return {done, 0};
  };
  return block_io::Source(read, kIoBlock);
}

}  // namespace

void BundleCharset::add(std::string_view bytes) {
  if (ended_) return;
  if (std::size_t mark = bytes.find(kEndMark); mark != std::string_view::npos) {
    bytes = bytes.substr(0, mark);
    ended_ = true;
  }
  if (at_first_ && !taken_) {
    const std::size_t first = charset::first_beyond_ascii(bytes);
    const std::string_view before = bytes.substr(0, first);
    lines_before_ += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    if (first < bytes.size()) {
      taken_ = charset::decide_at_first(bytes.substr(first));
      taken_line_ = lines_before_ + 1;
    }
  }
  evidence_.add(bytes);
}

void TextInput::Feed::given(const char* data, std::size_t n) {
  from_file += n;
  if (watch != nullptr) watch->add(std::string_view(data, n));
}

block_io::Moved TextInput::Feed::read(char* data, std::size_t n) {
  if (ahead_at < ahead.size()) {
    std::size_t k = std::min(n, ahead.size() - ahead_at);
    std::copy_n(ahead.data() + ahead_at, k, data);
    ahead_at += k;
    if (ahead_at == ahead.size()) {
      ahead = std::string();  // its memory given back
      ahead_at = 0;
    }
    return {k, 0};
  }
  if (ahead_error != 0) return {0, std::exchange(ahead_error, 0)};
  if (ahead_ended) return {0, 0};
  block_io::Moved got = files.read(file, data, n);
  given(data, got.bytes);
  return got;
}

TextInput::TextInput(FileSystem& files, FileHandle file)
    : files_(files),
      file_(file),
      feed_(std::make_unique<Feed>(files, file)),
      reader_(source_of(*feed_), kIoBlock, kIoBlock) {
  // The first block holds a whole mark unless the file is shorter.
  static_assert(kIoBlock >= kByteOrderMark.size());
  // (source_of reads it so.)
  reader_.skip_byte_order_mark();
}

std::optional<std::size_t> TextInput::nul_line_ahead(std::size_t limit) {
  Feed& feed = *feed_;
  feed.ahead.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    block_io::Moved read = files_.read(file_, feed.ahead.data() + got, limit - got);
    feed.given(feed.ahead.data() + got, read.bytes);
    got += read.bytes;
    if (read.error != 0) {
      feed.ahead_error = read.error;
      break;
    }
    if (read.bytes == 0) {
      feed.ahead_ended = true;
      break;
    }
  }
  feed.ahead.resize(got);
  std::string_view text(feed.ahead);
  text = text.substr(0, text.find(kEndMark));
  std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return 1 +
         static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
}

bool TextInput::text_after_end_mark() {
  // A regular file longer than what was read is read on; a pipe or a device
  // is not, as it may never end.
  FileInfo info = files_.identify(file_);
  if (info.error == 0 && info.kind == FileKind::Regular) reader_.set_known_size(info.size);
  return reader_.text_after_end_mark();
}

std::string_view TextInput::peek() {
  std::string_view pending = reader_.peek();
  if (!pending.empty()) {
    at_line_start_ = pending.back() == '\n';
  } else if (!ended_) {
    ended_ = true;
    left_unread_ = reader_.end_mark_at() && text_after_end_mark();
  }
  return pending;
}

std::optional<std::size_t> TextInput::unread_after_end_mark(std::size_t lines_read) const {
  if (!left_unread_) return std::nullopt;
  return lines_read + (at_line_start_ ? 1 : 0);
}

LineResult TextInput::read_line(std::string& line) { return textstream::read_line_from(*this, line); }

TextOutput::TextOutput(FileSystem& files) : files_(files) {}

TextOutput::~TextOutput() {
  // In the destructor's body, while every member the writer calls back into
  // is still there.
  if (writer_) writer_->abandon();
}

void TextOutput::attach(FileHandle file) {
  auto write = [this](const char* data, std::size_t n) -> block_io::Moved {
    handed_ += n;
    block_io::Moved written = files_.write(file_, data, n);
    return {written.bytes, written.error};
  };
  auto writer = std::make_unique<textstream::TextWriter>(write, kIoBlock);
  // What the writer of the file before still holds is dropped, as it would
  // go to a file that is no longer written.
  if (writer_) writer_->abandon();
  file_ = file;
  handed_ = 0;
  writer_ = std::move(writer);
}

void TextOutput::write(std::string_view text) { writer_->write(text); }

void TextOutput::write_raw(std::string_view bytes) {
  char* room = writer_->room(bytes.size());
  std::copy(bytes.begin(), bytes.end(), room);
  writer_->commit(room + bytes.size());
}

int TextOutput::flush() {
  if (!writer_) return 0;
  writer_->flush();
  return writer_->error();
}

}  // namespace modsplit
