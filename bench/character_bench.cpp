// Character base speeds: µs per character per frame of think plus process
// (the animation advanced on layer 0, bones evaluated) for 1, 30 and 100
// characters sharing one character info, and ms to set up 30 characters
// (the first loads the info and the model). The sample character's files
// and a ".cib" naming its model are written into a temporary folder.
//
// Motion: µs per character per frame of moveWithCollision (the capsule
// sweeps and the floor probe) for 1, 30 and 100 capsule characters (r 1.0,
// L 6.0) walking circles over the character course for 60 s at 30 frames
// per second, kinematic and simulated (body and motors, the physics step
// timed apart), with the floor cache's hit rate; beside them, when built
// with Bullet, btKinematicCharacterController moving as many capsules over
// the same triangles by the same displacements (public API only, as a
// black-box comparator).
//
// AI: µs per character per frame with animation, AI and the controller's
// move (applied kinematically, without the capsule sweep) for 1, 30 and 100
// characters on a generated lake mesh (10,000 cells of 10 feet, as the
// navigation benchmark builds it, in a portal set of four 500-foot rooms)
// with avoidance planning on: half go to points, a new point on arrival;
// the other half patrol path points found through the portal set's entity
// search (ten flagged points); beside it the controller's update alone.
// When built with DetourCrowd (Debian's librecast-dev; public API only, as a
// black-box comparator), its crowd steers as many agents to the same points
// on the same polygons: µs per agent per frame and the ratio to our
// controller update alone.
//
// Animals and people: µs per character per frame of think plus posing for
// 1, 30 and 100 animals (walking at a 0.625 stick) and people (walk with
// the run blended in at weight 0.5 through the walk-run pose, the lean
// entries set), with the bones posed through the recorded pose commands (as
// the instance always does) and, beside it, posed directly without
// recording.
// A plain program: run by hand, build/bench/bench_character.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_group.h"
#include "base/jobs/job_queue.h"
#include "services/engine_services.h"
#include "physics/physics_level_hooks.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "set_writer/character_course.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "anim/anim_cache.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "characters/character.h"
#include "characters/character_info.h"
#include "characters/animal.h"
#include "characters/human.h"
#include "anim/pose_commands.h"
#include "characters/ai_controller.h"
#include "cib_writer.h"
#include "gamebase/game_base.h"
#include "render/material_cache.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"

#include "ai/ai_controller_base.h"
#include "ai/default_goals.h"
#include "ai/path_point_access.h"
#include "entity/startup_registrations.h"
#include "level_writer.h"
#include "set_writer/set_writer.h"
#include "ai/nav_mesh.h"
#include "base/io/memory_stream.h"
#include "nav_writer.h"

#ifdef HAVE_DETOUR
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

#ifdef HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

/// A character as the derived classes make one: it holds its instance,
/// advances its animation in think and counts its timers down.
class CBenchCharacter : public CCharacter {
 public:
  CBenchCharacter() { setModelInstance(&m_instance); }
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  IActorModel* getDeformableModelInstance() override { return m_instance.getActorModel(); }
  void think(float dt) override {
    CCharacter::think(dt);
    if (m_instance.getModel() != nullptr) m_instance.advance(dt);
    updateTimers(dt);
  }
  void startWalking() {
    const int32_t walk = m_instance.findAnimation("walk", nullptr);
    if (walk >= 0) m_instance.playAnimation(walk, 0.0f, -1.0f, 0);
  }

 private:
  CDeformableModelInstance m_instance;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::unique_ptr<CBenchCharacter>> makeCharacters(int32_t count, double* setupMs) {
  std::vector<std::unique_ptr<CBenchCharacter>> list;
  const Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<CBenchCharacter>();
    c->setName(("Walker" + std::to_string(i)).c_str());
    c->charInfoFilename = "Hero.cit";
    FastString error;
    CStrList warnings;
    if (!c->runSetup(error, &warnings)) {
      std::fprintf(stderr, "setup failed: %s\n", error.c_str());
      std::exit(1);
    }
    list.push_back(std::move(c));
  }
  if (setupMs != nullptr) *setupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (auto& c : list) c->startWalking();
  return list;
}

