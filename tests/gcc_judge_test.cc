// SPDX-License-Identifier: MIT
// GCC as the judge of srcfilter's output: the C89 compiler must see the same
// tokens in the filtered text as the C99 compiler (C23 for the UTF-8 sources,
// which have digit separators) sees in the original, a Shift_JIS string must
// keep its bytes, and a UTF-8 program must print the same.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

bool have_gcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

std::string srcfilter_command() { return testutil::program_command("SRCFILTER", SRCFILTER_PATH); }

// The value of an integer constant in any base, with its suffix; none for
// other numbers.
std::optional<std::string> integer_value(std::string number) {
  std::size_t end = number.find_first_of("uUlL");
  std::string digits = number.substr(0, end);
  std::string suffix = end == std::string::npos ? "" : number.substr(end);
  int base = 10;
  std::size_t start = 0;
  if (digits.size() > 1 && digits[0] == '0') {
    char mark = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[1])));
    if (mark == 'x') {
      base = 16;
      start = 2;
    } else if (mark == 'b') {
      base = 2;
      start = 2;
    } else {
      base = 8;
      start = 1;
    }
  }
  std::string body = digits.substr(start);
  if (body.empty()) body = "0";
  char* stop = nullptr;
  unsigned long long value = std::strtoull(body.c_str(), &stop, base);
  if (*stop != '\0') return std::nullopt;
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "int:" + std::to_string(value) + suffix;
}

// Splits preprocessed C into tokens, longest punctuator first. With
// `separators` (C23) a '\'' between digits or letters of a number belongs to
// it and is left out of the token; without (C89) it is a quote.
std::vector<std::string> tokens(const std::string& text, bool separators) {
  static const std::vector<std::string> punctuators = {">>=", "<<=", "...", "->", "++", "--", "<<", ">>",
                                                       "<=",  ">=",  "==",  "!=", "&&", "||", "*=", "/=",
                                                       "%=",  "+=",  "-=",  "&=", "^=", "|=", "##"};
  std::vector<std::string> result;
  std::size_t i = 0;
  auto is_ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2u : 1u;
      result.push_back(text.substr(i, j + 1 - i));
      i = j + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      std::size_t j = i;
      // A separator between digits or letters belongs to the number.
      while (j < text.size() && (is_ident(text[j]) || text[j] == '.' ||
                                 (separators && text[j] == '\'' && j + 1 < text.size() && is_ident(text[j + 1]) &&
                                  std::isalnum(static_cast<unsigned char>(text[j - 1]))))) {
        ++j;
      }
      std::string number = text.substr(i, j - i);
      std::erase(number, '\'');
      result.push_back(integer_value(number).value_or(number));
      i = j;
    } else if (is_ident(c)) {
      std::size_t j = i;
      while (j < text.size() && is_ident(text[j])) ++j;
      result.push_back(text.substr(i, j - i));
      i = j;
    } else {
      std::string token(1, c);
      for (const std::string& p : punctuators) {
        if (text.compare(i, p.size(), p) == 0) {
          token = p;
          break;
        }
      }
      result.push_back(token);
      i += token.size();
    }
  }
  return result;
}

// Filters `source` (a judge file) with `options` in a scratch directory and
// holds the C89 tokens of the output to the tokens of the original under
// `original_std`.
void expect_same_tokens(const fs::path& source, const std::vector<std::string>& options,
                        const std::string& original_std, const testutil::ScratchDir& dir) {
  fs::copy_file(source, dir.path() / "original.c");
  testutil::ProgramResult filtered = testutil::run_program(srcfilter_command(), options, dir.path(), {},
                                                           (dir.path() / "original.c").string(),
                                                           (dir.path() / "filtered.c").string());
  ASSERT_EQ(filtered.status, 0);
  std::string filtered_text = dir.read("filtered.c");

  testutil::ProgramResult original = testutil::run_program(
      "gcc", {original_std, "-fpreprocessed", "-E", "-P", "original.c"}, dir.path());
  testutil::ProgramResult c89 = testutil::run_program(
      "gcc", {"-std=c89", "-fpreprocessed", "-E", "-P", "filtered.c"}, dir.path());
  ASSERT_EQ(original.status, 0) << original.err;
  // A line comment left in the output is an error under C89.
  ASSERT_EQ(c89.status, 0) << c89.err;
  // The C89 compiler has no digit separators: each one must be gone.
  std::vector<std::string> expected = tokens(original.out, original_std == "-std=c2x");
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(tokens(c89.out, false), expected) << filtered_text;
}

// The judge files of one directory.
std::vector<fs::path> judge_files(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".c") files.push_back(entry.path());
  }
  return files;
}

