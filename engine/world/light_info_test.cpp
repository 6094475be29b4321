/*
 * Checks the light record's derived numbers, its volume tests and its texture ownership against
 * values worked out from the shapes. Most geometry tests fill in type, centre and size, let
 * deriveSize bring fallOff and the matrices up to date, and then query the light; the projection
 * test calls computeWorldToLightMatrix directly, to impose its own axes. Where it can, the
 * expected side avoids the code under test: frames come from cross products and sample points from
 * the shape's own formula. The texture slot table is shared by the whole program, so tests that
 * use it empty it before and after. The fatal paths run as death tests.
 */
#include "world/light_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "base/core/str_list.h"
#include "base/math/matrix4.h"
#include "render/texture_cache.h"
#include "world/cull_slab_list.h"

namespace {

// Treats p as a row vector with w = 1, so row 3 of m adds the translation. The resulting w is
// dropped without a divide, which suits worldToLight but not a perspective projection.
CVector transformPoint(const float* m, const CVector& p) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float out[4];
  transformVector4(out, in, m);
  return CVector(out[0], out[1], out[2]);
}

// (u, v, t) of a world point: through worldToLight and the projection, u and v
// divided by w.
CVector textureCoordinates(const CBasicLightInfo& light, const CVector& world) {
  // Two steps are needed because the light keeps its placement and its projection apart. Only u
  // and v are divided by w; the third column is already the depth t, and dividing it as well would
  // break the expected 0 at near and 1 at far.
  const CVector l = transformPoint(light.worldToLight, world);
  const float in[4] = {l.x, l.y, l.z, 1.0f};
  float out[4];
  transformVector4(out, in, light.projection);
  return CVector(out[0] / out[3], out[1] / out[3], out[2]);
}

// A rotation whose columns are a right-handed frame, built without the
// light's Euler code.
CMatrix frameFrom(const CVector& xAxis, const CVector& yHint) {
  // yHint must not be parallel to xAxis, or the first cross product has no length to normalise.
  // For x (1, 1, 0) and hint (0, 0, 1), z becomes (0.707, -0.707, 0) and y (0, 0, 1).
  CVector x = xAxis;
  x.normalize();
  CVector z = x.crossProduct(yHint);
  z.normalize();
  // Already of unit length, since z and x are perpendicular unit vectors.
  const CVector y = z.crossProduct(x);
  CMatrix m;
  const CVector cols[3] = {x, y, z};
  for (int32_t c = 0; c < 3; ++c) {
    m.m[0][c] = cols[c].x;
    m.m[1][c] = cols[c].y;
    m.m[2][c] = cols[c].z;
  }
  return m;
}

// Returns a light ready to query: deriveSize overwrites fallOff and finishes by rebuilding the
// matrices and bounds. With orient at its default of zero, the light's axes are the world's. A
// caller that changes a shape field afterwards has to derive again before it relies on the
// matrices.
CBasicLightInfo makeLight(int32_t type, const CVector& center, const CVector& size) {
  CBasicLightInfo light;
  light.lightType = type;
  light.center = center;
  light.size = size;
  light.deriveSize();
  return light;
}

