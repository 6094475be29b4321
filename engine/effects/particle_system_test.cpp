#include "effects/particle_system.h"

#include <cmath>

#include "base/jobs/garbage_heap.h"
#include "effects/effects_heap.h"
#include "effects/effects_test_support.h"
#include "effects/variable.h"

namespace {

// Position at 0, velocity at 12 and age at 24 make 28 bytes; several tests below use 24 and 28 as
// literals.
constexpr uint32_t kPosVelAge = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);

// An effect of one particle system (module 0) over the given stand-ins
// (modules 1 and up, all its children).
SFxEffect systemEffect(const std::vector<SFxModule>& children) {
  SFxEffect fx;
  std::vector<int32_t> indices;
  // Module 0 is the system itself, so the children start at 1.
  for (size_t i = 0; i < children.size(); ++i) indices.push_back(static_cast<int32_t>(i + 1));
  fx.modules.push_back(particleSystem("system", indices));
  for (const SFxModule& m : children) fx.modules.push_back(m);
  fx.effectBase.children = {0};
  return fx;
}

// The cast holds only for effects that have their particle system as module 0, as systemEffect
// builds them.
CParticleSystem* systemOf(CEffect& effect) { return static_cast<CParticleSystem*>(effect.getModule(0)); }

class ParticleSystemTest : public EffectsTest {};

TEST_F(ParticleSystemTest, PositionVelocityAgeRecordsAre28Bytes) {
  auto effect = loadEffect(systemEffect({standIn("a", eModule_InitialVelocity, kPosVelAge, 0)}));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CParticleSystem* system = systemOf(*effect);
  EXPECT_EQ(system->particleMemorySize, 28);
  for (int32_t a = 0; a < eAttr_Count; ++a) {
    // The three requested attributes are packed without gaps; the other eleven must report -1.
    const int32_t expected = a == eAttr_Position ? 0 : a == eAttr_Velocity ? 12 : a == eAttr_Age ? 24 : -1;
    EXPECT_EQ(system->getOffset(a), expected) << getParticleAttribute(a).name;
  }
}

