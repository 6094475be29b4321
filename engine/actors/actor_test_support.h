#pragma once

// Test fixture for the actor layer: a fresh script machine with CActorBase
// registered, a concrete test actor class, a recording game host, and fakes
// of the physics, model, query and display-list interfaces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actor_base.h"
#include "actors/actor_collision.h"
#include "actors/actor_host.h"
#include "entity/packet.h"
#include "script/script_test_support.h"

/// A concrete actor whose physics, model and tags a test sets.
class CTestActor : public CActorBase {
 public:
  CTestActor() = default;
  CEntityClassType* getClassType() const override { return &s_classType; }
  IActorBody* getBody(int32_t part) override { return part == 0 ? body : nullptr; }
  float getMass() override { return body != nullptr ? CActorBase::getMass() : mass; }
  IActorModel* getModelInstance() override { return model; }
  int32_t getTagCount(CVector* positions, int32_t capacity) override;
  void addImpulse(const CVector& impulse, const CVector& point) override;
  bool onContacts(int32_t count, SHitInfo* records) override;
  void deactivate(int32_t reason) override;
  void drawGizmo(void* renderContext, void* userData) override;
  bool setup(String& error, CStrList* warnings) override;

  IActorBody* body = nullptr;
  IActorModel* model = nullptr;
  float mass = 0.0f;
  std::vector<CVector> tags;
  std::vector<std::pair<CVector, CVector>> impulses;
  int32_t contactsSeen = -1;
  int32_t deactivations = 0;
  int32_t gizmoDraws = 0;
  void* lastGizmoData = nullptr;
  bool failSetup = false;

  static CEntityClassType s_classType;
};

/// Reaches CActorBase's private fields for tests that need a state no
/// operation produces (a corrupted list, a tag name without a parent).
class CActorBaseTestAccess {
 public:
  static void setAttachTagName(CActorBase* actor, const char* tag) { actor->m_attachTagName = tag; }
  static void setAttachParent(CActorBase* actor, CActorBase* parent) { actor->m_attachParent = parent; }
};

/// A game host that records what actors ask of it.
class CRecordingActorHost : public CActorHost {
 public:
  int32_t getFrameNumber() override { return frame; }
  CActorBase* findActorByName(const char* name) override;
  void nameActorDefault(CActorBase* actor) override;
  void registerActor(CActorBase* actor) override { registered.push_back(actor); }
  void unregisterActor(CActorBase* actor) override { unregistered.push_back(actor); }
  void setDeletionsPending() override { ++deletionsPending; }
  void queueContact(const SHitInfo& hit) override { contacts.push_back(hit); }
  void linkIntoBsp(CActorBase* actor) override { actor->setBspNode(7); }
  void unlinkFromBsp(CActorBase* actor) override { actor->setBspNode(-1); }
  bool querySegment(const CVector& start, const CVector& delta, const CActorBase* ignore, uint32_t optionWord,
                    float& fraction) override;
  void drawDebugCross(const CVector& position, float radiusPixels, uint32_t colour) override;

  int32_t frame = 5000;
  int32_t deletionsPending = 0;
  int32_t defaultNames = 0;
  std::vector<CActorBase*> level;  ///< actors findActorByName searches
  std::vector<std::string> lookedUp;
  std::vector<CActorBase*> registered;
  std::vector<CActorBase*> unregistered;
  std::vector<SHitInfo> contacts;
  bool floorHit = false;
  float floorFraction = 0.0f;
  CVector queryStart = {0, 0, 0};
  CVector queryDelta = {0, 0, 0};
  uint32_t queryOption = 0;
  const CActorBase* queryIgnore = nullptr;
  struct SCross {
    CVector position;
    float radius;
    uint32_t colour;
  };
  std::vector<SCross> crosses;
};

/// A network session of hostCount hosts that counts what it is asked to send.
class CCountingEndpoint final : public INetworkEndpoint {
 public:
  bool sendTo(uint32_t, uint16_t, const uint8_t*, int32_t) override {
    ++sent;
    return true;
  }
  uint32_t getSessionToken() const override { return 1; }
  int32_t getHostCount() const override { return hostCount; }
  uint32_t getHostAddress(int32_t index) const override { return 100u + static_cast<uint32_t>(index); }
  int32_t getSessionHostIndex() const override { return 0; }

  int32_t hostCount = 1;
  int32_t sent = 0;
};

/// The fixture: script machine, CActorBase and CTestActor registered, the
/// recording host installed.
class CActorTest : public CScriptTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A new test actor with a name, owned by the fixture.
  CTestActor* makeActor(const char* name, const CVector& position = CVector(0, 0, 0));

  /// Joins a session of that many hosts (replication sends through it).
  void joinSession(int32_t hosts);

  CRecordingActorHost m_host;
  CCountingEndpoint m_session;
  std::vector<CActorBase*> m_actors;
};

/// Approximate equality of vectors, component by component.
#define EXPECT_VEC_NEAR(a, b, tolerance)  \
  do {                                    \
    const CVector va_ = (a);              \
    const CVector vb_ = (b);              \
    EXPECT_NEAR(va_.x, vb_.x, tolerance); \
    EXPECT_NEAR(va_.y, vb_.y, tolerance); \
    EXPECT_NEAR(va_.z, vb_.z, tolerance); \
  } while (0)