// Compares each component separately, so the tolerance is per axis and not a distance. A tolerance
// of 0 demands equality.
void expectNear(const CVector& got, const CVector& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

TEST(LightInfoTest, InitGivesTheDefaults) {
  CBasicLightInfo light;
  EXPECT_EQ(light.lightType, kLightOmni);
  EXPECT_EQ(light.fallOff, 32.0f);
  EXPECT_EQ(light.size, CVector(32.0f, 32.0f, 32.0f));
  EXPECT_EQ(light.color, 0xFFFFFFu);
  EXPECT_EQ(light.focalLength, 28.0f);
  EXPECT_EQ(light.nearClip, 1.0f);
  EXPECT_EQ(light.skipFlag, 1u);
  EXPECT_EQ(light.lightSetFlag, 1u);
  EXPECT_EQ(light.lightActorFlag, 1u);
  EXPECT_EQ(light.castSetShadows, 0u);
  EXPECT_EQ(light.shadowTransform[0], 1.0f);
  EXPECT_EQ(light.shadowTransform[1], 0.0f);
  EXPECT_EQ(light.falloffTexture, nullptr);
  // Both shadow flags are already 0 after init, so they are raised first; otherwise the checks
  // after reset would pass even if reset did nothing.
  light.castActorShadows = 1;
  light.castSetShadows = 1;
  light.reset();
  EXPECT_EQ(light.castActorShadows, 0u);
  EXPECT_EQ(light.castSetShadows, 0u);
  EXPECT_EQ(light.skipFlag, 0u);
  SLightListEntry entry;
  // Moved off its default of 2 for the same reason: the check then shows that the entry's own
  // reset ran and not just the base light's.
  entry.blendMode = 0;
  entry.reset();
  EXPECT_EQ(entry.blendMode, 2u);
  EXPECT_EQ(entry.skipFlag, 0u);
}

// One table of the derived numbers, worked out by hand from the shapes: the
// light sits at (1, 2, 3) with the world axes as its own.
TEST(LightInfoTest, DerivedSizesBoundsAndPositionsByType) {
  const CVector c(1.0f, 2.0f, 3.0f);
  struct SCase {
    int32_t type;
    CVector size;
    float fallOff;
    float focalLength;  // 28 (untouched) for the box types
    float aspect;
    CVector boundsMin;  // relative to c
    CVector boundsMax;
    CVector position;  // relative to c
    bool cube;
  };
  // The omni and fake spot reach is the half diagonal: size (4, 6, 12) halves to (2, 3, 6), and
  // the root of 4 + 9 + 36 is 7. The parallel reach is its depth, 8. The spot's focal length is 18
  // x (2 x 20 / 10) = 72 and its aspect 10 / 5 = 2. The fake spot sits half its height, 2, above
  // the centre.
  const SCase cases[] = {
      {kLightOmni, {2, 2, 2}, std::sqrt(3.0f), 28, 1, {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, true},
      {kLightOmni, {4, 6, 12}, 7.0f, 28, 1, {-2, -3, -6}, {2, 3, 6}, {0, 0, 0}, true},
      // Spot: far section 10 x 5 at 20; near 1 gives +-0.5, +-0.25 at z 1.
      {kLightSpot, {10, 5, 20}, 20, 72, 2, {-10, -5, 1}, {10, 5, 20}, {0, 0, 0}, false},
      {kLightParallel, {4, 6, 8}, 8, 28, 1, {-2, -3, 0}, {2, 3, 8}, {0, 0, 0}, false},
      {kLightProjector, {10, 5, 20}, 10, 36, 2, {-5, -2.5f, -10}, {5, 2.5f, 10}, {0, 0, 0}, true},
      {kLightFakeSpot, {2, 4, 4}, 3, 28, 1, {-1, -2, -2}, {1, 2, 2}, {0, 2, 0}, true},
  };
  for (const SCase& k : cases) {
    const std::string what = "type " + std::to_string(k.type);
    CBasicLightInfo light = makeLight(k.type, c, k.size);
    EXPECT_NEAR(light.fallOff, k.fallOff, 1e-5f) << what;
    EXPECT_NEAR(light.focalLength, k.focalLength, 1e-4f) << what;
    EXPECT_NEAR(light.aspect, k.aspect, 1e-6f) << what;
    // Halving these sizes is exact in floating point, so no tolerance is needed here. The bounds
    // and the reach go through rotations or roots and get one.
    expectNear(light.halfExtents, k.size * 0.5f, 0.0f, what);
    expectNear(light.worldBounds.min, c + k.boundsMin, 1e-5f, what + " min");
    expectNear(light.worldBounds.max, c + k.boundsMax, 1e-5f, what + " max");
    expectNear(light.getPosition(), c + k.position, 1e-6f, what);
    EXPECT_EQ(light.isCubeShadowed(), k.cube) << what;
  }
}

TEST(LightInfoTest, SizeFromRadiusUndoesDeriveSizeForTheSpot) {
  CBasicLightInfo light = makeLight(kLightSpot, CVector(0, 0, 0), CVector(7.0f, 3.0f, 25.0f));
  // Cleared so that the size can only come back from fallOff, focalLength and aspect. Here the x
  // scale is 2 x 25 / 7, which gives 7 across at distance 25, and the aspect of 7 / 3 then gives 3
  // for the height.
  light.size = CVector(0, 0, 0);
  light.sizeFromRadius();
  expectNear(light.size, CVector(7.0f, 3.0f, 25.0f), 1e-4f, "spot");
  // The box types take a cube of twice the reach; the parallel box keeps its
  // reach as depth and 2 / k across.
  light.lightType = kLightOmni;
  // For an omni light the two calls are not inverses: a reach of 5 gives a cube of 10, but
  // deriveSize on that cube would give its half diagonal, about 8.66.
  light.fallOff = 5.0f;
  light.sizeFromRadius();
  EXPECT_EQ(light.size, CVector(10.0f, 10.0f, 10.0f));
  light.lightType = kLightParallel;
  light.focalLength = 36.0f;  // k = 2
  // The width is 2 / 2 = 1 and the height is the width over the aspect, 1 / 0.5 = 2. The depth of
  // 5 is the fallOff still set from the omni step above.
  light.aspect = 0.5f;
  light.sizeFromRadius();
  expectNear(light.size, CVector(1.0f, 2.0f, 5.0f), 1e-6f, "parallel");
}

// Texture coordinates at known points of each volume: the far corners of the
// spot land on the texture's corners, its axis on the centre, depth 0 at the
// near distance and 1 at the far one.
TEST(LightInfoTest, ProjectionMapsTheVolumeOntoTheTexture) {
  // A frame turned away from the world axes, so that mixing up rows and columns of the orientation
  // would show in the results.
  const CMatrix frame = frameFrom(CVector(1, 1, 0), CVector(0, 0, 1));
  const CVector c(10.0f, -4.0f, 7.0f);
  const CVector x = frame.getColumn(0), y = frame.getColumn(1), z = frame.getColumn(2);

  CBasicLightInfo spot;
  spot.lightType = kLightSpot;
  spot.center = c;
  spot.size = CVector(8.0f, 4.0f, 16.0f);
  spot.nearClip = 2.0f;
  // Set by hand because deriveSize is not called in this test: it would pass a null orientation
  // and replace the frame with the rotation of orient.
  spot.fallOff = 16.0f;
  spot.computeWorldToLightMatrix(&frame);
  // The x scale is 2 x 16 / 8 = 4, so x = 4 at depth 16 gives 16 / 16 = 1, the right edge, u = 1.
  // The y scale is 8 and y = 2 also reaches the edge, but v runs against y, so +y lands on v = 0.
  expectNear(textureCoordinates(spot, c + x * 4 + y * 2 + z * 16), CVector(1, 0, 1), 1e-5f,
             "far ++");
  expectNear(textureCoordinates(spot, c - x * 4 - y * 2 + z * 16), CVector(0, 1, 1), 1e-5f,
             "far --");
  expectNear(textureCoordinates(spot, c + z * 2), CVector(0.5f, 0.5f, 0), 1e-5f, "near axis");
  // Here 4 x 1 / 8 = 0.5 puts u halfway from the centre to the edge, 0.75. Depth is linear between
  // near 2 and far 16: (8 - 2) / (16 - 2).
  expectNear(textureCoordinates(spot, c + x * 1 + z * 8), CVector(0.75f, 0.5f, 6.0f / 14.0f),
             1e-5f, "half way");

  CBasicLightInfo omni;
  omni.lightType = kLightOmni;
  omni.center = c;
  omni.size = CVector(2.0f, 4.0f, 8.0f);
  omni.computeWorldToLightMatrix(&frame);
  // Depth runs through the whole box and not from the centre: z = -4 gives 0 and z = +4 gives 1.
  expectNear(textureCoordinates(omni, c + x * 1 + y * 2 + z * 4), CVector(1, 0, 1), 1e-5f,
             "omni corner");
  expectNear(textureCoordinates(omni, c - x * 1 - y * 2 - z * 4), CVector(0, 1, 0), 1e-5f,
             "omni corner");

  CBasicLightInfo box;
  box.lightType = kLightParallel;
  box.center = c;
  box.size = CVector(2.0f, 4.0f, 10.0f);
  box.nearClip = 0.0f;
  box.computeWorldToLightMatrix(&frame);
  // Depth starts at the centre plane, so z = 5 of 10 gives 0.5. The -y edge lands on v = 1.
  expectNear(textureCoordinates(box, c + x * 1 - y * 2 + z * 5), CVector(1, 1, 0.5f), 1e-5f,
             "parallel");

  CBasicLightInfo projector;
  projector.lightType = kLightProjector;
  projector.center = c;
  // The divisor is the depth along z measured from the centre, so the point below gives u = 0.5 +
  // 0.5 x 4 x 1 / 4 = 1. Depth 4 is the box's far face, half of size.z, hence t = 1.
  projector.size = CVector(4.0f, 4.0f, 8.0f);
  projector.computeWorldToLightMatrix(&frame);
  // Scales 2 * 8 / 4 = 4: a point at light depth 4, 1 foot along x and y.
  expectNear(textureCoordinates(projector, c + x + y + z * 4), CVector(1, 1, 1), 1e-5f,
             "projector");
}

// Random points inside each light's volume (from its own shape, not from the
// planes) pass every plane and slab and make a tiny box there visible; points
// pushed outside through one face fail at least one plane and one slab, and
// the tiny box there is not visible.
TEST(LightInfoTest, RandomPointsInsideAndOutsideEachVolume) {
  // The fixed seed repeats the same sequence on every run of a given build, so a failure can be
  // reproduced.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unitRange(-1.0f, 1.0f);
  std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
  std::uniform_real_distribution<float> extent(1.0f, 30.0f);
  for (int32_t type = kLightSpot; type <= kLightFakeSpot; ++type) {
    for (int32_t round = 0; round < 40; ++round) {
      CBasicLightInfo light;
      light.lightType = type;
      light.center = CVector(unitRange(rng) * 100, unitRange(rng) * 100, unitRange(rng) * 100);
      // The extra 2 feet keep size.z at 3 or more, so the spot's far distance stays beyond its
      // near distance of 1.
      light.size = CVector(extent(rng), extent(rng), extent(rng) + 2.0f);
      // Pitch stays just short of a quarter turn either way, while heading and bank cover almost
      // the full circle.
      light.orient = CEulerAngles(unitRange(rng) * 1.5f, unitRange(rng) * 3.1f,
                                  unitRange(rng) * 3.1f);
      light.nearClip = 1.0f;
      light.deriveSize();
      CVector normals[kLightFrustumPlanes];
      float distances[kLightFrustumPlanes];
      ASSERT_EQ(light.clipToFrustum(normals, distances), 6);
      SCullSlabList slabs;
      // Started at zero so that the count checked below has to come from buildVolume.
      slabs.count = 0;
      light.buildVolume(&slabs);
      ASSERT_EQ(slabs.count, type == kLightSpot ? 5u : 3u);
      const CVector ax = light.getXAxis(), ay = light.getYAxis(), az = light.getZAxis();
      const CVector h = light.size * 0.5f;
      const float scale = light.size.length();
      // Rounding error grows with the size of the coordinates, so the allowance does too. At the
      // largest, with a size length near 53 and a centre about 173 feet away, it is roughly 0.023
      // feet.
      const float tolerance = 1e-4f * (scale + light.center.length());

      // A point in light coordinates (a, b, s) of the shape; inside when
      // every parameter lies in [0, 1], outside by `push` through one face.
      auto pointAt = [&](float a, float b, float s) {
        if (type == kLightSpot) {
          const float depth = light.nearClip + s * (light.fallOff - light.nearClip);
          // The cross-section grows in proportion to depth and reaches the full size at size.z. A
          // spot 10 wide at 20 has k = 0.5 at depth 10, so its half width there is 2.5.
          const float k = depth / light.size.z;
          return light.center + ax * ((2 * a - 1) * h.x * k) + ay * ((2 * b - 1) * h.y * k) +
                 az * depth;
        }
        // The parallel box begins at the plane through its centre; the other box types extend half
        // their depth to either side.
        const float zLow = type == kLightParallel ? 0.0f : -h.z;
        const float zHigh = type == kLightParallel ? light.size.z : h.z;
        return light.center + ax * ((2 * a - 1) * h.x) + ay * ((2 * b - 1) * h.y) +
               az * (zLow + s * (zHigh - zLow));
      };
      for (int32_t sample = 0; sample < 20; ++sample) {
        // Keeps samples a thousandth of the shape away from each face. isBoxVisible is given no
        // tolerance, so a point right on a face could fail through rounding alone.
        auto within = [&] { return 0.001f + 0.998f * fraction(rng); };
        float p3[3] = {within(), within(), within()};
        const CVector inside = pointAt(p3[0], p3[1], p3[2]);
        for (int32_t i = 0; i < 6; ++i) {
          ASSERT_LE(normals[i].dot(inside), distances[i] + tolerance)
              << "type " << type << " plane " << i;
        }
        for (uint32_t i = 0; i < slabs.count; ++i) {
          const float d = slabs.slabs[i].normal.dot(inside);
          ASSERT_GE(d, slabs.slabs[i].min - tolerance) << "type " << type << " slab " << i;
          ASSERT_LE(d, slabs.slabs[i].max + tolerance) << "type " << type << " slab " << i;
        }
        // A box with equal corners is a single point, so the outcode test reduces to asking
        // whether that point is inside.
        ASSERT_TRUE(light.isBoxVisible(CBoundingBox(inside, inside)))
            << "type " << type;

        // Push one parameter out by 10-60 % of the shape.
        const int32_t axis = sample % 3;
        const float push = 0.1f + 0.5f * fraction(rng);
        // Samples 0 to 2 leave through the low face of each axis in turn and 3 to 5 through the
        // high face, then the pattern repeats. A low push along the spot's depth can go behind the
        // apex: with near 1, far 21 and s = -0.5 the depth is -9. The cross-section is then
        // mirrored, but the near plane still rejects the point.
        p3[axis] = (sample / 3) % 2 == 0 ? -push : 1.0f + push;
        const CVector outside = pointAt(p3[0], p3[1], p3[2]);
        bool failsPlane = false;
        for (int32_t i = 0; i < 6; ++i) {
          // One failed plane is enough, since being inside means passing all six. No tolerance is
          // applied, because the push is far larger than the rounding error.
          failsPlane |= normals[i].dot(outside) > distances[i];
        }
        bool failsSlab = false;
        for (uint32_t i = 0; i < slabs.count; ++i) {
          const float d = slabs.slabs[i].normal.dot(outside);
          failsSlab |= d < slabs.slabs[i].min || d > slabs.slabs[i].max;
        }
        EXPECT_TRUE(failsPlane) << "type " << type << " axis " << axis;
        EXPECT_TRUE(failsSlab) << "type " << type << " axis " << axis;
        EXPECT_FALSE(light.isBoxVisible(CBoundingBox(outside, outside)))
            << "type " << type << " axis " << axis;
      }
    }
  }
}

TEST(LightInfoTest, BoxTestsAtTheEdges) {
  // A spot along +z from the origin (no rotation), near 1, far 20.
  CBasicLightInfo spot = makeLight(kLightSpot, CVector(0, 0, 0), CVector(10, 10, 20));
  // Ends at z = 0.9, short of the near distance of 1. The next box surrounds the apex and its
  // front face lies exactly at 1, which counts as touching.
  EXPECT_FALSE(spot.isBoxVisible(CBoundingBox(CVector(-1, -1, 0.1f), CVector(1, 1, 0.9f))));
  EXPECT_TRUE(spot.isBoxVisible(CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1))));
  EXPECT_FALSE(spot.isBoxVisible(CBoundingBox(CVector(-1, -1, 21), CVector(1, 1, 22))));
  // Beside the cone: x beyond z everywhere (scaled x is 4 x).
  EXPECT_FALSE(spot.isBoxVisible(CBoundingBox(CVector(6, -1, 5), CVector(7, 1, 10))));
  // At depth 10 the spot's half width is 10 / 20 x 5 = 2.5, so a box starting at x = 1 overlaps it
  // although its far side, x = 7, lies well outside.
  EXPECT_TRUE(spot.isBoxVisible(CBoundingBox(CVector(1, -1, 10), CVector(7, 1, 12))));

  // An omni light of size 4: a box resting on its +x face is inside.
  CBasicLightInfo omni = makeLight(kLightOmni, CVector(0, 0, 0), CVector(4, 4, 4));
  EXPECT_TRUE(omni.isBoxVisible(CBoundingBox(CVector(2, 0, 0), CVector(3, 1, 1))));
  EXPECT_FALSE(omni.isBoxVisible(CBoundingBox(CVector(2.001f, 0, 0), CVector(3, 1, 1))));
  // A box larger than the light all round is visible.
  EXPECT_TRUE(omni.isBoxVisible(CBoundingBox(CVector(-9, -9, -9), CVector(9, 9, 9))));

  // The parallel box starts at its centre plane.
  CBasicLightInfo parallel = makeLight(kLightParallel, CVector(0, 0, 0), CVector(4, 4, 4));
  // Only the centre plane can reject this box: a volume of the same size centred on the light
  // would reach down to z = -2 and include it.
  EXPECT_FALSE(parallel.isBoxVisible(CBoundingBox(CVector(0, 0, -2), CVector(1, 1, -0.5f))));
  EXPECT_TRUE(parallel.isBoxVisible(CBoundingBox(CVector(0, 0, 3), CVector(1, 1, 3.5f))));
}

