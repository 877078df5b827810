// SPDX-License-Identifier: MIT
// The one way a modsplit run reaches files: read the bundle or a template,
// open a module or the script without emptying it, ask what an open file is,
// empty it, write, close and remove, and name the current directory. The host's file system stands behind it
// in the program (host_file_system.h); the tests put one in memory in its place.
#ifndef DOSTOOLS_MODSPLIT_FILE_SYSTEM_H
#define DOSTOOLS_MODSPLIT_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "block_io.h"

namespace modsplit {

// An open file as the file system hands it out.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// What names a file whatever the spelling or link that reached it: device and
// inode, or volume and file index.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

enum class FileKind { Regular, Directory, Other };  // Other: a device, a pipe

struct FileInfo {
  int error = 0;  // an errno value; 0 when the rest holds
  FileKind kind = FileKind::Regular;
  FileId id;
  std::uint64_t size = 0;  // bytes, for a regular file
};

struct Opened {
  Opened(FileHandle file = kNoFile, int failure = 0, bool made = false, std::string made_as = {})
      : handle(file), error(failure), created(made), created_as(std::move(made_as)) {}

  FileHandle handle = kNoFile;
  int error = 0;         // an errno value when there is no handle
  bool created = false;  // for writing: no file had the name until this open made it
  // For writing through a symbolic link that named no file: the name of the
  // file created, which removing it takes instead of the link's; empty
  // otherwise.
  std::string created_as;
};

// Every error is an errno value (the Windows build maps its own codes onto
// them), so that one table of reasons serves every host and the tests.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file for reading.
  virtual Opened open_read(const std::string& path) = 0;
  // Opens a file for writing, creating it when no file has the name, and
  // leaves its bytes as they are. Through a symbolic link the file it names
  // is opened, or created when there is none.
  virtual Opened open_write(const std::string& path) = 0;
  virtual FileInfo identify(FileHandle file) = 0;
  // Cuts an open regular file to `length` bytes.
  virtual int truncate(FileHandle file, std::uint64_t length) = 0;
  // Reads at most `size` bytes; 0 bytes at the end of the file.
  virtual block_io::Moved read(FileHandle file, char* data, std::size_t size) = 0;
  // Writes all `size` bytes, or fails.
  virtual block_io::Moved write(FileHandle file, const char* data, std::size_t size) = 0;
  virtual int close(FileHandle file) = 0;
  virtual int remove(const std::string& path) = 0;
  // The absolute name of the current directory, where the templates are
  // looked for; empty when the system cannot tell it.
  virtual std::string current_directory() = 0;
};

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_FILE_SYSTEM_H
