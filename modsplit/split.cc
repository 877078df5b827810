// SPDX-License-Identifier: MIT
#include "split.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bundle_line.h"
#include "dos_names.h"
#include "file_io.h"
#include "host_names.h"
#include "module_tables.h"
#include "text_list.h"

namespace modsplit {

namespace {

enum class Mode { Skipping, CollectingHeader, WritingModule };

// A module file or the script while this run has it open.
struct OutputFile {
  FileHandle handle = kNoFile;
  std::string path;            // as the host opens it
  std::string created_as;      // the file this run created through a link of that name, when it did so
  std::string name;            // as the bundle or the command line gave it
  bool created = false;        // no file had the name before this run
  bool regular = true;         // devices and pipes are never emptied or removed
  bool writing = false;        // opened and not yet finished
  bool again = false;          // a module file that the run wrote before, maybe by another name
  std::uint64_t old_size = 0;  // of a module file that was there before
};

struct SplitRun {
  SplitRun(const Options& o, FileSystem& f, std::size_t check)
      : options(o), files(f), text_check(check), charset(o.charset), out(f), seen(modules.lines) {}

  const Options& options;
  FileSystem& files;
  std::size_t text_check;  // how much of the bundle is looked at for a NUL byte
  // The charset of the names: the one chosen, or under --charset=auto the
  // one a regular bundle's bytes decided.
  charset::Charset charset;
  // Under --charset=auto, for a bundle that can be read only once (a pipe, a
  // FIFO, a device): what its bytes say as they come.
  std::optional<BundleCharset> stream_charset;
  TextOutput out;  // the module file being written, at the end the script
  FileHandle bundle = kNoFile;
  std::optional<TextInput> bundle_input;
  FileId bundle_id;
  OutputFile script;
  FileId script_id;
  bool writing_script = false;
  OutputFile module;  // the module file being written, when mode is WritingModule
  Mode mode = Mode::Skipping;
  // The header block in force, from its empty first line; none before the
  // first header directive.
  std::optional<TextList> header;
  // What the header block puts at the top of a module file, made once per block.
  std::optional<std::string> header_text;
  TextList modules;
  // Every module name so far, and whether this run created its file.
  ModuleNames seen;
  // Every module file so far by its identity, and whether this run created
  // it: another spelling of a name ("./a.c" after "a.c") opens the same file.
  ModuleFiles module_files;
  // The files this run created through a link that named no file, by their
  // own names: a link that leads there again is not what is removed.
  std::vector<std::pair<FileId, std::string>> created_through_links;
  std::size_t line_number = 0;
  std::vector<std::string> warnings;
};

Problem problem(Failure failure, std::string_view name, int error, std::string_view reason = {}) {
  return {failure, std::string(name), error, reason};
}

// Opens a module file or the script without emptying it. A file that this
// open did not create is looked at first: one that is the bundle, or the
// script, by whatever name or link, is closed untouched. Identity is asked of
// the file that is open, so no change of links in between can make it
// another. Only a regular file is ever cut: the script at once, so that it is
// empty while the run goes on; a module file when it is finished, to the
// length just written, so that a module as long as before costs nothing more.
enum class Output { Script, Module };

std::optional<Problem> open_output(SplitRun& run, OutputFile& file, Output kind) {
  const Failure failure = kind == Output::Module ? Failure::CantOpenOutput : Failure::CantCreateScript;
  Opened opened = run.files.open_write(file.path);
  if (opened.error != 0) return problem(failure, file.name, opened.error);
  file.handle = opened.handle;
  file.created = file.created || opened.created;
  if (opened.created) file.created_as = opened.created_as;
  FileInfo info = run.files.identify(file.handle);
  // Only a file on a disk has an identity of its own: on Windows every device
  // has the same one.
  if (kind == Output::Module && info.error == 0 && info.kind == FileKind::Regular) {
    ModuleFiles::Entry known = run.module_files.find_or_add(info.id, opened.created);
    file.created = file.created || known.created;
    file.again = !known.added;
    if (!opened.created_as.empty()) run.created_through_links.emplace_back(info.id, opened.created_as);
    if (known.created && !opened.created) {
      for (const auto& [id, name] : run.created_through_links) {
        if (id == info.id) file.created_as = name;
      }
    }
  }
  // A new file is neither the bundle nor the script.
  if (opened.created && kind == Output::Module) return {};
  std::string_view refusal;
  if (info.error == 0 && info.id == run.bundle_id) refusal = kIsTheBundle;
  if (info.error == 0 && kind == Output::Module && info.id == run.script_id) refusal = kIsTheScript;
  if (info.error != 0 || !refusal.empty()) {
    run.files.close(std::exchange(file.handle, kNoFile));
    file.created = false;  // never emptied, never removed
    return problem(failure, file.name, info.error, refusal);
  }
  if (kind == Output::Script) run.script_id = info.id;
  file.regular = info.kind == FileKind::Regular;
  if (opened.created || !file.regular) return {};
  if (kind == Output::Module) {
    file.old_size = info.size;
  } else if (info.size != 0) {
    if (int error = run.files.truncate(file.handle, 0); error != 0) return problem(failure, file.name, error);
  }
  return {};
}

// Writes the end mark and closes the open module file, if any. It then stays
// as written.
std::optional<Problem> finish_module(SplitRun& run) {
  if (run.module.handle == kNoFile) return {};
  run.out.write_raw(std::string_view(&kEndMark, 1));
  int error = run.out.flush();
  if (error == 0 && run.module.old_size > run.out.handed()) {
    error = run.files.truncate(run.module.handle, run.out.handed());
  }
  // A failure leaves the file open, or closed but still marked as being
  // written, for the undoing.
  if (error == 0) error = run.files.close(std::exchange(run.module.handle, kNoFile));
  if (error != 0) return problem(Failure::CantWriteOutput, run.module.name, error);
  run.module = OutputFile{};
  return {};
}

std::optional<Problem> start_header(SplitRun& run) {
  if (std::optional<Problem> p = finish_module(run)) return p;
  run.header.emplace();
  list_append(*run.header, "");
  run.header_text.reset();
  run.mode = Mode::CollectingHeader;
  return {};
}

// The charset that names are read in. A bundle read only once takes, under
// --charset=auto, the charset of its first byte beyond ASCII from the moment
// that byte is read: every name that holds such a byte is read after it, and
// an ASCII name reads alike in every charset.
charset::Charset names_charset(const SplitRun& run) {
  if (run.stream_charset && run.stream_charset->taken()) return *run.stream_charset->taken();
  return run.charset;
}

std::string bundle_name(const SplitRun& run) {
  return dos_names::command_line_name(run.options.bundle, names_charset(run));
}

// A byte of a name as a message shows it: quoted, or by its value when it
// is a control byte.
std::string shown_byte(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20) return std::string("'") + c + "'";
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("the control byte 0x") + kDigits[byte >> 4] + kDigits[byte & 0xf];
}

// A body line that begins with '-' (a negative number, "-1;") is a
// directive too; a name that no DOS file name can be is most likely such a
// line, and is said so. The module is written all the same.
void check_dos_name(SplitRun& run, std::string_view name) {
  std::optional<std::size_t> at = dos_names::first_byte_dos_names_refuse(name, names_charset(run));
  if (!at) return;
  run.warnings.push_back("modsplit: warning: line " + std::to_string(run.line_number) + ": module name '" +
                         std::string(name) + "' holds " + shown_byte(name[*at]) +
                         ", which DOS file names cannot; is the line part of the module before it?");
}

// Creates the module file; a header block in force goes first, after an
// empty line.
std::optional<Problem> start_module(SplitRun& run, std::string_view name) {
  if (std::optional<Problem> p = finish_module(run)) return p;
  // No file can have these names.
  if (name.empty()) return Problem{Failure::CantOpenOutput, bundle_name(run), 0, kBlankName, run.line_number};
  if (name.find('\0') != std::string_view::npos) {
    return Problem{Failure::CantOpenOutput, bundle_name(run), 0, kNulInName, run.line_number};
  }
  check_dos_name(run, name);
  std::optional<std::string> path = dos_names::host_path(name, names_charset(run));
  if (!path) return problem(Failure::CantOpenOutput, name, EILSEQ);  // no file name in this charset
  const std::optional<bool> seen = run.seen.find(name);
  run.module.path = std::move(*path);
  run.module.name = std::string(name);
  run.module.created = seen.value_or(false);
  if (std::optional<Problem> p = open_output(run, run.module, Output::Module)) {
    return p;
  }
  if (seen || run.module.again) {
    run.warnings.push_back("modsplit: warning: module " + std::string(name) + " appears again (line " +
                           std::to_string(run.line_number) + "); the later one is kept");
  }
  run.module.writing = true;
  run.out.attach(run.module.handle);
  if (run.header) {
    if (!run.header_text) list_write(*run.header, run.header_text.emplace());
    run.out.write(*run.header_text);
  }
  run.mode = Mode::WritingModule;
  list_append(run.modules, name);
  run.seen.add(run.modules.lines.size() - 1, run.module.created);
  return {};
}

std::optional<Problem> content_line(SplitRun& run, std::string_view line) {
  switch (run.mode) {
    case Mode::WritingModule:
      run.out.write(line);
      run.out.write("\n");
      if (run.out.error() != 0) return problem(Failure::CantWriteOutput, run.module.name, run.out.error());
      return {};
    case Mode::CollectingHeader:
      list_append(*run.header, line);
      return {};
    case Mode::Skipping:
      return {};
  }
  return {};
}

// The length of the whole content lines at the start of `data`: lines that
// end in LF and are no directive. They go to a module file as they stand.
std::size_t content_run(std::string_view data, std::size_t& lines) {
  std::size_t end = 0;
  while (end < data.size() && !(data[end] == '-' && end + 1 < data.size() && data[end + 1] != '\n')) {
    const void* lf = std::memchr(data.data() + end, '\n', data.size() - end);
    if (lf == nullptr) break;
    end = static_cast<std::size_t>(static_cast<const char*>(lf) - data.data()) + 1;
    ++lines;
  }
  return end;
}

std::string_view charset_name(charset::Charset set) {
  switch (set) {
    case charset::Charset::ShiftJis:
      return "Shift_JIS";
    case charset::Charset::Utf8:
      return "UTF-8";
    case charset::Charset::SingleByte:
      return "single-byte";
  }
  return {};
}

// A bundle read only once took its charset at its first byte beyond ASCII;
// when the whole of it says otherwise, that is said at the end.
std::optional<std::string> charset_contradiction(const BundleCharset& watch, std::string_view bundle) {
  const std::optional<charset::Charset> taken = watch.taken();
  if (!taken || watch.decided() == *taken) return std::nullopt;
  std::string text = "modsplit: warning: " + std::string(bundle) + ": --charset=auto took " +
                     std::string(charset_name(*taken)) + " at line " + std::to_string(watch.taken_line());
  if (watch.decided() == charset::Charset::SingleByte) {
    text += ", but the whole bundle reads as EUC-JP";
  } else {
    text += ", but the bundle is no well-formed UTF-8 after it";
  }
  text += "; its module names were read as " + std::string(charset_name(*taken)) + " (for ";
  text += watch.decided() == charset::Charset::SingleByte ? "EUC-JP use --charset=single-byte)"
                                                          : "Shift_JIS use --charset=shift_jis)";
  return text;
}

std::optional<Problem> split_bundle(SplitRun& run) {
  TextInput& bundle = *run.bundle_input;
  std::string line;
  for (;;) {
    if (run.mode == Mode::WritingModule) {
      // The body of a module is copied a run of lines at a time.
      std::string_view data = bundle.peek();
      std::size_t run_length = content_run(data, run.line_number);
      if (run_length != 0) {
        run.out.write(data.substr(0, run_length));
        bundle.consume(run_length);
        if (run.out.error() != 0) return problem(Failure::CantWriteOutput, run.module.name, run.out.error());
        continue;
      }
    }
    LineResult got = bundle.read_line(line);
    if (got == LineResult::Error) return problem(Failure::CantReadInput, bundle_name(run), bundle.error());
    if (got == LineResult::End) break;
    ++run.line_number;
    BundleLine classified = classify_line(line);
    std::optional<Problem> p;
    switch (classified.kind) {
      case LineKind::Header:
        p = start_header(run);
        break;
      case LineKind::Module:
        p = start_module(run, classified.name);
        break;
      case LineKind::Content:
        p = content_line(run, line);
        break;
    }
    if (p) return p;
  }
  if (std::optional<std::size_t> mark = bundle.unread_after_end_mark(run.line_number)) {
    run.warnings.push_back(end_mark_warning(bundle_name(run), *mark));
  }
  if (run.stream_charset) {
    if (std::optional<std::string> contradiction = charset_contradiction(*run.stream_charset, bundle_name(run))) {
      run.warnings.push_back(std::move(*contradiction));
    }
  }
  if (run.modules.lines.empty()) {
    run.warnings.push_back("modsplit: warning: " + bundle_name(run) +
                           " names no module (a module begins with a line '-NAME')");
  }
  // The last module is finished before the script is written, so a template
  // that is itself that module reads as its whole body.
  return finish_module(run);
}

// Under --charset=auto a regular bundle is read once to decide its charset,
// a block at a time, to its end or its 0x1A, then opened again by its name
// for the split, so that memory stays flat; the second open must be the file
// that was read, which the first holds open until then. A read that fails
// fails the run there, before the script is touched.
std::optional<Problem> decide_by_whole_bundle(SplitRun& run, const std::string& path, const FileId& id) {
  BundleCharset evidence;
  std::string block(kIoBlock, '\0');
  while (!evidence.ended()) {
    block_io::Moved got = run.files.read(run.bundle, block.data(), block.size());
    if (got.error != 0) return problem(Failure::CantReadInput, bundle_name(run), got.error);
    if (got.bytes == 0) break;
    evidence.add(std::string_view(block.data(), got.bytes));
  }
  run.charset = evidence.decided();
  Opened again = run.files.open_read(path);
  if (again.error != 0) return problem(Failure::CantOpenInput, bundle_name(run), again.error);
  run.files.close(std::exchange(run.bundle, again.handle));
  FileInfo info = run.files.identify(run.bundle);
  if (info.error != 0) return problem(Failure::CantOpenInput, bundle_name(run), info.error);
  if (info.id != id) return problem(Failure::CantOpenInput, bundle_name(run), 0, kReplacedWhileRead);
  return {};
}

std::optional<Problem> open_bundle(SplitRun& run) {
  const std::string path = dos_names::command_line_path(run.options.bundle, run.options.charset);
  Opened opened = run.files.open_read(path);
  if (opened.error != 0) return problem(Failure::CantOpenInput, bundle_name(run), opened.error);
  run.bundle = opened.handle;
  FileInfo info = run.files.identify(run.bundle);
  if (info.error == 0 && info.kind == FileKind::Directory) info.error = EISDIR;
  if (info.error != 0) return problem(Failure::CantOpenInput, bundle_name(run), info.error);
  run.bundle_id = info.id;
  if (run.options.auto_charset) {
    if (info.kind == FileKind::Regular) {
      if (std::optional<Problem> p = decide_by_whole_bundle(run, path, info.id)) return p;
    } else {
      run.stream_charset.emplace(true);
    }
  }
  // A file with a NUL byte near its start is no text, such as a library or
  // an object file given in the bundle's place by mistake: it is refused
  // before the script is touched, which keeps the last run's script.
  TextInput& bundle = run.bundle_input.emplace(run.files, run.bundle);
  if (run.stream_charset) bundle.watch_charset(*run.stream_charset);
  if (std::optional<std::size_t> line = bundle.nul_line_ahead(run.text_check)) {
    return Problem{Failure::NotABundle, bundle_name(run), 0, kHoldsNul, *line};
  }
  return {};
}

// Leaves nothing half-done: the module file being written is closed and, when
// this run created it, removed; one that was there before is emptied once
// anything was written to it. The script is emptied once anything was
// written to it. Finished module files stay, and nothing that existed before
// the run, or is not a regular file, is removed.
void undo(SplitRun& run) {
  OutputFile& module = run.module;
  const bool module_written = module.writing && !run.writing_script && run.out.handed() != 0;
  if (module.handle != kNoFile) {
    if (module_written && !module.created && module.regular) run.files.truncate(module.handle, 0);
    run.files.close(std::exchange(module.handle, kNoFile));
  }
  if (module.writing && module.created && module.regular) {
    run.files.remove(module.created_as.empty() ? module.path : module.created_as);
  }
  module = OutputFile{};
  if (run.script.handle != kNoFile) {
    if (run.writing_script && run.out.handed() != 0 && run.script.regular) {
      run.files.truncate(run.script.handle, 0);
    }
    run.files.close(std::exchange(run.script.handle, kNoFile));
  }
}

// A script that fails to close may hold part of its lines: it is opened
// again and emptied, when it is still the file this run wrote.
void empty_closed_script(SplitRun& run) {
  Opened again = run.files.open_write(run.script.path);
  if (again.error != 0) return;
  FileInfo info = run.files.identify(again.handle);
  if (info.error == 0 && info.id == run.script_id && info.kind == FileKind::Regular) {
    run.files.truncate(again.handle, 0);
  }
  run.files.close(again.handle);
}

std::optional<Problem> run_steps(SplitRun& run) {
  if (std::optional<Problem> p = open_bundle(run)) return p;
  run.script.path = std::string(kScriptName);
  run.script.name = std::string(kScriptName);
  if (std::optional<Problem> p = open_output(run, run.script, Output::Script)) {
    return p;
  }
  if (std::optional<Problem> p = split_bundle(run)) return p;
  run.out.attach(run.script.handle);
  run.writing_script = true;
  ScriptOrder order = run.options.reverse_order ? ScriptOrder::Reversed : ScriptOrder::Bundle;
  // Under --charset=auto the library is named in the charset the bundle
  // took, which the command line has made sure can write it.
  std::string library = run.options.library_name;
  if (run.options.auto_charset) {
    library = host_names::to_charset(library, names_charset(run)).value_or(std::move(library));
  }
  RunOutcome script = write_build_script(run.files, {run.modules, library, order, names_charset(run)}, run.out);
  run.warnings.insert(run.warnings.end(), script.warnings.begin(), script.warnings.end());
  if (script.problem) return script.problem;
  if (int error = run.files.close(std::exchange(run.script.handle, kNoFile)); error != 0) {
    empty_closed_script(run);
    return problem(Failure::CantWriteOutput, kScriptName, error);
  }
  return {};
}

}  // namespace

RunOutcome run_split(const Options& options, FileSystem& files, std::size_t text_check) {
  RunOutcome result;
  std::optional<SplitRun> run;
  try {
    run.emplace(options, files, text_check);
    result.problem = run_steps(*run);
  } catch (const std::bad_alloc&) {
    result.problem = problem(Failure::NoMemory, {}, 0);
  }
  if (!run) return result;
  if (result.problem) undo(*run);
  run->bundle_input.reset();
  if (run->bundle != kNoFile) files.close(run->bundle);
  result.warnings = std::move(run->warnings);
  return result;
}

}  // namespace modsplit
