/*
 * Builds a lake with a navigation volume and still water, and a fish simple enough for a test to
 * step by hand. SetUp registers the entity classes, writes the lake's files and loads them;
 * openLake then opens a level on that lake, and fish or actor finds what was placed in it. A fish
 * gets its controller in setup, so fishFrame and the methods that change goals need a fish already
 * set up. The hero slots, seams, hooks and settings are globals, which TearDown puts back to empty
 * or default values.
 */
#include "fish/fish_test_fixture.h"

#include <cmath>
#include <cstring>

#include "ai/ai_goal.h"
#include "ai/ai_node.h"
#include "fish/fish_swim_goals.h"
#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "ai/obstacle_avoidance.h"
#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "nav_writer.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

constexpr int32_t kCells = 10;
constexpr float kCellSize = 10.0f;

CEntity* makeFish() { return new CTestFish(); }
CEntity* makeTerritory() { return new CTestTerritoryNode(); }

bool lakeCell(int32_t x, int32_t z) { return !(x == 7 && (z == 3 || z == 4)); }

// The class types are globals that outlive a test, so a later SetUp can find members already
// there; the count check keeps them from being inherited a second time.
void registerClass(CEntityClassType& type) {
  registerEntityClass(g_entityClassRegistry, type);
  if (type.getMemberCount() == 0) type.inheritFromParent();
}

float nodeRadius(CActorBase* node) {
  auto* t = dynamic_cast<CTestTerritoryNode*>(node);
  return t != nullptr ? t->radius : 0.0f;
}

std::vector<int32_t>* nodePolygons(CActorBase* node) {
  auto* t = dynamic_cast<CTestTerritoryNode*>(node);
  return t != nullptr ? &t->polygons : nullptr;
}

}  // namespace

CTestFish::CTestFish() {
  capsuleRadius = 0.5f;
  capsuleLength = 2.0f;
  ai.upperSwimHeight = 0.0f;
  ai.lowerSwimHeight = -1000.0f;
}

// The body runs before m_controller is destroyed and before the base destructor, so the base is
// not left with a pointer to a deleted controller.
CTestFish::~CTestFish() { aiController = nullptr; }

CEntityClassType* CTestFish::getClassType() const { return &g_entityClass_CLMBass; }

bool CTestFish::getMotionDisplacement(float dt, CVector& out) {
  out = CVector(0.0f, 0.0f, swimSpeed * dt);
  return true;
}

bool CTestFish::setup(String& error, CStrList* warnings) {
  if (!CCharacter::setup(error, warnings)) return false;
  // The fish owns the controller, and aiController is a plain pointer to it. A failed base set-up
  // returns earlier and leaves m_controller null.
  m_controller = std::make_unique<CFishAiController>(this, this);
  aiController = m_controller.get();
  m_controller->setMoveMode(kFishMoveMode);
  m_controller->createDefaultGoals();
  return true;
}

CVector CTestFish::getMouthPosition() const { return bodyToWorld(CVector(0.0f, 0.0f, mouthOffset)); }

CVector CTestFish::getSwimDirection() const {
  CVector d;
  orientToDelta(d, getOrient());
  return d;
}

void CTestFish::moveKeepingOrientation(const CVector& to) {
  const CEulerAngles angles = getOrient();
  moveToEuler(&to, &angles);
}

// Height is ignored: a hero 9 ft away in x and 12 ft in z gives 81 + 144 = 225, which is exactly
// 15 ft squared and passes. Without a hero 0 there is no leap, and leapsAllowed counts for the
// full test alone.
bool CTestFish::canJumpHere(bool fullTest) {
  CActorBase* hero = g_heroes[0];
  if (hero == nullptr) return false;
  const CVector d = hero->getPosition() - CCharacter::getPosition();
  if (fullTest && !leapsAllowed) return false;
  return d.x * d.x + d.z * d.z >= 15.0f * 15.0f;
}

void CTestFish::releaseFromHook() {
  ai.fishState = eFishStateSwimming;
  ai.hookSet = false;
  CFishAiController* c = m_controller.get();
  c->clearGoalsExceptIdle();
  c->createDefaultGoals();
  stopDisturbanceTrail();
}

void CTestFish::enterHooked() {
  ai.fishState = eFishStateHooked;
  CFishAiController* c = m_controller.get();
  // Clearing first lets a current lure goal run its struck exit, which drops its claim on the
  // lure, before the fight goal is added.
  c->clearGoalsExceptIdle();
  c->addGoal(eGoalFight);
}

void CTestFish::startLureGoal() {
  ai.fishState = eFishStateLure;
  CFishAiController* c = m_controller.get();
  c->clearGoalsExceptIdle();
  c->addGoal(eGoalLure);
}

void CTestFish::leaveSchool() { fishLeaveSchool(this); }

void CTestFish::setSchoolTarget(const CVector& point) {
  if (!ai.schoolLeader) return;
  ai.schoolTarget = point;
  ai.schoolTargetValid = true;
}

bool CTestFish::hasLargerFishNearby() { return findLargerFishNearby() != nullptr; }

