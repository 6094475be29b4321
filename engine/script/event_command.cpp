// Event bindings: resolving a function name, the event call stack and the
// calls themselves.

#include "script/event_command.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "base/jobs/job_queue.h"
#include "base/core/string_utils.h"
#include "script/script_host.h"
#include "script/script_vm.h"

namespace {

// One event call in progress. Nested calls each get their own record, so an inner event cannot
// overwrite the arguments of the outer one.
struct SEventCall {
  CEventBase* event;
  int32_t slot;  ///< the thread of a script function; -1 otherwise
  alignas(4) uint8_t buffer[kEventArgumentBufferSize];
};

SEventCall g_eventCalls[kEventCallStackDepth];
int32_t g_eventCallDepth = 0;
// Shared by all bindings; it is read at each failed lookup, so a change also affects bindings made
// earlier.
bool g_tolerateMissingFunctions = true;

// Names come from level files: messages quote at most this many characters,
// so that a long name cannot overrun the formatting buffer (the fatal text
// below spells the same bound out, as the fatal-error format has no '*').
constexpr int32_t kQuotedNameLength = 1000;

void popEventCall() {
  if (g_eventCallDepth > 0) --g_eventCallDepth;
}

}  // namespace

// ---------------------------------------------------------------- CEventBase

CEventBase::CEventBase(const char*, int32_t frameSize)
    : m_frameSize(frameSize), m_state(kUnresolved), m_value(0) {}

// The resolved state and value are copied with the name, so a copy of a resolved binding is called
// without a new lookup.
CEventBase::CEventBase(const CEventBase& other)
    : m_frameSize(other.m_frameSize), m_state(other.m_state), m_value(other.m_value) {
  m_functionName = other.m_functionName;
}

CEventBase::~CEventBase() = default;

CEventBase& CEventBase::operator=(const CEventBase& other) {
  if (this == &other) return *this;
  m_frameSize = other.m_frameSize;
  m_functionName = other.m_functionName;
  m_state = other.m_state;
  m_value = other.m_value;
  return *this;
}

void CEventBase::setTolerateMissingFunctions(bool tolerate) { g_tolerateMissingFunctions = tolerate; }
bool CEventBase::getTolerateMissingFunctions() { return g_tolerateMissingFunctions; }
int32_t CEventBase::getCallDepth() { return g_eventCallDepth; }

// The binding is dropped because a native was accepted for the old size only; the next call checks
// it against the new one.
void CEventBase::setFrameSize(const char*, int32_t frameSize) {
  m_frameSize = frameSize;
  bind(kUnresolved, 0);
}

void CEventBase::setFunctionName(const char* name) {
  m_functionName = name != nullptr ? name : "";
  bind(kUnresolved, 0);
}

// No lookup and no size check happen here. A native whose block differs from the frame size is
// therefore found out in callBoundNative, at the call.
void CEventBase::setFunction(uint32_t function) {
  m_functionName = "";
  if (function == 0)
    bind(kNothing, 0);
  else if (function < 65536)
    bind(kScriptFunction, function);
  else
    bind(kNative, function);
}

// Unbinds first, so each failing path leaves the binding unresolved and a later call tries again.
// True does not mean bound: a tolerated miss also answers true, so callers must look at the state
// as well.
bool CEventBase::resolve(String& error) {
  bind(kUnresolved, 0);
  const SMirtoExport* symbol = MirtoVirtualMachine::findExport(m_functionName);
  if (symbol == nullptr) {
    if (g_tolerateMissingFunctions) return true;
    error.sprintf("Function '%.*s' not found", kQuotedNameLength, m_functionName.c_str());
    return false;
  }
  // Script functions are bound without comparing block sizes; the frame size is handed to
  // startThread when the call begins.
  if (symbol->kind == kMirtoExportCode) {
    bind(kScriptFunction, static_cast<uint32_t>(symbol->value));
    return true;
  }
  if (symbol->kind == kMirtoExportNative) {
    // A native reads exactly the block its declaration describes; called
    // with a block of another size it would read or write past the owner's
    // block, so such a binding is refused here.
    const int32_t blockSize = MirtoVirtualMachine::getNativeBlockSize(static_cast<uint32_t>(symbol->value));
    if (blockSize != m_frameSize) {
      error.sprintf("'%.*s' takes a %d-byte argument block, but the event passes %d bytes", kQuotedNameLength,
                    m_functionName.c_str(), blockSize, m_frameSize);
      return false;
    }
    bind(kNative, static_cast<uint32_t>(symbol->value));
    return true;
  }
  error.sprintf("'%.*s' is not a function.  (It is a symbol of kind #%d.)", kQuotedNameLength,
                m_functionName.c_str(), symbol->kind);
  return false;
}

