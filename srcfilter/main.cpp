// SPDX-License-Identifier: MIT
// srcfilter: a pre-pass over C source, a file or standard input to standard
// output or a file.
#include <getopt.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "filter.h"
#include "host_names.h"
#include "textstream.h"
#include "version.h"

namespace {

constexpr std::string_view kBanner =
    "Quelvo ver 1.12PP   (pre-processer)\n"
    "C source pre-pass: line comments, binary constants, Shift_JIS backslashes.\n";
constexpr std::string_view kWriteFailed = "Can't write output.\n";
constexpr std::string_view kReadFailed = "Can't read input.\n";
constexpr std::string_view kNoMemory = "No enough memory.\n";
constexpr std::string_view kUsage =
    "Usage: srcfilter [options] [FILE]\n"
    "Rewrites C source for compilers that know only C89: line comments become\n"
    "block comments, binary constants hexadecimal (digit separators dropped), and\n"
    "a Shift_JIS backslash is doubled. Reads FILE (or standard input when it is\n"
    "missing or -), writes standard output, CR LF line ends.\n"
    "  -o, --output=FILE  write FILE once complete (so -o f.c f.c works in place)\n"
    "      --charset=NAME shift_jis (the default), utf-8 or single-byte\n"
    "      --no-nest      a block comment ends at its first */, as in standard C\n"
    "  -q, --quiet        no banner\n"
    "  -h, --help         show this text\n"
    "      --version      show the version\n"
    "      --             what follows is FILE, even when it begins with -\n"
    "Charset aliases: sjis, cp932; utf8; ascii, latin-1, cp437, cp850. Without\n"
    "--charset, DOSTOOLS_CHARSET gives the charset. Only shift_jis has double-byte\n"
    "characters.\n"
    "Unknown options are ignored with a warning.\n";

constexpr std::string_view kNestHint =
    "srcfilter: note: comments nest, so each \"/*\" inside a comment needs its own \"*/\";"
    " with --no-nest a comment ends at its first \"*/\"\n";

constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

// Writes a message to standard error as text (LF as CR LF), a line at a
// time, without taking memory: it also reports that there is none.
void say(std::string_view text) {
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (lf == std::string_view::npos) break;
    std::fwrite("\r\n", 1, 2, stderr);
    text.remove_prefix(lf + 1);
  }
  std::fflush(stderr);
}

// The fixed message's second line: which file, and the system's reason.
void say_why(std::string_view name, int error) {
  if (error == 0) return;
  std::string line = "srcfilter: ";
  line += name;
  line += ": ";
  line += std::strerror(error);
  line += '\n';
  say(line);
}

struct Options {
  srcfilter::FilterOptions filter;
  bool quiet = false;
  std::optional<std::string> input;   // the operand; none or "-" for standard input
  std::optional<std::string> output;  // -o; none or "-" for standard output
};

enum class Action { Run, Help, Version, Usage, BadCharset };

struct Parsed {
  Action action = Action::Run;
  Options options;
  std::string unknown_charset;
};

