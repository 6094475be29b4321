#pragma once

// Two or more machines in one process: endpoints that hand datagrams to one
// another through in-memory inboxes, for the packet and replication tests.

#include <cstdint>
#include <deque>
#include <vector>

#include "entity/packet.h"

namespace network_test {

class CTestEndpoint;

/// Delivers each datagram to the endpoint with the destination address, or
/// to every other endpoint for the broadcast address.
class CInProcessNetwork {
 public:
  void attach(CTestEndpoint* endpoint) { m_endpoints.push_back(endpoint); }
  void post(uint32_t from, uint32_t to, uint16_t port, const uint8_t* data, int32_t size);

 private:
  std::vector<CTestEndpoint*> m_endpoints;
};

struct SDatagram {
  uint32_t from = 0;
  uint16_t port = 0;
  std::vector<uint8_t> bytes;
};

class CTestEndpoint final : public INetworkEndpoint {
 public:
  /// address: this machine's; token: its build's session token.
  CTestEndpoint(CInProcessNetwork& network, uint32_t address, uint32_t token);

  bool sendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size) override;
  uint32_t getSessionToken() const override { return m_token; }
  int32_t getHostCount() const override { return static_cast<int32_t>(m_hosts.size()); }
  uint32_t getHostAddress(int32_t index) const override { return m_hosts[static_cast<size_t>(index)]; }
  int32_t getSessionHostIndex() const override { return m_sessionHostIndex; }

  /// The host list after this machine (host 0), and which is the session host.
  void setSession(const std::vector<uint32_t>& others, int32_t sessionHostIndex);
  /// Hands every waiting datagram to receiveDatagram; answers how many failed
  /// to decode.
  int32_t poll(const CPacketRegistry& registry = g_packetRegistry);

  std::deque<SDatagram>& inbox() { return m_inbox; }
  uint32_t getAddress() const { return m_address; }
  int32_t getSentCount() const { return m_sent; }

 private:
  CInProcessNetwork& m_network;
  uint32_t m_address;
  uint32_t m_token;
  std::vector<uint32_t> m_hosts;
  int32_t m_sessionHostIndex = 0;
  std::deque<SDatagram> m_inbox;
  int32_t m_sent = 0;
};

}  // namespace network_test
