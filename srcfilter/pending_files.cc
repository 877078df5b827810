// SPDX-License-Identifier: MIT
#include "pending_files.h"

#include <atomic>
#include <cstring>

namespace srcfilter {

namespace {

// A slot is read by the handler only once its name is whole (Named), and
// reused only once it is Free again.
enum SlotState : int { Free, Filling, Named };
struct PendingFile {
  std::atomic<int> state{Free};
  Handle dir = kNoHandle;
  char name[512] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

// Initialized before the program runs, all zero: a slot's page is touched
// only once a file is named in it, so a run that makes none pays for none.
constinit PendingFile g_pending[kPendingSlots];

}  // namespace

int hold_pending(Handle dir, std::string_view name) {
  if (name.size() >= sizeof g_pending[0].name) return -1;
  for (unsigned k = 0; k < kPendingSlots; ++k) {
    PendingFile& slot = g_pending[k];
    int free = Free;
    if (!slot.state.compare_exchange_strong(free, Filling)) continue;
    slot.dir = dir;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.state.store(Named);
    return static_cast<int>(k);
  }
  return -1;
}

void release_pending(int slot) {
  if (slot >= 0 && static_cast<unsigned>(slot) < kPendingSlots) g_pending[slot].state.store(Free);
}

void remove_pending_files() {
  for (PendingFile& slot : g_pending) {
    if (slot.state.load() == Named) remove_from_handler(slot.dir, slot.name);
  }
}

}  // namespace srcfilter
