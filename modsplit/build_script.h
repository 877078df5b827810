// SPDX-License-Identifier: MIT
// Writes "$exec.bat": for every module, the lines of its command template with
// "%1" replaced by the module's base name and "%2" by the library's name.
#ifndef DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H
#define DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "failure.h"
#include "text_list.h"
#include "textstream.h"

namespace modsplit {

// The command templates, an index into kTemplateFiles.
enum class Template : std::size_t { C, Other };

struct TemplateFile {
  std::string_view name;      // in the current directory
  std::string_view dos_name;  // used when no file has `name`, as a DOS-style disk spells it
};

inline constexpr std::array<TemplateFile, 2> kTemplateFiles = {{
    {"crel.bat", "CREL.BAT"},  // Template::C
    {"arel.bat", "AREL.BAT"},  // Template::Other
}};

constexpr const TemplateFile& template_file(Template which) {
  return kTemplateFiles[static_cast<std::size_t>(which)];
}

struct TemplateChoice {
  Template which;
  std::string_view base_name;  // a view into the module name
};

// Template::C when the character right after the name's first '.' is C or c,
// Template::Other otherwise; the base name is the name up to that first '.'.
TemplateChoice choose_template(std::string_view module_name);

// Every occurrence of `pattern` in `source`, scanned left to right without
// overlap, replaced by `replacement`; replaced text is not scanned again.
std::string replace_all(std::string_view source, std::string_view pattern,
                        std::string_view replacement);

// One template line with "%1" and then "%2" filled in.
std::string expand_line(std::string_view line, std::string_view base_name,
                        std::string_view library_name);

enum class ScriptOrder { Bundle, Reversed };

// Writes the commands of every module in `modules` (bundle order) to `script`,
// in `order`. A template that is missing or is a directory contributes
// nothing; one that exists but cannot be opened or read is CantReadInput, and
// then nothing is written. Each template file is read once per call. Throws
// std::bad_alloc when memory runs out.
Failure write_build_script(const TextList& modules, std::string_view library_name,
                           ScriptOrder order, textstream::TextWriter& script);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H
