/*
 * Builds small effects in memory, runs them in a module rig and checks what the modules that set a
 * particle's starting size, velocity, colour, orientation and lifetime leave in its record. A test
 * describes variables and modules, asserts that the rig loaded, spawns particles and reads their
 * attributes back by particle index. Module fields name a variable by its position in the list,
 * counted from 0, while rig.module counts the listed modules from 1. Tests that turn the instance
 * must update the frames before they spawn.
 */
#include "effects/lifetime_modules.h"

#include <cmath>
#include <set>

#include "base/math/matrix.h"
#include "effects/particle_module_rig.h"
#include "effects/variable.h"

namespace {

class LifetimeModulesTest : public ParticleModulesTest {};

TEST_F(LifetimeModulesTest, InitialSize) {
  struct Case {
    const char* what;
    int32_t version;
    CVector size;
  };
  // sizeX 2, aspect 0.5, sizeY 3.
  const Case cases[] = {
      {"aspect ratio", 32, CVector(2.0f, 1.0f, 0.0f)},
      // Version 15 has no aspect keys: sizeY is used.
      {"version 15", 15, CVector(2.0f, 3.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last three numbers pick variables: 1 is aspect, 0 is x and 2 is y. With the aspect key
    // the height is 2 × 0.5 = 1 and the 3 goes unused.
    SModuleRig rig(rigEffect({fxFloatConstant("x", 2.0f), fxFloatConstant("aspect", 0.5f), fxFloatConstant("y", 3.0f)},
                             {fxModule("size", eModule_InitialSize, -3, fxInitialSizeFields(c.version, true, 1, 0, 2))},
                             0, c.version));
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(rig.spawn(), nullptr);
    EXPECT_EQ(rig.attr<CVector>(0, eAttr_InitialSize), c.size);
  }
}

TEST_F(LifetimeModulesTest, InitialValues) {
  // Two velocity modules add; colour and rotation rate are copied.
  SModuleRig rig(rigEffect({fxVectorConstant("a", CVector(1.0f, 0.0f, 0.0f)), fxVectorConstant("b", CVector(0.0f, 2.0f, 0.0f)),
                            fxColorConstant("c", 0x80FF2010u), fxOrientConstant("r", CEulerAngles(0.5f, -0.25f, 1.0f))},
                           {fxModule("va", eModule_InitialVelocity, 0, fxInitialVelocityFields(0)),
                            fxModule("vb", eModule_InitialVelocity, 0, fxInitialVelocityFields(1)),
                            fxModule("colour", eModule_InitialColor, -3, fxInitialColorFields(2)),
                            fxModule("spin", eModule_InitialRotationRate, -3, fxInitialRotationRateFields(3))}));
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(rig.spawn(), nullptr);
  // Both modules write the same attribute, so (1, 0, 0) + (0, 2, 0) must give (1, 2, 0). A module
  // that overwrote instead of adding would lose one of the two parts.
  EXPECT_EQ(rig.attr<CVector>(0, eAttr_Velocity), CVector(1.0f, 2.0f, 0.0f));
  EXPECT_EQ(rig.attr<uint32_t>(0, eAttr_Color), 0x80FF2010u);
  const CEulerAngles& rate = rig.attr<CEulerAngles>(0, eAttr_RotationRate);
  // Angles go through the file in degrees.
  EXPECT_NEAR(rate.x, 0.5f, 1e-4f);
  EXPECT_NEAR(rate.y, -0.25f, 1e-4f);
  EXPECT_NEAR(rate.z, 1.0f, 1e-4f);
}

TEST_F(LifetimeModulesTest, VelocityTurnsWithTheModuleFrame) {
  // The module rides the instance, turned a quarter about z; the system
  // stays in the world: (1, 0, 0) comes out along the world's y.
  SModuleRig rig(rigEffect({fxVectorConstant("a", CVector(1.0f, 0.0f, 0.0f))},
                           {fxModule("va", eModule_InitialVelocity, 0, fxInitialVelocityFields(0))}, eFrameIndex_World));
  ASSERT_TRUE(rig.ok());
  // The turn has to be in the frames before the spawn, because the starting velocity is converted
  // once, when the particle is made.
  rig.instance.orientation = quarterTurnAboutZ();
  rig.updateFrames();
  ASSERT_NE(rig.spawn(), nullptr);
  const CVector& v = rig.attr<CVector>(0, eAttr_Velocity);
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  EXPECT_NEAR(v.y, 1.0f, 1e-6f);
}

TEST_F(LifetimeModulesTest, OrientationFromTheStartingVelocity) {
  struct Case {
    const char* what;
    int32_t version;
    int32_t relativeTo;
    CVector velocity;
    bool alongVelocity;  // else the plain angles (or zero for relativeTo 1)
  };
  const Case cases[] = {
      {"version 20 fromInitVel", 20, 2, CVector(0.0f, 3.0f, 4.0f), true},
      {"version 20 at rest", 20, 2, CVector(0.0f, 0.0f, 0.0f), false},
      {"version 32 relativeTo 2", 32, 2, CVector(1.0f, 0.0f, 0.0f), true},
      {"relativeTo 0", 32, 0, CVector(1.0f, 0.0f, 0.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases along the velocity use variable 1, whose zero angles add no turn of their own. The
    // others use variable 2, whose three different angles show that they arrive unchanged and in
    // order. The orientation module is listed before the velocity module and must still see the
    // starting velocity.
    SModuleRig rig(rigEffect({fxVectorConstant("v", c.velocity), fxOrientConstant("o", CEulerAngles(0.0f, 0.0f, 0.0f)),
                              fxOrientConstant("plain", CEulerAngles(0.1f, 0.2f, 0.3f))},
                             {fxModule("orient", eModule_InitialOrientation, 0,
                                       fxInitialOrientationFields(c.version, c.alongVelocity ? 1 : 2, c.relativeTo)),
                              fxModule("va", eModule_InitialVelocity, 0, fxInitialVelocityFields(0))},
                             0, c.version));
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.module(1)->frame, nullptr) << "the module never uses a frame";
    ASSERT_NE(rig.spawn(), nullptr);
    const CEulerAngles& o = rig.attr<CEulerAngles>(0, eAttr_Orientation);
    if (c.alongVelocity) {
      // Column 2 of the rotation is the model's forward axis. For the velocity (0, 3, 4) of length
      // 5 it must come out as (0, 0.6, 0.8).
      CMatrix m;
      m.setEulerAngles(o);
      CVector d = c.velocity;
      d.normalize();
      const CVector forward = m.getColumn(2);
      EXPECT_NEAR(forward.x, d.x, 1e-5f);
      EXPECT_NEAR(forward.y, d.y, 1e-5f);
      EXPECT_NEAR(forward.z, d.z, 1e-5f);
    } else {
      // A particle at rest has no direction to follow, so it falls back to the same plain angles
      // as relativeTo 0.
      EXPECT_NEAR(o.x, 0.1f, 1e-4f);
      EXPECT_NEAR(o.y, 0.2f, 1e-4f);
      EXPECT_NEAR(o.z, 0.3f, 1e-4f);
    }
  }
}

TEST_F(LifetimeModulesTest, RelativeToTheRendererWithoutOneKeepsZero) {
  SModuleRig rig(rigEffect({fxOrientConstant("plain", CEulerAngles(0.1f, 0.2f, 0.3f))},
                           {fxModule("orient", eModule_InitialOrientation, -3, fxInitialOrientationFields(32, 0, 1))}));
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(static_cast<CInitialOrientationModule*>(rig.module(1))->renderer, nullptr);
  ASSERT_NE(rig.spawn(), nullptr);
  const CEulerAngles& o = rig.attr<CEulerAngles>(0, eAttr_Orientation);
  // The variable holds 0.1, 0.2 and 0.3, so exact zeros show that the angles were not copied when
  // no renderer was found.
  EXPECT_EQ(o.x, 0.0f);
  EXPECT_EQ(o.y, 0.0f);
  EXPECT_EQ(o.z, 0.0f);
}

TEST_F(LifetimeModulesTest, RelativeToTheRendererSeesTheEffectThroughItsFrame) {
  // The effect frame (the instance) is turned a quarter about z, the
  // renderer works in the world: a particle's zero angles come out as the
  // quarter turn. The first renderer child is found, not the module before it.
  SFxModule renderer = fxModule("quads", eModule_QuadRenderer, eFrameIndex_World, fxQuadRendererFields(32, {}));
  SModuleRig rig(rigEffect({}, {fxModule("size", eModule_InitialSize, -3, fxInitialSizeFields(32, false, -3, -3, -3)),
                                fxModule("orient", eModule_InitialOrientation, -3,
                                         fxInitialOrientationFields(32, eBuiltin_ZeroOrient, 1)),
                                renderer}));
  ASSERT_TRUE(rig.ok());
  EXPECT_EQ(static_cast<CInitialOrientationModule*>(rig.module(2))->renderer, rig.module(3));
  rig.instance.orientation = quarterTurnAboutZ();
  rig.updateFrames();
  ASSERT_NE(rig.spawn(), nullptr);
  // The rotations are compared as matrices because different Euler angles can describe the same
  // turn.
  CMatrix m;
  m.setEulerAngles(rig.attr<CEulerAngles>(0, eAttr_Orientation));
  const CMatrix expected = quarterTurnAboutZ();
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], expected.m[r][c], 1e-5f) << r << c;
  }
}

TEST_F(LifetimeModulesTest, LifetimeGivesAndEndsLives) {
  // Range 1 to 3 s: each its own value inside it.
  {
    SModuleRig rig(rigEffect({fxFloatRange("life", 1.0f, 3.0f)},
                             {fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(0))}));
    ASSERT_TRUE(rig.ok());
    std::set<float> lives;
    for (int32_t k = 0; k < 20; ++k) {
      ASSERT_NE(rig.spawn(), nullptr);
      const float life = rig.attr<float>(static_cast<uint32_t>(k), eAttr_Lifetime);
      EXPECT_GE(life, 1.0f);
      EXPECT_LE(life, 3.0f);
      lives.insert(life);
    }
    // A value drawn once and shared would leave a single entry in the set; more than 10 different
    // ones out of 20 show a draw for each particle.
    EXPECT_GT(lives.size(), 10u);
  }
  // Lifetime 0: dead at the end of the first process.
  {
    SModuleRig rig(rigEffect({fxFloatConstant("rate", 30.0f)},
                             {withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                      fxEmitterFields(32, false, -3, 0, false, -3, -3))),
                              fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(eBuiltin_ZeroFloat))}));
    ASSERT_TRUE(rig.ok());
    // At a rate of 30 per second, 0.1 s is enough for about three particles, so a count of 0 means
    // that they were emitted and removed within the same call.
    rig.process(0.1f);
    EXPECT_EQ(rig.count(), 0u);
  }
  // Ages 0.5, 2, 1, 3 against a life of 1.5: the slot of a killed particle
  // is tested again, so both old ones go.
  {
    SModuleRig rig(rigEffect({fxFloatConstant("life", 1.5f)},
                             {fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(0))}));
    ASSERT_TRUE(rig.ok());
    // The last age equals the life exactly and must go too: a particle lives only while its age is
    // below its lifetime.
    const float ages[] = {0.5f, 2.0f, 1.0f, 3.0f, 1.5f};
    for (float age : ages) {
      ASSERT_NE(rig.spawn(), nullptr);
      // The age is written to the newest record, at index count - 1, after the spawn has set its
      // own starting value.
      rig.attr<float>(rig.count() - 1, eAttr_Age) = age;
    }
    // Calling finish directly skips the time step, so the ages are tested exactly as written
    // above.
    static_cast<CParticleSystemModule*>(rig.module(1))
        ->finish(rig.instance, rig.system->getBuffer(rig.instance), rig.particle(0));
    ASSERT_EQ(rig.count(), 2u);
    // Removing particles can move the remaining records, so the survivors are compared as a set
    // and not by index.
    std::set<float> left = {rig.attr<float>(0, eAttr_Age), rig.attr<float>(1, eAttr_Age)};
    EXPECT_EQ(left, (std::set<float>{0.5f, 1.0f}));
  }
}

}  // namespace
