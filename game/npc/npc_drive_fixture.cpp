/*
 * Runs the drive goal on a real level with a simple moving boat in place of boat physics and
 * counted queries in place of model animations. SetUp() installs the game, the test angler class
 * and the seam. openWithSpots() then writes and opens a lake level and ties each angler to its
 * boat, so goal() and the frame helpers may be used only after it. A frame lets the goal, alone or
 * through the controller, set the boat's inputs, and then step() turns them into motion.
 * TearDown() undoes this in an order that keeps pointers valid.
 */
#include "npc/npc_drive_fixture.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_node.h"
#include "npc/npc_boat_drive_goal.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "core/profile.h"
#include "entity/startup_registrations.h"
#include "level_writer.h"

namespace {

CEntity* makeNpcAngler() { return new CTestNpcAngler(); }

// Runs for each test, so members are inherited only while the type has none.
void registerClass(CEntityClassType& type) {
  registerEntityClass(g_entityClassRegistry, type);
  if (type.getMemberCount() == 0) type.inheritFromParent();
}

std::string vectorText(const CVector& p) {
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// ---------------------------------------------------------------- boat

void CKinematicBoat::stopControls() {
  // The base call writes the log entry; zeroing the inputs keeps step() from moving the boat on
  // with old ones.
  CRecordingBoat::stopControls();
  lastThrottle = 0.0f;
  lastBrake = 0.0f;
  lastSteer = 0.0f;
}

void CKinematicBoat::stopMotion() {
  CRecordingBoat::stopMotion();
  signedSpeed = 0.0f;
}

void CKinematicBoat::step(float dt) {
  // A positive steer input turns toward a larger yaw (the goal's steer is
  // its heading angle minus the target angle, both measured from +x toward
  // +z, and the heading angle is pi/2 - yaw).
  const float limit = turnRate * dt;
  // Heading 0.5 and target -0.5 give steer 1.0: yaw grows by 1.0, or by the limit if that is
  // smaller, so the boat never turns past its target.
  angles.y += std::clamp(lastSteer, -limit, limit);
  const float speed = lastThrottle * topSpeed;
  // With the override the reported speed stays as the test set it, while the movement below still
  // follows the throttle.
  if (!speedOverride) signedSpeed = speed;
  position += CVector(std::sin(angles.y), 0.0f, std::cos(angles.y)) * (speed * dt);
}

// Leaves out control, steering and motor state entries, so tests can compare the rarer calls
// exactly.
std::vector<std::string> CKinematicBoat::events() const {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    if (startsWith(entry, "setControls") || startsWith(entry, "setSteeringInput") ||
        startsWith(entry, "setMotorState")) {
      continue;
    }
    out.push_back(entry);
  }
  return out;
}

// ---------------------------------------------------------------- NPC angler

CTestNpcAngler::CTestNpcAngler() {
  capsuleRadius = 1.0f;
  capsuleLength = 6.0f;
}

// The base class keeps a plain pointer to a controller that m_controller deletes before the base
// destructor runs.
CTestNpcAngler::~CTestNpcAngler() { aiController = nullptr; }

CEntityClassType* CTestNpcAngler::getClassType() const { return &g_entityClass_CAngler; }

bool CTestNpcAngler::setup(String& error, CStrList* warnings) {
  if (!CCharacter::setup(error, warnings)) return false;
  m_controller = std::make_unique<CNPCAiController>(this);
  aiController = m_controller.get();
  for (int32_t entry = 0; entry < kNpcAnimationCount; ++entry) m_controller->animations.set(entry, 100 + entry);
  return true;
}

// ---------------------------------------------------------------- fixture

int32_t CNpcDriveTest::s_lastAnimation = -1;
int32_t CNpcDriveTest::s_animationQueries = 0;

void CNpcDriveTest::SetUp() {
  CFishLakeTest::SetUp();
  // The game object in place of the character tests' game: one game base
  // at a time.
  game.reset();
  cgame.emplace();
  setStartupEntityClassFactory(g_entityClass_CAngler, makeNpcAngler);
  // Must match the factory above, which creates the larger test class.
  setStartupEntityClassSize(g_entityClass_CAngler, sizeof(CTestNpcAngler));
  registerClass(g_entityClass_CHuman);
  registerClass(g_entityClass_CAngler);
  setNpcAnglerSeam(&seam);
  setNpcAnimationEndTest(animationAtEnd);
  gPlayerProfile = nullptr;
  s_lastAnimation = -1;
  s_animationQueries = 0;
  // A fixed seed makes the random draws repeat from run to run.
  randomSeed = 12345;
}

void CNpcDriveTest::TearDown() {
  // The goal refers to the NPC and its controller, which unloading the level destroys, so it goes
  // first.
  m_goal.reset();
  setNpcAnglerSeam(nullptr);
  setNpcAnimationEndTest(nullptr);
  gPlayerProfile = nullptr;
  if (cgame) {
    cgame->unloadLevel();
    cgame.reset();
  }
  CFishLakeTest::TearDown();
}

void CNpcDriveTest::openWithSpots(const std::vector<std::pair<std::string, CVector>>& spots,
                                  std::vector<SLevelActor> extra) {
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Npc", "CAngler", {{"pos", vectorText(npcBoat.position)}}},
                  {"Hero", "CAngler", {{"pos", "500, 0, 500"}}}};
  for (const auto& [name, p] : spots) level.actors.push_back({name, "CAINode", {{"pos", vectorText(p)}}});
  for (SLevelActor& a : extra) level.actors.push_back(std::move(a));
  ASSERT_TRUE(writeLevelFile(level, "world/lake.lvl"));
  // The file has just been written, so remembered path lookups may be out of date.
  invalidateDiskPathCache();
  String error;
  ASSERT_TRUE(cgame->openWorld("lake.lvl", error)) << error.c_str();
  cgame->setupAllActors(setupErrors, setupWarnings);

