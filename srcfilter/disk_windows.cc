// SPDX-License-Identifier: MIT
// The host's files on Windows: the C runtime's descriptors, opened by wide
// name (the host names are UTF-8, see host_names.h). Windows has no steps
// relative to a directory's handle in its documented API; a directory that a
// run works in is held open instead, without leave to delete it, so that no
// one can rename or remove it, nor any directory above it, while the run
// names files in it by their paths.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "block_io.h"
#include "disk.h"
#include "host_names.h"

namespace srcfilter {

namespace {

// An open directory: its name, and the handle that holds it.
struct OpenDirectory {
  std::string path;
  HANDLE held;
};

std::mutex g_lock;
std::map<Handle, OpenDirectory> g_directories;
// Far above the C runtime's descriptors.
Handle g_next_directory = Handle{1} << 30;

int fd_of(Handle handle) { return static_cast<int>(handle); }

std::optional<std::string> directory_path(Handle dir) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto at = g_directories.find(dir);
  if (at == g_directories.end()) return std::nullopt;
  return at->second.path;
}

// The wide name of `name` in `dir`, ready for the wide API.
std::optional<std::wstring> wide_at(Handle dir, std::string_view name) {
  std::optional<std::string> path = directory_path(dir);
  if (!path) return std::nullopt;
  std::string joined = *path;
  if (!name.empty()) {
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += '\\';
    joined += name;
  }
  return host_names::wide_path(joined);
}

int last_error() { return host_names::errno_of(GetLastError()); }

std::int64_t nanoseconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  // From 1601 to 1970, in ticks of 100 ns.
  return (static_cast<std::int64_t>(ticks.QuadPart) - 116444736000000000) * 100;
}

FILETIME file_time(std::int64_t ns) {
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<ULONGLONG>(ns / 100 + 116444736000000000);
  return FILETIME{ticks.LowPart, ticks.HighPart};
}

Status status_of_handle(HANDLE file) {
  Status status;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) == 0) {
    // Not a file on a disk: a console, a pipe, the null device.
    DWORD type = GetFileType(file);
    status.kind = type == FILE_TYPE_PIPE ? Kind::Fifo : type == FILE_TYPE_CHAR ? Kind::Device : Kind::Other;
    return status;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = Kind::Link;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = Kind::Directory;
  } else {
    status.kind = Kind::Regular;
  }
  status.device = info.dwVolumeSerialNumber;
  status.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.accessed_ns = nanoseconds(info.ftLastAccessTime);
  status.modified_ns = nanoseconds(info.ftLastWriteTime);
  return status;
}

// What a name is: through a link at its end, or the link itself.
Status status_of_name(const std::wstring& path, bool through) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (through ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Status status;
    int error = last_error();
    if (error != ENOENT) status.error = error;
    return status;
  }
  Status status = status_of_handle(file);
  CloseHandle(file);
  return status;
}

Opened opened(int fd) { return fd >= 0 ? Opened{fd, 0} : Opened{kNoHandle, errno}; }

Opened open_wide(const std::optional<std::wstring>& path, int flags) {
  if (!path) return {kNoHandle, EILSEQ};
  return opened(_wopen(path->c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE));
}

// A file opened for reading that leaves others free to rename or remove its
// names meanwhile, as POSIX does: the run renames its new file over the
// input, and removes a second name of it, while the input is still open.
Opened open_for_reading(const std::optional<std::wstring>& path, bool follow) {
  if (!path) return {kNoHandle, EILSEQ};
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file = CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    int error = last_error();
    // The runtime says so of a directory too.
    DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) error = EACCES;
    return {kNoHandle, error};
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return {kNoHandle, EMFILE};
  }
  return {fd, 0};
}

}  // namespace

Opened HostDisk::open_input(const std::string& path) {
  return open_for_reading(host_names::wide_path(path), true);
}

