// SPDX-License-Identifier: MIT
#include "build_script.h"

#include <optional>
#include <algorithm>
#include <vector>

namespace modsplit {

TemplateChoice choose_template(std::string_view module_name) {
  std::size_t dot = module_name.find('.');
  if (dot == std::string_view::npos) return {Template::Other, module_name};
  bool c_source = dot + 1 < module_name.size() &&
                  (module_name[dot + 1] == 'c' || module_name[dot + 1] == 'C');
  return {c_source ? Template::C : Template::Other, module_name.substr(0, dot)};
}

std::string replace_all(std::string_view source, std::string_view pattern,
                        std::string_view replacement) {
  std::string result;
  result.reserve(source.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = source.find(pattern, pos);
    if (hit == std::string_view::npos || pattern.empty()) break;
    result.append(source, pos, hit - pos);
    result.append(replacement);
    pos = hit + pattern.size();
  }
  result.append(source, pos);
  return result;
}

std::string expand_line(std::string_view line, std::string_view base_name,
                        std::string_view library_name) {
  return replace_all(replace_all(line, "%1", base_name), "%2", library_name);
}

namespace {

// A template's lines, read once; no lines when the template is missing.
struct LoadedTemplate {
  bool loaded = false;
  std::optional<std::vector<std::string>> lines;
};

// The template under its own name or, when no file has that name, under the
// name that a DOS-style disk gives it.
textstream::OpenedReader open_template(const TemplateFile& file) {
  textstream::OpenedReader opened = textstream::TextReader::open(std::string(file.name));
  if (opened.status != textstream::OpenStatus::Missing) return opened;
  return textstream::TextReader::open(std::string(file.dos_name));
}

// A template that does not exist, or is a directory, is missing and gives no
// lines; one that exists but cannot be opened or read is an error.
Failure load_template(const TemplateFile& file, LoadedTemplate& slot) {
  slot.loaded = true;
  textstream::OpenedReader opened = open_template(file);
  switch (opened.status) {
    case textstream::OpenStatus::Opened:
      break;
    case textstream::OpenStatus::Missing:
    case textstream::OpenStatus::Directory:
      return Failure::Ok;
    case textstream::OpenStatus::Failed:
      return Failure::CantReadInput;
  }
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    textstream::LineResult got = textstream::read_line(*opened.reader, line);
    if (got == textstream::LineResult::End) break;
    if (got == textstream::LineResult::Error) return Failure::CantReadInput;
    lines.push_back(line);
  }
  slot.lines = std::move(lines);
  return Failure::Ok;
}

}  // namespace

Failure write_build_script(const TextList& modules, std::string_view library_name,
                           ScriptOrder order, textstream::TextWriter& script) {
  std::vector<std::string_view> module_names(modules.lines.begin(), modules.lines.end());
  if (order == ScriptOrder::Reversed) std::reverse(module_names.begin(), module_names.end());
  // Every template that the modules need is read before any line is written,
  // so a template that cannot be read leaves the script empty.
  std::array<LoadedTemplate, kTemplateFiles.size()> templates;
  for (std::string_view module_name : module_names) {
    Template which = choose_template(module_name).which;
    LoadedTemplate& slot = templates[static_cast<std::size_t>(which)];
    if (slot.loaded) continue;
    if (Failure failure = load_template(template_file(which), slot); failure != Failure::Ok) {
      return failure;
    }
  }
  for (std::string_view module_name : module_names) {
    TemplateChoice choice = choose_template(module_name);
    const LoadedTemplate& slot = templates[static_cast<std::size_t>(choice.which)];
    if (!slot.lines) continue;  // missing template: the module adds nothing
    for (const std::string& line : *slot.lines) {
      script.write(expand_line(line, choice.base_name, library_name));
      script.write("\n");
    }
    if (!script.ok()) return Failure::CantWriteOutput;
  }
  return Failure::Ok;
}

}  // namespace modsplit
