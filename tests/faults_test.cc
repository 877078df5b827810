// SPDX-License-Identifier: MIT
// Bad input and failing output, end to end through the built programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

std::string modsplit_command() { return testutil::program_command("MODSPLIT", MODSPLIT_PATH); }
std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }
// The program built without sanitizers, which cannot run under a limit on
// the address space.
std::string plain_srcfilter_command() {
  return testutil::program_command("SRCFILTER_PLAIN", SRCFILTER_PLAIN_PATH);
}

testutil::ProgramResult split(const testutil::ScratchDir& dir, const std::string& bundle) {
  dir.write("b.txt", bundle);
  return testutil::run_program(modsplit_command(), {"b.txt"}, dir.path());
}

TEST(ModsplitFaults, BundlesOfOddShapes) {
  // Said with the directory it was looked for in, where the run was; the
  // case puts that in.
  const std::string no_crel = "modsplit: warning: no crel.bat: 2 module(s) get no commands (looked in ";
  const std::string no_module =
      "modsplit: warning: b.txt names no module (a module begins with a line '-NAME')\r\n";
  struct Case {
    const char* name;
    std::string bundle;
    std::map<std::string, std::string> modules;
    std::string err = "";
  } cases[] = {
      {"empty", "", {}, no_module},
      {"only a header directive", "--", {}, no_module},
      {"only directives", "--\n-a.c\n-b.c\n--\n", {{"a.c", "\r\n\x1a"}, {"b.c", "\r\n\x1a"}}, no_crel},
      {"a module directive as the last line", "-a.c\nx\n-b.c", {{"a.c", "x\r\n\x1a"}, {"b.c", "\x1a"}}, no_crel},
      {"only an end mark",
       "\x1a-a.c\n",
       {},
       "modsplit: warning: b.txt: the input ends at a 0x1A byte on line 1; the bytes after it were not read\r\n" +
           no_module},
      {"only a byte order mark", "\xef\xbb\xbf", {}, no_module},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScratchDir dir;
    testutil::ProgramResult result = split(dir, c.bundle);
    EXPECT_EQ(result.status, 0);
    const std::string err = c.err.ends_with("(looked in ")
                                ? c.err + testutil::directory_as_named(dir.path(), modsplit_command()) + ")\r\n"
                                : c.err;
    EXPECT_EQ(result.err, err);
    std::map<std::string, std::string> expected = c.modules;
    expected["b.txt"] = c.bundle;
    expected["$exec.bat"] = "";
    EXPECT_EQ(dir.files(), expected);
  }
}

// After the first 64 KiB, where a NUL byte would make the file no bundle.
TEST(ModsplitFaults, EveryByteButCrAndTheEndMarkPassesThrough) {
  std::string body;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != '\r' && byte != '\n' && byte != 0x1a) body += static_cast<char>(byte);
  }
  const std::string first = "-first.c\r\n" + std::string(65536, 'f') + "\r\n";
  testutil::ScratchDir dir;
  testutil::ProgramResult result = split(dir, first + "-bin.c\r\n" + body + "\r\n" + body);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.read("bin.c"), body + "\r\n" + body + "\r\n\x1a");
  // Within them, the same bytes are refused.
  result = split(dir, "-bin.c\r\n" + body + "\r\n" + body);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "modsplit: b.txt: not a bundle: it holds a NUL byte (line 2)\r\n");
}

TEST(ModsplitFaults, AFiftyMegabyteLineStaysWhole) {
  std::string line(50u << 20, 'x');
  line[1023] = '-';  // where a cut at 1023 characters would make a directive
  testutil::ScratchDir dir;
  testutil::ProgramResult result = split(dir, "-big.c\n" + line + "\n-next.c\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.read("big.c"), line + "\r\n\x1a");
  EXPECT_EQ(dir.read("next.c"), "\x1a");
}

// Slow: takes seconds.
TEST(ModsplitFaultsSlow, AHundredThousandModules) {
  if (testutil::is_windows_program(modsplit_command())) {
    GTEST_SKIP() << "Wine's file layer makes a hundred thousand files quadratic: it would measure Wine";
  }
  const int count = 100000;
  std::string bundle = "--\n#include \"lib.h\"\n";
  for (int i = 0; i < count; ++i) bundle += "-m" + std::to_string(i) + ".c\nint f" + std::to_string(i) + ";\n";
  testutil::ScratchDir dir;
  dir.write("crel.bat", "cc %1\n");
  testutil::ProgramResult result = split(dir, bundle);
  ASSERT_EQ(result.status, 0) << result.err;
  std::string script = dir.read("$exec.bat");
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), count);
  EXPECT_TRUE(script.starts_with("cc m0\r\ncc m1\r\n"));
  EXPECT_TRUE(script.ends_with("cc m99999\r\n"));
  EXPECT_EQ(dir.read("m0.c"), "\r\n#include \"lib.h\"\r\nint f0;\r\n\x1a");
  EXPECT_EQ(dir.read("m99999.c"), "\r\n#include \"lib.h\"\r\nint f99999;\r\n\x1a");
  auto entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  EXPECT_EQ(entries, count + 3);
}

