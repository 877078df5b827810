// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "host_names.h"
#include "textstream.h"

namespace srcfilter {

OutputFile::~OutputFile() {
  if (!temp_.empty()) host_names::remove_file(temp_);
}

#ifdef _WIN32
namespace {

std::string replaced_file(const std::string& path) { return path; }

bool is_device_or_pipe(const std::string&) { return false; }

}  // namespace
#else
namespace {

// The file that a new one replaces: through a symbolic link, the file it
// names, so that the link stays; a link that names nothing is replaced.
std::string replaced_file(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// Something other than a file or a directory: a device, a FIFO or a socket.
bool is_device_or_pipe(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace
#endif

std::FILE* OutputFile::create() {
  if (is_device_or_pipe(path_)) {
    std::FILE* stream = host_names::open_file(path_, "wb");
    if (stream != nullptr) textstream::set_binary_mode(stream);
    return stream;
  }
  target_ = replaced_file(path_);
  host_names::NewFile made = host_names::create_beside(target_, ".srcfilter-");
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
  if (temp_.empty()) return true;
  if (int error = host_names::replace_file(temp_, target_); error != 0) {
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
  if (stat(target_.c_str(), &info) == 0) {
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
