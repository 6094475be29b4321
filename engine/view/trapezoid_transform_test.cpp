// The trapezoidal shadow-map transform: the trapezoid holds every support
// point with its margins, its top and base touch the extremes, the transform
// takes it onto the square, and the special cases (short top edge, light
// along the view axis, view outside the set, negative distances) behave.

#include "view/trapezoid_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/mini3d.h"
#include "world/light_info.h"
#include "world/portal_set.h"

namespace {

// Divides by the length, so the vector must not be zero; a zero one would give non-finite
// components.
CVector unitVector(const CVector& v) { return v * (1.0f / v.length()); }

// A parallel light of the given width shining along dir from above the scene.
CBasicLightInfo makeLight(const CVector& dir, float width) {
  // Builds a right-handed frame around the light's direction: z points along the light, x is
  // perpendicular to z and the helper axis, and y completes the set. The caller's dir need not be
  // unit length.
  CBasicLightInfo light;
  light.lightType = kLightParallel;
  const CVector z = unitVector(dir);
  // The helper must not be nearly parallel to z, or the cross product below shrinks towards zero.
  // For dir (0.3, -1, 0.2) z.y is about -0.94, so world X is used; for (0, -1, 0.6) it is about
  // -0.86 and world Y serves.
  const CVector helper = std::fabs(z.y) < 0.9f ? CVector(0, 1, 0) : CVector(1, 0, 0);
  const CVector x = unitVector(helper.crossProduct(z));
  const CVector y = z.crossProduct(x);
  CMatrix axes;
  for (int32_t r = 0; r < 3; ++r) {
    // Each axis fills one column, with the row picking the world component. Indexing from the
    // address of x relies on x, y and z lying next to each other in CVector.
    axes.m[r][0] = (&x.x)[r];
    axes.m[r][1] = (&y.x)[r];
    axes.m[r][2] = (&z.x)[r];
  }
  // Moves the centre 400 units from the world origin against the light's direction, half of the
  // 800 depth set below.
  light.center = z * -400.0f;
  light.size = CVector(width, width, 800.0f);
  light.nearClip = 1.0f;
  // Comes after centre, size and near clip are set, because the fit needs the light's matrix and
  // projection to be current.
  light.computeWorldToLightMatrix(&axes);
  return light;
}

// Right is world up crossed with forward, so forward must not be exactly vertical. A nearly
// vertical (0, -1, 0.03) still works: the cross product is a short vector along +X, which
// normalising makes (1, 0, 0).
STrapezoidCamera makeCamera(const CVector& eye, const CVector& forward) {
  STrapezoidCamera camera;
  camera.position = eye;
  camera.forward = unitVector(forward);
  camera.right = unitVector(CVector(0, 1, 0).crossProduct(camera.forward));
  camera.up = camera.forward.crossProduct(camera.right);
  camera.nearClip = 1.0f;
  camera.farClip = 150.0f;
  return camera;
}

const CBoundingBox kScene(CVector(-200, -10, -200), CVector(200, 60, 200));

float dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }

// The clip-plane point (x, y) through a row-vector shadowTransform, divided.
void applyTransform(const float* m, const float* p, float out[2]) {
  // With the layout the header gives, z feeds only the third output, so 0 here does not affect the
  // x, y and w results that are used.
  const float in[4] = {p[0], p[1], 0.0f, 1.0f};
  float r[4];
  for (int32_t j = 0; j < 4; ++j) {
    r[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
  }
  out[0] = r[0] / r[3];
  out[1] = r[1] / r[3];
}

class TrapezoidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBounds = gPortalSet->bounds;
    g_trapezoidDebug = 0;
    g_trapezoidShowCorners = 0;
  }
  void TearDown() override {
    gPortalSet->bounds = savedBounds;
    g_trapezoidDebug = 0;
    g_trapezoidShowCorners = 0;
    // The installed function is global state. Left in place, it would break the check that a light
    // record yields the identity before installation, if that test ran later in the same process.
    CBasicLightInfo::trapezoidTransformFunction = nullptr;
  }
  // Puts the camera on the drawing layer.
  static void setLayerCamera(const STrapezoidCamera& camera) {
    const float eye[3] = {camera.position.x, camera.position.y, camera.position.z};
    CMini3D::setCameraPosition(eye);
    // Rows are world x, y, z and columns are right, up, forward, the same axis-per-column layout
    // as in makeLight.
    const float r[9] = {camera.right.x, camera.up.x, camera.forward.x,
                        camera.right.y, camera.up.y, camera.forward.y,
                        camera.right.z, camera.up.z, camera.forward.z};
    CMini3D::setViewMatrix(r);
    CMini3D::setClipPlanes(camera.nearClip, camera.farClip);
  }
  CBoundingBox savedBounds;
};