TEST(LightInfoTest, UnknownTypesAreFatalOrIgnored) {
  // The threadsafe style runs the test program afresh for each death test instead of continuing
  // from a plain fork, at the cost of some speed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CBasicLightInfo light;
  light.lightType = 7;
  EXPECT_DEATH(light.deriveSize(), "CBasicLightInfo::deriveSize - Shouldn't have type here 7");
  // sizeFromRadius reports under the name of deriveSize, so the two fatal messages read the same
  // and the text alone does not tell which call stopped the program.
  EXPECT_DEATH(light.sizeFromRadius(), "CBasicLightInfo::deriveSize - Shouldn't have type here 7");
  EXPECT_DEATH(light.computeWorldToLightMatrix(nullptr),
               "CBasicLightInfo::computeWorldToLightMatrix - Don't know light of 7 type");
  EXPECT_DEATH(light.isBoxVisible(CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1))),
               "CBasicLightInfo::isBoxVisible - Unknown light type 7");
  CVector normals[kLightFrustumPlanes];
  float distances[kLightFrustumPlanes];
  // Unlike the calls above, the plane and slab builders do not stop the program for an unknown
  // type. A caller has to accept zero planes.
  EXPECT_EQ(light.clipToFrustum(normals, distances), 0);
  SCullSlabList slabs;
  // An arbitrary non-zero count, to show that the list is neither emptied nor extended.
  slabs.count = 9;
  light.buildVolume(&slabs);
  EXPECT_EQ(slabs.count, 9u);
}