double microsecondsPerCharacterFrame(int32_t count) {
  auto list = makeCharacters(count, nullptr);
  const float dt = 1.0f / 60.0f;
  const int32_t frames = count == 1 ? 20000 : (count == 30 ? 1000 : 300);
  for (int32_t f = 0; f < 30; ++f) {
    for (auto& c : list) {
      c->think(dt);
      c->process(dt);
    }
  }
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    for (auto& c : list) {
      c->think(dt);
      c->process(dt);
    }
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  return us / (double(frames) * count);
}

// ---------------------------------------------------------------- animals and people

/// Holds its character at a 0.625 stick and the gait weights at 0.5.
class CStickController : public IAiController {
 public:
  explicit CStickController(CCharacter* owner) : m_owner(owner) {}
  void update(float) override {
    m_owner->locomotionInput = CVector(0.0f, 0.0f, 0.625f);
    if (CHuman* h = dynamic_cast<CHuman*>(m_owner)) h->walkWeight = h->runWeight = 0.5f;
  }

 private:
  CCharacter* m_owner;
};

class CBenchAnimal : public CAnimal {
 public:
  CBenchAnimal() { setOwnedController(new CStickController(this)); }
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  void fillTables() {
    stateTable.set(eStateIdle, modelInstance.findAnimation("idle", nullptr));
    stateTable.set(eStateWalk, modelInstance.findAnimation("walk", nullptr));
    stateTable.set(eStateRun, modelInstance.findAnimation("stride", nullptr));
    modelInstance.playAnimation(stateTable[eStateWalk], 0.0f, 0.0f, 0);
  }
};

class CBenchHuman : public CHuman {
 public:
  CBenchHuman() : m_controller(this) {
    setModelInstance(&m_instance);
    aiController = &m_controller;
    aiControllerRef = &m_controller;
  }
  ~CBenchHuman() override { aiController = nullptr; }
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  IActorModel* getDeformableModelInstance() override { return m_instance.getActorModel(); }
  bool validateModel(String&) override { return true; }
  bool findNamedBones(String&) override { return true; }
  void fillTables() {
    const int32_t walk = m_instance.findAnimation("walk", nullptr);
    locomotionAnimations[humanLocomotionIndex(0, 0, 0, 0)] = int16_t(walk);
    locomotionAnimations[humanLocomotionIndex(1, 0, 0, 0)] = int16_t(m_instance.findAnimation("stride", nullptr));
    idleAnimations[0] = int16_t(m_instance.findAnimation("idle", nullptr));
    loadAnimations();
    stateTable.set(eStateLeanNegative, m_instance.findAnimation("wave", nullptr));
    stateTable.set(eStateLeanPositive, m_instance.findAnimation("wave", nullptr));
    lookYaw = 0.3f;
    lookWeight = 1.0f;
    m_instance.playAnimation(walk, 0.0f, 0.0f, 0);
  }
  CDeformableModelInstance& instance() { return m_instance; }

 private:
  CDeformableModelInstance m_instance;
  CStickController m_controller;
};

/// Poses every active layer without recording (the direct path).
void poseDirect(CDeformableModelInstance& instance) {
  instance.resetBonesToDefault(nullptr);
  for (int32_t i = 0; i < instance.getLayerCount(); ++i) {
    const int32_t index = instance.getLayerOrder(i);
    if (instance.isLayerActive(index)) instance.getPoser().poseLayer(instance, index);
  }
}

template <typename T>
double beingMicroseconds(int32_t count, bool recorded) {
  std::vector<std::unique_ptr<T>> list;
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<T>();
    c->setName(("Being" + std::to_string(i)).c_str());
    c->charInfoFilename = "Hero.cit";
    FastString error;
    CStrList warnings;
    if (!c->runSetup(error, &warnings)) {
      std::fprintf(stderr, "setup failed: %s\n", error.c_str());
      std::exit(1);
    }
    c->fillTables();
    list.push_back(std::move(c));
  }
  const float dt = 1.0f / 60.0f;
  const int32_t frames = count == 1 ? 5000 : (count == 30 ? 300 : 100);
  auto frame = [&] {
    for (auto& c : list) {
      c->think(dt);
      CDeformableModelInstance* instance = c->getModelInstanceOf();
      if (instance == nullptr || instance->getModel() == nullptr) continue;
      if (recorded) {
        instance->updateBones();
      } else {
        poseDirect(*instance);
      }
    }
  };
  for (int32_t f = 0; f < 20; ++f) frame();
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) frame();
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  return us / (double(frames) * count);
}

