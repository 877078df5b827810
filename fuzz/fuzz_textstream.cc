// SPDX-License-Identifier: MIT
// The text stream reader and writer against the plain model of their rules,
// for the buffer sizes that the first two bytes pick, and every build of the two
// conversions on their own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "model.h"
#include "stream_support.h"
#include "textstream.h"

using fuzzsupport::require;

namespace {

// `text` as a writer with blocks of `block` bytes writes it, in pieces of
// `piece` bytes.
std::string written(const std::string& text, std::size_t block, std::size_t piece) {
  const int file = testsupport::temporary_descriptor();
  {
    textstream::TextWriter writer(file, false, block);
    for (std::size_t at = 0; at < text.size(); at += piece) writer.write(std::string_view(text).substr(at, piece));
    require(writer.close(), "writing succeeds");
  }
  std::string bytes = testsupport::contents_of(file);
  close(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the reader's sizes, the second the writer's.
  const textstream::ReadSizes block{fuzzsupport::small_size(data[0]), fuzzsupport::small_size(data[0] >> 3)};
  const std::size_t write_block = fuzzsupport::small_size(data[1]);
  const std::size_t piece = 1 + (data[1] >> 3);
  const std::string raw(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string decoded = model::decode(raw);
  {
    textstream::TextReader reader(testsupport::descriptor_holding(raw), true, block);
    std::string got;
    for (std::string_view part = reader.next_slice(); !part.empty(); part = reader.next_slice()) {
      require(part.find('\r') == std::string_view::npos, "no CR is delivered");
      got.append(part);
    }
    require(got == decoded, "blocks join to the decoded text");
    require(!reader.failed(), "no read error");
  }
  {
    // Blocks for the filter: clean CR LF text as read, never ending inside a
    // pair, or text without CR.
    textstream::TextReader reader(testsupport::descriptor_holding(raw), true, block);
    std::string got;
    for (textstream::TextBlock part = reader.next_text(); !part.text.empty(); part = reader.next_text()) {
      if (part.line_end == textstream::LineEnd::CrLf) {
        require(fuzzsupport::only_crlf_line_ends(part.text) && part.text.find('\x1a') == std::string_view::npos,
                "a CR LF block is clean CR LF text");
        for (char c : part.text) {
          if (c != '\r') got += c;
        }
      } else {
        require(part.text.find('\r') == std::string_view::npos, "a block without CR has none");
        got.append(part.text);
      }
    }
    require(got == decoded, "next_text's blocks, decoded, join to the decoded text");
  }
  {
    textstream::TextReader reader(testsupport::descriptor_holding(raw), true, block);
    std::vector<std::string> lines;
    std::string line;
    while (textstream::read_line_from(reader, line) == textstream::LineResult::Line) lines.push_back(line);
    require(lines == fuzzsupport::lines_of(decoded), "read_line gives the decoded lines");
  }
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
  for (const textstream::Codec* codec : textstream::codecs()) {
    std::string out(2 * raw.size() + textstream::kCodecSlack, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    textstream::Decoded got = codec->decode(in, raw.size(), o);
    require(out.substr(0, got.size) == decoded, "every codec decodes as the model does");
    std::size_t encoded = codec->encode(in, raw.size(), o);
    require(out.substr(0, encoded) == model::encode(raw), "every codec encodes as the model does");
  }
  const std::string out = written(decoded, write_block, piece);
  require(out == model::encode(decoded), "writing turns LF into CR LF only");
  require(fuzzsupport::only_crlf_line_ends(out), "output has CR LF line ends only");
  require(written(raw, write_block, piece) == model::encode(raw), "other bytes pass unchanged");
  return 0;
}
