// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "host_names.h"
#include "standard_descriptors.h"

namespace srcfilter {

// The temporary files that a signal, or Ctrl-C on Windows, must not leave
// behind. The handler may run on any thread, at any point of the run, so a
// file is named here in storage of its own, and a slot is only read once
// its name is whole (Named) and only reused once it is Free again.
enum SlotState : int { Free, Filling, Named };
struct PendingFile {
  std::atomic<int> state{Free};
  char name[4096] = {};
};

namespace {

constexpr std::size_t kPendingSlots = 64;
// Initialized before the program runs, all zero: a slot's page is touched
// only once a file is named in it, so a run that makes none pays for none.
constinit PendingFile g_pending[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Set once a signal has come: from then on no temporary file is made, as the
// program ends as soon as the handler is done. While the tree run's threads
// go on filtering, a file made after the handler looked at the slots would
// stay.
std::atomic<bool> g_interrupted{false};
// Threads between making a temporary file and naming it in its slot: the
// handler waits for them, so that it finds every file already made. A thread
// takes no signal in that time (see create), so the handler never waits for
// the thread it runs on.
std::atomic<int> g_creating{0};

void remove_pending_files() {
  g_interrupted.store(true);
  // Long enough for another thread to end a create and a name; bounded, so
  // that a thread stopped there by the system cannot hold up the end.
  for (long spins = 0; g_creating.load() != 0 && spins < 100000000; ++spins) {
  }
  for (PendingFile& slot : g_pending) {
#ifdef _WIN32
    if (slot.state.load() == Named) host_names::remove_file(slot.name);
#else
    if (slot.state.load() == Named) unlink(slot.name);
#endif
  }
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  remove_pending_files();
  return FALSE;  // the system's own handler ends the program
}
#else
// SIGPIPE too: a message to a standard error that nothing reads any more
// ends the program, as it always does, but not before the files are gone.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the files, then lets the signal end the program as it would have:
// the handler is reset when it runs, and the signal raised here is taken
// once it returns. Its name is a C name: modsplit's handler, in a library
// that the tests link beside this one, must not meet it.
extern "C" void srcfilter_on_interrupt(int signal) {
  int saved = errno;
  remove_pending_files();
  raise(signal);
  errno = saved;
}
#endif

// The slot that names `name`, or none when every slot is taken or the name
// is too long to be kept.
PendingFile* hold_pending(const std::string& name) {
  if (name.size() >= sizeof g_pending[0].name) return nullptr;
  for (PendingFile& slot : g_pending) {
    int free = Free;
    if (!slot.state.compare_exchange_strong(free, Filling)) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.state.store(Named);
    return &slot;
  }
  return nullptr;
}

// While a temporary file is made and named: the interrupting signals are
// held back from this thread, and the handler waits until it is done. No
// file is made once a signal has come (allowed() is false).
class CreatingFile {
 public:
  CreatingFile() {
#ifndef _WIN32
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kInterrupts) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
#endif
    g_creating.fetch_add(1);
    allowed_ = !g_interrupted.load();
  }
  CreatingFile(const CreatingFile&) = delete;
  CreatingFile& operator=(const CreatingFile&) = delete;
  ~CreatingFile() {
    g_creating.fetch_sub(1);
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  bool allowed() const { return allowed_; }

 private:
  bool allowed_ = true;
#ifndef _WIN32
  sigset_t saved_;
#endif
};

}  // namespace

void remove_on_interrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = srcfilter_on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : kInterrupts) sigaddset(&action.sa_mask, signal);
  // SA_RESTART: the reads and writes that the signal stops go on; the
  // handler ends the program before they matter.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
  for (int signal : kInterrupts) {
    struct sigaction old {};
    // A signal that the program was started ignoring stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
#endif
}

void end_if_interrupted() {
  if (!g_interrupted.load()) return;
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  }
}

OutputFile::~OutputFile() {
  if (!temp_.empty()) host_names::remove_file(temp_);
  release_pending();
}

void OutputFile::release_pending() {
  if (pending_ != nullptr) pending_->state.store(Free);
  pending_ = nullptr;
}

namespace {

// What a new file takes the place of.
struct Replaced {
  std::string file;     // the file to replace
  int descriptor = -1;  // or the standard output or error that the name stands for
  int error = 0;        // or why there is none: a chain of links too long to follow
  // What the lookup that found `file` saw there: whether anything is, and
  // then its type and permissions. One lookup serves every question that
  // create() asks of the name, which a tree run asks for each file.
  bool found = false;
  unsigned mode = 0;
};

}  // namespace