void runAnimalPeopleBenchmarks() {
  for (int32_t n : {1, 30, 100}) {
    std::printf("people walk-run 0.5 + lean, %3d: %.3f us recorded, %.3f us direct per character per frame\n", n,
                beingMicroseconds<CBenchHuman>(n, true), beingMicroseconds<CBenchHuman>(n, false));
    std::printf("animals walking,            %3d: %.3f us recorded, %.3f us direct per character per frame\n", n,
                beingMicroseconds<CBenchAnimal>(n, true), beingMicroseconds<CBenchAnimal>(n, false));
  }
}

// ---------------------------------------------------------------- motion

constexpr float kMotionStep = 1.0f / 30.0f;
constexpr int32_t kMotionFrames = 60 * 30;
constexpr float kWalkPerFrame = 0.4f;

/// A capsule character as people are: no model, r 1.0, L 6.0; the gravity
/// step and its velocity go into moveRequest with the walk.
class CMotionCharacter : public CCharacter {
 public:
  CMotionCharacter() {
    capsuleRadius = 1.0f;
    capsuleLength = 6.0f;
  }
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  void think(float dt) override {
    CCharacter::think(dt);
    applyGravityStep(dt, 1.0f);
    moveRequest = moveRequest + velocity * dt + CVector(0.0f, 0.0f, kWalkPerFrame);
  }
};

/// Where walker i starts and how fast it turns (radians per frame).
CVector startOf(int32_t i) {
  return CVector(-90.0f + 18.0f * float(i % 10) + 0.37f * float(i / 10), 0.0f, -90.0f + 18.0f * float(i / 10));
}
float turnOf(int32_t i) { return 0.01f + 0.002f * float(i % 7); }

struct SMotionResult {
  double moveUs = 0.0;     ///< per character per frame
  double physicsUs = 0.0;  ///< per character per frame (simulated only)
  double hitRate = 0.0;
  double pathFeet = 0.0;  ///< mean horizontal path walked per character
};

SMotionResult benchMotion(int32_t count, bool simulated) {
  std::vector<std::unique_ptr<CMotionCharacter>> list;
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<CMotionCharacter>();
    c->setName(("Mover" + std::to_string(i)).c_str());
    FastString error;
    CStrList warnings;
    if (!c->runSetup(error, &warnings)) {
      std::fprintf(stderr, "setup failed: %s\n", error.c_str());
      std::exit(1);
    }
    CMatrix rotation;
    rotation.identity();
    c->warpTo(startOf(i), rotation);
    c->setEnabled(true);
    if (simulated) {
      c->createPhysics();
      c->createCollisionGeom();
    }
    list.push_back(std::move(c));
  }
  CPhysics& physics = CPhysics::instance();
  CCharacter::s_floorProbes = 0;
  CCharacter::s_floorCacheHits = 0;
  g_frameStep = kMotionStep;
  double moveUs = 0.0;
  double physicsUs = 0.0;
  double path = 0.0;
  std::vector<CVector> last(static_cast<size_t>(count));
  for (int32_t f = 0; f < kMotionFrames; ++f) {
    for (int32_t i = 0; i < count; ++i) {
      list[size_t(i)]->think(kMotionStep);
      last[size_t(i)] = list[size_t(i)]->getPosition();
    }
    const Clock::time_point start = Clock::now();
    for (auto& c : list) c->moveWithCollision(kMotionStep, true);
    moveUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    for (int32_t i = 0; i < count; ++i) {
      list[size_t(i)]->turnRate = turnOf(i);
      list[size_t(i)]->updateMovement();
    }
    if (simulated) {
      const Clock::time_point stepStart = Clock::now();
      physics.beginFrameJobs();
      physics.frameUpdate();
      physicsUs += std::chrono::duration<double, std::micro>(Clock::now() - stepStart).count();
      for (auto& c : list) c->syncFromPhysicsBody();
    }
    for (int32_t i = 0; i < count; ++i) {
      const CVector d = list[size_t(i)]->getPosition() - last[size_t(i)];
      path += std::sqrt(d.x * d.x + d.z * d.z);
    }
  }
  SMotionResult result;
  result.moveUs = moveUs / (double(kMotionFrames) * count);
  result.physicsUs = physicsUs / (double(kMotionFrames) * count);
  result.pathFeet = path / count;
  result.hitRate = CCharacter::s_floorProbes > 0
                       ? double(CCharacter::s_floorCacheHits) / double(CCharacter::s_floorProbes)
                       : 0.0;
  for (auto& c : list) c->setEnabled(false);
  return result;
}

