#pragma once

// Entity handles: how entities refer to one another without owning pointers.
//
// Every live entity holds one slot of a process-wide table of
// kMaxEntitySlotEntries words, and a 16-bit serial handed out with the slot.
// A handle is the pair {slot, serial}; it resolves to the entity only while
// that entity still holds the slot with that serial, so a handle to a
// destroyed entity resolves to nothing even after its slot has been reused
// (unless the serial counter has come round to the same value again: the
// counter has 65535 values, 1 to 65535, and skips 0 when it wraps).
//
// Slot 0 is never given out, so {0, 0} is the null handle and at most
// kMaxEntitySlotEntries - 1 entities live at once. Released slots are reused
// last-released first.
//
// Threads: the table has no lock; it belongs to the main thread.

#include <cstdint>

class CEntity;

/// Words of the slot table, slot 0 included.
constexpr int32_t kMaxEntitySlotEntries = 8000;

/// A weak reference to an entity: never owns it. Copy, clear and compare are
/// plain value operations.
struct SEntityHandle {
  uint16_t slot = 0;    ///< 1 .. kMaxEntitySlotEntries - 1; 0 for none
  uint16_t serial = 0;  ///< 1 .. 65535; 0 for none

  constexpr SEntityHandle() = default;
  constexpr SEntityHandle(uint16_t slotIndex, uint16_t serialNumber) : slot(slotIndex), serial(serialNumber) {}
  /// The entity's slot and serial; the null handle for a null entity.
  explicit SEntityHandle(const CEntity* entity);

  /// The entity the handle names; null when the slot is 0 or out of range,
  /// the serial is 0, the slot is free, or its entity has another serial.
  CEntity* get() const;

  void clear() {
    slot = 0;
    serial = 0;
  }
  bool isNull() const { return slot == 0 && serial == 0; }
  bool operator==(const SEntityHandle& other) const = default;
};

// Handles travel in network packets as two u16 fields.
static_assert(sizeof(SEntityHandle) == 4, "SEntityHandle is stored as {u16 slot, u16 serial}");

/// Number of live entities holding a slot (for memory reports and tests).
int32_t getEntityHandleCount();
