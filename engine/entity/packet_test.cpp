/*
 * Checks the packet layer from single wire bytes up to delivery between machines: ids, exact
 * encodings, decoding and its refusals, registration, host addressing and the fatal errors.
 * CRawPacket stands in for any message class by taking its descriptor as an argument, makeRaw
 * supplies the matching factory, and SSessionRegistry gives a decoding test a registry of its own.
 * The descriptors are shared globals, however, so the factories stored in them outlast the test.
 * Delivery tests run over CInProcessNetwork, where a datagram stays in an inbox until poll is
 * called.
 */
#include "entity/packet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/core/string_utils.h"
#include "entity/entity_property_packet.h"
#include "entity/network_test_support.h"
#include "entity/startup_registrations.h"

namespace {

// Four different bytes, so a wrong byte order shows up in an encoded datagram; on the wire they
// are D4 C3 B2 A1.
constexpr uint32_t kToken = 0xA1B2C3D4u;

// A packet of any descriptor whose payload the test fills by hand.
class CRawPacket final : public CPacket {
 public:
  // The base takes the descriptor as an argument because the override of getDescriptor cannot be
  // reached while the base is being constructed.
  explicit CRawPacket(const SPacketDescriptor& descriptor) : CPacket(descriptor), m_descriptor(descriptor) {}
  const SPacketDescriptor& getDescriptor() const override { return m_descriptor; }
  void onReceive(INetworkEndpoint& receiver) override { ++s_received; }

  // Counted per class and not per object, because receiveDatagram destroys the decoded packet
  // before the test could look at it.
  static int32_t s_received;

