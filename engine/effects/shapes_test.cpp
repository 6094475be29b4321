/*
 * Checks the shapes' sampling, normals and point tests, first against an independent copy of the
 * random generator and then by their geometry over many draws. The exact checks depend on
 * randomSeed, the global state that the shapes advance: a test copies or rewinds it and then
 * expects equal floats, so a changed draw order fails even if the points are still well spread.
 * The region test goes further and loads a small effect, because shape modules need an instance
 * with frames to place them.
 */
#include "effects/shapes.h"

#include <cmath>

#include "base/math/angles.h"
#include "base/math/random.h"
#include "effects/effects_test_support.h"
#include "effects/shape_modules.h"

namespace {

// The generator written out independently.
struct Lcg {
  uint32_t x;
  uint32_t step() {
    // The product needs 64 bits before it is reduced modulo 2^31. From x = 1 the next value is
    // 1103527590.
    x = static_cast<uint32_t>((1103515245ull * x + 12345ull) % 2147483648ull);
    return x;
  }
  float u() { return static_cast<float>(step() / 2147483648.0); }
  // Dividing by 2^30 gives 0 to 2, shifted to -1 to 1. The division is done in double and rounded
  // to float once, at the end.
  float s() { return static_cast<float>(step() / 1073741824.0 - 1.0); }
};

class ShapesTest : public EffectsTest {};

// Each block below repeats one shape's draws in the same order and with the same arithmetic, since
// the comparisons are exact. The four shapes share one stream, so an extra draw in one would upset
// those after it.
TEST_F(ShapesTest, PointsFromAFixedSeed) {
  CPyrolumeSphere shell;
  shell.surfaceOnly = true;
  shell.thickness = 0.5f;
  shell.radius = 2.0f;
  CPyrolumeBox box;
  box.size.set(2.0f, 4.0f, 6.0f);
  CPyrolumeCylinder cylinder;
  cylinder.radius = 3.0f;
  cylinder.height = 2.0f;
  CPyrolumeCone cone;
  cone.radius1 = 1.0f;
  cone.radius2 = 3.0f;
  cone.height = 4.0f;
  cone.surfaceOnly = true;
  // Starts from the same state as the shapes, so nothing may draw between this line and the loop.
  Lcg g{randomSeed};
  for (int32_t round = 0; round < 5; ++round) {
    CVector p;
    CVector n;
    shell.randomPoint(p);
    {
      // For the shell the distance comes first, then z and the angle of the unit vector.
      const float distance = 2.0f + 0.5f * g.s();
      const float z = g.s();
      const float phi = kMathTwoPi * g.u();
      const float r = std::sqrt(1.0f - z * z);
      EXPECT_EQ(p, CVector(std::cos(phi) * r * distance, std::sin(phi) * r * distance, z * distance));
    }
    box.randomPointAndNormal(p, n);
    {
      const float s1 = g.s();
      const float s2 = g.s();
      const float s3 = g.s();
      EXPECT_EQ(p, CVector(2.0f * s3 / 2.0f, 4.0f * s2 / 2.0f, 6.0f * s1 / 2.0f));
      const float m[3] = {std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)};
      // Prefers the later axis on a tie, as the box does.
      const int32_t axis = m[2] >= m[1] && m[2] >= m[0] ? 2 : (m[1] >= m[0] ? 1 : 0);
      const float c[3] = {p.x, p.y, p.z};
      const float sign = c[axis] > 0.0f ? 1.0f : -1.0f;
      EXPECT_EQ(n, CVector(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f));
    }
    cylinder.randomPointAndNormal(p, n);
    {
      const float theta = kMathTwoPi * g.u();
      const float distance = std::sqrt(g.u()) * 3.0f;
      const float z = (g.u() - 0.5f) * 2.0f;
      EXPECT_EQ(p, CVector(std::sin(theta) * distance, std::cos(theta) * distance, z));
      EXPECT_EQ(n, CVector(std::sin(theta), std::cos(theta), 0.0f));
    }
    cone.randomPointAndNormal(p, n);
    {
      // The squared radius runs from 1 to 9, the squares of the two radii, and is worked out in
      // double before it is narrowed.
      const float r = std::sqrt(static_cast<float>(1.0 + 8.0 * (g.step() / 2147483648.0)));
      const float theta = kMathTwoPi * g.u();
      EXPECT_EQ(p, CVector(std::sin(theta) * r, std::cos(theta) * r, ((r - 1.0f) / 2.0f - 0.5f) * 4.0f));
      // The radii differ by 2 and the height is 4, so the slant is the root of 4 + 16.
      const float length = std::sqrt(4.0f + 16.0f);
      EXPECT_EQ(n, CVector(4.0f * std::sin(theta) / length, 4.0f * std::cos(theta) / length, -2.0f / length));
    }
    // Catches a draw too many or too few even when the values matched, and stops before later
    // rounds fail for the same reason.
    ASSERT_EQ(randomSeed, g.x);
  }
}

