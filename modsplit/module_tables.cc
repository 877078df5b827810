// SPDX-License-Identifier: MIT
#include "module_tables.h"

#include <functional>
#include <new>
#include <utility>

namespace modsplit {

namespace {

// Tables start at this many slots, and double.
constexpr std::size_t kFirstSize = 64;

// The bits of a 64-bit value mixed into all of the result, so that the low
// bits of a slot number depend on every bit of an inode or a device.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

}  // namespace

// Linear probing in a table that is at most half full: a name that is not
// there costs a probe or two, and each one held compares its bytes.
std::size_t ModuleNames::slot_of(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = std::hash<std::string_view>{}(name)&mask;
  while (slots_[at] != kEmpty && names_[slots_[at] >> 1] != name) at = (at + 1) & mask;
  return at;
}

std::optional<bool> ModuleNames::find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  std::uint32_t slot = slots_[slot_of(name)];
  if (slot == kEmpty) return std::nullopt;
  return (slot & 1) != 0;
}

void ModuleNames::grow() {
  std::vector<std::uint32_t> old(slots_.empty() ? kFirstSize : 2 * slots_.size(), kEmpty);
  std::swap(old, slots_);
  for (std::uint32_t slot : old) {
    if (slot != kEmpty) slots_[slot_of(names_[slot >> 1])] = slot;
  }
}

void ModuleNames::add(std::size_t index, bool created) {
  // An index that the slot cannot hold would need more memory than there is.
  if (index >= kEmpty >> 1) throw std::bad_alloc();
  if (2 * (size_ + 1) > slots_.size()) grow();
  std::uint32_t& slot = slots_[slot_of(names_[index])];
  if (slot == kEmpty) {
    slot = static_cast<std::uint32_t>(2 * index);
    ++size_;
  }
  slot = (slot & ~std::uint32_t{1}) | (created ? 1 : 0);
}

// Linear probing in a table that is at most three quarters full.
std::size_t ModuleFiles::slot_of(FileId id) const {
  const std::size_t mask = ids_.size() - 1;
  std::size_t at = static_cast<std::size_t>(mixed(id.file ^ mixed(id.device))) & mask;
  while (slots_[at] != Empty && !(ids_[at] == id)) at = (at + 1) & mask;
  return at;
}

void ModuleFiles::grow() {
  const std::size_t size = ids_.empty() ? kFirstSize : 2 * ids_.size();
  std::vector<FileId> old_ids(size);
  std::vector<std::uint8_t> old_slots(size, Empty);
  std::swap(old_ids, ids_);
  std::swap(old_slots, slots_);
  for (std::size_t k = 0; k < old_ids.size(); ++k) {
    if (old_slots[k] == Empty) continue;
    std::size_t at = slot_of(old_ids[k]);
    ids_[at] = old_ids[k];
    slots_[at] = old_slots[k];
  }
}

ModuleFiles::Entry ModuleFiles::find_or_add(FileId id, bool created) {
  if (4 * (size_ + 1) > 3 * ids_.size()) grow();
  std::size_t at = slot_of(id);
  if (slots_[at] != Empty) return {false, slots_[at] == HeldCreated};
  ids_[at] = id;
  slots_[at] = created ? HeldCreated : Held;
  ++size_;
  return {true, created};
}

}  // namespace modsplit
