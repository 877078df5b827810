// SPDX-License-Identifier: MIT
// A whole modsplit run in a scratch directory, from one input that encodes the
// options, both templates and the bundle. Module files must hold CR LF line
// ends only and end in exactly one 0x1A; the script must be exactly the
// templates' lines with "%1" and "%2" filled in, so no parameter of a template
// is left in it.
//
// Whatever happens, the bundle keeps its bytes: module names may name it by
// other spellings, and the flags can make the script a link to it or pass it
// under the script's name.
//
// Input: a flags byte, then the library name, "crel.bat", "arel.bat" and the
// bundle, separated by the two bytes 0xFF 0xFF.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "model.h"
#include "split.h"
#include "bundle_line.h"

using fuzzsupport::require;
namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "modsplit-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "scratch directory");
    return fs::path(pattern);
  }();
  return dir;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> split_parts(std::string_view data) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t sep = data.find("\xff\xff");
    if (sep == std::string_view::npos || parts.size() == 3) break;
    parts.emplace_back(data.substr(0, sep));
    data.remove_prefix(sep + 2);
  }
  parts.emplace_back(data);
  parts.resize(4);
  return parts;
}

// "%1" and then "%2" replaced, the plain way.
std::string fill_parameters(std::string_view line, std::string_view base, std::string_view library) {
  auto replace = [](std::string_view text, std::string_view pattern, std::string_view by) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
      if (text.substr(i, pattern.size()) == pattern) {
        result += by;
        i += pattern.size();
      } else {
        result += text[i++];
      }
    }
    return result;
  };
  return replace(replace(line, "%1", base), "%2", library);
}

// The script the run must have written, from the names and the templates as
// they stand after the run.
std::string expected_script(const fs::path& dir, std::vector<std::string> names,
                            const modsplit::Options& options) {
  if (options.reverse_order) std::reverse(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    std::size_t dot = name.find('.');
    bool c_source = dot != std::string::npos && dot + 1 < name.size() &&
                    (name[dot + 1] == 'c' || name[dot + 1] == 'C');
    fs::path template_path = dir / (c_source ? "crel.bat" : "arel.bat");
    if (!fs::is_regular_file(template_path)) continue;
    std::string base = name.substr(0, dot);
    for (const std::string& line : fuzzsupport::lines_of(model::decode(read_file(template_path)))) {
      text += fill_parameters(line, base, options.library_name) + "\n";
    }
  }
  return model::encode(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::vector<std::string> parts =
      split_parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string& library = parts[0];
  // A command line word holds no NUL, and no line end on the DOS-style system.
  if (library.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return 0;

  // Module names stay inside the scratch directory: no directory parts but in
  // the spellings of the bundle's own name, which the run must refuse.
  const bool bundle_as_script = (flags & 32) != 0;
  const std::string bundle_arg = bundle_as_script ? "$exec.bat" : "in\\bundle";
  const fs::path bundle_file = bundle_as_script ? fs::path("$exec.bat") : fs::path("in") / "bundle";
  const std::vector<std::string> bundle_spellings = {"in\\bundle", "in/bundle", "./in\\bundle",
                                                     "in\\..\\in\\bundle"};
  std::vector<std::string> names;
  bool names_bundle = false;
  for (const std::string& line : fuzzsupport::lines_of(model::decode(parts[3]))) {
    modsplit::BundleLine classified = modsplit::classify_line(line);
    if (classified.kind != modsplit::LineKind::Module || classified.name.empty()) continue;
    std::string name(classified.name);
    if (std::find(bundle_spellings.begin(), bundle_spellings.end(), name) != bundle_spellings.end()) {
      names_bundle = true;
      continue;
    }
    if (name.find_first_of("/\\") != std::string::npos || name == "$exec.bat") return 0;
    names.push_back(name);
  }
  if (names.size() > 64) return 0;

  const fs::path& dir = scratch();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  fs::create_directory(dir / "in");
  write_file(dir / bundle_file, parts[3]);
  if ((flags & 64) != 0 && !bundle_as_script) fs::create_symlink("in/bundle", dir / "$exec.bat");
  if ((flags & 4) == 0) write_file(dir / "crel.bat", parts[1]);
  if ((flags & 8) == 0) write_file(dir / "arel.bat", parts[2]);
  require(chdir(dir.c_str()) == 0, "enter the scratch directory");

  std::vector<std::string> args;
  if (flags & 16) args.push_back("-r");
  if (flags & 1) {
    if (flags & 2) {
      args.push_back("-o" + library);
    } else {
      args.push_back("-o");
      args.push_back(library);
    }
  }
  args.push_back(bundle_arg);
  std::vector<std::string_view> views(args.begin(), args.end());
  std::optional<modsplit::Options> options = modsplit::parse_command_line(views);
  if (!options) return 0;
  modsplit::Failure failure = modsplit::run_split(*options);
  require(read_file(dir / bundle_file) == parts[3], "no run changes the bundle");
  if (bundle_as_script || (flags & 64) != 0) {
    require(failure == modsplit::Failure::CantCreateScript, "a script that is the bundle is refused");
  }
  if (names_bundle) require(failure != modsplit::Failure::Ok, "a module that is the bundle is refused");
  if (failure != modsplit::Failure::Ok) return 0;

  for (const std::string& name : names) {
    if (fs::is_directory(dir / name)) continue;
    std::string bytes = read_file(dir / name);
    require(!bytes.empty() && bytes.back() == '\x1a', "a module file ends in 0x1A");
    require(bytes.find('\x1a') == bytes.size() - 1, "a module file holds one 0x1A");
    require(fuzzsupport::only_crlf_line_ends(bytes.substr(0, bytes.size() - 1)),
            "a module file has CR LF line ends only");
  }
  std::string script = read_file(dir / "$exec.bat");
  require(fuzzsupport::only_crlf_line_ends(script), "the script has CR LF line ends only");
  require(script == expected_script(dir, names, *options),
          "the script is the templates' lines with the parameters filled in");
  return 0;
}