TEST(GccJudge, FilteredSourceHasTheOriginalsTokensUnderC89) {
  if (!have_gcc()) GTEST_SKIP() << "gcc not found";
  std::vector<fs::path> files = judge_files(JUDGE_DIR);
  EXPECT_GE(files.size(), 3u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    testutil::ScratchDir dir;
    expect_same_tokens(file, {}, "-std=c99", dir);
  }
}

TEST(GccJudge, Utf8SourcesKeepTheirTokensAndTheirStrings) {
  if (!have_gcc()) GTEST_SKIP() << "gcc not found";
  std::vector<fs::path> files = judge_files(fs::path(JUDGE_DIR) / "utf-8");
  EXPECT_GE(files.size(), 2u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    testutil::ScratchDir dir;
    expect_same_tokens(file, {"--charset=utf-8"}, "-std=c2x", dir);
    if (testutil::read_file(file).find("int main") == std::string::npos) continue;
    // The program prints the size and bytes of every string: the same from
    // the filtered source under C89 as from the original.
    auto build_and_run = [&](const std::string& name, const std::string& std_flag) {
      testutil::ProgramResult built = testutil::run_program(
          "gcc", {std_flag, "-finput-charset=UTF-8", name, "-o", name + ".exe"}, dir.path());
      EXPECT_EQ(built.status, 0) << built.err;
      return testutil::run_program("./" + name + ".exe", {}, dir.path()).out;
    };
    std::string from_original = build_and_run("original.c", "-std=c2x");
    // Größe is UTF-8 in the original: 8 bytes and the end.
    EXPECT_NE(from_original.find("9 Größe\n|"), std::string::npos) << from_original;
    EXPECT_EQ(build_and_run("filtered.c", "-std=c89"), from_original);
  }
}

// With the default charset, Shift_JIS text whose second bytes are
// backslashes, and a header whose name has one, compile as they were meant.
TEST(GccJudge, ShiftJisStringsKeepTheirBytes) {
  if (!have_gcc()) GTEST_SKIP() << "gcc not found";
  // Characters whose second byte is a backslash, next to one whose is not,
  // before an escape and before a closing quote.
  const std::string source =
      "#include <stdio.h>\n"
      "static const char s[] = \"\x95\x5c\x8e\xa6\x83\x5c\x5c\x6e\x94\x5c\";\n"
      "static const char t[] = \"x\x83\x5c\";\n"
      "int main(void) { // writes the bytes\n"
      "  fwrite(s, 1, sizeof s, stdout);\n"
      "  fwrite(t, 1, sizeof t, stdout);\n"
      "  return 0;\n"
      "}\n";
  testutil::ScratchDir dir;
  dir.write("original.c", source);
  testutil::ProgramResult filtered = testutil::run_program(srcfilter_command(), {}, dir.path(), source, {},
                                                           (dir.path() / "filtered.c").string());
  ASSERT_EQ(filtered.status, 0);

  auto build_and_run = [&](const std::string& file, const std::string& std_flag, const std::string& charset) {
    testutil::ProgramResult built = testutil::run_program(
        "gcc", {std_flag, "-finput-charset=" + charset, "-fexec-charset=" + charset, file, "-o", file + ".exe"},
        dir.path());
    EXPECT_EQ(built.status, 0) << built.err;
    return testutil::run_program("./" + file + ".exe", {}, dir.path()).out;
  };
  std::string from_original = build_and_run("original.c", "-std=c99", "CP932");
  std::string from_filtered = build_and_run("filtered.c", "-std=c89", "ISO-8859-1");
  // The header's name is copied as it stands: its 0x5C is no escape.
  dir.write("\x95\x5c.h", "static const char h[] = \"ab\";\n");
  const std::string includer = "#include \"\x95\x5c.h\" // the header\nint main(void) { return sizeof h; }\n";
  testutil::ProgramResult included = testutil::run_program(srcfilter_command(), {"-q", "-o", "includer.c"},
                                                           dir.path(), includer);
  ASSERT_EQ(included.status, 0);
  EXPECT_EQ(dir.read("includer.c"),
            "#include \"\x95\x5c.h\" /* the header*/\r\nint main(void) { return sizeof h; }\r\n");
  testutil::ProgramResult header_built = testutil::run_program(
      "gcc", {"-std=c89", "includer.c", "-o", "includer.exe"}, dir.path());
  EXPECT_EQ(header_built.status, 0) << header_built.err;
  EXPECT_EQ(testutil::run_program("./includer.exe", {}, dir.path()).status, 3);
  // The original's own bytes: "\n" after the second character is an escape.
  EXPECT_EQ(from_original, std::string("\x95\x5c\x8e\xa6\x83\x5c\n\x94\x5c\0x\x83\x5c\0", 14));
  EXPECT_EQ(from_filtered, from_original);
}

}  // namespace
