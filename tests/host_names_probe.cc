// SPDX-License-Identifier: MIT
// Drives the file operations of host_names.h from the command line, so that
// tests/windows.sh can check them under Wine by Unicode and long names:
//
//   host_names_probe echo ARG...        each argument as a host name, one a line
//   host_names_probe copy FROM TO       reads FROM, writes a new file TO
//   host_names_probe replace FROM TO    puts FROM in the place of TO
//   host_names_probe remove NAME
//   host_names_probe beside PATH        makes a new file beside PATH, prints its name
//
// A failure prints the errno value and exits with status 1.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host_names.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

int failed(int error) {
  std::printf("errno %d\n", error);
  return 1;
}

int copy(const std::string& from, const std::string& to) {
  int in = host_names::open_descriptor(from, O_RDONLY);
  if (in < 0) return failed(errno);
  std::string bytes;
  char block[4096];
  int got;
  while ((got = static_cast<int>(read(in, block, sizeof block))) > 0)
    bytes.append(block, static_cast<std::size_t>(got));
  close(in);
  if (got < 0) return failed(EIO);
  int fd = host_names::open_descriptor(to, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) return failed(errno);
  bool written = write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
  if (close(fd) != 0 || !written) return failed(EIO);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = host_names::arguments(argc, argv);
  if (args.empty()) return 2;
  const std::string& command = args[0];
  if (command == "echo") {
    for (std::size_t i = 1; i < args.size(); ++i) std::printf("%s\n", args[i].c_str());
    return 0;
  }
  if (command == "copy" && args.size() == 3) return copy(args[1], args[2]);
  if (command == "replace" && args.size() == 3) {
    int error = host_names::replace_file(args[1], args[2]);
    return error == 0 ? 0 : failed(error);
  }
  if (command == "remove" && args.size() == 2) {
    int error = host_names::remove_file(args[1]);
    return error == 0 ? 0 : failed(error);
  }
  if (command == "beside" && args.size() == 2) {
    host_names::NewFile made = host_names::create_beside(args[1], ".probe-");
    if (made.fd < 0) return failed(made.error);
    close(made.fd);
    std::printf("%s\n", made.name.c_str());
    return 0;
  }
  return 2;
}
