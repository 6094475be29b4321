/*
 * Builds a small level in which AI controllers can be stepped frame by frame. SetUp registers the
 * test classes, generates a navigation mesh from lakeCell, writes it out as a portal set and loads
 * it; openLake then opens a level on that set with the walkers a test asks for. Each aiFrame lets
 * a walker's controller write a move and a turn request, applies both and clears them. onMesh asks
 * the same lakeCell the mesh was built from, so the expected area and the generated one follow one
 * rule.
 */
#include "ai/ai_test_fixture.h"

#include <cmath>

#include "ai/nav_mesh.h"
#include "ai/obstacle_avoidance.h"
#include "ai/path_point_access.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "entity/startup_registrations.h"
#include "services/engine_services.h"
#include "nav_writer.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"

namespace {

int32_t s_walkerVersion = 1;
CEntity* makeWalker() { return new CAiWalker(); }
int32_t s_boxVersion = 1;
CEntity* makeBox() { return new CAiTestBox(); }
CEntity* makePathPoint() { return new CAiTestPathPoint(); }

// An actor of another class, or a null one, answers 0, so no flag test can pass for it.
uint32_t pathPointFlags(CActorBase* actor) {
  auto* point = dynamic_cast<CAiTestPathPoint*>(actor);
  return point != nullptr ? point->typeFlags : 0u;
}

constexpr int32_t kCells = 10;
constexpr float kCellSize = 10.0f;

/// 1 where the lake's mesh has a cell (see the fixture's header).
bool lakeCell(int32_t x, int32_t z) {
  // In cells of 10 feet, (7, 3) fails both tests and is island, while (7, 5) is pond and (7, 8) is
  // corridor.
  const bool corridor = x < 2 || z >= 8;
  const bool pond = x >= 5 && z < 8 && !(x == 7 && (z == 3 || z == 4));
  return corridor || pond;
}

void registerClass(CEntityClassType& type) {
  registerEntityClass(g_entityClassRegistry, type);
  // The types are static and SetUp runs before every test, so a type that already has members is
  // not made to inherit again.
  if (type.getMemberCount() == 0) type.inheritFromParent();
}

}  // namespace

CEntityClassType CAiWalker::s_classType("CAiWalker", makeWalker, &s_walkerVersion, 1, &g_entityClass_CCharacter,
                                        sizeof(CAiWalker));
CEntityClassType CAiTestBox::s_classType("CAiTestBox", makeBox, &s_boxVersion, 1, &g_entityClass_CActor,
                                         sizeof(CAiTestBox));

// Answers the shared path point entry and not a type of its own, because SetUp puts this class's
// factory on that entry.
CEntityClassType* CAiTestPathPoint::getClassType() const { return &g_entityClass_CPathPoint; }

CAiWalker::CAiWalker() : m_controller(std::make_unique<CAiControllerBase>(this)) {
  capsuleRadius = 1.0f;
  capsuleLength = 6.0f;
  aiController = m_controller.get();
}

// m_controller is destroyed after this body but before the CCharacter part, which would otherwise
// still hold a dangling pointer.
CAiWalker::~CAiWalker() { aiController = nullptr; }

bool CAiWalker::getMotionDisplacement(float dt, CVector& out) {
  out = fixedDisplacement ? displacement : CVector(0.0f, 0.0f, speed * dt);
  return true;
}

void CAiWalker::aiFrame(float dt) {
  // The game's navigation step ages the avoider's answers once a frame.
  obstacleAvoidance().ageCache(dt);
  // Set before the controller runs, because goals clamp their turn to it and may zero it once the
  // turn is spent. At 6 radians per second and 1/30 second it is 0.2.
  maxTurnStep = turnSpeed * dt;
  m_controller->updateTimers(dt);
  m_controller->update(dt);
  // Move along the frame the controller steered in, then turn.
  // The lake's ground is at height 0 and the walker stays on it.
  CVector position = bodyToWorld(moveRequest);
  position.y = 0.0f;
  const CEulerAngles& o = getOrient();
  const CEulerAngles angles(o.x, wrapPi(o.y + turnRate), o.z);
  moveToEuler(&position, &angles);
  // Cleared after use, or a frame without a new request would repeat the last one. motionFlags are
  // left set here, so tests clear them.
  moveRequest = CVector(0, 0, 0);
  turnRate = 0.0f;
}