Opened HostDisk::open_stream(const std::string& path) {
  return open_wide(host_names::wide_path(path), _O_WRONLY | _O_CREAT | _O_TRUNC);
}

Opened HostDisk::duplicate(Handle stream) { return opened(_dup(fd_of(stream))); }

Opened HostDisk::open_directory(const std::string& path) {
  std::optional<std::wstring> wide = host_names::wide_path(path.empty() ? std::string(".") : path);
  if (!wide) return {kNoHandle, EILSEQ};
  // Held without leave to delete: the directory cannot be renamed or removed
  // while it is open, nor any directory above it.
  HANDLE held = CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return {kNoHandle, last_error()};
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(held, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(held);
    return {kNoHandle, ENOTDIR};
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Handle handle = g_next_directory++;
  g_directories.emplace(handle, OpenDirectory{path.empty() ? std::string(".") : path, held});
  return {handle, 0};
}

int HostDisk::make_directories(const std::string& path) {
  // Each part from the first, past a drive and the root.
  std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  std::size_t end = path.find_first_not_of("/\\", start);
  if (end == std::string::npos) return 0;
  for (;;) {
    end = path.find_first_of("/\\", end);
    std::optional<std::wstring> wide = host_names::wide_path(path.substr(0, end));
    if (!wide) return EILSEQ;
    if (CreateDirectoryW(wide->c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
      int error = last_error();
      DWORD attributes = GetFileAttributesW(wide->c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return error;
    }
    if (end == std::string::npos) return 0;
    end = path.find_first_not_of("/\\", end);
    if (end == std::string::npos) return 0;
  }
}

Beneath HostDisk::open_beneath(Handle dir, std::string_view relative, bool make) {
  std::optional<std::string> base = directory_path(dir);
  if (!base) return {kNoHandle, EBADF, 0};
  std::string at = *base;
  std::size_t begin = 0;
  while (begin < relative.size()) {
    std::size_t end = relative.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(begin, end - begin);
    if (!part.empty()) {
      if (!at.empty() && at.back() != '\\' && at.back() != '/') at += '\\';
      at += part;
      std::optional<std::wstring> wide = host_names::wide_path(at);
      if (!wide) return {kNoHandle, EILSEQ, end};
      DWORD attributes = GetFileAttributesW(wide->c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES && make) {
        if (CreateDirectoryW(wide->c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
          return {kNoHandle, last_error(), end};
        }
        attributes = GetFileAttributesW(wide->c_str());
      }
      if (attributes == INVALID_FILE_ATTRIBUTES) return {kNoHandle, last_error(), end};
      // A link or a junction on the way is never followed.
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {kNoHandle, ELOOP, end};
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {kNoHandle, ENOTDIR, end};
    }
    begin = end + 1;
  }
  Opened opened = open_directory(at);
  return {opened.handle, opened.error, opened.error != 0 ? relative.size() : 0};
}

int HostDisk::writable(Handle dir) {
  Made probe = create_at(dir, ".srcfilter-");
  if (probe.error != 0) return probe.error;
  close(probe.handle);
  remove_at(dir, probe.name);
  return 0;
}

Status HostDisk::status(Handle file) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto at = g_directories.find(file);
    if (at != g_directories.end()) return status_of_handle(at->second.held);
  }
  intptr_t os = _get_osfhandle(fd_of(file));
  if (os == -1) {
    Status status;
    status.error = EBADF;
    return status;
  }
  return status_of_handle(reinterpret_cast<HANDLE>(os));
}

Status HostDisk::status_by_name(const std::string& path) {
  std::optional<std::wstring> wide = host_names::wide_path(path);
  if (!wide) {
    Status status;
    status.error = EILSEQ;
    return status;
  }
  return status_of_name(*wide, true);
}

Status HostDisk::status_at(Handle dir, const std::string& name) {
  std::optional<std::wstring> path = wide_at(dir, name);
  if (!path) {
    Status status;
    status.error = EILSEQ;
    return status;
  }
  return status_of_name(*path, false);
}

Status HostDisk::status_through(Handle dir, std::string_view relative) {
  std::optional<std::wstring> path = wide_at(dir, relative);
  if (!path) {
    Status status;
    status.error = EILSEQ;
    return status;
  }
  return status_of_name(*path, true);
}

Made HostDisk::create_at(Handle dir, std::string_view prefix) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t state = GetTickCount64() ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                        (counter.fetch_add(1) * 0x9e3779b97f4a7c15u);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;  // a linear congruential step
      name += kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    Opened made = open_wide(wide_at(dir, name), _O_WRONLY | _O_CREAT | _O_EXCL);
    if (made.error == 0) return {made.handle, 0, std::move(name)};
    error = made.error;
  }
  return {kNoHandle, error, {}};
}

