// Physics-object benchmark: a plain program that prints µs per frame of the
// flying-chunk pass with 512 chunks (all small, then a quarter large riding
// second-world bodies, with the second world's step), µs per frame for 200
// physics objects playing their roll and slide sounds, and µs per getHurt
// that floods and splits a 100-chunk object. Sounds and the portal set are
// stand-ins that cost next to nothing, so the figures are the objects' own.
// Run by hand: build/bench/bench_physics_object

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "actors/actor_host.h"
#include "base/math/random.h"
#include "actors/damage_info.h"
#include "dynamics/body.h"
#include "dynamics/mass.h"
#include "entity/entity_class.h"
#include "gamebase/game_actor.h"
#include "physics/physics_test_util.h"
#include "physobj/breakable_set.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_def.h"
#include "physobj/physics_object_hooks.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "services/engine_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Accepts every sound and hands out handles 1, 2, 3 and so on. Any handle but 0 counts as playing,
// even after stop(), so a sound once started never appears to end by itself.
class CQuietAudio final : public IPhysicsObjectAudio {
 public:
  bool isValid(const HSound&) override { return true; }
  uint32_t play(const HSound&, const CVector&) override { return ++next; }
  bool isPlaying(uint32_t instance) override { return instance != 0; }
  void stop(uint32_t) override {}
  void setPosition(uint32_t, const CVector&) override {}
  void setPitch(uint32_t, float) override {}
  void setVolume(uint32_t, float) override {}
  void setVelocity(uint32_t, const CVector&) override {}
  void setUserData(uint32_t, uint32_t) override {}
  uint32_t next = 0;
};

class CQuietEffects final : public IPhysicsObjectEffects {
 public:
  void startEffect(const char*, const CVector&, const CEulerAngles&) override {}
};

// Keeps every registered actor in order of arrival but does not free them: main deletes them, and
// uses the length of the list to tell which ones a step has added.
class CCollectingHost final : public CActorHost {
 public:
  void registerActor(CActorBase* actor) override { actors.push_back(actor); }
  std::vector<CActorBase*> actors;
};

// Flat ground at y = 0 for the parabola probe.
class CGroundWorld final : public IBreakerWorld {
 public:
  int32_t getRoomCount() override { return 0; }
  int32_t getMeshCount(int32_t) override { return 0; }
  int32_t getItemCount(int32_t) override { return 0; }
  void setMeshHidden(int32_t, int32_t, bool) override {}
  void setItemHidden(int32_t, int32_t, bool) override {}
  void setMeshTransform(int32_t, int32_t, const CXform*) override {}
  void getMeshBounds(int32_t, int32_t, CBoundingBox& out) override { out = CBoundingBox(); }
  void moveMeshBounds(int32_t, int32_t, const CXform&) override {}
  float getFloorLevel() override { return 0.0f; }
  bool hasWater() override { return false; }
  float getWaterLevel() override { return 0.0f; }
  void noticeNearActors(const CVector&, float) override {}
  bool probeParabola(const CVector& p, const CVector& v, const CVector& a, float duration,
                     SParabolaHit& hit) override {
    // Height over time is A * t * t + B * t + C, and the ground is where it reaches 0. The caller
    // must pass a nonzero a.y, because 2 * A is a divisor below.
    const float A = 0.5f * a.y, B = v.y, C = p.y;
    const float disc = B * B - 4 * A * C;
    // No real root means the path never meets the ground; hit is left untouched on every false
    // return.
    if (disc < 0.0f) return false;
    // With gravity pulling down A is negative, so this is the later root, where the path comes
    // down. From height 16 at rest with a.y = -32: A = -16, disc = 1024, t = -32 / -32 = 1.
    const float t = (-B - std::sqrt(disc)) / (2 * A);
    if (t < 0.0f || t > duration) return false;
    hit.t = t;
    hit.normal = CVector(0, 1, 0);
    // A fixed point of the ground plane, not the place of impact; that has to be worked out from
    // hit.t.
    hit.vertex = CVector(0, 0, 0);
    return true;
  }
};

