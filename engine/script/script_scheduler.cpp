// The cooperative scheduler of script threads: per-frame time slices, the
// round-robin pass over the thread records, threads started by name, and
// call-stack listings for error reports and the debug output.

#include <cstring>

#include "base/io/debug_stream.h"
#include "base/core/str_list.h"
#include "base/io/stream.h"
#include "script/script_host.h"
#include "script/script_vm_state.h"

namespace {

// Each frame's linkage takes two words, so a chain of distinct frames in one
// stack cannot be longer; a corrupt chain that loops stops here.
constexpr int32_t kMaxListedFrames = kMirtoStackSize / 8;

int32_t readStackWord(const SMirtoThread& t, int32_t position) {
  int32_t value;
  memcpy(&value, &t.stack[position], 4);
  return value;
}

}  // namespace

int32_t MirtoVirtualMachine::startThreadByName(const char* declaration, int32_t argumentSize, MirtoProgram* program,
                                               String& error) {
  const SMirtoExport* function = findExport(declaration);
  if (function == nullptr) {
    error.sprintf("'%s' not found", declaration != nullptr ? declaration : "");
    return -1;
  }
  if (function->kind != kMirtoExportCode) {
    error.sprintf("'%s' is not a VM function", declaration);
    return -1;
  }
  return startThread(function->value, argumentSize, program, error);
}

void MirtoVirtualMachine::killAllThreads() {
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) killThread(slot);
}

void MirtoVirtualMachine::setTimeSlice(float seconds) {
  selectThread(-1);
  for (SMirtoThread& t : mirtoState().threads)
    if (t.codeAddress >= 0) t.timeSlice = seconds;
}

int32_t MirtoVirtualMachine::runScheduler(String& error) {
  SMirtoVMState& vm = mirtoState();
  int32_t start = vm.currentThread >= 0 ? vm.currentThread : 0;
  for (;;) {
    selectThread(-1);
    int32_t found = -1;
    for (int32_t i = 0; i < kMirtoMaxThreads; ++i) {
      const int32_t slot = (start + i) % kMirtoMaxThreads;
      const SMirtoThread& t = vm.threads[slot];
      if (t.codeAddress >= 0 && t.timeSlice > 0.0f) {
        found = slot;
        break;
      }
    }
    if (found < 0) return 0;
    selectThread(found);
    const int32_t result = execute(error);
    if (result < 0) {
      const int32_t failed = vm.currentThread;
      dumpCallStack(failed, &g_debugStream);
      CStrList lines;
      getCallStack(failed, lines);
      FastString report(error);
      if (lines.getCount() > 0) {
        report.appendHeap("\n");
        report.appendHeap(lines.get(0));
      }
      reportMirtoScriptError(report);
      return result;
    }
    start = found;
  }
}

const SMirtoExport* MirtoVirtualMachine::findFunctionAtAddress(int32_t codeAddress) {
  const MirtoProgram* program = findProgramByCodeAddress(codeAddress);
  if (program == nullptr) return nullptr;
  const SMirtoVMState& vm = mirtoState();
  const SMirtoExport* best = nullptr;
  for (int32_t i = 0; i < vm.exportCount; ++i) {
    const SMirtoExport& e = vm.exports[i];
    if (e.kind != kMirtoExportCode || e.owner != program->getIndex() || e.value > codeAddress) continue;
    if (best == nullptr || e.value > best->value) best = &e;
  }
  return best;
}

void MirtoVirtualMachine::getCallStack(int32_t slot, CStrList& lines) {
  if (slot < 0 || slot >= kMirtoMaxThreads) return;
  const SMirtoVMState& vm = mirtoState();
  const SMirtoThread& t = vm.threads[slot];
  int32_t fp = t.framePointer;
  int32_t code = t.codeAddress;
  for (int32_t n = 0; n < kMaxListedFrames && fp >= 0 && (fp & 3) == 0 && fp < kMirtoStackSize && code >= 0; ++n) {
    const SMirtoExport* function = findFunctionAtAddress(code);
    const char* owner = nullptr;
    if (function != nullptr)
      for (int32_t i = 0; i < vm.programCount && owner == nullptr; ++i)
        if (vm.programs[i]->getIndex() == function->owner) owner = vm.programs[i]->getName();
    if (owner != nullptr)
      lines.addf("%04X: %.240s", code, owner);
    else
      lines.addf("%04X: ???", code);
    // The linkage words of a frame at 4092 reach into the stack's slack,
    // which belongs to the record, so the read stays inside it.
    code = readStackWord(t, fp);
    fp = readStackWord(t, fp + 4);
  }
}

void MirtoVirtualMachine::dumpCallStack(int32_t slot, COutStream* output) {
  CStrList lines;
  getCallStack(slot, lines);
  for (int32_t i = 0; i < lines.getCount(); ++i) COutStream::printf(output, "%s\n", lines.get(i));
}