#ifdef HAVE_BULLET
/// Bullet's kinematic character controllers over the course's triangles,
/// walking the same circles by the same displacements: µs per character per
/// frame of the world step that moves them; pathFeet: the mean horizontal
/// path walked.
double bulletMotion(int32_t count, double& pathFeet) {
  const std::vector<CVector> corners = character_course::courseTriangles();
  btTriangleMesh mesh;
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    const CVector& a = corners[i];
    const CVector& b = corners[i + 1];
    const CVector& c = corners[i + 2];
    mesh.addTriangle(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), btVector3(c.x, c.y, c.z));
  }
  btBvhTriangleMeshShape levelShape(&mesh, true);
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghostCallback;
  broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -32, 0));
  btCollisionObject level;
  level.setCollisionShape(&levelShape);
  world.addCollisionObject(&level, btBroadphaseProxy::StaticFilter,
                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

  btCapsuleShape capsule(1.0f, 4.0f);
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
  std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
  std::vector<float> yaw(size_t(count), 0.0f);
  for (int32_t i = 0; i < count; ++i) {
    auto ghost = std::make_unique<btPairCachingGhostObject>();
    btTransform start;
    start.setIdentity();
    const CVector p = startOf(i);
    start.setOrigin(btVector3(p.x, p.y + 3.0f, p.z));
    ghost->setWorldTransform(start);
    ghost->setCollisionShape(&capsule);
    ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    auto controller = std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 0.5f, btVector3(0, 1, 0));
    controller->setGravity(btVector3(0, -32, 0));
    world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                             btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                 btBroadphaseProxy::CharacterFilter);
    world.addAction(controller.get());
    ghosts.push_back(std::move(ghost));
    controllers.push_back(std::move(controller));
  }
  double us = 0.0;
  double path = 0.0;
  std::vector<btVector3> last(static_cast<size_t>(count));
  for (int32_t f = 0; f < kMotionFrames; ++f) {
    for (int32_t i = 0; i < count; ++i) {
      last[size_t(i)] = ghosts[size_t(i)]->getWorldTransform().getOrigin();
      const float y = yaw[size_t(i)];
      controllers[size_t(i)]->setWalkDirection(
          btVector3(std::sin(y) * kWalkPerFrame, 0.0f, std::cos(y) * kWalkPerFrame));
      yaw[size_t(i)] = y + turnOf(i);
    }
    const Clock::time_point start = Clock::now();
    world.stepSimulation(kMotionStep, 0);
    us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    for (int32_t i = 0; i < count; ++i) {
      const btVector3 d = ghosts[size_t(i)]->getWorldTransform().getOrigin() - last[size_t(i)];
      path += std::sqrt(double(d.x() * d.x() + d.z() * d.z()));
    }
  }
  pathFeet = path / count;
  for (int32_t i = 0; i < count; ++i) {
    world.removeAction(controllers[size_t(i)].get());
    world.removeCollisionObject(ghosts[size_t(i)].get());
  }
  world.removeCollisionObject(&level);
  return us / (double(kMotionFrames) * count);
}
#endif

