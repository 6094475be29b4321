#include "effects/emitter_modules.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "effects/particle_module_rig.h"
#include "effects/variable.h"

namespace {

constexpr int32_t kSystem = 0;
constexpr int32_t kEmitter = 1;

class EmitterModulesTest : public ParticleModulesTest {};

// A continuous emitter of variable 0's rate at a point, without velocity.
SFxModule continuousEmitter(int32_t frame = 0) {
  return withPointShape(fxModule("emitter", eModule_Emitter, frame, fxEmitterFields(32, false, -3, 0, false, -3, -3)));
}

SFxModule burstEmitter(int32_t perBurst, int32_t between) {
  return withPointShape(
      fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, false, -3, -3, true, perBurst, between)));
}

SEmitterData* emitterData(SModuleRig& rig) {
  return static_cast<CEmitterModule*>(rig.module(kEmitter))->getData(rig.instance);
}

TEST_F(EmitterModulesTest, ContinuousCounts) {
  struct Case {
    const char* what;
    float rate;
    float dt;
    std::vector<uint32_t> counts;  // after each frame
    float lastTimer;
  };
  const Case cases[] = {
      // A new emitter puts one out at once: 3 + 1 in a tenth of a second.
      {"rate 30, first frame", 30.0f, 0.1f, {4}, 0.0f},
      // One particle every third frame, the timer carrying the remainder.
      // Particles at 0, 0.1 and 0.2 s: 9 × 0.033 - 0.2 = 0.097 since the last.
      {"rate 10, frames of 0.033", 10.0f, 0.033f, {1, 1, 1, 2, 2, 2, 3, 3, 3}, 0.097f},
      {"rate 0", 0.0f, 0.05f, {0, 0, 0}, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SModuleRig rig(rigEffect({fxFloatConstant("rate", c.rate)}, {continuousEmitter()}));
    ASSERT_TRUE(rig.ok());
    std::vector<uint32_t> counts;
    for (size_t f = 0; f < c.counts.size(); ++f) {
      rig.process(c.dt);
      counts.push_back(rig.count());
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_NEAR(emitterData(rig)->timer, c.lastTimer, 1e-4f);
  }
}

TEST_F(EmitterModulesTest, FirstFrameOffsetsAgeTheParticles) {
  // Offsets 0, 1/30, 2/30 and 3/30: a particle leaving at t moves (and ages)
  // only for the 0.1 - t left of the frame.
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 30.0f)}, {continuousEmitter()}));
  ASSERT_TRUE(rig.ok());
  rig.process(0.1f);
  ASSERT_EQ(rig.count(), 4u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(rig.attr<float>(i, eAttr_Age), 0.1f - static_cast<float>(i) / 30.0f, 1e-5f) << i;
  }
  EXPECT_NEAR(emitterData(rig)->offset, 0.1f, 1e-5f);
}

TEST_F(EmitterModulesTest, BurstFrames) {
  // Bursts 0.22 s apart in frames of 0.1 s: frames 1, 3, 5 and 7 at offsets
  // 0, 0.02, 0.04 and 0.06.
  SModuleRig rig(rigEffect({fxFloatConstant("perBurst", 2.0f), fxFloatConstant("between", 0.22f)},
                           {burstEmitter(0, 1)}));
  ASSERT_TRUE(rig.ok());
  std::vector<uint32_t> counts;
  std::vector<float> offsets;
  for (int32_t f = 1; f <= 8; ++f) {
    const uint32_t before = rig.count();
    rig.process(0.1f);
    counts.push_back(rig.count());
    if (rig.count() != before) offsets.push_back(emitterData(rig)->offset);
  }
  EXPECT_EQ(counts, (std::vector<uint32_t>{2, 2, 4, 4, 6, 6, 8, 8}));
  ASSERT_EQ(offsets.size(), 4u);
  for (size_t k = 0; k < offsets.size(); ++k) EXPECT_NEAR(offsets[k], 0.02f * static_cast<float>(k), 1e-5f) << k;
}

