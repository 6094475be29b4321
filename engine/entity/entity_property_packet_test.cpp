/*
 * Runs replication from end to end in one process: an entity sends through the host's endpoint,
 * the in-process network holds the packets in each receiver's inbox, and poll delivers them to
 * onReceive. All the endpoints share one slot table, so an owner and its copy can't hold the same
 * handle at once; the owner is destroyed while its packets wait, and the copy then takes over the
 * handle. The replication endpoint and the drop counts are process-wide, so the fixture sets them
 * up anew for each test.
 */
#include "entity/entity_property_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "entity/network_test_support.h"
#include "entity/property_test_classes.h"

using network_test::CInProcessNetwork;
using network_test::CTestEndpoint;
using property_test::CPropTestEntity;

namespace {

constexpr uint32_t kToken = 0x5EED5EEDu;
constexpr uint32_t kHostAddress = 0xC0A80001u;    // 192.168.0.1
constexpr uint32_t kMemberAddress = 0xC0A80002u;  // 192.168.0.2
constexpr uint32_t kOtherAddress = 0xC0A80003u;   // 192.168.0.3

// A host and a member of one session in this process; the host replicates.
class PropertyReplication : public ::testing::Test {
 protected:
  void SetUp() override {
    CPropTestEntity::registerClass();
    CPacket_CEntityProperty::registerClass();
    host.setSession({kMemberAddress, kOtherAddress}, 0);
    member.setSession({kHostAddress, kOtherAddress}, 1);
    other.setSession({kHostAddress, kMemberAddress}, 1);
    setEntityReplicationEndpoint(&host);
    resetEntityPropertyDropCounts();
  }
  // The endpoint is a member of this fixture and is about to be destroyed, so the process-wide
  // pointer to it must be cleared.
  void TearDown() override { setEntityReplicationEndpoint(nullptr); }

  // The host's entity is gone from this process and the member's copy takes
  // its handle, as a copy made from a network message does.
  std::unique_ptr<CPropTestEntity> becomeCopy(std::unique_ptr<CPropTestEntity> owner) {
    // The order matters: the handle is read while the owner lives, the owner is destroyed to free
    // the slot, and the request is made just before the copy is constructed. setNextHandle refuses
    // a slot still in use.
    const SEntityHandle handle = owner->getHandle();
    owner.reset();
    EXPECT_TRUE(CEntity::setNextHandle(handle));
    auto copy = std::make_unique<CPropTestEntity>();
    EXPECT_EQ(copy->getHandle(), handle);
    // Without this mark the entity would count as this machine's own, and onReceive would drop the
    // packets meant for it.
    copy->markAsNetworkCopy();
    return copy;
  }

  // A property packet with value bytes given by hand.
  void sendRaw(CTestEndpoint& from, SEntityHandle handle, uint16_t index, const void* value, int32_t size) {
    CPacket_CEntityProperty packet;
    packet.setHandle(handle);
    packet.setPropertyIndex(index);
    // A makeshift history record of the given size lets setValue carry the bytes whatever type the
    // addressed record has. The index is set separately, so a test can send a value that doesn't
    // fit the record it names.
    SEntityMember block;
    block.type = eEntityMember_NetworkHistory;
    block.size = size;
    packet.setValue(block, static_cast<const uint8_t*>(value));
    CPacket::sendToAllHosts(from, packet);
  }

