/*
 * Runs the boat drive goal on a test lake with kinematic boats: the seam hands out the boats, the
 * goal or the controller sets their inputs, and step then moves them. SetUp registers the angler
 * class with the test factory and installs the seam, so it must come before openWithSpots, which
 * creates the actors and gives them their boats. The goal is made on first use from the NPC's
 * controller and freed before the lake closes. TearDown puts the global hooks and settings back.
 */
#include "ai/npc_drive_fixture.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_node.h"
#include "ai/npc_boat_drive_goal.h"
#include "base/math/random.h"
#include "core/profile.h"
#include "entity/startup_registrations.h"

namespace {

CEntity* makeNpcAngler() { return new CTestNpcAngler(); }

void registerClass(CEntityClassType& type) {
  registerEntityClass(g_entityClassRegistry, type);
  // The class entries are global and outlast one test, so the parent's members are taken in only
  // while an entry has none.
  if (type.getMemberCount() == 0) type.inheritFromParent();
}

std::string vectorText(const CVector& p) {
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
}

}  // namespace

// ---------------------------------------------------------------- boat

void CRecordingBoat::setDriver(CActorBase* actor, int32_t state) {
  driver = actor;
  // Without an actor the state asked for is ignored and the boat falls back to no driver; the log
  // shows the state kept, not the one passed.
  motorState = actor != nullptr ? state : eBoatMotorNoDriver;
  log.push_back("setDriver " + std::to_string(motorState));
}

void CRecordingBoat::stopControls() {
  lastThrottle = 0.0f;
  lastBrake = 0.0f;
  lastSteer = 0.0f;
  log.push_back("stopControls");
}

void CRecordingBoat::stopMotion() {
  speed = 0.0f;
  log.push_back("stopMotion");
}

void CRecordingBoat::setControls(float throttle, float brake, float dt) {
  lastThrottle = throttle;
  lastBrake = brake;
  ++controlCalls;
}

void CRecordingBoat::setSteeringInput(float steer, float dt) { lastSteer = steer; }

void CRecordingBoat::step(float dt) {
  // A positive steer input turns toward a larger yaw (the goal's steer is
  // its heading angle minus the target angle, both measured from +x toward +z).
  const float limit = turnRate * dt;
  // With turnRate 3 and dt 0.1 the limit is 0.3 rad, so a steer of 1 turns the boat by 0.3.
  // Throttle 0.5 then gives 15 ft/s, and the boat moves 1.5 ft along the new yaw, not the old one.
  yaw += std::clamp(lastSteer, -limit, limit);
  speed = lastThrottle * topSpeed;
  position += CVector(std::sin(yaw), 0.0f, std::cos(yaw)) * (speed * dt);
}

// ---------------------------------------------------------------- anglers

CTestNpcAngler::CTestNpcAngler() {
  capsuleRadius = 1.0f;
  capsuleLength = 6.0f;
}

// The controller member is destroyed before the base destructor runs, so the base must not be left
// with a pointer to it.
CTestNpcAngler::~CTestNpcAngler() { aiController = nullptr; }

CEntityClassType* CTestNpcAngler::getClassType() const { return &g_entityClass_CAngler; }

bool CTestNpcAngler::setup(String& error, CStrList* warnings) {
  if (!CCharacter::setup(error, warnings)) return false;
  m_controller = std::make_unique<CNPCAiController>(this);
  aiController = m_controller.get();
  // Distinct indices stand in for a skeleton's animations.
  for (int32_t entry = 0; entry < kNpcAnimationCount; ++entry) m_controller->animations.set(entry, 100 + entry);
  return true;
}

INpcBoat* CTestNpcSeam::getBoat(CActorBase* angler) {
  auto it = boats.find(angler);
  return it != boats.end() ? it->second : nullptr;
}

bool CTestNpcSeam::enterBoat(CActorBase* angler) {
  ++enterCalls;
  if (entryBoat == nullptr) return false;
  boats[angler] = entryBoat;
  return true;
}

// ---------------------------------------------------------------- fixture

