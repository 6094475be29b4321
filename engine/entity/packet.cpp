/*
 * Turns packets into datagram bytes and back. The send helpers go through encodeAndSend, which
 * encodes into a local buffer and hands it to the endpoint. On receipt, receiveDatagram calls
 * decodePacket, which looks up the wire id, builds a packet with the descriptor's factory and
 * fills it, and then the packet's onReceive runs. A class must be registered with a factory before
 * its datagrams can be decoded, but sending needs no registration. encodePacket and decodePacket
 * must agree on the header fields and their order.
 */
#include "entity/packet.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"

// Constant-initialized, so static registrations in other source files can use it whatever order
// they run in.
constinit CPacketRegistry g_packetRegistry;

namespace {

void putU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t* out, uint32_t value) {
  // Shifting makes the result independent of the machine's byte order: 0x0A0B0C0D is written as 0D
  // 0C 0B 0A.
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t getU16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

uint32_t getU32(const uint8_t* in) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

void checkPayloadField(const CPacket& packet, int32_t offset, int32_t width) {
  // A 4-byte field may start at 516 at the latest, since 516 + 4 is 520. The limit is the buffer's
  // capacity, not the packet's current payload length.
  if (offset < 0 || offset + width > kPacketPayloadCapacity) {
    FATAL_ERROR("CPacket - %s field at %d outside the payload (%d bytes)", packet.getDescriptor().className, offset,
                kPacketPayloadCapacity);
  }
}

// Encodes into a buffer of its own, so sends never share state.
bool encodeAndSend(INetworkEndpoint& endpoint, const CPacket& packet, uint32_t address) {
  uint8_t buffer[kPacketSendBufferSize];
  const int32_t size = encodePacket(buffer, kPacketSendBufferSize, packet, endpoint.getSessionToken());
  return endpoint.sendTo(address, kNetworkPort, buffer, size);
}

}  // namespace

// Keeping 16 bits means two names can end up with the same id, which CPacketRegistry::add checks
// for.
uint16_t computePacketWireId(const char* className) { return static_cast<uint16_t>(hashString(className, 0)); }

SPacketDescriptor::SPacketDescriptor(const char* name, uint16_t classVersion, uint32_t size, uint32_t optionFlags)
    : className(name), version(classVersion), payloadSize(size), flags(optionFlags), wireId(computePacketWireId(name)) {
  if (size > static_cast<uint32_t>(kPacketPayloadCapacity)) {
    FATAL_ERROR("SPacketDescriptor - %s payload of %u bytes exceeds %d", name, size, kPacketPayloadCapacity);
  }
}

void CPacketRegistry::add(SPacketDescriptor* descriptor) {
  // Must come before the wire id check, or registering a class a second time would find its own id
  // and be reported as a clash.
  if (contains(descriptor)) return;
  const SPacketDescriptor* sameId = findByWireId(descriptor->wireId);
  if (sameId != nullptr) {
    FATAL_ERROR("registerPacketDescriptor - %s and %s share wire id 0x%04X", sameId->className, descriptor->className,
                descriptor->wireId);
    return;
  }
  if (m_count >= kMaxPacketDescriptors) {
    FATAL_ERROR("registerPacketDescriptor - too many packet descriptors (limit %d)", kMaxPacketDescriptors);
    return;
  }
  m_items[m_count++] = descriptor;
}

const SPacketDescriptor* CPacketRegistry::findByWireId(uint16_t wireId) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_items[i]->wireId == wireId) return m_items[i];
  }
  return nullptr;
}

bool CPacketRegistry::contains(const SPacketDescriptor* descriptor) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_items[i] == descriptor) return true;
  }
  return false;
}

void registerPacketDescriptor(SPacketDescriptor& descriptor, PacketFactory prototype, CPacketRegistry& registry) {
  // Set even when the descriptor is already in the registry, so registering again replaces the
  // factory without adding an entry.
  descriptor.prototype = prototype;
  registry.add(&descriptor);
}

// For a class with a length word, the length starts at the largest size and stays there until
// setPayloadSize changes it.
CPacket::CPacket(const SPacketDescriptor& descriptor)
    : m_wireId(descriptor.wireId), m_version(descriptor.version), m_payloadLength(descriptor.payloadSize) {}

void CPacket::onReceive(INetworkEndpoint& receiver) {}

void CPacket::swapBytes() {}

void CPacket::setPayloadSize(uint32_t size) {
  const SPacketDescriptor& descriptor = getDescriptor();
  // Without a length word the receiver assumes the descriptor's size, so another length could not
  // be conveyed and the call is ignored.
  if ((descriptor.flags & kPacketFlagLengthWord) == 0) return;
  if (size > descriptor.payloadSize) {
    FATAL_ERROR("CPacket::setPayloadSize - %s payload of %u bytes exceeds %u", descriptor.className, size,
                descriptor.payloadSize);
    return;
  }
  m_payloadLength = size;
}

void CPacket::writeU16(int32_t offset, uint16_t value) {
  checkPayloadField(*this, offset, 2);
  putU16(m_payload + offset, value);
}

void CPacket::writeU32(int32_t offset, uint32_t value) {
  checkPayloadField(*this, offset, 4);
  putU32(m_payload + offset, value);
}

uint16_t CPacket::readU16(int32_t offset) const {
  checkPayloadField(*this, offset, 2);
  return getU16(m_payload + offset);
}

