// The emitter's replicated warp between two session machines in one
// process: a warp on the host sends the emitter's one record, the member's
// copy lands there and sends nothing back; records from another machine,
// cut short or holding values that are not finite move nothing.

#include <cmath>
#include <cstring>
#include <memory>

#include "entity/entity_property_packet.h"
#include "entity/network_test_support.h"
#include "level_actors/effect_emitter.h"
#include "level_actors/scene_actor_fixture.h"

namespace {

using network_test::CInProcessNetwork;
using network_test::CTestEndpoint;

int32_t g_warpsReceived = 0;

// Counts the warp records that arrive and lets each go on to its call.
int32_t countWarp(CEntity*, SEntityMember*, const uint8_t*) {
  ++g_warpsReceived;
  return 0;
}

class EmitterSession : public LevelActorSceneTest {
 protected:
  static constexpr uint32_t kToken = 0x5EED5EEDu;
  static constexpr uint32_t kHostAddress = 0xC0A80001u;
  static constexpr uint32_t kMemberAddress = 0xC0A80002u;

  void SetUp() override {
    LevelActorSceneTest::SetUp();
    CPacket_CEntityProperty::registerClass();
    host.setSession({kMemberAddress}, 0);
    member.setSession({kHostAddress}, 1);
    setEntityReplicationEndpoint(&host);
    resetEntityPropertyDropCounts();
    g_warpsReceived = 0;
    CEmitter::s_classType.getMember(warpIndex())->setReceiveHook(countWarp);
  }
  void TearDown() override {
    CEmitter::s_classType.getMember(warpIndex())->setReceiveHook(nullptr);
    setEntityReplicationEndpoint(nullptr);
    LevelActorSceneTest::TearDown();
  }
  CEmitter* make(const CVector& position) {
    CEmitter* e = adopt(new CEmitter());
    e->setPosition(position);
    EXPECT_TRUE(setUp(e)) << lastError.c_str();
    return e;
  }
  static int32_t warpIndex() { return CEmitter::s_classType.findMember("CEmitter_CRPC_warpTo")->index; }
  static void clearChanges(CEmitter* e) {
    for (int32_t i = 0; i < CEmitter::s_classType.getMemberCount(); ++i) e->clearPropertyChanged(i);
  }
  // The host warps its emitter to (7, 3, -2), turned by 1 about y, and sends
  // it; the emitter then leaves the host's process and a copy under the same
  // handle stands at the origin on the member, which is now this process.
  CEmitter* warpAndHandOver() {
    CEmitter* owner = make(CVector(0, 0, 0));
    clearChanges(owner);
    CMatrix turn;
    turn.setEulerAngles(CEulerAngles(0, 1.0f, 0));
    owner->warpTo(CVector(7, 3, -2), turn);
    EXPECT_TRUE(owner->isPropertyChanged(warpIndex()));
    EXPECT_FALSE(owner->isPropertyChanged(kActorPropertyWarp)) << "the nested base warp records nothing";
    clearChanges(owner);
    owner->setPropertyChanged(warpIndex());
    owner->sendChangedProperties(kSceneFrame);
    const SEntityHandle handle = owner->getHandle();
    for (auto& a : m_actors)
      if (a.get() == owner) a.reset();
    EXPECT_TRUE(CEntity::setNextHandle(handle));
    CEmitter* copy = make(CVector(0, 0, 0));
    EXPECT_EQ(copy->getHandle(), handle);
    copy->markAsNetworkCopy();
    clearChanges(copy);
    setEntityReplicationEndpoint(&member);
    return copy;
  }

  CInProcessNetwork network;
  CTestEndpoint host{network, kHostAddress, kToken};
  CTestEndpoint member{network, kMemberAddress, kToken};
};

TEST_F(EmitterSession, AWarpSendsOneRecordAndNoneComesBack) {
  CEmitter* copy = warpAndHandOver();
  const int32_t sentBefore = member.getSentCount();
  EXPECT_EQ(member.poll(), 0);
  EXPECT_EQ(g_warpsReceived, 1);
  EXPECT_NEAR(copy->getPosition().x, 7.0f, 1e-5f);
  EXPECT_NEAR(copy->getPosition().y, 3.0f, 1e-5f);
  EXPECT_NEAR(copy->getPosition().z, -2.0f, 1e-5f);
  EXPECT_NEAR(copy->getOrient().y, 1.0f, 1e-5f);
  EXPECT_FALSE(copy->isPropertyChanged(warpIndex()));
  copy->sendChangedProperties(kSceneFrame);
  EXPECT_EQ(member.getSentCount(), sentBefore) << "a copy sends nothing back";
  EXPECT_EQ(getEntityPropertyDropCounts().total(), 0);
}

TEST_F(EmitterSession, ARecordFromAnotherMachineOrCutShortMovesNothing) {
  for (const bool stranger : {true, false}) {
    SCOPED_TRACE(stranger ? "from another machine" : "cut short");
    CEmitter* copy = warpAndHandOver();
    ASSERT_FALSE(member.inbox().empty());
    for (network_test::SDatagram& d : member.inbox()) {
      if (stranger)
        d.from = 0xC0A80009u;
      else
        d.bytes.resize(d.bytes.size() - 4);
    }
    member.poll();
    EXPECT_EQ(g_warpsReceived, 0);
    EXPECT_EQ(copy->getPosition(), CVector(0, 0, 0));
    setEntityReplicationEndpoint(&host);
    m_actors.clear();
  }
}

TEST_F(EmitterSession, AReceivedWarpThatIsNotFiniteIsDropped) {
  CEmitter* e = make(CVector(1, 5, 1));
  uint8_t payload[48] = {};
  const float bad[12] = {2, 5, 1, 1, 0, 0, 0, INFINITY, 0, 0, 0, 1};
  std::memcpy(payload, bad, sizeof bad);
  EXPECT_FALSE(e->warpCall.execute(payload));
  EXPECT_EQ(e->getPosition().x, 1.0f);
  const float good[12] = {2, 5, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(payload, good, sizeof good);
  EXPECT_TRUE(e->warpCall.execute(payload));
  EXPECT_EQ(e->getPosition().x, 2.0f);
}

}  // namespace
