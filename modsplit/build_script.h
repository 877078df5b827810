// Writes "$exec.bat": for every module, the lines of its command template with
// "%1" replaced by the module's base name and "%2" by the library's name.
#ifndef DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H
#define DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H

#include <string>
#include <string_view>

#include "failure.h"
#include "text_list.h"
#include "textstream.h"

namespace modsplit {

inline constexpr std::string_view kCTemplate = "crel.bat";
inline constexpr std::string_view kOtherTemplate = "arel.bat";

struct TemplateChoice {
  std::string_view template_name;
  std::string_view base_name;  // a view into the module name
};

// "crel.bat" when the character right after the name's first '.' is C or c,
// "arel.bat" otherwise; the base name is the name up to that first '.'.
TemplateChoice choose_template(std::string_view module_name);

// Every occurrence of `pattern` in `source`, scanned left to right without
// overlap, replaced by `replacement`; replaced text is not scanned again.
std::string replace_all(std::string_view source, std::string_view pattern,
                        std::string_view replacement);

// One template line with "%1" and then "%2" filled in.
std::string expand_line(std::string_view line, std::string_view base_name,
                        std::string_view library_name);

// Writes the commands of every module in `modules` (empty entries skipped) to
// `script`. A template that is missing or is a directory contributes nothing.
// Each template file is read once per call.
Failure write_build_script(const TextList& modules, std::string_view library_name,
                           textstream::TextWriter& script);

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_BUILD_SCRIPT_H
