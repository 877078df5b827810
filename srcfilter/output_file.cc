// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "host_names.h"
#include "textstream.h"

namespace srcfilter {

OutputFile::~OutputFile() {
  if (!temp_.empty()) host_names::remove_file(temp_);
}

std::FILE* OutputFile::create() {
  host_names::NewFile made = host_names::create_beside(path_, ".srcfilter-");
  if (made.fd < 0) {
    errno = made.error;
    return nullptr;
  }
  temp_ = std::move(made.name);
  keep_mode(made.fd);
  std::FILE* stream = fdopen(made.fd, "wb");
  if (stream == nullptr) {
    int error = errno;
    close(made.fd);
    errno = error;
    return nullptr;
  }
  textstream::set_binary_mode(stream);
  return stream;
}

bool OutputFile::commit() {
  if (int error = host_names::replace_file(temp_, path_); error != 0) {
    errno = error;
    return false;
  }
  temp_.clear();
  return true;
}

#ifdef _WIN32
void OutputFile::keep_mode(int) {}
#else
void OutputFile::keep_mode(int fd) {
  struct stat info {};
  mode_t mode;
  if (stat(path_.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
}
#endif

}  // namespace srcfilter