Opened HostDisk::open_at(Handle dir, const std::string& name) {
  return open_for_reading(wide_at(dir, name), false);
}

int HostDisk::link_at(Handle dir, const std::string& from, const std::string& to) {
  std::optional<std::wstring> source = wide_at(dir, from);
  std::optional<std::wstring> target = wide_at(dir, to);
  if (!source || !target) return EILSEQ;
  return CreateHardLinkW(target->c_str(), source->c_str(), nullptr) != 0 ? 0 : last_error();
}

int HostDisk::rename_at(Handle dir, const std::string& from, const std::string& to, bool keep_existing) {
  std::optional<std::wstring> source = wide_at(dir, from);
  std::optional<std::wstring> target = wide_at(dir, to);
  if (!source || !target) return EILSEQ;
  DWORD flags = keep_existing ? 0 : MOVEFILE_REPLACE_EXISTING;
  return MoveFileExW(source->c_str(), target->c_str(), flags) != 0 ? 0 : last_error();
}

int HostDisk::remove_at(Handle dir, const std::string& name) {
  std::optional<std::wstring> path = wide_at(dir, name);
  if (!path) return EILSEQ;
  return DeleteFileW(path->c_str()) != 0 ? 0 : last_error();
}

// Windows keeps no POSIX permissions and gives no owner to a file made here
// but the user: nothing to set.
int HostDisk::change_mode(Handle, unsigned) { return 0; }

int HostDisk::change_owner(Handle, std::uint32_t, std::uint32_t) { return 0; }

int HostDisk::copy_times(Handle file, const Status& from) {
  intptr_t os = _get_osfhandle(fd_of(file));
  if (os == -1) return EBADF;
  FILETIME accessed = file_time(from.accessed_ns);
  FILETIME modified = file_time(from.modified_ns);
  return SetFileTime(reinterpret_cast<HANDLE>(os), nullptr, &accessed, &modified) != 0 ? 0 : last_error();
}

block_io::Moved HostDisk::read(Handle file, unsigned char* data, std::size_t size) {
  int got = _read(fd_of(file), data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
  if (got < 0) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

block_io::Moved HostDisk::write(Handle file, const char* data, std::size_t size) {
  block_io::Moved put = block_io::write_all(fd_of(file), data, size);
  return {put.bytes, put.error};
}

int HostDisk::rewind(Handle file) { return _lseeki64(fd_of(file), 0, SEEK_SET) == 0 ? 0 : errno; }

int HostDisk::close(Handle file) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto at = g_directories.find(file);
    if (at != g_directories.end()) {
      CloseHandle(at->second.held);
      g_directories.erase(at);
      return 0;
    }
  }
  return _close(fd_of(file)) == 0 ? 0 : errno;
}

// The console's handler runs on a thread of its own, not in a signal: it may
// take the lock and memory.
void remove_from_handler(Handle dir, const char* name) {
  std::optional<std::wstring> path = wide_at(dir, name);
  if (path) DeleteFileW(path->c_str());
}

}  // namespace srcfilter
