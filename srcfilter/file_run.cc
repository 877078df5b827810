// SPDX-License-Identifier: MIT
#include "file_run.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#ifdef _WIN32
#include <direct.h>

#include "host_names.h"
#endif

#include "pending_files.h"
#include "place.h"
#include "process.h"

namespace srcfilter {

namespace {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Makes one directory; 0 also when it is there already (EEXIST: a file of
// that name makes the file's creation fail later, with its own reason).
int make_directory(const std::string& path) {
#ifdef _WIN32
  std::optional<std::wstring> wide = host_names::wide_path(path);
  if (!wide) return EINVAL;
  if (_wmkdir(wide->c_str()) == 0 || errno == EEXIST) return 0;
  int error = errno;
  struct _stat64 info {};
  if (_wstat64(wide->c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0) return 0;
  return error;
#else
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  int error = errno;
  // There before, which some systems say with another error than EEXIST (a
  // read-only mount, no permission to write its parent).
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return error;
#endif
}

// An open file that is closed however the run leaves.
class Closing {
 public:
  Closing(Disk& disk, Handle handle) : disk_(disk), handle_(handle) {}
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  ~Closing() { close(); }
  int close() {
    if (handle_ == kNoHandle) return 0;
    return disk_.close(std::exchange(handle_, kNoHandle));
  }

 private:
  Disk& disk_;
  Handle handle_;
};

// A new file in the directory of the output, named where a signal finds it
// until it is put in the output's place, and removed unless it was.
class NewFile {
 public:
  NewFile(Disk& disk, Handle dir) : disk_(disk), dir_(dir) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (handle_ != kNoHandle) disk_.close(handle_);
    if (!name_.empty()) {
      process::HeldInterrupts held;
      disk_.remove_at(dir_, name_);
      release_pending(std::exchange(slot_, -1));
    }
  }

  // 0, or why no file could be made. Once a signal has come no file is made:
  // the program is ending, and a file made now would stay.
  int make() {
    process::HeldInterrupts held;
    if (process::interrupted()) return EINTR;
    Made made = disk_.create_at(dir_, ".srcfilter-");
    if (made.error != 0) return made.error;
    handle_ = made.handle;
    name_ = std::move(made.name);
    slot_ = hold_pending(dir_, name_);
    return 0;
  }

  Handle handle() const { return handle_; }
  // Closes the file; 0, or why the close failed.
  int close() { return handle_ == kNoHandle ? 0 : disk_.close(std::exchange(handle_, kNoHandle)); }

  // Puts the file in the place of `name`; 0, or the system's error number.
  int put_in_place(const std::string& name) {
    process::HeldInterrupts held;
    if (int error = disk_.rename_at(dir_, name_, name); error != 0) return error;
    // After the rename: a signal before it still finds the file to remove.
    release_pending(std::exchange(slot_, -1));
    name_.clear();
    return 0;
  }

 private:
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
      Transfer got = disk.read(handle, data + moved.bytes, n - moved.bytes);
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
  return [&disk, handle](const char* data, std::size_t n) {
    Transfer put = disk.write(handle, data, n);
    return block_io::Moved{put.bytes, put.error, false};
  };
}

FileReport failed(FileResult result, int error) {
  FileReport report;
  report.result = result;
  report.error = error;
  return report;
}

// The filter between an open input and an open output.
RunReport filter_between(Disk& disk, Handle in, const Status& in_status, Handle out, const FileRunOptions& options,
                         std::size_t in_block, std::size_t out_block) {
  textstream::TextReader reader(block_io::Source(read_through(disk, in), in_block, block_io::Mode::Inline),
                                in_block, options.sizes.slice);
  if (in_status.error == 0 && in_status.kind == Kind::Regular) reader.set_known_size(in_status.size);
  textstream::TextWriter writer(write_through(disk, out), out_block);
  RunReport run = run_filter(reader, writer, options.filter);
  if (!writer.close() && run.result != RunResult::WriteError) {
    run = RunReport{RunResult::WriteError, writer.error(), {}};
  }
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

// The output that a run writes as it is made: standard output, or the
// stream or device that -o names.
FileReport into_stream(Disk& disk, Handle in, const Status& in_status, Handle out, const FileRunOptions& options,
                       std::size_t in_block) {
  const std::size_t out_block = textstream::enlarge_pipe(static_cast<int>(out)) ? options.sizes.pipe
                                                                                : options.sizes.write;
  return report_of(filter_between(disk, in, in_status, out, options, in_block, out_block));
}

}  // namespace

int Directories::make_for(const std::string& path) {
  // The deepest directory known first: in a tree most files go where others went.
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && !is_separator(path[end - 1])) --end;
    while (end > 1 && is_separator(path[end - 1])) --end;
    if (end <= 1) break;
    std::lock_guard<std::mutex> hold(lock_);
    if (known_.count(path.substr(0, end)) != 0) break;
    --end;
  }
  for (std::size_t at = end + 1; at < path.size(); ++at) {
    if (!is_separator(path[at]) || is_separator(path[at - 1])) continue;
#ifdef _WIN32
    if (at == 2 && path[1] == ':') continue;  // the drive's root
#endif
    std::string directory = path.substr(0, at);
    if (int error = make_directory(directory); error != 0) return error;
    std::lock_guard<std::mutex> hold(lock_);
    known_.insert(std::move(directory));
  }
  return 0;
}

FileReport run_file(Disk& disk, const FileJob& job, const FileRunOptions& options) {
  // The input.
  Handle in = 0;
  if (!job.input.empty()) {
    // A name of a standard stream that was closed reads as the closed stream would.
    if (names_closed_stream(job.input)) return failed(FileResult::ReadFailed, EBADF);
    Opened opened = disk.open_input(job.input);
    if (opened.error != 0) return failed(FileResult::ReadFailed, opened.error);
    in = opened.handle;
  }
  // The input is closed before the output takes its place, which some hosts
  // refuse while it is open.
  std::optional<Closing> input;
  if (!job.input.empty()) input.emplace(disk, in);
  const Status in_status = disk.status(in);
  // Before anything is made for it.
  if (in_status.error == 0 && in_status.kind == Kind::Directory) return failed(FileResult::ReadFailed, EISDIR);
  const std::uint64_t bytes = in_status.error == 0 && in_status.kind == Kind::Regular ? in_status.size : 0;
  // Where the system allows: fewer wake-ups when either end is a pipe, with
  // a larger pipe and larger blocks.
  const std::size_t in_block = textstream::enlarge_pipe(static_cast<int>(in)) ? options.sizes.pipe
                                                                              : options.sizes.read;
  FileReport report;

  if (job.writing == Writing::Stream) {
    report = into_stream(disk, in, in_status, 1, options, in_block);
    report.bytes = bytes;
    return report;
  }

  if (job.writing == Writing::Tree) {
    if (int error = job.directories->make_for(job.output); error != 0) {
      return failed(FileResult::WriteFailed, error);
    }
  }
  const Place place = look_at(job.output);
  if (place.closed) return failed(FileResult::WriteFailed, EBADF);
  if (place.error != 0) return failed(FileResult::WriteFailed, place.error);
  if (place.stream >= 0) {
    // Whatever the stream is: a socket, for one, cannot be opened by its name.
    Opened stream = disk.duplicate(place.stream);
    if (stream.error != 0) return failed(FileResult::WriteFailed, stream.error);
    Closing closing(disk, stream.handle);
    report = into_stream(disk, in, in_status, stream.handle, options, in_block);
    if (int error = closing.close(); error != 0 && report.result == FileResult::Filtered) {
      report = failed(FileResult::WriteFailed, error);
    }
    report.bytes = bytes;
    return report;
  }
  const Kind kind = place.status.kind;
  if (kind == Kind::Fifo || kind == Kind::Device || kind == Kind::Other) {
    // Only a file can be replaced: a new file put in the place of a device
    // would take the device away. A FIFO that is also the input would have
    // the run wait for ever on its own output, held open by itself.
    if (kind == Kind::Fifo && in_status.kind == Kind::Fifo && in_status.same_file(place.status)) {
      return failed(FileResult::WriteFailed, EDEADLK);
    }
    Opened stream = disk.open_stream(job.output);
    if (stream.error != 0) return failed(FileResult::WriteFailed, stream.error);
    Closing closing(disk, stream.handle);
    report = into_stream(disk, in, in_status, stream.handle, options, in_block);
    if (int error = closing.close(); error != 0 && report.result == FileResult::Filtered) {
      report = failed(FileResult::WriteFailed, error);
    }
    report.bytes = bytes;
    return report;
  }

  // A file: written beside its name, put in its place once complete.
  Opened dir = disk.open_directory(place.directory);
  if (dir.error != 0) return failed(FileResult::WriteFailed, dir.error);
  Closing directory(disk, dir.handle);
  const Status old = disk.status_at(dir.handle, place.name);
  NewFile file(disk, dir.handle);
  if (int error = file.make(); error != 0) {
    // Refused: a signal has come. This thread takes no more files until the
    // signal ends the program.
    process::end_if_interrupted();
    return failed(FileResult::WriteFailed, error);
  }
  // The new file gets the old one's permissions, or those of a file created
  // the usual way.
  const unsigned mode = old.error == 0 && old.kind != Kind::Missing ? old.mode : 0666 & ~process::creation_mask();
  disk.change_mode(file.handle(), mode);
  RunReport run = filter_between(disk, in, in_status, file.handle(), options, in_block, options.sizes.write);
  report = report_of(run);
  report.bytes = bytes;
  if (int error = file.close(); error != 0 && report.result == FileResult::Filtered) {
    report = failed(FileResult::WriteFailed, error);
  }
  if (report.result != FileResult::Filtered) return report;
  input.reset();
  if (int error = file.put_in_place(place.name); error != 0) return failed(FileResult::WriteFailed, error);
  report.bytes = bytes;
  return report;
}

}  // namespace srcfilter