 private:
  // A reference, so the descriptor must outlive the packet; the tests pass descriptors with static
  // storage.
  const SPacketDescriptor& m_descriptor;
};

int32_t CRawPacket::s_received = 0;

// A PacketFactory takes no arguments, so the descriptor is bound as a template argument. The
// caller owns the new packet; decodePacket puts it straight into a unique_ptr.
template <SPacketDescriptor* Descriptor>
CPacket* makeRaw() {
  return new CRawPacket(*Descriptor);
}

// Passing another token gives the datagram that a different build would send.
std::vector<uint8_t> encoded(const CPacket& packet, uint32_t token = kToken) {
  uint8_t buffer[kPacketSendBufferSize];
  const int32_t size = encodePacket(buffer, kPacketSendBufferSize, packet, token);
  return std::vector<uint8_t>(buffer, buffer + size);
}

// A registry with the session packets and the property packet, as a member
// machine has it.
struct SSessionRegistry {
  // Registration also stores the factory in the descriptor, so the session packets decode to
  // CRawPacket objects, while the property packet registers through its own class.
  SSessionRegistry() {
    registerPacketDescriptor(g_packetDescriptor_FindLocalSession, makeRaw<&g_packetDescriptor_FindLocalSession>,
                             registry);
    registerPacketDescriptor(g_packetDescriptor_BeginSession, makeRaw<&g_packetDescriptor_BeginSession>, registry);
    registerPacketDescriptor(g_packetDescriptor_JoinLocalSession, makeRaw<&g_packetDescriptor_JoinLocalSession>,
                             registry);
    CPacket_CEntityProperty::registerClass(registry);
  }
  CPacketRegistry registry;
};

TEST(Packet, WireIdIsTheLowHalfOfTheClassNameHash) {
  // The low half of 0x9F290736 is 0x0736, and 7 * 256 + 54 = 1846.
  EXPECT_EQ(computePacketWireId("abc"), 1846u) << "hashString(\"abc\") is 0x9F290736";
  EXPECT_EQ(g_packetDescriptor_BeginSession.wireId,
            static_cast<uint16_t>(hashString("CPacket_BeginSession", 0) & 0xFFFFu));
  EXPECT_EQ(CPacket_CEntityProperty::s_descriptor.wireId, computePacketWireId("CPacket_CEntityProperty"));
}

TEST(Packet, ConstructionCopiesTheDescriptor) {
  const CRawPacket packet(g_packetDescriptor_BeginSession);
  EXPECT_EQ(packet.getWireId(), g_packetDescriptor_BeginSession.wireId);
  EXPECT_EQ(packet.getVersion(), 1);
  EXPECT_EQ(packet.getPayloadLength(), 64u);
}

// The 16 bytes are 2 of wire id, 6 of token and version, and 8 of payload. The payload counts up
// from 0x10, so a shifted or swapped byte would be noticed.
TEST(Packet, FindLocalSessionEncodesTo16Bytes) {
  CRawPacket packet(g_packetDescriptor_FindLocalSession);
  for (int32_t i = 0; i < 8; ++i) packet.getPayload()[i] = static_cast<uint8_t>(0x10 + i);
  const uint16_t id = g_packetDescriptor_FindLocalSession.wireId;
  const std::vector<uint8_t> expected = {static_cast<uint8_t>(id),
                                         static_cast<uint8_t>(id >> 8),
                                         0xD4,
                                         0xC3,
                                         0xB2,
                                         0xA1,  // token
                                         0x01,
                                         0x00,  // version
                                         0x10,
                                         0x11,
                                         0x12,
                                         0x13,
                                         0x14,
                                         0x15,
                                         0x16,
                                         0x17};
  EXPECT_EQ(encoded(packet), expected);
}

// This class sends a length word but no token or version, giving 2 + 4 + 10 bytes. The 10 payload
// bytes are slot, serial and index at two bytes each, followed by the four-byte value.
TEST(Packet, APropertyPacketWithAFourByteValueEncodesTo16Bytes) {
  CPacket_CEntityProperty packet;
  packet.setHandle(SEntityHandle(0x0203, 0x0405));
  packet.setPropertyIndex(6);
  SEntityMember member;
  member.type = eEntityMember_Int;
  const int32_t value = 0x0A0B0C0D;
  packet.setValue(member, reinterpret_cast<const uint8_t*>(&value));
  const uint16_t id = CPacket_CEntityProperty::s_descriptor.wireId;
  const std::vector<uint8_t> expected = {static_cast<uint8_t>(id),
                                         static_cast<uint8_t>(id >> 8),
                                         10,
                                         0,
                                         0,
                                         0,  // length word
                                         0x03,
                                         0x02,
                                         0x05,
                                         0x04,  // slot, serial
                                         6,
                                         0,  // index
                                         0x0D,
                                         0x0C,
                                         0x0B,
                                         0x0A};
  EXPECT_EQ(encoded(packet), expected);
}

TEST(Packet, DecodeRebuildsThePacketAndCountsTheBytesUsed) {
  SSessionRegistry session;
  CRawPacket packet(g_packetDescriptor_BeginSession);
  // The largest value is 63 * 3 = 189, so nothing wraps at 256 and all 64 payload bytes differ.
  for (int32_t i = 0; i < 64; ++i) packet.getPayload()[i] = static_cast<uint8_t>(i * 3);
  std::vector<uint8_t> bytes = encoded(packet);
  // Two bytes of wire id and 64 of payload: BeginSession carries neither session fields nor a
  // length word.
  ASSERT_EQ(bytes.size(), 66u);
  bytes.push_back(0xEE);  // bytes after the packet are not its concern

  std::unique_ptr<CPacket> decoded;
  int32_t remaining = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(decodePacket(session.registry, bytes.data(), remaining, kToken, decoded), 0);
  // Of the 67 bytes passed in, 66 were used, so one is left over for the caller.
  EXPECT_EQ(remaining, 1);
  ASSERT_NE(decoded, nullptr);
  // Compares addresses, so the packet must refer to the registered descriptor itself and not to an
  // equal one.
  EXPECT_EQ(&decoded->getDescriptor(), &g_packetDescriptor_BeginSession);
  EXPECT_EQ(decoded->getPayloadLength(), 64u);
  EXPECT_EQ(std::memcmp(decoded->getPayload(), packet.getPayload(), 64), 0);
}

TEST(Packet, DecodeRefusesBadDatagrams) {
  SSessionRegistry session;
  CRawPacket find(g_packetDescriptor_FindLocalSession);
  const std::vector<uint8_t> good = encoded(find);

  std::vector<uint8_t> otherToken = encoded(find, kToken + 1);
  std::vector<uint8_t> otherVersion = good;
  // The version sits at bytes 6 and 7, after 2 bytes of wire id and 4 of token. It was encoded as
  // 1, so 2 no longer matches the descriptor.
  otherVersion[6] = 2;
  std::vector<uint8_t> unknownId = good;
  unknownId[0] ^= 0x5A;
  // Five bytes leave three of the token's four, and the seven below leave one of the version's
  // two, so each cut falls inside its field.
  const std::vector<uint8_t> cutInToken(good.begin(), good.begin() + 5);
  const std::vector<uint8_t> cutInVersion(good.begin(), good.begin() + 7);
  const std::vector<uint8_t> cutInPayload(good.begin(), good.end() - 1);

  CRawPacket begin(g_packetDescriptor_BeginSession);
  std::vector<uint8_t> beginShort = encoded(begin);
  // Leaves 38 payload bytes after the wire id, short of the fixed 64.
  beginShort.resize(40);

  CPacket_CEntityProperty property;
  std::vector<uint8_t> lengthBeyondBytes = encoded(property);
  lengthBeyondBytes[2] = 7;  // six payload bytes follow, the word says seven
  std::vector<uint8_t> lengthBeyondClass = encoded(property);
  // One more than the 520 bytes a payload may have. The datagram is then padded to hold all 521,
  // so the check against the bytes left would pass and only the class's limit can refuse it.
  const uint32_t tooLong = 521;
  std::memcpy(&lengthBeyondClass[2], &tooLong, 4);
  lengthBeyondClass.resize(2 + 4 + 521, 0);
  // Holds the wire id and just two of the length word's four bytes.
  const std::vector<uint8_t> cutInLength(lengthBeyondBytes.begin(), lengthBeyondBytes.begin() + 4);

  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte", std::vector<uint8_t>(1, good[0])},
      {"other token", otherToken},
      {"other version", otherVersion},
      {"unregistered wire id", unknownId},
      {"token cut short", cutInToken},
      {"version cut short", cutInVersion},
      {"payload cut short", cutInPayload},
      {"BeginSession of 40 bytes", beginShort},
      {"length word cut short", cutInLength},
      {"length beyond the bytes", lengthBeyondBytes},
      {"length beyond the class's payload", lengthBeyondClass},
  };
  for (const auto& c : cases) {
    // Made anew for each case because decodePacket changes both the packet pointer and the count.
    std::unique_ptr<CPacket> decoded;
    int32_t remaining = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(decodePacket(session.registry, c.bytes.data(), remaining, kToken, decoded), -1) << c.what;
    EXPECT_EQ(decoded, nullptr) << c.what;
  }

