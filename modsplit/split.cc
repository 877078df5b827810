// SPDX-License-Identifier: MIT
#include "split.h"

#include <new>
#include <utility>

#include "build_script.h"
#include "bundle_line.h"
#include "host_path.h"

namespace modsplit {

std::optional<Options> parse_command_line(std::span<const std::string_view> args) {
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
  const std::size_t last = args.size() - 1;  // always the bundle
  for (std::size_t i = 0; i < last; ++i) {
    std::string_view arg = args[i];
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;  // plain words are ignored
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
        if (name) {
          if (name->size() > kMaxLibraryName) return std::nullopt;
          options.library_name = std::string(*name);
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  options.bundle = std::string(args[last]);
  return options;
}

namespace {

// True when `path` names the bundle itself, by whatever spelling or link: a
// file created there would empty the bundle before it is read.
bool is_bundle(const std::string& bundle_path, const std::string& path) {
  return same_file(bundle_path, path);
}

enum class Mode { Skipping, CollectingHeader, WritingModule };

struct SplitRun {
  SplitRun(const std::string& path, TextList& names) : bundle_path(path), modules(names) {}

  const std::string& bundle_path;
  TextList& modules;
  Mode mode = Mode::Skipping;
  std::optional<textstream::TextWriter> module_file;
  // The header block in force; none before the first header directive.
  std::optional<TextList> header;
};

// Writes the end mark and closes the open module file, if any.
Failure finish_module(SplitRun& run) {
  if (!run.module_file) return Failure::Ok;
  run.module_file->write_raw(std::string_view(&textstream::kEndMark, 1));
  bool written = run.module_file->close();
  run.module_file.reset();
  return written ? Failure::Ok : Failure::CantWriteOutput;
}

Failure start_header(SplitRun& run) {
  if (Failure failure = finish_module(run); failure != Failure::Ok) return failure;
  run.header.emplace();
  run.mode = Mode::CollectingHeader;
  return Failure::Ok;
}

// Creates the module file; a header block in force goes first, after an
// empty line.
Failure start_module(SplitRun& run, std::string_view name) {
  if (Failure failure = finish_module(run); failure != Failure::Ok) return failure;
  if (name.empty() || name.find('\0') != std::string_view::npos) return Failure::CantOpenOutput;
  std::string path = host_path(name);
  if (is_bundle(run.bundle_path, path)) return Failure::CantOpenOutput;
  std::optional<textstream::TextWriter> created = textstream::TextWriter::create(path);
  if (!created) return Failure::CantOpenOutput;
  run.module_file.emplace(std::move(*created));
  if (run.header) {
    run.module_file->write("\n");
    list_write(*run.header, *run.module_file);
  }
  run.mode = Mode::WritingModule;
  list_append(run.modules, name);
  return Failure::Ok;
}

Failure content_line(SplitRun& run, std::string_view line) {
  switch (run.mode) {
    case Mode::WritingModule:
      run.module_file->write(line);
      run.module_file->write("\n");
      return run.module_file->ok() ? Failure::Ok : Failure::CantWriteOutput;
    case Mode::CollectingHeader:
      list_append(*run.header, line);
      return Failure::Ok;
    case Mode::Skipping:
      return Failure::Ok;
  }
  return Failure::Ok;
}

}  // namespace

Failure split_bundle(textstream::TextReader& bundle, const std::string& bundle_path,
                     TextList& modules) {
  SplitRun run(bundle_path, modules);
  std::string line;
  for (;;) {
    textstream::LineResult got = textstream::read_line(bundle, line);
    if (got == textstream::LineResult::Error) return Failure::CantReadInput;
    if (got == textstream::LineResult::End) break;
    BundleLine classified = classify_line(line);
    Failure failure = Failure::Ok;
    switch (classified.kind) {
      case LineKind::Header:
        failure = start_header(run);
        break;
      case LineKind::Module:
        failure = start_module(run, classified.name);
        break;
      case LineKind::Content:
        failure = content_line(run, line);
        break;
    }
    if (failure != Failure::Ok) return failure;
  }
  // The last module is finished before the script is written, so a template
  // that is itself that module reads as its whole body.
  return finish_module(run);
}

Failure run_split(const Options& options) {
  try {
    std::string bundle_path = host_path(options.bundle);
    textstream::OpenedReader bundle = textstream::TextReader::open(bundle_path);
    if (bundle.status != textstream::OpenStatus::Opened) return Failure::CantOpenInput;
    const std::string script_path(kScriptName);
    if (is_bundle(bundle_path, script_path)) return Failure::CantCreateScript;
    std::optional<textstream::TextWriter> script = textstream::TextWriter::create(script_path);
    if (!script) return Failure::CantCreateScript;

    TextList modules;
    if (Failure failure = split_bundle(*bundle.reader, bundle_path, modules); failure != Failure::Ok) {
      return failure;
    }
    ScriptOrder order = options.reverse_order ? ScriptOrder::Reversed : ScriptOrder::Bundle;
    if (Failure failure = write_build_script(modules, options.library_name, order, *script);
        failure != Failure::Ok) {
      return failure;
    }
    return script->close() ? Failure::Ok : Failure::CantWriteOutput;
  } catch (const std::bad_alloc&) {
    return Failure::NoMemory;
  }
}

}  // namespace modsplit