#ifdef _WIN32
namespace {

Replaced replaced_file(const std::string& path) { return {path}; }

bool is_device_or_pipe(const Replaced&) { return false; }

bool is_input_fifo(int, const std::string&) { return false; }

}  // namespace
#else
namespace {

// The file that a new one replaces: through symbolic links, the file that
// the last of them names, so that the links stay, also when that file is
// not there yet (as `> link` makes it). A link of the system's descriptor
// directories (/dev/stdout leads to one) is no file to replace: the
// descriptor 1 or 2 that it stands for is written as it stands, as -o -
// writes standard output, so that what that stream holds already, and what
// the shell writes to it after, is kept. A chain longer than the system
// follows fails as opening it would.
Replaced replaced_file(const std::string& path) {
  std::string at = path;
  // As many links as the system follows (40), and one look past the last.
  for (int hops = 0; hops <= 40; ++hops) {
    if (int fd = host_names::descriptor_named(at); fd == 1 || fd == 2) return {{}, fd};
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0) return {at};
    if (!S_ISLNK(info.st_mode)) return {at, -1, 0, true, static_cast<unsigned>(info.st_mode)};
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      // The link changed under us: what it leads to now, as opening it would find.
      bool found = stat(at.c_str(), &info) == 0;
      return {at, -1, 0, found, found ? static_cast<unsigned>(info.st_mode) : 0u};
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target[0] == '/') {
      at = target;
    } else {
      // Relative to the directory that holds the link.
      std::size_t slash = at.rfind('/');
      at = slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
  }
  return {{}, -1, ELOOP};
}

// Whether `path` is the FIFO that `input_fd` reads.
bool is_input_fifo(int input_fd, const std::string& path) {
  struct stat in {};
  struct stat out {};
  return input_fd >= 0 && fstat(input_fd, &in) == 0 && S_ISFIFO(in.st_mode) && stat(path.c_str(), &out) == 0 &&
         in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// Something other than a file or a directory: a device, a FIFO or a socket.
bool is_device_or_pipe(const Replaced& replaced) {
  return replaced.found && !S_ISREG(replaced.mode) && !S_ISDIR(replaced.mode);
}

}  // namespace
#endif

#ifdef _WIN32
std::optional<DirectoryEntry> replaced_entry(const std::string&, KnownDirectories&) { return std::nullopt; }
#else
std::optional<DirectoryEntry> replaced_entry(const std::string& path, KnownDirectories& directories) {
  Replaced replaced = replaced_file(path);
  if (replaced.error != 0 || replaced.descriptor >= 0) return std::nullopt;
  std::size_t slash = replaced.file.rfind('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : replaced.file.substr(0, slash);
  auto [at, added] = directories.try_emplace(directory);
  if (added) {
    struct stat info {};
    if (stat(directory.c_str(), &info) == 0) {
      at->second = std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
    }
  }
  if (!at->second) return std::nullopt;
  return DirectoryEntry{at->second->first, at->second->second,
                        slash == std::string::npos ? replaced.file : replaced.file.substr(slash + 1)};
}
#endif

OutputFile::Created OutputFile::create(int input_fd) {
  if (host_names::names_closed_standard_descriptor(path_)) return {-1, EBADF};
  Replaced replaced = replaced_file(path_);
#ifndef _WIN32
  // Whatever the stream is: a socket, for one, cannot be opened by its name.
  if (replaced.descriptor >= 0) {
    int fd = fcntl(replaced.descriptor, F_DUPFD_CLOEXEC, 0);
    return {fd, fd < 0 ? errno : 0};
  }
#endif
  if (is_device_or_pipe(replaced)) {
    if (is_input_fifo(input_fd, path_)) return {-1, EDEADLK};
    int fd = host_names::open_descriptor(path_, O_WRONLY | O_CREAT | O_TRUNC);
    return {fd, fd < 0 ? errno : 0};
  }
  if (replaced.error != 0) return {-1, replaced.error};
  target_ = std::move(replaced.file);
  host_names::NewFile made;
  {
    CreatingFile creating;
    if (creating.allowed()) {
      made = host_names::create_beside(target_, ".srcfilter-");
      if (made.fd < 0) return {-1, made.error};
      temp_ = std::move(made.name);
      pending_ = hold_pending(temp_);
    }
  }
  // Refused: a signal has come. This thread takes no more files, and so
  // no longer keeps the handler waiting, until the signal ends the program.
  if (made.fd < 0) end_if_interrupted();
  keep_mode(made.fd, replaced.found, replaced.mode);
  return {made.fd, 0};
}

int OutputFile::commit() {
  if (temp_.empty()) return 0;
  if (int error = host_names::replace_file(temp_, target_); error != 0) return error;
  // After the rename: a signal before it still finds the file to remove.
  release_pending();
  temp_.clear();
  return 0;
}

#ifdef _WIN32
void OutputFile::keep_mode(int, bool, unsigned) {}
#else
void OutputFile::keep_mode(int fd, bool found, unsigned old_mode) {
  mode_t mode = found ? static_cast<mode_t>(old_mode & 07777) : 0666 & ~static_cast<mode_t>(creation_mask());
  fchmod(fd, mode);
}
#endif

unsigned creation_mask() {
#ifdef _WIN32
  return 0;
#else
  static const mode_t mask = [] {
    mode_t was = umask(0);
    umask(was);
    return was;
  }();
  return mask;
#endif
}

}  // namespace srcfilter
