#pragma once

// Local-network sessions: machines on one network find each other, form a
// session of up to 16 hosts and exchange packets. CNetwork keeps the host
// list, the state and the packet handling; CQXONetwork carries it over one
// UDP socket (sys/net) with broadcast discovery.
//
// A session, seen from each side:
//   host:   hostLocalSession (state 6) - answers find requests, takes joins
//           (each newcomer gets one add-player packet per host, its own id
//           last; earlier members get the newcomer's id) - beginSession
//           sends everyone the player ids in host order (state 7).
//   member: findLocalSessions (state 1, a new 8-byte search id) - answers
//           carrying that id fill the found list - joinLocalSession (state
//           4) - the host's begin packet copies the ids (state 5).
//
// Datagrams come from other machines, so nothing they carry is fatal and
// none changes the session unless it fits it: undecodable datagrams are
// dropped and counted; find requests and joins are taken only while hosting
// (state 6, this machine the session host); a join from an address already
// listed, or to a full host list, is refused; answers are taken only while
// searching and with this machine's search id; add-player and begin packets
// only from the session host's address in state 4. Every refusal is
// counted (SSessionDropCounts). Local misuse stays fatal: a 17th host added
// by this machine is "Host list Full".
//
// Addresses are IPv4 in host byte order (127.0.0.1 is 0x7F000001). The
// session is the INetworkEndpoint that packets and replication send through.
//
// Threads: main thread only; packets are handled during poll.

#include <cstdint>

#include "base/core/engine_string.h"
#include "entity/packet.h"
#include "network/session_packets.h"
#include "sys/net/socket.h"

constexpr int32_t kMaxNetHosts = 16;
constexpr int32_t kMaxFoundSessions = 8;
/// Bytes of the block of a found-session entry.
constexpr int32_t kFoundSessionInfoSize = 256;
/// Largest datagram the poll reads.
constexpr int32_t kSessionDatagramSize = 1264;
/// A player id not assigned yet.
constexpr uint32_t kNoPlayerId = 0xFFFFFFFFu;

/// Session states.
enum ENetworkState : int32_t {
  eNetState_Idle = 0,
  eNetState_Searching = 1,
  eNetState_Joined = 4,  ///< waiting for the host's start
  eNetState_MemberStarted = 5,
  eNetState_Hosting = 6,  ///< before the start
  eNetState_HostStarted = 7,
};

class CNetHost {
 public:
  virtual ~CNetHost() = default;
  /// "NetHost".
  virtual String getTypeName() const;

  uint32_t address = 0;  ///< IPv4, host order
  uint32_t playerId = kNoPlayerId;
};

/// One answer to a search.
struct SFoundSession {
  uint8_t info[kFoundSessionInfoSize] = {};  ///< kept zero: nothing fills or reads it
  uint32_t hostAddress = 0;                  ///< the answering host, host order
};

/// Datagrams and packets the session refused, by reason.
struct SSessionDropCounts {
  int32_t undecodable = 0;         ///< no packet could be decoded from the datagram
  int32_t notHosting = 0;          ///< a find request or join while not hosting
  int32_t hostListFull = 0;        ///< a join to a full host list
  int32_t alreadyListed = 0;       ///< a join from an address already in the list
  int32_t notSearching = 0;        ///< an answer while not searching
  int32_t foreignSearchId = 0;     ///< an answer to another machine's search
  int32_t foundListFull = 0;       ///< an answer beyond the 8 found entries
  int32_t notFromSessionHost = 0;  ///< add-player or begin from another address
  int32_t wrongState = 0;          ///< add-player or begin outside state 4
  int32_t total() const {
    return undecodable + notHosting + hostListFull + alreadyListed + notSearching + foreignSearchId + foundListFull +
           notFromSessionHost + wrongState;
  }
};

class CNetwork : public INetworkEndpoint {
 public:
  /// 16 empty hosts, count 0, no session host, state 0.
  CNetwork();
  ~CNetwork() override = default;
  CNetwork(const CNetwork&) = delete;
  CNetwork& operator=(const CNetwork&) = delete;

  /// Registers the six session packets, computes the session token and adds
  /// this machine as host 0 (its id from the player-id counter).
  virtual void init();
  /// Does nothing.
  virtual void shutdown();
  /// Reads and handles every waiting datagram.
  virtual void poll() = 0;
  /// One datagram to address; the bytes sent.
  virtual int32_t sendTo(const uint8_t* buffer, int32_t length, const CNetAddress& address) = 0;
  /// One waiting datagram into buffer with its sender; the bytes read, 0
  /// when none is waiting.
  virtual int32_t receiveFrom(uint8_t* buffer, int32_t length, CNetAddress& address) = 0;
  virtual void hostLocalSession() = 0;
  virtual void findLocalSessions() = 0;
  virtual void joinLocalSession(const SFoundSession& entry) = 0;
  virtual void leaveSession() = 0;
  virtual bool beginSession() = 0;
  /// State 5.
  virtual bool isSessionStarted() = 0;

