/*
 * Plays host and member of a session inside one process and checks how a physics object travels
 * between them. The two endpoints exchange datagrams through an in-process network, while the
 * entity slots, class registry, factory hooks and receiving flag are shared by both sides, so a
 * handle is free on the member only once the host's object is deleted. Fake classes and hooks log
 * the set-up steps, letting tests compare their order as a list. Some tests go the whole way
 * through addObject() and deliver(); others build a packet and call onReceive() directly.
 */
#include "network/object_factory_sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "entity/entity_class.h"
#include "entity/network_test_support.h"
#include "entity/property_members.h"
#include "script/script_test_support.h"

namespace {

using network_test::CInProcessNetwork;
using network_test::CTestEndpoint;

int32_t s_fakeVersion = 1;

struct SFakeHooks;
// setup() receives no hooks, so the fake object reaches them through this pointer. SetUp() points
// it at the fixture's hooks and TearDown() clears it, and no fake object may be set up outside
// that span.
SFakeHooks* s_fakeHooks = nullptr;

// Stands in for a physics object: records what set-up saw.
class CFakePhysicsObject : public CActorBase {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  bool setup(String& error, CStrList* warnings) override;

  // -1 marks an object whose definition set is outside the index; the hooks then answer with
  // strayToken.
  int32_t setIndex = -1;
  int32_t definitionIndex = -1;
  bool modelNameCleared = false;
  CActorBase* ownerAtSetup = nullptr;
  uint8_t receivingAtSetup = 0;
  std::vector<std::string> steps;

  static CEntityClassType s_classType;
};
// The parent entry places the class under CPhysicsObject, which is what onReceive() requires of a
// class it creates.
CEntityClassType CFakePhysicsObject::s_classType(
    "CFakePhysicsObject", [] { return static_cast<CEntity*>(new CFakePhysicsObject()); }, &s_fakeVersion, 1,
    &g_entityClass_CPhysicsObject, sizeof(CFakePhysicsObject));

// Stands in for an owner (a physics-object base, such as a boat's hull).
class CFakeOwner : public CActorBase {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  static CEntityClassType s_classType;
};
// The parent is the physics-object base and not CPhysicsObject itself, which is enough for
// onReceive() to accept it as an owner.
CEntityClassType CFakeOwner::s_classType(
    "CFakeOwner", [] { return static_cast<CEntity*>(new CFakeOwner()); }, &s_fakeVersion, 1,
    &g_entityClass_CPhysicsObjectBase, sizeof(CFakeOwner));

// An actor class outside the physics objects.
class CFakeProp : public CActorBase {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  static CEntityClassType s_classType;
};
// Directly under CActorBase, so it fails both the test for a class to create and the test for an
// owner.
CEntityClassType CFakeProp::s_classType(
    "CFakeProp", [] { return static_cast<CEntity*>(new CFakeProp()); }, &s_fakeVersion, 1, &g_entityClass_CActorBase,
    sizeof(CFakeProp));

// The definition index: set i holds sizes[i] definitions; objects name their
// set and index.
struct SFakeHooks final : IPhysicsObjectFactoryHooks {
  // Set 0 takes definitions 0..2 and set 1 takes 0..4, so the first index past the end is 3 in one
  // and 5 in the other.
  std::vector<int32_t> sizes = {3, 5};
  // A set's identity is the address of its element and not the number in it, so the vector must
  // not grow while a test holds such an address.
  std::vector<int32_t> setTokens = {100, 200};  // the sets' identities
  int32_t strayToken = 999;                     // a set outside the index
  CActorBase* owner = nullptr;