// Empties the shared slot table around each test. The tests compare exact slot indexes, so one
// name left by an earlier test would shift them all.
class LightTextureSlotTest : public ::testing::Test {
 protected:
  void SetUp() override { CBasicLightInfo::clearTextureSlots(); }
  void TearDown() override { CBasicLightInfo::clearTextureSlots(); }
};

TEST_F(LightTextureSlotTest, NamesShareASlotWhateverTheirCase) {
  STextureRef* a = CBasicLightInfo::findTexture("lights\\Glow.tga");
  STextureRef* b = CBasicLightInfo::findTexture("lights\\other.tga");
  EXPECT_EQ(a, lightTextureSlot(0));
  EXPECT_EQ(b, lightTextureSlot(1));
  // A match in another case returns the same slot, and the slot keeps the spelling it was first
  // given.
  EXPECT_EQ(CBasicLightInfo::findTexture("LIGHTS\\glow.TGA"), a);
  EXPECT_STREQ(a->name, "lights\\Glow.tga");
  CBasicLightInfo light;
  light.setFalloffTexture("lights\\other.tga");
  // An empty name means no texture: the pointer becomes null instead of pointing at a slot.
  light.setLightTexture("");
  EXPECT_EQ(light.falloffTexture, b);
  EXPECT_EQ(light.lightTexture, nullptr);
  CBasicLightInfo::clearTextureSlots();
  EXPECT_EQ(lightTextureSlot(0)->name[0], 0);
  // This name was in slot 1 before the table was emptied; now it is the first one asked for and
  // takes slot 0.
  EXPECT_EQ(CBasicLightInfo::findTexture("lights\\other.tga"), lightTextureSlot(0));
}

