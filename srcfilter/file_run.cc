// SPDX-License-Identifier: MIT
#include "file_run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "pending_files.h"
#include "place.h"
#include "process.h"

namespace srcfilter {

namespace {

// The permission bits of a file whose owner or group could not be kept:
// setuid and setgid, group and others cleared, so that no one the file's
// owner did not choose gains anything.
constexpr unsigned kKeptWithoutOwner = ~06077u;

FileReport failed(FileResult result, int error) {
  FileReport report;
  report.result = result;
  report.error = error;
  return report;
}

FileReport write_failed(int error, std::string where, bool in_directory = false) {
  FileReport report = failed(FileResult::WriteFailed, error);
  report.where = std::move(where);
  report.in_directory = in_directory;
  return report;
}

FileReport refused(Refusal refusal, std::string where = {}) {
  FileReport report;
  report.result = FileResult::Refused;
  report.refusal = refusal;
  report.where = std::move(where);
  return report;
}

std::string joined(std::string_view directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// A file that this run makes in a directory: named where a signal finds it
// until it is put in its place (or, for a backup, until the filtered file
// has taken its name), and removed unless it was.
class NewFile {
 public:
  NewFile(Disk& disk, Handle dir) : disk_(disk), dir_(dir) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    close();
    if (!name_.empty()) {
      process::HeldInterrupts held;
      disk_.remove_at(dir_, name_);
      release_pending(std::exchange(slot_, -1));
    }
  }

  // A new file of a name of its own; 0, or why none could be made. Once a
  // signal has come no file is made: the program is ending, and a file made
  // now could stay.
  int make() {
    process::HeldInterrupts held;
    if (process::interrupted()) return EINTR;
    Made made = disk_.create_at(dir_, ".srcfilter-");
    if (made.error != 0) return made.error;
    handle_ = made.handle;
    adopt(std::move(made.name));
    return 0;
  }

  // The second name `link` of the file `name` (a hard link), as this run's.
  int link(const std::string& name, const std::string& link) {
    process::HeldInterrupts held;
    if (process::interrupted()) return EINTR;
    if (int error = disk_.link_at(dir_, name, link); error != 0) return error;
    adopt(link);
    return 0;
  }

  // The file named `name`, made before, as this run's from now on.
  int claim(const std::string& name) {
    process::HeldInterrupts held;
    if (process::interrupted()) return EINTR;
    adopt(name);
    return 0;
  }

  // The file takes the name `to`, where no file has it, and is this run's under that name.
  int rename_new(const std::string& to) {
    process::HeldInterrupts held;
    if (int error = disk_.rename_at(dir_, name_, to, true); error != 0) return error;
    release_pending(std::exchange(slot_, -1));
    adopt(to);
    return 0;
  }

  Handle handle() const { return handle_; }
  const std::string& name() const { return name_; }
  int close() { return handle_ == kNoHandle ? 0 : disk_.close(std::exchange(handle_, kNoHandle)); }

  // Puts the file in the place of `name`: 0, or the system's error number.
  // `kept`, the backup of what stood there, is from then on no longer this
  // run's to remove, in the same step as far as a signal can tell.
  int put_in_place(const std::string& name, NewFile* kept = nullptr) {
    // With a backup the two steps are one to a signal, which must not find
    // the backup of a file already in its place to remove; without one, a
    // signal between them finds the new name gone, and removes nothing.
    std::optional<process::HeldInterrupts> held;
    if (kept != nullptr) held.emplace();
    if (int error = disk_.rename_at(dir_, name_, name); error != 0) return error;
    // After the rename: a signal before it still finds the file to remove.
    release_pending(std::exchange(slot_, -1));
    name_.clear();
    if (kept != nullptr) kept->keep();
    return 0;
  }

 private:
  void adopt(std::string name) {
    name_ = std::move(name);
    slot_ = hold_pending(dir_, name_);
  }
  void keep() {
    release_pending(std::exchange(slot_, -1));
    name_.clear();
  }

  Disk& disk_;
  Handle dir_;
  Handle handle_ = kNoHandle;
  std::string name_;
  int slot_ = -1;
};

// Reads `handle` through the disk until `n` bytes are in, the input ends or
// a read fails, as a block of the text reader.
block_io::ReadFn read_through(Disk& disk, Handle handle) {
  return [&disk, handle](unsigned char* data, std::size_t n) {
    block_io::Moved moved;
    while (moved.bytes < n) {
      block_io::Moved got = disk.read(handle, data + moved.bytes, n - moved.bytes);
      moved.bytes += got.bytes;
      if (got.error != 0) {
        moved.error = got.error;
        break;
      }
      if (got.bytes == 0) {
        moved.ended = true;
        break;
      }
    }
    return moved;
  };
}

block_io::WriteFn write_through(Disk& disk, Handle handle) {
  return [&disk, handle](const char* data, std::size_t n) { return disk.write(handle, data, n); };
}

// The input, open, and what it is.
struct Input {
  Handle handle = 0;
  Status status;
  std::size_t block = 0;  // of each read
};

textstream::TextReader reader_of(Disk& disk, const Input& in, const FileRunOptions& options, bool stop_at_binary) {
  textstream::TextReader reader(block_io::Source(read_through(disk, in.handle), in.block), in.block,
                                options.sizes.slice);
  if (in.status.error == 0 && in.status.kind == Kind::Regular) reader.set_known_size(in.status.size);
  reader.watch_for_binary(stop_at_binary);
  return reader;
}

// A regular file: read once to decide its charset, and again to filter it.
bool readable_twice(const Input& in) { return in.status.error == 0 && in.status.kind == Kind::Regular; }

// The options for one input, in `chosen`: under --charset=auto, where it can
// be read twice, its charset decided by its text, read once to the end (or
// to its 0x1A), and the input then at its start again, as it was opened.
// A read that fails says nothing here: the filter meets it again. 0, or why
// the input cannot be read from its start again.
int choose_for(Disk& disk, const Input& in, const FileRunOptions& options, FileRunOptions& chosen) {
  chosen = options;
  if (!options.auto_charset || !readable_twice(in)) return 0;
  charset::CharsetEvidence evidence;
  {
    textstream::TextReader reader = reader_of(disk, in, options, false);
    for (std::string_view slice; !(slice = reader.next_slice()).empty();) evidence.add(slice);
  }
  chosen.filter.charset = evidence.decided();
  return disk.rewind(in.handle);
}

// The filter between an open input and an open output; the writer closed.
RunReport filter_between(Disk& disk, const Input& in, Handle out, std::size_t out_block,
                         const FileRunOptions& options, bool stop_at_binary) {
  textstream::TextReader reader = reader_of(disk, in, options, stop_at_binary);
  textstream::TextWriter writer(write_through(disk, out), out_block);
  // Under --charset=auto what cannot be read twice takes its charset as it goes.
  RunReport run = run_filter(reader, writer, options.filter, options.auto_charset && !readable_twice(in));
  if (!writer.close() && run.result != RunResult::WriteError)
    run = RunReport{RunResult::WriteError, writer.error(), {}};
  return run;
}

FileReport report_of(const RunReport& run) {
  switch (run.result) {
    case RunResult::WriteError:
      return failed(FileResult::WriteFailed, run.error);
    case RunResult::ReadError:
      return failed(FileResult::ReadFailed, run.error);
    case RunResult::OutOfMemory:
      return failed(FileResult::OutOfMemory, 0);
    case RunResult::Ok:
      break;
  }
  FileReport report;
  report.findings = run.findings;
  return report;
}

// The input filtered into the new file `file`: what the filter gave, or,
// unless forced, the refusal of an input that is no text, or in place of one
// whose text after its 0x1A would be lost.
FileReport filter_into(Disk& disk, const Input& in, Handle file, const FileRunOptions& options, bool in_place) {
  FileReport report = report_of(filter_between(disk, in, file, options.sizes.write, options, !options.force));
  if (report.result != FileResult::Filtered || options.force) return report;
  const Findings& found = report.findings;
  if (found.wide_text != 0) {
    FileReport wide = refused(Refusal::WideText);
    wide.bits = found.wide_text;
    return wide;
  }
  if (found.holds_nul) return refused(Refusal::NulByte);
  if (in_place && found.end_mark_line) {
    FileReport lost = refused(Refusal::TextAfterEndMark);
    lost.line = *found.end_mark_line;
    return lost;
  }
  return report;
}

// The output that a run writes as it is made: standard output, or the
// stream or device that -o names. An input that is no text is filtered all
// the same, with a warning.
FileReport into_stream(Disk& disk, const Input& in, Handle out, const FileRunOptions& options) {
  const std::size_t block = textstream::enlarge_pipe(static_cast<int>(out)) ? options.sizes.pipe
                                                                            : options.sizes.write;
  return report_of(filter_between(disk, in, out, block, options, false));
}

// Into a stream opened for this run: closed after, and a failed close is a
// failed write.
FileReport into_opened_stream(Disk& disk, const Input& in, Opened stream, const FileRunOptions& options) {
  if (stream.error != 0) return failed(FileResult::WriteFailed, stream.error);
  Closing closing(disk, stream.handle);
  FileReport report = into_stream(disk, in, stream.handle, options);
  if (int error = closing.close(); error != 0 && report.result == FileResult::Filtered) {
    report = failed(FileResult::WriteFailed, error);
  }
  return report;
}

// Whether the filter makes of the file `backup` in `dir` exactly the bytes
// of the input as it stands: then it is this program's backup of it, and the
// input was filtered before. The input, at its start, is read on as far as the
// two agree; the run on it ends with what this says.
bool filters_to_input(Disk& disk, Handle dir, const std::string& backup, const Input& in,
                      const FileRunOptions& options) {
  Opened opened = disk.open_at(dir, backup);
  if (opened.error != 0) return false;
  Closing closing(disk, opened.handle);
  Input old{opened.handle, disk.status(opened.handle), options.sizes.read};
  if (old.status.error != 0 || old.status.kind != Kind::Regular) return false;
  // The backup's charset, as the run that filtered it decided.
  FileRunOptions chosen;
  if (choose_for(disk, old, options, chosen) != 0) return false;
  // Each block that the filter writes is held against the input's next bytes.
  bool differs = false;
  std::string expected;
  auto compare = [&](const char* data, std::size_t n) {
    expected.resize(n);
    std::size_t got = 0;
    while (got < n) {
      block_io::Moved read = disk.read(in.handle, reinterpret_cast<unsigned char*>(expected.data()) + got,
                                       n - got);
      if (read.error != 0 || read.bytes == 0) break;
      got += read.bytes;
    }
    if (got != n || std::memcmp(expected.data(), data, n) != 0) {
      differs = true;
      return block_io::Moved{0, ECANCELED, false};
    }
    return block_io::Moved{n, 0, false};
  };
  textstream::TextReader reader = reader_of(disk, old, chosen, false);
  textstream::TextWriter writer(compare, chosen.sizes.write);
  RunReport run = run_filter(reader, writer, chosen.filter);
  if (!writer.close() || differs || run.result != RunResult::Ok) return false;
  // And nothing of the input is left over.
  unsigned char more;
  block_io::Moved rest = disk.read(in.handle, &more, 1);
  return rest.error == 0 && rest.bytes == 0;
}

// Link failures that say the file system has no hard links (or none here):
// the backup is a copy then.
bool links_unsupported(int error) {
  return error == EPERM || error == EXDEV || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EACCES;
}

// The owner, group and mode of `original` given to the new file `file`;
// where the owner or group cannot be kept, no one gains a right that the
// file's owner did not give. 0, or why the mode could not be set.
int keep_owner_and_mode(Disk& disk, Handle file, const Status& original) {
  const Status made = disk.status(file);
  unsigned mode = original.mode;
  if (made.error != 0 || made.owner != original.owner || made.group != original.group) {
    if (disk.change_owner(file, original.owner, original.group) != 0) mode &= kKeptWithoutOwner;
  }
  return disk.change_mode(file, mode);
}

// A copy of the input as the backup `backup`: its bytes, mode, owner and times.
int copy_as_backup(Disk& disk, const Input& in, const std::string& backup, NewFile& copy) {
  if (int error = copy.make(); error != 0) return error;
  if (int error = disk.rewind(in.handle); error != 0) return error;
  // In the input's own blocks, whose size the tests make small.
  std::string block(in.block, '\0');
  for (;;) {
    block_io::Moved got = disk.read(in.handle, reinterpret_cast<unsigned char*>(block.data()), block.size());
    if (got.error != 0) return got.error;
    if (got.bytes == 0) break;
    if (block_io::Moved put = disk.write(copy.handle(), block.data(), got.bytes); put.error != 0) return put.error;
  }
  if (int error = keep_owner_and_mode(disk, copy.handle(), in.status); error != 0) return error;
  if (int error = disk.copy_times(copy.handle(), in.status); error != 0) return error;
  if (int error = copy.close(); error != 0) return error;
  return copy.rename_new(backup);
}

// The input filtered into itself, with its backup: `dir` holds it as `name`
// (`path` and `directory` for the messages).
FileReport in_place(Disk& disk, std::optional<Closing>& input, const Input& in, Handle dir, const Place& place,
                    const FileRunOptions& options) {
  const std::string& name = place.name;
  const std::string& path = place.path;
  if (in.status.kind != Kind::Regular) {
    FileReport report = refused(Refusal::NotAFile);
    report.kind = in.status.kind;
    return report;
  }
  // What stands at the name now is the file that was opened, or the run stops.
  const Status there = disk.status_at(dir, name);
  if (there.error != 0) return write_failed(there.error, {});
  if (there.kind != Kind::Regular || !there.same_file(in.status)) return refused(Refusal::Changed);

  const std::string backup = name + options.suffix;
  const std::string backup_path = path + options.suffix;
  // A second name of the file itself: left by a run that ended between making
  // the backup and putting the filtered file in its place. It is the backup
  // this run would make, and stays as it.
  bool linked_before = false;
  if (options.backup) {
    const Status taken = disk.status_at(dir, backup);
    if (taken.error != 0) return write_failed(taken.error, backup_path);
    if (taken.kind == Kind::Regular && taken.same_file(in.status)) {
      linked_before = true;
    } else if (taken.kind != Kind::Missing) {
      if (taken.kind == Kind::Regular && filters_to_input(disk, dir, backup, in, options)) {
        FileReport report;
        report.result = FileResult::AlreadyFiltered;
        report.where = backup_path;
        return report;
      }
      return refused(Refusal::NotItsBackup, backup_path);
    }
  }

  NewFile file(disk, dir);
  if (int error = file.make(); error != 0) {
    process::end_if_interrupted();
    return write_failed(error, place.directory, true);
  }
  FileReport report = filter_into(disk, in, file.handle(), options, true);
  if (report.result != FileResult::Filtered) return report;

  if (int error = keep_owner_and_mode(disk, file.handle(), in.status); error != 0) return write_failed(error, {});
  if (int error = file.close(); error != 0) return write_failed(error, {});

  // The backup, before the filtered file takes the name.
  NewFile kept(disk, dir);
  if (options.backup) {
    int error = 0;
    if (linked_before) {
      error = disk.status_at(dir, backup).same_file(in.status) ? kept.claim(backup) : EEXIST;
    } else {
      error = kept.link(name, backup);
      if (error != 0 && links_unsupported(error)) error = copy_as_backup(disk, in, backup, kept);
    }
    if (error == EEXIST) return refused(Refusal::NotItsBackup, backup_path);
    if (error != 0) {
      process::end_if_interrupted();
      return write_failed(error, backup_path);
    }
    // The name still leads to the file that was read, or the backup is no backup of it.
    if (!disk.status_at(dir, name).same_file(in.status)) return refused(Refusal::Changed);
  }
  // Some hosts refuse to replace a file that is open.
  input.reset();
  if (int error = file.put_in_place(name, options.backup ? &kept : nullptr); error != 0) {
    return write_failed(error, {});
  }
  return report;
}

// Whether the filter would change what an old compiler needs, and on which
// line first: read until the first such change, nothing written.
FileReport check(Disk& disk, const Input& in, const FileRunOptions& options) {
  textstream::TextReader reader = reader_of(disk, in, options, false);
  try {
    FilterState state(options.filter);
    std::string scratch;
    auto needs_filtering = [](std::uint64_t line) {
      FileReport report;
      report.result = FileResult::NeedsFiltering;
      report.line = line;
      return report;
    };
    // Under --charset=auto what cannot be read twice takes its charset as it goes.
    bool undecided = options.auto_charset && !readable_twice(in);
    for (;;) {
      textstream::TextBlock block = reader.next_text();
      if (block.text.empty()) break;
      std::string_view text = block.text;
      std::optional<textstream::Survey> survey = block.survey;
      if (undecided) {
        const std::size_t ascii = charset::first_beyond_ascii(text);
        if (ascii < text.size()) {
          // The ASCII before it reads alike in every charset, and changes nothing.
          if (scratch.size() < filter_bound(state, ascii)) scratch.resize(filter_bound(state, ascii));
          filter_block(state, text.substr(0, ascii), scratch.data(), block.line_end);
          text.remove_prefix(ascii);
          survey.reset();
          take_charset_at(state, text);
          undecided = false;
        }
      }
      const std::size_t room = filter_bound(state, text.size());
      if (scratch.size() < room) scratch.resize(room);
      filter_block(state, text, scratch.data(), block.line_end, survey);
      if (state.out_of_memory) return failed(FileResult::OutOfMemory, 0);
      if (state.first_change != 0) return needs_filtering(state.first_change);
    }
    if (reader.failed()) return failed(FileResult::ReadFailed, reader.error());
    // What the end completes: a line comment closed, a binary constant written.
    scratch.clear();
    Findings found = filter_end(state, scratch);
    if (found.first_change_line) return needs_filtering(*found.first_change_line);
    FileReport report;
    report.result = FileResult::Clean;
    return report;
  } catch (const std::bad_alloc&) {
    return failed(FileResult::OutOfMemory, 0);
  }
}

// Into a tree: never through a link that stands beneath DIR, never onto the
// input itself.
FileReport into_tree(Disk& disk, std::optional<Closing>& input, const Input& in, const FileJob& job,
                     const FileRunOptions& options) {
  const std::string output_path = joined(job.tree_name, job.output);
  // First: whatever links stand there, an output that leads to the input is no place for it.
  const Status through = disk.status_through(job.tree, job.output);
  if (through.error == 0 && through.kind != Kind::Missing && in.status.error == 0 &&
      through.same_file(in.status)) {
    return refused(Refusal::Itself);
  }
  const std::size_t slash = job.output.rfind('/');
  const std::string_view output(job.output);
  const std::string_view parts = slash == std::string::npos ? std::string_view() : output.substr(0, slash);
  const std::string name(slash == std::string::npos ? output : output.substr(slash + 1));
  Beneath beneath = disk.open_beneath(job.tree, parts, true);
  if (beneath.error != 0) {
    std::string part = joined(job.tree_name, parts.substr(0, beneath.failed_at));
    if (beneath.error == ELOOP) return refused(Refusal::LinkOnTheWay, std::move(part));
    return write_failed(beneath.error, std::move(part));
  }
  Closing dir(disk, beneath.handle);
  const Status there = disk.status_at(dir.handle(), name);
  if (there.error != 0) return write_failed(there.error, output_path);
  // A link there is replaced by the new file, never written through.
  if (there.kind != Kind::Missing && there.kind != Kind::Regular && there.kind != Kind::Link) {
    FileReport report = refused(Refusal::NoFileThere, output_path);
    report.kind = there.kind;
    return report;
  }
  NewFile file(disk, dir.handle());
  if (int error = file.make(); error != 0) {
    process::end_if_interrupted();
    const std::string directory = joined(job.tree_name, parts);
    return write_failed(error, directory.empty() ? std::string(".") : directory, true);
  }
  FileReport report = filter_into(disk, in, file.handle(), options, false);
  if (report.result == FileResult::WriteFailed) report.where = output_path;
  if (report.result != FileResult::Filtered) return report;
  // As cp makes a new file: the input's permissions, less the creation mask.
  const unsigned mode = (in.status.error == 0 ? in.status.mode : 0666u) & 0777u & ~process::creation_mask();
  if (int error = disk.change_mode(file.handle(), mode); error != 0) return write_failed(error, output_path);
  if (int error = file.close(); error != 0) return write_failed(error, output_path);
  input.reset();
  if (int error = file.put_in_place(name); error != 0) return write_failed(error, output_path);
  return report;
}

// In place, or -o: the place that the name leads to through its links.
FileReport into_named(Disk& disk, std::optional<Closing>& input, const Input& in, const FileJob& job,
                      const FileRunOptions& options) {
  const std::string& named = job.writing == Writing::InPlace ? job.input : job.output;
  const Place place = look_at(named);
  if (place.closed) return write_failed(EBADF, {});
  if (place.error != 0) return write_failed(place.error, {});
  if (place.stream >= 0) {
    // Whatever the stream is: a socket, for one, cannot be opened by its name.
    return into_opened_stream(disk, in, disk.duplicate(place.stream), options);
  }
  const Kind kind = place.status.kind;
  if (job.writing == Writing::Replace && (kind == Kind::Fifo || kind == Kind::Device || kind == Kind::Other)) {
    // Only a file can be replaced: a new file put in the place of a device
    // would take the device away. A FIFO that is also the input would have
    // the run wait for ever on its own output, held open by itself.
    if (kind == Kind::Fifo && in.status.kind == Kind::Fifo && in.status.same_file(place.status)) {
      return write_failed(EDEADLK, {});
    }
    return into_opened_stream(disk, in, disk.open_stream(named), options);
  }
  Opened opened = disk.open_directory(place.directory);
  if (opened.error != 0) return write_failed(opened.error, {});
  Closing dir(disk, opened.handle);
  if (job.writing == Writing::InPlace) return in_place(disk, input, in, dir.handle(), place, options);
  const Status there = disk.status_at(dir.handle(), place.name);
  if (there.error != 0) return write_failed(there.error, {});
  // -o naming its own input: in place, with every rule of -i.
  if (there.kind == Kind::Regular && in.status.error == 0 && there.same_file(in.status)) {
    return in_place(disk, input, in, dir.handle(), place, options);
  }
  if (there.kind == Kind::Directory) return write_failed(EISDIR, {});
  NewFile file(disk, dir.handle());
  if (int error = file.make(); error != 0) {
    process::end_if_interrupted();
    return write_failed(error, place.directory, true);
  }
  FileReport report = filter_into(disk, in, file.handle(), options, false);
  if (report.result != FileResult::Filtered) return report;
  // The new file gets the old one's permissions, as `> FILE` keeps them, or
  // those of a file created the usual way.
  const unsigned mode = there.kind != Kind::Missing ? there.mode : 0666u & ~process::creation_mask();
  if (int error = disk.change_mode(file.handle(), mode); error != 0) return write_failed(error, {});
  if (int error = file.close(); error != 0) return write_failed(error, {});
  input.reset();
  if (int error = file.put_in_place(place.name); error != 0) return write_failed(error, {});
  return report;
}

}  // namespace

FileReport run_file(Disk& disk, const FileJob& job, const FileRunOptions& options) {
  Input in;
  std::optional<Closing> input;
  if (!job.input.empty()) {
    // A name of a standard stream that was closed reads as the closed stream would.
    if (names_closed_stream(job.input)) return failed(FileResult::ReadFailed, EBADF);
    Opened opened = disk.open_input(job.input);
    if (opened.error != 0) return failed(FileResult::ReadFailed, opened.error);
    in.handle = opened.handle;
    input.emplace(disk, in.handle);
  }
  in.status = disk.status(in.handle);
  // Before anything is made for it.
  if (in.status.error == 0 && in.status.kind == Kind::Directory) return failed(FileResult::ReadFailed, EISDIR);
  // A mode to keep or to pass on that cannot be looked up fails the file:
  // guessed, it could make the output readable by more than the input.
  if (in.status.error != 0 && (job.writing == Writing::Tree || job.writing == Writing::InPlace)) {
    return failed(FileResult::ReadFailed, in.status.error);
  }
  // Where the system allows: fewer wake-ups when either end is a pipe, with
  // a larger pipe and larger blocks.
  in.block = textstream::enlarge_pipe(static_cast<int>(in.handle)) ? options.sizes.pipe : options.sizes.read;
  FileRunOptions chosen;
  if (int error = choose_for(disk, in, options, chosen); error != 0) return failed(FileResult::ReadFailed, error);
  FileReport report;
  switch (job.writing) {
    case Writing::Stream:
      report = into_stream(disk, in, 1, chosen);
      break;
    case Writing::Check:
      report = check(disk, in, chosen);
      break;
    case Writing::Tree:
      report = into_tree(disk, input, in, job, chosen);
      break;
    case Writing::Replace:
    case Writing::InPlace:
      report = into_named(disk, input, in, job, chosen);
      break;
  }
  if (in.status.error == 0 && in.status.kind == Kind::Regular) report.bytes = in.status.size;
  return report;
}

}  // namespace srcfilter