  int32_t getDefinitionSetCount() override { return static_cast<int32_t>(sizes.size()); }
  // No range check here: the callers have to bound the index by getDefinitionSetCount() first.
  const void* getDefinitionSet(int32_t setIndex) override { return &setTokens[static_cast<size_t>(setIndex)]; }
  int32_t getDefinitionCount(int32_t setIndex) override { return sizes[static_cast<size_t>(setIndex)]; }
  const void* getObjectDefinitionSet(const CActorBase& object) override {
    // The casts in these hooks are unchecked, so the object passed in has to be a
    // CFakePhysicsObject.
    const auto& fake = static_cast<const CFakePhysicsObject&>(object);
    return fake.setIndex < 0 ? &strayToken : &setTokens[static_cast<size_t>(fake.setIndex)];
  }
  int32_t getObjectDefinitionIndex(const CActorBase& object) override {
    return static_cast<const CFakePhysicsObject&>(object).definitionIndex;
  }
  void setObjectDefinition(CActorBase& object, int32_t setIndex, int32_t definitionIndex) override {
    auto& fake = static_cast<CFakePhysicsObject&>(object);
    fake.setIndex = setIndex;
    fake.definitionIndex = definitionIndex;
    fake.modelNameCleared = true;
    fake.steps.push_back("definition");
  }
  void setCreateOwner(CActorBase* current) override { owner = current; }
  void wakeUp(CActorBase& object) override { static_cast<CFakePhysicsObject&>(object).steps.push_back("wake"); }
  void refreshPartStates(CActorBase& object) override {
    static_cast<CFakePhysicsObject&>(object).steps.push_back("parts");
  }
  void recomputeMass(CActorBase& object) override { static_cast<CFakePhysicsObject&>(object).steps.push_back("mass"); }
};

// Records the shared state as it stands during set-up, since the owner and the receiving flag are
// both cleared again before a test can look.
bool CFakePhysicsObject::setup(String& error, CStrList* warnings) {
  ownerAtSetup = s_fakeHooks->owner;
  receivingAtSetup = g_objectFactoryReceiving;
  steps.push_back("setup");
  return CActorBase::setup(error, warnings);
}

class CRecordingHost : public CActorHost {
 public:
  bool isLevelRunning() override { return levelRunning; }
  void registerActor(CActorBase* actor) override {
    registered.push_back(actor);
    if (auto* fake = entityCast<CFakePhysicsObject>(actor)) fake->steps.push_back("register");
  }
  std::vector<CActorBase*> registered;
  bool levelRunning = false;
};

constexpr uint32_t kHostAddress = 0x0A000001u;
constexpr uint32_t kMemberAddress = 0x0A000002u;

class ObjectFactorySyncTest : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    setActorHost(&m_actorHost);
    CActorBase::registerClass();
    for (CEntityClassType* entry :
         {&CFakePhysicsObject::s_classType, &CFakeOwner::s_classType, &CFakeProp::s_classType}) {
      registerEntityClass(g_entityClassRegistry, *entry);
      // The class entries are static and outlive a test, while SetUp() runs for each one; the
      // member count keeps an entry from inheriting a second time.
      if (entry->getMemberCount() == 0) entry->inheritFromParent();
    }
    s_fakeHooks = &m_hooks;
    setPhysicsObjectFactoryHooks(&m_hooks);
    resetObjectFactorySyncDropCounts();
    // The second argument is the session host's index in that endpoint's own list, where the
    // machine itself is 0: the host gets 0 and the member 1.
    m_host.setSession({kMemberAddress}, 0);
    m_member.setSession({kHostAddress}, 1);
    CPacket_ObjectFactorySync::registerClass(m_registry);
  }
  void TearDown() override {
    // Actors are deleted first, while the hooks, the actor host and the base fixture's set-up are
    // still in place.
    m_made.clear();
    setEntityReplicationEndpoint(nullptr);
    setPhysicsObjectFactoryHooks(nullptr);
    s_fakeHooks = nullptr;
    setActorHost(nullptr);
    CScriptTest::TearDown();
  }

  // A host-side object created from definition (set, index).
  CFakePhysicsObject* makeObject(int32_t set, int32_t index) {
    // The object is neither registered nor set up here, so whatever the recording host lists later
    // was made by the receiving side.
    auto* object = new CFakePhysicsObject();
    object->setIndex = set;
    object->definitionIndex = index;
    const CVector position(1.5f, -2.0f, 30.25f);
    const CEulerAngles angles(0.1f, 0.2f, -0.3f);
    object->moveToEuler(&position, &angles);
    m_made.emplace_back(object);
    return object;
  }

  // Sends what the host queued to the member and applies it there; the
  // objects the member created are kept for deletion.
  void deliver() {
    // Whatever was registered beyond the earlier count was created by this poll, and m_made takes
    // ownership of it; with one actor before and two after, only index 1 is adopted.
    std::vector<CActorBase*> before = m_actorHost.registered;
    m_member.poll(m_registry);
    for (size_t i = before.size(); i < m_actorHost.registered.size(); ++i)
      m_made.emplace_back(m_actorHost.registered[i]);
  }

  // A packet for one object as the host would send it.
  static std::unique_ptr<CPacket_ObjectFactorySync> packetFor(SEntityHandle handle, uint32_t classHash, uint16_t set,
                                                              uint16_t index, SEntityHandle owner = SEntityHandle()) {
    // The sender is the session host, so the packet passes the first check of onReceive(). It does
    // not cross the in-process network; the test for unfit packets overwrites the sender and count
    // afterwards.
    auto packet = std::make_unique<CPacket_ObjectFactorySync>();
    packet->setObject(handle, classHash, set, index, CVector(4, 5, 6), CEulerAngles(0.5f, 0.25f, 0.125f), owner);
    packet->setSender(kHostAddress, kNetworkPort);
    return packet;
  }

  CRecordingHost m_actorHost;
  SFakeHooks m_hooks;
  CPacketRegistry m_registry;
  // Declared before the endpoints because they are constructed with it, and members are built in
  // declaration order.
  CInProcessNetwork m_network;
  CTestEndpoint m_host{m_network, kHostAddress, 7};
  CTestEndpoint m_member{m_network, kMemberAddress, 7};
  std::vector<std::unique_ptr<CActorBase>> m_made;
};