TEST_F(LightTextureSlotTest, TheHundredAndTwentyNinthNameIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char name[32];
  for (int32_t i = 0; i < kLightTextureSlots; ++i) {
    std::snprintf(name, sizeof(name), "lights\\t%d.tga", i);
    ASSERT_EQ(CBasicLightInfo::findTexture(name), lightTextureSlot(i));
  }
  // With the table full, a known name still has to be found, even in the last slot and in another
  // case. Only a new name is fatal.
  EXPECT_EQ(CBasicLightInfo::findTexture("LIGHTS\\T127.TGA"), lightTextureSlot(127));
  EXPECT_DEATH(CBasicLightInfo::findTexture("lights\\t128.tga"),
               "CBasicLightInfo::findTexture - no free texture slots");
}

TEST_F(LightTextureSlotTest, DefaultTexturesByType) {
  struct SCase {
    int32_t type;
    const char* falloff;
    const char* light;
  };
  // Only the fake spot has a light image of its own; the other types share the spot's. The omni
  // and the fake spot each have their own falloff, and the remaining types use the spot's.
  const SCase cases[] = {
      {kLightSpot, "lights\\default_spot_falloff.tga", "lights\\default_spot.tga"},
      {kLightOmni, "lights\\default_omni_falloff.tga", "lights\\default_spot.tga"},
      {kLightParallel, "lights\\default_spot_falloff.tga", "lights\\default_spot.tga"},
      {kLightProjector, "lights\\default_spot_falloff.tga", "lights\\default_spot.tga"},
      {kLightFakeSpot, "lights\\default_fake_spot_falloff.tga", "lights\\default_fake_spot.tga"},
  };
  for (const SCase& k : cases) {
    CBasicLightInfo light;
    light.lightType = k.type;
    light.setDefaultTextures();
    // These stop the test on null, because the name checks below read through both pointers.
    ASSERT_NE(light.falloffTexture, nullptr);
    ASSERT_NE(light.lightTexture, nullptr);
    EXPECT_STREQ(light.falloffTexture->name, k.falloff) << k.type;
    EXPECT_STREQ(light.lightTexture->name, k.light) << k.type;
  }
  // The defaults are records of their own, not slots of the table.
  EXPECT_EQ(lightTextureSlot(0)->name[0], 0);
}