  // The undamaged datagram decodes with the same registry and token, so the refusals above come
  // from the damage done in each case.
  std::unique_ptr<CPacket> decoded;
  int32_t remaining = static_cast<int32_t>(good.size());
  EXPECT_EQ(decodePacket(session.registry, good.data(), remaining, kToken, decoded), 0);
}

TEST(Packet, AClassWithoutAFactoryCannotBeDecoded) {
  // Entered through add and not registerPacketDescriptor, so its prototype stays null. With no
  // payload the datagram is complete at 2 + 6 = 8 bytes, which leaves the absent factory as the
  // reason for the refusal.
  static SPacketDescriptor s_unbuilt("CPacket_NotBuiltYet", 1, 0, kPacketFlagSession);
  CPacketRegistry registry;
  registry.add(&s_unbuilt);
  CRawPacket unbuilt(s_unbuilt);
  const std::vector<uint8_t> bytes = encoded(unbuilt);
  ASSERT_EQ(bytes.size(), 8u);
  std::unique_ptr<CPacket> decoded;
  int32_t remaining = static_cast<int32_t>(bytes.size());
  EXPECT_EQ(decodePacket(registry, bytes.data(), remaining, kToken, decoded), -1);
}

TEST(Packet, PayloadSizeFollowsTheLengthWordOnly) {
  CPacket_CEntityProperty property;
  property.setPayloadSize(100);
  EXPECT_EQ(property.getPayloadLength(), 100u);
  CRawPacket begin(g_packetDescriptor_BeginSession);
  // BeginSession has no length word, so the request is ignored without an error and the length
  // stays at 64.
  begin.setPayloadSize(10);
  EXPECT_EQ(begin.getPayloadLength(), 64u);
}

