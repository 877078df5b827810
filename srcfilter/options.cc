// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>

#include <charconv>
#include <cstddef>
#include <deque>
#include <system_error>
#include <utility>

#include "charset.h"
#include "dos_names.h"

namespace srcfilter {

namespace {

enum LongOnly : int { kNoNest = 256, kCharset, kVersion };
constexpr option kLongOptions[] = {
    {"no-nest", no_argument, nullptr, kNoNest},
    {"charset", required_argument, nullptr, kCharset},
    {"quiet", no_argument, nullptr, 'q'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = ":qho:d:j:";

std::string unknown_option(std::string_view word) {
  return "srcfilter: warning: unknown option '" + std::string(word) + "' ignored";
}

// The long option that `name` (without "--" and "=...") names, whole or by
// an unambiguous start; none when it names none. A start of two names of
// which one begins the other names the shorter: --out is --output, not
// --output-dir.
const option* long_option(std::string_view name) {
  const option* found = nullptr;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    std::string_view known(o->name);
    if (known == name) return o;
    if (name.empty() || !known.starts_with(name)) continue;
    if (found == nullptr || std::string_view(found->name).starts_with(known)) {
      found = o;
    } else if (!known.starts_with(found->name)) {
      return nullptr;
    }
  }
  return found;
}

struct KnownWords {
  std::vector<char*> words;  // argv[0] first, a null pointer last
  std::vector<std::string> warnings;
  std::deque<std::string> spelt_out;  // long options given by their start, written whole for getopt_long
};

// The words of the command line with every unknown option left out, and a
// warning for each, in order. A word of short options that holds an unknown
// one is left out whole: "-Dname" is one unknown option, not -D, -n, -a...
KnownWords known_words(int argc, char** argv) {
  KnownWords kept{{argv[0]}, {}, {}};
  std::vector<char*>& words = kept.words;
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
        kept.warnings.push_back(unknown_option(word));
        continue;
      }
      takes_next = known->has_arg == required_argument && equals == std::string_view::npos;
      // getopt_long would find --out ambiguous beside --output-dir.
      if (name != known->name) {
        std::string& whole = kept.spelt_out.emplace_back("--");
        whole += known->name;
        if (equals != std::string_view::npos) whole += word.substr(equals);
        words.push_back(whole.data());
        if (takes_next && k + 1 < argc) words.push_back(argv[++k]);
        continue;
      }
    } else if (word.size() > 1 && word[0] == '-') {
      bool unknown = false;
      for (std::size_t j = 1; j < word.size(); ++j) {
        char c = word[j];
        if (c == 'q' || c == 'h') continue;
        if (c == 'o' || c == 'd' || c == 'j') {
          takes_next = j + 1 == word.size();
          break;
        }
        unknown = true;
        break;
      }
      if (unknown) {
        kept.warnings.push_back(unknown_option(word));
        continue;
      }
    }
    words.push_back(argv[k]);
    if (takes_next && k + 1 < argc) words.push_back(argv[++k]);
  }
  words.push_back(nullptr);
  return kept;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, const char* charset_variable) {
  KnownWords kept = known_words(argc, argv);
  std::vector<char*>& words = kept.words;
  CommandLine parsed;
  parsed.warnings = std::move(kept.warnings);
  const int count = static_cast<int>(words.size()) - 1;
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
      case 'd':
        parsed.options.output_dir = optarg;
        break;
      case 'j': {
        std::string_view text(optarg);
        unsigned jobs = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
        if (error != std::errc() || end != text.data() + text.size() || jobs == 0) {
          parsed.action = Action::Usage;
          parsed.usage_reason = "invalid number of jobs '" + std::string(text) + "'";
          return parsed;
        }
        parsed.options.jobs = jobs;
        break;
      }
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
  for (int k = optind; k < count; ++k) parsed.options.inputs.emplace_back(words[static_cast<std::size_t>(k)]);
  // An empty name is no name, for -o as for -d: no file can have it.
  if (parsed.options.output && parsed.options.output->empty()) {
    parsed.action = Action::Usage;
    return parsed;
  }
  if (parsed.options.output_dir) {
    // -d writes files of its own: -o has no place beside it, and it needs at
    // least one FILE, as standard input has no name to go under DIR.
    if (parsed.options.output || parsed.options.output_dir->empty() || parsed.options.inputs.empty()) {
      parsed.action = Action::Usage;
      return parsed;
    }
  } else if (parsed.options.inputs.size() > 1) {
    parsed.action = Action::Usage;
    parsed.usage_reason = "more than one input file needs --output-dir";
    return parsed;
  }
  if (parsed.options.inputs.size() == 1) parsed.options.input = parsed.options.inputs.front();
  charset::Choice choice = charset::choose_charset(charset_name, charset_variable);
  if (!choice.charset) {
    parsed.action = Action::BadCharset;
    parsed.unknown_charset = choice.unknown_name;
    parsed.charset_from_variable = !charset_name;
    return parsed;
  }
  parsed.options.filter.charset = *choice.charset;
  if (parsed.options.input)
    parsed.options.input_path = dos_names::command_line_path(*parsed.options.input, *choice.charset);
  if (parsed.options.output)
    parsed.options.output_path = dos_names::command_line_path(*parsed.options.output, *choice.charset);
  for (const std::string& input : parsed.options.inputs) {
    parsed.options.input_paths.push_back(dos_names::command_line_path(input, *choice.charset));
  }
  if (parsed.options.output_dir) {
    parsed.options.output_dir_path = dos_names::command_line_path(*parsed.options.output_dir, *choice.charset);
  }
  // A charset that nobody chose: the run tells when the input looks like another.
  parsed.options.filter.watch_utf8 = !charset_name && charset_variable == nullptr;
  return parsed;
}

}  // namespace srcfilter