  npc = dynamic_cast<CTestNpcAngler*>(levelActor("Npc"));
  hero = dynamic_cast<CTestNpcAngler*>(levelActor("Hero"));
  ASSERT_NE(npc, nullptr);
  ASSERT_NE(hero, nullptr);
  for (const auto& [name, p] : spots) {
    CAINode* node = spot(name.c_str());
    ASSERT_NE(node, nullptr) << name;
    node->type = kNpcSpotNodeFlag;
    node->idleTime = 0.0f;
  }
  heroBoat.position = hero->getPosition();
  seam.boats[npc] = &npcBoat;
  seam.boats[hero] = &heroBoat;
  seam.hero = hero;
  seam.states[hero] = eAnglerStateDriving;
  makeHero(hero);
  // A negative openKind leaves the game's level settings alone.
  if (openKind >= 0) setLevel(openKind, openKind != eLevelKind_Race, true);
}

CActorBase* CNpcDriveTest::levelActor(const char* name) { return cgame->findActorByName(name); }

CAINode* CNpcDriveTest::spot(const char* name) { return asAINode(levelActor(name)); }

void CNpcDriveTest::setLevel(int32_t kind, bool fishing, bool countDownFinished) {
  cgame->levelKind = kind;
  cgame->setFishingEnabled(fishing);
  cgame->setCountDownFinished(countDownFinished);
}

CDriveGoal& CNpcDriveTest::goal() {
  // Made on first use and again after m_goal.reset(), which is how tests get a fresh goal.
  if (m_goal == nullptr) m_goal.reset(static_cast<CDriveGoal*>(createNpcBoatDriveGoal(npc->controller())));
  return *m_goal;
}

void CNpcDriveTest::goalFrame(float dt) {
  // Timers run down before the decision, and the boats move last, on this frame's inputs.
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

// Reports the end once the same animation has been asked about kAnimationQueries times; a
// different index restarts the count. The state is static because the hook is a plain function
// without an object.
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