TEST_F(ObjectFactorySyncTest, NetworkPlayOffSendsNothing) {
  m_actorHost.levelRunning = true;
  CFakePhysicsObject* object = makeObject(1, 4);
  CPacket_ObjectFactorySync::addObject(object, nullptr);
  EXPECT_EQ(m_host.getSentCount(), 0);
  // On, but no level running, or this machine not the session host.
  setEntityReplicationEndpoint(&m_host);
  // Each of the two calls that follow breaks one condition and meets the others, so each guard is
  // tested by itself.
  m_actorHost.levelRunning = false;
  CPacket_ObjectFactorySync::addObject(object, nullptr);
  setEntityReplicationEndpoint(&m_member);
  m_actorHost.levelRunning = true;
  CPacket_ObjectFactorySync::addObject(object, nullptr);
  EXPECT_EQ(m_host.getSentCount() + m_member.getSentCount(), 0);
}

TEST_F(ObjectFactorySyncTest, PayloadBytes) {
  // The handles and the hash repeat no byte, so a swapped byte or field would show.
  const auto packet = packetFor(SEntityHandle(0x1234, 0x5678), 0xA1B2C3D4u, 2, 9, SEntityHandle(0x0102, 0x0304));
  uint8_t buffer[kPacketSendBufferSize];
  ASSERT_EQ(encodePacket(buffer, sizeof(buffer), *packet, 7), 2 + 44);
  const uint8_t* p = buffer + 2;
  const uint8_t expectedHead[16] = {1, 0, 0x34, 0x12, 0x78, 0x56, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 9, 0};
  EXPECT_EQ(std::memcmp(p, expectedHead, 16), 0);
  // 4.0f is 0x40800000; 0.125f is 0x3E000000.
  const uint8_t four[4] = {0x00, 0x00, 0x80, 0x40};
  const uint8_t eighth[4] = {0x00, 0x00, 0x00, 0x3E};
  EXPECT_EQ(std::memcmp(p + 16, four, 4), 0);
  EXPECT_EQ(std::memcmp(p + 36, eighth, 4), 0);
  const uint8_t owner[4] = {0x02, 0x01, 0x04, 0x03};
  EXPECT_EQ(std::memcmp(p + 40, owner, 4), 0);
}

