/*
 * Maps handle numbers to shared kernel objects through one process-wide vector, with its mutex
 * held for each access. A number is computed from the slot index, so closing empties a slot
 * without moving the others, and the lowest empty slot is reused. A lookup returns a shared owner,
 * which keeps an object alive while another thread closes its handle.
 */
#include "handles.h"

#include "win32/files.h"

#include <mutex>
#include <vector>

namespace qv::kernel {
namespace {

constexpr uintptr_t kFirst = 0x100;

struct Table {
  std::mutex lock;
  std::vector<std::shared_ptr<KernelObject>> slots;
};

Table& TheTable() {
  static Table t;
  return t;
}

// Reverses AddHandle's arithmetic: 0x108 is slot 2. The caller must still check the slot against
// the table's size.
bool SlotOf(HANDLE handle, size_t& slot) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value < kFirst || value % 4 != 0) return false;
  slot = (value - kFirst) / 4;
  return true;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  size_t slot = 0;
  while (slot < t.slots.size() && t.slots[slot]) ++slot;
  if (slot == t.slots.size()) t.slots.emplace_back();
  t.slots[slot] = std::move(object);
  return reinterpret_cast<HANDLE>(kFirst + slot * 4);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  Table& t = TheTable();
  size_t slot;
  std::lock_guard guard(t.lock);
  if (!SlotOf(handle, slot) || slot >= t.slots.size()) return nullptr;
  return t.slots[slot];
}

bool RemoveHandle(HANDLE handle) {
  Table& t = TheTable();
  size_t slot;
  // Locals are destroyed in reverse order, so declaring this before the guard unlocks the mutex
  // first; a destructor that used the table would otherwise deadlock.
  std::shared_ptr<KernelObject> object;  // released outside the lock
  std::lock_guard guard(t.lock);
  if (!SlotOf(handle, slot) || slot >= t.slots.size() || !t.slots[slot]) return false;
  object.swap(t.slots[slot]);
  return true;
}

}  // namespace qv::kernel

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (qv::kernel::RemoveHandle(object)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
