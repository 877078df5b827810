// SPDX-License-Identifier: MIT
#include "options.h"

#include <utility>

#include "dos_names.h"
#include "host_names.h"

namespace modsplit {

namespace {

// Turns the argument list into either filled Options or one UsageError, and such an error into the
// line printed for it. The parser handles requests that stand alone, then scans everything before
// the last argument, and chooses the charset only afterwards, since the check of library names and
// the wording of warnings depend on it. A refusal carries no options, which is how a caller tells
// it from a command line that was read.
CommandLine refused(Mistake mistake, std::string_view word = {}, bool from_variable = false) {
  CommandLine refusal;
  refusal.error = {mistake, std::string(word), from_variable};
  return refusal;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args, const char* charset_variable) {
  if (args.empty()) return refused(Mistake::NoArgument);
  Options options;
  // These words count only when alone: in "-r --help" the last word is the bundle, and in "--help
  // x" the first is refused as an unknown option.
  if (args.size() == 1) {
    std::string_view only = args[0];
    if (only == "--help" || only == "-h" || only == "-?" || only == "/?") {
      options.action = Action::ShowUsage;
      return {options, {}, {}};
    }
    if (only == "--version") {
      options.action = Action::ShowVersion;
      return {options, {}, {}};
    }
  }
  constexpr std::string_view kCharsetOption = "--charset=";
  std::optional<std::string_view> charset_name;
  std::vector<std::string_view> library_names;  // every -o; the last one counts
  std::vector<std::string_view> ignored;        // plain words before the bundle
  const std::size_t last = args.size() - 1;     // always the bundle
  bool options_ended = false;
  for (std::size_t i = 0; i < last; ++i) {
    std::string_view arg = args[i];
    // The empty test must come before arg[0] is read. After "--" even a word like "-r" is ignored
    // with a warning.
    if (options_ended || arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
      ignored.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with(kCharsetOption)) {
      charset_name = arg.substr(kCharsetOption.size());
      continue;
    }
    // A lone "-" or "/" has no letter, so arg[1] below would be out of range.
    if (arg.size() < 2) return refused(Mistake::UnknownOption, arg);
    switch (arg[1]) {
      case 'r':
      case 'R':
        options.reverse_order = true;
        break;
      case 'o':
      case 'O': {
        std::optional<std::string_view> name;
        // "-oa.lib" carries its name; a bare "-o" takes the next word unless that is the bundle.
        // For "-o x", last is 1, so x stays the bundle and the default library name is kept.
        if (arg.size() > 2) {
          name = arg.substr(2);
        } else if (i + 1 < last) {
          name = args[++i];
        }
        if (name) library_names.push_back(*name);
        break;
      }
      default:
        return refused(Mistake::UnknownOption, arg);
    }
  }
  charset::Choice chosen = charset::choose_charset(charset_name, charset_variable);
  // The error blames the variable exactly when no --charset was given.
  if (!chosen.charset) return refused(Mistake::UnknownCharset, chosen.unknown_name, !charset_name);
  options.charset = *chosen.charset;
  options.auto_charset = chosen.automatic;
  // The script names the library in the bytes that it names the modules in.
  // Under auto those are of the charset that the bundle takes, so the name
  // must fit each (on POSIX hosts the bytes are the same in every one).
  constexpr charset::Charset kEveryCharset[] = {charset::Charset::ShiftJis, charset::Charset::Utf8,
                                                charset::Charset::SingleByte};
  const std::span<const charset::Charset> sets = options.auto_charset
                                                     ? std::span<const charset::Charset>(kEveryCharset)
                                                     : std::span(&options.charset, 1);
  for (std::string_view name : library_names) {
    for (charset::Charset set : sets) {
      std::optional<std::string> bytes = host_names::to_charset(name, set);
      // Every -o is checked, so a bad earlier name is refused even when a later one would replace
      // it.
      if (!bytes) return refused(Mistake::LibraryNameUnwritable, name);
      if (bytes->size() > kMaxLibraryName) return refused(Mistake::LibraryNameTooLong, *bytes);
      // Each pass overwrites the last. Under auto the name stays unconverted, because the bundle's
      // charset is not known yet.
      options.library_name = options.auto_charset ? std::string(name) : std::move(*bytes);
    }
  }
  options.bundle = std::string(args[last]);
  // `options` is moved from here, so the charset below is read through `read`.
  CommandLine read{std::move(options), {}, {}};
  // Named as every message names the command line's files: in the charset's bytes.
  const std::string bundle_name = dos_names::command_line_name(args[last], read.options->charset);
  for (std::string_view word : ignored) {
    read.warnings.push_back("modsplit: warning: '" + dos_names::command_line_name(word, read.options->charset) +
                            "' ignored; the bundle is the last argument, '" + bundle_name + "'");
  }
  return read;
}

std::string describe(const UsageError& error) {
  std::string text = "modsplit: ";
  switch (error.mistake) {
    case Mistake::NoArgument:
      // Returning here drops both the prefix and the LF.
      return {};
    case Mistake::UnknownOption:
      text += "unknown option '" + error.word + "'";
      break;
    case Mistake::UnknownCharset:
      text += charset::unknown_charset_message(error.word, error.from_variable);
      break;
    case Mistake::LibraryNameTooLong:
      text += "library name '" + error.word + "' is longer than " + std::to_string(kMaxLibraryName) +
              " characters";
      break;
    case Mistake::LibraryNameUnwritable:
      text += "library name '" + error.word + "' cannot be written in the charset of the module names";
      break;
  }
  return text + "\n";
}

}  // namespace modsplit