// Needs no instance, because the capacity is settled when the effect is cached. The options refer
// to variables by index, so the order of each case's variable list matters: lifetime first, then
// rate or burst count, then the gap.
TEST_F(ParticleSystemTest, InitialCapacityRule) {
  struct Case {
    const char* what;
    std::vector<SFxVariable> variables;
    std::vector<SFxModule> children;
    int32_t capacity;
  };
  SStandInOptions life;
  life.lifetime = 0;  // variable 0
  SStandInOptions continuous;
  continuous.mode = 0;
  continuous.rate = 1;
  SStandInOptions bursts;
  bursts.mode = 1;
  bursts.perBurst = 1;
  bursts.between = 2;
  SStandInOptions noGap = bursts;
  noGap.between = -2;  // constantZeroFloat: 1/30 s
  const Case cases[] = {
      {"no lifetime", {fxFloatConstant("life", 2.0f), fxFloatConstant("rate", 10.0f)},
       {standIn("e", eModule_Emitter, continuous)}, 32},
      // 10 per second for at most 2 s: ceil(20) + ceil(10 / 15) = 21.
      {"continuous",
       {fxFloatRange("life", 1.0f, 2.0f), fxFloatConstant("rate", 10.0f)},
       {standIn("l", eModule_Lifetime, life), standIn("e", eModule_Emitter, continuous)},
       21},
      // 5 per burst, at least 0.5 s apart, 1 s of life: ceil(2) * 5 + ceil(1 / 7.5) * 5 = 15.
      {"bursts",
       {fxFloatConstant("life", 1.0f), fxFloatVariance("count", 4.0f, 1.0f), fxFloatRange("gap", 0.5f, 2.0f)},
       {standIn("l", eModule_Lifetime, life), standIn("e", eModule_Emitter, bursts)},
       15},
      // A gap of 0 stands for 1/30 s: ceil(30) * 5 + ceil(1 / 0.5) * 5 = 150 + 10.
      {"bursts without a gap",
       {fxFloatConstant("life", 1.0f), fxFloatConstant("count", 5.0f)},
       {standIn("l", eModule_Lifetime, life), standIn("e", eModule_Emitter, noGap)},
       160},
      {"skeletal", {fxFloatConstant("life", 1.0f)},
       {standIn("l", eModule_Lifetime, life), standIn("s", eModule_SkeletalEmitter, 0u, 0)}, 150},
      // A rate no int can hold is capped at what the heap holds (no
      // attributes: one byte a record).
      {"huge",
       {fxFloatConstant("life", 1000.0f), fxFloatConstant("rate", 1e9f)},
       {standIn("l", eModule_Lifetime, life), standIn("e", eModule_Emitter, continuous)},
       kEffectsHeapSize - 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFxEffect fx = systemEffect(c.children);
    fx.variables = c.variables;
    std::string text = effectText(fx);
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    effect->cache();
    EXPECT_EQ(systemOf(*effect)->initialCapacity, c.capacity);
  }
}

// Without a lifetime child the buffer starts at 32 records, and integer division gives 32 * 4 / 3
// = 42, then 56, then 74. The 74 spawns fill the last size exactly, so no further growth follows.
TEST_F(ParticleSystemTest, BuffersGrowByAThird) {
  auto effect = loadEffect(systemEffect({standIn("a", eModule_InitialVelocity, kPosVelAge, 0)}));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  CParticleSystem* system = systemOf(*effect);
  std::vector<uint32_t> capacities = {system->getBuffer(instance)->capacity};
  for (int32_t k = 0; k < 74; ++k) {
    uint8_t* p = system->spawnParticle(instance, system->getBuffer(instance), 0.0f);
    ASSERT_NE(p, nullptr);
    *reinterpret_cast<float*>(p + 24) = static_cast<float>(k);
    // The spawn may have replaced the buffer, so its capacity is read through the system again.
    if (system->getBuffer(instance)->capacity != capacities.back()) capacities.push_back(system->getBuffer(instance)->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{32, 42, 56, 74}));
  // The age field served as a serial number: finding 0 to 73 in order shows that growth kept each
  // record and its place.
  for (int32_t k = 0; k < 74; ++k) {
    EXPECT_EQ(*reinterpret_cast<float*>(system->getBuffer(instance)->records() + k * 28 + 24), static_cast<float>(k));
  }
  EXPECT_EQ(system->getInstanceMemorySize(instance), 74 * 28 + 8);
  instance.release();
  // The whole heap is free again, so the blocks outgrown on the way were given back too.
  EXPECT_EQ(getDefaultEffectsHeap().getFreeBytes(), kEffectsHeapSize);
}

// With dt 0.033, the particle at age -0.01 gets a step of 0.01, reaching x = 1.1 and age 0.01. The
// one at age 0.5 gets the full step, reaching x = 1.33 and age 0.533.
TEST_F(ParticleSystemTest, ParticleBornInsideTheFrameMovesForTheRestOfIt) {
  SFxEffect fx = systemEffect({standIn("a", eModule_InitialVelocity,
                                       kPosVelAge | (1u << eAttr_PreviousPosition), 0)});
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  CParticleSystem* system = systemOf(*effect);
  for (float age : {-0.01f, 0.5f}) {
    uint8_t* p = system->spawnParticle(instance, system->getBuffer(instance), 0.033f);
    *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Velocity)) = CVector(10.0f, 0.0f, 0.0f);
    *reinterpret_cast<float*>(p + system->getOffset(eAttr_Age)) = age;
    *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Position)) = CVector(1.0f, 2.0f, 3.0f);
  }
  system->process(0.033f, instance);
  uint8_t* first = system->getBuffer(instance)->records();
  const int32_t size = system->particleMemorySize;
  EXPECT_EQ(*reinterpret_cast<float*>(first + system->getOffset(eAttr_Age)), 0.01f);
  EXPECT_EQ(reinterpret_cast<CVector*>(first + system->getOffset(eAttr_Position))->x, 1.0f + 10.0f * 0.01f);
  EXPECT_EQ(*reinterpret_cast<float*>(first + size + system->getOffset(eAttr_Age)), 0.5f + 0.033f);
  EXPECT_EQ(reinterpret_cast<CVector*>(first + size + system->getOffset(eAttr_Position))->x, 1.0f + 10.0f * 0.033f);
  // Still the position from before the motion, although the particle has moved in x.
  EXPECT_EQ(*reinterpret_cast<CVector*>(first + system->getOffset(eAttr_PreviousPosition)), CVector(1.0f, 2.0f, 3.0f));
  instance.release();
}