  // Declared before the endpoints, which are built on it and are destroyed before it.
  CInProcessNetwork network;
  CTestEndpoint host{network, kHostAddress, kToken};
  CTestEndpoint member{network, kMemberAddress, kToken};
  CTestEndpoint other{network, kOtherAddress, kToken};
};

TEST_F(PropertyReplication, ChangedValuesRoundTripToTheCopy) {
  auto owner = std::make_unique<CPropTestEntity>();
  owner->m_speed = 4.5f;
  owner->m_pos = CVector(1.0f, -2.0f, 3.0f);
  std::strcpy(owner->m_tag, "hello");
  const uint8_t warp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(owner->m_call.getArguments(), warp, sizeof(warp));
  // The position isn't marked, so its packet can only come from its advance hook.
  owner->setPropertyChanged(CPropTestEntity::kSpeed);
  owner->setPropertyChanged(CPropTestEntity::kTag);
  owner->setPropertyChanged(CPropTestEntity::kCall);
  owner->sendChangedProperties(1.0f / 30.0f);

  // speed, pos (its advance hook always sends), the call and tag; each to the
  // two other hosts.
  EXPECT_EQ(host.getSentCount(), 8);
  ASSERT_EQ(member.inbox().size(), 4u);
  // The 6 is the header and the last 4 the float, so the first packet is the speed: 16 bytes in
  // all, counting the 6 in front of the payload.
  EXPECT_EQ(member.inbox().front().bytes.size(), 2u + 4u + 6u + 4u);

  auto copy = becomeCopy(std::move(owner));
  EXPECT_EQ(member.poll(), 0);
  EXPECT_EQ(getEntityPropertyDropCounts().total(), 0);
  EXPECT_FLOAT_EQ(copy->m_speedHistory.getLatest(), 4.5f);
  // The index starts at 0, and one received value moves it to 1.
  EXPECT_EQ(copy->m_speedHistory.getIndex(), 1);
  EXPECT_FLOAT_EQ(copy->m_posHistory.getLatest().y, -2.0f);
  EXPECT_STREQ(copy->m_tagHistory.getLatest(), "hello");
  EXPECT_EQ(copy->m_call.m_executed, 1);
  EXPECT_EQ(std::memcmp(copy->m_call.m_lastPayload, warp, sizeof(warp)), 0);
  EXPECT_FLOAT_EQ(copy->m_speed, 0.0f) << "values land in the history; the update hook applies them";

  // A copy sends nothing back.
  setEntityReplicationEndpoint(&member);
  // The bit is set so that the copy's role is the only thing left to stop the sending.
  copy->setPropertyChanged(CPropTestEntity::kSpeed);
  copy->sendChangedProperties(0.1f);
  EXPECT_EQ(member.getSentCount(), 0);
}

TEST_F(PropertyReplication, AReceivedTextIsTerminatedWithinItsField) {
  auto copy = becomeCopy(std::make_unique<CPropTestEntity>());
  // Six bytes without a terminator fill the tag's field; decoding gives the last one up for the
  // terminator, so "abcdef" arrives as "abcde".
  const char unterminated[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  sendRaw(host, copy->getHandle(), CPropTestEntity::kTag, unterminated, 6);
  EXPECT_EQ(member.poll(), 0);
  EXPECT_STREQ(copy->m_tagHistory.getLatest(), "abcde");
}

TEST_F(PropertyReplication, PacketsThatMustNotApplyAreDroppedAndCounted) {
  auto copy = becomeCopy(std::make_unique<CPropTestEntity>());
  // A second entity that is never marked as a copy, so it keeps the owner role and must refuse the
  // value.
  CPropTestEntity owned;
  const float speed = 2.0f;
  const CVector pos(1.0f, 2.0f, 3.0f);

  sendRaw(other, copy->getHandle(), CPropTestEntity::kSpeed, &speed, 4);      // not the session host
  sendRaw(host, owned.getHandle(), CPropTestEntity::kSpeed, &speed, 4);       // this machine's own entity
  sendRaw(host, SEntityHandle(7990, 3), CPropTestEntity::kSpeed, &speed, 4);  // no such entity
  sendRaw(host, copy->getHandle(), 200, &speed, 4);                           // no such record
  sendRaw(host, copy->getHandle(), CPropTestEntity::kCount, &speed, 4);       // not replicated
  sendRaw(host, copy->getHandle(), CPropTestEntity::kPos, &speed, 4);         // 4 bytes of a 12-byte value
  CPacket_CEntityProperty headless;
  // A length of 3 is below the 6 bytes of the header, so the packet must be dropped before its
  // handle is read.
  headless.setPayloadSize(3);
  CPacket::sendToAllHosts(host, headless);                            // no room for handle and index
  sendRaw(host, copy->getHandle(), CPropTestEntity::kPos, &pos, 12);  // the one good packet

  EXPECT_EQ(member.poll(), 0);
  const SEntityPropertyDropCounts& drops = getEntityPropertyDropCounts();
  EXPECT_EQ(drops.notFromSessionHost, 1);
  EXPECT_EQ(drops.ownedEntity, 1);
  EXPECT_EQ(drops.unknownEntity, 1);
  EXPECT_EQ(drops.badIndex, 1);
  EXPECT_EQ(drops.notReplicated, 1);
  // Two packets end up here: the one with 4 bytes of a 12-byte position and the one with a 3-byte
  // payload.
  EXPECT_EQ(drops.shortPayload, 2);
  EXPECT_FLOAT_EQ(owned.m_speedHistory.getLatest(), 0.0f);
  EXPECT_EQ(copy->m_speedHistory.getIndex(), 0);
  // Only the last packet was applied; the short one for the same record didn't advance the
  // history.
  EXPECT_EQ(copy->m_posHistory.getIndex(), 1);
  EXPECT_FLOAT_EQ(copy->m_posHistory.getLatest().z, 3.0f);
}

TEST_F(PropertyReplication, AReceiveHookThatHandlesTheValueEndsTheHandling) {
  SEntityMember* speed = CPropTestEntity::s_classType.getMember(CPropTestEntity::kSpeed);
  // Static, because a lambda that captures nothing can still reach it and converts to a plain
  // function pointer.
  static float s_seen = 0.0f;
  speed->setReceiveHook([](CEntity*, SEntityMember*, const uint8_t* payload) -> int32_t {
    std::memcpy(&s_seen, payload, 4);
    // Nonzero tells onReceive to stop before the history advances, which is why the index is still
    // 0 at the end.
    return 1;
  });
  auto copy = becomeCopy(std::make_unique<CPropTestEntity>());
  const float value = 6.25f;
  sendRaw(host, copy->getHandle(), CPropTestEntity::kSpeed, &value, 4);
  member.poll();
  // The record belongs to the class and is shared by all its entities, so the hook must come off
  // again before other tests use it, but not before poll has delivered the packet.
  speed->setReceiveHook(nullptr);
  EXPECT_FLOAT_EQ(s_seen, 6.25f);
  EXPECT_EQ(copy->m_speedHistory.getIndex(), 0);
}

}  // namespace
