/*
 * Runs local-network sessions: the host list, the session state and the handling of each session
 * packet, carried over one UDP socket. poll reads datagrams and passes them to handleDatagram,
 * which has them decoded; the packets then reach the on... handlers. Each handler checks state and
 * sender before it changes anything, and counts what it refuses in m_drops. init has to come
 * first, because index 0 of the host list stands for this machine, and a session host index of 0
 * therefore means that this machine is hosting.
 */
#include "network/network_session.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/math/random.h"
#include "entity/property_members.h"

namespace {

// A flood of datagrams must not hold the frame: the rest wait for the next
// poll.
constexpr int32_t kMaxDatagramsPerPoll = 4096;

}  // namespace

String CNetHost::getTypeName() const { return String("NetHost"); }

CNetwork::CNetwork() {
  for (uint32_t& id : m_playerIds) id = kNoPlayerId;
  std::memset(m_searchId, 0xFF, sizeof(m_searchId));
}

void CNetwork::init() {
  registerSessionPackets(g_packetRegistry);
  // Machines accept each other's session packets only when they run the
  // same build.
  m_sessionToken = hashString(__DATE__ " " __TIME__, 0);
  // The list is still empty, so this machine lands at index 0 and takes player id 1, the counter's
  // first value.
  addHost(getOwnAddress(), kNoPlayerId);
}

void CNetwork::shutdown() {}

uint32_t CNetwork::getHostAddress(int32_t index) const {
  if (index < 0 || index >= m_hostCount) return 0;
  return m_hosts[index].address;
}

int32_t CNetwork::addHost(uint32_t address, uint32_t playerId) {
  if (m_hostCount >= kMaxNetHosts) {
    FATAL_ERROR("Host list Full");
    return -1;
  }
  CNetHost& host = m_hosts[m_hostCount];
  host.address = address;
  // Only an unassigned id draws from the counter, and removing a host does not give its id back.
  // After init, the first machine to join gets index 1 and id 2.
  host.playerId = playerId == kNoPlayerId ? m_nextPlayerId++ : playerId;
  return m_hostCount++;
}

void CNetwork::removeHost(int32_t index) {
  if (index < 0 || index >= m_hostCount) return;
  // Closes the gap and keeps the order: removing index 1 of 4 moves 2 to 1 and 3 to 2, then clears
  // slot 3. An index remembered from before may name another host afterwards.
  for (int32_t i = index; i + 1 < m_hostCount; ++i) {
    m_hosts[i].address = m_hosts[i + 1].address;
    m_hosts[i].playerId = m_hosts[i + 1].playerId;
  }
  --m_hostCount;
  m_hosts[m_hostCount].address = 0;
  m_hosts[m_hostCount].playerId = kNoPlayerId;
}

int32_t CNetwork::findHostIndex(uint32_t address) const {
  for (int32_t i = 0; i < m_hostCount; ++i) {
    if (m_hosts[i].address == address) return i;
  }
  return -1;
}

bool CNetwork::isHost() const { return m_sessionHostIndex == 0 || getEntityReplicationEndpoint() == nullptr; }

void CNetwork::newSearchId() {
  for (uint8_t& byte : m_searchId) byte = static_cast<uint8_t>(randomStep() & 0xFF);
}

bool CNetwork::isFromSessionHost(const CPacket& packet) const {
  // The index is -1 until a session is hosted or joined, and must not reach the array. Only the
  // address is compared below, not the port.
  if (m_sessionHostIndex < 0 || m_sessionHostIndex >= m_hostCount) return false;
  return packet.getSenderAddress() == m_hosts[m_sessionHostIndex].address;
}

void CNetwork::handleDatagram(const uint8_t* data, int32_t size, const CNetAddress& sender) {
  // The sender's address is passed in host order, the form in which the host list and the found
  // list store and compare addresses.
  if (!receiveDatagram(*this, data, size, sender.getAddress().getHostOrder(), sender.getPort(), g_packetRegistry))
    ++m_drops.undecodable;
}

// A hosting machine is the only one that answers, whatever network play's
// switch says: otherwise every idle machine would answer every search.
void CNetwork::onFindLocalSession(const CPacket_FindLocalSession& packet) {
  if (m_state != eNetState_Hosting || m_sessionHostIndex != 0) {
    ++m_drops.notHosting;
    return;
  }
  CPacket_LocalSessionFound answer;
  // The searcher's id is echoed because the answer is broadcast: other searching machines receive
  // it too, and onLocalSessionFound keeps only answers that carry its own id.
  answer.setSearchId(packet.getSearchId());
  sendBroadcast(*this, answer);
}

