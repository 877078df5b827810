// SPDX-License-Identifier: MIT
// The one way a run of srcfilter reaches files: an input opened by name, a
// directory opened once and every step of an output relative to it (made,
// linked, renamed, removed, its mode, owner and times set), reads and writes
// of what is open. The host stands behind it in the program (HostDisk); the
// tests put one in its place that fails on request.
//
// An output is made in its directory, never by a path looked up before:
// a directory swapped for a link while the run goes on sends no file
// elsewhere, and no temporary file is stranded.
#ifndef DOSTOOLS_SRCFILTER_DISK_H
#define DOSTOOLS_SRCFILTER_DISK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "block_io.h"

namespace srcfilter {

// An open file or directory as the disk hands it out: a descriptor.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class Kind : unsigned char { Missing, Regular, Directory, Link, Fifo, Device, Other };

// What stands at a name or behind a handle.
struct Status {
  int error = 0;  // an errno value; 0 when the rest holds (a name that nothing has is Missing, not an error)
  Kind kind = Kind::Missing;
  std::uint64_t device = 0;  // with `file`, what names it whatever the spelling or link that reached it
  std::uint64_t file = 0;
  unsigned mode = 0;  // the permission bits, setuid, setgid and sticky included
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t size = 0;
  std::int64_t accessed_ns = 0;  // since the epoch
  std::int64_t modified_ns = 0;

  // Both looks found a file, and it is one file.
  bool same_file(const Status& other) const {
    return error == 0 && other.error == 0 && kind != Kind::Missing && other.kind != Kind::Missing &&
           device == other.device && file == other.file;
  }
};

struct Opened {
  Handle handle = kNoHandle;
  int error = 0;  // an errno value when there is no handle
};

// A new file and the name it was made under.
struct Made {
  Handle handle = kNoHandle;
  int error = 0;
  std::string name;
};

// Directories opened beneath another: the handle of the last, or the error
// and where in the relative name the part that failed ends (a link, a file,
// one that cannot be made).
struct Beneath {
  Handle handle = kNoHandle;
  int error = 0;
  std::size_t failed_at = 0;
};

// Every error is an errno value (the Windows build maps its own codes onto
// them); a read or a write gives the bytes it moved and the errno value of a
// failure, as the streams' own reads and writes do (block_io::Moved). Names
// relative to a directory are single names in it, except where
// a comment says otherwise.
class Disk {
 public:
  virtual ~Disk() = default;

  // Opens a file for reading by its name, through links.
  virtual Opened open_input(const std::string& path) = 0;
  // Opens a device, a FIFO or the like for writing as it stands, by name.
  virtual Opened open_stream(const std::string& path) = 0;
  // A handle of its own for standard output or error.
  virtual Opened duplicate(Handle stream) = 0;
  // Opens a directory by name, through links, for the steps below.
  virtual Opened open_directory(const std::string& path) = 0;
  // Makes the directory `path` and those on the way to it that are not
  // there yet, through links, as mkdir -p does: 0, or the reason why not.
  virtual int make_directories(const std::string& path) = 0;
  // Opens the directories of `relative` ("a/b") one after the other beneath
  // `dir`, following no link, and makes those not there yet when `make`.
  virtual Beneath open_beneath(Handle dir, std::string_view relative, bool make) = 0;
  // Whether files can be made in `dir`: 0, or the reason why not.
  virtual int writable(Handle dir) = 0;

  virtual Status status(Handle file) = 0;
  // What `path` leads to, through links: for the looks a run takes before it
  // begins, never for a step of an output.
  virtual Status status_by_name(const std::string& path) = 0;
  // What `name` in `dir` is, itself: a link is a Link.
  virtual Status status_at(Handle dir, const std::string& name) = 0;
  // What `relative` beneath `dir` leads to, through every link on the way.
  virtual Status status_through(Handle dir, std::string_view relative) = 0;

