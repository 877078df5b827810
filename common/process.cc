// SPDX-License-Identifier: MIT
#include "process.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "textstream.h"

namespace process {

namespace {

// The standard descriptors that were found closed, one bit each.
unsigned g_filled = 0;

// What the handlers share with the run; lock-free atomics, which a handler
// may read and store.
std::atomic<int> g_caught{0};  // the first interrupting signal, or 0
std::atomic<int> g_held{0};    // threads inside a HeldInterrupts
std::atomic<void (*)()> g_clean_up{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<void (*)()>::is_always_lock_free);

// Long enough for another thread to end what it holds the signals back for;
// bounded, so that a thread stopped there by the system cannot hold up the end.
void wait_for_held_steps() {
  for (long spins = 0; g_held.load() != 0 && spins < 100000000; ++spins) {
  }
}

void keep_standard_descriptors() {
#ifdef _WIN32
  // The C library gives a program started without a console or handles
  // descriptors 0, 1 and 2 that lead nowhere; they are taken all the same,
  // so a file opened later gets a descriptor of its own.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    int null = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (null < 0) continue;
    g_filled |= 1u << fd;
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
#else
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the ones below it are open.
    int null = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (null < 0) continue;
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
    g_filled |= 1u << fd;
  }
#endif
}

#ifdef _WIN32
constexpr int kConsoleSignals[] = {SIGINT, SIGBREAK};

BOOL WINAPI on_console_event(DWORD event) {
  void (*clean_up)() = g_clean_up.load();
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // Closing the console ends the program when the handler returns, so it
  // is noted only where a cleanup runs first.
  if (event == CTRL_CLOSE_EVENT && clean_up == nullptr) return FALSE;
  int signal = event == CTRL_C_EVENT ? kConsoleSignals[0] : kConsoleSignals[1];
  int none = 0;
  const bool first = g_caught.compare_exchange_strong(none, signal);
  // Noted only: the run undoes what it began and ends itself; every later
  // event is noted as well, so that none ends it before that.
  if (clean_up == nullptr) return TRUE;
  // Each event comes on a thread of its own: a later one waits for the end
  // that the first one's cleanup leads to.
  if (!first) Sleep(INFINITE);
  wait_for_held_steps();
  clean_up();
  return FALSE;  // the system's own handler ends the program
}
#else
extern "C" void on_interrupt(int signal) {
  int saved = errno;
  int none = 0;
  const bool first = g_caught.compare_exchange_strong(none, signal);
  void (*clean_up)() = g_clean_up.load();
  if (clean_up == nullptr) {
    errno = saved;
    return;
  }
  // Another thread is cleaning up: this one waits for the end that follows.
  // The handler holds the other interrupting signals back on its own thread.
  if (!first) {
    for (;;) pause();
  }
  wait_for_held_steps();
  clean_up();
  end_by_interrupt(signal);
}

int signals_of(Interrupts which, int (&list)[4]) {
  list[0] = SIGINT;
  list[1] = SIGTERM;
  list[2] = SIGHUP;
  list[3] = SIGPIPE;
  return which == Interrupts::AndBrokenPipe ? 4 : 3;
}
#endif

}  // namespace

void start_up() {
  // Before any file is opened: no file may take the place of a standard
  // stream that the program was started without.
  keep_standard_descriptors();
#ifndef _WIN32
  // Windows has no file-size limit of this kind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  textstream::set_binary_mode(stdin);
  textstream::set_binary_mode(stdout);
  textstream::set_binary_mode(stderr);
  creation_mask();
}

bool standard_descriptor_was_closed(int fd) { return fd >= 0 && fd <= 2 && (g_filled & (1u << fd)) != 0; }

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

void keep_blocks_between_files() {
#if defined(__GLIBC__)
  // Ten page faults a file at one job were the blocks handed back and taken
  // again.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

#ifdef _WIN32
struct InterruptHandlers::Saved {};

InterruptHandlers::InterruptHandlers(Interrupts, void (*clean_up)()) : saved_(nullptr) {
  g_clean_up.store(clean_up);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptHandlers::~InterruptHandlers() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  g_clean_up.store(nullptr);
}

[[noreturn]] void end_by_interrupt(int) { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

HeldInterrupts::HeldInterrupts() { g_held.fetch_add(1); }

HeldInterrupts::~HeldInterrupts() { g_held.fetch_sub(1); }

void end_if_interrupted() {
  if (!interrupted() || g_clean_up.load() == nullptr) return;
  for (;;) Sleep(INFINITE);
}
#else
struct InterruptHandlers::Saved {
  int signals[4];
  int count = 0;
  struct sigaction old[4];
  bool set[4] = {};
};

InterruptHandlers::InterruptHandlers(Interrupts which, void (*clean_up)()) : saved_(new Saved) {
  g_clean_up.store(clean_up);
  saved_->count = signals_of(which, saved_->signals);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int k = 0; k < saved_->count; ++k) sigaddset(&action.sa_mask, saved_->signals[k]);
  // Noted only: no SA_RESTART, so that a read or write that waits (a pipe,
  // a terminal) returns at once and the run sees the signal. A handler that
  // cleans up never returns.
  action.sa_flags = clean_up != nullptr ? SA_RESTART : 0;
  for (int k = 0; k < saved_->count; ++k) {
    struct sigaction& old = saved_->old[k];
    if (sigaction(saved_->signals[k], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    saved_->set[k] = sigaction(saved_->signals[k], &action, nullptr) == 0;
  }
}

InterruptHandlers::~InterruptHandlers() {
  for (int k = 0; k < saved_->count; ++k) {
    if (saved_->set[k]) sigaction(saved_->signals[k], &saved_->old[k], nullptr);
  }
  g_clean_up.store(nullptr);
  delete saved_;
}

void end_by_interrupt(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);
}

HeldInterrupts::HeldInterrupts() {
  sigset_t held;
  sigemptyset(&held);
  int list[4];
  for (int k = 0, n = signals_of(Interrupts::AndBrokenPipe, list); k < n; ++k) sigaddset(&held, list[k]);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
  g_held.fetch_add(1);
}

HeldInterrupts::~HeldInterrupts() {
  g_held.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void end_if_interrupted() {
  if (!interrupted() || g_clean_up.load() == nullptr) return;
  for (;;) pause();
}
#endif

int caught_interrupt() { return g_caught.load(); }

bool interrupted() { return g_caught.load() != 0; }

}  // namespace process