// Returns the first heavier fish of the query, not the nearest or the heaviest; equal weight does
// not count. At most 16 hits are looked at, this fish among them if the query returns it.
IHookedFish* CTestFish::findLargerFishNearby() {
  CActorBase* found[16] = {};
  const int32_t count = findEntitiesInSphere(CCharacter::getPosition(), 25.0f, found, 16, "CLMBass", 0xFFFFFFFFu);
  for (int32_t i = 0; i < count; ++i) {
    auto* other = dynamic_cast<CTestFish*>(found[i]);
    if (other == nullptr || other == this) continue;
    if ((other->CCharacter::getPosition() - CCharacter::getPosition()).length() > 25.0f) continue;
    if (other->weight > weight) return other;
  }
  return nullptr;
}

void CTestFish::fishFrame(float dt) {
  // The take is handled before the controller runs, so this same frame already updates with the
  // fight goal in the list.
  if (ai.strikePending) {
    ai.strikePending = false;
    enterHooked();
  }
  maxTurnStep = turnSpeed * dt;
  m_controller->updateTimers(dt);
  m_controller->update(dt);
  // A held line discards the request instead of saving it, since moveRequest is cleared either
  // way; otherwise the fish would jump once the line is let go.
  if (!ai.lineHeld) {
    const CVector position = bodyToWorld(moveRequest);
    moveKeepingOrientation(position);
  }
  moveRequest = CVector(0, 0, 0);
  turnRate = 0.0f;
}

CEntityClassType* CTestTerritoryNode::getClassType() const { return &g_entityClass_CTerritoryNode; }

void CFishLakeTest::SetUp() {
  CCharacterGameTest::SetUp();
  setStartupEntityClassFactory(g_entityClass_CLMBass, makeFish);
  setStartupEntityClassSize(g_entityClass_CLMBass, sizeof(CTestFish));
  registerClass(g_entityClass_CFish);
  registerClass(g_entityClass_CLMBass);
  setStartupEntityClassFactory(g_entityClass_CTerritoryNode, makeTerritory);
  setStartupEntityClassSize(g_entityClass_CTerritoryNode, sizeof(CTestTerritoryNode));
  registerClass(g_entityClass_CTerritoryNode);
  CAINode::registerClass();
  setTerritoryNodeAccess({nodeRadius, nodePolygons});

  SNavLakeSettings lake;
  lake.cellsX = kCells;
  lake.cellsZ = kCells;
  lake.cellSize = kCellSize;
  lake.partCells = kCells;
  lake.volume = true;
  lake.volumeMask = kFishTerrainMask;
  for (int32_t z = 0; z < kCells; ++z)
    for (int32_t x = 0; x < kCells; ++x) lake.cells.push_back(lakeCell(x, z) ? 1 : 0);
  SSetDescription set = makeLakeSet(2, 1, 700.0f, 4, 0.0f);
  set.navigation = navBlockBytes(generateNavLake(lake));
  writeFile("sets/lake.bst", writeSetBytes(set));
  // Still water: one frame of 2 x 2 zero samples, height scale 1.
  std::vector<uint8_t> water = {'W', 'D', 'F', '2'};
  const uint32_t words[5] = {0, 0, 1, 2, 0x3F800000u};
  for (uint32_t w : words)
    for (int32_t b = 0; b < 4; ++b) water.push_back(uint8_t(w >> (8 * b)));
  water.insert(water.end(), 4, 0);
  writeFile("sets/lake.wdf", water);
  installPortalSetHooks();
  obstacleAvoidance().reset();
  CEngineOnlyServices engine;
  String error;
  CStrList warnings;
  ASSERT_TRUE(engine.loadPortalSet("lake", error, warnings)) << error.c_str();
  ASSERT_GT(navMesh().polyCount(), 0);
  setPortalSetWaterHooks({nullptr, [] { return true; }, nullptr});
  gWater->setSurfaceHeight(0.0f);
  SGameSeams seams;
  // The seam keeps a pointer to a fixture member, so TearDown has to replace it before the fixture
  // is destroyed.
  seams.heroAngler = &angler;
  setGameSeams(seams);
  fishAiSettings() = SFishAiSettings();
}

void CFishLakeTest::TearDown() {
  CCharacterGameTest::TearDown();
  for (CActorBase*& hero : g_heroes) hero = nullptr;
  g_heroCount = 0;
  setGameSeams(SGameSeams());
  setTerritoryNodeAccess({});
  gWater->unload();
  setPortalSetWaterHooks({nullptr, nullptr, nullptr});
  gPortalSet->unload();
  removePortalSetHooks();
  obstacleAvoidance().reset();
  fishAiSettings() = SFishAiSettings();
}

void CFishLakeTest::openLake(std::vector<SLevelActor> actors) {
  SLevelDescription level;
  level.setName = "lake";
  for (SLevelActor& a : actors) level.actors.push_back(std::move(a));
  openLevel(level);
}

CTestFish* CFishLakeTest::fish(const char* name) { return dynamic_cast<CTestFish*>(game->findActorByName(name)); }

CActorBase* CFishLakeTest::actor(const char* name) { return game->findActorByName(name); }

void CFishLakeTest::makeHero(CActorBase* hero) {
  g_heroes[0] = hero;
  // The count is raised to 1 but not lowered, so heroes in later slots keep counting.
  if (g_heroCount < 1) g_heroCount = 1;
}
