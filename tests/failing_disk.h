// SPDX-License-Identifier: MIT
// The host's files for in-process runs of srcfilter, with failures on
// request: the n-th call of a step (an open, a read, a write, a link, a
// rename, a change of mode or owner, a look) fails with the errno value
// asked for, and every other call reaches the host as the program's would.
#ifndef DOSTOOLS_TESTS_FAILING_DISK_H
#define DOSTOOLS_TESTS_FAILING_DISK_H

#include <array>
#include <cstddef>
#include <string>

#include "disk.h"

namespace testdisk {

// The steps that can be made to fail.
enum class Step {
  OpenInput,
  OpenDirectory,
  OpenBeneath,
  Create,
  OpenAt,
  Link,
  Rename,
  Remove,
  ChangeMode,
  ChangeOwner,
  CopyTimes,
  Status,    // status() of an open file
  StatusAt,  // status_at() and status_through() of a name
  Read,
  Write,
  Close,
  Last = Close,
};
inline constexpr std::size_t kSteps = static_cast<std::size_t>(Step::Last) + 1;

class FailingDisk final : public srcfilter::Disk {
 public:
  // The `nth` call of `step` from now (1 for the next) fails with `error`;
  // 0 for `nth` takes the failure back.
  void fail(Step step, int nth, int error);
  // How often `step` was called.
  std::size_t calls(Step step) const { return calls_[index(step)]; }

  srcfilter::Opened open_input(const std::string& path) override;
  srcfilter::Opened open_stream(const std::string& path) override;
  srcfilter::Opened duplicate(srcfilter::Handle stream) override;
  srcfilter::Opened open_directory(const std::string& path) override;
  int make_directories(const std::string& path) override;
  srcfilter::Beneath open_beneath(srcfilter::Handle dir, std::string_view relative, bool make) override;
  int writable(srcfilter::Handle dir) override;
  srcfilter::Status status(srcfilter::Handle file) override;
  srcfilter::Status status_by_name(const std::string& path) override;
  srcfilter::Status status_at(srcfilter::Handle dir, const std::string& name) override;
  srcfilter::Status status_through(srcfilter::Handle dir, std::string_view relative) override;
  srcfilter::Made create_at(srcfilter::Handle dir, std::string_view prefix) override;
  srcfilter::Opened open_at(srcfilter::Handle dir, const std::string& name) override;
  int link_at(srcfilter::Handle dir, const std::string& from, const std::string& to) override;
  int rename_at(srcfilter::Handle dir, const std::string& from, const std::string& to,
                bool keep_existing) override;
  int remove_at(srcfilter::Handle dir, const std::string& name) override;
  int change_mode(srcfilter::Handle file, unsigned mode) override;
  int change_owner(srcfilter::Handle file, std::uint32_t owner, std::uint32_t group) override;
  int copy_times(srcfilter::Handle file, const srcfilter::Status& from) override;
  block_io::Moved read(srcfilter::Handle file, unsigned char* data, std::size_t size) override;
  block_io::Moved write(srcfilter::Handle file, const char* data, std::size_t size) override;
  int rewind(srcfilter::Handle file) override;
  int close(srcfilter::Handle file) override;

 private:
  static std::size_t index(Step step) { return static_cast<std::size_t>(step); }
  // The error the call of `step` fails with now, or 0.
  int failure(Step step);

  srcfilter::HostDisk host_;
  std::array<std::size_t, kSteps> calls_{};
  std::array<std::size_t, kSteps> fail_at_{};  // the call that fails, counted from the first; 0 for none
  std::array<int, kSteps> errors_{};
};

}  // namespace testdisk

#endif  // DOSTOOLS_TESTS_FAILING_DISK_H
