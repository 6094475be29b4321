/*
 * Brings up the global services a level actor needs and takes them down again around each test,
 * with helpers to build models and paths and to step time. A test writes its models, hands its
 * actors to adopt, runs setUp on them and then calls frame or frames. Each frame finishes the
 * previous physics step before the actors run and queues the next one afterwards, so the last
 * step's results are complete only after settle or another frame.
 */
#include "level_actors/scene_actor_fixture.h"

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "entity/entity_class.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "level_actors/barrier.h"
#include "level_actors/physics_test_actor.h"
#include "level_actors/platform.h"
#include "level_actors/prop.h"
#include "level_actors/effect_emitter.h"
#include "level_actors/light_bulb.h"
#include "level_actors/sign.h"
#include "level_actors/spinner.h"
#include "level_actors/way_point.h"
#include "physics/physics_manager.h"
#include "scene/model_cache.h"
#include "physobj/model_physics.h"
#include "script/event_command.h"

void LevelActorSceneTest::SetUp() {
  // The script machine has to exist before the registerClass calls below declare their script
  // classes in it.
  CScriptTest::SetUp();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(m_folder.ok());
  // Disk paths remembered from an earlier test's folder must not answer for this one.
  invalidateDiskPathCache();
  CModelCache::enable();
  installModelPhysicsSource();
  scene = std::make_unique<CPhysicsScene>(1, false, false);
  CPhysics& physics = CPhysics::instance();
  const float gravity[3] = {0.0f, -32.0f, 0.0f};
  physics.setGravity(gravity);
  physics.setFrameTime(kSceneFrame);
  g_frameStep = kSceneFrame;
  setActorHost(&host);
  setPhysicsObjectAudio(&audio);
  // Base classes come before those derived from them: CSign, for one, inherits its parent's
  // members and names CActor as its script parent.
  CActorBase::registerClass();
  CActor::registerClass();
  CSplinePath::registerClass();
  CCameraPathActor::registerClass();
  CPlatform::registerClass();
  CWayPoint::registerClass();
  CProp::registerClass();
  CBarrier::registerClass();
  CBoxTest::registerClass();
  CSpinner::registerClass();
  CSign::registerClass();
  CLiteBulb::registerClass();
  CEmitter::registerClass();
  CBoxTest::resetGravityState();
  CEventBase::setTolerateMissingFunctions(true);
  // A fixed seed makes random choices repeat from run to run.
  randomSeed = 12345;
}

void LevelActorSceneTest::TearDown() {
  // The last frame leaves a physics step queued, and it may still use the bodies destroyed below.
  // The actors then go while the host, the audio and the scene are still in place.
  CPhysics::instance().waitForJobs();
  m_actors.clear();
  destroyAllBodies();
  setPhysicsObjectAudio(nullptr);
  setActorHost(nullptr);
  scene.reset();
  setPhysicsModelSource(nullptr);
  CModelCache::reset();
  CScriptTest::TearDown();
}

void LevelActorSceneTest::writeModel(const std::string& name, const model_writer::SModelDesc& model) {
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(model_writer::writeBytesToFile("models/" + name + ".smb", model_writer::writeModel(model)));
  invalidateDiskPathCache();
}

model_writer::SModelDesc LevelActorSceneTest::boxModel(const CVector& lo, const CVector& hi, const char* partName,
                                                       const std::vector<std::pair<std::string, CVector>>& tags) {
  model_writer::SModelDesc m;
  model_writer::SCollisionPartDesc box;
  box.name = partName;
  // The bits of i pick the corner, x from bit 0, y from bit 1 and z from bit 2: i = 5 gives (hi.x,
  // lo.y, hi.z).
  for (int32_t i = 0; i < 8; ++i)
    box.vertices.push_back(CVector((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
  // Two triangles per side, wound outwards.
  box.faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.collisionParts = {box};
  m.boundsMin = lo;
  m.boundsMax = hi;
  if (!tags.empty()) {
    // Part 0 is the box and tag i becomes part 1 + i, so two tags make three parts. Without tags
    // the tree and the frames stay empty.
    const size_t parts = 1 + tags.size();
    m.partTree.assign(parts, 0xFFFF);
    m.frames.resize(1);
    m.frames[0].resize(parts);
    for (size_t i = 0; i < tags.size(); ++i) {
      m.tagParts.push_back(tags[i].first);
      m.frames[0][1 + i].translation = tags[i].second;
    }
  }
  return m;
}

// Needs at least two points, since the first key takes its tangent from points[1]. For points at x
// = 0, 4 and 12 the in and out tangents are 4 and 4, then 4 and 8, then 8 and 8. Keys beyond the
// end of yaws face yaw 0.
CCameraPathActor* LevelActorSceneTest::makePath(const std::vector<CVector>& points, float duration,
                                                const std::vector<float>& yaws) {
  auto* path = adopt(new CCameraPathActor());
  path->setName("path");
  path->setKeyCount(static_cast<int32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    SSplineKey* key = path->getKey(static_cast<int32_t>(i));
    key->position = points[i];
    key->orient = CEulerAngles(0, i < yaws.size() ? yaws[i] : 0.0f, 0);
    // The last key ends the path: its duration would extend it.
    key->duration = i + 1 < points.size() ? duration : 0.0f;
    // Straight segments at an even speed: manual tangents along the chords.
    const CVector in = i > 0 ? points[i] - points[i - 1] : points[1] - points[0];
    const CVector out = i + 1 < points.size() ? points[i + 1] - points[i] : in;
    key->tangentMode = 1;
    key->tanIn = in;
    key->tanOut = out;
  }
  EXPECT_TRUE(setUp(path)) << lastError.c_str();
  return path;
}

bool LevelActorSceneTest::setUp(CActorBase* actor) {
  String error;
  CStrList warnings;
  const bool ok = actor->runSetup(error, &warnings);
  // Overwritten on every call, so it describes only the latest setup; the warnings are dropped.
  lastError = error;
  return ok;
}

void LevelActorSceneTest::frame(const std::vector<CActorBase*>& actors) {
  CPhysics& physics = CPhysics::instance();
  physics.frameUpdate();
  for (CActorBase* actor : actors) actor->process(kSceneFrame);
  physics.beginFrameJobs();
}

void LevelActorSceneTest::frames(int32_t n, const std::vector<CActorBase*>& actors) {
  for (int32_t i = 0; i < n; ++i) frame(actors);
}

void LevelActorSceneTest::settle() { CPhysics::instance().frameUpdate(); }
