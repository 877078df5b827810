#include "split.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "build_script.h"
#include "host_path.h"
#include "text_list.h"
#include "textstream.h"

namespace modsplit {

std::optional<Options> parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return std::nullopt;
  Options options;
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

enum class Mode { Skipping, CollectingHeader, WritingModule };

// True when `path` names the bundle itself, by whatever spelling or link: a
// file created there would empty the bundle before it is read.
bool is_bundle(const std::string& bundle_path, const std::string& path) {
  std::error_code ignored;
  return std::filesystem::equivalent(bundle_path, path, ignored);
}

struct SplitRun {
  SplitRun(const Options& opts, std::string in_path, textstream::TextReader& in,
           textstream::TextWriter& out)
      : options(opts), bundle_path(std::move(in_path)), bundle(in), script(out) {}

  const Options& options;
  std::string bundle_path;
  textstream::TextReader& bundle;
  textstream::TextWriter& script;
  Mode mode = Mode::Skipping;
  std::optional<textstream::TextWriter> module_file;
  TextList header_list;
  TextList module_list;
};

// Writes the end mark and closes the open module file, if any.
Failure finish_module(SplitRun& run) {
  if (!run.module_file) return Failure::None;
  run.module_file->write_raw(std::string_view(&textstream::kEndMark, 1));
  bool written = run.module_file->close();
  run.module_file.reset();
  return written ? Failure::None : Failure::CantWriteOutput;
}

Failure start_header(SplitRun& run) {
  if (Failure failure = finish_module(run); failure != Failure::None) return failure;
  list_clear(run.header_list);
  if (!list_start(run.header_list, "")) return Failure::NoMemory;
  run.mode = Mode::CollectingHeader;
  return Failure::None;
}

Failure start_module(SplitRun& run, std::string_view directive) {
  if (Failure failure = finish_module(run); failure != Failure::None) return failure;
  std::optional<std::size_t> start = skip_blanks(directive.substr(1));
  if (!start) return Failure::CantOpenOutput;
  std::string_view name = directive.substr(1 + *start);
  if (name.find('\0') != std::string_view::npos) return Failure::CantOpenOutput;
  std::string path = host_path(name);
  if (is_bundle(run.bundle_path, path)) return Failure::CantOpenOutput;
  std::optional<textstream::TextWriter> created = textstream::TextWriter::create(path);
  if (!created) return Failure::CantOpenOutput;
  run.module_file.emplace(std::move(*created));
  list_write(run.header_list, *run.module_file);
  run.mode = Mode::WritingModule;
  bool added = run.options.reverse_order ? list_prepend(run.module_list, name)
                                         : list_append(run.module_list, name);
  return added ? Failure::None : Failure::NoMemory;
}

Failure content_line(SplitRun& run, std::string_view line) {
  switch (run.mode) {
    case Mode::WritingModule:
      run.module_file->write(line);
      run.module_file->write("\n");
      return run.module_file->ok() ? Failure::None : Failure::CantWriteOutput;
    case Mode::CollectingHeader:
      return list_append(run.header_list, line) ? Failure::None : Failure::NoMemory;
    case Mode::Skipping:
      return Failure::None;
  }
  return Failure::None;
}

Failure split_lines(SplitRun& run) {
  std::string line;
  for (;;) {
    textstream::LineResult got = textstream::read_line(run.bundle, line);
    if (got == textstream::LineResult::Error) return Failure::CantReadInput;
    if (got == textstream::LineResult::End) break;
    Failure failure;
    if (line.size() >= 2 && line[0] == '-') {
      failure = line[1] == '-' ? start_header(run) : start_module(run, line);
    } else {
      failure = content_line(run, line);
    }
    if (failure != Failure::None) return failure;
  }
  // The last module is finished first, so a template that is itself that
  // module reads as its whole body.
  if (Failure failure = finish_module(run); failure != Failure::None) return failure;
  if (Failure failure = write_build_script(run.module_list, run.options.library_name, run.script);
      failure != Failure::None) {
    return failure;
  }
  return run.script.close() ? Failure::None : Failure::CantWriteOutput;
}

}  // namespace

Failure run_split(const Options& options) {
  try {
    std::string bundle_path = host_path(options.bundle);
    textstream::OpenedReader bundle = textstream::TextReader::open(bundle_path);
    if (bundle.status != textstream::OpenStatus::Opened) return Failure::CantOpenInput;
    const std::string script_path(kScriptName);
    if (is_bundle(bundle_path, script_path)) return Failure::CantOpenInput;
    std::optional<textstream::TextWriter> script = textstream::TextWriter::create(script_path);
    if (!script) return Failure::CantOpenInput;
    SplitRun run(options, bundle_path, *bundle.reader, *script);
    if (!list_start(run.module_list, "")) return Failure::NoMemory;
    return split_lines(run);
  } catch (const std::bad_alloc&) {
    return Failure::NoMemory;
  }
}

}  // namespace modsplit
