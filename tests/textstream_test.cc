// SPDX-License-Identifier: MIT
#include "textstream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "stream_support.h"
#include "test_util.h"
#include "version.h"

namespace {

using textstream::LineResult;
using textstream::TextReader;
using textstream::TextWriter;

// Where a reader's bytes come from: a file, read a block at a time, or a
// pipe, whose reads give what the pipe holds.
enum class Source { File, Pipe };
constexpr Source kSources[] = {Source::File, Source::Pipe};

std::string name_of(Source source) { return source == Source::File ? "file" : "pipe"; }

// A reader over `bytes`, fed to the decoder `block` bytes at a time. A pipe
// holds them all before the reader starts, so they must fit in it.
TextReader reader_over(const std::string& bytes, std::size_t block, Source source = Source::File) {
  if (source == Source::File) {
    return TextReader(testsupport::descriptor_holding(bytes), true, block);
  }
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << "too big a pipe";
  close(ends[1]);
  return TextReader(ends[0], true, block);
}

std::string read_all(TextReader& reader) {
  std::string text;
  for (std::string_view block = reader.next_slice(); !block.empty(); block = reader.next_slice()) {
    text.append(block);
  }
  return text;
}

std::vector<std::string> read_lines(TextReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (textstream::read_line_from(reader, line) == LineResult::Line) lines.push_back(line);
  return lines;
}

TEST(TextReader, DropsEveryCrAndStopsForGoodAtTheFirstEndMark) {
  struct Case {
    std::string raw;
    std::string decoded;
  } cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\r\ra\rb\r", "ab"},
      {"\r\r\r\r\r\r", ""},
      {"one\r\n\x1a", "one\n"},
      {"one\x1atwo\r\n\x1athree", "one"},
      {"\x1a", ""},
      {std::string("nul\0kept\r\n", 10), std::string("nul\0kept\n", 9)},
  };
  for (const Case& c : cases) {
    for (Source source : kSources) {
      for (std::size_t block = 1; block <= c.raw.size() + 1; ++block) {
        TextReader reader = reader_over(c.raw, block, source);
        EXPECT_EQ(read_all(reader), c.decoded) << name_of(source) << ", block " << block;
        EXPECT_TRUE(reader.next_slice().empty()) << "the end is met again";
        EXPECT_FALSE(reader.failed());
      }
    }
  }
}

// The blocks of next_text, each decoded when it came as CR LF text.
struct TextBlocks {
  std::string decoded;
  std::vector<textstream::LineEnd> line_ends;  // of the blocks with a line end
  bool pair_cut = false;                       // a CR LF block ended with a CR
  bool unclean = false;                        // a CR LF block held a lone CR or LF, or 0x1A
};

TextBlocks read_texts(TextReader& reader) {
  TextBlocks got;
  for (textstream::TextBlock block = reader.next_text(); !block.text.empty(); block = reader.next_text()) {
    if (block.text.find('\n') != std::string_view::npos) got.line_ends.push_back(block.line_end);
    if (block.line_end == textstream::LineEnd::CrLf) {
      got.pair_cut |= block.text.back() == '\r';
      for (std::size_t i = 0; i < block.text.size(); ++i) {
        char c = block.text[i];
        char before = i == 0 ? '\0' : block.text[i - 1];
        char after = i + 1 == block.text.size() ? '\0' : block.text[i + 1];
        got.unclean |= (c == '\r' && after != '\n') || (c == '\n' && before != '\r') || c == '\x1a';
        if (c != '\r') got.decoded += c;
      }
    } else {
      got.decoded.append(block.text);
    }
  }
  return got;
}

// Clean CR LF text comes as it was read, text without CR too, and either is
// cut only between pairs, whatever the read size; other text is decoded.
TEST(TextReader, HandsOnCleanCrLfTextAsReadAndDecodesTheRest) {
  using textstream::LineEnd;
  struct Case {
    std::string raw;
    std::string decoded;
    std::optional<LineEnd> every;  // the line end of every block, when all have one
  } cases[] = {
      {"a\r\n\r\nbc\r\nd", "a\n\nbc\nd", LineEnd::CrLf},
      {"\r\n\r\n\r\n", "\n\n\n", LineEnd::CrLf},
      {"int x;\nint y;\n\n", "int x;\nint y;\n\n", LineEnd::Lf},
      {"one\r\ntwo\r\n\x1athree\r\n", "one\ntwo\n", std::nullopt},
      {"a\rb\r\r\nc\n\r", "ab\nc\n", std::nullopt},
      {"ends in CR\r", "ends in CR", std::nullopt},
  };
  for (const Case& c : cases) {
    for (Source source : kSources) {
      for (std::size_t block = 1; block <= c.raw.size() + 1; ++block) {
        SCOPED_TRACE(name_of(source) + ", block " + std::to_string(block));
        TextReader reader = reader_over(c.raw, block, source);
        TextBlocks got = read_texts(reader);
        EXPECT_EQ(got.decoded, c.decoded);
        EXPECT_FALSE(got.pair_cut);
        if (c.every) {
          for (LineEnd line_end : got.line_ends) EXPECT_EQ(line_end, *c.every) << c.raw;
        }
        EXPECT_TRUE(reader.next_text().text.empty()) << "the end is met again";
      }
    }
  }
}

