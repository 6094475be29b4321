#pragma once

// The virtual machine's shared state, seen by its own source files only.

#include <cstdint>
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

struct SMirtoNative {
  MirtoNativeFunction function;
  int32_t blockSize;
};

struct SMirtoVMState {
  uint16_t code[kMirtoCodeWords];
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

  SMirtoWindow windows[kMirtoWindowCount];
  int32_t windowCursor;  ///< where the search for a free dynamic window goes on
  int32_t windowsInUse;
  std::unordered_map<const void*, int32_t> windowsByBase;  ///< first window of each base
};

SMirtoVMState& mirtoState();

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

/// The native table's reset and its built-in entries (the String destructor).
void resetMirtoNatives();
/// The thread table's reset.
void resetMirtoThreads();

/// The methods of the built-in String and Vector types (registerBuiltins).
void declareMirtoStringMethods();
void declareMirtoVectorMethods();
