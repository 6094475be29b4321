#pragma once

// IPv4 addresses for the socket layer: CIPAddress holds the four bytes in
// dotted order, CNetAddress an address and a UDP/TCP port as a socket
// address carries them.
//
// Byte orders: CIPAddress::getHostOrder answers 10.0.0.7 as 0x0A000007;
// CNetAddress keeps the address as a socket address stores it (network
// order) and the port in host order.
//
// Threads: plain values, any thread.

#include <cstdint>

#include "base/core/engine_string.h"

struct sockaddr;

class CIPAddress {
 public:
  /// 0.0.0.0.
  CIPAddress() = default;
  /// From four numbers, first byte first; a number above 255 is the fatal
  /// error "Invalid IP values: %d, %d, %d, %d".
  CIPAddress(int32_t a, int32_t b, int32_t c, int32_t d);
  /// From dotted text ("%d.%d.%d.%d"); text that set() refuses is the fatal
  /// error "Invalid dotted decimal string: %s".
  explicit CIPAddress(const char* dotted);

  /// The non-fatal form of the four-number constructor: false (nothing
  /// changed) when a number lies outside 0 to 255.
  bool set(int32_t a, int32_t b, int32_t c, int32_t d);
  /// The non-fatal form of the text constructor: false (nothing changed)
  /// when the text does not give four numbers or one lies outside 0 to 255.
  bool set(const char* dotted);

  /// "%u.%u.%u.%u".
  String toString() const;
  uint8_t getByte(int32_t index) const { return m_bytes[index & 3]; }
  /// The address as a number in host byte order (ntohl of the socket form).
  uint32_t getHostOrder() const;
  /// Sets the address from a host-order number (htonl into the socket form).
  void setHostOrder(uint32_t address);

 private:
  uint8_t m_bytes[4] = {};
};

class CNetAddress {
 public:
  CNetAddress() = default;
  CNetAddress(const CIPAddress& address, uint16_t port);

  /// From a socket address; a family other than AF_INET is the fatal error
  /// "sockaddr is not of AF_INET family!".
  void setFromSockaddr(const sockaddr* address);
  /// Fills a sockaddr_in: AF_INET, the port in network order, the rest
  /// zeroed. target must hold a sockaddr_in.
  void toSockaddr(sockaddr* target) const;

  /// The dotted address followed by ":%d" with the port.
  String toString() const;
  /// From "%d.%d.%d.%d:%d": false (nothing changed) for a bad address, a
  /// missing port or a port outside 0 to 65535.
  bool parse(const char* text);

  CIPAddress getAddress() const;
  void setAddress(const CIPAddress& address);
  /// The address in network order, as a socket address stores it.
  uint32_t getNetworkOrder() const { return m_address; }
  uint16_t getPort() const { return m_port; }
  void setPort(uint16_t port) { m_port = port; }

 private:
  uint32_t m_address = 0;  ///< network order
  uint16_t m_port = 0;     ///< host order
};