void runMotionBenchmarks() {
  std::filesystem::create_directories("sets");
  writeFile("sets/course.bst", writeSetBytes(character_course::makeCharacterCourseSet()));
  invalidateDiskPathCache();
  installPortalSetHooks();
  CEngineOnlyServices engine;
  FastString error;
  CStrList warnings;
  if (!engine.loadPortalSet("course", error, warnings)) {
    std::fprintf(stderr, "course: %s\n", error.c_str());
    std::exit(1);
  }
  CJobQueue::init(3);
  initSweepMemory();
  g_sweepObjects->reset();
  const float box[6] = {-100.0f, -400.0f, -100.0f, 100.0f, 60.0f, 100.0f};
  buildSweepLevelData(box);
  CPhysics& physics = CPhysics::instance();
  physics.init();
  physics.setupLevel();
  physics.setFrameTime(kMotionStep);
  for (int32_t n : {1, 30, 100}) {
    const SMotionResult kinematic = benchMotion(n, false);
    const SMotionResult simulated = benchMotion(n, true);
    std::printf("moveWithCollision, %3d characters, 60 s: kinematic %.3f us per character per frame (floor cache "
                "hits %.1f%%, %.0f ft walked each), simulated %.3f us (+ physics step %.3f us, %.0f ft walked)\n",
                n, kinematic.moveUs, 100.0 * kinematic.hitRate, kinematic.pathFeet, simulated.moveUs,
                simulated.physicsUs, simulated.pathFeet);
#ifdef HAVE_BULLET
    double bulletPath = 0.0;
    const double bullet = bulletMotion(n, bulletPath);
    std::printf("  btKinematicCharacterController, %3d capsules: %.3f us per character per frame, %.0f ft walked "
                "(ours / Bullet %.2f)\n",
                n, bullet, bulletPath, kinematic.moveUs / bullet);
#endif
  }
  physics.waitForJobs();
  physics.shutdown();
  g_sweepObjects->reset();
  CJobQueue::shutdown();
  gPortalSet->unload();
  removePortalSetHooks();
}

// ---------------------------------------------------------------- AI

constexpr int32_t kLakeSide = 100;
constexpr float kLakeCell = 10.0f;
constexpr float kAiStep = 1.0f / 30.0f;
constexpr int32_t kTargetCount = 64;

SNavFileDescription makeBenchLake() {
  SNavLakeSettings s;
  s.cellsX = s.cellsZ = kLakeSide;
  s.cellSize = kLakeCell;
  s.islandChance = 0.08f;
  s.partCells = 10;
  s.seed = 7;
  return generateNavLake(s);
}

/// Polygon centres spread over the lake, the same for both steerers.
std::vector<CVector> benchTargets(const SNavFileDescription& lake) {
  std::vector<CVector> targets;
  uint32_t state = 12345;
  while (int32_t(targets.size()) < kTargetCount) {
    state = state * 1664525u + 1013904223u;
    const SNavFilePoly& poly = lake.polys[(state >> 8) % lake.polys.size()];
    targets.push_back(CVector(poly.centre[0], 0.0f, poly.centre[2]));
  }
  return targets;
}

/// A character with animation whose AI controller drives it; the root motion
/// is a steady 10 feet per second ahead.
class CAiBenchCharacter : public CBenchCharacter {
 public:
  CAiBenchCharacter() : m_ai(this) {
    aiController = &m_ai;
    m_ai.createDefaultGoals();
    m_ai.startLastGoal();
  }
  ~CAiBenchCharacter() override { aiController = nullptr; }
  bool getMotionDisplacement(float dt, CVector& out) override {
    out = CVector(0.0f, 0.0f, 10.0f * dt);
    return true;
  }
  void goTo(const CVector& point) {
    SAiCommand command;
    command.type = eAiCommandGoToPoint;
    command.forced = true;
    command.wDest = point;
    command.atDestTol = 2.0f;
    command.facingTol = 1e30f;
    m_ai.setCommand(command);
  }
  /// The controller's frame, timed into aiSeconds.
  void aiStep(float dt, double& aiSeconds) {
    maxTurnStep = 6.0f * dt;
    const Clock::time_point t0 = Clock::now();
    m_ai.updateTimers(dt);
    m_ai.update(dt);
    aiSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    const CVector position = bodyToWorld(moveRequest);
    const CEulerAngles angles(0.0f, wrapPi(getOrient().y + turnRate), 0.0f);
    moveToEuler(&position, &angles);
    moveRequest = CVector(0, 0, 0);
    turnRate = 0.0f;
  }
  CAiControllerBase m_ai;
};

/// A path point of the "CPathPoint" entry; every one is a patrol point.
class CBenchPathPoint : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CPathPoint; }
};

