#include "effects/effect.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "base/jobs/garbage_heap.h"
#include "effects/effects_heap.h"
#include "effects/effects_test_support.h"
#include "effects/variable.h"

namespace {

// One bit for each attribute the particles carry; the duration test reads position and age back
// from the records.
constexpr uint32_t kPosVelAge = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);

class EffectTest : public EffectsTest {};

// A particle system (0) with an emitter stand-in (1) that spawns one
// particle a frame moving at 1 ft/s and kills them at age 1 s.
SFxEffect runningEffect(float duration) {
  SFxEffect fx;
  fx.duration = duration;
  SStandInOptions o;
  o.mask = kPosVelAge;
  o.hooks = eHook_Emit | eHook_StepAfter;
  o.emitPerFrame = 1;
  o.killAge = 1.0f;
  // Positions in this list are the module indices, so {1} makes the emitter a child of the system,
  // and {0} below puts the system under the effect.
  fx.modules = {particleSystem("system", {1}), standIn("emitter", eModule_Emitter, o)};
  fx.effectBase.children = {0};
  return fx;
}

// Drawing stand-ins (modules 0 to n-1, all top modules) of one render order,
// each with a box one foot wide at x offset 2 i around the instance.
SFxEffect drawingEffect(int32_t n, int32_t renderOrder) {
  SFxEffect fx;
  for (int32_t i = 0; i < n; ++i) {
    SStandInOptions o;
    o.draws = true;
    o.renderFlags = 64;
    o.boundsMin.set(2.0f * i, 0.0f, 0.0f);
    o.boundsMax.set(2.0f * i + 1.0f, 1.0f, 1.0f);
    SFxModule m = standIn(("d" + std::to_string(i)).c_str(), eModule_QuadRenderer, o);
    m.base.renderOrder = renderOrder;
    fx.modules.push_back(m);
    fx.effectBase.children.push_back(i);
  }
  return fx;
}

