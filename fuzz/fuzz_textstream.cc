// SPDX-License-Identifier: MIT
// The text stream reader and writer against the plain model of their rules,
// for every block size the first byte picks, and every build of the two
// conversions on their own.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "model.h"
#include "textstream.h"

using fuzzsupport::require;

namespace {

// A file of its own even when empty: /dev/null is not always the empty
// device, as some sandboxes leave a regular file there that holds whatever
// was last written to it.
std::FILE* stream_over(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  require(file != nullptr, "a temporary file is made");
  require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "the input is written");
  std::rewind(file);
  return file;
}

std::string written(const std::string& text) {
  std::FILE* file = std::tmpfile();
  require(file != nullptr, "a temporary file is made");
  {
    textstream::TextWriter writer(file, false);
    writer.write(text);
    require(writer.close(), "writing succeeds");
  }
  std::string bytes;
  std::rewind(file);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0];
  const std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string decoded = model::decode(raw);
  {
    textstream::TextReader reader(stream_over(raw), true, block);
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
    textstream::TextReader reader(stream_over(raw), true, block);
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
    textstream::TextReader reader(stream_over(raw), true, block);
    std::vector<std::string> lines;
    std::string line;
    while (textstream::read_line(reader, line) == textstream::LineResult::Line) lines.push_back(line);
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
  const std::string out = written(decoded);
  require(out == model::encode(decoded), "writing turns LF into CR LF only");
  require(fuzzsupport::only_crlf_line_ends(out), "output has CR LF line ends only");
  require(written(raw) == model::encode(raw), "other bytes pass unchanged");
  return 0;
}
