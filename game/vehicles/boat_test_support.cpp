/*
 * Builds a small world for boat tests: a flat water plane, a generated floor mesh and a vehicle
 * whose hull comes from fixed bounds. The scene constructor sets up the job queue, the level
 * collision and the physics manager, which are shared by the whole process, and the destructor
 * takes them down again, so two scenes must not overlap. Each frame finishes the earlier physics,
 * processes the boats and queues new jobs, which is why bodies are read only after finish.
 */
#include "vehicles/boat_test_support.h"

#include <vector>

#include "base/io/memory_stream.h"
#include "base/jobs/job_queue.h"
#include "base/math/game_math.h"
#include "bvt_writer/bvt_writer.h"
#include "dynamics/body.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "vehicles/boat_physics.h"
#include "world/bounding_volume_tree.h"
#include "world/bvt_query.h"

const CBoundingBox kTestHullBounds(CVector(-3, -1, -8), CVector(3, 1, 8));

void fillTestBoatItem(CItemBoat& item) {
  item.values[0] = -8.0f;
  item.values[1] = 20.0f;
  item.values[2] = 40.0f;
  item.values[3] = 10.0f;
}

float CFlatWater::s_height = 0.0f;

// The queries capture nothing and read the static s_height, so a test can change the level while
// the water is installed. Two instances share that height, and destroying either one clears the
// queries for both.
CFlatWater::CFlatWater(float height) {
  s_height = height;
  SWaterQueries q;
  q.getWaterHeight = [](const CVector&, float& out) {
    out = s_height;
    return true;
  };
  q.getHeightAt = [](const CVector&) { return s_height; };
  setWaterQueries(q);
}

CFlatWater::~CFlatWater() { setWaterQueries(SWaterQueries{nullptr, nullptr}); }

CTestBoat::CTestBoat() {
  m_pDef = &def;
  m_seatTag = "Seat";
  fillTestBoatItem(item);
  def.m_draftOffset = kTestDraftOffset;
}

void CTestBoat::computeBounds() { computeBoatBounds(*this, def, hull); }

void CTestBoat::createPhysics() {
  physicsBuilt = createBoatPhysics(*this, hull, kTestBoatType, nullptr, nullptr);
}

void CTestBoat::process(float frameTime) {
  CVehicleBase::process(frameTime);
  applyWholeHullFloat(*this, floatDepth);
}

// The bounds are computed before createPhysics because that hands the hull to createBoatPhysics.
// Returns false when createBoatPhysics does.
bool CTestBoat::build(const CVector& position, float yaw) {
  const CEulerAngles angles(0.0f, yaw, 0.0f);
  warpToEuler(position, angles);
  computeBounds();
  def.setOwner(this);
  def.m_engine.setBoatItem(&item);
  placeAtActor();
  createPhysics();
  return physicsBuilt;
}

// ------------------------------------------------------------------ scene

namespace {

constexpr float kFloorY = -200.0f;
constexpr float kFloorHalf = 4000.0f;
constexpr float kFloorCell = 500.0f;

}  // namespace

// The room points at the tree and the record, and the record points at the part, so they are kept
// together at one heap address for the life of the scene.
struct CBoatScene::SLevel {
  std::unique_ptr<CBoundingVolumeTree> tree;
  SBvtPart part{2, 0, -1};
  SBvtRoomRecord record{0, &part, 1, nullptr, 0};
  SBvtRoom room{};
};

CBoatScene::CBoatScene(int32_t workers) : m_level(std::make_unique<SLevel>()) {
  CJobQueue::shutdown();
  CJobQueue::init(workers + 1);
  std::vector<SBvtSoupTriangle> soup;
  // 16 steps of 500 along each axis make 256 cells of two triangles, 512 in all.
  for (float x = -kFloorHalf; x < kFloorHalf; x += kFloorCell)
    for (float z = -kFloorHalf; z < kFloorHalf; z += kFloorCell) {
      // Counter-clockwise seen from above: normals point up.
      SBvtSoupTriangle t{};
      t.v[0] = CVector(x, kFloorY, z), t.v[1] = CVector(x + kFloorCell, kFloorY, z + kFloorCell),
      t.v[2] = CVector(x + kFloorCell, kFloorY, z);
      soup.push_back(t);
      t.v[0] = CVector(x, kFloorY, z), t.v[1] = CVector(x, kFloorY, z + kFloorCell),
      t.v[2] = CVector(x + kFloorCell, kFloorY, z + kFloorCell);
      soup.push_back(t);
    }
  const std::vector<uint8_t> bytes = writeBvtBlock(soup);
  m_level->tree = std::make_unique<CBoundingVolumeTree>();
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  m_level->tree->loadBinary(&in, 0);
  m_level->room.tree = m_level->tree.get();
  m_level->room.box = CBoundingBox(CVector(-kFloorHalf, kFloorY - 1, -kFloorHalf), CVector(kFloorHalf, 100, kFloorHalf));
  m_level->room.record = reinterpret_cast<intptr_t>(&m_level->record);
  CBoundingVolumeTree::buildSetBVT(&m_level->room, 1);
  CBoundingVolumeTree::invalidateTriangleCaches();
  initSweepMemory();
  g_sweepObjects->reset();
  const float box[6] = {-kFloorHalf, kFloorY - 50.0f, -kFloorHalf, kFloorHalf, 200.0f, kFloorHalf};
  buildSweepLevelData(box);
  CPhysics& p = CPhysics::instance();
  p.init();
  p.setupLevel();
  p.setFrameTime(kTestFrameTime);
}

CBoatScene::~CBoatScene() {
  CPhysics& p = CPhysics::instance();
  // The jobs have to end before the manager they run under is shut down. m_level is freed only
  // after this body, so the set tree is destroyed while the room it was built from still exists.
  p.waitForJobs();
  p.shutdown();
  p.setFrameTimeSource(nullptr);
  g_sweepObjects->reset();
  CJobQueue::shutdown();
  CBoundingVolumeTree::destroySetTree();
}

void CBoatScene::frame(CTestBoat* const* boats, int32_t count) {
  CPhysics& p = CPhysics::instance();
  p.frameUpdate();
  for (int32_t i = 0; i < count; ++i) boats[i]->process(kTestFrameTime);
  p.beginFrameJobs();
}

void CBoatScene::frames(CTestBoat& boat, int32_t n) {
  CTestBoat* boats[1] = {&boat};
  for (int32_t i = 0; i < n; ++i) frame(boats, 1);
  finish();
}

void CBoatScene::finish() { CPhysics::instance().frameUpdate(); }