struct STrapezoidCase {
  CVector lightDir;
  float lightWidth;
  CVector eye;
  CVector forward;
};

// Every eye lies inside kScene, so the view volume meets the box and the fallback must not
// trigger. The directions also take both helper choices in makeLight: the first and fourth use
// world X, the others world Y.
const STrapezoidCase kCases[] = {
    {CVector(0.3f, -1.0f, 0.2f), 400.0f, CVector(0, 10, -50), CVector(0, 0, 1)},
    {CVector(0.0f, -1.0f, 0.6f), 300.0f, CVector(20, 5, 0), CVector(1, -0.2f, 0.3f)},
    {CVector(-0.7f, -0.5f, 0.0f), 500.0f, CVector(-30, 30, 40), CVector(-0.2f, -0.4f, -1)},
    {CVector(0.1f, -1.0f, -0.1f), 80.0f, CVector(0, 20, 0), CVector(0.5f, -0.1f, 0.5f)},
    {CVector(1.0f, -0.3f, 1.0f), 600.0f, CVector(100, 2, 100), CVector(-1, 0, -1)},
};

TEST_F(TrapezoidTest, TrapezoidHoldsEverySupportPointAndMapsOntoTheSquare) {
  for (const STrapezoidCase& c : kCases) {
    // The five widths differ, so the width alone identifies the failing case.
    SCOPED_TRACE(c.lightWidth);
    const CBasicLightInfo light = makeLight(c.lightDir, c.lightWidth);
    STrapezoidFit fit;
    fitTrapezoid(light, makeCamera(c.eye, c.forward), kScene, 1.0f, 150.0f, &fit);
    ASSERT_GT(fit.supportCount, 3);
    ASSERT_FALSE(fit.usedFallbackBox);
    float lowest = 1e30f, highest = -1e30f;
    for (int32_t i = 0; i < fit.supportCount; ++i) {
      const float* p = fit.support[i];
      // The 0.01 is kTrapezoidSideMargin: points must stay that far inside the line, not merely on
      // the inner side. The 1e-5 allows for rounding.
      EXPECT_LE(dot2(fit.side1, p), fit.sideDistance1 - 0.01f + 1e-5f);
      EXPECT_LE(dot2(fit.side2, p), fit.sideDistance2 - 0.01f + 1e-5f);
      lowest = std::fmin(lowest, dot2(fit.centre, p));
      highest = std::fmax(highest, dot2(fit.centre, p));
    }
    // The top and base lines carry no margin; they pass through the nearest and farthest support
    // points along the centre direction.
    EXPECT_FLOAT_EQ(lowest, fit.top);
    EXPECT_FLOAT_EQ(highest, fit.base);
    // Base corners on their side lines and the base line; top corners on the
    // top line.
    EXPECT_NEAR(dot2(fit.side1, fit.corners[2]), fit.sideDistance1, 1e-4f);
    EXPECT_NEAR(dot2(fit.side2, fit.corners[3]), fit.sideDistance2, 1e-4f);
    // The top corners are checked against the top line only, since widening a short top edge moves
    // them off the side lines.
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(dot2(fit.centre, fit.corners[k]), fit.top, 1e-4f);
      EXPECT_NEAR(dot2(fit.centre, fit.corners[2 + k]), fit.base, 1e-4f);
    }
    EXPECT_LT(fit.slope1, 0.0f);
    EXPECT_GE(fit.slope1, -1.0f);
    EXPECT_GT(fit.slope2, 0.0f);
    EXPECT_LE(fit.slope2, 1.0f);
    const float topX = fit.corners[1][0] - fit.corners[0][0];
    const float topY = fit.corners[1][1] - fit.corners[0][1];
    EXPECT_GE(std::sqrt(topX * topX + topY * topY), 0.15f - 1e-5f);

    // Through the stored transform: top corners at y = +1, base at y = -1,
    // every support point inside the square.
    CBasicLightInfo lit = light;
    STrapezoidCamera camera = makeCamera(c.eye, c.forward);
    setLayerCamera(camera);
    // computeTrapezoidTransform reads the camera from the drawing layer and the box from the
    // portal set. Both must match the arguments of the direct fit above, or its corners would
    // belong to another trapezoid.
    gPortalSet->bounds = kScene;
    computeTrapezoidTransform(lit, 1.0f, 150.0f);
    // In corner order T1, T2, B1, B2. The stored transform negates r1 and r2, so T1 arriving at
    // (1, 1) means r1/r3 and r2/r3 are both -1.
    const float expected[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int32_t k = 0; k < 4; ++k) {
      float out[2];
      applyTransform(lit.shadowTransform, fit.corners[k], out);
      EXPECT_NEAR(out[0], expected[k][0], 1e-3f);
      EXPECT_NEAR(out[1], expected[k][1], 1e-3f);
    }
    for (int32_t i = 0; i < fit.supportCount; ++i) {
      float out[2];
      applyTransform(lit.shadowTransform, fit.support[i], out);
      EXPECT_LE(std::fabs(out[0]), 1.0f + 1e-3f);
      EXPECT_LE(std::fabs(out[1]), 1.0f + 1e-3f);
    }
  }
}

