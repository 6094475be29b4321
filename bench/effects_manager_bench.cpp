// Effects manager benchmark: a plain program that prints a table. Run by
// hand: build/bench/bench_effects_manager
//
// µs per Pyrolume::processEffects and per Pyrolume::renderEffects (the view
// point given, a display list that only keeps the primitives) with 256
// running instances of one effect: a particle system whose emitter spawns
// two particles a frame that die at one second (120 live per
// instance), a real collision plane bouncing them and a drawing module
// giving bounds around each instance. The emitter and drawing modules are
// small stand-ins defined here; the manager, the particle system and the
// collision plane are the engine's own.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/jobs/chunk_list.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "effect_writer/effect_writer.h"
#include "effects/collision_modules.h"
#include "effects/effect.h"
#include "effects/effects_manager.h"
#include "effects/particle_system.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The emitter writes position and velocity and reads age, so dropping one of these bits would
// leave it without a record offset to use.
constexpr uint32_t kMask = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);

// Spawns two particles a frame falling towards the plane; kills them at 1 s.
class CBenchEmitter final : public CParticleSystemModule {
 public:
  // The two hook bits match the two hooks this class overrides, emit and stepAfter; a further hook
  // needs its bit here too.
  CBenchEmitter() {
    attribMask = kMask;
    hookFlags = eHook_Emit | eHook_StepAfter;
  }
  int32_t getType() const override { return eModule_Emitter; }
  void emit(CEffectInstance& instance, SParticleBuffer* buffer, float dt) override {
    CParticleSystem* system = getParticleSystem();
    for (int32_t i = 0; i < 2; ++i) {
      uint8_t* p = system->spawnParticle(instance, buffer, dt);
      // A null result means no particle was made. The rest of this frame's spawns are skipped, and
      // the next emit tries again.
      if (p == nullptr) return;
      // Fetched again because a spawn can leave the instance with a different buffer, and the next
      // turn of the loop passes this pointer on.
      buffer = system->getBuffer(instance);
      *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Position)) = CVector(0.0f, 0.0f, 1.0f);
      *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Velocity)) =
          CVector(fRand(-1.0f, 1.0f), fRand(-1.0f, 1.0f), -3.0f);
    }
  }
  // Walks the records by byte offset and kills those that have reached one second. The limit is
  // read from the buffer on each turn, since kills shrink the count during the walk.
  void stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float*, uint8_t* first) override {
    CParticleSystem* system = getParticleSystem();
    const int32_t size = system->particleMemorySize;
    const int32_t age = system->getOffset(eAttr_Age);
    for (uint32_t i = 0; i < buffer->count;) {
      uint8_t* p = first + i * size;
      if (*reinterpret_cast<float*>(p + age) >= 1.0f) {
        // The index stays where it is, because another record now fills the slot. With three
        // records and the first one dead, index 0 is looked at again and the walk ends after the
        // two that remain.
        system->killParticle(instance, buffer, p);
      } else {
        ++i;
      }
    }
  }
};

// Draws nothing; gives a two-foot box around the instance.
class CBenchDrawer final : public CParticleSystemModule {
 public:
  CBenchDrawer() { flags |= kModuleFlagDraws; }
  int32_t getType() const override { return eModule_QuadRenderer; }
  bool read(CReader& reader, String& error) override {
    const bool ok = CParticleSystemModule::read(reader, error);
    // Set again after the base read, so the flag holds whatever that read does to flags.
    flags |= kModuleFlagDraws;
    return ok;
  }
  // Follows the instance's position. Instances stand 4 apart and the box reaches 1 to either side,
  // so neighbouring boxes leave a gap of 2.
  void getBounds(CBoundingBox& out, CEffectInstance& instance) override {
    out.min = instance.position - CVector(1.0f, 1.0f, 1.0f);
    out.max = instance.position + CVector(1.0f, 1.0f, 1.0f);
  }
  uint32_t getRenderFlags() const override { return 64; }
};

// Keeps the primitives the effects add; sees everything.
class CBenchDisplayList final : public CChunkDisplayList {
 public:
  void pushMatrix(const CVector&, const CMatrix&) override {}
  void popMatrix() override {}
  // The answer does not depend on the bounds, so the number of primitives does not change with
  // where the camera looks.
  uint32_t classifyBounds(const float*, uint32_t) override { return 3; }
  void* addPartPrimitive(const CChunkModel&, int32_t, const float*, uint32_t) override { return nullptr; }
  bool fadePrimitive(void*, float) override { return false; }
  // Copies the record's bytes, so the caller may reuse its memory after the call; the copying is
  // part of the render time. The returned pointer is only a non-null token: it points at the
  // counter, not at a record.
  void* addRecordPrimitive(const float*, RecordCallback, uint32_t, const void* record, int32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(record);
    m_records.insert(m_records.end(), bytes, bytes + size);
    ++m_count;
    return &m_count;
  }
  void clear() {
    // Clearing a vector keeps its capacity, so later frames can reuse the memory of earlier ones
    // instead of allocating inside the timed call.
    m_records.clear();
    m_count = 0;
  }
  int32_t count() const { return m_count; }

 private:
  std::vector<uint8_t> m_records;
  int32_t m_count = 0;
};

CPyrolumeModule* makeEmitter() { return new CBenchEmitter; }
CPyrolumeModule* makeDrawer() { return new CBenchDrawer; }

}  // namespace