  // Makes a new file in `dir`, named `prefix` and six characters of its own,
  // readable and writable by the owner alone, only where no file had that name.
  virtual Made create_at(Handle dir, std::string_view prefix) = 0;
  // Opens `name` in `dir` for reading; a link there is not followed.
  virtual Opened open_at(Handle dir, const std::string& name) = 0;
  // Gives the file `from` the second name `to` (a hard link); fails when
  // `to` is taken.
  virtual int link_at(Handle dir, const std::string& from, const std::string& to) = 0;
  // Puts `from` in the place of `to`, replacing what has that name (a link
  // there is replaced, not followed); with `keep_existing`, fails with EEXIST
  // instead when `to` is taken.
  virtual int rename_at(Handle dir, const std::string& from, const std::string& to,
                        bool keep_existing = false) = 0;
  virtual int remove_at(Handle dir, const std::string& name) = 0;

  virtual int change_mode(Handle file, unsigned mode) = 0;
  virtual int change_owner(Handle file, std::uint32_t owner, std::uint32_t group) = 0;
  // Gives the file the access and modification times of `from`.
  virtual int copy_times(Handle file, const Status& from) = 0;

  // Reads at most `size` bytes; 0 bytes at the end of the file.
  virtual block_io::Moved read(Handle file, unsigned char* data, std::size_t size) = 0;
  // Writes all `size` bytes, or fails.
  virtual block_io::Moved write(Handle file, const char* data, std::size_t size) = 0;
  // Reads again from the start.
  virtual int rewind(Handle file) = 0;
  virtual int close(Handle file) = 0;
};

// The host's files. Safe to share between threads.
class HostDisk final : public Disk {
 public:
  Opened open_input(const std::string& path) override;
  Opened open_stream(const std::string& path) override;
  Opened duplicate(Handle stream) override;
  Opened open_directory(const std::string& path) override;
  int make_directories(const std::string& path) override;
  Beneath open_beneath(Handle dir, std::string_view relative, bool make) override;
  int writable(Handle dir) override;
  Status status(Handle file) override;
  Status status_by_name(const std::string& path) override;
  Status status_at(Handle dir, const std::string& name) override;
  Status status_through(Handle dir, std::string_view relative) override;
  Made create_at(Handle dir, std::string_view prefix) override;
  Opened open_at(Handle dir, const std::string& name) override;
  int link_at(Handle dir, const std::string& from, const std::string& to) override;
  int rename_at(Handle dir, const std::string& from, const std::string& to, bool keep_existing) override;
  int remove_at(Handle dir, const std::string& name) override;
  int change_mode(Handle file, unsigned mode) override;
  int change_owner(Handle file, std::uint32_t owner, std::uint32_t group) override;
  int copy_times(Handle file, const Status& from) override;
  block_io::Moved read(Handle file, unsigned char* data, std::size_t size) override;
  block_io::Moved write(Handle file, const char* data, std::size_t size) override;
  int rewind(Handle file) override;
  int close(Handle file) override;
};

// An open handle of a disk, closed however its owner leaves.
class Closing {
 public:
  Closing(Disk& disk, Handle handle) : disk_(disk), handle_(handle) {}
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  ~Closing() { close(); }
  Handle handle() const { return handle_; }
  // Closes it now: 0, or why the close failed.
  int close() { return handle_ == kNoHandle ? 0 : disk_.close(std::exchange(handle_, kNoHandle)); }

 private:
  Disk& disk_;
  Handle handle_;
};

#ifndef _WIN32
// What `path` itself is on the host, a link there not followed: for the one
// place that follows links by name (place.h).
Status host_status_itself(const std::string& path);
#endif

// Removes `name` in `dir` of the host, from a signal handler: no memory taken,
// no lock. For the temporary files that a signal must not leave behind.
void remove_from_handler(Handle dir, const char* name);

}  // namespace srcfilter

#endif  // DOSTOOLS_SRCFILTER_DISK_H