TEST(LightInfoTest, CopiesOwnTheirExtraTexture) {
  CBasicLightInfo::clearTextureSlots();
  CBasicLightInfo a = makeLight(kLightSpot, CVector(1, 2, 3), CVector(4, 4, 8));
  std::snprintf(a.name, sizeof(a.name), "lamp");
  a.setExtraTexture("lights\\gobo.tga");
  a.setLightTexture("lights\\beam.tga");
  a.id = 9;
  // Allocated on the heap so that it can be destroyed partway through the test while a is still
  // alive.
  CBasicLightInfo* b = new CBasicLightInfo;
  // Gives the target a texture of its own, so the assignment has to replace an existing one and
  // not just fill a null pointer.
  b->setExtraTexture("lights\\old.tga");
  *b = a;
  ASSERT_NE(b->extraTexture, nullptr);
  EXPECT_NE(b->extraTexture, a.extraTexture);
  EXPECT_STREQ(b->extraTexture->name, "lights\\gobo.tga");
  EXPECT_EQ(b->lightTexture, a.lightTexture);  // slots are shared
  EXPECT_STREQ(b->name, "lamp");
  EXPECT_EQ(b->id, 9u);
  EXPECT_EQ(b->worldBounds.max, a.worldBounds.max);
  EXPECT_EQ(std::memcmp(b->worldToLight, a.worldToLight, sizeof(a.worldToLight)), 0);
  delete b;
  // Still readable after b's destructor has freed its copy, which would not hold if the two lights
  // shared one record.
  EXPECT_STREQ(a.extraTexture->name, "lights\\gobo.tga");
  CBasicLightInfo c(a);
  a.clearTextures();
  EXPECT_EQ(a.extraTexture, nullptr);
  ASSERT_NE(c.extraTexture, nullptr);
  EXPECT_STREQ(c.extraTexture->name, "lights\\gobo.tga");
  STextureRef* own = c.extraTexture;
  const CBasicLightInfo& alias = c;
  // Self-assignment through another name. Freeing the texture before copying would destroy the
  // very record to be copied, so the pointer has to stay the same.
  c = alias;
  EXPECT_EQ(c.extraTexture, own);
  CBasicLightInfo::clearTextureSlots();
}
