// SPDX-License-Identifier: MIT
#include "block_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "filter.h"
#include "model.h"
#include "stream_support.h"
#include "textstream.h"

namespace {

using block_io::Moved;

// A read function over `bytes` that hands out at most `n` bytes a call, and
// fails with `error` once `fail_at` bytes have been read, when that is set.
struct FakeInput {
  std::string bytes;
  std::size_t at = 0;
  std::size_t fail_at = std::string::npos;
  int error = 0;
  int reads = 0;

  block_io::ReadFn reader() {
    return [this](unsigned char* data, std::size_t n) -> Moved {
      ++reads;
      if (at >= fail_at) return {0, error};
      std::size_t take = std::min({n, bytes.size() - at, fail_at - at});
      std::memcpy(data, bytes.data() + at, take);
      at += take;
      return {take, at >= fail_at && take < n ? error : 0};
    };
  }
};

std::string all_of(block_io::Source& source, std::size_t block) {
  std::string got;
  for (;;) {
    block_io::Source::Block b = source.next();
    EXPECT_LE(b.size, block);
    got.append(reinterpret_cast<const char*>(b.data), b.size);
    if (b.last) return got;
    EXPECT_GT(b.size, 0u) << "only the last block is empty";
  }
}

TEST(BlockIo, ASourceHandsOutEveryByteInOrderAndThenTheEndAtOnce) {
  for (std::size_t block : {1u, 2u, 7u, 64u}) {
    for (std::size_t size : {0u, 1u, 6u, 7u, 8u, 63u, 64u, 65u, 1000u}) {
      SCOPED_TRACE("blocks of " + std::to_string(block) + ", " + std::to_string(size));
      FakeInput input;
      for (std::size_t i = 0; i < size; ++i) input.bytes += static_cast<char>('a' + i % 26);
      block_io::Source source(input.reader(), block);
      EXPECT_EQ(all_of(source, block), input.bytes);
      // After the last block: the end again, at once, however often asked.
      const int reads = input.reads;
      for (int again = 0; again < 3; ++again) {
        block_io::Source::Block b = source.next();
        EXPECT_TRUE(b.last);
        EXPECT_EQ(b.size, 0u);
        EXPECT_EQ(b.error, 0);
      }
      EXPECT_EQ(input.reads, reads) << "nothing is read after the end";
    }
  }
}

// A read function that has met the end says so: its bytes come as the last
// block, and it is not called again to find the end once more. Over a
// descriptor, a file of less than a block takes one read.
TEST(BlockIo, AReadThatMetTheEndGivesTheLastBlock) {
  int calls = 0;
  block_io::Source source(
      [&calls](unsigned char* data, std::size_t n) -> Moved {
        ++calls;
        std::memset(data, 'e', std::min<std::size_t>(n, 5));
        return {std::min<std::size_t>(n, 5), 0, true};
      },
      16);
  block_io::Source::Block b = source.next();
  EXPECT_TRUE(b.last);
  EXPECT_EQ(b.size, 5u);
  EXPECT_TRUE(source.next().last);
  EXPECT_EQ(calls, 1);

  const int fd = testsupport::descriptor_holding("short");
  int reads = 0;
  block_io::Source file(
      [fd, &reads](unsigned char* data, std::size_t n) {
        ++reads;
        return block_io::read_full(fd, data, n);
      },
      4096, [fd] { close(fd); });
  b = file.next();
  EXPECT_TRUE(b.last);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), b.size), "short");
  EXPECT_EQ(reads, 1);
}

// Each block has a room byte before it that the caller may write.
TEST(BlockIo, EveryBlockHasARoomByteBeforeIt) {
  FakeInput input{std::string(100, 'x')};
  block_io::Source source(input.reader(), 8);
  for (block_io::Source::Block b = source.next(); b.size > 0; b = source.next()) {
    b.data[-1] = '\r';
    EXPECT_EQ(b.data[0], 'x');
    if (b.last) break;
  }
}

// A read that fails reaches the caller with its error number, after the
// bytes read before it.
TEST(BlockIo, AReadErrorComesBackWithItsReason) {
  FakeInput input{std::string(50, 'y'), 0, 20, EIO};
  block_io::Source source(input.reader(), 8);
  std::string got;
  block_io::Source::Block b{};
  do {
    b = source.next();
    got.append(reinterpret_cast<const char*>(b.data), b.size);
  } while (!b.last);
  EXPECT_EQ(b.error, EIO);
  EXPECT_EQ(got, std::string(20, 'y'));
}