TEST_F(TrapezoidTest, ShortTopEdgeBecomesMinimumAboutItsMidpoint) {
  // A wide light makes the near end of the view a speck in the light's plane.
  const CBasicLightInfo light = makeLight(CVector(0.3f, -1.0f, 0.2f), 4000.0f);
  STrapezoidFit fit;
  fitTrapezoid(light, makeCamera(CVector(0, 10, -50), CVector(0, 0, 1)), kScene, 1.0f, 150.0f,
               &fit);
  // The top corners as the side lines alone would put them.
  auto meet = [](const float* a, float ha, const float* b, float hb, float out[2]) {
    // Cramer's rule for a . p = ha and b . p = hb; the lines must not be parallel, or det is zero.
    // With a = (1, 0), ha = 2, b = (0, 1), hb = 3, det is 1 and the point is (2, 3).
    const float det = a[0] * b[1] - a[1] * b[0];
    out[0] = (ha * b[1] - a[1] * hb) / det;
    out[1] = (a[0] * hb - ha * b[0]) / det;
  };
  float t1[2], t2[2];
  meet(fit.side1, fit.sideDistance1, fit.centre, fit.top, t1);
  meet(fit.side2, fit.sideDistance2, fit.centre, fit.top, t2);
  const float rawLength = std::hypot(t2[0] - t1[0], t2[1] - t1[1]);
  // Confirms that this setup really yields an edge below the minimum; otherwise the checks below
  // would not exercise the widening.
  ASSERT_LT(rawLength, 0.15f);
  EXPECT_NEAR(std::hypot(fit.corners[1][0] - fit.corners[0][0],
                         fit.corners[1][1] - fit.corners[0][1]),
              0.15f, 1e-5f);
  // Equal coordinate sums mean equal midpoints, so the edge grew by the same amount at both ends.
  EXPECT_NEAR(fit.corners[0][0] + fit.corners[1][0], t1[0] + t2[0], 1e-5f);
  EXPECT_NEAR(fit.corners[0][1] + fit.corners[1][1], t1[1] + t2[1], 1e-5f);
}

TEST_F(TrapezoidTest, LightAlongTheViewAxisGetsTheNarrowSlopes) {
  const CBasicLightInfo light = makeLight(CVector(0.05f, -1.0f, 0.0f), 400.0f);
  STrapezoidFit fit;
  fitTrapezoid(light, makeCamera(CVector(0, 40, 0), CVector(0, -1, 0.03f)), kScene, 1.0f, 150.0f,
               &fit);
  // Both directions point almost straight down, and the slopes are then fixed values of equal size
  // rather than ones fitted to the support points.
  EXPECT_FLOAT_EQ(fit.slope1, -0.01f);
  EXPECT_FLOAT_EQ(fit.slope2, 0.01f);
}