TEST_F(ObjectFactorySyncTest, MemberCreatesTheObjectWithTheCarriedHandle) {
  setEntityReplicationEndpoint(&m_host);
  m_actorHost.levelRunning = true;
  CFakePhysicsObject* object = makeObject(1, 4);
  // The host's handle must be free on the member, which shares this process:
  // take the object's slot back by moving the original out of the way.
  const SEntityHandle handle = object->getHandle();
  CPacket_ObjectFactorySync::addObject(object, nullptr);
  ASSERT_EQ(m_host.getSentCount(), 1);
  ASSERT_EQ(m_member.inbox().size(), 1u);
  EXPECT_EQ(m_member.inbox().front().bytes.size(), 46u);
  m_made.clear();  // frees the slot, as if the member had never used it
  deliver();

  ASSERT_EQ(m_actorHost.registered.size(), 1u);
  auto* copy = entityCast<CFakePhysicsObject>(m_actorHost.registered[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getHandle(), handle);
  EXPECT_EQ(copy->getNetworkRole(), CEntity::kNetworkRoleCopy);
  EXPECT_EQ(copy->getNetworkCopyMark(), 1u);
  EXPECT_STREQ(copy->getName(), "OFA");
  EXPECT_EQ(copy->setIndex, 1);
  EXPECT_EQ(copy->definitionIndex, 4);
  EXPECT_TRUE(copy->modelNameCleared);
  EXPECT_EQ(copy->getPosition().x, 1.5f);
  EXPECT_EQ(copy->getPosition().z, 30.25f);
  EXPECT_EQ(copy->getOrient().z, -0.3f);
  EXPECT_NE(copy->getFlags() & kActorFlagNetworkMade, 0u);
  EXPECT_EQ(copy->receivingAtSetup, 1);
  EXPECT_EQ(g_objectFactoryReceiving, 0);
  EXPECT_EQ(copy->ownerAtSetup, nullptr);
  EXPECT_EQ(copy->steps, (std::vector<std::string>{"definition", "register", "setup", "wake"}));
  EXPECT_EQ(getObjectFactorySyncDropCounts().total(), 0);
}

TEST_F(ObjectFactorySyncTest, OwnerIsKeptWhenItIsAPhysicsObjectBase) {
  auto* owner = new CFakeOwner();
  m_made.emplace_back(owner);
  auto* prop = new CFakeProp();
  m_made.emplace_back(prop);

  // Index 2 is the last definition of set 0. As deliver() is not used here, the test adopts the
  // created actor by hand below.
  packetFor(SEntityHandle(900, 3), CFakePhysicsObject::s_classType.getNameHash(), 0, 2, owner->getHandle())
      ->onReceive(m_member);
  ASSERT_EQ(m_actorHost.registered.size(), 1u);
  m_made.emplace_back(m_actorHost.registered[0]);
  auto* copy = entityCast<CFakePhysicsObject>(m_actorHost.registered[0]);
  EXPECT_EQ(copy->getHandle(), SEntityHandle(900, 3));
  EXPECT_EQ(copy->ownerAtSetup, owner);
  EXPECT_EQ(m_hooks.owner, nullptr);
  // Part states and mass follow the wake-up, and only for an object with an owner; the second
  // object below ends at the wake-up.
  EXPECT_EQ(copy->steps, (std::vector<std::string>{"definition", "register", "setup", "wake", "parts", "mass"}));
  EXPECT_EQ(copy->getPosition().y, 5.0f);
  EXPECT_EQ(copy->getOrient().x, 0.5f);

  // An owner that is no physics-object base is not kept.
  packetFor(SEntityHandle(901, 3), CFakePhysicsObject::s_classType.getNameHash(), 0, 2, prop->getHandle())
      ->onReceive(m_member);
  ASSERT_EQ(m_actorHost.registered.size(), 2u);
  m_made.emplace_back(m_actorHost.registered[1]);
  auto* second = entityCast<CFakePhysicsObject>(m_actorHost.registered[1]);
  EXPECT_EQ(second->ownerAtSetup, nullptr);
  EXPECT_EQ(second->steps.back(), "wake");
}

TEST_F(ObjectFactorySyncTest, UnfitPacketsAreDroppedAndCounted) {
  const uint32_t fake = CFakePhysicsObject::s_classType.getNameHash();
  // Holds a slot for the whole test, so its handle is one the member cannot give out.
  auto* occupant = new CFakeProp();
  m_made.emplace_back(occupant);

  using SDrops = SObjectFactorySyncDropCounts;
  // counter is a pointer to a member, so one loop can check a different drop reason for each row.
  struct SCase {
    const char* what;
    SEntityHandle handle;
    uint32_t classHash;
    uint16_t set;
    uint16_t index;
    uint32_t sender;
    uint16_t count;
    int32_t SDrops::*counter;
  };
  const uint32_t prop = CFakeProp::s_classType.getNameHash();
  const uint32_t base = g_entityClass_CPhysicsObjectBase.getNameHash();
  // Each row departs from an acceptable packet in one respect, with limits tried at the first
  // value past the end: set 2 where 0 and 1 exist, definition 3 where set 0 has 0..2.
  const SCase cases[] = {
      {"from a member", SEntityHandle(910, 1), fake, 0, 0, 0x0A000009u, 1, &SDrops::notFromSessionHost},
      {"count 2", SEntityHandle(911, 1), fake, 0, 0, kHostAddress, 2, &SDrops::badCount},
      {"count 0", SEntityHandle(911, 1), fake, 0, 0, kHostAddress, 0, &SDrops::badCount},
      {"unknown class", SEntityHandle(912, 1), 0x12345678u, 0, 0, kHostAddress, 1, &SDrops::notPhysicsObject},
      {"not a physics object", SEntityHandle(913, 1), prop, 0, 0, kHostAddress, 1, &SDrops::notPhysicsObject},
      {"abstract class", SEntityHandle(913, 1), base, 0, 0, kHostAddress, 1, &SDrops::notPhysicsObject},
      {"set 2 of 2", SEntityHandle(914, 1), fake, 2, 0, kHostAddress, 1, &SDrops::badDefinition},
      {"definition 3 of 3", SEntityHandle(915, 1), fake, 0, 3, kHostAddress, 1, &SDrops::badDefinition},
      {"set 65535", SEntityHandle(915, 1), fake, 65535, 0, kHostAddress, 1, &SDrops::badDefinition},
      {"slot in use", occupant->getHandle(), fake, 0, 0, kHostAddress, 1, &SDrops::slotInUse},
      {"slot 0", SEntityHandle(0, 1), fake, 0, 0, kHostAddress, 1, &SDrops::slotInUse},
      {"serial 0", SEntityHandle(916, 0), fake, 0, 0, kHostAddress, 1, &SDrops::slotInUse},
  };
  for (const SCase& c : cases) {
    resetObjectFactorySyncDropCounts();
    auto packet = packetFor(c.handle, c.classHash, c.set, c.index);
    packet->setSender(c.sender, kNetworkPort);
    packet->setCount(c.count);
    packet->onReceive(m_member);
    EXPECT_EQ(getObjectFactorySyncDropCounts().*(c.counter), 1) << c.what;
    // Together with the line above, a total of 1 shows that no other reason was counted.
    EXPECT_EQ(getObjectFactorySyncDropCounts().total(), 1) << c.what;
    EXPECT_TRUE(m_actorHost.registered.empty()) << c.what;
    EXPECT_EQ(g_objectFactoryReceiving, 0) << c.what;
  }
}

TEST_F(ObjectFactorySyncTest, DefinitionLookups) {
  EXPECT_EQ(findDefinitionSetIndex(m_hooks, &m_hooks.setTokens[1]), 1);
  // EXPECT_EXIT runs its statement in a child process, so the fatal error ends that child and the
  // fixture here stays usable.
  EXPECT_EXIT(findDefinitionSetIndex(m_hooks, &m_hooks.strayToken), ::testing::ExitedWithCode(1), "Invalid pointer");
  CFakePhysicsObject* object = makeObject(0, 0);
  EXPECT_EXIT(initPhysicsObjectFromDefinition(m_hooks, *object, 2, 0, CVector(0, 0, 0), CEulerAngles(0, 0, 0), nullptr),
              ::testing::ExitedWithCode(1), "NULL pointer");
  EXPECT_EXIT(initPhysicsObjectFromDefinition(m_hooks, *object, 1, 5, CVector(0, 0, 0), CEulerAngles(0, 0, 0), nullptr),
              ::testing::ExitedWithCode(1), "Definition not found");
  // A host object whose set is outside the index cannot be described.
  setEntityReplicationEndpoint(&m_host);
  m_actorHost.levelRunning = true;
  CFakePhysicsObject* stray = makeObject(-1, 0);
  EXPECT_EXIT(CPacket_ObjectFactorySync::addObject(stray, nullptr), ::testing::ExitedWithCode(1), "Invalid pointer");
}

// An endpoint whose send adds another object while the first is staged.
class CReentrantEndpoint final : public INetworkEndpoint {
 public:
  // The packet is still staged when this is called, so the nested addObject() meets a count of 1
  // and ends the program before the return.
  bool sendTo(uint32_t, uint16_t, const uint8_t*, int32_t) override {
    CPacket_ObjectFactorySync::addObject(object, nullptr);
    return true;
  }
  uint32_t getSessionToken() const override { return 7; }
  // Two hosts, so that the broadcast has a machine other than this one to send to.
  int32_t getHostCount() const override { return 2; }
  uint32_t getHostAddress(int32_t index) const override { return index == 0 ? kHostAddress : kMemberAddress; }
  int32_t getSessionHostIndex() const override { return 0; }
  CActorBase* object = nullptr;
};

TEST_F(ObjectFactorySyncTest, SecondObjectWhileStagedIsFatal) {
  CReentrantEndpoint endpoint;
  endpoint.object = makeObject(0, 1);
  setEntityReplicationEndpoint(&endpoint);
  m_actorHost.levelRunning = true;
  // The exit happens in a child process, so the staging count of this process stays at 0 for later
  // tests.
  EXPECT_EXIT(CPacket_ObjectFactorySync::addObject(endpoint.object, nullptr), ::testing::ExitedWithCode(1),
              "Too many objects");
}

}  // namespace
