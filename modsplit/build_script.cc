// SPDX-License-Identifier: MIT
#include "build_script.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "dos_names.h"

namespace modsplit {

TemplateChoice choose_template(std::string_view module_name, charset::Charset set) {
  std::optional<std::size_t> separator = dos_names::last_separator(module_name, set);
  std::size_t component = separator ? *separator + 1 : 0;
  std::size_t dot = module_name.find('.', component);
  if (dot == std::string_view::npos) return {Template::Other, module_name};
  bool c_source = dot + 1 < module_name.size() && (module_name[dot + 1] == 'c' || module_name[dot + 1] == 'C');
  return {c_source ? Template::C : Template::Other, module_name.substr(0, dot)};
}

std::string replace_all(std::string_view source, std::span<const Replacement> replacements) {
  std::string result;
  result.reserve(source.size());
  std::size_t copied = 0;  // source[0, copied) is in the result
  std::size_t pos = 0;
  while (pos < source.size()) {
    const Replacement* hit = nullptr;
    for (const Replacement& r : replacements) {
      if (!r.pattern.empty() && source.substr(pos).starts_with(r.pattern)) {
        hit = &r;
        break;
      }
    }
    if (hit == nullptr) {
      ++pos;
      continue;
    }
    result.append(source, copied, pos - copied);
    result.append(hit->text);
    pos += hit->pattern.size();
    copied = pos;
  }
  result.append(source, copied);
  return result;
}

std::string expand_line(std::string_view line, std::string_view base_name, std::string_view library_name) {
  const Replacement parameters[] = {{"%1", base_name}, {"%2", library_name}};
  if (line.find('%') == std::string_view::npos) return std::string(line);
  return replace_all(line, parameters);
}

namespace {

// A template's lines, read once; no lines when the template is missing.
struct LoadedTemplate {
  bool loaded = false;
  std::optional<std::vector<std::string>> lines;
  std::size_t modules = 0;  // modules that use it
  std::string_view name;    // the name it was read under
  // The line of the 0x1A that ended it before bytes that were not read.
  std::optional<std::size_t> unread_after;
};

bool is_missing(int error) { return error == ENOENT || error == ENOTDIR || error == EISDIR; }

Problem unreadable(std::string_view name, int error) {
  return {Failure::CantReadInput, std::string(name), error, {}};
}

// Reads every line of an open template, then closes it.
std::optional<Problem> read_template(FileSystem& files, FileHandle file, std::string_view name,
                                     LoadedTemplate& slot) {
  std::vector<std::string> lines;
  TextInput input(files, file);
  std::string line;
  LineResult got;
  while ((got = input.read_line(line)) == LineResult::Line) lines.push_back(line);
  int closed = files.close(file);
  if (got == LineResult::Error) return unreadable(name, input.error());
  if (closed != 0) return unreadable(name, closed);
  slot.name = name;
  slot.unread_after = input.unread_after_end_mark(lines.size());
  slot.lines = std::move(lines);
  return {};
}

// The template under its own name or, when no file has that name, under the
// name that a DOS-style disk gives it. One that does not exist, or is a
// directory, is missing and gives no lines; one that exists but cannot be
// opened or read is an error.
std::optional<Problem> load_template(FileSystem& files, const TemplateFile& file, LoadedTemplate& slot) {
  slot.loaded = true;
  std::string_view name = file.name;
  Opened opened = files.open_read(std::string(name));
  if (opened.error == ENOENT || opened.error == ENOTDIR) {
    name = file.dos_name;
    opened = files.open_read(std::string(name));
  }
  if (opened.error != 0) {
    if (is_missing(opened.error)) return std::nullopt;
    return unreadable(name, opened.error);
  }
  FileInfo info = files.identify(opened.handle);
  if (info.error != 0 || info.kind == FileKind::Directory) {
    files.close(opened.handle);
    if (info.error != 0) return unreadable(name, info.error);
    return std::nullopt;
  }
  return read_template(files, opened.handle, name, slot);
}

// The module names in the order asked for, without a copy of the list.
class InOrder {
 public:
  explicit InOrder(const ScriptRequest& request) : names_(request.modules.lines), request_(request) {}
  std::size_t size() const { return names_.size(); }
  std::string_view operator[](std::size_t k) const {
    return names_[request_.order == ScriptOrder::Reversed ? names_.size() - 1 - k : k];
  }

 private:
  const std::vector<std::string>& names_;
  const ScriptRequest& request_;
};

}  // namespace

RunOutcome write_build_script(FileSystem& files, const ScriptRequest& request, TextOutput& script) {
  RunOutcome result;
  const InOrder module_names(request);
  // Every template that the modules need is read before any line is written,
  // so a template that cannot be read leaves the script empty.
  std::array<LoadedTemplate, kTemplateFiles.size()> templates;
  for (std::size_t k = 0; k < module_names.size(); ++k) {
    std::string_view module_name = module_names[k];
    Template which = choose_template(module_name, request.charset).which;
    LoadedTemplate& slot = templates[static_cast<std::size_t>(which)];
    ++slot.modules;
    if (slot.loaded) continue;
    result.problem = load_template(files, template_file(which), slot);
    if (result.problem) return result;
    if (slot.unread_after) result.warnings.push_back(end_mark_warning(slot.name, *slot.unread_after));
  }
  // Where the templates were looked for, said once a template is missing.
  std::optional<std::string> looked_in;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (templates[i].loaded && !templates[i].lines) {
      if (!looked_in) {
        std::string directory = files.current_directory();
        looked_in = directory.empty()
                        ? std::string()
                        : " (looked in " + dos_names::command_line_name(directory, request.charset) + ")";
      }
      result.warnings.push_back("modsplit: warning: no " + std::string(kTemplateFiles[i].name) + ": " +
                                std::to_string(templates[i].modules) + " module(s) get no commands" + *looked_in);
    }
  }
  for (std::size_t k = 0; k < module_names.size(); ++k) {
    TemplateChoice choice = choose_template(module_names[k], request.charset);
    const LoadedTemplate& slot = templates[static_cast<std::size_t>(choice.which)];
    if (!slot.lines) continue;  // missing template: the module adds nothing
    for (const std::string& line : *slot.lines) {
      script.write(expand_line(line, choice.base_name, request.library_name));
      script.write("\n");
    }
    if (script.error() != 0) break;
  }
  if (int error = script.flush(); error != 0) {
    result.problem = Problem{Failure::CantWriteOutput, std::string(kScriptName), error, {}};
  }
  return result;
}

}  // namespace modsplit