void CNetwork::onLocalSessionFound(const CPacket_LocalSessionFound& packet) {
  if (m_state != eNetState_Searching) {
    ++m_drops.notSearching;
    return;
  }
  if (std::memcmp(packet.getSearchId(), m_searchId, kSearchIdSize) != 0) {
    ++m_drops.foreignSearchId;
    return;
  }
  // A host that answers twice is ignored without being counted. This comes before the capacity
  // test, so a repeat does not count as foundListFull either.
  for (int32_t i = 0; i < m_foundCount; ++i) {
    if (m_found[i].hostAddress == packet.getSenderAddress()) return;
  }
  if (m_foundCount >= kMaxFoundSessions) {
    ++m_drops.foundListFull;
    return;
  }
  SFoundSession& entry = m_found[m_foundCount++];
  // clearFoundSessions resets only the count, so a reused slot still holds its earlier contents.
  std::memset(entry.info, 0, sizeof(entry.info));
  entry.hostAddress = packet.getSenderAddress();
}

void CNetwork::onJoinLocalSession(const CPacket_JoinLocalSession& packet) {
  if (m_state != eNetState_Hosting || m_sessionHostIndex != 0) {
    ++m_drops.notHosting;
    return;
  }
  const uint32_t address = packet.getSenderAddress();
  // A join that arrives twice from one address would otherwise take a second slot and a second
  // player id.
  if (findHostIndex(address) >= 0) {
    ++m_drops.alreadyListed;
    return;
  }
  // Tested here because addHost treats a full list as a fatal error, which a packet from another
  // machine must not trigger.
  if (m_hostCount >= kMaxNetHosts) {
    ++m_drops.hostListFull;
    return;
  }
  // Added before the loop, so that the newcomer's own id is part of the burst. With ids 1 and 2
  // listed, the newcomer gets id 3 and is sent 1, 2, 3; the member at index 1 is then sent 3.
  const int32_t newcomer = addHost(address, kNoPlayerId);
  // The newcomer learns every host's id in host order, its own last.
  for (int32_t i = 0; i < m_hostCount; ++i) {
    CPacket_LocalSessionAddPlayer add;
    add.setPlayerId(m_hosts[i].playerId);
    sendToHost(*this, add, newcomer);
  }
  CPacket_LocalSessionAddPlayer announce;
  announce.setPlayerId(m_hosts[newcomer].playerId);
  // Starts at 1 because index 0 is this machine. The newcomer is skipped, having had its id in the
  // burst.
  for (int32_t i = 1; i < m_hostCount; ++i) {
    if (i != newcomer) sendToHost(*this, announce, i);
  }
}

void CNetwork::onAddPlayer(const CPacket_LocalSessionAddPlayer& packet) {
  if (!isFromSessionHost(packet)) {
    ++m_drops.notFromSessionHost;
    return;
  }
  if (m_state != eNetState_Joined) {
    ++m_drops.wrongState;
    return;
  }
  // Each announcement names host 0: the burst a newcomer receives ends with
  // its own id. Members keep no further record of later newcomers; the begin
  // packet brings everyone's ids.
  if (m_hostCount == 0) {
    addHost(0, packet.getPlayerId());
  } else {
    m_hosts[0].playerId = packet.getPlayerId();
  }
}

void CNetwork::onBeginSession(const CPacket_BeginSession& packet) {
  // The second test refuses a begin packet while this machine is itself the session host.
  if (!isFromSessionHost(packet) || m_sessionHostIndex == 0) {
    ++m_drops.notFromSessionHost;
    return;
  }
  if (m_state != eNetState_Joined) {
    ++m_drops.wrongState;
    return;
  }
  for (int32_t i = 0; i < m_hostCount && i < kBeginSessionIdCount; ++i) m_playerIds[i] = packet.getPlayerId(i);
  // Leaving the joined state means that a repeated begin packet is counted as wrongState and
  // changes nothing.
  m_state = eNetState_MemberStarted;
}

// ---------------------------------------------------------------- CQXONetwork

CQXONetwork::CQXONetwork(const SNetworkSettings& settings) : m_settings(settings) {}

