// SPDX-License-Identifier: MIT
// What a program sets for its whole process, once, from its main(): the
// standard descriptors kept taken, binary standard streams, a write past the
// file-size limit failing as a write, the file mode creation mask read while
// the program is one thread, the allocator's settings for a run over many
// files, and what an interrupting signal does. Library code sets none of it:
// it is told, or asks here.
#ifndef DOSTOOLS_COMMON_PROCESS_H
#define DOSTOOLS_COMMON_PROCESS_H

#ifndef _WIN32
#include <signal.h>
#endif

namespace process {

// The start-up lines of both programs, first thing in main():
// - descriptors 0, 1 and 2 that the program was started without are opened
//   on the null device, the other way round (standard input for writing,
//   the other two for reading), so that no file the program opens lands
//   there by chance and a read or write of the closed stream still fails;
// - the standard streams are put in binary mode where the host has two;
// - a write past the file-size limit (ulimit -f) fails with EFBIG, as a
//   write to a full disk fails with ENOSPC, instead of SIGXFSZ ending the
//   program with its file half-written and nothing said;
// - the file mode creation mask is read (see creation_mask).
void start_up();

// Whether standard descriptor `fd` (0, 1 or 2) was closed when the program
// started, so that start_up() filled it.
bool standard_descriptor_was_closed(int fd);

// The file mode creation mask, as start_up() read it. Reading it means
// setting it for a moment, which is safe only while the program is one
// thread: a thread that made a file in that moment would give it every
// permission.
unsigned creation_mask();

// For a run over many files: the few blocks of 128 KiB that the streams of
// each file take are kept on the heap, not handed back to the system after
// every file and faulted in again for the next.
void keep_blocks_between_files();

// Which signals interrupt a run: SIGINT, SIGTERM and SIGHUP, and with
// BrokenPipe SIGPIPE too (Ctrl-C, Ctrl-Break and closing the console on
// Windows).
enum class Interrupts { Usual, AndBrokenPipe };

// The handlers of the interrupting signals while it lives; its destructor
// puts back what was there before. A signal that the program was started
// ignoring (as under nohup) stays ignored.
// - Without `clean_up`, a signal is only noted (caught_interrupt()): the run
//   sees it at its next file operation and undoes what it began, and main()
//   then ends the program with end_by_interrupt().
// - With `clean_up`, the first signal, on whichever thread it comes, runs
//   `clean_up` (which must be async-signal-safe) and then ends the program by
//   that signal, as it would have ended it.
// In both, a second signal while the first is handled, on any thread and of
// any of these kinds, ends nothing before the cleanup is done.
class InterruptHandlers {
 public:
  explicit InterruptHandlers(Interrupts which, void (*clean_up)() = nullptr);
  ~InterruptHandlers();
  InterruptHandlers(const InterruptHandlers&) = delete;
  InterruptHandlers& operator=(const InterruptHandlers&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

// The signal that was caught, or 0.
int caught_interrupt();

// Ends the program as `signal` ends it by default.
[[noreturn]] void end_by_interrupt(int signal);

// Holds back the interrupting signals from this thread while it lives: for
// the few steps that must finish once begun (a file named where the cleanup
// finds it, a file put in its place and no longer named there). A signal on
// another thread meanwhile waits for it (see InterruptHandlers), for a
// bounded time.
class HeldInterrupts {
 public:
  HeldInterrupts();
  ~HeldInterrupts();
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_;  // the thread's signal mask before
#endif
};

// Whether an interrupt has come, so that its cleanup is under way or done:
// from then on a thread makes no file, and says nothing of what fails, since
// the program is ending by the signal.
bool interrupted();

// Waits for the end of the program when an interrupt has come (see
// interrupted()); returns at once when none has.
void end_if_interrupted();

}  // namespace process

#endif  // DOSTOOLS_COMMON_PROCESS_H
