#pragma once

// Object-factory sync: when the session host creates a physics object from a
// physics-object definition, the other machines create the same object with
// the same entity handle, so that later property packets address it. The
// packet carries the handle, the class, the definition (set index in the
// definition index, index in the set), the placement and the owning actor.
//
// Payload (44 bytes, little-endian; version 1, flags 2):
//   0  u16  count (1)
//   2  u16  slot, u16 serial of the object's handle
//   6  u16  reserved (0)
//   8  u32  the class-name hash (hashEntityClassName) of the object's class
//  12  u16  index of the definition's set in the definition index
//  14  u16  index of the definition in its set
//  16  3 f32 position (feet)
//  28  3 f32 orientation: pitch, yaw, roll (radians)
//  40  u16  slot, u16 serial of the owning actor ({0, 0} for none)
//
// Like all replication it runs only while network play is on (a replication
// endpoint is installed, property_members.h). The packet class is not entered
// in the packet registry, so the session poll of this system cannot decode
// it; its receiving side is complete nonetheless and checks what it is
// handed, since the bytes come from another machine: it takes packets only
// from the session host, only for a registered physics-object class, only
// with a definition that exists and only when the carried slot is free here.
// Anything else is dropped and counted (SObjectFactorySyncDropCounts).
//
// The physics objects and their definition index belong to the collision and
// physical-objects code, which installs IPhysicsObjectFactoryHooks; without
// hooks nothing is sent and everything received is dropped.
//
// Threads: main thread only (packets are applied during the session poll).

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"
#include "entity/packet.h"
#include "entity/startup_registrations.h"

class CActorBase;

/// Set while a sync packet is being applied (the physics-object code tests it).
extern uint8_t g_objectFactoryReceiving;

/// What the sync needs of the physics objects and their definition index.
class IPhysicsObjectFactoryHooks {
 public:
  /// Sets in the definition index (at most 256).
  virtual int32_t getDefinitionSetCount() = 0;
  /// The set at index, null when the index holds none there.
  virtual const void* getDefinitionSet(int32_t setIndex) = 0;
  /// Definitions in the set at index.
  virtual int32_t getDefinitionCount(int32_t setIndex) = 0;
  /// The set of the object's definition (null when it has none) and the
  /// definition's position in that set's array.
  virtual const void* getObjectDefinitionSet(const CActorBase& object) = 0;
  virtual int32_t getObjectDefinitionIndex(const CActorBase& object) = 0;
  /// Clears the object's model name text and sets its definition.
  virtual void setObjectDefinition(CActorBase& object, int32_t setIndex, int32_t definitionIndex) = 0;
  /// The owner the physics-object set-up reads; null clears it.
  virtual void setCreateOwner(CActorBase* owner) = 0;
  virtual void wakeUp(CActorBase& object) = 0;
  virtual void refreshPartStates(CActorBase& object) = 0;
  virtual void recomputeMass(CActorBase& object) = 0;

 protected:
  ~IPhysicsObjectFactoryHooks() = default;
};

/// Installs the hooks (not owned); null removes them.
void setPhysicsObjectFactoryHooks(IPhysicsObjectFactoryHooks* hooks);
IPhysicsObjectFactoryHooks* getPhysicsObjectFactoryHooks();

/// The index of a definition set in the definition index; a set that is not
/// in the index is the fatal error "Invalid pointer".
int32_t findDefinitionSetIndex(IPhysicsObjectFactoryHooks& hooks, const void* set);

/// Received sync packets dropped, by reason.
struct SObjectFactorySyncDropCounts {
  int32_t notFromSessionHost = 0;
  int32_t badCount = 0;          ///< a count other than 1
  int32_t notPhysicsObject = 0;  ///< no concrete physics-object class with that hash
  int32_t badDefinition = 0;     ///< the set or the definition does not exist here
  int32_t slotInUse = 0;         ///< the carried handle cannot be given here
  int32_t notCreated = 0;        ///< the class made no actor, or no hooks installed
  int32_t total() const {
    return notFromSessionHost + badCount + notPhysicsObject + badDefinition + slotInUse + notCreated;
  }
};
const SObjectFactorySyncDropCounts& getObjectFactorySyncDropCounts();
void resetObjectFactorySyncDropCounts();

class CPacket_ObjectFactorySync final : public CPacket {
 public:
  static constexpr int32_t kPayloadSize = 44;

  CPacket_ObjectFactorySync() : CPacket(g_packetDescriptor_ObjectFactorySync) {}
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_ObjectFactorySync; }

  /// Records the object (created from its definition, owned by owner or
  /// none) and sends the packet to every other host at once. Nothing happens
  /// unless network play is on, a level's frame loop is running and this
  /// machine is the session host. A staging record that already holds an
  /// object is the fatal error "Too many objects".
  static void addObject(CActorBase* object, CActorBase* owner);

  /// Creates the carried object on this machine (see the file comment).
  void onReceive(INetworkEndpoint& receiver) override;

  /// Fills the payload for one object.
  void setObject(SEntityHandle handle, uint32_t classHash, uint16_t setIndex, uint16_t definitionIndex,
                 const CVector& position, const CEulerAngles& orientation, SEntityHandle owner);
  void setCount(uint16_t count) { writeU16(0, count); }
  uint16_t getCount() const { return readU16(0); }
  SEntityHandle getHandle() const { return SEntityHandle(readU16(2), readU16(4)); }
  uint32_t getClassHash() const { return readU32(8); }
  uint16_t getSetIndex() const { return readU16(12); }
  uint16_t getDefinitionIndex() const { return readU16(14); }
  CVector getPosition() const;
  CEulerAngles getOrientation() const;
  SEntityHandle getOwner() const { return SEntityHandle(readU16(40), readU16(42)); }

  /// Enters the class in a registry; the game does not (see the file
  /// comment): for tests and tools that decode sync datagrams.
  static void registerClass(CPacketRegistry& registry);

 private:
  float readF32(int32_t offset) const;
  void writeF32(int32_t offset, float value);
};

/// Sets up a physics object from definition (set, index) at the placement
/// with owner (or none): definition, registration with the game, placement,
/// set-up with the owner current, flag 0x40, wake-up, and with an owner the
/// part states and mass. A missing set is the fatal error "NULL pointer", a
/// missing definition "Definition not found".
void initPhysicsObjectFromDefinition(IPhysicsObjectFactoryHooks& hooks, CActorBase& object, int32_t setIndex,
                                     int32_t definitionIndex, const CVector& position, const CEulerAngles& orientation,
                                     CActorBase* owner);
