/*
 * Passes datagrams between endpoints in one process: sendTo posts to the shared network, which
 * copies the bytes into the inbox of each matching endpoint, where they wait until that endpoint's
 * poll decodes them. Endpoints attach themselves on construction and are not detached, so they
 * must outlive any posting on their network.
 */
#include "entity/network_test_support.h"

namespace network_test {

void CInProcessNetwork::post(uint32_t from, uint32_t to, uint16_t port, const uint8_t* data, int32_t size) {
  for (CTestEndpoint* endpoint : m_endpoints) {
    // A sender gets no copy of its own datagram, even when it names its own address.
    if (endpoint->getAddress() == from) continue;
    if (to != kBroadcastAddress && endpoint->getAddress() != to) continue;
    SDatagram datagram;
    datagram.from = from;
    datagram.port = port;
    datagram.bytes.assign(data, data + size);
    endpoint->inbox().push_back(std::move(datagram));
  }
}

CTestEndpoint::CTestEndpoint(CInProcessNetwork& network, uint32_t address, uint32_t token)
    : m_network(network), m_address(address), m_token(token), m_hosts{address} {
  network.attach(this);
}

bool CTestEndpoint::sendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size) {
  ++m_sent;
  m_network.post(m_address, address, port, data, size);
  return true;
}

void CTestEndpoint::setSession(const std::vector<uint32_t>& others, int32_t sessionHostIndex) {
  m_hosts.assign(1, m_address);
  m_hosts.insert(m_hosts.end(), others.begin(), others.end());
  m_sessionHostIndex = sessionHostIndex;
}

int32_t CTestEndpoint::poll(const CPacketRegistry& registry) {
  int32_t failures = 0;
  while (!m_inbox.empty()) {
    const SDatagram datagram = std::move(m_inbox.front());
    // Removed before handling, so datagrams that a handler causes to arrive here queue up behind
    // and are handled in this same call.
    m_inbox.pop_front();
    if (!receiveDatagram(*this, datagram.bytes.data(), static_cast<int32_t>(datagram.bytes.size()), datagram.from,
                         datagram.port, registry)) {
      ++failures;
    }
  }
  return failures;
}

}  // namespace network_test