// The same through the text reader and a run of the filter: the reason is
// the run's, as main reports it.
TEST(BlockIo, AReadErrorReachesTheRunsReport) {
  FakeInput input{"a = 1; // one\r\n" + std::string(300, 'z'), 0, 100, EIO};
  textstream::TextReader reader(block_io::Source(input.reader(), 16), 16, 16);
  const int output = testsupport::temporary_descriptor();
  textstream::TextWriter writer(output, true, 64);
  srcfilter::RunReport report = srcfilter::run_filter(reader, writer);
  EXPECT_EQ(report.result, srcfilter::RunResult::ReadError);
  EXPECT_EQ(report.error, EIO);
}

// A write function that keeps what it is given, and fails with `error`
// from its `fail_from`-th call on.
struct FakeOutput {
  std::string bytes;
  int calls = 0;
  int fail_from = -1;
  int error = 0;

  block_io::WriteFn writer() {
    return [this](const char* data, std::size_t n) -> Moved {
      if (fail_from >= 0 && calls++ >= fail_from) return {0, error};
      bytes.append(data, n);
      return {n, 0};
    };
  }
};

TEST(BlockIo, ASinkWritesEveryBlockInOrderAndGrowsItsBuffer) {
  FakeOutput output;
  std::string expected;
  block_io::Sink sink(output.writer(), 4, 1);
  char* buffer = sink.buffer();
  for (int i = 0; i < 50; ++i) {
    std::size_t used = static_cast<std::size_t>(i) % (sink.capacity() + 1);
    for (std::size_t k = 0; k < used; ++k)
      buffer[k] = static_cast<char>('a' + (static_cast<std::size_t>(i) + k) % 26);
    expected.append(buffer, used);
    buffer = sink.put(used);
    if (i == 25) {
      sink.grow(40);
      buffer = sink.buffer();
      EXPECT_EQ(sink.capacity(), 40u);
    }
  }
  EXPECT_EQ(sink.error(), 0);
  EXPECT_EQ(output.bytes, expected);
}

// A write that fails is reported with its reason, and nothing handed on
// after it is written.
TEST(BlockIo, AWriteErrorComesBackWithItsReason) {
  FakeOutput output{{}, 0, 2, ENOSPC};
  block_io::Sink sink(output.writer(), 8, 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sink.error(), i < 3 ? 0 : ENOSPC) << "before put " << i;
    std::memset(sink.buffer(), 'w', 8);
    sink.put(8);
  }
  EXPECT_EQ(sink.error(), ENOSPC);
  EXPECT_EQ(output.bytes, std::string(16, 'w'));
  EXPECT_EQ(output.calls, 3) << "no write after the one that failed";
}

// The source's `close` runs once, when the source ends, also when the
// caller stops before the end of the input, and no read follows it.
TEST(BlockIo, TheSourceClosesWhatItReadsOnceWhenItEnds) {
  int closed = 0;
  bool read_after_close = false;
  FakeInput input{std::string(10000, 'r')};
  auto read = input.reader();
  {
    block_io::Source source(
        [&](unsigned char* data, std::size_t n) {
          read_after_close |= closed != 0;
          return read(data, n);
        },
        16, [&] { ++closed; });
    source.next();
    block_io::Source moved(std::move(source));
    moved.next();
    EXPECT_EQ(closed, 0);
  }
  EXPECT_EQ(closed, 1) << "once, by the source it was moved to";
  EXPECT_FALSE(read_after_close);
}

// The reader takes a descriptor, never a stdio stream: bytes that stdio had
// read into its buffer would be lost to it, so it cannot be built that way.
static_assert(!std::is_constructible_v<textstream::TextReader, std::FILE*, bool>);
static_assert(!std::is_constructible_v<textstream::TextWriter, std::FILE*, bool>);

// A run over a source and a sink of small blocks gives the model's bytes,
// on text whose output grows.
TEST(BlockIo, ARunThroughSmallBlocksGivesTheModelsBytes) {
  const std::string raw = [] {
    std::string in;
    const char* pieces[] = {"//\r\n", "\n", "0b1 ", "/**/", "s = \"\x95\\\";\r\n", "\r\n", "x\r"};
    for (int i = 0; in.size() < 5000; ++i) in += pieces[(i * 7 + i / 3) % 7];
    return in;
  }();
  const std::string want = model::encode(model::run(model::decode(raw), {}).out);
  for (std::size_t block : {3u, 16u, 257u}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    FakeInput input{raw};
    FakeOutput output;
    textstream::TextReader reader(block_io::Source(input.reader(), block), block, block / 2 + 1);
    {
      textstream::TextWriter writer(output.writer(), block);
      ASSERT_EQ(srcfilter::run_filter(reader, writer).result, srcfilter::RunResult::Ok);
      ASSERT_TRUE(writer.close());
    }
    EXPECT_TRUE(output.bytes == want);
  }
}

}  // namespace
