// SPDX-License-Identifier: MIT
#include "host_path.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "shift_jis.h"

namespace modsplit {

std::string host_path(std::string_view name) {
  std::string path(name);
#ifndef _WIN32
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative, so the lead byte test gets the
    // unsigned value.
    auto c = static_cast<unsigned char>(path[i]);
    if (shift_jis::is_lead_byte(c)) {
      // The bytes 0x83 0x5C pass unchanged, while the 0x5C in "a\b" becomes '/'. A lead byte at
      // the very end only moves the index past the size, which ends the loop.
      ++i;  // the pair's second byte
    } else if (c == '\\') {
      path[i] = '/';
    }
  }
#endif
  return path;
}

namespace {

struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

bool file_id(const std::string& path, FileId& id) {
#ifdef _WIN32
  // No access rights are asked for, as only the identity is wanted, and full sharing keeps other
  // opens of the file working. FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened.
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // The result is kept so that the handle is closed on failure too.
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
#else
  struct stat info {};
  // stat follows symbolic links, so a link and its target give the same pair.
  if (stat(path.c_str(), &info) != 0) return false;
  id.device = static_cast<std::uint64_t>(info.st_dev);
  id.file = static_cast<std::uint64_t>(info.st_ino);
#endif
  return true;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  FileId first;
  FileId second;
  // The numbers are compared only after both lookups succeed; otherwise two missing names, both
  // still at zero, would count as one file.
  return file_id(a, first) && file_id(b, second) && first.device == second.device &&
         first.file == second.file;
}

}  // namespace modsplit