CEntity* makeBenchPathPoint() { return new CBenchPathPoint(); }
uint32_t benchPathPointFlags(CActorBase*) { return CPatrolGoal::kPatrolPointFlag; }

/// Loads the lake as a portal set with its mesh and opens a level of ten
/// patrol points "Beat0".. on target polygons.
bool openBenchLake(CGameBase& game, const SNavFileDescription& lake, const std::vector<CVector>& targets) {
  setStartupEntityClassFactory(g_entityClass_CPathPoint, makeBenchPathPoint);
  setStartupEntityClassSize(g_entityClass_CPathPoint, sizeof(CBenchPathPoint));
  registerEntityClass(g_entityClassRegistry, g_entityClass_CPathPoint);
  if (g_entityClass_CPathPoint.getMemberCount() == 0) g_entityClass_CPathPoint.inheritFromParent();
  setPathPointAccess({benchPathPointFlags});
  SSetDescription set = makeLakeSet(2, 2, kLakeSide * kLakeCell * 0.5f, 4, -5.0f);
  set.hasWater = false;
  set.navigation = navBlockBytes(lake);
  writeFile("sets/benchlake.bst", writeSetBytes(set));
  SLevelDescription level;
  level.setName = "benchlake";
  for (int32_t i = 0; i < 10; ++i) {
    const CVector& t = targets[size_t(i * 5)];
    level.actors.push_back({"Beat" + std::to_string(i), "CPathPoint",
                            {{"pos", std::to_string(t.x) + ", 0, " + std::to_string(t.z)}}});
  }
  if (!writeLevelFile(level, "world/benchlake.lvl")) return false;
  invalidateDiskPathCache();
  installPortalSetHooks();
  CEngineOnlyServices engine;
  FastString error;
  CStrList warnings;
  if (!engine.loadPortalSet("benchlake", error, warnings)) {
    std::fprintf(stderr, "lake: %s\n", error.c_str());
    return false;
  }
  if (!game.openWorld("benchlake.lvl", error)) {
    std::fprintf(stderr, "lake level: %s\n", error.c_str());
    return false;
  }
  CStrList errors;
  game.setupAllActors(errors, warnings);
  return navMesh().polyCount() > 0;
}

struct SAiResult {
  double frameUs;  ///< per character per frame, everything
  double aiUs;     ///< per character per frame, the controller's update alone
  int32_t arrivals;
  int32_t patrolPoints;  ///< points reached by the patrollers
};

SAiResult benchAi(int32_t count, const std::vector<CVector>& targets, int32_t frames) {
  std::vector<std::unique_ptr<CAiBenchCharacter>> list;
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<CAiBenchCharacter>();
    c->setName(("Ai" + std::to_string(i)).c_str());
    c->charInfoFilename = "Hero.cit";
    FastString error;
    CStrList warnings;
    if (!c->runSetup(error, &warnings)) {
      std::fprintf(stderr, "setup failed: %s\n", error.c_str());
      std::exit(1);
    }
    c->startWalking();
    c->warpToEuler(targets[i % kTargetCount], CEulerAngles(0, 0, 0));
    if (i % 2 == 0) {
      c->goTo(targets[(i + 1) % kTargetCount]);
    } else if (!c->m_ai.setPatrolPath("Beat*")) {
      std::fprintf(stderr, "no patrol points found\n");
      std::exit(1);
    }
    list.push_back(std::move(c));
  }
  std::vector<int32_t> next(count);
  for (int32_t i = 0; i < count; ++i) next[i] = (i + 1) % kTargetCount;
  std::vector<CVector> patrolTarget(count);
  SAiResult result{0.0, 0.0, 0, 0};
  double aiSeconds = 0.0;
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t i = 0; i < count; ++i) {
      CAiBenchCharacter& c = *list[i];
      c.think(kAiStep);
      c.aiStep(kAiStep, aiSeconds);
      c.process(kAiStep);
      if (i % 2 == 1) {
        if (c.m_ai.targetPoint != patrolTarget[i]) {
          if (patrolTarget[i] != CVector(0, 0, 0)) ++result.patrolPoints;
          patrolTarget[i] = c.m_ai.targetPoint;
        }
      } else if (c.m_ai.commandLevel == 0) {
        next[i] = (next[i] + 7) % kTargetCount;
        c.goTo(targets[next[i]]);
        ++result.arrivals;
      }
    }
  }
  const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  result.frameUs = total / (double(frames) * count);
  result.aiUs = aiSeconds * 1e6 / (double(frames) * count);
  return result;
}

