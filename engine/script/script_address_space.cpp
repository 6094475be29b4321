// The script address space: windows that give native memory 32-bit script
// addresses (design in script_value.h).

#include <cstring>

#include "base/core/fatal_error.h"
#include "script/script_vm_state.h"

SMirtoVMState& mirtoState() {
  // Value-initialised once and kept for the life of the process: the tables
  // are large and must not depend on the order of static construction.
  static SMirtoVMState* state = new SMirtoVMState();
  return *state;
}

void resetMirtoAddressSpace() {
  SMirtoVMState& vm = mirtoState();
  // A null base marks a window as free, and -1 stands for no owner and for the end of a same-base
  // chain.
  for (SMirtoWindow& w : vm.windows) w = SMirtoWindow{nullptr, 0, nullptr, -1, -1};
  vm.windowsByBase.clear();
  vm.windowsInUse = 0;
  vm.windowCursor = kMirtoFirstDynamicWindow;

  mapMirtoWindow(kMirtoDataWindow, vm.data, kMirtoDataSpaceSize, nullptr, -1);
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) {
    mapMirtoWindow(kMirtoFirstStackWindow + slot, vm.threads[slot].stack, kMirtoStackSize + kMirtoStackSlack, nullptr,
                   -1);
    mapMirtoWindow(kMirtoFirstSliceWindow + slot, &vm.threads[slot].timeSlice, sizeof(float), nullptr, -1);
  }
  mapMirtoWindow(kMirtoFirstSliceWindow + kMirtoMaxThreads, &vm.spareSlice, sizeof(float), nullptr, -1);
  for (int32_t i = 0; i < 3; ++i) mapMirtoWindow(kMirtoFirstTempWindow + i, vm.temps[i], 16, nullptr, -1);
}

// Overwrites the window without looking at its old contents, so the caller must pass a free one;
// otherwise the old base's chain and the count go wrong. The memory stays the caller's.
void mapMirtoWindow(int32_t window, void* base, uint32_t size, const SMirtoObjectType* type, int32_t owner) {
  SMirtoVMState& vm = mirtoState();
  SMirtoWindow& w = vm.windows[window];
  w.base = static_cast<uint8_t*>(base);
  w.size = size;
  w.type = type;
  w.owner = owner;
  auto found = vm.windowsByBase.find(base);
  // The newest window heads the chain for its base. Map windows 40 and then 41 at one address and
  // the map holds 41, 41 links to 40, and 40 holds -1. The old head must be read before the map
  // entry is replaced.
  w.nextSameBase = found == vm.windowsByBase.end() ? -1 : found->second;
  vm.windowsByBase[base] = window;
  ++vm.windowsInUse;
}

int32_t allocMirtoWindow(void* base, uint32_t size, const SMirtoObjectType* type, int32_t owner) {
  SMirtoVMState& vm = mirtoState();
  if (size > kMirtoMaxWindowSize)
    FATAL_ERROR("MirtoVirtualMachine::allocWindow - extent of %u bytes exceeds the window size of %u", size,
                kMirtoMaxWindowSize);
  // Round robin from where the last search ended, so a released window is
  // taken again only after every other one.
  const int32_t span = kMirtoWindowCount - kMirtoFirstDynamicWindow;
  for (int32_t i = 0; i < span; ++i) {
    // Offsets are taken from the first dynamic window so that the modulo wraps past the fixed
    // ones: with a span of 10, a cursor 8 above the first and i = 3, the search looks 1 above the
    // first.
    const int32_t window = kMirtoFirstDynamicWindow + (vm.windowCursor - kMirtoFirstDynamicWindow + i) % span;
    if (vm.windows[window].base != nullptr) continue;
    vm.windowCursor = kMirtoFirstDynamicWindow + (window - kMirtoFirstDynamicWindow + 1) % span;
    mapMirtoWindow(window, base, size, type, owner);
    return window;
  }
  FATAL_ERROR("MirtoVirtualMachine::allocWindow - all %d script address windows are in use", span);
  return -1;
}

