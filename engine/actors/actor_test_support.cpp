/*
 * Implements the test actor, the recording host and the fixture that joins them. SetUp installs
 * the host and registers the actor classes, makeActor creates actors that both the fixture and the
 * host's level list refer to, and TearDown deletes the actors before it removes the host. Several
 * overrides note their arguments in public fields for a test to inspect.
 */
#include "actors/actor_test_support.h"

#include <algorithm>

#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"

namespace {

int32_t s_testActorVersion = 1;

CEntity* makeTestActor() { return new CTestActor(); }

}  // namespace

CEntityClassType CTestActor::s_classType("CTestActor", makeTestActor, &s_testActorVersion, 1, &g_entityClass_CActorBase,
                                         sizeof(CTestActor));

int32_t CTestActor::getTagCount(CVector* positions, int32_t capacity) {
  // Writes no more than capacity entries and returns the number written: 5 tags with a capacity of
  // 3 give 3.
  const int32_t count = std::min(static_cast<int32_t>(tags.size()), capacity);
  for (int32_t i = 0; i < count; ++i) positions[i] = tags[static_cast<size_t>(i)];
  return count;
}

void CTestActor::addImpulse(const CVector& impulse, const CVector& point) { impulses.emplace_back(impulse, point); }

bool CTestActor::onContacts(int32_t count, SHitInfo*) {
  contactsSeen = count;
  return false;
}

void CTestActor::deactivate(int32_t reason) {
  ++deactivations;
  CActorBase::deactivate(reason);
}

void CTestActor::drawGizmo(void*, void* userData) {
  ++gizmoDraws;
  lastGizmoData = userData;
}

bool CTestActor::setup(String& error, CStrList* warnings) {
  if (failSetup) {
    error = "test setup refused";
    return false;
  }
  return CActorBase::setup(error, warnings);
}

CActorBase* CRecordingActorHost::findActorByName(const char* name) {
  lookedUp.emplace_back(name);
  for (CActorBase* actor : level) {
    if (strcmpNoCase(actor->getName(), name) == 0) return actor;
  }
  return nullptr;
}

void CRecordingActorHost::nameActorDefault(CActorBase* actor) {
  FastString name;
  // The counter is raised before use, so the first CTestActor a new host names becomes
  // CTestActor1.
  name.sprintf("%s%d", actor->getClassName(), ++defaultNames);
  actor->setName(name.c_str());
}

bool CRecordingActorHost::querySegment(const CVector& start, const CVector& delta, const CActorBase* ignore,
                                       uint32_t optionWord, float& fraction) {
  queryStart = start;
  queryDelta = delta;
  queryIgnore = ignore;
  queryOption = optionWord;
  // The query is recorded before this return, so a miss can be inspected too; fraction is then
  // left untouched.
  if (!floorHit) return false;
  fraction = floorFraction;
  return true;
}

void CRecordingActorHost::drawDebugCross(const CVector& position, float radiusPixels, uint32_t colour) {
  crosses.push_back(SCross{position, radiusPixels, colour});
}

void CActorTest::SetUp() {
  CScriptTest::SetUp();
  setActorHost(&m_host);
  CActorBase::registerClass();
  registerEntityClass(g_entityClassRegistry, CTestActor::s_classType);
  // The class type is static and outlives each test, so members are inherited only while it has
  // none.
  if (CTestActor::s_classType.getMemberCount() == 0) CTestActor::s_classType.inheritFromParent();
}

void CActorTest::TearDown() {
  // Newest actors go first, and the host is removed only after them because an actor's destructor
  // still calls it.
  for (auto it = m_actors.rbegin(); it != m_actors.rend(); ++it) delete *it;
  m_actors.clear();
  setActorHost(nullptr);
  setEntityReplicationEndpoint(nullptr);
  CScriptTest::TearDown();
}

void CActorTest::joinSession(int32_t hosts) {
  m_session.hostCount = hosts;
  setEntityReplicationEndpoint(&m_session);
}

CTestActor* CActorTest::makeActor(const char* name, const CVector& position) {
  CTestActor* actor = new CTestActor();
  actor->setName(name);
  actor->moveTo(&position, nullptr);
  m_actors.push_back(actor);
  m_host.level.push_back(actor);
  return actor;
}