void CAiWalker::place(const CVector& position, float yaw) {
  const CEulerAngles angles(0.0f, yaw, 0.0f);
  warpToEuler(position, angles);
}

bool CAiTestBox::setup(String& error, CStrList* warnings) {
  setBounds(CBoundingBox(CVector(-2, 0, -2), CVector(2, 4, 2)));
  return true;
}

void CAiLakeTest::SetUp() {
  CCharacterGameTest::SetUp();
  registerClass(CAiWalker::s_classType);
  registerClass(CAiTestBox::s_classType);
  // Set before openLake creates any path point; the size below has to be that of the class this
  // factory makes.
  setStartupEntityClassFactory(g_entityClass_CPathPoint, makePathPoint);
  setStartupEntityClassSize(g_entityClass_CPathPoint, sizeof(CAiTestPathPoint));
  registerClass(g_entityClass_CPathPoint);
  setPathPointAccess({pathPointFlags});

  SNavLakeSettings lake;
  lake.cellsX = kCells;
  lake.cellsZ = kCells;
  lake.cellSize = kCellSize;
  lake.partCells = kCells;
  // x runs fastest, so cell (x, z) lands at index z * 10 + x: the island cell (7, 3) is entry 37.
  for (int32_t z = 0; z < kCells; ++z)
    for (int32_t x = 0; x < kCells; ++x) lake.cells.push_back(lakeCell(x, z) ? 1 : 0);
  SSetDescription set = makeLakeSet(2, 1, 700.0f, 4, -5.0f);
  set.hasWater = false;
  set.navigation = navBlockBytes(generateNavLake(lake));
  writeFile("sets/lake.bst", writeSetBytes(set));
  installPortalSetHooks();
  obstacleAvoidance().reset();
  CEngineOnlyServices engine;
  String error;
  CStrList warnings;
  ASSERT_TRUE(engine.loadPortalSet("lake", error, warnings)) << error.c_str();
  ASSERT_GT(navMesh().polyCount(), 0);
}

void CAiLakeTest::TearDown() {
  // The base tears down first, while the portal set, its hooks and the path point access are still
  // in place.
  CCharacterGameTest::TearDown();
  gPortalSet->unload();
  removePortalSetHooks();
  setPathPointAccess({});
  obstacleAvoidance().reset();
}

void CAiLakeTest::openLake(int32_t walkers, std::vector<SLevelActor> extra) {
  SLevelDescription level;
  level.setName = "lake";
  for (int32_t i = 0; i < walkers; ++i) level.actors.push_back({"Walker" + std::to_string(i), "CAiWalker", {}});
  for (SLevelActor& a : extra) level.actors.push_back(std::move(a));
  openLevel(level);
}

CAiWalker* CAiLakeTest::walker(int32_t index) {
  return dynamic_cast<CAiWalker*>(game->findActorByName(("Walker" + std::to_string(index)).c_str()));
}

CActorBase* CAiLakeTest::actor(const char* name) { return game->findActorByName(name); }

bool CAiLakeTest::onMesh(const CVector& point) {
  // floor sends x = -0.5 to cell -1, which is outside; a plain cast would give cell 0.
  const int32_t x = static_cast<int32_t>(std::floor(point.x / kCellSize));
  const int32_t z = static_cast<int32_t>(std::floor(point.z / kCellSize));
  auto inside = [](int32_t cx, int32_t cz) { return cx >= 0 && cz >= 0 && cx < kCells && cz < kCells && lakeCell(cx, cz); };
  if (inside(x, z)) return true;
  // On a cell's border the neighbouring cell counts.
  const float fx = point.x / kCellSize - std::floor(point.x / kCellSize);
  const float fz = point.z / kCellSize - std::floor(point.z / kCellSize);
  // 0.01 feet as a fraction of a cell, 0.001. floor puts a border point in the higher cell, so the
  // lower neighbours are asked: x = 20, z = 40 falls in the empty cell (2, 4) and is accepted
  // through corridor cell (1, 4).
  const float e = 0.01f / kCellSize;
  return (fx < e && inside(x - 1, z)) || (fz < e && inside(x, z - 1)) || (fx < e && fz < e && inside(x - 1, z - 1));
}