TEST_F(EmitterModulesTest, CountsNoIntHoldsStopAtWhatTheHeapHolds) {
  // 1e30 a second: the buffer grows until the heap is full and the frame
  // ends there; the next frame tries again without harm.
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 1e30f)}, {continuousEmitter()}));
  ASSERT_TRUE(rig.ok());
  rig.process(0.1f);
  const uint32_t full = rig.count();
  EXPECT_GT(full, 1000u);
  rig.process(0.1f);
  EXPECT_EQ(rig.count(), full);
}

TEST_F(EmitterModulesTest, NoGapBetweenBurstsStopsTheBurst) {
  SModuleRig rig(rigEffect({fxFloatConstant("perBurst", 3.0f)}, {burstEmitter(0, eBuiltin_ZeroFloat)}));
  ASSERT_TRUE(rig.ok());
  rig.process(0.1f);
  EXPECT_EQ(rig.count(), 0u);
  EXPECT_EQ(emitterData(rig)->timer, 0.0f);
}

TEST_F(EmitterModulesTest, MovingFrameSpreadsTheFrameAlongItsPath) {
  // The system stays in the world; the emitter rides the instance, which
  // moves 3 units along x in the second frame.
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 30.0f)}, {continuousEmitter(0)}, eFrameIndex_World));
  ASSERT_TRUE(rig.ok());
  rig.process(0.1f);
  ASSERT_EQ(rig.count(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rig.attr<CVector>(i, eAttr_Position), CVector(0.0f, 0.0f, 0.0f));
  rig.instance.position = CVector(3.0f, 0.0f, 0.0f);
  rig.process(0.1f);
  ASSERT_GE(rig.count(), 6u);
  float previous = 0.0f;
  for (uint32_t i = 4; i < rig.count(); ++i) {
    const CVector& p = rig.attr<CVector>(i, eAttr_Position);
    // Particle k leaves at about k/30 s into the frame: about k units along.
    EXPECT_NEAR(p.x, static_cast<float>(i - 3), 0.01f) << i;
    EXPECT_GT(p.x, previous) << "earliest nearest the old place";
    EXPECT_EQ(p.y, 0.0f);
    previous = p.x;
  }
}

TEST_F(EmitterModulesTest, ZeroStepPlacesAtTheCurrentTransform) {
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 30.0f)}, {continuousEmitter()}));
  ASSERT_TRUE(rig.ok());
  rig.process(0.1f);
  SEmitterData* data = emitterData(rig);
  data->previous.setIdentity();
  data->current.setTranslation(CVector(5.0f, 0.0f, 0.0f));
  data->offset = 0.0f;
  uint8_t* p = rig.spawn();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(particleAttr<CVector>(rig.system, p, eAttr_Position), CVector(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(particleAttr<float>(rig.system, p, eAttr_Age), 0.0f);
}

TEST_F(EmitterModulesTest, VelocityAlongTheShapeNormal) {
  // A point's normal is a random unit vector: speed 4 gives |v| = 4, added
  // to what an earlier module gave.
  SFxModule velocity = fxModule("push", eModule_InitialVelocity, 0, fxInitialVelocityFields(1));
  SFxModule emitter = withPointShape(fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, true, 2, 0, false,
                                                                                              -3, -3)));
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 30.0f), fxVectorConstant("v", CVector(0.0f, 0.0f, 100.0f)),
                            fxFloatConstant("speed", 4.0f)},
                           {velocity, emitter}));
  ASSERT_TRUE(rig.ok());
  uint8_t* p = rig.spawn();
  ASSERT_NE(p, nullptr);
  const CVector v = particleAttr<CVector>(rig.system, p, eAttr_Velocity) - CVector(0.0f, 0.0f, 100.0f);
  EXPECT_NEAR(v.length(), 4.0f, 1e-4f);
}

TEST_F(EmitterModulesTest, ReadsOlderFilesWithDefaults) {
  // Before version 7 there are no burst keys: continuous, one per burst.
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 30.0f)},
                           {withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                    fxEmitterFields(6, false, -3, 0, true, 0, 0)))},
                           0, 6));
  ASSERT_TRUE(rig.ok());
  auto* emitter = static_cast<CEmitterModule*>(rig.module(kEmitter));
  EXPECT_FALSE(emitter->randomBursts);
  EXPECT_EQ(emitter->particlePerBurst, builtinOneFloat());
  EXPECT_EQ(emitter->getEmissionMode(), 0);
  String error;
  const std::string text = effectText(rigEffect({}, {continuousEmitter()}));
  EXPECT_EQ(loadEffectText(removeLine(text, "emissionRate"), error), nullptr);
  EXPECT_NE(error.c_str()[0], '\0');
}

