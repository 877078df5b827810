// SPDX-License-Identifier: MIT
// Writes "$exec.bat": for every module, the lines of its command template with
// "%1" replaced by the module's base name and "%2" by the library's name.
#ifndef DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H
#define DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "charset.h"
#include "failure.h"
#include "file_io.h"
#include "file_system.h"
#include "text_list.h"

namespace modsplit {

// The build script, in the current directory.
inline constexpr std::string_view kScriptName = "$exec.bat";

// The command templates, an index into kTemplateFiles. `Last` names the last
// one, and so gives the table its size.
enum class Template : std::size_t { C, Other, Last = Other };

struct TemplateFile {
  Template which;
  std::string_view name;      // in the current directory
  std::string_view dos_name;  // used when no file has `name`, as a DOS-style disk spells it
};

inline constexpr std::array<TemplateFile, static_cast<std::size_t>(Template::Last) + 1> kTemplateFiles = {{
    {Template::C, "crel.bat", "CREL.BAT"},
    {Template::Other, "arel.bat", "AREL.BAT"},
}};

// Every template has its entry, at its own index: one left out or out of
// order stops the build.
constexpr bool each_template_at_its_index() {
  for (std::size_t i = 0; i < kTemplateFiles.size(); ++i) {
    if (static_cast<std::size_t>(kTemplateFiles[i].which) != i || kTemplateFiles[i].name.empty()) return false;
  }
  return true;
}
static_assert(each_template_at_its_index(), "kTemplateFiles lists each Template once, in the enum's order");

constexpr const TemplateFile& template_file(Template which) {
  return kTemplateFiles[static_cast<std::size_t>(which)];
}

struct TemplateChoice {
  Template which;
  std::string_view base_name;  // a view into the module name
};

// Looks at the last component of the name, after its last '\' or '/'.
// Template::C when the character right after that component's first '.' is C
// or c, Template::Other otherwise; the base name is the whole name up to that
// '.', directories included, or the whole name when the component has none.
TemplateChoice choose_template(std::string_view module_name, charset::Charset set);

struct Replacement {
  std::string_view pattern;
  std::string_view text;
};

// One scan from left to right: where one of the patterns stands, it is
// replaced and the scan goes on after it; the text put in is never scanned
// again. The first pattern listed wins where two would match.
std::string replace_all(std::string_view source, std::span<const Replacement> replacements);

// One template line with "%1" and "%2" filled in, in one pass.
std::string expand_line(std::string_view line, std::string_view base_name, std::string_view library_name);

enum class ScriptOrder { Bundle, Reversed };

struct ScriptRequest {
  const TextList& modules;  // in bundle order
  std::string_view library_name;
  ScriptOrder order;
  charset::Charset charset;
};

// Writes the commands of every module to `script`, in the order asked for. A
// template that is missing or is a directory contributes nothing, with one
// warning that names the directory it was looked for in; one that exists but cannot be opened or read is
// CantReadInput, and then nothing is written. Each template is read once. A failed write is CantWriteOutput.
// Throws std::bad_alloc when memory runs out.
RunOutcome write_build_script(FileSystem& files, const ScriptRequest& request, TextOutput& script);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H