TEST(Packet, RegisteringTheSameDescriptorTwiceKeepsOneEntry) {
  CPacketRegistry registry;
  CPacket_CEntityProperty::registerClass(registry);
  // The same descriptor object again, which must be skipped quietly and not reported as a shared
  // wire id.
  CPacket_CEntityProperty::registerClass(registry);
  EXPECT_EQ(registry.count(), 1);
  EXPECT_EQ(registry.findByWireId(CPacket_CEntityProperty::s_descriptor.wireId),
            &CPacket_CEntityProperty::s_descriptor);
}

TEST(Packet, TheTwelvePacketClassesHaveDistinctWireIds) {
  const SPacketDescriptor* all[] = {
      &CPacket_CEntityProperty::s_descriptor,     &g_packetDescriptor_FindLocalSession,
      &g_packetDescriptor_LocalSessionFound,      &g_packetDescriptor_JoinLocalSession,
      &g_packetDescriptor_LocalSessionAddPlayer,  &g_packetDescriptor_LocalSessionRemovePlayer,
      &g_packetDescriptor_BeginSession,           &g_packetDescriptor_ObjectFactorySync,
      &g_packetDescriptor_PhysicsObjectDie,       &g_packetDescriptor_PhysicsObjectUpdate,
      &g_packetDescriptor_PhysicsObjectGibObject, &g_packetDescriptor_MirtoRPC};
  // Each pair is compared once, 66 comparisons for 12 classes, and a failure prints the name of
  // the first class of the pair.
  for (size_t i = 0; i < std::size(all); ++i) {
    for (size_t j = i + 1; j < std::size(all); ++j) EXPECT_NE(all[i]->wireId, all[j]->wireId) << all[i]->className;
  }
  EXPECT_EQ(g_packetDescriptor_PhysicsObjectUpdate.payloadSize, 156u);
  EXPECT_EQ(g_packetDescriptor_MirtoRPC.payloadSize, 516u);
  EXPECT_EQ(g_packetDescriptor_JoinLocalSession.flags, kPacketFlagSession);
}

TEST(Packet, SendHelpersReachTheRightHosts) {
  network_test::CInProcessNetwork network;
  network_test::CTestEndpoint host(network, 0x0A000001u, kToken);
  network_test::CTestEndpoint member1(network, 0x0A000002u, kToken);
  network_test::CTestEndpoint member2(network, 0x0A000003u, kToken);
  host.setSession({0x0A000002u, 0x0A000003u}, 0);
  // Each machine's list begins with itself, so an index means different hosts on different
  // machines: for member1, index 1 is the session host and index 2 is member2.
  member1.setSession({0x0A000001u, 0x0A000003u}, 1);

  CRawPacket begin(g_packetDescriptor_BeginSession);
  // Nothing is polled in this test, so the inbox counts add up from step to step: member2 holds
  // one datagram after this send and two after member1's direct one.
  EXPECT_EQ(CPacket::sendToAllHosts(host, begin), 2);
  EXPECT_EQ(member1.inbox().size(), 1u);
  EXPECT_EQ(member2.inbox().size(), 1u);
  EXPECT_EQ(member1.inbox().front().port, kNetworkPort);
  EXPECT_EQ(member1.inbox().front().from, 0x0A000001u);

  EXPECT_TRUE(sendToSessionHost(member1, begin));
  EXPECT_EQ(host.inbox().size(), 1u);
  EXPECT_TRUE(sendToHost(member1, begin, 2));
  EXPECT_EQ(member2.inbox().size(), 2u);
  // Three hosts have indices 0 to 2, so 3 is refused before anything is encoded or sent.
  EXPECT_FALSE(sendToHost(member1, begin, 3));

  // member2 was given no session, which does not matter because a broadcast uses no host list. The
  // sender is left out, so host and member1 gain one datagram each.
  EXPECT_TRUE(sendBroadcast(member2, begin));
  EXPECT_EQ(host.inbox().size(), 2u);
  EXPECT_EQ(member1.inbox().size(), 2u);
}