uint32_t CPacket::readU32(int32_t offset) const {
  checkPayloadField(*this, offset, 4);
  return getU32(m_payload + offset);
}

int32_t CPacket::sendToAllHosts(INetworkEndpoint& endpoint, const CPacket& packet) {
  int32_t sent = 0;
  const int32_t hostCount = endpoint.getHostCount();
  // Starts at 1 because host 0 is this machine.
  for (int32_t i = 1; i < hostCount; ++i) {
    if (encodeAndSend(endpoint, packet, endpoint.getHostAddress(i))) ++sent;
  }
  return sent;
}

int32_t encodePacket(uint8_t* buffer, int32_t capacity, const CPacket& packet, uint32_t sessionToken) {
  const SPacketDescriptor& descriptor = packet.getDescriptor();
  const uint32_t length = packet.getPayloadLength();
  // A property packet with 10 payload bytes needs 2 + 4 + 10 = 16; a session packet with 8 needs 2
  // + 6 + 8 = 16.
  int32_t needed = 2 + static_cast<int32_t>(length);
  if ((descriptor.flags & kPacketFlagSession) != 0) needed += 6;
  if ((descriptor.flags & kPacketFlagLengthWord) != 0) needed += 4;
  if (needed > capacity) {
    FATAL_ERROR("encodePacket - %s needs %d bytes, the buffer holds %d", descriptor.className, needed, capacity);
    return 0;
  }
  uint8_t* out = buffer;
  putU16(out, packet.getWireId());
  out += 2;
  if ((descriptor.flags & kPacketFlagSession) != 0) {
    putU32(out, sessionToken);
    putU16(out + 4, packet.getVersion());
    out += 6;
  }
  if ((descriptor.flags & kPacketFlagLengthWord) != 0) {
    putU32(out, length);
    out += 4;
  }
  std::memcpy(out, packet.getPayload(), length);
  out += length;
  return static_cast<int32_t>(out - buffer);
}

int32_t decodePacket(const CPacketRegistry& registry, const uint8_t* datagram, int32_t& remaining,
                     uint32_t sessionToken, std::unique_ptr<CPacket>& packet) {
  // Cleared first, so a failure also drops a packet left in the pointer by an earlier call.
  packet.reset();
  // Each read is preceded by a check like this one, and remaining shrinks field by field, so after
  // a failure it holds the count at the point of refusal.
  if (remaining < 2) return -1;
  const uint8_t* in = datagram;
  const uint16_t wireId = getU16(in);
  in += 2;
  remaining -= 2;

  const SPacketDescriptor* descriptor = registry.findByWireId(wireId);
  if (descriptor == nullptr || descriptor->prototype == nullptr) return -1;
  // Owned from here on, so the early returns below free the half-filled packet.
  std::unique_ptr<CPacket> decoded(descriptor->prototype());
  if (decoded == nullptr) return -1;

  if ((descriptor->flags & kPacketFlagSession) != 0) {
    if (remaining < 4) return -1;
    decoded->m_sessionToken = getU32(in);
    in += 4;
    remaining -= 4;
    if (remaining < 2) return -1;
    decoded->m_version = getU16(in);
    in += 2;
    remaining -= 2;
    if (decoded->m_sessionToken != sessionToken) return -1;
    if (decoded->m_version != descriptor->version) return -1;
  }

  uint32_t length = descriptor->payloadSize;
  if ((descriptor->flags & kPacketFlagLengthWord) != 0) {
    if (remaining < 4) return -1;
    length = getU32(in);
    in += 4;
    remaining -= 4;
    // A length beyond the class's largest payload would overrun the packet.
    if (length > descriptor->payloadSize) return -1;
  }
  // remaining cannot be negative here, because each subtraction followed a check, so the cast
  // keeps its value. Extra bytes after the payload are accepted and stay counted in remaining.
  if (length > static_cast<uint32_t>(remaining)) return -1;

  decoded->m_payloadLength = length;
  std::memcpy(decoded->m_payload, in, length);
  remaining -= static_cast<int32_t>(length);
  packet = std::move(decoded);
  return 0;
}

bool receiveDatagram(INetworkEndpoint& endpoint, const uint8_t* data, int32_t size, uint32_t senderAddress,
                     uint32_t senderPort, const CPacketRegistry& registry) {
  std::unique_ptr<CPacket> packet;
  int32_t remaining = size;
  if (decodePacket(registry, data, remaining, endpoint.getSessionToken(), packet) != 0) return false;
  // Set before onReceive, so the handler can see who sent the packet.
  packet->setSender(senderAddress, senderPort);
  packet->onReceive(endpoint);
  return true;
}

bool sendBroadcast(INetworkEndpoint& endpoint, const CPacket& packet) {
  return encodeAndSend(endpoint, packet, kBroadcastAddress);
}

bool sendToHost(INetworkEndpoint& endpoint, const CPacket& packet, int32_t hostIndex) {
  if (hostIndex < 0 || hostIndex >= endpoint.getHostCount()) return false;
  return encodeAndSend(endpoint, packet, endpoint.getHostAddress(hostIndex));
}

bool sendToSessionHost(INetworkEndpoint& endpoint, const CPacket& packet) {
  return sendToHost(endpoint, packet, endpoint.getSessionHostIndex());
}
