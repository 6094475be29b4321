/*
 * Checks the particle modifier modules against hand-worked numbers on small effects built in
 * memory. A test builds its effect with rigEffect, spawns particles, writes attributes straight
 * into their records, runs one step and reads the records back. The records are set after the
 * spawn because spawning can write starting values of its own. Where stepBefore is called directly
 * on a module that works in a frame or a region, updateFrames comes first so that the frame
 * transforms are ready. One test goes through process instead, since the order of force and motion
 * shows only there.
 */
#include "effects/force_modules.h"

#include "base/math/color_pack.h"
#include "effects/shape_modules.h"
#include "effects/particle_module_rig.h"
#include "effects/variable.h"

namespace {

// Adds nothing to the base fixture; the derived name gives these tests a suite of their own.
class ForceModulesTest : public ParticleModulesTest {};

// Both cases use the same k and step, so only the type decides the outcome. The type 1 velocity
// (0, 6, 8) has length 10, which makes its factor ten times as strong as that of type 0 and takes
// it below zero. The second case therefore also pins down that the factor is not clamped at 0.
TEST_F(ForceModulesTest, Drag) {
  struct Case {
    const char* what;
    int32_t type;
    float intensity;
    CVector velocity;
    CVector after;
  };
  const Case cases[] = {
      // 1 - 2 × 0.1 = 0.8.
      {"type 0", 0, 2.0f, CVector(10.0f, 0.0f, 0.0f), CVector(8.0f, 0.0f, 0.0f)},
      // 1 - 10 × 2 × 0.1 = -1: the particle reverses.
      {"type 1", 1, 2.0f, CVector(0.0f, 6.0f, 8.0f), CVector(0.0f, -6.0f, -8.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig per case keeps one case's particles and velocities out of the next. The 0 in the
    // drag fields is the index of k in the variable list.
    SModuleRig rig(rigEffect({fxFloatConstant("k", c.intensity)},
                             {fxModule("drag", eModule_Drag, -3, fxDragFields(0, c.type))}));
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(rig.spawn(), nullptr);
    rig.attr<CVector>(0, eAttr_Velocity) = c.velocity;
    rig.stepBefore(1, 0.1f);
    const CVector& v = rig.attr<CVector>(0, eAttr_Velocity);
    EXPECT_NEAR(v.x, c.after.x, 1e-5f);
    EXPECT_NEAR(v.y, c.after.y, 1e-5f);
    EXPECT_NEAR(v.z, c.after.z, 1e-5f);
  }
}

// Covers the three falloff types with an attractor at the origin of the module's frame. The
// expected velocities count from zero, so they hold only while a spawned particle starts at rest.
TEST_F(ForceModulesTest, Attraction) {
  struct Case {
    const char* what;
    int32_t type;
    float intensity;
    std::vector<CVector> positions;
    std::vector<CVector> velocities;  // after one step of 0.1
  };
  // In the first case the third particle sits 2 away, so its cap is 2 / 0.1 = 20 and the full pull
  // of 10 goes through. That shows the cap is worked out per particle and not once for the buffer.
  const Case cases[] = {
      // 100 × 0.1 = 10 would overshoot: capped at 0.5 / 0.1 = 5. The
      // particle on the attractor is skipped and the one after it still pulled.
      {"capped, one on the attractor", 0, 100.0f,
       {CVector(0.5f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, -2.0f, 0.0f)},
       {CVector(-5.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 10.0f, 0.0f)}},
      // 1 × 0.1 / 2 = 0.05.
      {"type 1", 1, 1.0f, {CVector(0.0f, 0.0f, 2.0f)}, {CVector(0.0f, 0.0f, -0.05f)}},
      // 1 × 0.1 / 4 = 0.025.
      {"type 2", 2, 1.0f, {CVector(-2.0f, 0.0f, 0.0f)}, {CVector(0.025f, 0.0f, 0.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SModuleRig rig(rigEffect({fxFloatConstant("k", c.intensity)},
                             {fxModule("pull", eModule_Attraction, 0, fxAttractionFields(0, c.type))}));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    // All particles are placed before the single step, so the one on the attractor lies between
    // two that must move.
    for (size_t i = 0; i < c.positions.size(); ++i) {
      ASSERT_NE(rig.spawn(), nullptr);
      rig.attr<CVector>(static_cast<uint32_t>(i), eAttr_Position) = c.positions[i];
    }
    rig.stepBefore(1, 0.1f);
    for (size_t i = 0; i < c.positions.size(); ++i) {
      const CVector& v = rig.attr<CVector>(static_cast<uint32_t>(i), eAttr_Velocity);
      EXPECT_NEAR(v.x, c.velocities[i].x, 1e-5f) << i;
      EXPECT_NEAR(v.y, c.velocities[i].y, 1e-5f) << i;
      EXPECT_NEAR(v.z, c.velocities[i].z, 1e-5f) << i;
    }
  }
}

// Runs each module once with a region attached and two particles at the same velocity, so that
// position alone decides which of them changes.
TEST_F(ForceModulesTest, RegionLimitsAccelerationAndDrag) {
  // A unit sphere at the instance: the particle inside is pushed, the one
  // outside keeps its velocity.
  struct Case {
    const char* what;
    SFxModule module;
    CVector inside;
  };
  // The variable list holds a at index 0 and k at index 1, which is why the fields differ in their
  // first argument. Inside the sphere, acceleration adds 10 × 0.1 = 1 along y, and drag scales 10
  // by 1 - 2 × 0.1 to 8.
  const Case cases[] = {
      {"acceleration", fxModule("a", eModule_Acceleration, 0, fxAccelerationFields(0)), CVector(10.0f, 1.0f, 0.0f)},
      {"drag", fxModule("drag", eModule_Drag, -3, fxDragFields(1, 0)), CVector(8.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFxModule module = c.module;
    // Modules are referred to by their place in the list. The system takes 0, the module under
    // test 1 and the emitter 2, so the region pushed first below gets 3 and its sphere 4. Adding a
    // module to the rigEffect call would shift these numbers.
    module.base.regionIndex = 3;
    // A silent emitter brings the positions.
    SFxEffect fx = rigEffect({fxVectorConstant("a", CVector(0.0f, 10.0f, 0.0f)), fxFloatConstant("k", 2.0f)},
                             {module, withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                              fxEmitterFields(32, false, -3, -2, false, -3, -3)))});
    SFxModule region;
    region.name = "region";
    region.type = eModule_Region;
    region.base.children = {4};
    SFxModule sphere;
    sphere.name = "sphere";
    sphere.type = eModule_Sphere;
    sphere.base.frameIndex = 0;
    sphere.own = fxSphereFields(false, 0.0f, 1.0f, false);
    fx.modules.push_back(region);
    fx.modules.push_back(sphere);
    // The effect's direct children are the system and the region; the sphere is reached through
    // the region alone.
    fx.effectBase.children = {0, 3};
    SModuleRig rig(fx);
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    for (const CVector& at : {CVector(0.0f, 0.0f, 0.0f), CVector(5.0f, 0.0f, 0.0f)}) {
      ASSERT_NE(rig.spawn(), nullptr);
      // count() - 1 is the particle just spawned, so index 0 ends up inside the sphere and index 1
      // outside.
      rig.attr<CVector>(rig.count() - 1, eAttr_Position) = at;
      rig.attr<CVector>(rig.count() - 1, eAttr_Velocity) = CVector(10.0f, 0.0f, 0.0f);
    }
    rig.stepBefore(1, 0.1f);
    const CVector& in = rig.attr<CVector>(0, eAttr_Velocity);
    EXPECT_NEAR(in.x, c.inside.x, 1e-5f);
    EXPECT_NEAR(in.y, c.inside.y, 1e-5f);
    // Exact equality on purpose: a particle outside the region must be left untouched, not merely
    // changed by a small amount.
    EXPECT_EQ(rig.attr<CVector>(1, eAttr_Velocity), CVector(10.0f, 0.0f, 0.0f));
  }
}

TEST_F(ForceModulesTest, AccelerationFollowsTheModuleFrame) {
  // (0, -32, 0) in a frame turned a quarter about z points along the
  // world's +x, and the system works in the world.
  SModuleRig rig(rigEffect({fxVectorConstant("g", CVector(0.0f, -32.0f, 0.0f))},
                           {fxModule("g", eModule_Acceleration, 0, fxAccelerationFields(0))}, eFrameIndex_World));
  ASSERT_TRUE(rig.ok());
  // The turn has to be set before updateFrames, which brings the frame transforms up to date with
  // the instance. The length stays 32, so half a second gives 16 along x.
  rig.instance.orientation = quarterTurnAboutZ();
  rig.updateFrames();
  ASSERT_NE(rig.spawn(), nullptr);
  rig.stepBefore(1, 0.5f);
  const CVector& v = rig.attr<CVector>(0, eAttr_Velocity);
  EXPECT_NEAR(v.x, 16.0f, 1e-4f);
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_NEAR(v.z, 0.0f, 1e-4f);
}

TEST_F(ForceModulesTest, ForcesActBeforeTheSameFramesMotion) {
  // Through the particle system: velocity 0 + 10 × 0.1, then moved by it.
  // (A silent emitter brings the position.)
  SModuleRig rig(rigEffect({fxVectorConstant("a", CVector(10.0f, 0.0f, 0.0f))},
                           {fxModule("a", eModule_Acceleration, 0, fxAccelerationFields(0)),
                            withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                    fxEmitterFields(32, false, -3, eBuiltin_ZeroFloat, false, -3, -3)))}));
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(rig.spawn(), nullptr);
  // If motion ran before the force, the velocity would still be 1 but the position would stay at
  // 0, so the position check is the one that proves the order.
  rig.process(0.1f);
  ASSERT_EQ(rig.count(), 1u);
  EXPECT_NEAR(rig.attr<CVector>(0, eAttr_Velocity).x, 1.0f, 1e-6f);
  EXPECT_NEAR(rig.attr<CVector>(0, eAttr_Position).x, 0.1f, 1e-6f);
}

// The y factor is the constant 0.5, giving 2 × 0.5 = 1, and z stays 0 because the initial z is 0.
// The age is used as set: adding the step of 0.1 first would give a factor of 2.55 and an x of
// 5.1.
TEST_F(ForceModulesTest, SizeMultiplier) {
  // sizeX linear 1 to 3: three quarters through life, 2 × 2.5 = 5.
  SModuleRig rig(rigEffect({fxFloatConstantCurve("x", fxKeyCurve({0.0f, 1.0f, 1.0f, 3.0f})), fxFloatConstant("y", 0.5f)},
                           {fxModule("grow", eModule_SizeMultiplier, -3, fxSizeMultiplierFields(0, 1, eBuiltin_OneFloat)),
                            fxModule("size", eModule_InitialSize, -3, fxInitialSizeFields(32, false, -3, 1, 1))}));
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(rig.spawn(), nullptr);
  rig.attr<CVector>(0, eAttr_InitialSize) = CVector(2.0f, 2.0f, 0.0f);
  rig.attr<float>(0, eAttr_Age) = 3.0f;
  rig.attr<float>(0, eAttr_Lifetime) = 4.0f;
  rig.stepBefore(1, 0.1f);
  const CVector& s = rig.attr<CVector>(0, eAttr_CurrentSize);
  EXPECT_NEAR(s.x, 5.0f, 1e-5f);
  EXPECT_NEAR(s.y, 1.0f, 1e-6f);
  EXPECT_EQ(s.z, 0.0f);
}

// The start module makes new particles black, so the white expected for a curve without keys
// cannot be a leftover from the spawn. The single key sits at 0 while the particle is older, so
// its colour has to hold beyond the key.
TEST_F(ForceModulesTest, Colour) {
  struct Case {
    const char* what;
    std::vector<SColorKey> keys;
    uint32_t colour;
  };
  const Case cases[] = {
      {"one key", {SColorKey{0.0f, 1.0f, 0.5f, 0.25f, 0.0f}}, packColorRGBA(1.0f, 0.5f, 0.25f, 0.0f)},
      {"no keys", {}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKeyFramedARGB curve;
    curve.type = CKeyFramedARGB::kTypeClamp;
    for (const SColorKey& k : c.keys) curve.addKey(k);
    SModuleRig rig(rigEffect({}, {fxModule("tint", eModule_Color, -3, fxColorFields(curve)),
                                  fxModule("start", eModule_InitialColor, -3, fxInitialColorFields(eBuiltin_BlackColor))}));
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(rig.spawn(), nullptr);
    rig.attr<float>(0, eAttr_Age) = 0.5f;
    rig.stepBefore(1, 0.1f);
    EXPECT_EQ(rig.attr<uint32_t>(0, eAttr_Color), c.colour);
  }
}

TEST_F(ForceModulesTest, AnimatedTextureFrames) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t frames;
    std::vector<float> ages;  // at one frame a second from frame 0
    std::vector<float> shown;
  };
  // Back and forth over four frames repeats every 6 frames, as the end frames are not shown twice:
  // 4 gives 6 - 4 = 2 and 7 gives 1. Held clamps to 0 and 3, and loop takes 5.5 - 4 = 1.5.
  // Fractions are kept.
  const Case cases[] = {
      {"back and forth", 2, 4, {0, 1, 2, 3, 4, 5, 6, 7, 4.5f}, {0, 1, 2, 3, 2, 1, 0, 1, 1.5f}},
      {"held", 0, 4, {-1.0f, 2.5f, 9.0f}, {0.0f, 2.5f, 3.0f}},
      {"loop", 1, 4, {5.5f}, {1.5f}},
      // Fewer than one frame counts as one.
      {"loop without frames", 1, 0, {2.25f}, {0.25f}},
      // One frame has nowhere to go back to: frame 0.
      {"back and forth over one frame", 2, 1, {0.0f, 3.5f}, {0.0f, 0.0f}},
      // Unknown modes write nothing.
      {"mode 7", 7, 4, {2.0f}, {-9.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SModuleRig rig(rigEffect({}, {fxModule("flip", eModule_AnimatedTexture, -3,
                                           fxAnimatedTextureFields(32, c.mode, 1.0f, c.frames, false, -2)),
                                  fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(-3))}));
    ASSERT_TRUE(rig.ok());
    for (size_t i = 0; i < c.ages.size(); ++i) {
      ASSERT_NE(rig.spawn(), nullptr);
      rig.attr<float>(static_cast<uint32_t>(i), eAttr_Age) = c.ages[i];
      // -9 is a value none of the working modes yields here, so it shows both that those modes
      // write the frame and that mode 7 leaves it alone.
      rig.attr<float>(static_cast<uint32_t>(i), eAttr_CurrentAnimationFrame) = -9.0f;
    }
    rig.stepBefore(1, 0.1f);
    for (size_t i = 0; i < c.ages.size(); ++i) {
      EXPECT_NEAR(rig.attr<float>(static_cast<uint32_t>(i), eAttr_CurrentAnimationFrame), c.shown[i], 1e-5f) << i;
    }
  }
}

// The version is given twice, to the field builder and to the rig, and the two must agree or the
// reader would expect other fields than were written. Both files ask for blending, yet the version
// 11 module keeps its default of false.
TEST_F(ForceModulesTest, AnimatedTextureReadsBlendFromVersion12) {
  SModuleRig older(rigEffect({}, {fxModule("flip", eModule_AnimatedTexture, -3,
                                           fxAnimatedTextureFields(11, 1, 2.0f, 8, true, -2))},
                             0, 11));
  ASSERT_TRUE(older.ok());
  // Index 0 is the particle system, so the first listed module is 1; the cast relies on that.
  EXPECT_FALSE(static_cast<CAnimatedTextureModule*>(older.module(1))->blendBetweenFrames);
  SModuleRig newer(rigEffect({}, {fxModule("flip", eModule_AnimatedTexture, -3,
                                           fxAnimatedTextureFields(12, 1, 2.0f, 8, true, -2))},
                             0, 12));
  ASSERT_TRUE(newer.ok());
  auto* flip = static_cast<CAnimatedTextureModule*>(newer.module(1));
  EXPECT_TRUE(flip->blendBetweenFrames);
  // The count and rate are checked too, because a flag read at the wrong place would upset the
  // fields around it.
  EXPECT_EQ(flip->numberOfFrames, 8);
  EXPECT_EQ(flip->framesPerSecond, 2.0f);
}

}  // namespace
