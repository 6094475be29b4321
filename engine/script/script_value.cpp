/*
 * Turns 32-bit String values into heap texts and back, and keeps count of the references that
 * script places hold. storeInto and clearSlot write the slot's bytes, then ask findRefPlace for
 * the cell that records its reference. That cell, not the bytes, decides what is released, because
 * a script may have overwritten the bytes. The release functions empty the cells when a stack, a
 * stretch of data or the whole machine goes.
 */
#include "script/script_value.h"

#include <cstring>

#include "base/core/rem_heap.h"
#include "script/script_vm_state.h"

namespace {

// The string heap area: its byte 0 is the heap-kind empty text.
const char* heapArea() {
  static const char* area = FastString().c_str();
  return area;
}

// Where the reference a place holds is recorded: a cell per byte of the
// data space and of each thread's stack (with the thread's count), the map
// for places in native memory, or nowhere for the operand temporaries, which
// hold no reference (each instruction rebuilds them).
struct SRefPlace {
  // The value whose reference the place holds, 0 for none.
  uint32_t* cell;
  int32_t* counter;
  bool native;
};

SRefPlace findRefPlace(const uint8_t* slot) {
  SMirtoVMState& vm = mirtoState();
  const uintptr_t at = reinterpret_cast<uintptr_t>(slot);
  const uintptr_t data = reinterpret_cast<uintptr_t>(vm.data);
  // The subtraction is unsigned, so an address below the data space wraps to a huge number and
  // this one comparison checks both ends.
  if (at - data < static_cast<uintptr_t>(kMirtoDataSpaceSize)) return {&vm.dataStringRefs[at - data], nullptr, false};
  const uintptr_t threads = reinterpret_cast<uintptr_t>(vm.threads);
  if (at - threads < sizeof vm.threads) {
    const size_t index = (at - threads) / sizeof(SMirtoThread);
    const uintptr_t stack = reinterpret_cast<uintptr_t>(vm.threads[index].stack);
    if (at - stack < sizeof vm.threads[index].stack)
      return {&vm.stackStringRefs[index][at - stack], &vm.stackStringRefCount[index], false};
  }
  const uintptr_t temps = reinterpret_cast<uintptr_t>(vm.temps);
  if (at - temps < sizeof vm.temps) return {nullptr, nullptr, false};
  return {nullptr, nullptr, true};
}

void releaseValue(uint32_t value) {
  if (value != 0) String::releaseHeap(heapArea() + value);
}

}  // namespace

void releaseMirtoStackStrings(int32_t slot) {
  SMirtoVMState& vm = mirtoState();
  // The count of non-zero cells spares a thread without Strings the scan of its whole stack.
  if (vm.stackStringRefCount[slot] == 0) return;
  for (uint32_t& cell : vm.stackStringRefs[slot]) {
    releaseValue(cell);
    cell = 0;
  }
  vm.stackStringRefCount[slot] = 0;
}

void releaseMirtoDataStrings(int32_t first, int32_t count) {
  SMirtoVMState& vm = mirtoState();
  for (int32_t i = first; i < first + count; ++i) {
    releaseValue(vm.dataStringRefs[i]);
    vm.dataStringRefs[i] = 0;
  }
}

void releaseAllMirtoStrings() {
  SMirtoVMState& vm = mirtoState();
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) releaseMirtoStackStrings(slot);
  releaseMirtoDataStrings(0, kMirtoDataSpaceSize);
  for (const auto& entry : vm.nativeStringRefs) releaseValue(entry.second);
  vm.nativeStringRefs.clear();
}

CMirtoString::CMirtoString() : String(SHeapEmpty{}) {}

CMirtoString::CMirtoString(uint32_t value) : String(SHeapEmpty{}) {
  // A refused value leaves the String as the empty text, with no reference taken.
  if (value == 0 || !isValidValue(value)) return;
  m_text = const_cast<char*>(heapArea()) + value;
  addRef(m_text);
}

CMirtoString::CMirtoString(const String& other) : String(SHeapEmpty{}) { assignToHeap(other); }

bool CMirtoString::isValidValue(uint32_t value) {
  if (value == 0) return true;
  // A text starts 4 bytes into its block and on a multiple of 4: value 8 asks the heap about block
  // 4, while 10 is refused at once.
  if ((value & 3) != 0 || value < 8 || value >= static_cast<uint32_t>(kStringHeapSize)) return false;
  return getStringHeap().getBlockSize(value - 4) > 0;
}

const char* CMirtoString::textOf(uint32_t value) { return isValidValue(value) ? heapArea() + value : heapArea(); }

uint32_t CMirtoString::value() const { return static_cast<uint32_t>(m_text - heapArea()); }

void CMirtoString::storeInto(uint8_t* slot) const {
  const uint32_t now = value();
  memcpy(slot, &now, sizeof now);
  SRefPlace place = findRefPlace(slot);
  if (place.cell == nullptr) {
    if (!place.native) return;
    place.cell = &mirtoState().nativeStringRefs[slot];
  }
  const uint32_t held = *place.cell;
  // The place already holds this text, so only its bytes needed rewriting; a second reference
  // would never be given back.
  if (held == now) return;
  addRef(m_text);
  *place.cell = now;
  // Counts places, not texts: 0 to 40 adds 1, 40 to 80 adds 0, 40 to 0 takes 1 away.
  if (place.counter != nullptr) *place.counter += static_cast<int32_t>(now != 0) - static_cast<int32_t>(held != 0);
  // Erasing ends the life of the cell, so it comes after the last write through place.cell.
  if (place.native && now == 0) mirtoState().nativeStringRefs.erase(slot);
  releaseValue(held);
}

void CMirtoString::clearSlot(uint8_t* slot) {
  memset(slot, 0, 4);
  SRefPlace place = findRefPlace(slot);
  // Stays 0 for an operand temporary, which then releases nothing.
  uint32_t held = 0;
  if (place.cell != nullptr) {
    held = *place.cell;
    *place.cell = 0;
    if (place.counter != nullptr && held != 0) --*place.counter;
  } else if (place.native) {
    auto& refs = mirtoState().nativeStringRefs;
    const auto found = refs.find(slot);
    if (found == refs.end()) return;
    held = found->second;
    refs.erase(found);
  }
  releaseValue(held);
}
