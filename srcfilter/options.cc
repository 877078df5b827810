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

enum LongOnly : int { kNoNest = 256, kCharset, kVersion, kCheck, kSuffix, kNoBackup };
constexpr option kLongOptions[] = {
    {"no-nest", no_argument, nullptr, kNoNest},
    {"charset", required_argument, nullptr, kCharset},
    {"quiet", no_argument, nullptr, 'q'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"in-place", no_argument, nullptr, 'i'},
    {"suffix", required_argument, nullptr, kSuffix},
    {"no-backup", no_argument, nullptr, kNoBackup},
    {"force", no_argument, nullptr, 'f'},
    {"check", no_argument, nullptr, kCheck},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The one list of the short options: getopt_long reads it, and so does
// known_words. A ':' after a letter: it takes an argument; the first ':'
// asks getopt_long to say ':' for a missing one.
constexpr std::string_view kShortOptions = ":qhifo:d:j:";

// Whether `c` is a short option, and whether it takes an argument.
struct ShortOption {
  bool known = false;
  bool takes_argument = false;
};
constexpr ShortOption short_option(char c) {
  for (std::size_t k = 1; k < kShortOptions.size(); ++k) {
    if (kShortOptions[k] == ':' || kShortOptions[k] != c) continue;
    return {true, k + 1 < kShortOptions.size() && kShortOptions[k + 1] == ':'};
  }
  return {};
}
static_assert(short_option('o').takes_argument && short_option('q').known && !short_option(':').known);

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
  std::vector<char*> words;           // argv[0] first, a null pointer last
  std::vector<std::string> unknown;   // the words left out, as given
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
        kept.unknown.emplace_back(word);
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
        const ShortOption known = short_option(word[j]);
        if (!known.known) {
          unknown = true;
          break;
        }
        if (known.takes_argument) {
          takes_next = j + 1 == word.size();
          break;
        }
      }
      if (unknown) {
        kept.unknown.emplace_back(word);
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

CommandLine parse_command_line(int argc, char** argv, const Environment& environment) {
  KnownWords kept = known_words(argc, argv);
  std::vector<char*>& words = kept.words;
  CommandLine parsed;
  const int count = static_cast<int>(words.size()) - 1;
  std::optional<std::string_view> charset_name;
  std::optional<std::string_view> suffix;
  const std::string short_options(kShortOptions);
  for (const std::string& word : kept.unknown) {
    parsed.warnings.push_back("srcfilter: warning: unknown option '" + word + "' ignored");
  }
  opterr = 0;  // the messages are ours
  // From the first word again, whatever an earlier call left: 0 makes the
  // C library forget where it was inside a word of short options too.
  optind = 0;
  for (;;) {
    int c = getopt_long(count, words.data(), short_options.c_str(), kLongOptions, nullptr);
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
      case 'i':
        parsed.options.in_place = true;
        break;
      case 'f':
        parsed.options.force = true;
        break;
      case kCheck:
        parsed.options.check = true;
        break;
      case kSuffix:
        suffix = optarg;
        break;
      case kNoBackup:
        parsed.options.backup = false;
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
  Options& options = parsed.options;
  auto usage = [&parsed](std::string reason = {}) {
    parsed.action = Action::Usage;
    parsed.usage_reason = std::move(reason);
    return parsed;
  };
  // Where the run writes files, an option it does not know may have been
  // meant to keep it from writing them (--dry-run): nothing is done.
  const bool to_file = options.output && *options.output != "-";
  if (!kept.unknown.empty() && (to_file || options.output_dir || options.in_place)) {
    std::string reason;
    for (const std::string& word : kept.unknown) {
      if (!reason.empty()) reason += "\nsrcfilter: ";
      reason += "unknown option '" + word + "'";
    }
    parsed.warnings.clear();
    return usage(reason);
  }
  // An empty name is no name, for -o as for -d: no file can have it.
  if (options.output && options.output->empty()) return usage();
  if (options.output_dir && options.output_dir->empty()) return usage();
  // Each mode writes its own files, or none: one at a time.
  if ((options.in_place && (options.output || options.output_dir)) ||
      (options.check && (options.output || options.output_dir || options.in_place)) ||
      (options.output_dir && options.output)) {
    return usage();
  }
  if ((options.output_dir || options.in_place) && options.inputs.empty()) {
    // Standard input has no name to go under DIR, nor a place to be written back to.
    return usage(options.in_place ? "--in-place needs at least one FILE" : "--output-dir needs at least one FILE");
  }
  if (!options.output_dir && !options.in_place && !options.check && options.inputs.size() > 1) {
    return usage("more than one input file needs --output-dir");
  }
  if (!suffix && environment.backup_suffix != nullptr && *environment.backup_suffix != '\0') {
    suffix = environment.backup_suffix;
  }
  if (suffix) {
    // A backup is a second name beside the file: in its directory, and not the file's own name.
    if (suffix->empty() || suffix->find('/') != std::string_view::npos ||
        suffix->find('\\') != std::string_view::npos) {
      return usage("invalid backup suffix '" + std::string(*suffix) + "'");
    }
    options.suffix = std::string(*suffix);
  }
  if (parsed.options.inputs.size() == 1) parsed.options.input = parsed.options.inputs.front();
  charset::Choice choice = charset::choose_charset(charset_name, environment.charset);
  if (!choice.charset) {
    parsed.action = Action::BadCharset;
    parsed.unknown_charset = choice.unknown_name;
    parsed.charset_from_variable = !charset_name;
    return parsed;
  }
  parsed.options.filter.charset = *choice.charset;
  parsed.options.auto_charset = choice.automatic;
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
  // Under "auto" the run decides, and says when it may have been wrong.
  parsed.options.filter.watch_utf8 = !charset_name && environment.charset == nullptr;
  return parsed;
}

}  // namespace srcfilter