// A null error in the table means the load must succeed. The cases take both ends of the accepted
// range, 4 and 32, the values just outside it, and both sides of the first version with depthBias.
TEST_F(EffectTest, VersionsAndDepthBias) {
  struct Case {
    int32_t version;
    bool dropDepthBias;
    const char* error;
  };
  const Case cases[] = {
      {3, false, "Invalid version 3.  Current version is 32."},
      {33, false, "Invalid version 33.  Current version is 32."},
      {4, false, nullptr},
      {31, true, nullptr},
      {32, false, nullptr},
      {32, true, "Tag mis-match, found (\"variableCount\"), expecting (\"depthBias\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SFxEffect fx = runningEffect(2.0f);
    fx.version = c.version;
    fx.depthBias = 0.25f;
    std::string text = effectText(fx);
    // For a version out of range the text is written with the builder's own version and only that
    // value is replaced, so the version is the one thing wrong with it.
    if (c.version < 4 || c.version > 32) text = replaceValue(effectText(runningEffect(2.0f)), "version", std::to_string(c.version).c_str());
    if (c.dropDepthBias) text = removeLine(text, "depthBias");
    String error;
    auto effect = loadEffectText(text, error);
    if (c.error != nullptr) {
      EXPECT_EQ(effect, nullptr);
      EXPECT_STREQ(error.c_str(), c.error);
      continue;
    }
    ASSERT_NE(effect, nullptr) << error.c_str();
    EXPECT_EQ(effect->depthBias, c.version >= 32 ? 0.25f : 0.0f);
    EXPECT_EQ(effect->duration, 2.0f);
  }
}

TEST_F(EffectTest, OldOrientWithVelocityModulesGoWithTheirSubtrees) {
  // 14 is the last version whose orienter modules are removed, 15 the first that keeps them.
  for (int32_t version : {14, 15}) {
    SCOPED_TRACE(version);
    SFxEffect fx;
    fx.version = version;
    // 0 system -> {1 mover, 2 orienter -> {3 child}}, 4 sphere at the top.
    fx.modules = {particleSystem("system", {1, 2}), standIn("mover", eModule_InitialVelocity, 1u, 0),
                  standIn("orienter", eModule_OrientWithVelocity, 0u, 0), standIn("child", eModule_Color, 0u, 0)};
    fx.modules[2].base.children = {3};
    SFxModule sphere;
    sphere.name = "sphere";
    sphere.type = eModule_Sphere;
    sphere.base.frameIndex = 0;
    sphere.own = fxSphereFields(false, 0.0f, 1.0f, false);
    fx.modules.push_back(sphere);
    fx.effectBase.children = {0, 4};
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    if (version == 14) {
      // The orienter and its child go, 5 - 2 = 3, and the sphere moves from index 4 to 2.
      ASSERT_EQ(effect->getModuleCount(), 3);
      EXPECT_STREQ(effect->getModule(2)->name, "sphere");
      EXPECT_EQ(effect->getModule(2)->index, 2);
      // Only the mover is left, so the orienter was also unlinked from its parent.
      EXPECT_EQ(effect->getModule(0)->childCount, 1);
      EXPECT_EQ(effect->getModuleByName("child"), nullptr);
    } else {
      EXPECT_EQ(effect->getModuleCount(), 5);
      EXPECT_STREQ(effect->getModule(2)->name, "orienter");
    }
  }
}

TEST_F(EffectTest, SeventeenDrawersOfOneOrderDrawSixteen) {
  SFxEffect fx = drawingEffect(17, 3);
  // Two more of a lower order form the first group.
  SFxEffect extra = drawingEffect(2, 1);
  for (SFxModule m : extra.modules) {
    m.name += "low";
    fx.modules.push_back(m);
    fx.effectBase.children.push_back(static_cast<int32_t>(fx.modules.size()) - 1);
  }
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  EXPECT_EQ(effect->getRenderGroupCount(0), 2);
  // The lower order comes first although its modules are last in the file, at 17 and 18.
  EXPECT_EQ(effect->getRenderGroup(0)[0], 17);
  EXPECT_EQ(effect->getRenderGroupCount(1), 16);
  // File order is kept, and the seventeenth module, index 16, is left out.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(effect->getRenderGroup(1)[k], k);
  EXPECT_EQ(effect->getRenderGroupCount(2), -1);
}

TEST_F(EffectTest, DurationReleasesThenParticlesEnd) {
  auto effect = loadEffect(runningEffect(0.3f));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  const auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
  int32_t step = 0;
  while (instance.state == eEffectState_Active) {
    effect->process(0.1f, instance);
    ++step;
  }
  // Ages 0.1, 0.2, 0.3 (released at the first step at or past 0.3, rounding aside).
  EXPECT_EQ(instance.state, eEffectState_Released);
  EXPECT_GE(instance.age, 0.3f - 1e-6f);
  // Adding 0.1 three times in floats may land just under 0.3, hence one step of slack.
  EXPECT_LE(step, 4);
  const int32_t emitted = system->getParticleCount(instance);
  EXPECT_EQ(emitted, step - 1);  // the releasing step already emitted nothing
  // Released: nothing new, but the particles keep moving (1 ft/s from the
  // origin, so x equals the age) until they die at 1 s.
  int32_t releasedSteps = 0;
  float oldest = 0.0f;
  while (instance.state == eEffectState_Released) {
    const int32_t before = system->getParticleCount(instance);
    effect->process(0.1f, instance);
    ++releasedSteps;
    EXPECT_LE(system->getParticleCount(instance), before);
    float newOldest = 0.0f;
    for (int32_t k = 0; k < system->getParticleCount(instance); ++k) {
      // Records lie back to back, particleMemorySize bytes each; position is read at offset 0 and
      // age at the offset the system gives.
      const uint8_t* p = system->getBuffer(instance)->records() + k * system->particleMemorySize;
      const float age = *reinterpret_cast<const float*>(p + system->getOffset(eAttr_Age));
      EXPECT_NEAR(reinterpret_cast<const CVector*>(p)->x, age, 1e-5f);
      EXPECT_LT(age, 1.0f);
      newOldest = std::fmax(newOldest, age);
    }
    // With an unchanged count no particle died, so the oldest must have aged; when one dies the
    // maximum may drop.
    if (system->getParticleCount(instance) == before && before > 0) {
      EXPECT_GT(newOldest, oldest);
    }
    oldest = newOldest;
  }
  EXPECT_EQ(instance.state, eEffectState_Inactive);
  // A particle lives about ten steps of 0.1 s, one more step finds the system empty, and one is
  // left for rounding.
  EXPECT_LE(releasedSteps, 12);
  instance.release();
}

// The boxes at x 0..1, 2..3 and 4..5 are listed nearest first for a camera at the origin, so the
// record has to come out reversed.
TEST_F(EffectTest, DrawRecordsSortFarthestFirstWithFlagsAndDepthBias) {
  SFxEffect fx = drawingEffect(3, 1);
  fx.depthBias = 0.5f;
  fx.modules[1].own.items[3].i = 128 | 64;  // renderFlags of d1
  fx.modules[2].own.items[3].i = 0;        // d2 clears 64
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  RecordingDisplayList list;
  list.camera.set(0.0f, 0.0f, 0.0f);
  effect->render(list, instance);
  ASSERT_EQ(list.primitives.size(), 1u);
  const RecordingDisplayList::SPrimitive& p = list.primitives[0];
  // d2 lacks 64, which clears it for the whole record, and d1 adds 128: 0x20042 becomes 0x20082.
  EXPECT_EQ(p.flags, (0x20042u & ~64u) | 128u);
  EXPECT_EQ(p.depthBias, 0.5f);
  EXPECT_EQ(p.bounds.min, CVector(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(p.bounds.max, CVector(5.0f, 1.0f, 1.0f));
  SEffectDrawRecord record;
  ASSERT_EQ(p.record.size(), sizeof(record));
  std::memcpy(&record, p.record.data(), sizeof(record));
  ASSERT_EQ(record.groups[0].count, 3);
  EXPECT_EQ(record.groups[0].modules[0], 2);  // x 4..5: squared distance 16
  EXPECT_EQ(record.groups[0].modules[1], 1);  // 4
  EXPECT_EQ(record.groups[0].modules[2], 0);  // 0
  EXPECT_EQ(record.groups[0].distances[0], 16.0f);
  EXPECT_EQ(record.groups[1].count, -1);
  // One call per module, in table order and with that module's own flags; the distance sort does
  // not change this order.
  EXPECT_EQ(list.classifyFlags, (std::vector<uint32_t>{64, 128 | 64, 0}));
  standInLog().clear();
  list.drawAll();
  EXPECT_EQ(standInLog(), (std::vector<std::string>{"render:d2", "render:d1", "render:d0"}));
  instance.release();
}

// Follows one instance through sleep and waking. The effect has no duration, attachment or code
// inputs, which is what lets it sleep.
TEST_F(EffectTest, UnseenEndlessInstancesHibernateAndWake) {
  auto effect = loadEffect(drawingEffect(1, 1));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  RecordingDisplayList list;
  list.visibleUpToX = -100.0f;  // nothing is seen
  effect->render(list, instance);
  EXPECT_EQ(instance.state, eEffectState_Hibernating);
  EXPECT_TRUE(list.primitives.empty());
  effect->process(1.0f, instance);
  EXPECT_EQ(instance.age, 0.0f);  // asleep: not aged
  effect->render(list, instance);
  EXPECT_EQ(instance.state, eEffectState_Hibernating);
  list.visibleUpToX = 1e30f;  // its last bounds come into view
  effect->render(list, instance);
  EXPECT_EQ(instance.state, eEffectState_Active);
  EXPECT_EQ(list.primitives.size(), 1u);

  // Attached, timed or with code inputs, it stays awake.
  list.visibleUpToX = -100.0f;
  // The mode alone keeps it awake; no target is set, and process() is not called in this state.
  instance.attachMode = eEffectAttach_Transform;
  effect->render(list, instance);
  EXPECT_EQ(instance.state, eEffectState_Active);
  instance.attachMode = eEffectAttach_None;
  instance.release();

  SFxEffect timed = drawingEffect(1, 1);
  // Any duration above 0 rules out sleep, since a sleeping instance does not age and would not
  // reach its end.
  timed.duration = 5.0f;
  auto timedEffect = loadEffect(timed);
  timedEffect->cache();
  ASSERT_TRUE(startInstance(*timedEffect, instance));
  timedEffect->render(list, instance);
  EXPECT_EQ(instance.state, eEffectState_Active);
  instance.release();
}

// A skinned model with one tag, "hand", 3 feet up its y axis.
class CTaggedModel : public IEffectSkinnedModel {
 public:
  bool getTagMatrix(const char* tag, CXform& out) const override {
    if (std::strcmp(tag, "hand") != 0) return false;
    out.setIdentity();
    // Row 3 holds the translation, so this sets y to 3.
    out.m[3][1] = 3.0f;
    return true;
  }
  // Bone n sits n feet along x, so the position that results shows which bone was asked for.
  void getBoneMatrix(int32_t bone, CXform& out) const override {
    out.setIdentity();
    out.m[3][0] = static_cast<float>(bone);
  }
};

// Steps of zero time place the instance without ageing it. The instance holds only pointers to the
// target, owner and matrices, so these locals must outlive the process() calls.
TEST_F(EffectTest, AttachmentsPlaceTheInstance) {
  auto effect = loadEffect(runningEffect(0.0f));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  CVector target(1.0f, 2.0f, 3.0f);
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0.0f, kMathHalfPi, 0.0f));
  instance.attachMode = eEffectAttach_Transform;
  instance.attachTarget = &target;
  instance.attachSecond = &turned;
  effect->process(0.0f, instance);
  EXPECT_EQ(instance.position, target);
  EXPECT_TRUE(instance.orientation == turned);

  CTaggedModel model;
  CVector owner(10.0f, 0.0f, 0.0f);
  CMatrix identity;
  identity.identity();
  instance.attachMode = eEffectAttach_Bone;
  // The cast to the interface matters: attachTarget is untyped, and process() casts it straight
  // back to IEffectSkinnedModel.
  instance.attachTarget = static_cast<const IEffectSkinnedModel*>(&model);
  instance.attachSecond = &owner;
  instance.attachOwnerMatrix = &turned;
  instance.attachBone = -1;
  std::strcpy(instance.attachTag, "hand");
  effect->process(0.0f, instance);
  // The tag's (0, 3, 0) under a yaw stays (0, 3, 0), then moves to the owner.
  EXPECT_NEAR(instance.position.x, 10.0f, 1e-5f);
  EXPECT_NEAR(instance.position.y, 3.0f, 1e-5f);
  EXPECT_NEAR(instance.position.z, 0.0f, 1e-5f);
  instance.attachBone = 4;
  instance.attachOwnerMatrix = &identity;
  effect->process(0.0f, instance);
  EXPECT_NEAR(instance.position.x, 14.0f, 1e-5f);
  // A tag the model lacks leaves the instance where it was.
  instance.attachBone = -1;
  std::strcpy(instance.attachTag, "foot");
  const CVector before = instance.position;
  effect->process(0.0f, instance);
  EXPECT_EQ(instance.position, before);
  instance.attachMode = eEffectAttach_None;
  instance.release();
}

TEST_F(EffectTest, CodeInputsStartAtDefaultsAndFollowTheirSources) {
  SFxEffect fx = runningEffect(0.0f);
  fx.variables = {fxFloatConstant("plain", 1.0f), fxFloatCodeInput("speed", 0.75f, 0.0f, 1.0f),
                  fxVectorCodeInput("wind", CVector(1.0f, 2.0f, 3.0f), 10.0f),
                  fxColorCodeInput("tint", 0x80FFFFFFu)};
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  // "plain" is a constant, so three of the four variables count.
  EXPECT_EQ(effect->getCodeInputCount(), 3);
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  auto* speed = static_cast<CFloatBase*>(effect->getVariable(1));
  auto* wind = static_cast<CVectorBase*>(effect->getVariable(2));
  auto* tint = static_cast<CColorBase*>(effect->getVariable(3));
  // process() has not run yet, so these values are the defaults written by instantiate().
  EXPECT_EQ(speed->evaluate(0.0f, &instance), 0.75f);
  CVector w;
  wind->evaluate(w, 0.0f, &instance);
  EXPECT_EQ(w, CVector(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(tint->evaluate(0.0f, &instance), 0x80FFFFFFu);
  EXPECT_EQ(findCodeInput(&instance, effect->getVariable(0)), nullptr);
  CVector gust(4.0f, 5.0f, 6.0f);
  uint32_t colour = 0xFF00FF00u;
  findCodeInput(&instance, wind)->source = &gust;
  findCodeInput(&instance, tint)->source = &colour;
  // Setting a source changes nothing by itself; this call copies the values into the entries.
  // speed has no source and keeps its default.
  effect->process(0.1f, instance);
  wind->evaluate(w, 0.0f, &instance);
  EXPECT_EQ(w, gust);
  EXPECT_EQ(tint->evaluate(0.0f, &instance), colour);
  EXPECT_EQ(speed->evaluate(0.0f, &instance), 0.75f);
  instance.release();
}

// Each cycle takes heap memory for the code input and emits into the particle system, so anything
// not given back would add up over 10000 rounds.
TEST_F(EffectTest, ManyCyclesLeaveTheHeapEmpty) {
  SFxEffect fx = runningEffect(0.0f);
  fx.variables = {fxFloatCodeInput("speed", 0.5f, 0.0f, 1.0f)};
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  for (int32_t cycle = 0; cycle < 10000; ++cycle) {
    ASSERT_TRUE(startInstance(*effect, instance));
    effect->process(0.1f, instance);
    effect->process(0.1f, instance);
    instance.state = eEffectState_Inactive;
    instance.release();
  }
  EXPECT_EQ(getDefaultEffectsHeap().getFreeBytes(), kEffectsHeapSize);
  // One entry with all bytes free means the free space has merged back into a single block.
  EXPECT_EQ(getDefaultEffectsHeap().getEntryCount(), 1);
}

TEST_F(EffectTest, InstantiateFailsWhenTheHeapIsFull) {
  auto effect = loadEffect(runningEffect(0.0f));
  ASSERT_NE(effect, nullptr);
  effect->cache();
  // One allocation takes the whole heap, so starting the instance finds nothing left.
  void* all = effectsAlloc(kEffectsHeapSize);
  ASSERT_NE(all, nullptr);
  CEffectInstance instance;
  EXPECT_FALSE(startInstance(*effect, instance));
  // release() has to cope with an instance that was only partly built.
  instance.release();
  effectsFree(all);
  EXPECT_EQ(getDefaultEffectsHeap().getFreeBytes(), kEffectsHeapSize);
}

}  // namespace