// Five particles are numbered by age and number 2 is removed. Keeping order gives 0, 1, 3, 4;
// otherwise the last one fills the hole, giving 0, 1, 4, 3.
TEST_F(ParticleSystemTest, KillsKeepOrderOrSwapTheLast) {
  for (int32_t keep = 0; keep < 2; ++keep) {
    SCOPED_TRACE(keep);
    const uint8_t hooks = keep != 0 ? eHook_KeepOrder : 0;
    auto effect = loadEffect(systemEffect({standIn("a", eModule_InitialVelocity, kPosVelAge, hooks)}));
    ASSERT_NE(effect, nullptr);
    effect->cache();
    CEffectInstance instance;
    ASSERT_TRUE(startInstance(*effect, instance));
    CParticleSystem* system = systemOf(*effect);
    EXPECT_EQ(system->keepOrder, keep != 0);
    for (int32_t k = 0; k < 5; ++k) {
      uint8_t* p = system->spawnParticle(instance, system->getBuffer(instance), 0.0f);
      *reinterpret_cast<float*>(p + 24) = static_cast<float>(k);
    }
    // Fetched after the last spawn; kills never relocate the buffer, so the pointer stays good for
    // the checks.
    SParticleBuffer* buffer = system->getBuffer(instance);
    system->killParticle(instance, buffer, buffer->records() + 2 * 28);
    std::vector<float> ages;
    for (uint32_t k = 0; k < buffer->count; ++k) ages.push_back(*reinterpret_cast<float*>(buffer->records() + k * 28 + 24));
    EXPECT_EQ(ages, keep != 0 ? (std::vector<float>{0, 1, 3, 4}) : (std::vector<float>{0, 1, 4, 3}));
    instance.release();
  }
}

// The first child spawns one particle from inside its emit hook, so the init and postInit calls of
// both children appear before the second child's emit.
TEST_F(ParticleSystemTest, HooksRunInChildOrder) {
  const uint8_t all = eHook_Finish | eHook_Emit | eHook_StepBefore | eHook_StepAfter | eHook_Init | eHook_PostInit |
                      eHook_Kill;
  SStandInOptions emitter;
  emitter.mask = kPosVelAge;
  emitter.hooks = all;
  emitter.emitPerFrame = 1;
  // Asks for no attributes, which shows that hooks are called whether or not a child adds to the
  // record.
  SStandInOptions watcher;
  watcher.hooks = all;
  auto effect = loadEffect(systemEffect({standIn("one", eModule_Emitter, emitter), standIn("two", eModule_Color, watcher)}));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  // Drops whatever was logged before the frame, so the comparison covers this one process call.
  standInLog().clear();
  effect->process(0.1f, instance);
  const std::vector<std::string> frame = {"emit:one",       "init:one",       "init:two",      "postInit:one",
                                          "postInit:two",   "emit:two",       "stepBefore:one", "stepBefore:two",
                                          "stepAfter:one",  "stepAfter:two",  "finish:one",    "finish:two"};
  EXPECT_EQ(standInLog(), frame);
  standInLog().clear();
  instance.release();
  // Releasing the instance kills the one living particle through the same hooks, again in child
  // order.
  EXPECT_EQ(standInLog(), (std::vector<std::string>{"kill:one", "kill:two"}));
}

// The 33rd particle needs a buffer for 42 records, 42 * 28 + 8 = 1184 bytes, which the filled heap
// cannot supply. The spawn must then return null and leave buffer, count and capacity as they
// were.
TEST_F(ParticleSystemTest, AFullHeapRefusesASpawnAndChangesNothing) {
  auto effect = loadEffect(systemEffect({standIn("a", eModule_InitialVelocity, kPosVelAge, 0)}));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  CParticleSystem* system = systemOf(*effect);
  for (int32_t k = 0; k < 32; ++k) system->spawnParticle(instance, system->getBuffer(instance), 0.0f);
  // Fill the heap so that no block for 42 records is left.
  std::vector<void*> blocks;
  while (void* b = effectsAlloc(1024)) blocks.push_back(b);
  while (void* b = effectsAlloc(128)) blocks.push_back(b);
  SParticleBuffer* before = system->getBuffer(instance);
  EXPECT_EQ(system->spawnParticle(instance, before, 0.0f), nullptr);
  EXPECT_EQ(system->getBuffer(instance), before);
  EXPECT_EQ(before->count, 32u);
  EXPECT_EQ(before->capacity, 32u);
  for (void* b : blocks) effectsFree(b);
  // With the heap free again the same spawn succeeds, so the refusal left the instance usable.
  EXPECT_NE(system->spawnParticle(instance, before, 0.0f), nullptr);
  instance.release();
}

