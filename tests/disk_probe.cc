// SPDX-License-Identifier: MIT
// Drives the host's files as srcfilter reaches them (srcfilter/disk.h) from
// the command line, so that tests/windows.sh can check them under Wine by
// Unicode and long names:
//
//   disk_probe echo ARG...        each argument as a host name, one a line
//   disk_probe copy FROM TO       reads FROM, writes a new file TO in its directory
//   disk_probe replace FROM TO    puts FROM in the place of TO (one directory)
//   disk_probe link FROM TO       gives FROM the second name TO (one directory)
//   disk_probe remove NAME
//   disk_probe beside PATH        makes a new file beside PATH, prints its name
//
// A failure prints the errno value and exits with status 1.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "disk.h"
#include "host_names.h"

namespace {

int failed(int error) {
  std::printf("errno %d\n", error);
  return 1;
}

// A name's directory and its name in it.
struct Split {
  std::string directory;
  std::string name;
};
Split split(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return {".", path};
  return {path.substr(0, at), path.substr(at + 1)};
}

// The directory of `path` opened; -1 and a printed errno when it cannot be.
srcfilter::Handle directory_of(srcfilter::Disk& disk, const std::string& path) {
  srcfilter::Opened dir = disk.open_directory(split(path).directory);
  if (dir.error != 0) failed(dir.error);
  return dir.handle;
}

int copy(srcfilter::Disk& disk, const std::string& from, const std::string& to) {
  srcfilter::Opened in = disk.open_input(from);
  if (in.error != 0) return failed(in.error);
  std::string bytes;
  unsigned char block[4096];
  for (block_io::Moved got; (got = disk.read(in.handle, block, sizeof block)).bytes > 0;) {
    bytes.append(reinterpret_cast<const char*>(block), got.bytes);
  }
  disk.close(in.handle);
  srcfilter::Handle dir = directory_of(disk, to);
  if (dir == srcfilter::kNoHandle) return 1;
  srcfilter::Made made = disk.create_at(dir, ".probe-");
  if (made.error != 0) return failed(made.error);
  int error = disk.write(made.handle, bytes.data(), bytes.size()).error;
  if (int closed = disk.close(made.handle); error == 0) error = closed;
  if (error == 0) error = disk.rename_at(dir, made.name, split(to).name, true);
  disk.close(dir);
  return error == 0 ? 0 : failed(error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = host_names::arguments(argc, argv);
  if (args.empty()) return 2;
  const std::string& command = args[0];
  srcfilter::HostDisk disk;
  if (command == "echo") {
    for (std::size_t i = 1; i < args.size(); ++i) std::printf("%s\n", args[i].c_str());
    return 0;
  }
  if (command == "copy" && args.size() == 3) return copy(disk, args[1], args[2]);
  if ((command == "replace" || command == "link") && args.size() == 3) {
    srcfilter::Handle dir = directory_of(disk, args[2]);
    if (dir == srcfilter::kNoHandle) return 1;
    const std::string from = split(args[1]).name;
    const std::string to = split(args[2]).name;
    int error = command == "link" ? disk.link_at(dir, from, to) : disk.rename_at(dir, from, to, false);
    disk.close(dir);
    return error == 0 ? 0 : failed(error);
  }
  if (command == "remove" && args.size() == 2) {
    srcfilter::Handle dir = directory_of(disk, args[1]);
    if (dir == srcfilter::kNoHandle) return 1;
    int error = disk.remove_at(dir, split(args[1]).name);
    disk.close(dir);
    return error == 0 ? 0 : failed(error);
  }
  if (command == "beside" && args.size() == 2) {
    srcfilter::Handle dir = directory_of(disk, args[1]);
    if (dir == srcfilter::kNoHandle) return 1;
    srcfilter::Made made = disk.create_at(dir, ".probe-");
    if (made.error != 0) return failed(made.error);
    disk.close(made.handle);
    disk.close(dir);
    std::printf("%s/%s\n", split(args[1]).directory.c_str(), made.name.c_str());
    return 0;
  }
  return 2;
}
