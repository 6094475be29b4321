#pragma once

// CEntity: the root of every object of a level (actors, the global entity,
// cinematic event objects).
//
// An entity takes a handle slot when it is constructed and gives it back when
// it is destroyed (entity_handle.h). Its class is described by a static
// CEntityClassType entry (entity_class.h) that every concrete class returns
// from getClassType; the entry drives creation by class name, the safe cast
// and the editable and replicated property records.
//
// The virtual operations, in slot order: getClassType, getClassSize,
// sendChangedProperties, resetNetHistories, readProperties, writeProperties,
// parseProperty, formatProperty, readUnknownBlock, destructor.
//
// Threads: entities belong to the main thread.

#include <cstdint>

#include "entity/entity_handle.h"

class CEntityClassType;
class CInStream;
class COutStream;
class CReader;
class CWriter;
class String;

/// Called by ~CEntity with the entity that goes, before its handle slot is
/// given back: the script machine installs one so that script references to
/// the entity resolve to nothing afterwards. Null (the default) calls nothing.
using EntityDestroyHook = void (*)(const CEntity* entity);
void setEntityDestroyHook(EntityDestroyHook hook);

/// Bits of the changed-property mask: one per property record of a class.
constexpr int32_t kEntityChangedMaskWords = 4;
constexpr int32_t kEntityChangedMaskBits = kEntityChangedMaskWords * 32;

class CEntity {
 public:
  /// Network role of an entity this machine owns.
  static constexpr uint32_t kNetworkRoleOwner = 0;
  /// Network role of a copy made from a network message; a copy sends no
  /// property packets.
  static constexpr uint32_t kNetworkRoleCopy = 1;

  CEntity(const CEntity&) = delete;
  CEntity& operator=(const CEntity&) = delete;

  /// The class's static registry entry (never null for a concrete class).
  virtual CEntityClassType* getClassType() const = 0;
  /// The object size recorded in the class entry, in bytes.
  virtual uint32_t getClassSize() const;
  /// Sends the changed replicated properties; frameTime in seconds.
  virtual void sendChangedProperties(float frameTime);
  /// Fills every network history with the current values.
  virtual void resetNetHistories();
  /// Reads a property block of tagged property text, the reader positioned
  /// inside the block; stops at the block's end. False with a reason in error.
  virtual bool readProperties(CReader* reader, String& error);
  /// Writes every saved property. False with a reason in error.
  virtual bool writeProperties(CWriter* writer, String& error);
  /// Sets the property whose key equals key (letter case ignored) from its
  /// value text. A key no record has is ignored (true).
  virtual bool parseProperty(const char* key, CInStream* value, String& error);
  /// Writes the value text of the property whose key equals key.
  virtual bool formatProperty(const char* key, COutStream* output, String& error);
  /// Handles a nested block inside a property block; the base skips it.
  virtual bool readUnknownBlock(const char* tag, CReader* reader, String& error);
  /// Returns the handle slot to the free list.
  virtual ~CEntity();

  /// The name in the class entry.
  const char* getClassName() const;

  uint16_t getSlot() const { return m_slot; }
  uint16_t getSerial() const { return m_serial; }
  SEntityHandle getHandle() const { return SEntityHandle(m_slot, m_serial); }

  uint32_t getNetworkRole() const { return m_networkRole; }
  uint32_t getNetworkCopyMark() const { return m_networkCopyMark; }
  /// Marks the entity as a copy made from a network message (role and copy
  /// mark both 1).
  void markAsNetworkCopy();

  /// The changed-property mask: property i is bit (31 - i mod 32) of word
  /// i / 32, so property 0 is the top bit of the first word. An index outside
  /// 0 .. 127 is fatal.
  void setPropertyChanged(int32_t index);
  void clearPropertyChanged(int32_t index);
  bool isPropertyChanged(int32_t index) const;
  const uint32_t* getChangedMask() const { return m_changedMask; }

  /// Gives this entity a slot and a serial; the constructor calls it. Fatal
  /// "Out of handle slots - increase kMaxEntitySlotEntries" when all
  /// kMaxEntitySlotEntries - 1 slots are taken.
  void allocHandleSlot();

  /// Arranges for the next entity constructed to take exactly this handle
  /// (network copies). The slot is taken out of the free list wherever it
  /// stands and put at its head. Answers false, changing nothing, when the
  /// handle's slot is 0 or out of range, its serial is 0, or the slot is in
  /// use.
  static bool setNextHandle(SEntityHandle handle);

  /// Evaluates a class expression (class_expression.h) against the entity's
  /// class chain: true when the result is positive; false for a null entity,
  /// a null text or a syntax error.
  static bool isOfType(const CEntity* entity, const char* expression);

  /// The class entry of CEntity itself: no factory, no parent, current saved
  /// version 1. Every entity class keeps such an entry as s_classType and its
  /// saved-version variable as s_savedVersion.
  static CEntityClassType s_classType;
  static int32_t s_savedVersion;

 protected:
  /// Network role 0, copy mark 0, mask cleared, then allocHandleSlot.
  CEntity();

 private:
  uint32_t m_networkRole = kNetworkRoleOwner;
  uint32_t m_networkCopyMark = 0;
  uint16_t m_slot = 0;    ///< index in the slot table; 0 when none
  uint16_t m_serial = 0;  ///< serial given with the slot
  uint32_t m_changedMask[kEntityChangedMaskWords] = {};
};
