// SPDX-License-Identifier: MIT
#include "options.h"

#include <utility>
#include <vector>

#include "host_names.h"

namespace modsplit {

std::optional<Options> parse_command_line(std::span<const std::string_view> args, const char* charset_variable) {
  if (args.empty()) return std::nullopt;
  Options options;
  if (args.size() == 1) {
    std::string_view only = args[0];
    if (only == "--help" || only == "-h" || only == "-?" || only == "/?") {
      options.action = Action::ShowUsage;
      return options;
    }
    if (only == "--version") {
      options.action = Action::ShowVersion;
      return options;
    }
  }
  constexpr std::string_view kCharsetOption = "--charset=";
  std::optional<std::string_view> charset_name;
  std::vector<std::string_view> library_names;  // every -o; the last one counts
  const std::size_t last = args.size() - 1;     // always the bundle
  bool options_ended = false;
  for (std::size_t i = 0; i < last; ++i) {
    std::string_view arg = args[i];
    if (options_ended || arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;  // plain words
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with(kCharsetOption)) {
      charset_name = arg.substr(kCharsetOption.size());
      continue;
    }
    if (arg.size() < 2) return std::nullopt;
    switch (arg[1]) {
      case 'r':
      case 'R':
        options.reverse_order = true;
        break;
      case 'o':
      case 'O': {
        std::optional<std::string_view> name;
        if (arg.size() > 2) {
          name = arg.substr(2);
        } else if (i + 1 < last) {
          name = args[++i];
        }
        if (name) library_names.push_back(*name);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  charset::Choice chosen = charset::choose_charset(charset_name, charset_variable);
  if (!chosen.charset) return std::nullopt;
  options.charset = *chosen.charset;
  // The script names the library in the bytes that it names the modules in.
  for (std::string_view name : library_names) {
    std::optional<std::string> bytes = host_names::to_charset(name, options.charset);
    if (!bytes || bytes->size() > kMaxLibraryName) return std::nullopt;
    options.library_name = std::move(*bytes);
  }
  options.bundle = std::string(args[last]);
  return options;
}

}  // namespace modsplit
