// SPDX-License-Identifier: MIT
#include "failing_disk.h"

namespace testdisk {

using block_io::Moved;
using srcfilter::Beneath;
using srcfilter::Handle;
using srcfilter::kNoHandle;
using srcfilter::Made;
using srcfilter::Opened;
using srcfilter::Status;

// The request is kept as an absolute call number, so `nth` counts from the calls already made:
// after 3 calls, an `nth` of 2 stores 5, the 4th call passes and the 5th fails. A step has one
// slot, so a second request replaces a pending one.
void FailingDisk::fail(Step step, int nth, int error) {
  fail_at_[index(step)] = nth == 0 ? 0 : calls_[index(step)] + static_cast<std::size_t>(nth);
  errors_[index(step)] = error;
}

// Every call counts here, also those that go on to the host, so a method asks exactly once per
// call. Counting comes before comparing: the first call is number 1, and a stored 0 matches none.
// The test is for equality, so a request fails one call and the calls after it pass again.
int FailingDisk::failure(Step step) {
  const std::size_t call = ++calls_[index(step)];
  return call == fail_at_[index(step)] ? errors_[index(step)] : 0;
}

namespace {

// Sets the error alone; the other fields keep the defaults of Status.
Status failed_status(int error) {
  Status status;
  status.error = error;
  return status;
}

}  // namespace

Opened FailingDisk::open_input(const std::string& path) {
  // An error returns before the host is asked, so a requested failure leaves the disk untouched.
  // The methods below follow the same pattern, except close().
  if (int error = failure(Step::OpenInput)) return {kNoHandle, error};
  return host_.open_input(path);
}

// No Step stands for this call, so it is neither counted nor made to fail. The same holds for
// duplicate, make_directories, writable, status_by_name and rewind.
Opened FailingDisk::open_stream(const std::string& path) { return host_.open_stream(path); }

Opened FailingDisk::duplicate(Handle stream) { return host_.duplicate(stream); }

Opened FailingDisk::open_directory(const std::string& path) {
  if (int error = failure(Step::OpenDirectory)) return {kNoHandle, error};
  return host_.open_directory(path);
}

int FailingDisk::make_directories(const std::string& path) { return host_.make_directories(path); }

Beneath FailingDisk::open_beneath(Handle dir, std::string_view relative, bool make) {
  // The failure is placed at the end of the whole relative path: for "out/x", failed_at is 5.
  if (int error = failure(Step::OpenBeneath)) return {kNoHandle, error, relative.size()};
  return host_.open_beneath(dir, relative, make);
}

int FailingDisk::writable(Handle dir) { return host_.writable(dir); }

Status FailingDisk::status(Handle file) {
  if (int error = failure(Step::Status)) return failed_status(error);
  return host_.status(file);
}

Status FailingDisk::status_by_name(const std::string& path) { return host_.status_by_name(path); }

Status FailingDisk::status_at(Handle dir, const std::string& name) {
  if (int error = failure(Step::StatusAt)) return failed_status(error);
  return host_.status_at(dir, name);
}

Status FailingDisk::status_through(Handle dir, std::string_view relative) {
  // Shares its counter with status_at(), so an `nth` for StatusAt runs over the calls of both in
  // the order they come.
  if (int error = failure(Step::StatusAt)) return failed_status(error);
  return host_.status_through(dir, relative);
}

Made FailingDisk::create_at(Handle dir, std::string_view prefix) {
  if (int error = failure(Step::Create)) return {kNoHandle, error, {}};
  return host_.create_at(dir, prefix);
}

Opened FailingDisk::open_at(Handle dir, const std::string& name) {
  if (int error = failure(Step::OpenAt)) return {kNoHandle, error};
  return host_.open_at(dir, name);
}

int FailingDisk::link_at(Handle dir, const std::string& from, const std::string& to) {
  if (int error = failure(Step::Link)) return error;
  return host_.link_at(dir, from, to);
}

int FailingDisk::rename_at(Handle dir, const std::string& from, const std::string& to, bool keep_existing) {
  if (int error = failure(Step::Rename)) return error;
  return host_.rename_at(dir, from, to, keep_existing);
}

int FailingDisk::remove_at(Handle dir, const std::string& name) {
  if (int error = failure(Step::Remove)) return error;
  return host_.remove_at(dir, name);
}

int FailingDisk::change_mode(Handle file, unsigned mode) {
  if (int error = failure(Step::ChangeMode)) return error;
  return host_.change_mode(file, mode);
}

int FailingDisk::change_owner(Handle file, std::uint32_t owner, std::uint32_t group) {
  if (int error = failure(Step::ChangeOwner)) return error;
  return host_.change_owner(file, owner, group);
}

int FailingDisk::copy_times(Handle file, const Status& from) {
  if (int error = failure(Step::CopyTimes)) return error;
  return host_.copy_times(file, from);
}

block_io::Moved FailingDisk::read(Handle file, unsigned char* data, std::size_t size) {
  if (int error = failure(Step::Read)) return {0, error};
  return host_.read(file, data, size);
}

block_io::Moved FailingDisk::write(Handle file, const char* data, std::size_t size) {
  // No part of the data is written, so the caller sees a failure with zero bytes moved.
  if (int error = failure(Step::Write)) return {0, error};
  return host_.write(file, data, size);
}

int FailingDisk::rewind(Handle file) { return host_.rewind(file); }

int FailingDisk::close(Handle file) {
  // The handle is closed all the same, as a failed close leaves it.
  int error = failure(Step::Close);
  int closed = host_.close(file);
  // The requested error wins over the host's own result, which is returned only when no failure
  // was due.
  return error != 0 ? error : closed;
}

}  // namespace testdisk
