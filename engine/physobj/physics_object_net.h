#pragma once

// The three packets that mirror physics-object damage on the other machines
// of a session (version 1, guaranteed):
//   die        (4 bytes):   0 u16 entity slot, 2 u16 entity serial
//   gibObject  (4 bytes):   the same
//   update     (156 bytes): 0 u16 slot; 2 u16 serial; 4 i16 count (<= 24);
//                           6 24 x u16 chunk alive flags; 54 2 bytes padding;
//                           56 24 x f32 chunk health; 152 u8 recompute-mass
//                           flag; 153 3 bytes padding
// Only the session host sends them; see physics_object_net.cpp for what a
// receiver refuses.

#include <cstdint>

#include "entity/entity_handle.h"
#include "entity/packet.h"
#include "entity/startup_registrations.h"

/// Received packets dropped, by reason.
struct SPhysicsObjectPacketDropCounts {
  int32_t badSize = 0;
  int32_t notFromSessionHost = 0;  ///< also: no session on this machine
  int32_t noObject = 0;            ///< the handle names no live physics object
  int32_t total() const { return badSize + notFromSessionHost + noObject; }
};
const SPhysicsObjectPacketDropCounts& getPhysicsObjectPacketDropCounts();
void resetPhysicsObjectPacketDropCounts();

/// The entity handle at the front of every payload.
class CPhysicsObjectHandlePacket : public CPacket {
 public:
  void setHandle(SEntityHandle handle);
  SEntityHandle getHandle() const;

 protected:
  using CPacket::CPacket;
};

class CPacket_CPhysicsObjectBase_die final : public CPhysicsObjectHandlePacket {
 public:
  static constexpr uint32_t kPayloadSize = 4;
  CPacket_CPhysicsObjectBase_die() : CPhysicsObjectHandlePacket(g_packetDescriptor_PhysicsObjectDie) {}
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_PhysicsObjectDie; }
  void onReceive(INetworkEndpoint& receiver) override;
};

class CPacket_CPhysicsObjectBase_gibObject final : public CPhysicsObjectHandlePacket {
 public:
  static constexpr uint32_t kPayloadSize = 4;
  CPacket_CPhysicsObjectBase_gibObject() : CPhysicsObjectHandlePacket(g_packetDescriptor_PhysicsObjectGibObject) {}
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_PhysicsObjectGibObject; }
  void onReceive(INetworkEndpoint& receiver) override;
};

class CPacket_CPhysicsObjectBase_update final : public CPhysicsObjectHandlePacket {
 public:
  static constexpr uint32_t kPayloadSize = 156;
  static constexpr int32_t kMaxChunks = 24;
  CPacket_CPhysicsObjectBase_update() : CPhysicsObjectHandlePacket(g_packetDescriptor_PhysicsObjectUpdate) {}
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_PhysicsObjectUpdate; }
  void onReceive(INetworkEndpoint& receiver) override;

  void setCount(int16_t count);
  int16_t getCount() const;
  void setAlive(int32_t index, uint16_t alive);
  uint16_t getAlive(int32_t index) const;
  void setHealth(int32_t index, float health);
  float getHealth(int32_t index) const;
  void setRecomputeMass(bool flag);
  bool getRecomputeMass() const;
};