// A model stand-in that counts its lives and checks that it is never used
// after a byte copy: each object knows its own address.
struct SCountedModel {
  // The address the object was built at. A byte copy would carry the old address along and so give
  // itself away.
  SCountedModel* self;
  // Raised by construct and move, lowered by destroy, so a move followed by destroying its source
  // leaves it unchanged.
  static inline int32_t alive = 0;
  // Counts construct only, which separates new models from relocated ones.
  static inline int32_t constructed = 0;
  static inline int32_t broken = 0;

  static void construct(void* slot) {
    auto* m = static_cast<SCountedModel*>(slot);
    m->self = m;
    ++alive;
    ++constructed;
  }
  static void move(void* to, void* from) {
    auto* f = static_cast<SCountedModel*>(from);
    // A source that does not point at itself was copied as bytes or already destroyed.
    if (f->self != f) ++broken;
    auto* t = static_cast<SCountedModel*>(to);
    t->self = t;
    ++alive;
  }
  static void destroy(void* slot) {
    auto* m = static_cast<SCountedModel*>(slot);
    if (m->self != m) ++broken;
    // Clearing the address makes a second destroy of the same slot count as broken.
    m->self = nullptr;
    --alive;
  }
};

// Runs growth, kills and release with models in the records, once for each way of closing a gap,
// and checks that the number of living models always matches the number of particles.
TEST_F(ParticleSystemTest, ModelInstancesAreMovedNeverCopied) {
  // The registration is global, so the previous type is kept and put back at the end for the tests
  // that follow.
  const SParticleModelType previous = setParticleModelType(
      {static_cast<int32_t>(sizeof(SCountedModel)), 8, SCountedModel::construct, SCountedModel::move,
       SCountedModel::destroy});
  SCountedModel::alive = SCountedModel::constructed = SCountedModel::broken = 0;
  for (int32_t keep = 0; keep < 2; ++keep) {
    SFxEffect fx = systemEffect({standIn("a", eModule_InitialVelocity, (1u << eAttr_Age) | (1u << eAttr_DeformableModelInstance),
                                          keep != 0 ? eHook_KeepOrder : 0)});
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    effect->cache();
    CParticleSystem* system = systemOf(*effect);
    // age (4 bytes), then the model aligned to 8; the record a multiple of 8.
    EXPECT_EQ(system->getOffset(eAttr_DeformableModelInstance), 8);
    EXPECT_EQ(system->particleMemorySize, 16);
    CEffectInstance instance;
    ASSERT_TRUE(startInstance(*effect, instance));
    // The capacity goes from 32 through 42, 56, 74 and 98 to 130, and each growth moves all the
    // models present.
    for (int32_t k = 0; k < 100; ++k) system->spawnParticle(instance, system->getBuffer(instance), 0.0f);  // grows 4 times
    EXPECT_EQ(SCountedModel::alive, 100);
    for (int32_t k = 0; k < 40; ++k) {
      SParticleBuffer* buffer = system->getBuffer(instance);
      // Scatters the kills over the buffer: at k = 20 there are 80 particles left, and 140 % 80
      // picks record 60.
      system->killParticle(instance, buffer, buffer->records() + (k * 7 % buffer->count) * 16);
    }
    EXPECT_EQ(SCountedModel::alive, 60);
    instance.release();
    EXPECT_EQ(SCountedModel::alive, 0);
  }
  // 100 spawns in each of the two rounds; relocating a model must not construct a new one.
  EXPECT_EQ(SCountedModel::constructed, 200);
  EXPECT_EQ(SCountedModel::broken, 0);
  setParticleModelType(previous);
}

}  // namespace
