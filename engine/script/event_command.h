#pragma once

// Event bindings: how actors and game objects call script code when something
// happens to them. A binding holds the declaration text of a function (a
// script function or a native), the size of the argument block its owner
// passes, and, once resolved, how to call it. The name comes from a level
// file or from code and is looked up in the export table on the first call;
// a script function then runs at once on a thread of its own and must finish
// within the call.
//
// CEventCommand binds actions; CEventCondition binds tests and also accepts
// the constants "true" and "false" (the truth value is the first word of the
// block afterwards).
//
// Main thread only. Event calls nest (a handler may fire another event) up to
// kEventCallStackDepth deep; deeper is fatal.

#include <cstddef>
#include <cstdint>

#include "base/core/engine_string.h"

class CInStream;

/// Entries of the event call stack.
constexpr int32_t kEventCallStackDepth = 8;
/// Bytes of an entry's argument buffer, used by bindings that are not script
/// functions when they are invoked without a block of the caller's.
constexpr int32_t kEventArgumentBufferSize = 128;

class CEventBase {
 public:
  /// Binding states.
  enum : int32_t {
    kUnresolved = 0,
    kNothing = 1,
    kConstantFalse = 2,
    kConstantTrue = 3,
    kNative = 4,
    kScriptFunction = 5,
  };

  virtual ~CEventBase();

  /// Looks the name up and records how to call it. False with a message in
  /// error when the name is not a usable function. A name not exported yet
  /// succeeds, leaving the binding unresolved, while missing functions are
  /// tolerated.
  virtual bool resolve(String& error);
  /// Binds a function value directly (the name is cleared): 0 calls nothing,
  /// a code address (below 65,536) a script function, anything else a native.
  virtual void setFunction(uint32_t function);

  /// Sets the size of the block owners pass (bytes) and makes the binding
  /// unresolved. The prototype describes the handler the owner expects, for
  /// messages of tools; it is not stored.
  void setFrameSize(const char* prototype, int32_t frameSize);
  /// Sets the declaration text of the function; the binding becomes unresolved.
  void setFunctionName(const char* name);

  /// Calls the bound function with block (size bytes, which must equal the
  /// frame size); results of the function are copied back into block. False
  /// on failure: with error, it receives "Call of event <name> failed." and
  /// the reason; without, failures of the function itself go to the host's
  /// script-error report and the others are dropped.
  bool call(void* block, int32_t size, String* error);
  /// Calls the bound function without a block of the caller's. False on
  /// failure, the reason in error when given.
  bool invoke(String* error);
  /// Resolves; on failure copies the message into buffer (bufferSize bytes,
  /// cut to fit) and answers false.
  bool validate(char* buffer, size_t bufferSize);
  /// Reads the stored form: int32 version (must be 1, else fatal), then the
  /// name as a NUL-terminated text padded to a multiple of 4 bytes. False
  /// when the stream ends early; the binding is unresolved afterwards.
  bool loadBinary(CInStream* stream);

  CEventBase& operator=(const CEventBase& other);

  int32_t getFrameSize() const { return m_frameSize; }
  const char* getFunctionName() const { return m_functionName.c_str(); }
  int32_t getState() const { return m_state; }
  /// The native function value (state 4) or code address (state 5); 0 otherwise.
  uint32_t getValue() const { return m_value; }

  /// While set, bindings to functions that are not exported yet stay
  /// unresolved and their calls do nothing; once cleared, such a call fails
  /// with "Function '%s' not found". Set at start-up; the game base clears
  /// it once the first level's script has loaded.
  static void setTolerateMissingFunctions(bool tolerate);
  static bool getTolerateMissingFunctions();
  /// Nested event calls in progress.
  static int32_t getCallDepth();

 protected:
  CEventBase(const char* prototype, int32_t frameSize);
  CEventBase(const CEventBase& other);

  void bind(int32_t state, uint32_t value) {
    m_state = state;
    m_value = value;
  }

 private:
  /// Pushes an event call and gives the place of its argument block: the
  /// thread's stack for a script function, the entry's buffer otherwise.
  /// Null with the reason in error (and nothing pushed) on failure.
  uint8_t* beginCall(String& error);
  /// Runs the top event call; false with the reason in error.
  bool end(String& error);
  /// Calls a native binding with a block; false with the native's error.
  bool callBoundNative(uint8_t* block, int32_t size, String& error);

  int32_t m_frameSize;
  String m_functionName;  ///< dynamic kind: bindings live as long as their owners
  int32_t m_state;
  uint32_t m_value;
};

/// A binding for actions: the constants "true" and "false" are refused.
class CEventCommand : public CEventBase {
 public:
  CEventCommand(const char* prototype, int32_t frameSize) : CEventBase(prototype, frameSize) {}
  CEventCommand(const CEventCommand& other) = default;
  CEventCommand& operator=(const CEventCommand& other) = default;

  /// An empty name calls nothing; otherwise as CEventBase::resolve.
  bool resolve(String& error) override;
};

/// A binding for tests: an empty name or "false" is constant false, "true"
/// constant true (case ignored); the result is the block's first word.
class CEventCondition : public CEventBase {
 public:
  CEventCondition(const char* prototype, int32_t frameSize) : CEventBase(prototype, frameSize) {}
  CEventCondition(const CEventCondition& other) = default;
  CEventCondition& operator=(const CEventCondition& other) = default;

  bool resolve(String& error) override;
  /// As the base, but 0 binds the constant false.
  void setFunction(uint32_t function) override;
};