// A file or a pipe of many reads gives the text as the model decodes it,
// whether a pair, a lone CR or the end mark falls on the edge of a read,
// and whether the file ends there.
TEST(TextReader, ReadsALargeFileOrPipeAsTheModelDecodesIt) {
  constexpr std::size_t kRead = 64;
  std::string lines;
  for (int i = 0; lines.size() < 20 * kRead; ++i) lines += "line " + std::to_string(i) + "\r\n";
  struct Case {
    std::string name;
    std::string raw;
  } cases[] = {
      {"clean CR LF", lines},
      {"a pair cut by each read",
       [&] {
         std::string raw = lines;
         for (std::size_t at = kRead - 1; at + 1 < raw.size(); at += kRead) raw.replace(at, 2, "\r\n");
         return raw;
       }()},
      {"a lone CR at each read's end",
       [&] {
         std::string raw = lines;
         for (std::size_t at = kRead - 1; at < raw.size(); at += kRead) raw[at] = '\r';
         return raw;
       }()},
      {"ending at a read's end", lines.substr(0, 8 * kRead)},
      {"the end mark in the middle", lines.substr(0, 6 * kRead + 5) + "\x1a" + lines},
      {"a lone CR inside every third read",
       [&] {
         std::string raw = lines;
         for (std::size_t at = kRead / 2; at < raw.size(); at += 3 * kRead) raw.insert(at, "\r");
         return raw;
       }()},
      {"a lone LF inside every third read, and one that ends a read",
       [&] {
         std::string raw = lines;
         for (std::size_t at = kRead / 2; at < raw.size(); at += 3 * kRead) raw.insert(at, "\n");
         raw[3 * kRead - 1] = '\n';
         return raw;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.raw.size(), std::size_t{60000}) << "fits in a pipe";
    for (Source source : kSources) {
      TextReader reader = reader_over(c.raw, kRead, source);
      TextBlocks got = read_texts(reader);
      EXPECT_EQ(got.decoded, model::decode(c.raw)) << name_of(source);
      EXPECT_FALSE(got.pair_cut) << name_of(source);
      EXPECT_FALSE(got.unclean) << name_of(source);
      EXPECT_FALSE(reader.failed()) << name_of(source);
    }
  }
}

// A reader reads only what it is asked for: one that ends before its pipe
// does, the pipe's writer still there and silent, ends at once.
TEST(TextReader, EndsWithoutWaitingForAPipeThatIsStillOpen) {
  constexpr std::size_t kBlock = 64;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // A block for the reader, and half a block that nothing asks for.
  const std::string bytes(kBlock + kBlock / 2, 'x');
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  auto reader = std::make_unique<TextReader>(ends[0], true, kBlock);
  EXPECT_EQ(reader->next_slice(), bytes.substr(0, kBlock));
  auto ended = std::async(std::launch::async, [&] { reader.reset(); });
  bool at_once = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  close(ends[1]);  // lets a reader that waits for its writer go
  ended.wait();
  EXPECT_TRUE(at_once) << "the reader waited for the pipe's writer";
}

// Bytes written into the writer's room come out as they stand, between
// text written before and after, however much room is asked for.
TEST(TextWriter, WritesWhatIsPutIntoItsRoomUnchanged) {
  testutil::ScratchDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  std::string expected;
  {
    std::unique_ptr<TextWriter> writer = testsupport::create_writer(path);
    ASSERT_TRUE(writer);
    // Enough for many blocks, and rooms that grow the block buffer again
    // and again.
    for (std::size_t n :
         std::initializer_list<std::size_t>{3, 70000, 1, 300000, 2, 900000, 5, 200000, 600000, 1}) {
      writer->write("x\n");
      expected += "x\r\n";
      char* room = writer->room(2 * n);
      std::string bytes(n, static_cast<char>('a' + n % 26));
      bytes[0] = '\n';
      std::memcpy(room, bytes.data(), n);
      writer->commit(room + n);
      expected += bytes;
    }
    ASSERT_TRUE(writer->close());
  }
  EXPECT_EQ(dir.read("out.txt"), expected);
}

// The writer's bound: whatever sequence of text, raw bytes and rooms comes,
// and however large the rooms grow the buffers, nothing is written past a
// buffer and the bytes come out in order. Each step is checked at every
// block size, the programs' own included; the first case is a room that
// grows the buffer past a block, filled almost whole, and text after it.
TEST(TextWriter, HoldsEveryMixOfTextRawBytesAndRoomsAtEveryBlockSize) {
  enum class Op { Text, Raw, Room };
  struct Step {
    Op op;
    std::size_t size;  // bytes of text or raw bytes; for a room, the room asked for
    std::size_t used;  // for a room, how much of it is filled
  };
  const std::size_t big = textstream::kBlockSize;
  const std::vector<std::vector<Step>> cases = {
      {{Op::Room, big + 1000, big + 990}, {Op::Text, 20000, 0}, {Op::Room, 64, 64}, {Op::Text, 3, 0}},
      {{Op::Text, 1, 0}, {Op::Room, 2, 2}, {Op::Text, 9, 0}, {Op::Raw, 5, 0}, {Op::Room, 30, 1}},
      {{Op::Room, 5000, 4999}, {Op::Room, 5000, 5000}, {Op::Text, 70, 0}, {Op::Room, 100000, 100000}},
      {{Op::Raw, 300, 0}, {Op::Text, 300, 0}, {Op::Room, 1, 0}, {Op::Raw, 9000, 0}, {Op::Text, 9000, 0}},
  };
  std::mt19937 random(2323);
  for (std::size_t block : {std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{4096}, big}) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      SCOPED_TRACE("block " + std::to_string(block) + ", case " + std::to_string(c));
      testutil::ScratchDir dir;
      const int file = open((dir.path() / "out").string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ASSERT_GE(file, 0);
      std::string expected;
      {
        TextWriter writer(file, true, block);
        for (const Step& step : cases[c]) {
          std::string bytes(step.op == Op::Room ? step.used : step.size, '\0');
          for (char& b : bytes) b = "ab\n\r\x1a"[random() % 5];
          if (step.op == Op::Text) {
            writer.write(bytes);
            expected += model::encode(bytes);
          } else if (step.op == Op::Raw) {
            testsupport::write_raw(writer, bytes);
            expected += bytes;
          } else {
            char* room = writer.room(step.size);
            std::memcpy(room, bytes.data(), bytes.size());
            writer.commit(room + bytes.size());
            expected += bytes;
          }
        }
        ASSERT_TRUE(writer.close());
      }
      EXPECT_EQ(dir.read("out"), expected);
    }
  }
}

