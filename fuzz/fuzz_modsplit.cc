// SPDX-License-Identifier: MIT
// A whole modsplit run in a scratch directory, from one input that encodes the
// options, both templates and the bundle. Module files must hold CR LF line
// ends only and end in exactly one 0x1A; the script must be exactly the
// templates' lines with "%1" and "%2" filled in, so no parameter of a template
// is left in it.
//
// Whatever happens, the bundle keeps its bytes: module names may name it by
// other spellings, and the flags can make the script a link to it or pass it
// under the script's name. A module named like the script fails the run. A
// run that fails leaves no half-written module (each module file there is
// whole, up to its 0x1A) and an empty script; one flag makes a write fail on
// the way to find out. A bundle whose first 64 KiB hold a NUL byte before a
// 0x1A is no text: it is refused before anything is written, so the script
// keeps its old bytes and no file is made.
//
// Input: a flags byte, then the library name, the C template ("crel.bat"),
// the other template ("arel.bat") and the bundle, separated by the two bytes
// 0xFF 0xFF. The names of the templates and of the script, and the names a
// template is looked for under, come from the code: they are not what this
// target checks.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "build_script.h"
#include "bundle_line.h"
#include "file_io.h"
#include "fuzz_support.h"
#include "host_file_system.h"
#include "model.h"
#include "options.h"
#include "split.h"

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

// Text as the run reads it: a byte order mark at the start is no part of it.
std::string without_mark(std::string_view bytes) {
  if (bytes.starts_with(modsplit::kByteOrderMark)) bytes.remove_prefix(modsplit::kByteOrderMark.size());
  return std::string(bytes);
}

// The host's file system, but the n-th write fails as on a full disk.
class FailingWrite final : public modsplit::FileSystem {
 public:
  explicit FailingWrite(int nth) : writes_left_(nth) {}
  modsplit::Opened open_read(const std::string& path) override { return host_.open_read(path); }
  modsplit::Opened open_write(const std::string& path) override { return host_.open_write(path); }
  modsplit::FileInfo identify(modsplit::FileHandle file) override { return host_.identify(file); }
  int truncate(modsplit::FileHandle file, std::uint64_t length) override { return host_.truncate(file, length); }
  block_io::Moved read(modsplit::FileHandle file, char* data, std::size_t size) override {
    return host_.read(file, data, size);
  }
  block_io::Moved write(modsplit::FileHandle file, const char* data, std::size_t size) override {
    if (--writes_left_ == 0) {
      // Part of the block arrives, as on a disk that fills up.
      host_.write(file, data, size / 2);
      return {size / 2, ENOSPC};
    }
    return host_.write(file, data, size);
  }
  int close(modsplit::FileHandle file) override { return host_.close(file); }
  int remove(const std::string& path) override { return host_.remove(path); }
  std::string current_directory() override { return host_.current_directory(); }

 private:
  modsplit::HostFileSystem host_;
  int writes_left_;
};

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

// "%1" and "%2" replaced in one pass, the plain way: a character at a time.
std::string fill_parameters(std::string_view line, std::string_view base, std::string_view library) {
  std::string result;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size() && (line[i + 1] == '1' || line[i + 1] == '2')) {
      result += line[i + 1] == '1' ? base : library;
      ++i;
    } else {
      result += line[i];
    }
  }
  return result;
}

// The template file a module's commands come from: its own name when a file
// has it (none when that is not a regular file), else the DOS-style name.
std::optional<fs::path> template_path(const fs::path& dir, const modsplit::TemplateFile& file) {
  fs::path own = dir / file.name;
  if (fs::exists(own)) return fs::is_regular_file(own) ? std::optional(own) : std::nullopt;
  fs::path dos = dir / file.dos_name;
  if (fs::is_regular_file(dos)) return dos;
  return std::nullopt;
}

// The script the run must have written, from the names and the templates as
// they stand after the run. Which names the templates have comes from the
// code; the rest is modelled here.
std::string expected_script(const fs::path& dir, std::vector<std::string> names,
                            const modsplit::Options& options) {
  if (options.reverse_order) std::reverse(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    std::size_t last = name.find_last_of("\\/");
    std::size_t dot = name.find('.', last == std::string::npos ? 0 : last + 1);
    bool c_source = dot != std::string::npos && dot + 1 < name.size() &&
                    (name[dot + 1] == 'c' || name[dot + 1] == 'C');
    std::optional<fs::path> path = template_path(
        dir, modsplit::template_file(c_source ? modsplit::Template::C : modsplit::Template::Other));
    if (!path) continue;
    std::string base = name.substr(0, dot);
    for (const std::string& line : fuzzsupport::lines_of(model::decode(without_mark(read_file(*path))))) {
      text += fill_parameters(line, base, options.library_name) + "\n";
    }
  }
  return model::encode(text);
}

// Whether the text of the bundle's first bytes, up to a 0x1A, holds a NUL.
bool nul_near_start(std::string_view bundle) {
  bundle = bundle.substr(0, modsplit::kTextCheckSize);
  return bundle.substr(0, bundle.find('\x1a')).find('\0') != std::string_view::npos;
}