int main() {
  CPyrolumeManager::init();
  // Both makers are set before the effect is cached, so its emitter and drawing modules come from
  // the classes above.
  setModuleMaker(eModule_Emitter, makeEmitter);
  setModuleMaker(eModule_QuadRenderer, makeDrawer);
  randomSeed = 12345u;

  SFxEffect fx;
  SFxModule system;
  system.name = "system";
  system.type = eModule_ParticleSystem;
  system.base.frameIndex = 0;
  // Positions in fx.modules: emitter 1, plane 2 and drawer 3. Changing the order of that list
  // means changing these numbers.
  system.base.children = {1, 2, 3};
  system.own = fxParticleSystemFields(0);
  SFxModule emitter;
  emitter.name = "emitter";
  emitter.type = eModule_Emitter;
  SFxModule plane;
  plane.name = "plane";
  plane.type = eModule_CollisionPlane;
  plane.base.frameIndex = 0;
  SFxCoefficients half;
  // The effect's single variable, the constant 0.5, sits at index 0 of the variable list.
  half.cor = 0;
  fx.variables = {fxFloatConstant("half", 0.5f)};
  plane.own = fxCollisionPlaneFields(32, false, 0.0f, half, "");
  SFxModule drawer;
  drawer.name = "drawer";
  drawer.type = eModule_QuadRenderer;
  fx.modules = {system, emitter, plane, drawer};
  fx.effectBase.children = {0};
  const std::string text = effectText(fx);
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  Pyrolume::loadPackageEffect(0, "bench.pyx", &stream);
  String error;
  CStrList errors;
  // Checking findEffect here as well lets the code after the loops use its result without another
  // test.
  if (!Pyrolume::cacheEffect("bench.pyx", error, errors) || Pyrolume::findEffect("bench.pyx") == nullptr) {
    std::printf("caching failed: %s\n", error.c_str());
    return 1;
  }
  // Starts as many instances as the limit allows, so the timings are for a full manager.
  for (int32_t i = 0; i < kMaxEffectInstances; ++i) {
    const HEffectInstance h = Pyrolume::startEffect("bench.pyx", 0);
    // Lays the instances out in rows of 16, spaced 4 apart: instance 17 stands at x = 4, z = 4.
    const CVector at(static_cast<float>(i % 16) * 4.0f, 0.0f, static_cast<float>(i / 16) * 4.0f);
    Pyrolume::setEffectPosition(h, &at);
  }
  // At this step two spawns a frame and a life of one second give about 120 live particles per
  // instance. The 90 warm-up frames cover 1.5 s, longer than one life.
  const float dt = 1.0f / 60.0f;
  // Warm up to the steady particle count.
  for (int32_t f = 0; f < 90; ++f) Pyrolume::processEffects(dt, 0);

  CBenchDisplayList list;
  const CVector camera(30.0f, 20.0f, -40.0f);
  const CEulerAngles angles(0.3f, 0.0f, 0.0f);
  constexpr int32_t kFrames = 600;
  double processSeconds = 0.0;
  double renderSeconds = 0.0;
  int32_t primitives = 0;
  for (int32_t f = 0; f < kFrames; ++f) {
    Clock::time_point t0 = Clock::now();
    Pyrolume::processEffects(dt, 0);
    processSeconds += secondsSince(t0);
    // Emptied between the two clocks, so neither figure includes it and the count below belongs to
    // this frame alone.
    list.clear();
    t0 = Clock::now();
    Pyrolume::renderEffectsFrom(list, camera, angles);
    renderSeconds += secondsSince(t0);
    primitives = list.count();
  }
  const CEffect* effect = Pyrolume::findEffect("bench.pyx");
  const auto* ps = static_cast<const CParticleSystem*>(effect->getModule(0));
  int64_t particles = 0;
  // Finds the instances by trying slot and serial pairs, with the slot in the upper 16 bits: slot
  // 2 with serial 3 is 0x20003. Pairs that give null are skipped. The search runs after the
  // timing, so its length does not matter.
  for (uint32_t slot = 0; slot < static_cast<uint32_t>(kMaxEffectInstances); ++slot) {
    for (uint32_t serial = 1; serial <= static_cast<uint32_t>(kMaxEffectInstances); ++serial) {
      if (const CEffectInstance* r = g_pyrolumeManager->getInstance(slot << 16 | serial)) {
        particles += ps->getParticleCount(*r);
      }
    }
  }
  std::printf("instances %d, particles %lld (%.1f per instance), primitives per render %d\n",
              Pyrolume::getRunningCount(), static_cast<long long>(particles),
              static_cast<double>(particles) / Pyrolume::getRunningCount(), primitives);
  std::printf("%-40s %10.1f\n", "us per Pyrolume::processEffects", processSeconds / kFrames * 1e6);
  std::printf("%-40s %10.1f\n", "us per Pyrolume::renderEffects", renderSeconds / kFrames * 1e6);
  // Uses the particle count after the last frame for the whole run, which fits because the count
  // is steady. With 30,720 particles, 1 ms per frame gives about 32.6 ns.
  std::printf("%-40s %10.3f\n", "ns per particle per process", processSeconds / kFrames / particles * 1e9);
  // Comes after the last use of effect and ps, which point into what the manager holds.
  CPyrolumeManager::shutdown();
  return 0;
}