// A read that a signal interrupts is made again: the input is neither cut
// short nor taken for a read error, from a pipe as from a file.
TEST(TextReader, ReadsOnWhenASignalInterruptsARead) {
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the read that waits returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pthread_t reader_thread = pthread_self();
  // Signals the reader while it waits for the pipe's first bytes, then
  // writes them and ends the pipe.
  std::thread writer([&] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pthread_kill(reader_thread, SIGUSR1);
    }
    EXPECT_EQ(write(ends[1], "a\r\nb\r\n", 6), 6);
    close(ends[1]);
  });
  TextReader reader(ends[0], true, 4096);
  std::string text = read_all(reader);
  writer.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(text, "a\nb\n");
  EXPECT_FALSE(reader.failed()) << std::strerror(reader.error());
}

TEST(ReadLine, DeliversWholeLinesOfAnyLengthAcrossBlocks) {
  const std::string long_line(5000, 'x');
  struct Case {
    std::string raw;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {long_line + "\n" + long_line, {long_line, long_line}},
      {std::string(1023, 'y') + "\n-z\n", {std::string(1023, 'y'), "-z"}},
      {"last\x1a\nnot read\n", {"last"}},
  };
  for (const Case& c : cases) {
    for (Source source : kSources) {
      for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
        TextReader reader = reader_over(c.raw, block, source);
        EXPECT_EQ(read_lines(reader), c.lines) << name_of(source) << ", block " << block;
        std::string line = "stale";
        EXPECT_EQ(textstream::read_line_from(reader, line), LineResult::End);
      }
    }
  }
}

