#include "build_script.h"

#include <new>
#include <optional>
#include <vector>

namespace modsplit {

TemplateChoice choose_template(std::string_view module_name) {
  std::size_t dot = module_name.find('.');
  if (dot == std::string_view::npos) return {kOtherTemplate, module_name};
  bool c_source = dot + 1 < module_name.size() &&
                  (module_name[dot + 1] == 'c' || module_name[dot + 1] == 'C');
  return {c_source ? kCTemplate : kOtherTemplate, module_name.substr(0, dot)};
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

// A template's lines, read once; none when the file cannot be opened.
struct LoadedTemplate {
  bool loaded = false;
  std::optional<std::vector<std::string>> lines;
};

// The name in capitals, as a DOS-style disk writes it.
std::string dos_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The template under its own name or, when no file has that name, under the
// capital name that a DOS-style disk gives it.
textstream::OpenedReader open_template(std::string_view name) {
  textstream::OpenedReader opened = textstream::TextReader::open(std::string(name));
  if (opened.status != textstream::OpenStatus::Missing) return opened;
  return textstream::TextReader::open(dos_name(name));
}

// A template that does not exist, or is a directory, is missing and gives no
// lines; one that exists but cannot be opened or read is an error.
Failure load_template(std::string_view name, LoadedTemplate& slot) {
  slot.loaded = true;
  textstream::OpenedReader opened = open_template(name);
  switch (opened.status) {
    case textstream::OpenStatus::Opened:
      break;
    case textstream::OpenStatus::Missing:
    case textstream::OpenStatus::Directory:
      return Failure::None;
    case textstream::OpenStatus::Failed:
      return Failure::CantReadInput;
  }
  std::optional<textstream::TextReader>& reader = opened.reader;
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    textstream::LineResult got = textstream::read_line(*reader, line);
    if (got == textstream::LineResult::End) break;
    if (got == textstream::LineResult::Error) return Failure::CantReadInput;
    lines.push_back(line);
  }
  slot.lines = std::move(lines);
  return Failure::None;
}

}  // namespace

Failure write_build_script(const TextList& modules, std::string_view library_name,
                           textstream::TextWriter& script) {
  try {
    // Both templates that the modules need are read before any line is
    // written, so a template that cannot be read leaves the script empty.
    LoadedTemplate c_template;
    LoadedTemplate other_template;
    for (const std::string& module_name : modules.entries) {
      if (module_name.empty()) continue;  // the list's starting entry
      TemplateChoice choice = choose_template(module_name);
      LoadedTemplate& slot = choice.template_name == kCTemplate ? c_template : other_template;
      if (slot.loaded) continue;
      if (Failure failure = load_template(choice.template_name, slot); failure != Failure::None) {
        return failure;
      }
      if (c_template.loaded && other_template.loaded) break;
    }
    for (const std::string& module_name : modules.entries) {
      if (module_name.empty()) continue;
      TemplateChoice choice = choose_template(module_name);
      const LoadedTemplate& slot =
          choice.template_name == kCTemplate ? c_template : other_template;
      if (!slot.lines) continue;  // missing template: the module adds nothing
      for (const std::string& line : *slot.lines) {
        script.write(expand_line(line, choice.base_name, library_name));
        script.write("\n");
      }
      if (!script.ok()) return Failure::CantWriteOutput;
    }
    return Failure::None;
  } catch (const std::bad_alloc&) {
    return Failure::NoMemory;
  }
}

}  // namespace modsplit
