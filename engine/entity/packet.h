#pragma once

// Network packets: every network message is an object of a CPacket subclass,
// and each subclass has one static SPacketDescriptor (class name, version,
// payload size, options) from which its 16-bit wire id is derived: the low
// 16 bits of hashString(class name, 0). A class's registration stores its
// factory in the descriptor and enters the descriptor in the packet
// registry, which the receiving side searches by wire id to rebuild a packet
// from a datagram. One packet travels in one UDP datagram.
//
// Datagram layout, little-endian, no gaps:
//
//   wire id          2 bytes   always
//   session token    4 bytes   descriptor flag kPacketFlagSession
//   version          2 bytes   descriptor flag kPacketFlagSession
//   payload length   4 bytes   descriptor flag kPacketFlagLengthWord
//   payload          the length word's count, else the descriptor's size
//
// A packet keeps its payload as wire bytes; subclasses read and write their
// fields little-endian at fixed offsets, so nothing is ever copied as a
// struct image and no byte-order pass is needed.
//
// Sending goes through an INetworkEndpoint, the narrow face of the session
// layer (sockets and sessions live elsewhere): it sends datagrams, knows this
// build's session token and the session's host list.
//
// Threads: main thread only (packets are decoded and handled during the
// session poll).

#include <cstdint>
#include <memory>

/// UDP port of every session datagram.
constexpr uint16_t kNetworkPort = 12345;
/// IPv4 broadcast address 255.255.255.255.
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;
/// Bytes of the buffer one send encodes into.
constexpr int32_t kPacketSendBufferSize = 1264;
/// Descriptors the packet registry holds.
constexpr int32_t kMaxPacketDescriptors = 64;
/// Largest payload of any packet class (the property packet's).
constexpr int32_t kPacketPayloadCapacity = 520;
/// Largest datagram header: wire id, token, version, length word.
constexpr int32_t kPacketMaxHeaderSize = 2 + 4 + 2 + 4;
static_assert(kPacketMaxHeaderSize + kPacketPayloadCapacity <= kPacketSendBufferSize,
              "every packet fits the send buffer");

/// Descriptor flags.
constexpr uint32_t kPacketFlagLengthWord = 0x1;  ///< a 32-bit length word precedes the payload
constexpr uint32_t kPacketFlagGuaranteed = 0x2;  ///< carried, but not acted on by the UDP layer
constexpr uint32_t kPacketFlagSession = 0x4;     ///< the session token and version precede the payload

class CPacket;
class INetworkEndpoint;

/// Builds an empty packet of one class, for decoding.
using PacketFactory = CPacket* (*)();

/// One per packet class; static, built before the program's entry.
struct SPacketDescriptor {
  /// className: static text. A payload size above kPacketPayloadCapacity is
  /// fatal. The wire id is computed here; the prototype starts empty.
  SPacketDescriptor(const char* name, uint16_t classVersion, uint32_t size, uint32_t optionFlags);
  SPacketDescriptor(const SPacketDescriptor&) = delete;
  SPacketDescriptor& operator=(const SPacketDescriptor&) = delete;

  const char* className;
  uint16_t version;
  uint32_t payloadSize;  ///< fixed size, or the largest when the class sends a length word
  uint32_t flags;
  PacketFactory prototype = nullptr;  ///< set when the class registers
  uint16_t wireId;
};

/// The low 16 bits of hashString(className, 0).
uint16_t computePacketWireId(const char* className);

/// The registry of descriptors a receiver can decode: 64 entries.
class CPacketRegistry {
 public:
  constexpr CPacketRegistry() = default;
  CPacketRegistry(const CPacketRegistry&) = delete;
  CPacketRegistry& operator=(const CPacketRegistry&) = delete;

  /// Appends a descriptor; one already present is left alone. The 65th
  /// descriptor is the fatal error "registerPacketDescriptor - too many packet
  /// descriptors (limit 64)"; a second descriptor with a wire id already
  /// taken is the fatal error "registerPacketDescriptor - %s and %s share wire
  /// id 0x%04X" (a receiver could not tell them apart).
  void add(SPacketDescriptor* descriptor);
  /// The first registered descriptor with that wire id, null when none.
  const SPacketDescriptor* findByWireId(uint16_t wireId) const;
  bool contains(const SPacketDescriptor* descriptor) const;
  int32_t count() const { return m_count; }

 private:
  SPacketDescriptor* m_items[kMaxPacketDescriptors] = {};
  int32_t m_count = 0;
};

/// The registry the session layer decodes with.
extern CPacketRegistry g_packetRegistry;

/// A class's registration step: stores the factory as the descriptor's
/// prototype and enters the descriptor in the registry.
void registerPacketDescriptor(SPacketDescriptor& descriptor, PacketFactory prototype,
                              CPacketRegistry& registry = g_packetRegistry);