void freeMirtoWindow(int32_t window) {
  SMirtoVMState& vm = mirtoState();
  SMirtoWindow& w = vm.windows[window];
  // Freeing a free window does nothing, which keeps windowsInUse from dropping twice.
  if (w.base == nullptr) return;
  auto found = vm.windowsByBase.find(w.base);
  if (found != vm.windowsByBase.end()) {
    if (found->second == window) {
      if (w.nextSameBase < 0)
        vm.windowsByBase.erase(found);
      else
        found->second = w.nextSameBase;
    } else {
      for (int32_t i = found->second; i >= 0; i = vm.windows[i].nextSameBase) {
        if (vm.windows[i].nextSameBase == window) {
          vm.windows[i].nextSameBase = w.nextSameBase;
          break;
        }
      }
    }
  }
  // Clearing comes after unlinking, which still reads base and nextSameBase.
  w = SMirtoWindow{nullptr, 0, nullptr, -1, -1};
  --vm.windowsInUse;
}

// Windows made by getObjectRef carry owner -1, so releasing a program with another owner number
// leaves them in place.
void releaseMirtoProgramWindows(int32_t owner) {
  SMirtoVMState& vm = mirtoState();
  for (int32_t window = kMirtoFirstDynamicWindow; window < kMirtoWindowCount; ++window)
    if (vm.windows[window].base != nullptr && vm.windows[window].owner == owner) freeMirtoWindow(window);
}

namespace {

// The dynamic window registered at base with exactly this type, or -1.
int32_t findWindow(const void* base, const SMirtoObjectType* type) {
  SMirtoVMState& vm = mirtoState();
  auto found = vm.windowsByBase.find(base);
  if (found == vm.windowsByBase.end()) return -1;
  for (int32_t i = found->second; i >= 0; i = vm.windows[i].nextSameBase)
    if (i >= kMirtoFirstDynamicWindow && vm.windows[i].type == type) return i;
  return -1;
}

}  // namespace

int32_t findMirtoWindow(const void* base, const SMirtoObjectType* type) { return findWindow(base, type); }

// One address and type pair keeps one reference: if a window exists, it is reused and size is
// ignored. Null gives 0, and a negative size is mapped as an empty extent.
uint32_t MirtoVirtualMachine::getObjectRef(void* object, int32_t size, const SMirtoObjectType* type) {
  if (object == nullptr) return 0;
  int32_t window = findWindow(object, type);
  if (window < 0) window = allocMirtoWindow(object, static_cast<uint32_t>(size < 0 ? 0 : size), type, -1);
  return mirtoWindowAddress(window);
}

void* MirtoVirtualMachine::getObject(uint32_t ref, const SMirtoObjectType* type) {
  if ((ref & kMirtoOffsetMask) != 0) return nullptr;
  const int32_t window = static_cast<int32_t>(ref >> kMirtoWindowShift);
  // Fixed windows are mapped with a null type, so without this test a null type argument would
  // match them.
  if (window < kMirtoFirstDynamicWindow) return nullptr;
  const SMirtoWindow& w = mirtoState().windows[window];
  if (w.base == nullptr || w.type != type) return nullptr;
  return w.base;
}

const SMirtoObjectType* MirtoVirtualMachine::getObjectType(uint32_t ref) {
  return mirtoState().windows[ref >> kMirtoWindowShift].type;
}

void MirtoVirtualMachine::releaseObject(const void* object) {
  if (object == nullptr) return;
  SMirtoVMState& vm = mirtoState();
  // Each pass looks the object up again, because freeMirtoWindow may change the chain head or
  // erase the entry. Windows of every type go, while fixed windows at the same address are
  // skipped.
  for (;;) {
    auto found = vm.windowsByBase.find(object);
    if (found == vm.windowsByBase.end()) return;
    int32_t window = found->second;
    while (window >= 0 && window < kMirtoFirstDynamicWindow) window = vm.windows[window].nextSameBase;
    if (window < 0) return;
    freeMirtoWindow(window);
  }
}

uint8_t* MirtoVirtualMachine::resolveAddress(uint32_t address, int32_t size) {
  if (size < 0) return nullptr;
  const SMirtoWindow& w = mirtoState().windows[address >> kMirtoWindowShift];
  const uint32_t offset = address & kMirtoOffsetMask;
  // The sum is made in 64 bits so it cannot wrap. In a 16384-byte window, offset 16380 with size 4
  // just fits, and size 0 is accepted even at offset 16384.
  if (w.base == nullptr || static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > w.size) return nullptr;
  return w.base + offset;
}

// The slot and position must be in range, since a too large position would carry into the next
// window's address.
uint32_t MirtoVirtualMachine::getStackAddress(int32_t slot, int32_t position) {
  return mirtoWindowAddress(kMirtoFirstStackWindow + slot) + static_cast<uint32_t>(position);
}

int32_t MirtoVirtualMachine::getWindowCount() { return mirtoState().windowsInUse; }
