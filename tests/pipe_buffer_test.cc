// SPDX-License-Identifier: MIT
// Larger pipe buffers for the standard streams: granted for a pipe where the
// system allows it, and nothing changes for what is no pipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "textstream.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
// The largest pipe buffer that an unprivileged program may ask for.
long pipe_limit() {
  std::ifstream in("/proc/sys/fs/pipe-max-size");
  long limit = 0;
  in >> limit;
  return limit;
}

TEST(EnlargePipe, APipeGetsTheLargerBufferBothEndsAndKeepsItsBytes) {
  for (int end : {0, 1}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* read_end = fdopen(fds[0], "rb");
    std::FILE* write_end = fdopen(fds[1], "wb");
    ASSERT_NE(read_end, nullptr);
    ASSERT_NE(write_end, nullptr);
    ASSERT_EQ(std::fwrite("abc", 1, 3, write_end), 3u);
    ASSERT_EQ(std::fflush(write_end), 0);
    const int before = fcntl(fds[0], F_GETPIPE_SZ);
    const bool granted = textstream::enlarge_pipe(fileno(end == 0 ? read_end : write_end));
    const int after = fcntl(fds[0], F_GETPIPE_SZ);
    if (getuid() == 0 || pipe_limit() >= static_cast<long>(textstream::kPipeSize)) {
      EXPECT_TRUE(granted) << "end " << end;
      EXPECT_GE(after, static_cast<int>(textstream::kPipeSize));
    } else {
      EXPECT_FALSE(granted);
      EXPECT_EQ(after, before) << "a refusal changes nothing";
    }
    // Asking again when the pipe is large enough is granted at once.
    EXPECT_EQ(textstream::enlarge_pipe(fileno(read_end)), granted);
    char got[4] = {};
    ASSERT_EQ(std::fread(got, 1, 3, read_end), 3u);
    EXPECT_STREQ(got, "abc");
    std::fclose(write_end);
    std::fclose(read_end);
  }
}
#endif

TEST(EnlargePipe, AFileIsNoPipeAndIsLeftAlone) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(textstream::enlarge_pipe(fileno(file)));
  ASSERT_EQ(std::fwrite("x", 1, 1, file), 1u);
  std::fclose(file);
}

}  // namespace
