// Box-actor benchmark: a plain program that prints
//   - ms per physics frame of 500 floating box actors (buoyancy, the actors'
//     process and callbacks) beside the same 500 bodies and geoms without
//     actors, hovering with gravity off, in the same run, and their ratio;
//   - ns per force callback with buoyancy off, on, and on keeping upright;
//   - µs per collision query of a segment through the 10-part model tested
//     against its part geoms (collision primitive 5) beside the same query
//     against its box (primitive 1).
// The scene is the physics tests' flat level with water 10 ft above it;
// sounds and effects are stand-ins that cost nothing.
// Run by hand: build/bench/bench_box_actor

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "actors/actor_host.h"
#include "base/io/file_system.h"
#include "base/math/game_math.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "entity/entity_class.h"
#include "gamebase/game_actor.h"
#include "level_actors/box_actor.h"
#include "level_actors/box_actor_models.h"
#include "physics/physics_test_util.h"
#include "physobj/geom_container.h"
#include "physobj/physics_object_hooks.h"
#include "scene/model_cache.h"
#include "physobj/model_physics.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int32_t kBoxes = 500;
constexpr int32_t kWarmFrames = 30;
constexpr int32_t kFrames = 200;
constexpr float kFrame = 1.0f / 32.0f;
constexpr float kWater = 10.0f;

class CQuietAudio final : public IPhysicsObjectAudio {
 public:
  bool isValid(const HSound&) override { return false; }
  uint32_t play(const HSound&, const CVector&) override { return 0; }
  bool isPlaying(uint32_t) override { return false; }
  void stop(uint32_t) override {}
  void setPosition(uint32_t, const CVector&) override {}
  void setPitch(uint32_t, float) override {}
  void setVolume(uint32_t, float) override {}
  void setVelocity(uint32_t, const CVector&) override {}
  void setUserData(uint32_t, uint32_t) override {}
};

class CCollectingHost final : public CActorHost {
 public:
  void registerActor(CActorBase* actor) override { actors.push_back(actor); }
  std::vector<CActorBase*> actors;
};

// Waves that keep the floating boxes moving (a still box falls asleep and
// costs nothing): a quarter-foot swell along x.
float s_time = 0.0f;
float waveHeight(const CVector& p) { return kWater + 0.25f * std::sin(0.5f * p.x + 2.0f * s_time); }
bool wavyWater(const CVector& p, float& height) {
  height = waveHeight(p);
  return true;
}

CVector gridPoint(int32_t i) {
  return CVector(-60.0f + 5.0f * static_cast<float>(i % 25), kWater - 0.6f, -50.0f + 5.0f * static_cast<float>(i / 25));
}

CBoxActor* makeBox(const char* model, const CVector& at, int32_t geomType, bool floats, int32_t side) {
  String error;
  CBoxActor* box = asBoxActor(createEntityByNameGlobal("CBoxActor", error));
  if (box == nullptr) {
    std::fprintf(stderr, "box actor: %s\n", error.c_str());
    std::exit(1);
  }
  box->setName("Box");
  box->modelInstance.setModelName(model);
  box->geomType = geomType;
  box->buoyData.enabled = floats ? 1 : 0;
  box->buoyData.side = side;
  actorHost().registerActor(box);
  box->moveTo(&at, nullptr);
  box->setupOrDie();
  box->activate();
  return box;
}

int32_t enabledBodies() {
  int32_t n = 0;
  for (rbxBody* b = CPhysics::instance().world->firstBody; b; b = b->next) n += rbBodyIsEnabled(b) ? 1 : 0;
  return n;
}

// Both runs keep every body awake, as a rough sea would: a resting body
// leaves the step and would measure nothing.
void step(const std::vector<CBoxActor*>& actors) {
  CPhysics& p = CPhysics::instance();
  s_time += kFrame;
  for (rbxBody* b = p.world->firstBody; b; b = b->next) {
    if (!rbBodyIsEnabled(b)) rbBodyEnable(b);
    rbBodyWake(b);
  }
  for (CBoxActor* a : actors) a->process(kFrame);
  p.beginFrameJobs();
  p.frameUpdate();
}

double msPerFrame(const std::vector<CBoxActor*>& actors, int32_t& awakeAtEnd) {
  for (int32_t f = 0; f < kWarmFrames; ++f) step(actors);
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < kFrames; ++f) step(actors);
  const double ms = seconds(Clock::now() - start) * 1000.0 / kFrames;
  awakeAtEnd = enabledBodies();
  return ms;
}

double nsPerForceCallback(CBoxActor* box) {
  constexpr int32_t kCalls = 1000000;
  CVector f, t, sum(0, 0, 0);
  const Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < kCalls; ++i) {
    box->computeForces(1.0f / 64.0f, f, t);
    sum += f;
  }
  const double ns = seconds(Clock::now() - start) * 1e9 / kCalls;
  if (sum.x == 12345.0f) std::printf(" ");
  return ns;
}