TEST(ModsplitFaults, ATemplateOfTenThousandLines) {
  std::string templ;
  for (int i = 0; i < 10000; ++i) templ += "echo " + std::to_string(i) + " %1 %2\r\n";
  testutil::ScratchDir dir;
  dir.write("arel.bat", templ);
  testutil::ProgramResult result = split(dir, "-a.asm\n-b.asm\n");
  ASSERT_EQ(result.status, 0);
  std::string expected;
  for (const char* base : {"a", "b"}) {
    for (int i = 0; i < 10000; ++i) expected += "echo " + std::to_string(i) + " " + base + " newlib.lib\r\n";
  }
  EXPECT_EQ(dir.read("$exec.bat"), expected);
}

TEST(ModsplitFaults, NamesThatCannotBeCreated) {
  for (const std::string& name : {std::string(300, 'n') + ".c", std::string("no\\such\\dir.c")}) {
    testutil::ScratchDir dir;
    testutil::ProgramResult result = split(dir, "-ok.c\nint ok;\n-" + name + "\nlost\n");
    EXPECT_EQ(result.status, 1);
    // The reason is the host's own words.
    EXPECT_TRUE(result.err.starts_with("Can't open output file.\r\nmodsplit: " + name + ": ")) << result.err;
    EXPECT_TRUE(result.err.ends_with("\r\n")) << result.err;
    EXPECT_EQ(dir.read("ok.c"), "int ok;\r\n\x1a") << "finished before the failure";
    EXPECT_EQ(dir.read("$exec.bat"), "");
  }
}