#ifdef HAVE_DETOUR
/// The lake's polygons as a Detour mesh: vertices on whole feet, one
/// polygon per cell with its neighbours, no detail mesh.
dtNavMesh* makeDetourMesh(const SNavFileDescription& lake) {
  constexpr int32_t kNvp = 6;
  std::vector<unsigned short> verts;
  for (size_t i = 0; i + 2 < lake.vertices.size(); i += 3) {
    verts.push_back(static_cast<unsigned short>(std::lround(lake.vertices[i])));
    verts.push_back(static_cast<unsigned short>(std::lround(lake.vertices[i + 1] + 10.0f)));
    verts.push_back(static_cast<unsigned short>(std::lround(lake.vertices[i + 2])));
  }
  std::vector<unsigned short> polys;
  std::vector<unsigned short> flags;
  std::vector<unsigned char> areas;
  // Our polygons turn the way Detour's do, and our side j runs from corner
  // j to corner j + 1 as Detour's edge j does.
  for (const SNavFilePoly& poly : lake.polys) {
    const int32_t n = int32_t(poly.corners.size());
    for (int32_t j = 0; j < kNvp; ++j) polys.push_back(j < n ? static_cast<unsigned short>(poly.corners[j]) : 0xFFFF);
    for (int32_t j = 0; j < kNvp; ++j) {
      const int32_t other = j < n ? poly.neighbours[j] : -1;
      polys.push_back(other >= 0 ? static_cast<unsigned short>(other) : 0xFFFF);  // 0xFFFF: a border
    }
    flags.push_back(1);
    areas.push_back(0);
  }
  dtNavMeshCreateParams params = {};
  params.verts = verts.data();
  params.vertCount = int(verts.size() / 3);
  params.polys = polys.data();
  params.polyFlags = flags.data();
  params.polyAreas = areas.data();
  params.polyCount = int(lake.polys.size());
  params.nvp = kNvp;
  params.walkableHeight = 6.0f;
  params.walkableRadius = 1.0f;
  params.walkableClimb = 1.0f;
  params.bmin[0] = 0.0f;
  params.bmin[1] = -10.0f;
  params.bmin[2] = 0.0f;
  params.bmax[0] = kLakeSide * kLakeCell;
  params.bmax[1] = 10.0f;
  params.bmax[2] = kLakeSide * kLakeCell;
  params.cs = 1.0f;
  params.ch = 1.0f;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return nullptr;
  dtNavMesh* mesh = dtAllocNavMesh();
  if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFreeNavMesh(mesh);
    return nullptr;
  }
  return mesh;
}