int32_t CNpcDriveTest::s_lastAnimation = -1;
int32_t CNpcDriveTest::s_animationQueries = 0;

void CNpcDriveTest::SetUp() {
  CFishLakeTest::SetUp();
  setStartupEntityClassFactory(g_entityClass_CAngler, makeNpcAngler);
  setStartupEntityClassSize(g_entityClass_CAngler, sizeof(CTestNpcAngler));
  registerClass(g_entityClass_CHuman);
  registerClass(g_entityClass_CAngler);
  setNpcAnglerSeam(&seam);
  setNpcAnimationEndTest(animationAtEnd);
  npcDriveSettings() = SNpcDriveSettings();
  // The animation hook is a plain function, so its counters are static and would carry over from
  // the test before.
  s_lastAnimation = -1;
  s_animationQueries = 0;
  randomSeed = 12345;
}

void CNpcDriveTest::TearDown() {
  // The goal was built on the NPC's controller, so it goes before the base tear-down closes the
  // lake.
  m_goal.reset();
  setNpcAnglerSeam(nullptr);
  setNpcAnimationEndTest(nullptr);
  npcDriveSettings() = SNpcDriveSettings();
  gPlayerProfile = nullptr;
  CFishLakeTest::TearDown();
}

void CNpcDriveTest::openWithSpots(const std::vector<std::pair<std::string, CVector>>& spots,
                                  std::vector<SLevelActor> extra) {
  std::vector<SLevelActor> actors = {{"Npc", "CAngler", {{"pos", vectorText(npcBoat.position)}}},
                                     {"Hero", "CAngler", {{"pos", "500, 0, 500"}}}};
  for (const auto& [name, p] : spots) actors.push_back({name, "CAINode", {{"pos", vectorText(p)}}});
  for (SLevelActor& a : extra) actors.push_back(std::move(a));
  openLake(std::move(actors));
  npc = dynamic_cast<CTestNpcAngler*>(actor("Npc"));
  hero = dynamic_cast<CTestNpcAngler*>(actor("Hero"));
  // A failed assert here leaves only this helper, not the test that called it.
  ASSERT_NE(npc, nullptr);
  ASSERT_NE(hero, nullptr);
  for (const auto& [name, p] : spots) {
    CAINode* node = spot(name.c_str());
    ASSERT_NE(node, nullptr) << name;
    // The level entries give only name and position, so type and idle time are set on the live
    // nodes after the lake has opened.
    node->type = kNpcSpotNodeFlag;
    node->idleTime = 0.0f;
  }
  heroBoat.position = hero->getPosition();
  seam.boats[npc] = &npcBoat;
  seam.boats[hero] = &heroBoat;
  makeHero(hero);
}

CAINode* CNpcDriveTest::spot(const char* name) { return asAINode(actor(name)); }

CDriveGoal& CNpcDriveTest::goal() {
  if (m_goal == nullptr) m_goal.reset(static_cast<CDriveGoal*>(createNpcBoatDriveGoal(npc->controller())));
  return *m_goal;
}

// The boats move last: an input set in this frame shows in the boat's position at once, but the
// goal reads that position only in the next frame.
void CNpcDriveTest::goalFrame(float dt) {
  goal().tick(dt);
  goal().update(dt);
  npcBoat.step(dt);
  heroBoat.step(dt);
}

void CNpcDriveTest::controllerFrame(float dt) {
  npc->controller().updateTimers(dt);
  npc->controller().update(dt);
  npcBoat.step(dt);
  heroBoat.step(dt);
}

// A new animation index restarts the count, so the first query of it counts as 1 and the twelfth
// answers true, as do later ones while the index stays the same. The count is shared by both
// anglers.
bool CNpcDriveTest::animationAtEnd(CCharacter* character) {
  auto* angler = dynamic_cast<CTestNpcAngler*>(character);
  if (angler == nullptr) return false;
  const int32_t animation = angler->controller().getCurrentAnimation();
  if (animation != s_lastAnimation) {
    s_lastAnimation = animation;
    s_animationQueries = 0;
  }
  return ++s_animationQueries >= kAnimationQueries;
}