double usPerQuery(CBoxActor* box, int32_t purpose) {
  constexpr int32_t kQueries = 100000;
  const CVector at = box->getPosition();
  int32_t hits = 0;
  const Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < kQueries; ++i) {
    CCollisionInfo q;
    q.setSegment(at + CVector(0.1f, 10, 0.1f), at + CVector(0.1f, -10, 0.1f));
    q.collisionClass = purpose;
    CActorCollisionQuery wrapped(q);
    hits += box->collidesWith(&wrapped) ? 1 : 0;
  }
  const double us = seconds(Clock::now() - start) * 1e6 / kQueries;
  if (hits != kQueries) std::printf("(only %d of %d queries hit)\n", hits, kQueries);
  return us;
}

}  // namespace

int main() {
  installEngineServices();
  char folder[] = "/tmp/bench_box_actor.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0 || !writeBoxActorModels()) {
    std::fprintf(stderr, "cannot write the models\n");
    return 1;
  }
  invalidateDiskPathCache();
  CModelCache::enable();
  installModelPhysicsSource();
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  registerJointDataScriptTypes();
  CBoxActor::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  CCollectingHost host;
  setActorHost(&host);
  CQuietAudio audio;
  setPhysicsObjectAudio(&audio);
  setWaterQueries({wavyWater, waveHeight});

  const int32_t workers = 2;
  double withActors = 0.0, bare = 0.0;
  int32_t enabledActors = 0, enabledBare = 0;
  {
    CPhysicsScene scene(workers, false, false);
    CPhysics::instance().setFrameTime(kFrame);
    std::vector<CBoxActor*> boxes;
    for (int32_t i = 0; i < kBoxes; ++i) boxes.push_back(makeBox("cube.smf", gridPoint(i), 1, true, 1));
    withActors = msPerFrame(boxes, enabledActors);

    // The same bodies and geoms without actors: callbacks off, gravity off,
    // drifting all alike at 1 ft/s so they stay awake and never meet.
    for (CBoxActor* box : boxes) {
      rbxBody* b = box->getRigidBody();
      rbBodySetForceCallback(b, nullptr);
      rbBodySetPostStepCallback(b, nullptr);
      rbBodySetGravityScale(b, 0.0f);
      box->getGeoms()->setContactCallback(nullptr);
      rbBodySetLinearVel(b, 1.0f, 0.0f, 0.0f);
      rbBodySetAngularVel(b, 0.0f, 0.0f, 0.0f);
      rbBodyEnable(b);
    }
    bare = msPerFrame({}, enabledBare);
    for (CBoxActor* box : boxes) delete box;
    host.actors.clear();
    destroyAllBodies();
  }
  std::printf("500 floating box actors: %.3f ms per frame (%d bodies awake at the end)\n", withActors, enabledActors);
  std::printf("the same 500 bodies without actors: %.3f ms per frame (%d awake); ratio %.2f\n", bare, enabledBare,
              bare > 0.0 ? withActors / bare : 0.0);

  {
    CPhysicsScene scene(1, false, false);
    CPhysics::instance().setFrameTime(kFrame);
    // Half under water whatever the swell: every corner of the upright pass counts.
    CBoxActor* box = makeBox("cube.smf", CVector(0, kWater - 1.0f, 0), 1, false, 0);
    rbBodySetLinearVel(box->getRigidBody(), 0.5f, -0.25f, 0.1f);
    rbBodySetAngularVel(box->getRigidBody(), 0.2f, 0.1f, -0.3f);
    const double off = nsPerForceCallback(box);
    box->buoyData.enabled = 1;
    const double on = nsPerForceCallback(box);
    box->buoyData.side = 1;
    const double upright = nsPerForceCallback(box);
    std::printf("force callback: %.1f ns buoyancy off, %.1f ns on, %.1f ns upright\n", off, on, upright);

    CBoxActor* parts = makeBox("parts10.smf", CVector(20, 0, 0), 5, false, 0);
    CBoxActor* boxed = makeBox("parts10.smf", CVector(30, 0, 0), 1, false, 0);
    const double perPart = usPerQuery(parts, 0);
    const double boxTest = usPerQuery(boxed, 0);
    std::printf("segment query on the 10-part model: %.3f us per-part geoms, %.3f us box test (ratio %.2f)\n",
                perPart, boxTest, boxTest > 0.0 ? perPart / boxTest : 0.0);
    delete box;
    delete parts;
    delete boxed;
    host.actors.clear();
    destroyAllBodies();
  }
  setWaterQueries({nullptr, nullptr});
  setPhysicsObjectAudio(nullptr);
  setPhysicsModelSource(nullptr);
  setActorHost(nullptr);
  CModelCache::reset();
  return 0;
}