// The names in `dir`, not below it.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A module file as the run finishes it: CR LF line ends, one 0x1A at the end.
bool whole_module(const std::string& bytes) {
  return !bytes.empty() && bytes.back() == '\x1a' && bytes.find('\x1a') == bytes.size() - 1 &&
         fuzzsupport::only_crlf_line_ends(bytes.substr(0, bytes.size() - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::vector<std::string> parts = split_parts(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string& library = parts[0];
  // A command line word holds no NUL, and no line end on the DOS-style system.
  if (library.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return 0;

  // Module names stay inside the scratch directory: no directory parts but in
  // the spellings of the bundle's own name, which the run must refuse.
  const bool bundle_as_script = (flags & 32) != 0;
  const std::string script_name(modsplit::kScriptName);
  const std::string bundle_arg = bundle_as_script ? script_name : "in\\bundle";
  const fs::path bundle_file = bundle_as_script ? fs::path(script_name) : fs::path("in") / "bundle";
  const std::vector<std::string> bundle_spellings = {"in\\bundle", "in/bundle", "./in\\bundle",
                                                     "in\\..\\in\\bundle"};
  std::vector<std::string> names;
  bool names_bundle = false;
  bool names_nul = false;
  for (const std::string& line : fuzzsupport::lines_of(model::decode(without_mark(parts[3])))) {
    modsplit::BundleLine classified = modsplit::classify_line(line);
    if (classified.kind != modsplit::LineKind::Module || classified.name.empty()) continue;
    std::string name(classified.name);
    if (std::find(bundle_spellings.begin(), bundle_spellings.end(), name) != bundle_spellings.end()) {
      names_bundle = true;
      continue;
    }
    if (name.find_first_of("/\\") != std::string::npos) return 0;
    // No file can have a name that holds NUL: the run must fail on it.
    if (name.find('\0') != std::string::npos) {
      names_nul = true;
      continue;
    }
    names.push_back(name);
  }
  if (names.size() > 64) return 0;

  const fs::path& dir = scratch();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  fs::create_directory(dir / "in");
  write_file(dir / bundle_file, parts[3]);
  const std::string old_script = "old\r\n";
  if ((flags & 64) != 0 && !bundle_as_script) {
    fs::create_symlink("in/bundle", dir / script_name);
  } else if (!bundle_as_script) {
    write_file(dir / script_name, old_script);
  }
  if ((flags & 4) == 0) write_file(dir / modsplit::template_file(modsplit::Template::C).name, parts[1]);
  if ((flags & 8) == 0) write_file(dir / modsplit::template_file(modsplit::Template::Other).name, parts[2]);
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
  std::optional<modsplit::Options> options = modsplit::parse_command_line(views).options;
  if (!options) return 0;
  const std::set<std::string> before = entries(dir);
  std::optional<modsplit::Problem> problem;
  if ((flags & 128) != 0) {
    FailingWrite files(1 + static_cast<int>(parts[3].size() % 5));
    problem = modsplit::run_split(*options, files).problem;
  } else {
    modsplit::HostFileSystem files;
    problem = modsplit::run_split(*options, files).problem;
  }
  require(read_file(dir / bundle_file) == parts[3], "no run changes the bundle");
  const bool script_is_bundle = bundle_as_script || (flags & 64) != 0;
  if (nul_near_start(parts[3])) {
    require(problem && problem->failure == modsplit::Failure::NotABundle,
            "a bundle with a NUL byte near its start is refused");
    if (!script_is_bundle)
      require(read_file(dir / script_name) == old_script, "a refused bundle keeps the old script");
    require(entries(dir) == before, "a refused bundle makes no file");
    return 0;
  }
  if (script_is_bundle) {
    require(problem && problem->failure == modsplit::Failure::CantCreateScript,
            "a script that is the bundle is refused");
    return 0;
  }
  if (names_bundle) require(problem.has_value(), "a module that is the bundle is refused");
  if (names_nul) require(problem.has_value(), "a module name holding NUL is refused");
  const bool names_script = std::find(names.begin(), names.end(), script_name) != names.end();
  if (names_script) require(problem.has_value(), "a module that is the script is refused");

  if (problem) {
    require(read_file(dir / script_name).empty(), "a run that fails leaves the script empty");
    for (const std::string& name : names) {
      // Files that were there before the run stay, whatever the run did to them.
      if (name == script_name || std::any_of(modsplit::kTemplateFiles.begin(), modsplit::kTemplateFiles.end(),
                                             [&](const modsplit::TemplateFile& t) { return name == t.name; })) {
        continue;
      }
      std::error_code unknown;  // such as a name too long for the host
      if (!fs::is_regular_file(fs::symlink_status(dir / name, unknown))) continue;
      require(whole_module(read_file(dir / name)), "a run that fails leaves no half-written module");
    }
    return 0;
  }
  for (const std::string& name : names) {
    std::error_code unknown;
    if (fs::is_directory(dir / name, unknown)) continue;
    require(whole_module(read_file(dir / name)), "a module file has CR LF line ends only and ends in one 0x1A");
  }
  std::string script = read_file(dir / script_name);
  require(fuzzsupport::only_crlf_line_ends(script), "the script has CR LF line ends only");
  require(script == expected_script(dir, names, *options),
          "the script is the templates' lines with the parameters filled in");
  return 0;
}
