/*
 * Converts IPv4 addresses and ports between dotted text, four bytes, a host-order integer and
 * sockaddr. CIPAddress keeps the bytes in written order, while CNetAddress keeps its address in
 * network order, ready for sockaddr_in, and its port in host order. The set and parse methods
 * answer false on bad input and leave the object unchanged; the CIPAddress constructors taking
 * values raise a fatal error instead.
 */
#include "sys/net/net_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/memory_stream.h"

namespace {

bool isByte(int32_t value) { return value >= 0 && value <= 255; }

// Scans up to count numbers with the engine's scanf; answers how many were
// assigned.
int32_t scanNumbers(const char* text, const char* format, int32_t* numbers) {
  if (text == nullptr) return 0;
  CInStreamMemory stream(text, static_cast<int32_t>(std::strlen(text)));
  // Five pointers are passed whatever the format uses, so numbers must have room for five even
  // when only four are scanned.
  return CInStream::scanf(&stream, format, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4]);
}

}  // namespace

CIPAddress::CIPAddress(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (!set(a, b, c, d)) FATAL_ERROR("Invalid IP values: %d, %d, %d, %d", a, b, c, d);
}

CIPAddress::CIPAddress(const char* dotted) {
  if (!set(dotted)) FATAL_ERROR("Invalid dotted decimal string: %s", dotted != nullptr ? dotted : "(null)");
}

bool CIPAddress::set(int32_t a, int32_t b, int32_t c, int32_t d) {
  // Checked before narrowing, since a cast would turn 256 into 0. All four are tested before the
  // first write.
  if (!isByte(a) || !isByte(b) || !isByte(c) || !isByte(d)) return false;
  m_bytes[0] = static_cast<uint8_t>(a);
  m_bytes[1] = static_cast<uint8_t>(b);
  m_bytes[2] = static_cast<uint8_t>(c);
  m_bytes[3] = static_cast<uint8_t>(d);
  return true;
}

bool CIPAddress::set(const char* dotted) {
  int32_t n[5] = {};
  if (scanNumbers(dotted, "%d.%d.%d.%d", n) != 4) return false;
  return set(n[0], n[1], n[2], n[3]);
}

String CIPAddress::toString() const {
  return String::makeFormatted("%u.%u.%u.%u", m_bytes[0], m_bytes[1], m_bytes[2], m_bytes[3]);
}

uint32_t CIPAddress::getHostOrder() const {
  return (uint32_t{m_bytes[0]} << 24) | (uint32_t{m_bytes[1]} << 16) | (uint32_t{m_bytes[2]} << 8) | m_bytes[3];
}

void CIPAddress::setHostOrder(uint32_t address) {
  m_bytes[0] = static_cast<uint8_t>(address >> 24);
  m_bytes[1] = static_cast<uint8_t>(address >> 16);
  m_bytes[2] = static_cast<uint8_t>(address >> 8);
  m_bytes[3] = static_cast<uint8_t>(address);
}

CNetAddress::CNetAddress(const CIPAddress& address, uint16_t port) : m_port(port) { setAddress(address); }

void CNetAddress::setFromSockaddr(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) {
    FATAL_ERROR("sockaddr is not of AF_INET family!");
    return;
  }
  sockaddr_in in;
  // Copying avoids alignment and aliasing trouble with the generic pointer, but the caller must
  // provide a full sockaddr_in behind it.
  std::memcpy(&in, address, sizeof(in));
  m_address = in.sin_addr.s_addr;
  m_port = ntohs(in.sin_port);
}

void CNetAddress::toSockaddr(sockaddr* target) const {
  sockaddr_in in;
  // Clears the padding as well, so no stray stack bytes are copied out.
  std::memset(&in, 0, sizeof(in));
  in.sin_family = AF_INET;
  in.sin_port = htons(m_port);
  in.sin_addr.s_addr = m_address;
  // The target needs room for a whole sockaddr_in.
  std::memcpy(target, &in, sizeof(in));
}

String CNetAddress::toString() const {
  const String dotted = getAddress().toString();
  return String::makeFormatted("%s:%d", dotted.c_str(), m_port);
}

bool CNetAddress::parse(const char* text) {
  int32_t n[5] = {};
  if (scanNumbers(text, "%d.%d.%d.%d:%d", n) != 5) return false;
  CIPAddress address;
  if (!address.set(n[0], n[1], n[2], n[3]) || n[4] < 0 || n[4] > 65535) return false;
  setAddress(address);
  m_port = static_cast<uint16_t>(n[4]);
  return true;
}

CIPAddress CNetAddress::getAddress() const {
  CIPAddress address;
  address.setHostOrder(ntohl(m_address));
  return address;
}

void CNetAddress::setAddress(const CIPAddress& address) { m_address = htonl(address.getHostOrder()); }