/// µs per agent per frame of dtCrowd::update with as many agents going to
/// the same points (the odd ones among the ten patrol points); arrivals
/// counted as ours are.
double benchCrowd(dtNavMesh* mesh, int32_t count, const std::vector<CVector>& targets, int32_t frames,
                  int32_t& arrivals) {
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  query->init(mesh, 2048);
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(count, 1.0f, mesh);
  dtQueryFilter filter;
  const float extents[3] = {2.0f, 4.0f, 2.0f};
  auto nearest = [&](const CVector& p, float* out) {
    const float centre[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    query->findNearestPoly(centre, extents, &filter, &ref, out);
    return ref;
  };
  std::vector<int32_t> next(count);
  std::vector<int32_t> agents(count);
  for (int32_t i = 0; i < count; ++i) {
    dtCrowdAgentParams ap = {};
    ap.radius = 1.0f;
    ap.height = 6.0f;
    ap.maxAcceleration = 40.0f;
    ap.maxSpeed = 10.0f;
    ap.collisionQueryRange = 12.0f;
    ap.pathOptimizationRange = 30.0f;
    ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                     DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    ap.obstacleAvoidanceType = 3;
    ap.separationWeight = 2.0f;
    float start[3];
    nearest(targets[i % kTargetCount], start);
    agents[i] = crowd->addAgent(start, &ap);
    next[i] = i % 2 == 1 ? 5 * (i % 10) : (i + 1) % kTargetCount;
    float goal[3];
    const dtPolyRef ref = nearest(targets[next[i]], goal);
    crowd->requestMoveTarget(agents[i], ref, goal);
  }
  arrivals = 0;
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    crowd->update(kAiStep, nullptr);
    for (int32_t i = 0; i < count; ++i) {
      const dtCrowdAgent* agent = crowd->getAgent(agents[i]);
      const CVector& t = targets[next[i]];
      const float dx = agent->npos[0] - t.x, dz = agent->npos[2] - t.z;
      if (dx * dx + dz * dz < 4.0f) {
        // Patrollers go on to another of the ten patrol points.
        next[i] = i % 2 == 1 ? (next[i] + 15) % 50 : (next[i] + 7) % kTargetCount;
        float goal[3];
        const dtPolyRef ref = nearest(targets[next[i]], goal);
        crowd->requestMoveTarget(agents[i], ref, goal);
        ++arrivals;
      }
    }
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  dtFreeCrowd(crowd);
  dtFreeNavMeshQuery(query);
  return us / (double(frames) * count);
}
#endif

void runAiBenchmarks(CGameBase& game) {
  const SNavFileDescription lake = makeBenchLake();
  const std::vector<CVector> targets = benchTargets(lake);
  if (!openBenchLake(game, lake, targets)) {
    std::printf("AI: the lake did not load\n");
    return;
  }
#ifdef HAVE_DETOUR
  dtNavMesh* detour = makeDetourMesh(lake);
  if (detour == nullptr) std::printf("AI: DetourCrowd mesh not built\n");
#endif
  std::printf("AI on a lake of %d polygons, half going to points, half patrolling, avoidance planning on:\n",
              int(lake.polys.size()));
  for (int32_t n : {1, 30, 100}) {
    const int32_t frames = n == 1 ? 3000 : (n == 30 ? 600 : 300);
    const SAiResult ours = benchAi(n, targets, frames);
    std::printf("  %3d characters: %.3f us per character per frame (controller update alone %.3f us; %d arrivals, "
                "%d patrol points reached)\n",
                n, ours.frameUs, ours.aiUs, ours.arrivals, ours.patrolPoints);
#ifdef HAVE_DETOUR
    if (detour != nullptr) {
      int32_t arrivals = 0;
      const double crowd = benchCrowd(detour, n, targets, frames, arrivals);
      std::printf("  %3d DetourCrowd agents: %.3f us per agent per frame (%.2f x our controller update; %d arrivals)\n",
                  n, crowd, crowd / ours.aiUs, arrivals);
    }
#endif
  }
#ifdef HAVE_DETOUR
  if (detour != nullptr) dtFreeNavMesh(detour);
#endif
  game.unloadLevel();
  gPortalSet->unload();
  removePortalSetHooks();
  setPathPointAccess({});
}

}  // namespace

int main() {
  installEngineServices();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "character_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) writeFile(file.path, file.bytes);
  SCibFile cib;
  cib.dependencies = {"source/Hero.cit"};
  cib.name = "Hero.cit";
  cib.variants = {makeCibVariant("hero", "Plain", 5)};
  writeFile("data/Hero.cib", writeCibFile(cib));
  invalidateDiskPathCache();

  activateAnimCaches();
  CDeformableModelCache::setActive(true);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CActorGroup::registerMirtoType();
  CCharacter::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  {
    CBenchGame game;
    double setupMs = 0.0;
    makeCharacters(30, &setupMs);
    double again = 0.0;
    makeCharacters(30, &again);
    std::printf("set up 30 characters: %.2f ms (info and model loaded), %.2f ms (cached)\n", setupMs, again);
    for (int32_t n : {1, 30, 100}) {
      std::printf("think + process, %3d characters: %.3f us per character per frame\n", n,
                  microsecondsPerCharacterFrame(n));
    }
    runAnimalPeopleBenchmarks();
    runMotionBenchmarks();
    runAiBenchmarks(game);
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMaterialCache::purge(0);
  MirtoVirtualMachine::unloadAll();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
