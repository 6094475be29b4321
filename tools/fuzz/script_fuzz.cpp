// Fuzz target: script programs and event binaries. The first byte picks:
//   even  the bytes as a program's text, loaded with
//         MirtoProgram::loadFromStream (which also runs its initialisation
//         function), then every program unloaded
//   odd   the bytes as the stored form of an event command and an event
//         condition (CEventBase::loadBinary), each then resolved
// A finding is a crash, a sanitizer report or a fatal error other than the
// ones a loaded program's data may raise by design (the symbol and window
// checks of the loader and the version check of the event form).

#include <cstdint>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "script/event_command.h"
#include "script/script_vm.h"

namespace {

const char* const kExpected[] = {
    "CEventBase::loadBinary - Bad version *",
    "Invalid VM code address *",
    "Invalid data address *",
    "Invalid member variable offset *",
    "Invalid class size *",
    "Invalid member variable declaration *",
    "Invalid native function declaration *",
    "MirtoVirtualMachine::addExport - *",
    "MirtoVirtualMachine::declareGlobal - *",
    "MirtoVirtualMachine::allocWindow - *",
    "Error exporting global variable declaration *",
    "Program * destructor stack *",
    "Thread destructor stack *",
    "MirtoProgram::destructVariable - *",
    nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz::g_expectedFatals = kExpected;
  static bool started = false;
  if (!started) {
    MirtoVirtualMachine::initVM();
    started = true;
  }
  static const uint8_t kNothing = 0;
  const uint8_t* payload = size > 1 ? data + 1 : &kNothing;
  const int32_t payloadSize = static_cast<int32_t>(size - 1);
  try {
    if ((data[0] & 1) == 0) {
      FastString error;
      MirtoProgram* program = MirtoVirtualMachine::addProgram("fuzz", "", error);
      if (program != nullptr) {
        CInStreamMemory in(payload, payloadSize);
        program->loadFromStream(&in, "fuzz.mirto", error);
      }
    } else {
      CInStreamMemory in(payload, payloadSize);
      CEventCommand command("void onEvent(int)", 4);
      if (command.loadBinary(&in)) {
        FastString error;
        command.resolve(error);
      }
      CEventCondition condition("bool test(int)", 4);
      if (condition.loadBinary(&in)) {
        FastString error;
        condition.resolve(error);
      }
    }
  } catch (const fuzz::SExpectedFatal&) {
  }
  try {
    MirtoVirtualMachine::unloadAll();
  } catch (const fuzz::SExpectedFatal&) {
  }
  return 0;
}
