#pragma once

// The six packets of local-network sessions. Each hands what it carries to
// the CNetwork it arrived on (network_session.h), which decides what the
// packet may change; on any other endpoint a session packet does nothing.
//
// Payloads, little-endian:
//   CPacket_FindLocalSession          8-byte search id          version 1, flags 4
//   CPacket_LocalSessionFound         the search id echoed      version 1, flags 4
//   CPacket_JoinLocalSession          nothing                   version 1, flags 4
//   CPacket_LocalSessionAddPlayer     u32 player id             version 1, flags 2
//   CPacket_LocalSessionRemovePlayer  u32 player id (no effect) version 1, flags 2
//   CPacket_BeginSession              16 u32 player ids         version 1, flags 2
//
// The descriptors are the start-up registrations' (startup_registrations.h).
//
// Threads: main thread only.

#include <cstdint>

#include "entity/packet.h"
#include "entity/startup_registrations.h"

/// Bytes of a search id.
constexpr int32_t kSearchIdSize = 8;
/// Player ids a begin packet carries (one per possible host).
constexpr int32_t kBeginSessionIdCount = 16;

class CPacket_FindLocalSession final : public CPacket {
 public:
  CPacket_FindLocalSession() : CPacket(g_packetDescriptor_FindLocalSession) {}
  void onReceive(INetworkEndpoint& receiver) override;
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_FindLocalSession; }
  void setSearchId(const uint8_t id[kSearchIdSize]);
  const uint8_t* getSearchId() const { return getPayload(); }
};

class CPacket_LocalSessionFound final : public CPacket {
 public:
  CPacket_LocalSessionFound() : CPacket(g_packetDescriptor_LocalSessionFound) {}
  void onReceive(INetworkEndpoint& receiver) override;
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_LocalSessionFound; }
  void setSearchId(const uint8_t id[kSearchIdSize]);
  const uint8_t* getSearchId() const { return getPayload(); }
};

class CPacket_JoinLocalSession final : public CPacket {
 public:
  CPacket_JoinLocalSession() : CPacket(g_packetDescriptor_JoinLocalSession) {}
  void onReceive(INetworkEndpoint& receiver) override;
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_JoinLocalSession; }
};

class CPacket_LocalSessionAddPlayer final : public CPacket {
 public:
  CPacket_LocalSessionAddPlayer() : CPacket(g_packetDescriptor_LocalSessionAddPlayer) {}
  void onReceive(INetworkEndpoint& receiver) override;
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_LocalSessionAddPlayer; }
  void setPlayerId(uint32_t id) { writeU32(0, id); }
  uint32_t getPlayerId() const { return readU32(0); }
};

class CPacket_LocalSessionRemovePlayer final : public CPacket {
 public:
  CPacket_LocalSessionRemovePlayer() : CPacket(g_packetDescriptor_LocalSessionRemovePlayer) {}
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_LocalSessionRemovePlayer; }
  void setPlayerId(uint32_t id) { writeU32(0, id); }
  uint32_t getPlayerId() const { return readU32(0); }
};

class CPacket_BeginSession final : public CPacket {
 public:
  CPacket_BeginSession() : CPacket(g_packetDescriptor_BeginSession) {}
  void onReceive(INetworkEndpoint& receiver) override;
  const SPacketDescriptor& getDescriptor() const override { return g_packetDescriptor_BeginSession; }
  /// index 0 to 15.
  void setPlayerId(int32_t index, uint32_t id) { writeU32(index * 4, id); }
  uint32_t getPlayerId(int32_t index) const { return readU32(index * 4); }
};

/// Enters the six descriptors in the registry (descriptors already there
/// are left alone).
void registerSessionPackets(CPacketRegistry& registry = g_packetRegistry);