TEST(Packet, ReceivedDatagramsReachTheirPacketClass) {
  SSessionRegistry session;
  network_test::CInProcessNetwork network;
  network_test::CTestEndpoint a(network, 1, kToken);
  network_test::CTestEndpoint b(network, 2, kToken);
  network_test::CTestEndpoint stranger(network, 3, kToken + 1);
  CRawPacket find(g_packetDescriptor_FindLocalSession);
  // The counter is static and may hold counts from another test in the same process.
  CRawPacket::s_received = 0;
  sendBroadcast(stranger, find);
  sendBroadcast(a, find);
  // b holds two datagrams, the stranger's first. Its token is refused, and poll carries on to the
  // one from a, which is handled.
  EXPECT_EQ(b.poll(session.registry), 1) << "the other build's datagram fails to decode";
  EXPECT_EQ(CRawPacket::s_received, 1);
}

TEST(PacketDeathTest, FullRegistryAndSharedWireIdsAreFatal) {
  // The fast style forks the running test process and runs the statement in the child, so what it
  // adds to a registry is not seen by the parent.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The loop offers 65 descriptors with distinct ids: 64 fill the registry and the last one must
  // end the process.
  EXPECT_EXIT(
      {
        static CPacketRegistry registry;
        static SPacketDescriptor* descriptors[kMaxPacketDescriptors + 1];
        static char names[kMaxPacketDescriptors + 1][16];
        int32_t made = 0;
        for (int32_t n = 0; made <= kMaxPacketDescriptors; ++n) {
          // The descriptor keeps the pointer and not a copy of the text, so each registered name
          // needs a buffer of its own.
          std::snprintf(names[made], sizeof(names[made]), "P%d", n);
          descriptors[made] = new SPacketDescriptor(names[made], 1, 4, 0);
          // A generated name whose id is already taken is passed over, since add would then stop
          // with the shared id error instead of the one expected here. made does not advance, so
          // the next name reuses the slot.
          if (registry.findByWireId(descriptors[made]->wireId) != nullptr) continue;
          registry.add(descriptors[made]);
          ++made;
        }
      },
      ::testing::ExitedWithCode(1), "registerPacketDescriptor - too many packet descriptors \\(limit 64\\)");

  // twin is a separate object with the same class name, so the pointer check lets it through and
  // the wire id check must stop it. Its different version and size play no part in the id.
  EXPECT_EXIT(
      {
        static CPacketRegistry registry;
        static SPacketDescriptor twin("CPacket_BeginSession", 2, 4, 0);
        registry.add(&g_packetDescriptor_BeginSession);
        registry.add(&twin);
      },
      ::testing::ExitedWithCode(1), "registerPacketDescriptor - CPacket_BeginSession and CPacket_BeginSession share");
}

}  // namespace

namespace {

// Slot, serial and index take 6 of the 520 payload bytes, which leaves 514 for a value; the 515
// used here is the smallest size that must be refused.
TEST(PacketDeathTest, AValueLargerThanThePacketIsFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CPacket_CEntityProperty packet;
  SEntityMember block;
  block.type = eEntityMember_NetworkHistory;
  block.key = "big";
  block.size = kMaxReplicatedValueSize + 1;
  static uint8_t s_bytes[kMaxReplicatedValueSize + 1];
  EXPECT_EXIT(packet.setValue(block, s_bytes), ::testing::ExitedWithCode(1),
              "CPacket_CEntityProperty::setValue - property big of type 16 has a value of 515 bytes \\(limit 514\\)");
}

}  // namespace
