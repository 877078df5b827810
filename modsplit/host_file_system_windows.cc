// SPDX-License-Identifier: MIT
// The Windows file system: the C runtime's descriptors, opened by wide name
// (the host names are UTF-8, see host_names.h), whose errno values the
// runtime maps from the system's codes, and the file's volume and index for
// identity.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "host_file_system.h"
#include "host_names.h"
#include "process.h"

namespace modsplit {

namespace {

bool interrupted() { return process::interrupted(); }

int fd_of(FileHandle file) { return static_cast<int>(file); }

// A name that cannot be looked at gives INVALID_FILE_ATTRIBUTES, which has every bit set, so it
// must be ruled out before the directory bit is tested.
bool is_directory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The runtime refuses to open a directory with EACCES; it is still a directory.
int open_error(const std::wstring& path) {
  // Called straight after a failed open, as errno is read here; it is kept before the attribute
  // query, so that the query cannot disturb it.
  int error = errno;
  if (error == EACCES && is_directory(path)) return EISDIR;
  return error;
}

}  // namespace

Opened HostFileSystem::open_read(const std::string& name) {
  if (interrupted()) return {kNoFile, EINTR, false};
  std::optional<std::wstring> wide = host_names::wide_path(name);
  // A name that has no wide form fails with EILSEQ before the system is asked for anything.
  if (!wide) return {kNoFile, EILSEQ, false};
  const std::wstring& path = *wide;
  // Without _O_BINARY the runtime would itself turn CR LF into LF and stop at a 0x1A, and the
  // reader above, which has its own rules for both, would never see those bytes.
  int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return {kNoFile, open_error(path), false};
  return {fd, 0, false};
}

// As on POSIX: a new name is created exclusively, an existing one opened as it is.
Opened HostFileSystem::open_write(const std::string& name) {
  std::optional<std::wstring> wide = host_names::wide_path(name);
  if (!wide) return {kNoFile, EILSEQ, false};
  const std::wstring& path = *wide;
  int error = ENOENT;
  // Another pass comes only when the name vanished between two opens. For an existing name with
  // existed_last_ false, the exclusive create fails with EEXIST, the flag is set and the plain
  // open succeeds; the next call then begins with the plain open.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (interrupted()) return {kNoFile, EINTR, false};
    if (existed_last_) {
      int fd = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
      if (fd >= 0) return {fd, 0, false};
      // ENOENT falls through to the create below, which clears the flag once it has made a file.
      if (errno != ENOENT) return {kNoFile, open_error(path), false};
    }
    // The permission bits matter only for a file made here: without _S_IWRITE it would be left
    // read-only once closed.
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      existed_last_ = false;
      return {fd, 0, true};
    }
    if (errno != EEXIST) return {kNoFile, open_error(path), false};
    existed_last_ = true;
    fd = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd >= 0) return {fd, 0, false};
    error = open_error(path);
    if (error != ENOENT) break;
  }
  return {kNoFile, error, false};
}

FileInfo HostFileSystem::identify(FileHandle file) {
  // The handle still belongs to the descriptor, so it is not closed here.
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_of(file)));
  if (handle == INVALID_HANDLE_VALUE) return {EBADF, FileKind::Other, {}};
  // A pipe or console is answered here with a zero identity and size, as it has no volume or index
  // to ask for.
  if (GetFileType(handle) != FILE_TYPE_DISK) return {0, FileKind::Other, {}};
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) return {EIO, FileKind::Other, {}};
  FileKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory
                                                                          : FileKind::Regular;
  // The high halves are widened before the shift, since shifting a 32-bit value by 32 is
  // undefined. High 1 and low 2 give 0x100000002.
  return {
      0,
      kind,
      {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

int HostFileSystem::truncate(FileHandle file, std::uint64_t length) {
  // _chsize_s returns the error code itself, 0 on success, so errno is not consulted.
  return _chsize_s(fd_of(file), static_cast<long long>(length));
}

block_io::Moved HostFileSystem::read(FileHandle file, char* data, std::size_t size) {
  if (interrupted()) return {0, EINTR};
  // The runtime returns the count as an int, so a request is capped at INT_MAX; a larger one just
  // comes back short.
  int got = _read(fd_of(file), data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

block_io::Moved HostFileSystem::write(FileHandle file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (interrupted()) return {done, EINTR};
    // 3,000,000,000 bytes go out as 2,147,483,647 and then 852,516,353, or in more pieces when a
    // write is short.
    std::size_t piece = size - done < INT_MAX ? size - done : INT_MAX;
    int put = _write(fd_of(file), data + done, static_cast<unsigned>(piece));
    if (put < 0) return {done, errno};
    // A write that takes nothing would repeat this loop forever, so it ends as a full disk.
    if (put == 0) return {done, ENOSPC};
    done += static_cast<std::size_t>(put);
  }
  return {done, 0};
}

int HostFileSystem::close(FileHandle file) { return _close(fd_of(file)) == 0 ? 0 : errno; }

std::string HostFileSystem::current_directory() {
  // Given no buffer, the runtime allocates one of the needed length, which must be freed after the
  // name has been encoded.
  wchar_t* wide = _wgetcwd(nullptr, 0);
  if (wide == nullptr) return {};
  std::optional<std::string> name = host_names::encode(wide, CP_UTF8);
  std::free(wide);
  return name.value_or(std::string());
}

int HostFileSystem::remove(const std::string& name) {
  // The name is converted just as open_write converts it, so the same string reaches the file that
  // was created.
  std::optional<std::wstring> path = host_names::wide_path(name);
  if (!path) return EILSEQ;
  return _wunlink(path->c_str()) == 0 ? 0 : errno;
}

}  // namespace modsplit