TEST(SrcfilterFaults, BinaryAndUnfinishedInputPassThroughTheStreams) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  // The 0x1A ends the input; before it no byte is one the filter rewrites, the
  // CR is dropped and the LF goes out as CR LF.
  const std::string expected(
      "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\r\n\x0b\x0c\x0e\x0f"
      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
      26);
  struct Case {
    std::string in, out;
  } cases[] = {
      {every_byte, expected},       {"x = \x95", "x = \x95"},
      {"/* open \"", "/* open \""}, {"s = \"open // 0b1", "s = \"open // 0b1"},
      {"c = '", "c = '"},
  };
  testutil::ScratchDir dir;
  for (const auto& c : cases) {
    testutil::ProgramResult result = testutil::run_program(srcfilter_command(), {}, dir.path(), c.in);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

// The filter streams: a gigabyte-long comment costs no more memory than a
// short one.
// Slow: takes seconds.
TEST(SrcfilterFaultsSlow, MemoryStaysFlatOverAGigabyteComment) {
  if (!fs::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time is needed to measure the peak";
  if (testutil::is_windows_program(srcfilter_command())) {
    GTEST_SKIP() << "GNU time measures a POSIX program, not one under Wine";
  }
  testutil::ScratchDir dir;
  auto run = [&](std::size_t bytes) {
    const std::string peak = (dir.path() / "peak").string();
    const std::string count = (dir.path() / "count").string();
    std::string command = "{ printf '/*'; head -c " + std::to_string(bytes) +
                          " /dev/zero; } | /usr/bin/time -f %M -o " + testutil::shell_quote(peak) + " " +
                          srcfilter_command() + " 2>/dev/null | wc -c > " + testutil::shell_quote(count);
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(std::stoull(dir.read("count")), bytes + 2);
    return std::stol(dir.read("peak"));
  };
  long small = run(std::size_t{1} << 20);
  long large = run(std::size_t{1} << 30);
  RecordProperty("peak_kib_1mib", std::to_string(small));
  RecordProperty("peak_kib_1gib", std::to_string(large));
  EXPECT_LT(large, small + 1024) << "peak KiB: 1 MiB input " << small << ", 1 GiB input " << large;
}

// A binary constant of 20 million digits is written as read and held
// nowhere: the peak is that of a constant of one digit in a file as large
// (which is read the same way).
TEST(SrcfilterFaults, MemoryStaysFlatOverATwentyMillionDigitConstant) {
  if (!fs::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time is needed to measure the peak";
  if (std::getenv("SRCFILTER") != nullptr) GTEST_SKIP() << "GNU time measures the program built here only";
  testutil::ScratchDir dir;
  constexpr std::size_t kSize = 20'000'000;
  auto run = [&](std::size_t digits) {
    const std::string name = "c" + std::to_string(digits) + ".c";
    std::string constant = "x = 0b1" + std::string(digits - 1, '0') + ";\n";
    // Blanks after it, up to the size of the largest constant.
    if (constant.size() < kSize) constant += std::string(kSize - constant.size(), ' ') + "\n";
    dir.write(name, constant);
    testutil::ProgramResult result = testutil::run_program("/usr/bin/time -f %M -o peak " + srcfilter_command(),
                                                           {"-q", "-o", "out.c", name}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    std::string expected = digits > 4096 ? constant : "x = 0x01;\n" + constant.substr(constant.find('\n') + 1);
    for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2)) {
      expected.replace(at, 1, "\r\n");
    }
    EXPECT_TRUE(dir.read("out.c") == expected) << "digits: " << digits;
    return std::stol(dir.read("peak"));
  };
  long small = run(1);
  long large = run(kSize);
  RecordProperty("peak_kib_1_digit", std::to_string(small));
  RecordProperty("peak_kib_20m_digits", std::to_string(large));
  EXPECT_LT(large, small + 1024) << "peak KiB: 1 digit " << small << ", 20 M digits " << large;
}

// Out of memory, wherever it happens, the program says so with status 1 and
// keeps what it had filtered; it never aborts. Run under limits on its
// address space just below the least it needs for the whole input.
TEST(SrcfilterFaults, OutOfMemoryKeepsTheFilteredOutput) {
  if (std::getenv("SRCFILTER") != nullptr) GTEST_SKIP() << "runs only the program built here";
  // A limit on the address space would limit the emulator, not the program.
  if (testutil::under_emulator()) GTEST_SKIP() << "the program runs under an emulator";
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "int f" + std::to_string(i) + "(void); // declared\n";
  text += "unsigned mask = 0b1010;\n" + text;
  testutil::ScratchDir dir;
  dir.write("in.c", text);
  testutil::ProgramResult full = testutil::run_program(plain_srcfilter_command(), {"-q", "in.c"}, dir.path());
  ASSERT_EQ(full.status, 0);

  struct Outcome {
    bool started = false;  // the banner came: the limit let the program start
    testutil::ProgramResult result;
  };
  auto run_under = [&](long kib) {
    Outcome outcome;
    outcome.result = testutil::run_program(
        "ulimit -v " + std::to_string(kib) + " && exec " + plain_srcfilter_command(), {"in.c"}, dir.path());
    outcome.started = outcome.result.err.starts_with("Quelvo ver");
    return outcome;
  };
  // The least limit under which the whole run succeeds, to 16 KiB.
  long low = 256;
  long high = 256 * 1024;
  if (run_under(high).result.status != 0) GTEST_SKIP() << "the program does not run under a limit here";
  while (high - low > 16) {
    long middle = (low + high) / 2;
    (run_under(middle).result.status == 0 ? high : low) = middle;
  }
  int out_of_memory = 0;
  int kept = 0;
  for (long kib = high; kib > high - 2048 && kib > 0; kib -= 16) {
    Outcome outcome = run_under(kib);
    if (!outcome.started) continue;
    const testutil::ProgramResult& r = outcome.result;
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << ": " << r.err;
    if (r.status == 0) {
      EXPECT_EQ(r.out, full.out);
      continue;
    }
    EXPECT_TRUE(r.err.ends_with("\r\nNo enough memory.\r\n")) << r.err;
    EXPECT_TRUE(full.out.starts_with(r.out)) << "what was written is the filtered output's start";
    ++out_of_memory;
    if (!r.out.empty()) ++kept;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit ran the program out of memory";
  EXPECT_GT(kept, 0) << "no run out of memory had written filtered output";
}

}  // namespace