/// The narrow face of the session layer that packets are sent through and
/// received on. Addresses are IPv4 in host byte order (10.0.0.1 is
/// 0x0A000001). Host 0 of the host list is this machine.
class INetworkEndpoint {
 public:
  virtual ~INetworkEndpoint() = default;
  /// Sends one datagram; false when it could not be sent.
  virtual bool sendTo(uint32_t address, uint16_t port, const uint8_t* data, int32_t size) = 0;
  /// This build's session token (hashString of the build's date and time).
  virtual uint32_t getSessionToken() const = 0;
  /// Hosts of the session, this machine included; 1 outside a session.
  virtual int32_t getHostCount() const = 0;
  /// Address of host index (0 to count - 1).
  virtual uint32_t getHostAddress(int32_t index) const = 0;
  /// Index in the host list of the session host (0 on the host itself).
  virtual int32_t getSessionHostIndex() const = 0;
};

/// The base of every network message. Virtual operations in slot order:
/// destructor, onReceive, swapBytes, getDescriptor.
class CPacket {
 public:
  CPacket(const CPacket&) = delete;
  CPacket& operator=(const CPacket&) = delete;

  virtual ~CPacket() = default;
  /// Acts on a decoded packet on the receiving machine; receiver is the
  /// endpoint it arrived on. The base does nothing.
  virtual void onReceive(INetworkEndpoint& receiver);
  /// Byte-order conversion of the payload. Payload fields are always held
  /// little-endian and read through accessors, so there is nothing to do.
  virtual void swapBytes();
  virtual const SPacketDescriptor& getDescriptor() const = 0;

  /// Sets the payload length when the class sends a length word; otherwise
  /// the length stays the descriptor's size. A size above the descriptor's
  /// is fatal.
  void setPayloadSize(uint32_t size);

  uint32_t getSenderAddress() const { return m_senderAddress; }
  uint32_t getSenderPort() const { return m_senderPort; }
  void setSender(uint32_t address, uint32_t port) {
    m_senderAddress = address;
    m_senderPort = port;
  }
  uint16_t getWireId() const { return m_wireId; }
  uint16_t getVersion() const { return m_version; }
  uint32_t getPayloadLength() const { return m_payloadLength; }
  uint32_t getSessionToken() const { return m_sessionToken; }
  uint8_t* getPayload() { return m_payload; }
  const uint8_t* getPayload() const { return m_payload; }

  /// Encodes and sends to hosts 1 to count - 1 of the endpoint's host list,
  /// one datagram each, port 12345. Answers how many sends succeeded.
  static int32_t sendToAllHosts(INetworkEndpoint& endpoint, const CPacket& packet);

 protected:
  /// Copies wire id, version and payload size from the class's descriptor.
  explicit CPacket(const SPacketDescriptor& descriptor);

  /// Little-endian field access inside the payload; offset + width must lie
  /// within kPacketPayloadCapacity (fatal otherwise).
  void writeU16(int32_t offset, uint16_t value);
  void writeU32(int32_t offset, uint32_t value);
  uint16_t readU16(int32_t offset) const;
  uint32_t readU32(int32_t offset) const;

 private:
  friend int32_t decodePacket(const CPacketRegistry& registry, const uint8_t* datagram, int32_t& remaining,
                              uint32_t sessionToken, std::unique_ptr<CPacket>& packet);

  uint32_t m_senderAddress = 0;
  uint32_t m_senderPort = 0;
  uint16_t m_wireId;
  uint16_t m_version;
  uint32_t m_payloadLength;
  uint32_t m_sessionToken = 0;
  uint8_t m_payload[kPacketPayloadCapacity] = {};
};

/// Writes the datagram of packet into buffer (capacity bytes, fatal when too
/// small): wire id, then (flag kPacketFlagSession) sessionToken and the
/// packet's version, then (flag kPacketFlagLengthWord) its payload length,
/// then the payload. Answers the byte count.
int32_t encodePacket(uint8_t* buffer, int32_t capacity, const CPacket& packet, uint32_t sessionToken);

/// Rebuilds a packet from a datagram of remaining bytes; remaining is
/// reduced by the bytes used. 0 with the new packet in packet, or -1 (packet
/// emptied) when: fewer than 2 bytes; an unregistered wire id or one whose
/// class has no factory; a token or version cut short, a token other than
/// sessionToken, a version other than the descriptor's; a length word cut
/// short or larger than the bytes left (or than the descriptor's size); or
/// a payload cut short.
int32_t decodePacket(const CPacketRegistry& registry, const uint8_t* datagram, int32_t& remaining,
                     uint32_t sessionToken, std::unique_ptr<CPacket>& packet);

/// Decodes a datagram received on endpoint from the given sender and hands
/// the packet to its onReceive. False (nothing handled) when decoding fails;
/// what a bad datagram means is the session layer's decision.
bool receiveDatagram(INetworkEndpoint& endpoint, const uint8_t* data, int32_t size, uint32_t senderAddress,
                     uint32_t senderPort, const CPacketRegistry& registry = g_packetRegistry);

/// Encodes and sends to 255.255.255.255, port 12345.
bool sendBroadcast(INetworkEndpoint& endpoint, const CPacket& packet);
/// Encodes and sends to host index of the host list, port 12345; false for an
/// index outside the list.
bool sendToHost(INetworkEndpoint& endpoint, const CPacket& packet, int32_t hostIndex);
/// Encodes and sends to the session host (on the host machine, itself).
bool sendToSessionHost(INetworkEndpoint& endpoint, const CPacket& packet);