TEST(TextReader, SaysWhyAFileCannotBeOpened) {
  using testsupport::OpenStatus;
  testutil::ScratchDir dir;
  dir.write("file", "x");
  std::filesystem::create_symlink("loop", dir.path() / "loop");
  struct Case {
    std::string name;
    OpenStatus status;
  } cases[] = {
      {"file", OpenStatus::Opened}, {"missing", OpenStatus::Missing}, {"file/below", OpenStatus::Missing},
      {".", OpenStatus::Directory}, {"loop", OpenStatus::Failed},
  };
  for (const Case& c : cases) {
    testsupport::OpenedReader opened = testsupport::open_reader((dir.path() / c.name).string());
    EXPECT_EQ(opened.status, c.status) << c.name;
    EXPECT_EQ(opened.reader.has_value(), c.status == OpenStatus::Opened) << c.name;
  }
}

TEST(TextReader, ReportsAReadError) {
  testutil::ScratchDir dir;

  // A directory opened behind the reader's back gives a read error.
  const int fd = open(dir.path().string().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  TextReader reader(fd, true);
  std::string line;
  EXPECT_EQ(textstream::read_line_from(reader, line), LineResult::Error);
  EXPECT_TRUE(reader.failed());
}

TEST(TextWriter, TurnsLfIntoCrLfAndNothingElse) {
  testutil::ScratchDir dir;
  std::string path = (dir.path() / "out").string();
  std::string big(200000, 'q');
  big[100] = '\n';
  {
    std::unique_ptr<TextWriter> out = testsupport::create_writer(path);
    ASSERT_TRUE(out);
    out->write("a\nb\r\x1a\n\n");
    testsupport::write_raw(*out, "\n\x1a");
    out->write(big);
    ASSERT_TRUE(out->close());
  }
  std::string expected_big = big;
  expected_big.replace(100, 1, "\r\n");
  EXPECT_EQ(testutil::read_file(path), "a\r\nb\r\x1a\r\n\r\n\n\x1a" + expected_big);
}

TEST(TextWriter, ReportsAFullDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  {  // small output: the failure shows at the close
    std::unique_ptr<TextWriter> out = testsupport::create_writer("/dev/full");
    ASSERT_TRUE(out);
    out->write("x\n");
    EXPECT_TRUE(out->ok());
    EXPECT_FALSE(out->close());
  }
  {  // large output: the failure shows while writing
    std::unique_ptr<TextWriter> out = testsupport::create_writer("/dev/full");
    ASSERT_TRUE(out);
    out->write(std::string(3 * textstream::kBlockSize, 'x'));
    EXPECT_FALSE(out->ok());
    EXPECT_FALSE(out->close());
  }
}

// An abandoned writer drops what it holds and calls its write function no
// more, nor does its end; what it wrote before stays written. An owned
// descriptor is closed.
TEST(TextWriter, AnAbandonedWriterWritesNothingMore) {
  std::string written;
  int calls = 0;
  {
    TextWriter writer(
        [&](const char* data, std::size_t n) -> block_io::Moved {
          ++calls;
          written.append(data, n);
          return {n, 0};
        },
        64);
    writer.write("kept\n");
    ASSERT_TRUE(writer.flush());
    writer.write("dropped\n");
    writer.abandon();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(writer.close()) << "closing again writes nothing";
  }
  EXPECT_EQ(calls, 1) << "nor does the writer's end";
  EXPECT_EQ(written, "kept\r\n");

  const int fd = testsupport::temporary_descriptor();
  const int kept = dup(fd);
  ASSERT_GE(kept, 0);
  {
    TextWriter writer(fd, true, 64);
    writer.write("dropped\n");
    writer.abandon();
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_EQ(errno, EBADF);
  }
  EXPECT_EQ(testsupport::contents_of(kept), "");
  close(kept);
}

#ifdef __GLIBC__
// The version text goes out in one write, so that `--version | head -n 1`
// never finds the program still writing into the pipe that head closed; on
// POSIX with LF line ends, so that `$(srcfilter --version)` holds no CR.
TEST(VersionText, IsWrittenInOneWrite) {
  struct Sink {
    std::string text;
    int writes = 0;
  } sink;
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    auto* to = static_cast<Sink*>(cookie);
    to->text.append(data, size);
    ++to->writes;
    return static_cast<ssize_t>(size);
  };
  std::FILE* stream = fopencookie(&sink, "w", io);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(dostools::write_version(stream, "srcfilter"));
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(sink.text, "srcfilter (dostools) " DOSTOOLS_VERSION "\n" + std::string(testutil::kVersionNotice));
  EXPECT_EQ(sink.writes, 1);
}
#endif

}  // namespace
