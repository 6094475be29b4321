/*
 * Turns a received session packet into a call on the session it arrived at, and tells the registry
 * how to build each packet type. A registered factory creates the object, whose onReceive then
 * passes the packet itself to the matching CNetwork handler, so no session state is kept here. The
 * registry learns of these factories only when registerSessionPackets runs.
 */
#include "network/session_packets.h"

#include <cstring>

#include "network/network_session.h"

namespace {

template <typename T>
CPacket* makePacket() {
  return new T();
}

// Session packets act only on a session object; any other endpoint (a test
// double, the replication layer's) ignores them.
CNetwork* asSession(INetworkEndpoint& receiver) { return dynamic_cast<CNetwork*>(&receiver); }

}  // namespace

void CPacket_FindLocalSession::setSearchId(const uint8_t id[kSearchIdSize]) {
  // The array bound in the parameter is not enforced by the language: id is a plain pointer, and
  // eight readable bytes must stand behind it.
  std::memcpy(getPayload(), id, kSearchIdSize);
}

void CPacket_LocalSessionFound::setSearchId(const uint8_t id[kSearchIdSize]) {
  std::memcpy(getPayload(), id, kSearchIdSize);
}

void CPacket_FindLocalSession::onReceive(INetworkEndpoint& receiver) {
  if (CNetwork* session = asSession(receiver)) session->onFindLocalSession(*this);
}

void CPacket_LocalSessionFound::onReceive(INetworkEndpoint& receiver) {
  if (CNetwork* session = asSession(receiver)) session->onLocalSessionFound(*this);
}

void CPacket_JoinLocalSession::onReceive(INetworkEndpoint& receiver) {
  if (CNetwork* session = asSession(receiver)) session->onJoinLocalSession(*this);
}

void CPacket_LocalSessionAddPlayer::onReceive(INetworkEndpoint& receiver) {
  if (CNetwork* session = asSession(receiver)) session->onAddPlayer(*this);
}

void CPacket_BeginSession::onReceive(INetworkEndpoint& receiver) {
  if (CNetwork* session = asSession(receiver)) session->onBeginSession(*this);
}

void registerSessionPackets(CPacketRegistry& registry) {
  registerPacketDescriptor(g_packetDescriptor_FindLocalSession, makePacket<CPacket_FindLocalSession>, registry);
  registerPacketDescriptor(g_packetDescriptor_LocalSessionFound, makePacket<CPacket_LocalSessionFound>, registry);
  registerPacketDescriptor(g_packetDescriptor_JoinLocalSession, makePacket<CPacket_JoinLocalSession>, registry);
  registerPacketDescriptor(g_packetDescriptor_LocalSessionAddPlayer, makePacket<CPacket_LocalSessionAddPlayer>,
                           registry);
  // CPacket_LocalSessionRemovePlayer declares no onReceive of its own, yet it is registered so
  // that the registry can build one.
  registerPacketDescriptor(g_packetDescriptor_LocalSessionRemovePlayer, makePacket<CPacket_LocalSessionRemovePlayer>,
                           registry);
  registerPacketDescriptor(g_packetDescriptor_BeginSession, makePacket<CPacket_BeginSession>, registry);
}