  // INetworkEndpoint
  using INetworkEndpoint::sendTo;
  uint32_t getSessionToken() const override { return m_sessionToken; }
  int32_t getHostCount() const override { return m_hostCount; }
  /// 0 for an index outside the list.
  uint32_t getHostAddress(int32_t index) const override;
  int32_t getSessionHostIndex() const override { return m_sessionHostIndex; }

  /// Appends a host; id kNoPlayerId takes the next player id. A 17th host
  /// is the fatal error "Host list Full". Answers the new index.
  int32_t addHost(uint32_t address, uint32_t playerId);
  /// Removes the host at index; later hosts move down.
  void removeHost(int32_t index);
  /// The index of the host with that address, -1 when none.
  int32_t findHostIndex(uint32_t address) const;
  const CNetHost& getHost(int32_t index) const { return m_hosts[index]; }
  /// True when this machine is the session host, or while network play is
  /// off (no replication endpoint installed).
  bool isHost() const;

  int32_t getState() const { return m_state; }
  uint32_t getPlayerId(int32_t index) const { return m_playerIds[index]; }
  int32_t getFoundSessionCount() const { return m_foundCount; }
  const SFoundSession& getFoundSession(int32_t index) const { return m_found[index]; }
  const uint8_t* getSearchId() const { return m_searchId; }
  const SSessionDropCounts& getDropCounts() const { return m_drops; }

  // Packet handling (the session packets' onReceive).
  void onFindLocalSession(const CPacket_FindLocalSession& packet);
  void onLocalSessionFound(const CPacket_LocalSessionFound& packet);
  void onJoinLocalSession(const CPacket_JoinLocalSession& packet);
  void onAddPlayer(const CPacket_LocalSessionAddPlayer& packet);
  void onBeginSession(const CPacket_BeginSession& packet);

 protected:
  /// This machine's address for host 0 (host order).
  virtual uint32_t getOwnAddress() const { return 0; }
  /// Draws a new search id: 8 low bytes of the engine's random generator.
  void newSearchId();
  void clearFoundSessions() { m_foundCount = 0; }
  /// True when the packet came from the session host's address.
  bool isFromSessionHost(const CPacket& packet) const;
  /// Decodes one datagram and hands its packet over; counts failures.
  void handleDatagram(const uint8_t* data, int32_t size, const CNetAddress& sender);

  int32_t m_hostCount = 0;
  CNetHost m_hosts[kMaxNetHosts];
  int32_t m_sessionHostIndex = -1;
  int32_t m_state = eNetState_Idle;
  uint32_t m_playerIds[kMaxNetHosts];

  int32_t m_foundCount = 0;
  SFoundSession m_found[kMaxFoundSessions];
  uint8_t m_searchId[kSearchIdSize];
  uint32_t m_sessionToken = 0;
  uint32_t m_nextPlayerId = 1;
  SSessionDropCounts m_drops;
};

/// Where a CQXONetwork binds and discovers.
struct SNetworkSettings {
  uint32_t bindAddress = 0;                       ///< host order; 0 binds every local address
  uint16_t port = kNetworkPort;                   ///< every session datagram's port
  uint32_t discoveryAddress = kBroadcastAddress;  ///< where broadcasts go
};

class CQXONetwork final : public CNetwork {
 public:
  explicit CQXONetwork(const SNetworkSettings& settings = SNetworkSettings());

  /// Takes effect when the socket next opens.
  void setSettings(const SNetworkSettings& settings) { m_settings = settings; }
  const SNetworkSettings& getSettings() const { return m_settings; }

  void poll() override;
  int32_t sendTo(const uint8_t* buffer, int32_t length, const CNetAddress& address) override;
  /// The packet layer's send: the broadcast address goes to the discovery
  /// address and port 12345 to the settings' port.
  bool sendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size) override;
  int32_t receiveFrom(uint8_t* buffer, int32_t length, CNetAddress& address) override;
  /// Opens the socket; state 6, session host index 0.
  void hostLocalSession() override;
  /// Empties the found list, no session host, state 1, opens the socket,
  /// draws a search id and broadcasts a find request.
  void findLocalSessions() override;
  /// Adds the entry's host (once) as the session host and sends it the
  /// join; state 4.
  void joinLocalSession(const SFoundSession& entry) override;
  /// Host count 0 and the socket closed; the state stays.
  void leaveSession() override;
  /// False unless the state is 4 or 6. The session host sends every other
  /// host the player ids in host order and keeps them. State 7; true.
  bool beginSession() override;
  bool isSessionStarted() override { return m_state == eNetState_MemberStarted; }

  bool isSocketOpen() const { return m_socket.isOpen(); }
  /// Datagrams sent since construction.
  int32_t getSentCount() const { return m_sent; }

 protected:
  uint32_t getOwnAddress() const override { return m_settings.bindAddress; }

 private:
  /// A non-blocking UDP socket with broadcast on the settings' address and
  /// port; any failure is the fatal error "Error Creating Socket!".
  void openSocket();

  SNetworkSettings m_settings;
  CSocket m_socket;
  int32_t m_sent = 0;
};
