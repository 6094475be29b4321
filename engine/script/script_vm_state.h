#pragma once

// The virtual machine's shared state, seen by its own source files only.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "script/script_vm.h"

/// One window of the script address space (script_value.h).
struct SMirtoWindow {
  uint8_t* base;                 ///< null when the window is free
  uint32_t size;                 ///< bytes reachable, at most kMirtoMaxWindowSize
  const SMirtoObjectType* type;  ///< null for plain memory
  int32_t owner;                 ///< program index whose global made it; -1 engine
  int32_t nextSameBase;          ///< next window with the same base; -1 at the end
};

/// One instruction as the interpreter runs it: the code words at one code
/// address decoded once (modes, operand values, the window of an absolute
/// data operand), so that a run does not take the words apart again.
/// Entries are filled on first use and forgotten whenever the words under
/// them change (invalidateMirtoCode).
struct SMirtoDecoded {
  int32_t arg[3];    ///< constant value, stack offset, absolute address or data offset, by kind
  int16_t disp[3];   ///< displacement of a pointer operand (mode 7)
  uint8_t op;        ///< operation number; kMirtoNotDecoded or kMirtoPastCodeEnd
  uint8_t length;    ///< words the instruction takes
  uint8_t kind[3];   ///< SMirtoOperandKind of dest, src1, src2
  uint8_t absolute;  ///< bit i set when operand i has mode 5; kMirtoDecodedFast
  /// Short path only: the frame pointers for which every stack operand lies
  /// inside the stack, fpLow to fpLow + fpSpan (one unsigned comparison).
  int32_t fpLow;
  uint32_t fpSpan;
  /// Short path only: where each operand lies from the start of its kind's
  /// memory (the decoded table for a constant, which is read from arg, the
  /// frame for a stack slot, the data space for a data-space place).
  int32_t place[3];
  int32_t padding;  ///< to 48 bytes, so that an entry is found with a shift and an add
};
static_assert(sizeof(SMirtoDecoded) == 48, "decoded instructions stay small");

constexpr uint8_t kMirtoNotDecoded = 0xFF;
/// Bit of SMirtoDecoded::absolute: a simple operation whose operands are
/// constants, stack slots or data-space places only (the interpreter's
/// short path).
constexpr uint8_t kMirtoDecodedFast = 0x80;
/// An instruction whose further words would lie past the code space.
constexpr uint8_t kMirtoPastCodeEnd = 0xFE;

struct SMirtoNative {
  MirtoNativeFunction function;
  int32_t blockSize;
  std::string signature;  ///< for listings; empty for the built-in String destructor
};

struct SMirtoVMState {
  uint16_t code[kMirtoCodeWords];
  SMirtoDecoded decoded[kMirtoCodeWords];
  alignas(16) uint8_t data[kMirtoDataSpaceSize];
  CRemHeap codeHeap;
  CRemHeap dataHeap;

  MirtoProgram* programs[kMirtoMaxPrograms];
  int32_t programCount;

  SMirtoExport exports[MIRTO_MAX_EXPORTS];
  int32_t exportCount;
  SPersistentVariable persistent[MIRTO_MAX_SPECIAL_VARIABLES];
  int32_t persistentCount;

  SMirtoNative natives[kMirtoMaxNatives];
  int32_t nativeCount;
  int32_t nativeErrorCode;
  String* nativeErrorText;  ///< heap kind; built on first use

  SMirtoThread threads[kMirtoMaxThreads];
  int32_t currentThread;
  int32_t nextHandle;
  float frameStep;
  float spareSlice;
  uint32_t timeSliceRef;  ///< value of the global "@float gTimeSlice"
  float hugeFloat;        ///< value of the global "float kHugeFloat"

  /// Operand temporaries of dest, src1 and src2 (modes 0, 1, 2 and 4).
  alignas(16) uint8_t temps[3][16];

  /// The String references the machine holds, by the place that holds them
  /// (script_value.cpp): per byte position of each stack and of the data
  /// space the value it took a reference on (0 none), and a map for places
  /// in native memory. A place gives back exactly the reference it took,
  /// whatever a script has written over its bytes since, and the references
  /// of a place go when the place goes (a thread freed, a program unloaded).
  uint32_t stackStringRefs[kMirtoMaxThreads][kMirtoStackSize + kMirtoStackSlack];
  int32_t stackStringRefCount[kMirtoMaxThreads];
  uint32_t dataStringRefs[kMirtoDataSpaceSize];
  std::unordered_map<const uint8_t*, uint32_t> nativeStringRefs;

  SMirtoWindow windows[kMirtoWindowCount];
  int32_t windowCursor;  ///< where the search for a free dynamic window goes on
  int32_t windowsInUse;
  std::unordered_map<const void*, int32_t> windowsByBase;  ///< first window of each base
};

SMirtoVMState& mirtoState();

/// Forgets the decoded instructions that read any of count code words from
/// first on. Every writer of the code space calls it.
void invalidateMirtoCode(int32_t first, int32_t count);

/// Address-space set-up of initVM: every window free, then the fixed ones.
void resetMirtoAddressSpace();
/// Maps a window (fixed windows at start-up, dynamic ones on demand).
void mapMirtoWindow(int32_t window, void* base, uint32_t size, const SMirtoObjectType* type, int32_t owner);
/// A free dynamic window mapped to base; fatal when none is left.
int32_t allocMirtoWindow(void* base, uint32_t size, const SMirtoObjectType* type, int32_t owner);
void freeMirtoWindow(int32_t window);
/// The dynamic window registered at base with exactly that type, or -1.
int32_t findMirtoWindow(const void* base, const SMirtoObjectType* type);
/// Frees every dynamic window that a program's globals made.
void releaseMirtoProgramWindows(int32_t owner);

/// Gives back every String reference held by places in a thread's stack,
/// in the data bytes [first, first + count), or (releaseAllMirtoStrings)
/// anywhere.
void releaseMirtoStackStrings(int32_t slot);
void releaseMirtoDataStrings(int32_t first, int32_t count);
void releaseAllMirtoStrings();

/// The native table's reset and its built-in entries (the String destructor).
void resetMirtoNatives();
/// The thread table's reset.
void resetMirtoThreads();

/// The methods of the built-in String and Vector types (registerBuiltins).
void declareMirtoStringMethods();
void declareMirtoVectorMethods();