enum LongOnly : int { kNoNest = 256, kCharset, kVersion };
constexpr option kLongOptions[] = {
    {"no-nest", no_argument, nullptr, kNoNest},   {"charset", required_argument, nullptr, kCharset},
    {"quiet", no_argument, nullptr, 'q'},         {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = ":qho:";

void warn_unknown(std::string_view word) {
  say("srcfilter: warning: unknown option '" + std::string(word) + "' ignored\n");
}

// The long option that `name` (without "--" and "=...") names, whole or by
// an unambiguous start; none when it names none.
const option* long_option(std::string_view name) {
  const option* found = nullptr;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    std::string_view known(o->name);
    if (known == name) return o;
    if (!name.empty() && known.starts_with(name)) {
      if (found != nullptr) return nullptr;
      found = o;
    }
  }
  return found;
}

// The words of the command line with every unknown option left out, and a
// warning for each, in order. A word of short options that holds an unknown
// one is left out whole: "-Dname" is one unknown option, not -D, -n, -a...
std::vector<char*> known_words(int argc, char** argv) {
  std::vector<char*> words{argv[0]};
  for (int k = 1; k < argc; ++k) {
    std::string_view word(argv[k]);
    bool takes_next = false;
    if (word == "--") {
      words.insert(words.end(), argv + k, argv + argc);
      break;
    }
    if (word.starts_with("--")) {
      std::size_t equals = word.find('=');
      std::string_view name = word.substr(2, equals == std::string_view::npos ? equals : equals - 2);
      const option* known = long_option(name);
      // A value given to an option that takes none makes no option of ours.
      if (known == nullptr || (known->has_arg == no_argument && equals != std::string_view::npos)) {
        warn_unknown(word);
        continue;
      }
      takes_next = known->has_arg == required_argument && equals == std::string_view::npos;
    } else if (word.size() > 1 && word[0] == '-') {
      bool unknown = false;
      for (std::size_t j = 1; j < word.size(); ++j) {
        char c = word[j];
        if (c == 'q' || c == 'h') continue;
        if (c == 'o') {
          takes_next = j + 1 == word.size();
          break;
        }
        unknown = true;
        break;
      }
      if (unknown) {
        warn_unknown(word);
        continue;
      }
    }
    words.push_back(argv[k]);
    if (takes_next && k + 1 < argc) words.push_back(argv[++k]);
  }
  words.push_back(nullptr);
  return words;
}

Parsed parse_command_line(int argc, char** argv) {
  std::vector<char*> words = known_words(argc, argv);
  const int count = static_cast<int>(words.size()) - 1;
  Parsed parsed;
  std::optional<std::string_view> charset_name;
  opterr = 0;  // the messages are ours
  for (;;) {
    int c = getopt_long(count, words.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kNoNest:
        parsed.options.filter.nest = false;
        break;
      case kCharset:
        charset_name = optarg;
        break;
      case 'q':
        parsed.options.quiet = true;
        break;
      case 'o':
        parsed.options.output = optarg;
        break;
      case 'h':
        parsed.action = Action::Help;
        return parsed;
      case kVersion:
        parsed.action = Action::Version;
        return parsed;
      case ':':  // an option without its argument
        parsed.action = Action::Usage;
        return parsed;
      default:  // known_words left no other out
        break;
    }
  }
  if (count - optind > 1) {
    parsed.action = Action::Usage;
    return parsed;
  }
  if (optind < count) parsed.options.input = words[static_cast<std::size_t>(optind)];
  charset::Choice choice = charset::choose_charset(charset_name, std::getenv(charset::kVariable));
  if (!choice.charset) {
    parsed.action = Action::BadCharset;
    parsed.unknown_charset = choice.unknown_name;
    return parsed;
  }
  parsed.options.filter.charset = *choice.charset;
  return parsed;
}

bool is_standard(const std::optional<std::string>& name) { return !name || *name == "-"; }

// The file that -o names, written under a temporary name in its directory
// and renamed over it once complete; removed unless it was.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (!temp_.empty()) host_names::remove_file(temp_);
  }

  // Creates the temporary file; none when that fails (errno says why).
  std::FILE* create() {
    host_names::NewFile made = host_names::create_beside(path_, ".srcfilter-");
    if (made.fd < 0) {
      errno = made.error;
      return nullptr;
    }
    temp_ = std::move(made.name);
    keep_mode(made.fd);
    std::FILE* stream = fdopen(made.fd, "wb");
    if (stream == nullptr) {
      int error = errno;
      close(made.fd);
      errno = error;
      return nullptr;
    }
    textstream::set_binary_mode(stream);
    return stream;
  }

  // Puts the complete file in the place of the old one; false when that fails.
  bool commit() {
    if (int error = host_names::replace_file(temp_, path_); error != 0) {
      errno = error;
      return false;
    }
    temp_.clear();
    return true;
  }

 private:
#ifdef _WIN32
  void keep_mode(int) {}
#else
  // The new file gets the old one's permissions, or those of a file created
  // the usual way.
  void keep_mode(int fd) {
    struct stat info {};
    mode_t mode;
    if (stat(path_.c_str(), &info) == 0) {
      mode = info.st_mode & 07777;
    } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
  }
#endif

  std::string path_;
  std::string temp_;
};

int run(const Options& options) {
  const std::string_view in_name = is_standard(options.input) ? kStandardInput : *options.input;
  const std::string_view out_name = is_standard(options.output) ? kStandardOutput : *options.output;
  if (!options.quiet) say(kBanner);

  std::FILE* in_stream = stdin;
  if (!is_standard(options.input)) {
    in_stream = host_names::open_file(*options.input, "rb");
    if (in_stream == nullptr) {
      int error = errno;
      say(kReadFailed);
      say_why(in_name, error);
      return 1;
    }
  }
  // The input is closed before the output takes its place, which some
  // hosts refuse while it is open.
  std::optional<textstream::TextReader> in(std::in_place, in_stream, in_stream != stdin);

  std::optional<OutputFile> file;
  std::FILE* out_stream = stdout;
  if (!is_standard(options.output)) {
    file.emplace(*options.output);
    out_stream = file->create();
    if (out_stream == nullptr) {
      int error = errno;
      say(kWriteFailed);
      say_why(out_name, error);
      return 1;
    }
  }
  textstream::TextWriter out(out_stream, out_stream != stdout);
  // Where the system allows: fewer wake-ups when either end is a pipe.
  textstream::enlarge_pipe(in_stream);
  textstream::enlarge_pipe(out_stream);

  srcfilter::RunReport report = srcfilter::run_filter(*in, out, options.filter);
  in.reset();
  bool written = out.close();
  int close_error = errno;
  if (report.result == srcfilter::RunResult::WriteError || !written) {
    say(kWriteFailed);
    say_why(out_name, report.result == srcfilter::RunResult::WriteError ? report.error : close_error);
    return 1;
  }
  if (report.result == srcfilter::RunResult::ReadError) {
    say(kReadFailed);
    say_why(in_name, report.error);
    return 1;
  }
  if (report.result == srcfilter::RunResult::OutOfMemory) {
    say(kNoMemory);
    return 1;
  }
  if (file && !file->commit()) {
    int error = errno;
    say(kWriteFailed);
    say_why(out_name, error);
    return 1;
  }
  if (report.unclosed_comment_line) {
    say("srcfilter: warning: comment opened on line " + std::to_string(*report.unclosed_comment_line) +
        " is not closed\n");
    if (options.filter.nest) {
      say(kNestHint);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  try {
    // getopt_long reads the arguments as host names: on Windows those of the
    // UTF-16 command line, so that no name goes through the ANSI code page.
    std::vector<std::string> args = host_names::arguments(argc, argv);
    static char program_name[] = "srcfilter";
    std::vector<char*> words{argc > 0 ? argv[0] : program_name};
    for (std::string& arg : args) words.push_back(arg.data());
    Parsed parsed = parse_command_line(static_cast<int>(words.size()), words.data());
    switch (parsed.action) {
      case Action::Help:
        return textstream::write_text(stdout, kUsage) ? 0 : 1;
      case Action::Version:
        return dostools::write_version(stdout, "srcfilter") ? 0 : 1;
      case Action::Usage:
        say(kUsage);
        return 1;
      case Action::BadCharset:
        say("srcfilter: unknown charset '" + parsed.unknown_charset + "'\n");
        return 1;
      case Action::Run:
        break;
    }
    if (std::optional<std::string> unusable = srcfilter::build_error()) {
      say(*unusable);
      return 1;
    }
    return run(parsed.options);
  } catch (const std::bad_alloc&) {
    say(kNoMemory);
    return 1;
  }
}