// Both sampling methods are tried in both modes because each of the four combinations mirrors y in
// its own code.
TEST_F(ShapesTest, HemispheresStayAboveTheGround) {
  CPyrolumeSphere dome;
  dome.hemisphere = true;
  dome.radius = 2.0f;
  for (int32_t surface = 0; surface < 2; ++surface) {
    dome.surfaceOnly = surface == 1;
    for (int32_t k = 0; k < 500; ++k) {
      CVector p;
      CVector n;
      dome.randomPointAndNormal(p, n);
      EXPECT_GE(p.y, 0.0f);
      EXPECT_GE(n.y, 0.0f);
      dome.randomPoint(p);
      EXPECT_GE(p.y, 0.0f);
    }
  }
  // Just below the ground plane fails although it is well within the radius; 2.1 fails on the
  // radius alone.
  EXPECT_FALSE(dome.contains(CVector(0.0f, -0.1f, 0.0f)));
  EXPECT_TRUE(dome.contains(CVector(0.0f, 0.1f, 0.0f)));
  EXPECT_FALSE(dome.contains(CVector(0.0f, 2.1f, 0.0f)));
}

// With no thickness the face coordinate is the edge length halved, 3 / 2 = 1.5 for y, which floats
// hold exactly, so the test can compare with ==.
TEST_F(ShapesTest, BoxFacesAreExactAtThicknessZero) {
  CPyrolumeBox box;
  box.size.set(2.0f, 3.0f, 5.0f);
  box.surfaceOnly = true;
  int32_t faces[6] = {};
  for (int32_t k = 0; k < 600; ++k) {
    CVector p;
    CVector n;
    box.randomPointAndNormal(p, n);
    const float c[3] = {p.x, p.y, p.z};
    const float half[3] = {1.0f, 1.5f, 2.5f};
    int32_t on = -1;
    for (int32_t a = 0; a < 3; ++a) {
      // Numbers the faces as the box does: even for the positive side, odd for the negative.
      if (c[a] == half[a]) on = 2 * a;
      if (c[a] == -half[a]) on = 2 * a + 1;
      EXPECT_LE(std::fabs(c[a]), half[a]);
    }
    ASSERT_GE(on, 0) << p.x << " " << p.y << " " << p.z;
    ++faces[on];
    // Points exactly on a face must count as inside.
    EXPECT_TRUE(box.contains(p));
  }
  // 600 draws over six faces average 100 each, so 50 leaves wide room for chance while still
  // catching a face that is never or rarely picked.
  for (int32_t f = 0; f < 6; ++f) EXPECT_GT(faces[f], 50) << f;
  box.oneDirectionNormals = true;
  CVector p;
  CVector n;
  box.randomPointAndNormal(p, n);
  EXPECT_EQ(n, CVector(0.0f, 0.0f, 1.0f));
}

TEST_F(ShapesTest, ConeWithEqualRadiiIsTheCylinder) {
  CPyrolumeCone cone;
  cone.radius1 = cone.radius2 = 2.0f;
  cone.height = 3.0f;
  CPyrolumeCylinder cylinder;
  cylinder.radius = 2.0f;
  cylinder.height = 3.0f;
  for (int32_t k = 0; k < 50; ++k) {
    // The seed is put back before the cylinder draws, so both shapes see the same numbers and must
    // agree exactly.
    const uint32_t seed = randomSeed;
    CVector pc;
    CVector nc;
    cone.randomPointAndNormal(pc, nc);
    randomSeed = seed;
    CVector py;
    CVector ny;
    cylinder.randomPointAndNormal(py, ny);
    EXPECT_EQ(pc, py);
    EXPECT_EQ(nc, ny);
    EXPECT_NEAR(nc.length(), 1.0f, 1e-6f);
    EXPECT_EQ(nc.z, 0.0f);
  }
  // At z = 1.4 the point is 2.9 / 3 of the way up a cone of height 3, still below the top at 1.5.
  EXPECT_TRUE(cone.contains(CVector(1.9f, 0.0f, 1.4f)));
  EXPECT_FALSE(cone.contains(CVector(2.1f, 0.0f, 0.0f)));
  CPyrolumeCone widening;
  widening.radius1 = 0.0f;
  widening.radius2 = 2.0f;
  widening.height = 2.0f;
  EXPECT_TRUE(widening.contains(CVector(0.9f, 0.0f, 1.0f)));   // radius 2 at the top
  EXPECT_FALSE(widening.contains(CVector(0.9f, 0.0f, -0.5f)));  // radius 0.5 there
  for (int32_t k = 0; k < 200; ++k) {
    CVector p;
    widening.randomPoint(p);
    // The shape is convex and its centre is inside, so shrinking the point slightly towards the
    // centre moves it off the boundary and absorbs rounding.
    EXPECT_TRUE(widening.contains(p * 0.999f)) << p.x << " " << p.y << " " << p.z;
  }
}