// A row of n unit chunks of one type, linked to their neighbours; the last
// anchors the object.
void addRow(CPhysicsObjectDefSet& set, const char* name, int32_t n, int32_t type, int32_t geomKind) {
  SPhysicsObjectDef def;
  def.name = name;
  // Chunk i, body i and the geom on body i are added in the same pass, so one index serves all
  // three lists. Adding to one list without the others would break part.chunk and geom.body.
  for (int32_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    SPhysicsChunkDef chunk;
    chunk.type = type;
    chunk.valueN = i == n - 1 ? 1 : 0;
    chunk.bounds = CBoundingBox(CVector(x, 0, 0), CVector(x + 1, 1, 1));
    chunk.hitPoints = 10.0f;
    chunk.propertyIndex = 0;
    chunk.linkCount = 0;
    // The ends have one neighbour and the rest two: in a row of 100, chunk 0 links to 1, chunk 50
    // to 49 and 51, chunk 99 to 98. A row of one gets no links.
    if (i > 0) chunk.links[chunk.linkCount++] = i - 1;
    if (i + 1 < n) chunk.links[chunk.linkCount++] = i + 1;
    def.chunks.add(chunk);
    SPhysicsBodyDef part;
    part.kind = 1;
    part.chunk = i;
    part.bounds = chunk.bounds;
    rbMassSetBoxTotal(&part.mass, 1.0f, 1, 1, 1);
    // The box mass is made around the origin, then moved to the chunk's centre so that it agrees
    // with the bounds and the geom; for chunk 3 that is x = 3.5.
    rbMassTranslate(&part.mass, x + 0.5f, 0.5f, 0.5f);
    part.flags = 3;
    def.bodies.add(part);
    SPhysicsGeomDef geom;
    geom.desc.kind = geomKind;
    geom.desc.centre = CVector(x + 0.5f, 0.5f, 0.5f);
    geom.desc.size = CVector(1, 1, 1);
    geom.body = i;
    def.geoms.add(geom);
  }
  // Equals the sum of the chunks' hit points: 100 chunks of 10 give 1000. Change both together.
  def.valueA = 10.0f * static_cast<float>(n);
  def.mass.mass = 1.0f;
  set.definitions.add(def);
}

void spawnChunks(int32_t count, int32_t large) {
  for (int32_t i = 0; i < count; ++i) {
    const CVector at(fRand(-60.0f, 60.0f), fRand(5.0f, 30.0f), fRand(-60.0f, 60.0f));
    const CVector v(fRand(-5.0f, 5.0f), fRand(0.0f, 15.0f), fRand(-5.0f, 5.0f));
    // The first large chunks are thin 2 x 2 plates and the remainder small pieces; which kind a
    // chunk becomes is decided by its size alone.
    const CVector size = i < large ? CVector(2.0f, 0.1f, 2.0f) : CVector(0.5f, 0.3f, 0.8f);
    CFlyingChunks::spawnChunk(nullptr, at, CEulerAngles(0, 0, 0), v, size);
  }
}

// Starts from an emptied pool and fills it to capacity, so one measurement does not inherit chunks
// from another. Spawning and releasing stay outside the timed span.
double chunkFrames(int32_t large, int32_t frames) {
  CFlyingChunks::releaseAllChunks();
  spawnChunks(kFlyingChunkPoolSize, large);
  const auto start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    // Small chunks do not need the second world, so its step is charged only to the run with large
    // ones. It comes before the chunk pass, which then works with the bodies' new positions.
    if (large > 0) CPhysics::instance().stepSecondWorld();
    CFlyingChunks::processActiveChunks(1.0f / 60.0f);
  }
  const double us = microseconds(Clock::now() - start) / frames;
  CFlyingChunks::releaseAllChunks();
  return us;
}

}  // namespace

