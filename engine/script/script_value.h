#pragma once

// Script values: every value a Mirto program holds is 32 bits wide, also on a
// 64-bit machine, and none of them is a raw pointer.
//
// Compiled code stores references, String values, function values and the
// results of LEA in 4-byte slots and does arithmetic on them, so the machine
// gives every place a script can reach a 32-bit script address and translates
// at each access:
//
//   script address = window << 16 | offset
//
// The 32-bit space is cut into 65,536 windows of up to 64 KB. Each window
// maps one extent of native memory (base pointer and size); an access of n
// bytes at an address is allowed only when offset + n lies inside its
// window's extent, otherwise it is an invalid pointer. The windows are:
//
//   window 0          never mapped: every address below 65,536 is invalid and
//                     0 is the null reference
//   window 1          the shared 16,384-byte data space: address 0x10000 + data
//                     offset (the "absolute address" of program data)
//   windows 2-19      the stacks of the 18 thread records (4,096 bytes each)
//   windows 20-22     the dest, src1 and src2 operand temporaries
//   windows 23-41     the time slices of the 18 threads and the spare slice
//   windows 48-65535  native globals (MirtoVirtualMachine::declareGlobal) and
//                     native objects handed to scripts
//                     (MirtoVirtualMachine::getObjectRef)
//
// An object reference is the address of byte 0 of its object's window. A
// native turns it back into a pointer only through getObject, which also
// checks the object type the window was registered with, so a script can
// neither forge a pointer nor pass one kind of object where another is
// expected. Objects are registered for as long as they live: their owner
// calls releaseObject when they go, after which old references resolve to
// nothing. Windows of released objects are reused only after every other
// window has been used once, so a stale reference is not soon taken by a new
// object.
//
// Function values: 0 is no function, 1 to 65,536 a code address, and 65,537 +
// i the native function at index i of the table of declared natives; any
// other value above 65,536 is refused as an invalid native function.
//
// String values: the offset of a heap-kind text (FastString) inside the
// string heap area; 0 is the empty text. A value is accepted only when it
// names the text of a live block of the string heap, so a script cannot make
// the machine touch memory outside the string heap. The machine adds and
// drops references on these texts itself, and remembers which place (a byte
// of a stack or of the data space, a place in native memory) holds each
// reference it took: a place gives back exactly the reference it took,
// whatever a script wrote over its bytes since (a plain 32-bit MOV, a String
// stored into an overlapping slot), and what a place still holds goes when
// the place goes (its thread freed, its program unloaded, the machine shut
// down). A copy made with a plain MOV holds no reference of its own: once
// its text goes, the copy names no text (refused as invalid) or whatever
// text the heap puts there next, and every access still lands on a live
// block inside the heap.

#include <cstdint>

#include "base/core/engine_string.h"

/// Windows of the script address space (see above).
constexpr uint32_t kMirtoWindowShift = 16;
constexpr uint32_t kMirtoOffsetMask = 0xFFFF;
constexpr int32_t kMirtoWindowCount = 65536;
/// Largest extent one window maps.
constexpr uint32_t kMirtoMaxWindowSize = 65536;

constexpr int32_t kMirtoDataWindow = 1;
constexpr int32_t kMirtoFirstStackWindow = 2;
constexpr int32_t kMirtoFirstTempWindow = 20;
constexpr int32_t kMirtoFirstSliceWindow = 23;
constexpr int32_t kMirtoFirstDynamicWindow = 48;

/// Script address of byte 0 of a window.
constexpr uint32_t mirtoWindowAddress(int32_t window) { return static_cast<uint32_t>(window) << kMirtoWindowShift; }

/// Absolute address of data-space offset 0.
constexpr uint32_t kMirtoDataSpaceAddress = mirtoWindowAddress(kMirtoDataWindow);

/// Function values: code addresses are 1 to kMirtoMaxCodeFunction; the native
/// at table index i has the value kMirtoNativeFunctionBase + i.
constexpr uint32_t kMirtoMaxCodeFunction = 65536;
constexpr uint32_t kMirtoNativeFunctionBase = 65537;

/// The kind of a native object handed to scripts. One static instance per
/// kind; windows remember the instance they were registered with, and
/// getObject compares instances. isA answers the CAST operation: whether the
/// object's class, or one of its ancestors, has the given class-name hash
/// (null: no cast succeeds). Entities register under one type whose isA asks
/// the class registry.
struct SMirtoObjectType {
  const char* name;
  bool (*isA)(const void* object, uint32_t classHash);
};

/// A String that holds one reference on a script String value's text. Used
/// by the machine and by natives to read and build String values.
class CMirtoString : public String {
 public:
  /// The empty heap-kind text.
  CMirtoString();
  /// Shares the heap text of a String value that isValidValue accepted.
  explicit CMirtoString(uint32_t value);
  /// Shares a heap-kind string or copies any other into the string heap.
  explicit CMirtoString(const String& other);
  using String::operator=;

  /// True when value is 0 or the text offset of a live string-heap block.
  static bool isValidValue(uint32_t value);
  /// The text of a valid value (the empty text for any invalid one).
  static const char* textOf(uint32_t value);
  /// The value of this String's text (0 for the empty text).
  uint32_t value() const;

  /// Stores this text into a String slot: takes a reference for the slot and
  /// drops the one the slot held before (the operand temporaries hold none).
  void storeInto(uint8_t* slot) const;
  /// Drops the reference the slot holds and makes it the empty text.
  static void clearSlot(uint8_t* slot);
};