TEST_F(ShapesTest, DisksPointsAndNormals) {
  CPyrolumeDisk disk;
  disk.radius = 2.0f;
  int32_t down = 0;
  for (int32_t k = 0; k < 400; ++k) {
    CVector p;
    CVector n;
    disk.randomPointAndNormal(p, n);
    EXPECT_EQ(n, CVector(0.0f, 0.0f, 1.0f));
    EXPECT_LE(p.x * p.x + p.y * p.y, 4.0f + 1e-5f);
    EXPECT_EQ(p.z, 0.0f);
    // Switched on for one sample only; the next round again expects the +z normal.
    disk.twoSided = true;
    disk.randomPointAndNormal(p, n);
    disk.twoSided = false;
    if (n.z < 0.0f) ++down;
  }
  // About 200 of 400 normals should point down. The standard deviation is 10, so the limits lie
  // five deviations away.
  EXPECT_GT(down, 150);
  EXPECT_LT(down, 250);
  CPyrolumeInfiniteVolume infinite;
  CPyrolumePoint point;
  CVector p;
  CVector n;
  infinite.randomPointAndNormal(p, n);
  EXPECT_EQ(p, CVector(0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(n.length(), 1.0f, 1e-6f);
  point.randomPoint(p);
  EXPECT_EQ(p, CVector(0.0f, 0.0f, 0.0f));
  // Neither type overrides contains, so the base class's false applies even at the origin.
  EXPECT_FALSE(infinite.contains(p));
  EXPECT_FALSE(point.contains(p));
}

TEST_F(ShapesTest, RegionHoldsTheUnionOfItsShapesEachInItsFrame) {
  // Frame 1: a Child frame 10 feet along x from the effect frame.
  SFxEffect fx;
  // The child frame's position of 0 below is an index into these variables, and so picks this
  // offset.
  fx.variables = {fxVectorConstant("east", CVector(10.0f, 0.0f, 0.0f))};
  SFxFrame child;
  child.type = eRefFrame_Child;
  child.positionParent = 0;
  child.orientParent = 0;
  child.position = 0;
  fx.frames.push_back(child);
  SFxModule region;
  region.name = "region";
  region.type = eModule_Region;
  // Children are indices into fx.modules: 1 is the sphere and 2 the box.
  region.base.children = {1, 2};
  SFxModule sphere;
  sphere.name = "sphere";
  sphere.type = eModule_Sphere;
  sphere.base.frameIndex = 0;
  sphere.own = fxSphereFields(false, 0.0f, 1.0f, false);
  SFxModule box;
  box.name = "box";
  box.type = eModule_Box;
  // Index 0 is the effect's own frame; the child frame pushed above is 1.
  box.base.frameIndex = 1;
  box.own = fxBoxFields(false, 0.0f, CVector(2.0f, 2.0f, 2.0f), false);
  SFxModule empty;
  empty.name = "empty";
  empty.type = eModule_Region;
  fx.modules = {region, sphere, box, empty};
  fx.effectBase.children = {0, 3};
  auto effect = loadEffect(fx);
  ASSERT_NE(effect, nullptr);
  effect->cache();
  CEffectInstance instance;
  ASSERT_TRUE(startInstance(*effect, instance));
  instance.position.set(0.0f, 5.0f, 0.0f);
  // The instance was moved after it started, so it is processed once, with no time passing, before
  // the region reads the frames.
  effect->process(0.0f, instance);
  const auto* r = static_cast<const CPyrolumeRegion*>(effect->getModule(0));
  const auto* none = static_cast<const CPyrolumeRegion*>(effect->getModule(3));
  struct Case {
    CVector point;
    bool inside;
  };
  // With the instance at (0, 5, 0) the sphere of radius 1 is centred there and the box at (10, 5,
  // 0). The box reaches 1 each way, so x = 10.9 is inside and 11.1 outside.
  const Case cases[] = {
      {CVector(0.0f, 5.0f, 0.0f), true},     // sphere centre
      {CVector(0.0f, 5.9f, 0.0f), true},     // inside the sphere
      {CVector(0.0f, 6.1f, 0.0f), false},
      {CVector(10.9f, 5.9f, 0.9f), true},    // box corner region
      {CVector(11.1f, 5.0f, 0.0f), false},
      {CVector(10.0f, 0.0f, 0.0f), false},   // where the box would be without the placement
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r->contains(instance, c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    // A region without children contains nothing, wherever the point is.
    EXPECT_FALSE(none->contains(instance, c.point));
  }
  instance.release();
}

TEST_F(ShapesTest, UnknownShapeTypeIsFatal) {
  // The call ends the process, so it runs in a death test that expects exit code 1 and the
  // message. 8 is the first number past the last shape type.
  EXPECT_EXIT(createShape(8), ::testing::ExitedWithCode(1), "Unknown Pyrolume shape type");
}

}  // namespace
