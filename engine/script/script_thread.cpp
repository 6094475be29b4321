// The thread records the interpreter runs on: starting, selecting, running at
// once and killing threads.

#include <cstring>

#include "base/io/debug_stream.h"
#include "script/script_vm_state.h"

namespace {

void freeRecord(SMirtoThread& t) {
  // The Strings its stack still holds (a script that left one without its
  // destructor) go with the record.
  releaseMirtoStackStrings(static_cast<int32_t>(&t - mirtoState().threads));
  t.codeAddress = -1;
  t.startAddress = -1;
  t.timeSlice = 0.0f;
  t.program = nullptr;
  t.handle = 0;
  t.framePointer = 0;
  t.destructorCount = 0;
}

// The next handle: positive, never 0, never one a live thread holds (the
// counter wraps from 2^31 - 1 back to 1).
int32_t takeHandle() {
  SMirtoVMState& vm = mirtoState();
  for (;;) {
    const int32_t handle = vm.nextHandle;
    vm.nextHandle = handle == INT32_MAX ? 1 : handle + 1;
    if (MirtoVirtualMachine::findThreadByHandle(handle) < 0) return handle;
  }
}

}  // namespace

void resetMirtoThreads() {
  SMirtoVMState& vm = mirtoState();
  for (SMirtoThread& t : vm.threads) freeRecord(t);
  vm.nextHandle = 1;
  vm.currentThread = -1;
  vm.spareSlice = 0.0f;
  vm.timeSliceRef = mirtoWindowAddress(kMirtoFirstSliceWindow + kMirtoMaxThreads);
  if (vm.frameStep <= 0.0f) vm.frameStep = 1.0f / 30.0f;
}

int32_t MirtoVirtualMachine::startThread(int32_t start, int32_t argumentSize, MirtoProgram* program, String& error) {
  SMirtoVMState& vm = mirtoState();
  // The outermost frame's linkage (two words) must fit behind the block.
  if (argumentSize < 0 || argumentSize > kMirtoStackSize - 8) {
    error.sprintf("Argument block of %d bytes does not fit in the %d-byte thread stack", argumentSize, kMirtoStackSize);
    return -1;
  }
  int32_t slot = 0;
  while (slot < kMirtoMaxThreads && vm.threads[slot].codeAddress >= 0) ++slot;
  if (slot == kMirtoMaxThreads) {
    for (int32_t live = 0; live < kMirtoMaxThreads; ++live) dumpCallStack(live, &g_debugStream);
    error = "Too many threads already active.  (See debug output for list of active threads)";
    return -1;
  }
  SMirtoThread& t = vm.threads[slot];
  t.program = program;
  t.timeSlice = 0.0f;
  t.destructorCount = 0;
  t.codeAddress = start;
  t.startAddress = start;
  t.framePointer = argumentSize;
  memset(t.stack, 0, static_cast<size_t>(argumentSize));
  const int32_t linkage = -1;
  memcpy(&t.stack[argumentSize], &linkage, 4);
  memcpy(&t.stack[argumentSize + 4], &linkage, 4);
  t.handle = takeHandle();
  return slot;
}

void MirtoVirtualMachine::killThread(int32_t slot) {
  if (slot < 0 || slot >= kMirtoMaxThreads) return;
  SMirtoThread& t = mirtoState().threads[slot];
  if (t.codeAddress < 0 && t.handle == 0) return;
  const int32_t handle = t.handle;
  // Each entry leaves the stack before it runs, so a destructor that ends
  // up here again (a nested kill) never runs an entry twice.
  while (t.destructorCount > 0 && t.handle == handle) {
    const SDestructorEntry entry = t.destructors[--t.destructorCount];
    MirtoProgram::destructVariable(entry);
  }
  if (t.handle == handle) freeRecord(t);
}

void MirtoVirtualMachine::selectThread(int32_t slot) {
  SMirtoVMState& vm = mirtoState();
  if (slot < 0 || slot >= kMirtoMaxThreads) {
    vm.currentThread = -1;
    vm.spareSlice = 0.0f;
    vm.timeSliceRef = mirtoWindowAddress(kMirtoFirstSliceWindow + kMirtoMaxThreads);
    return;
  }
  vm.currentThread = slot;
  vm.timeSliceRef = mirtoWindowAddress(kMirtoFirstSliceWindow + slot);
}

int32_t MirtoVirtualMachine::getCurrentThread() { return mirtoState().currentThread; }

int32_t MirtoVirtualMachine::runThreadNow(int32_t slot, String& error) {
  SMirtoVMState& vm = mirtoState();
  const int32_t remembered = vm.currentThread;
  selectThread(slot);
  vm.threads[slot].timeSlice = vm.frameStep;
  const int32_t result = execute(error);
  if (result == 0) error = "Thread did not complete immediately, idle() was called.";
  selectThread(remembered);
  return result;
}

int32_t MirtoVirtualMachine::findThreadByHandle(int32_t handle) {
  if (handle == 0) return -1;
  const SMirtoVMState& vm = mirtoState();
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot)
    if (vm.threads[slot].handle == handle) return slot;
  return -1;
}

SMirtoThread& MirtoVirtualMachine::getThread(int32_t slot) { return mirtoState().threads[slot]; }

void MirtoVirtualMachine::setFrameStep(float seconds) { mirtoState().frameStep = seconds; }