void CQXONetwork::openSocket() {
  // The steps stop at the first failure. Non-blocking mode is needed because poll reads until
  // nothing is waiting, and broadcast because searches and their answers are sent that way.
  if (!m_socket.createUdp() || !m_socket.bind(m_settings.port, m_settings.bindAddress) ||
      !m_socket.setBlocking(false) || !m_socket.setBroadcast(true)) {
    m_socket.close();
    FATAL_ERROR("Error Creating Socket!");
  }
}

void CQXONetwork::poll() {
  if (!m_socket.isOpen()) return;
  uint8_t buffer[kSessionDatagramSize];
  // The socket is tested again on each pass, so closing it while a datagram is handled ends the
  // loop. Empty datagrams count towards the limit as well.
  for (int32_t i = 0; i < kMaxDatagramsPerPoll && m_socket.isOpen(); ++i) {
    CNetAddress sender;
    const int32_t got = receiveFrom(buffer, kSessionDatagramSize, sender);
    if (got == -2) {
      // An empty datagram: nothing to decode, and more may be waiting.
      ++m_drops.undecodable;
      continue;
    }
    if (got <= 0) return;
    handleDatagram(buffer, got, sender);
  }
}

int32_t CQXONetwork::sendTo(const uint8_t* buffer, int32_t length, const CNetAddress& address) {
  const int32_t sent = m_socket.send(buffer, length, &address);
  if (sent > 0) ++m_sent;
  return sent;
}

bool CQXONetwork::sendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size) {
  // Callers pass the fixed broadcast address and port, and the settings redirect them here. Any
  // other address or port goes through unchanged.
  if (address == kBroadcastAddress) address = m_settings.discoveryAddress;
  if (port == kNetworkPort) port = m_settings.port;
  CIPAddress ip;
  ip.setHostOrder(address);
  // A send that moves fewer bytes than asked counts as a failure.
  return sendTo(data, size, CNetAddress(ip, port)) == size;
}

int32_t CQXONetwork::receiveFrom(uint8_t* buffer, int32_t length, CNetAddress& address) {
  return m_socket.receive(buffer, length, &address);
}

void CQXONetwork::hostLocalSession() {
  openSocket();
  m_state = eNetState_Hosting;
  // The find and join handlers require both the hosting state and index 0.
  m_sessionHostIndex = 0;
}

void CQXONetwork::findLocalSessions() {
  clearFoundSessions();
  m_sessionHostIndex = -1;
  m_state = eNetState_Searching;
  openSocket();
  // A new id for each search makes late answers to an earlier one fail the comparison in
  // onLocalSessionFound. It has to be drawn before the packet copies it.
  newSearchId();
  CPacket_FindLocalSession find;
  find.setSearchId(m_searchId);
  sendBroadcast(*this, find);
}

// The join goes to the chosen host alone: a broadcast join would also be
// taken by any other host on the network.
void CQXONetwork::joinLocalSession(const SFoundSession& entry) {
  // Joining the same host again reuses its entry instead of adding a duplicate.
  int32_t index = findHostIndex(entry.hostAddress);
  if (index < 0) index = addHost(entry.hostAddress, kNoPlayerId);
  // Set before the send, since sendToSessionHost gets no address and has only this network to find
  // the host by.
  m_sessionHostIndex = index;
  CPacket_JoinLocalSession join;
  sendToSessionHost(*this, join);
  m_state = eNetState_Joined;
}

void CQXONetwork::leaveSession() {
  m_hostCount = 0;
  m_socket.close();
}

bool CQXONetwork::beginSession() {
  if (m_state != eNetState_Joined && m_state != eNetState_Hosting) return false;
  if (m_sessionHostIndex == 0) {
    CPacket_BeginSession begin;
    for (int32_t i = 0; i < kBeginSessionIdCount; ++i) {
      // Slots past the host count carry kNoPlayerId: two hosts with ids 1 and 2 give 1, 2 and then
      // only unassigned ids.
      const uint32_t id = i < m_hostCount ? m_hosts[i].playerId : kNoPlayerId;
      begin.setPlayerId(i, id);
      // The host stores the list itself, because onBeginSession refuses the packet on the hosting
      // machine.
      m_playerIds[i] = id;
    }
    CPacket::sendToAllHosts(*this, begin);
  }
  m_state = eNetState_HostStarted;
  return true;
}