bool CEventBase::validate(char* buffer, size_t bufferSize) {
  FastString message;
  if (resolve(message)) return true;
  if (buffer != nullptr && bufferSize > 0) formatIntoTruncated(buffer, bufferSize, "%s", message.c_str());
  return false;
}

bool CEventBase::loadBinary(CInStream* stream) {
  uint8_t bytes[4];
  if (stream->read(bytes, 4) != 4) return false;
  // Puts the number together from its lowest byte up, so the result does not depend on the
  // machine's byte order: 1, 0, 0, 0 gives 1.
  const int32_t version = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                               static_cast<uint32_t>(bytes[2]) << 16 |
                                               static_cast<uint32_t>(bytes[3]) << 24);
  if (version != 1) FATAL_ERROR("CEventBase::loadBinary - Bad version %d must be %d", version, 1);
  FastString name;
  const bool ok = name.readBinary(stream, -4);
  // The name is stored even when reading it failed, which also drops the old binding; the caller
  // learns of the failure from the result.
  setFunctionName(name);
  return ok;
}

// Used by both call, with the caller's block, and invoke, with the entry's buffer. The value and
// size are checked again here because setFunction can bind a native without going through resolve.
bool CEventBase::callBoundNative(uint8_t* block, int32_t size, String& error) {
  if (!MirtoVirtualMachine::isNativeFunction(m_value)) {
    error.sprintf("Call of invalid native function 0x%08X", m_value);
    return false;
  }
  const int32_t blockSize = MirtoVirtualMachine::getNativeBlockSize(m_value);
  if (blockSize != size) {
    error.sprintf("The native takes a %d-byte argument block, but the event passes %d bytes", blockSize, size);
    return false;
  }
  MirtoVirtualMachine::callNative(m_value, block, size);
  if (MirtoVirtualMachine::getNativeErrorCode() != 0) {
    // Taking the error also clears it; left set, it would make the next native call look failed.
    MirtoVirtualMachine::takeNativeError(error);
    return false;
  }
  return true;
}

// Resolves on demand, then pushes a record. A non-null result can still belong to an unresolved
// binding when a missing function is tolerated, so invoke tests the state before calling end. Each
// success must be matched by one popEventCall.
uint8_t* CEventBase::beginCall(String& error) {
  if (m_state == kUnresolved && !resolve(error)) return nullptr;
  // With eight calls in progress the depth is 8 and no record is left, so the ninth stops the
  // program.
  if (g_eventCallDepth >= kEventCallStackDepth)
    FATAL_ERROR(
        "CEventBase::beginCall - call stack overflow calling '%.1000s'.  (Check debug output for call stack - "
        "somebody probably forgot to end() their call)",
        m_functionName.c_str());
  // Script functions are exempt because their arguments go on the thread's stack and not into the
  // 128-byte buffer.
  if (m_state != kScriptFunction && (m_frameSize < 0 || m_frameSize > kEventArgumentBufferSize)) {
    error.sprintf("Event frame of %d bytes does not fit the %d-byte argument buffer", m_frameSize,
                  kEventArgumentBufferSize);
    return nullptr;
  }
  // The push comes after the checks above, so their failures leave the depth as it was.
  SEventCall& entry = g_eventCalls[g_eventCallDepth++];
  entry.event = this;
  entry.slot = -1;
  if (m_state != kScriptFunction) {
    // invoke supplies no arguments, so the function sees zeros and not what an earlier call left
    // in this record.
    memset(entry.buffer, 0, sizeof entry.buffer);
    return entry.buffer;
  }
  FastString reason;
  const int32_t slot = MirtoVirtualMachine::startThread(static_cast<int32_t>(m_value), m_frameSize, nullptr, reason);
  if (slot < 0) {
    // The record was pushed before the thread was asked for and has to go again, as the caller
    // does not pop after a null result.
    popEventCall();
    error.sprintf("Can't create thread.  %s", reason.c_str());
    return nullptr;
  }
  entry.slot = slot;
  return MirtoVirtualMachine::getThread(slot).stack;
}

// Works on the top record, so it needs a successful beginCall before it and no nested call still
// on the stack. It does not pop: call still has to copy the results out first.
bool CEventBase::end(String& error) {
  SEventCall& entry = g_eventCalls[g_eventCallDepth - 1];
  switch (m_state) {
    case kScriptFunction: {
      const int32_t slot = entry.slot;
      const int32_t handle = MirtoVirtualMachine::getThread(slot).handle;
      FastString message;
      const int32_t result = MirtoVirtualMachine::runThreadNow(slot, message);
      // A thread that did not finish is killed, but only if the slot still holds the one started
      // for this call; the handle tells it from another thread in the same slot.
      if (result != kMirtoResultFinished && MirtoVirtualMachine::getThread(slot).handle == handle)
        MirtoVirtualMachine::killThread(slot);
      if (result == kMirtoResultIdle) {
        error = "Event call became idle - the function did not complete in one frame.";
        return false;
      }
      if (result < 0) {
        error = message;
        return false;
      }
      return true;
    }
    case kConstantFalse:
    case kConstantTrue: {
      const uint32_t truth = m_state == kConstantTrue ? 1 : 0;
      memcpy(entry.buffer, &truth, 4);
      return true;
    }
    case kNative:
      return callBoundNative(entry.buffer, m_frameSize, error);
    default:
      return true;
  }
}

