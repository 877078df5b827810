// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <algorithm>
#include <utility>

namespace modsplit {
namespace {

// The blocks of an open file, each what one read gives, so that lines from a
// pipe are taken as they come; the first is read until it holds a byte
// order mark's length, so that a short read cannot hide one.
block_io::Source source_of(FileSystem& files, FileHandle file) {
  auto read = [&files, file, wanted = kByteOrderMark.size()](unsigned char* data,
                                                             std::size_t n) mutable -> block_io::Moved {
    std::size_t done = 0;
    do {
      Transfer got = files.read(file, reinterpret_cast<char*>(data) + done, n - done);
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

TextInput::TextInput(FileSystem& files, FileHandle file)
    : files_(files), file_(file), reader_(source_of(files, file), kIoBlock, kIoBlock) {
  // The first block holds a whole mark unless the file is shorter.
  static_assert(kIoBlock >= kByteOrderMark.size());
  // (source_of reads it so.)
  reader_.skip_byte_order_mark();
}

std::string_view TextInput::peek() {
  std::string_view pending = reader_.peek();
  if (!pending.empty()) {
    at_line_start_ = pending.back() == '\n';
  } else if (!ended_) {
    ended_ = true;
    left_unread_ = reader_.bytes_after_end_mark();
    if (std::optional<std::uint64_t> mark = reader_.end_mark_at(); mark && !left_unread_) {
      // The mark is the last byte read: a regular file tells its length.
      FileInfo info = files_.identify(file_);
      left_unread_ = info.error == 0 && info.kind == FileKind::Regular && info.size > *mark + 1;
    }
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
    Transfer written = files_.write(file_, data, n);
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
