// SPDX-License-Identifier: MIT
#include "fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>

namespace testfs {

namespace {

// Gives the key under which nodes_ and links_ hold a path: "a/./b/../c/" becomes "a/c", and the
// current directory becomes "". The work is on the text alone, so ".." drops the name before it
// even when that name is a link.
std::string normal(const std::string& path) {
  std::string result = std::filesystem::path(path).lexically_normal().generic_string();
  if (result == ".") return "";
  if (result.ends_with('/')) result.pop_back();
  return result;
}

// Expects a path from normal(). "a/b" gives "a"; a name without a slash gives "", the current
// directory.
std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Adding a path again replaces its node under a new inode, so identify() then reports another
// file. Parent directories are not added along with it.
void FakeFileSystem::add_file(const std::string& path, const std::string& bytes) {
  nodes_[normal(path)] = Node{modsplit::FileKind::Regular, bytes, next_inode_++, 0};
}

void FakeFileSystem::add_directory(const std::string& path) {
  nodes_[normal(path)] = Node{modsplit::FileKind::Directory, {}, next_inode_++, 0};
}

// The target is stored as written and need not exist; resolve() reads it relative to the link's
// directory.
void FakeFileSystem::add_link(const std::string& path, const std::string& target) {
  links_[normal(path)] = target;
}

// A `write_error` other than 0 comes out of write(), not out of opening the device.
void FakeFileSystem::add_device(const std::string& path, int write_error) {
  nodes_[normal(path)] = Node{modsplit::FileKind::Other, {}, next_inode_++, write_error};
}

// The pipe flag makes read() take the bytes out of the node, so what one handle has read no other
// can read again.
void FakeFileSystem::add_pipe(const std::string& path, const std::string& bytes) {
  nodes_[normal(path)] = Node{modsplit::FileKind::Other, bytes, next_inode_++, 0, true};
}

// Counts go by the path exactly as given to open_read(), so "./a" and "a" are counted apart.
int FakeFileSystem::read_opens(const std::string& path) const {
  auto count = read_opens_.find(path);
  return count == read_opens_.end() ? 0 : count->second;
}

// Counts the writes to all files together, 1 being the next one. The countdown then rests at 0, so
// one request fails one write.
void FakeFileSystem::fail_write(int nth, int error) {
  writes_until_failure_ = nth;
  write_failure_ = error;
}

std::map<std::string, std::string> FakeFileSystem::files() const {
  std::map<std::string, std::string> result;
  for (const auto& [path, node] : nodes_) {
    if (node.kind == modsplit::FileKind::Regular) result[path] = node.bytes;
  }
  return result;
}

// Links are not followed, so a link to nothing exists too.
bool FakeFileSystem::exists(const std::string& path) const {
  std::string at = normal(path);
  return nodes_.contains(at) || links_.contains(at);
}

// Follows a link only where the whole path is its name, not where a directory on the way is one. A
// chain of 7 links still resolves; an 8th uses up the loop, and the empty result makes the callers
// report ELOOP.
std::string FakeFileSystem::resolve(const std::string& path) const {
  std::string at = normal(path);
  for (int depth = 0; depth < 8; ++depth) {
    auto link = links_.find(at);
    if (link == links_.end()) return at;
    std::string parent = parent_of(at);
    // With "d/l" linked to "../x", the joined "d/../x" becomes "x".
    at = normal(parent.empty() ? link->second : parent + "/" + link->second);
  }
  return {};
}

// The current directory and ".." count as present without a node; any other parent must have been
// added as a directory.
bool FakeFileSystem::parent_exists(const std::string& path) const {
  std::string parent = parent_of(path);
  if (parent.empty() || parent == "..") return true;
  auto node = nodes_.find(parent);
  return node != nodes_.end() && node->second.kind == modsplit::FileKind::Directory;
}

modsplit::Opened FakeFileSystem::open_read(const std::string& path) {
  // Errors are looked up by the path as given, before links are resolved, and such an open is not
  // counted in read_opens_.
  if (auto failure = open_errors_.find(path); failure != open_errors_.end()) {
    return {modsplit::kNoFile, failure->second, false};
  }
  ++read_opens_[path];
  // Counts down on each open of this path. With an `nth` of 2 the first open finds the old file,
  // and the second swaps the bytes before it looks the file up, so it already finds the new one.
  if (auto replacement = replacements_.find(path);
      replacement != replacements_.end() && --replacement->second.nth == 0) {
    // Resolving first puts the new file at the link's target and leaves the link in place.
    add_file(resolve(path), replacement->second.bytes);
    replacements_.erase(replacement);
  }
  std::string at = resolve(path);
  if (at.empty()) return {modsplit::kNoFile, ELOOP, false};
  if (!nodes_.contains(at)) return {modsplit::kNoFile, parent_exists(at) ? ENOENT : ENOTDIR, false};
  modsplit::FileHandle handle = next_handle_++;
  // Both paths are kept: the resolved one finds the node, the given one finds the errors set for
  // read() and close().
  open_[handle] = OpenFile{at, path, 0};
  return {handle, 0, false};
}

modsplit::Opened FakeFileSystem::open_write(const std::string& path) {
  if (auto failure = open_errors_.find(path); failure != open_errors_.end()) {
    return {modsplit::kNoFile, failure->second, false};
  }
  std::string at = resolve(path);
  if (at.empty()) return {modsplit::kNoFile, ELOOP, false};
  bool created = false;
  auto node = nodes_.find(at);
  if (node == nodes_.end()) {
    // Through a link to nothing, the file it names is made.
    if (!parent_exists(at)) return {modsplit::kNoFile, ENOENT, false};
    add_file(at, "");
    created = true;
  } else if (node->second.kind == modsplit::FileKind::Directory) {
    return {modsplit::kNoFile, EISDIR, false};
  }
  modsplit::FileHandle handle = next_handle_++;
  // An existing file keeps its bytes on opening; writes go over them from position 0, and
  // shortening is left to truncate().
  open_[handle] = OpenFile{at, path, 0};
  // The last field names the new file only when it was made under another path than the normalized
  // one given, as through a link.
  return {handle, 0, created, created && at != normal(path) ? at : std::string()};
}

modsplit::FileInfo FakeFileSystem::identify(modsplit::FileHandle file) {
  auto open = open_.find(file);
  if (open == open_.end()) return {EBADF, modsplit::FileKind::Other, {}};
  // A handle holds a path, not the node, so it sees a file replaced under that path. The node must
  // stay while handles are in use, since at() throws std::out_of_range once it is removed.
  const Node& node = nodes_.at(open->second.path);
  return {0, node.kind, {1, node.inode}, node.bytes.size()};
}

int FakeFileSystem::truncate(modsplit::FileHandle file, std::uint64_t length) {
  auto open = open_.find(file);
  if (open == open_.end()) return EBADF;
  Node& node = nodes_.at(open->second.path);
  if (node.kind != modsplit::FileKind::Regular) return EINVAL;
  // Only ever shortens: 5 bytes cut to a length of 9 stay 5. The positions of open handles do not
  // move.
  node.bytes.resize(std::min<std::uint64_t>(node.bytes.size(), length));
  return 0;
}

block_io::Moved FakeFileSystem::read(modsplit::FileHandle file, char* data, std::size_t size) {
  auto open = open_.find(file);
  if (open == open_.end()) return {0, EBADF};
  if (auto failure = read_errors_.find(open->second.given); failure != read_errors_.end()) {
    // `after` is the number of reads that still succeed: with 2, the third read fails and so does
    // each one after it.
    if (failure->second.after-- <= 0) return {0, failure->second.error};
  }
  Node& node = nodes_.at(open->second.path);
  if (node.kind == modsplit::FileKind::Directory) return {0, EISDIR};
  // The inner min keeps the unsigned subtraction from wrapping when the file was cut below the
  // position: at position 10 of 4 bytes, 4 - 4 leaves 0, the end of the file.
  std::size_t n = std::min(size, node.bytes.size() - std::min(open->second.position, node.bytes.size()));
  // A chunk of 4 hands out 10 bytes as 4, 4 and 2, which makes callers cope with short reads.
  if (read_chunk_ != 0) n = std::min(n, read_chunk_);
  std::copy_n(node.bytes.data() + open->second.position, n, data);
  if (node.pipe) {
    node.bytes.erase(0, n);
  } else {
    open->second.position += n;
  }
  return {n, 0};
}

block_io::Moved FakeFileSystem::write(modsplit::FileHandle file, const char* data, std::size_t size) {
  auto open = open_.find(file);
  if (open == open_.end()) return {0, EBADF};
  // Comes before the device's own error, so writes to a failing device use up the countdown as
  // well.
  if (writes_until_failure_ > 0 && --writes_until_failure_ == 0) {
    // ENOMEM is thrown as an exception instead of being returned, as a failed allocation would be.
    if (write_failure_ == ENOMEM) throw std::bad_alloc();
    return {0, write_failure_};
  }
  Node& node = nodes_.at(open->second.path);
  if (node.write_error != 0) return {0, node.write_error};
  std::size_t at = open->second.position;
  // Grows the file only when the write passes its end; bytes behind a shorter write stay.
  if (node.bytes.size() < at + size) node.bytes.resize(at + size);
  std::copy_n(data, size, node.bytes.begin() + static_cast<std::ptrdiff_t>(at));
  open->second.position += size;
  return {size, 0};
}

int FakeFileSystem::close(modsplit::FileHandle file) {
  auto open = open_.find(file);
  if (open == open_.end()) return EBADF;
  // Copied because erasing the entry destroys the string. The handle is gone even when an error is
  // then reported.
  std::string given = open->second.given;
  open_.erase(open);
  if (auto failure = close_errors_.find(given); failure != close_errors_.end()) return failure->second;
  return 0;
}

int FakeFileSystem::remove(const std::string& path) {
  std::string at = normal(path);
  // Removes the link itself and leaves its target.
  if (links_.erase(at) != 0) return 0;
  auto node = nodes_.find(at);
  if (node == nodes_.end()) return ENOENT;
  if (node->second.kind == modsplit::FileKind::Directory) return EISDIR;
  nodes_.erase(node);
  return 0;
}

}  // namespace testfs