TEST_F(TrapezoidTest, ViewOutsideTheSceneFallsBackToTheBoxAroundTheEye) {
  const CBasicLightInfo light = makeLight(CVector(0.3f, -1.0f, 0.2f), 400.0f);
  // The scene ends at 200 in x and z, and the camera looks further away from it, so no part of the
  // view volume can reach the box.
  const CVector eye(1000, 10, 1000);
  STrapezoidFit fit;
  fitTrapezoid(light, makeCamera(eye, CVector(1, 0, 1)), kScene, 1.0f, 150.0f, &fit);
  ASSERT_TRUE(fit.usedFallbackBox);
  ASSERT_EQ(fit.supportCount, 8);
  // Each support point is the projection of one corner of the +-2 box.
  for (int32_t i = 0; i < fit.supportCount; ++i) {
    float best = 1e30f;
    for (int32_t k = 0; k < 8; ++k) {
      // The three low bits of k choose the signs of x, y and z; k = 5 gives (+2, -2, +2).
      const CVector corner = eye + CVector((k & 1) ? 2.0f : -2.0f, (k & 2) ? 2.0f : -2.0f,
                                           (k & 4) ? 2.0f : -2.0f);
      float p[2];
      projectToLightClip(light, corner, p);
      // Taking the nearest of the eight corners keeps the check independent of the order in which
      // the fit lists them.
      best = std::fmin(best, std::hypot(p[0] - fit.support[i][0], p[1] - fit.support[i][1]));
    }
    EXPECT_LT(best, 1e-5f);
  }
}

TEST_F(TrapezoidTest, NegativeDistancesTakeTheCamerasClipsAndTheLightRecordRunsIt) {
  const STrapezoidCamera camera = makeCamera(CVector(0, 10, -50), CVector(0.2f, -0.1f, 1));
  setLayerCamera(camera);
  gPortalSet->bounds = kScene;
  CBasicLightInfo given = makeLight(CVector(0.3f, -1.0f, 0.2f), 400.0f);
  CBasicLightInfo defaulted = given;
  computeTrapezoidTransform(given, 1.0f, 150.0f);
  // Only the sign matters: -1 and -5 stand for the layer camera's clips, 1 and 150. These equal
  // the explicit distances above, so the results can be compared byte for byte.
  computeTrapezoidTransform(defaulted, -1.0f, -5.0f);
  EXPECT_EQ(0, std::memcmp(given.shadowTransform, defaulted.shadowTransform,
                           sizeof(given.shadowTransform)));

  // The light record's own operation: identity until the views install the
  // computation, then the same transform.
  CBasicLightInfo record = makeLight(CVector(0.3f, -1.0f, 0.2f), 400.0f);
  record.computeTrapezoidTransform(1.0f, 150.0f);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(record.shadowTransform, identity, sizeof(identity)));
  installTrapezoidTransform();
  record.computeTrapezoidTransform(1.0f, 150.0f);
  EXPECT_EQ(0, std::memcmp(given.shadowTransform, record.shadowTransform,
                           sizeof(given.shadowTransform)));
}

TEST_F(TrapezoidTest, DebugSwitchesRecordProjectedFacesAndCorners) {
  const STrapezoidCamera camera = makeCamera(CVector(0, 10, -50), CVector(0, 0, 1));
  setLayerCamera(camera);
  gPortalSet->bounds = kScene;
  CBasicLightInfo light = makeLight(CVector(0.3f, -1.0f, 0.2f), 400.0f);
  // Cleared first so that the comparison below can tell whether the corners were written.
  std::memset(light.trapezoidCorners, 0, sizeof(light.trapezoidCorners));
  g_trapezoidDebug = 1;
  computeTrapezoidTransform(light, 1.0f, 150.0f);
  ASSERT_GE(g_trapezoidDebugFaces.faceCount, 6);
  for (int32_t f = 0; f < g_trapezoidDebugFaces.faceCount; ++f) {
    ASSERT_GE(g_trapezoidDebugFaces.vertexCount[f], 3);
    EXPECT_EQ(g_trapezoidDebugFaces.vertices[f][0][2], 1.0f);
  }
  const float zero[4][3] = {};
  EXPECT_EQ(0, std::memcmp(light.trapezoidCorners, zero, sizeof(zero)));  // corners need both

  // g_trapezoidDebug is still on from above, so both switches are now set.
  g_trapezoidShowCorners = 1;
  computeTrapezoidTransform(light, 1.0f, 150.0f);
  STrapezoidFit fit;
  // Repeats the fit with the same light, camera, box and distances to obtain reference corners.
  fitTrapezoid(light, camera, kScene, 1.0f, 150.0f, &fit);
  const int32_t order[4] = {3, 2, 0, 1};  // B2, B1, T1, T2
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(light.trapezoidCorners[i][0], fit.corners[order[i]][0]);
    EXPECT_FLOAT_EQ(light.trapezoidCorners[i][1], fit.corners[order[i]][1]);
  }
}

}  // namespace