TEST_F(EmitterModulesTest, InitialCapacityFromTheRealModules) {
  // 10 per second for at most 2 s: ceil(20) + ceil(10 / 15) = 21.
  SModuleRig rig(rigEffect({fxFloatConstant("rate", 10.0f), fxFloatRange("life", 1.0f, 2.0f)},
                           {continuousEmitter(), fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(1))}));
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(rig.system->initialCapacity, 21);
}

}  // namespace

// ---- skeletal emitter -------------------------------------------------------------

#include "softbody/skinned_model_fixture.h"

namespace {

class SkeletalEmitterTest : public ParticleModulesTest {
 protected:
  void TearDown() override {
    setSkeletalModelLoader(nullptr);
    ParticleModulesTest::TearDown();
  }
};

// A chain along +z: joints at 0, 1.75, 3.75 and 4.25.
std::unique_ptr<CFixtureModel> chainModel() {
  return std::make_unique<CFixtureModel>(
      std::vector<CFixtureModel::SFixtureBone>{{"root", -1, CVector(0.0f, 0.0f, 0.0f)},
                                                {"a", 0, CVector(0.0f, 0.0f, 1.75f)},
                                                {"b", 1, CVector(0.0f, 0.0f, 2.0f)},
                                                {"c", 2, CVector(0.0f, 0.0f, 0.5f)}},
      "chain.bfm");
}

SFxEffect skeletalEffect(int32_t boneCount, const std::vector<SFxSkeletalBone>& bones) {
  return rigEffect({}, {fxModule("bones", eModule_SkeletalEmitter, -3,
                                 fxSkeletalEmitterFields(32, "chain.bfm", boneCount, bones, 0.0f)),
                        fxModule("size", eModule_InitialSize, -3, fxInitialSizeFields(32, false, -3, -3, -3))});
}

TEST_F(SkeletalEmitterTest, ParticlesAlongTheBonesWithCarry) {
  struct Case {
    const char* what;
    int32_t boneCount;
    std::vector<SFxSkeletalBone> bones;
    std::vector<float> z;  // positions along the chain
  };
  const SFxSkeletalBone on{true, 0.3f, 2.0f};
  const SFxSkeletalBone off{false, 1.0f, 2.0f};
  const Case cases[] = {
      // Bone a (1.75 long): 0, 0.5, 1.0, 1.5, handing on 0.25; bone b (2
      // long) from 1.75: 0.25, 0.75, 1.25, 1.75 along it, handing on 0.25;
      // bone c (0.5) from 3.75: 0.25 along it.
      {"all", 4, {off, on, on, on}, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f}},
      // An inactive bone hands on 0: bone c from its start.
      {"b off", 4, {off, on, off, on}, {0.0f, 0.5f, 1.0f, 1.5f, 3.75f}},
      // Bones past boneCount do not emit.
      {"three described", 3, {off, on, on}, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = chainModel();
    SModuleRig rig(skeletalEffect(c.boneCount, c.bones));
    ASSERT_TRUE(rig.ok());
    const CVector owner(10.0f, 0.0f, 0.0f);
    attachEffectToModel(rig.instance, model.get(), &owner, nullptr);
    for (int32_t frame = 0; frame < 2; ++frame) {
      rig.process(0.1f);
      ASSERT_EQ(rig.count(), c.z.size());
      std::vector<float> z;
      for (uint32_t i = 0; i < rig.count(); ++i) {
        const CVector& p = rig.attr<CVector>(i, eAttr_Position);
        EXPECT_EQ(p.x, 10.0f);
        EXPECT_EQ(rig.attr<CVector>(i, eAttr_InitialSize), CVector(0.3f, 0.3f, 0.3f));
        // Each lives exactly one process: drawn this frame, gone after the next.
        EXPECT_EQ(rig.attr<float>(i, eAttr_Age), 1e-6f);
        z.push_back(p.z);
      }
      std::sort(z.begin(), z.end());
      for (size_t k = 0; k < z.size(); ++k) EXPECT_NEAR(z[k], c.z[k], 1e-5f) << k;
    }
    EXPECT_EQ(static_cast<CSkeletalEmitterModule*>(rig.module(1))->getLastModel(rig.instance), model.get());
  }
}

TEST_F(SkeletalEmitterTest, NothingWithoutAModelAttachment) {
  SModuleRig rig(skeletalEffect(2, {{true, 1.0f, 2.0f}, {true, 1.0f, 2.0f}}));
  ASSERT_TRUE(rig.ok());
  rig.process(0.1f);
  EXPECT_EQ(rig.count(), 0u);
}

bool fourBoneLoader(const char* fileName, int32_t& boneCount, String& error) {
  if (std::string(fileName).find("missing") != std::string::npos) {
    error = "no such model";
    return false;
  }
  boneCount = 4;
  return true;
}

TEST_F(SkeletalEmitterTest, Reading) {
  const std::vector<SFxSkeletalBone> bones = {{false, 1.0f, 10.0f}, {true, 0.5f, 3.0f}, {true, 2.0f, 4.0f}};
  struct Case {
    const char* what;
    int32_t version;
    std::string name;
    int32_t boneCount;
    float spacing;
    bool loader;
    bool reads;
    int32_t bones;
    float density1;
  };
  const std::string longName(100, 'x');
  const Case cases[] = {
      {"current", 32, "chain.bfm", 3, 0.0f, false, true, 3, 3.0f},
      {"257 bones refused", 32, "chain.bfm", 257, 0.0f, false, false, 0, 0.0f},
      {"negative bone count refused", 32, "chain.bfm", -1, 0.0f, false, false, 0, 0.0f},
      {"80 characters refused", 32, std::string(80, 'm'), 3, 0.0f, false, false, 0, 0.0f},
      // Older forms: the model names the bone count; one spacing for all.
      {"version 26, spacing 0.25", 26, "chain.bfm", 4, 0.25f, true, true, 4, 4.0f},
      {"version 26, spacing 0", 26, "chain.bfm", 4, 0.0f, true, true, 4, 10.0f},
      {"version 27 blocks, model by instance", 27, "chain.bfm", 4, 0.0f, true, true, 4, 3.0f},
      {"long model name cut", 26, longName, 4, 0.5f, true, true, 4, 2.0f},
      {"model not loadable", 26, "missing.bfm", 4, 0.5f, true, false, 0, 0.0f},
      {"no loader", 26, "chain.bfm", 4, 0.5f, false, false, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setSkeletalModelLoader(c.loader ? &fourBoneLoader : nullptr);
    std::vector<SFxSkeletalBone> described = bones;
    if (c.version < 28) described.resize(4);
    if (c.version < 27) described[1].density = 0.0f;  // not in the file
    SFxEffect fx = rigEffect({}, {fxModule("bones", eModule_SkeletalEmitter, -3,
                                           fxSkeletalEmitterFields(c.version, c.name.c_str(), c.boneCount, described,
                                                                   c.spacing))},
                             0, c.version);
    String error;
    auto effect = loadEffectText(effectText(fx), error);
    if (!c.reads) {
      EXPECT_EQ(effect, nullptr);
      EXPECT_NE(error.c_str()[0], '\0');
      continue;
    }
    ASSERT_NE(effect, nullptr) << error.c_str();
    auto* emitter = static_cast<CSkeletalEmitterModule*>(effect->getModule(1));
    EXPECT_EQ(emitter->boneCount, c.bones);
    EXPECT_EQ(std::string(emitter->modelName), c.name.substr(0, 79));
    EXPECT_TRUE(emitter->activeBone[1]);
    EXPECT_EQ(emitter->boneRadius[2], 2.0f);
    EXPECT_EQ(emitter->boneDensity[1], c.density1);
    EXPECT_FALSE(emitter->activeBone[3]);
  }
}

}  // namespace