int main() {
  installEngineServices();
  MirtoVirtualMachine::initVM();
  // Classes are registered from base to derived, after the virtual machine exists and before any
  // object is created.
  CActorBase::registerClass();
  CActor::registerClass();
  CPhysicsObjectBase::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  CCollectingHost host;
  // Host, audio, effects and ground are locals installed by address. They must be in place before
  // the first object is made and stay alive until the last is deleted.
  setActorHost(&host);
  CQuietAudio audio;
  CQuietEffects effects;
  setPhysicsObjectAudio(&audio);
  setPhysicsObjectEffects(&effects);
  CGroundWorld ground;
  setBreakerWorld(&ground);
  // A fixed seed makes each run draw the same chunk positions and speeds, so figures can be
  // compared between runs.
  randomSeed = 7;
  auto scene = std::make_unique<CPhysicsScene>(1, false, false);

  std::printf("flying chunks, 512 active, 300 frames of 1/60 s\n");
  std::printf("  all small:                          %8.1f us/frame\n", chunkFrames(0, 300));
  std::printf("  a quarter large (second world step): %8.1f us/frame\n", chunkFrames(128, 300));

  CPhysicsObjectDefSet set;
  set.properties.setCount(1);
  set.properties[0].flags = 0;
  addRow(set, "Ball", 1, 1, kGeomDescSphere);
  addRow(set, "Fence", 100, 2, kGeomDescBox);
  // addRow leaves this back pointer unset, so it is filled in here, before createPhysicsObject
  // uses a definition.
  for (SPhysicsObjectDef& d : set.definitions) d.set = &set;

  CMatrix identity;
  identity.identity();
  std::vector<CPhysicsObjectBase*> balls;
  // A grid of 20 by 10 with 3 units between balls, so the unit spheres do not touch: ball 45
  // stands at x = 15, z = 6.
  for (int32_t i = 0; i < 200; ++i)
    balls.push_back(createPhysicsObject(&set.definitions[0], CVector(float(i % 20) * 3, 0.5f, float(i / 20) * 3),
                                        identity));
  for (CPhysicsObjectBase* b : balls) rbBodySetAngularVel(b->getRigidBody(), 3.0f, 0.0f, 1.0f);
  SHitInfo slide;
  slide.valid = 1;
  slide.normal = CVector(0, -1, 0);  // from the ball down to the ground
  slide.frameRow1 = CVector(8, 0, 0);
  const int32_t soundFrames = 600;
  auto start = Clock::now();
  // The loop never steps the physics world. The same made-up contact is handed to every ball each
  // frame, ahead of process(), so the sound code has a slide to work on every time.
  for (int32_t f = 0; f < soundFrames; ++f)
    for (CPhysicsObjectBase* b : balls) {
      b->onContacts(1, &slide);
      b->process(1.0f / 60.0f);
    }
  std::printf("200 objects rolling and sliding with sounds: %8.1f us/frame\n",
              microseconds(Clock::now() - start) / soundFrames);

  // One fence at a time: each is hurt once, then it and its pieces go.
  const int32_t hurts = 50;
  double total = 0.0;
  size_t made = 0;
  for (int32_t i = 0; i < hurts; ++i) {
    // The list still holds the balls, so its length marks where this round's actors begin.
    const size_t before = host.actors.size();
    CPhysicsObjectBase* fence = createPhysicsObject(&set.definitions[1], CVector(0, 0, 0), identity);
    SDamageInfo damage;
    damage.strength = 400.0f;
    // The centre of chunk 0, at the far end of the row from the anchoring chunk.
    damage.hit.point = CVector(0.5f, 0.5f, 0.5f);
    const auto t0 = Clock::now();
    fence->getHurt(&damage);
    total += microseconds(Clock::now() - t0);
    // Everything registered since the mark, less the fence itself: if the list grows from 200 to
    // 203, two pieces were made.
    made += host.actors.size() - before - 1;
    // Only the entries from the mark on are deleted, then cut from the list, so the balls keep
    // their places and no dead pointer is left for the final clean-up. This happens outside the
    // timed span.
    for (size_t a = before; a < host.actors.size(); ++a) delete host.actors[a];
    host.actors.resize(before);
  }
  // The object count is a whole-number division, so a fractional average is rounded down.
  std::printf("getHurt flooding and splitting a 100-chunk object: %8.1f us/call (%zu objects made per call)\n",
              total / hurts, made / hurts);

  // Actors go first, then the remaining bodies, then the scene they lived in. The host is cleared
  // after that, before the local it points to goes out of scope.
  for (CActorBase* a : host.actors) delete a;
  destroyAllBodies();
  scene.reset();
  setActorHost(nullptr);
  MirtoVirtualMachine::unloadAll();
  return 0;
}
