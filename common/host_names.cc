// SPDX-License-Identifier: MIT
#include "host_names.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>

#include "command_line.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace host_names {

#ifdef _WIN32

namespace {

// Converts with the given flags; none when the system refuses.
std::optional<std::string> to_bytes(std::wstring_view text, unsigned page, DWORD flags, BOOL* used_default) {
  // The system call rejects a length of zero, so without this an empty text would come back as a
  // failure.
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // The first call only measures. The length is passed explicitly, so no terminating null is
  // counted or written.
  int size = WideCharToMultiByte(page, flags, text.data(), length, nullptr, 0, nullptr, used_default);
  // A character that the page lacks does not make the call fail: it is replaced by a default
  // character and only this flag tells, so the flag counts as a failure too.
  if (size <= 0 || (used_default != nullptr && *used_default)) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(page, flags, text.data(), length, bytes.data(), size, nullptr, used_default) != size) {
    return std::nullopt;
  }
  if (used_default != nullptr && *used_default) return std::nullopt;
  return bytes;
}

}  // namespace

int errno_of(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      // Any code not listed becomes a general I/O error, so a caller never gets 0, which would
      // read as success.
      return EIO;
  }
}

namespace {

// Paths from this length on are given the "\\?\" prefix: 248 is the limit
// for a directory's name, 260 for a file's, both counting the whole path.
constexpr std::size_t kLongPath = 248;

bool has_prefix(std::wstring_view path) { return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"); }

// The absolute form of a long path, with the prefix that lifts the limit. The
// prefix turns off the system's own tidying of the path, so the full path is
// made first: it has '\' for every '/', and "." and ".." followed.
std::wstring lift_length_limit(std::wstring path) {
  // The length is counted in UTF-16 units, not in the bytes of the UTF-8 name. A path that already
  // has a prefix is left alone, since a second one would spoil it.
  if (path.size() < kLongPath || has_prefix(path)) return path;
  // Given no buffer, the call returns the size with the terminating null; on success the second
  // call returns the length without it. A full path of 300 units gives 301, then 300.
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // A length that reaches the buffer's size means that the path no longer fitted, as when the
  // current directory changed between the calls; the path then goes on as it was given.
  if (length == 0 || length >= size) return path;
  full.resize(length);
  // Tested again because a prefix typed with '/' shows up with '\' only in the full path.
  if (has_prefix(full)) return full;
  // A network path has a prefix form of its own, in which "UNC\" takes the place of the two
  // leading backslashes: \\server\share\f becomes \\?\UNC\server\share\f.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

unsigned code_page(charset::Charset set) {
  switch (set) {
    case charset::Charset::ShiftJis:
      return 932;
    case charset::Charset::Utf8:
      return CP_UTF8;
    case charset::Charset::SingleByte:
      return CP_ACP;
  }
  // Reached only by a value that is none of the enumerators; the switch has no default.
  return CP_ACP;
}

std::optional<std::wstring> decode(std::string_view bytes, unsigned page) {
  // As in to_bytes(), a zero length would be refused by the system, yet an empty name is valid
  // text.
  if (bytes.empty()) return std::wstring();
  if (bytes.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  // With this flag invalid bytes make the call fail; without it they would be dropped or replaced,
  // and the result could name a different file.
  int size = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), size) != size) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> encode(std::wstring_view text, unsigned page) {
  // For UTF-8 the system demands a null used-default pointer and fails otherwise. The flag makes a
  // lone surrogate an error instead of U+FFFD.
  if (page == CP_UTF8) return to_bytes(text, page, WC_ERR_INVALID_CHARS, nullptr);
  // For other pages the flag forbids look-alike substitutes, so an unmappable character becomes
  // the default one and sets used_default, which to_bytes() turns into none.
  BOOL used_default = FALSE;
  return to_bytes(text, page, WC_NO_BEST_FIT_CHARS, &used_default);
}

std::optional<std::wstring> wide_path(std::string_view name) {
  std::optional<std::wstring> wide = decode(name, CP_UTF8);
  if (!wide) return std::nullopt;
  return lift_length_limit(std::move(*wide));
}

std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> args;
  for (const std::wstring& word : command_line::arguments()) {
    // A lone surrogate, which no UTF-8 holds, becomes U+FFFD: such a name
    // names no file, and the open says so.
    std::optional<std::string> arg = to_bytes(word, CP_UTF8, 0, nullptr);
    // A failed conversion still adds an empty argument, so the ones after it keep their positions.
    args.push_back(arg ? *arg : std::string());
  }
  return args;
}

std::optional<std::string> from_charset(std::string_view bytes, charset::Charset set) {
  // UTF-16 is the middle step between the two encodings, and either half can fail: here for bytes
  // invalid in the charset, below for text that UTF-8 cannot hold.
  std::optional<std::wstring> wide = decode(bytes, code_page(set));
  if (!wide) return std::nullopt;
  return encode(*wide, CP_UTF8);
}

std::optional<std::string> to_charset(std::string_view name, charset::Charset set) {
  std::optional<std::wstring> wide = decode(name, CP_UTF8);
  if (!wide) return std::nullopt;
  // This is the half that fails for a valid name with a character outside the charset's code page.
  return encode(*wide, code_page(set));
}

#else

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program's name; with an argc of 0 or 1 the list stays empty.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::optional<std::string> from_charset(std::string_view bytes, charset::Charset) { return std::string(bytes); }

std::optional<std::string> to_charset(std::string_view name, charset::Charset) { return std::string(name); }

#endif

}  // namespace host_names