// Checks the size, then resolves, then dispatches on the state. Constants and natives work
// directly on the caller's block and use no stack record; only script functions go through
// beginCall and end.
bool CEventBase::call(void* block, int32_t size, String* error) {
  // The script machine and the tables its events write belong to the main
  // thread; a job runs while the main thread draws and runs the HUD's
  // scripts. Code that learns of something in a job (a physics contact)
  // queues it for the main thread.
  if (CJobQueue::isRunningJob()) fatalError("CEventBase::call - a script event called inside a job");
  FastString reason;
  // Stays false for a size mismatch or an unresolved binding, so without an error string those
  // failures are silent. Once a dispatch is reached, a failure goes to the script-error report.
  bool report = false;
  bool ok = false;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  if (size != m_frameSize) {
    reason.sprintf("STACK FRAME SIZE MISMATCH!!  Expected stack frame to be %d bytes, received %d bytes", m_frameSize,
                   size);
  } else if (m_state == kUnresolved && (!resolve(reason) || m_state == kUnresolved)) {
    // Unresolvable, or tolerated as missing: nothing is called.
  } else {
    report = true;
    switch (m_state) {
      case kNothing:
        ok = true;
        break;
      case kConstantFalse:
      case kConstantTrue:
        // A block under 4 bytes has no room for the truth value; it is left alone and the call
        // still succeeds.
        if (size >= 4) {
          const uint32_t truth = m_state == kConstantTrue ? 1 : 0;
          memcpy(bytes, &truth, 4);
        }
        ok = true;
        break;
      case kNative:
        ok = callBoundNative(bytes, size, reason);
        break;
      // Only script functions arrive here, since the other states are handled above.
      default: {
        uint8_t* area = beginCall(reason);
        if (area == nullptr) break;
        if (size > 0) memcpy(area, bytes, static_cast<size_t>(size));
        ok = end(reason);
        // Copied back whether or not end succeeded, so after a failed handler the block may have
        // changed too.
        if (size > 0) memcpy(bytes, area, static_cast<size_t>(size));
        popEventCall();
        break;
      }
    }
  }
  if (ok) return true;
  if (error != nullptr) {
    FastString text("Call of event ");
    text.appendHeap(m_functionName);
    text.appendHeap(" failed.");
    text.appendHeap(reason);
    *error = text;
  } else if (report) {
    FastString text("Call of event ");
    text.appendHeap(m_functionName);
    text.appendHeap(" failed.\n");
    text.appendHeap(reason);
    reportMirtoScriptError(text);
  }
  return false;
}

// Arguments are zeros and results are discarded with the record. The reason is passed on bare,
// without the "Call of event" text that call puts in front, and nothing is reported to the host.
bool CEventBase::invoke(String* error) {
  if (m_state == kNothing) return true;
  FastString reason;
  bool ok = false;
  if (beginCall(reason) != nullptr) {
    // A function tolerated as missing is not called, and the call fails
    // quietly (the message stays empty).
    ok = m_state != kUnresolved && end(reason);
    popEventCall();
  }
  if (!ok && error != nullptr) *error = reason;
  return ok;
}

// ---------------------------------------------------------------- commands and conditions

bool CEventCommand::resolve(String& error) {
  const char* name = getFunctionName();
  // An empty name must be caught before the export lookup, where it would count as a missing
  // function.
  if (name[0] == '\0') {
    bind(kNothing, 0);
    return true;
  }
  if (strcmpNoCase(name, "true") == 0 || strcmpNoCase(name, "false") == 0) {
    // Left unresolved, so each later call runs into the same refusal until the name changes.
    bind(kUnresolved, 0);
    error = "'true' or 'false' constants are only allowed for event conditions, not event commands.";
    return false;
  }
  return CEventBase::resolve(error);
}

bool CEventCondition::resolve(String& error) {
  const char* name = getFunctionName();
  if (name[0] == '\0' || strcmpNoCase(name, "false") == 0) {
    bind(kConstantFalse, 0);
    return true;
  }
  if (strcmpNoCase(name, "true") == 0) {
    bind(kConstantTrue, 0);
    return true;
  }
  return CEventBase::resolve(error);
}

void CEventCondition::setFunction(uint32_t function) {
  CEventBase::setFunction(function);
  // The base has just bound 0 as "calls nothing", which would leave the block unwritten; as
  // constant false, a call stores 0 in its first word.
  if (function == 0) bind(kConstantFalse, 0);
}
