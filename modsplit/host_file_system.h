// SPDX-License-Identifier: MIT
// The host's file system behind the run, and what an interrupt does to it.
//
// main() has SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break on Windows)
// only noted (process.h). From then on every open, read and write of
// HostFileSystem fails with EINTR, so the run stops at once and leaves
// nothing half-done by the same path as any other failure; closing,
// emptying and removing still work. The program then ends as the signal
// ends it.
#ifndef DOSTOOLS_MODSPLIT_HOST_FILE_SYSTEM_H
#define DOSTOOLS_MODSPLIT_HOST_FILE_SYSTEM_H

#include "file_system.h"

namespace modsplit {

class HostFileSystem final : public FileSystem {
 public:
  Opened open_read(const std::string& path) override;
  Opened open_write(const std::string& path) override;
  FileInfo identify(FileHandle file) override;
  int truncate(FileHandle file, std::uint64_t length) override;
  block_io::Moved read(FileHandle file, char* data, std::size_t size) override;
  block_io::Moved write(FileHandle file, const char* data, std::size_t size) override;
  int close(FileHandle file) override;
  int remove(const std::string& path) override;
  std::string current_directory() override;

 private:
  // The last name opened for writing existed: the next one is tried as an
  // existing file first, so that a run over files of an earlier run costs no
  // failed create per file.
  bool existed_last_ = false;
};

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_HOST_FILE_SYSTEM_H
