// SPDX-License-Identifier: MIT
// What a run keeps of every module it has written, so that a name given
// again, or another spelling or link of a file written before, is the same
// module file: the names by their place in the run's list of modules, and
// the files by their identity, each with whether this run created it. Both
// are tables of open addressing over small packed entries, as at 100 000
// modules they are most of a run's memory. Adding throws std::bad_alloc when
// memory runs out.
#ifndef DOSTOOLS_MODSPLIT_MODULE_TABLES_H
#define DOSTOOLS_MODSPLIT_MODULE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace modsplit {

// Every module name given so far, held as the index of its first line in
// the run's list of module names (which holds the bytes).
class ModuleNames {
 public:
  // `names` is the run's list, which only grows while the table is used.
  explicit ModuleNames(const std::vector<std::string>& names) : names_(names) {}

  // Whether `name` was added, and whether this run created its file.
  std::optional<bool> find(std::string_view name) const;
  // Adds names_[index], with whether this run created its file; a name
  // already there only has its flag set.
  void add(std::size_t index, bool created);

 private:
  // A slot holds the index times two, plus one when the file was created;
  // kEmpty when it holds none.
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  std::size_t slot_of(std::string_view name) const;
  void grow();

  const std::vector<std::string>& names_;
  std::vector<std::uint32_t> slots_;
  std::size_t size_ = 0;
};

// Every module file written so far, by its identity.
class ModuleFiles {
 public:
  struct Entry {
    bool added;    // it was not there before
    bool created;  // this run created the file, as first recorded
  };
  // Looks `id` up, and adds it with `created` when it is new.
  Entry find_or_add(FileId id, bool created);
  std::size_t size() const { return size_; }

 private:
  enum Slot : std::uint8_t { Empty, Held, HeldCreated };
  std::size_t slot_of(FileId id) const;
  void grow();

  std::vector<FileId> ids_;
  std::vector<std::uint8_t> slots_;  // a Slot for each of ids_
  std::size_t size_ = 0;
};

}  // namespace modsplit

#endif  // DOSTOOLS_MODSPLIT_MODULE_TABLES_H
