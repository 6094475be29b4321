/*
 * Checks the camera arithmetic of a portal view against hand-worked values and against itself.
 * Points go through projectPoint and back through unproject, and unprojected pixels then serve as
 * the probes for the rectangle planes and the view volumes, so a fault in unproject can show up in
 * several tests. Random cameras come from generators with fixed seeds, which makes each run repeat
 * the same cases. The last test sends a camera from the drawing layer into a view and back, and
 * compares the drawing layer's state before and after.
 */
#include "world/portal_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "base/math/matrix.h"
#include "render/mini3d_test_util.h"
#include "base/math/math_test_util.h"
#include "world/world_test_util.h"

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Near is fixed at 1 and the viewport at 640 x 480, so the screen centre is (320, 240) and the
// expected numbers below rely on that. The view lives on the heap because its room and doorway
// tables make it large.
std::unique_ptr<SPortalView> makeView(int32_t kind, const CVector& eye, const float* orientation,
                                      float scale = 1.0f, float farDist = 100.0f) {
  auto view = std::make_unique<SPortalView>();
  view->setProjection(kind, scale, scale, 1.0f, farDist);
  view->setTransform(eye, orientation);
  view->setViewport(0.0f, 0.0f, 640.0f, 480.0f);
  view->resetClipRect();
  return view;
}

// The generator is taken by reference, so each call advances it and gives another orientation. The
// first angle stays within 1.5, just short of a quarter turn (about 1.571).
void randomOrientation(std::mt19937& rng, float out[9]) {
  CMatrix m;
  m.setEulerAngles(CEulerAngles(randomFloat(rng, -1.5f, 1.5f), randomFloat(rng, -3, 3),
                                randomFloat(rng, -1, 1)));
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) out[r * 3 + c] = m.m[r][c];
}

// Face normals point outward, so a positive difference is the distance by which q lies outside
// that face. A polyhedron without faces would accept every point, which is why the callers assert
// polyhedronValid first.
bool insideAll(const CConvexPolyhedron& p, const CVector& q, float tolerance) {
  for (const SPolyFace* f = p.faces; f != nullptr; f = f->next) {
    if (f->normal.dot(q) - f->distance > tolerance) return false;
  }
  return true;
}

}  // namespace

TEST(PortalView, OutcodesAndScreenPoints) {
  // Eye at the origin looking down +z, scale 1, near 1, far 100: clip x = x,
  // y = y, w = z, clip z = (z - 1) 100 / 99.
  auto view = makeView(0, CVector(0, 0, 0), kIdentity);
  struct Case {
    CVector p;
    int32_t code;
  };
  // Each code follows from the clip values above. (10, 0, 10) has x equal to w, and the side tests
  // include equality, so it is already out. Depth 0.5 gives z = -0.5 * 100 / 99, below 0, hence
  // 16; depth 200 gives z = 199 * 100 / 99 = 201.01, above w = 200, hence 32.
  const Case cases[] = {
      {CVector(0, 0, 10), 0},     {CVector(20, 0, 10), 1},   {CVector(-20, 0, 10), 2},
      {CVector(0, 20, 10), 4},    {CVector(0, -20, 10), 8},  {CVector(20, 20, 10), 5},
      {CVector(10, 0, 10), 1},    {CVector(0, 0, 0.5f), 16}, {CVector(0, 0, 200), 32},
      {CVector(-300, -300, 200), 2 | 8 | 32},
  };
  for (const Case& c : cases) {
    CVector screen;
    EXPECT_EQ(view->projectPoint(c.p, &screen), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
  CVector screen;
  ASSERT_EQ(view->projectPoint(CVector(5, -2.5f, 10), &screen), 0);
  EXPECT_NEAR(screen.x, 480.0f, 1e-4f);  // 320 + 0.5 x 320
  EXPECT_NEAR(screen.y, 300.0f, 1e-4f);  // 240 + (-0.25) x (-240)

  // Behind the eye: w <= 0 gives the side bits against -w, bit 16 and the
  // sign bit, and leaves the screen point alone.
  screen.set(-7, -7, -7);
  // Here w = -5, and x = 0 is both >= -5 and <= 5, so opposite side bits are set together; the
  // same holds for y.
  const int32_t behind = view->projectPoint(CVector(0, 0, -5), &screen);
  EXPECT_LT(behind, 0);
  EXPECT_EQ(static_cast<uint32_t>(behind), 0x80000000u | 16u | 1u | 2u | 4u | 8u);
  EXPECT_EQ(screen, CVector(-7, -7, -7));
  // With w = -1, x = 30 and y = 5 pass only the >= w tests, leaving bits 1 and 4.
  const int32_t side = view->projectPoint(CVector(30, 5, -1), &screen);
  EXPECT_EQ(static_cast<uint32_t>(side), 0x80000000u | 16u | 1u | 4u);
  // At the eye itself w is exactly 0, which counts as behind and meets all four side tests with
  // equality.
  EXPECT_EQ(static_cast<uint32_t>(view->projectPoint(CVector(0, 0, 0), &screen)),
            0x80000000u | 16u | 1u | 2u | 4u | 8u);
}

TEST(PortalView, UnprojectInvertsProjectPoint) {
  std::mt19937 rng(5);
  for (int32_t kind : {0, 1}) {
    for (int32_t i = 0; i < 200; ++i) {
      float o[9];
      randomOrientation(rng, o);
      const CVector eye(randomFloat(rng, -50, 50), randomFloat(rng, -50, 50),
                        randomFloat(rng, -50, 50));
      // The small orthographic scale makes the view 1 / 0.02 = 50 feet wide to each side, so the
      // offsets of up to 30 feet below stay on screen.
      auto view = makeView(kind, eye, o, kind == 1 ? 0.02f : 1.3f, 500.0f);
      const CVector forward(o[2], o[5], o[8]);
      const CVector right(o[0], o[3], o[6]);
      const CVector up(o[1], o[4], o[7]);
      const float depth = randomFloat(rng, 2, 400);
      // Right and up are perpendicular to forward, so the sideways offsets leave the view depth at
      // exactly the value later handed to unproject, up to rounding.
      const CVector p = eye + forward * depth + right * randomFloat(rng, -30, 30) +
                        up * randomFloat(rng, -30, 30);
      CVector screen;
      // Only a negative code, meaning w <= 0, would leave the screen point unwritten. Side bits
      // are allowed: at depth 2 an offset of 30 feet is far off a perspective screen and must
      // still convert back.
      ASSERT_GE(view->projectPoint(p, &screen), 0);
      const CVector back = view->unproject(screen.x, screen.y, depth);
      // The tolerance grows with depth because a fixed rounding error in pixels covers more feet
      // further away.
      EXPECT_TRUE(vectorNear(back, p, 2e-3f * (1.0f + depth))) << kind;
    }
  }
}

TEST(PortalView, ViewDirectionsAndPlanesFollowTheCamera) {
  const CVector eye(3, 4, 5);
  auto view = makeView(0, eye, kIdentity, 2.0f);
  EXPECT_EQ(view->nearNormal, CVector(0, 0, -1));
  EXPECT_FLOAT_EQ(view->nearD, -(5.0f + 1.0f));
  EXPECT_EQ(view->farNormal, CVector(0, 0, 1));
  EXPECT_FLOAT_EQ(view->farD, 5.0f + 100.0f);
  // A view direction (x, y, z) is x / scale right, y / scale up, z forward.
  EXPECT_TRUE(vectorNear(view->viewDirectionToWorld(CVector(2, 4, 7)), CVector(1, 2, 7)));
  EXPECT_FLOAT_EQ(view->halfWidth, 320.0f);
  EXPECT_FLOAT_EQ(view->negHalfHeight, -240.0f);
}

TEST(PortalView, TheNearRectanglesLowestCornerForAnyOrientation) {
  // Against the corners found by unprojecting the viewport's corners at the
  // near distance (1), for random orientations and unequal scales.
  std::mt19937 rng(41);
  for (int32_t i = 0; i < 50; ++i) {
    float orientation[9];
    randomOrientation(rng, orientation);
    auto view = std::make_unique<SPortalView>();
    // Different x and y scales make a mix-up of the two visible in the result.
    view->setProjection(0, 1.5f, 2.0f, 1.0f, 100.0f);
    view->setTransform(CVector(3, 7, -2), orientation);
    view->setViewport(0.0f, 0.0f, 640.0f, 480.0f);
    float lowest = 1e9f;
    for (const float x : {0.0f, 640.0f}) {
      for (const float y : {0.0f, 480.0f}) lowest = std::min(lowest, view->unproject(x, y, 1.0f).y);
    }
    EXPECT_NEAR(view->nearRectangleLowest(), lowest, 1e-4f) << i;
  }
  // Level, looking along +z: half a near distance below the eye at scale 2.
  EXPECT_FLOAT_EQ(makeView(0, CVector(0, 10, 0), kIdentity, 2.0f)->nearRectangleLowest(), 9.5f);
  EXPECT_EQ(makeView(1, CVector(0, 10, 0), kIdentity)->nearRectangleLowest(), -std::numeric_limits<float>::infinity());
}

TEST(PortalView, RectanglePlanesPointInwardForBothProjections) {
  std::mt19937 rng(9);
  const float rect[4] = {100, 50, 300, 400};
  for (int32_t kind : {0, 1}) {
    float o[9];
    randomOrientation(rng, o);
    // At scale 0.05 the orthographic view reaches 20 feet to each side; the perspective one uses
    // scale 1.
    auto view = makeView(kind, CVector(10, -20, 30), o, kind == 1 ? 0.05f : 1.0f, 300.0f);
    CVector normals[4];
    float distances[4];
    view->computeRectPlanes(rect[0], rect[1], rect[2], rect[3], normals, distances);
    for (int32_t i = 0; i < 300; ++i) {
      const float depth = randomFloat(rng, 1, 300);
      // Staying one pixel inside the rectangle keeps samples off the planes themselves, where
      // rounding would decide the sign.
      const CVector in = view->unproject(randomFloat(rng, rect[0] + 1, rect[2] - 1),
                                         randomFloat(rng, rect[1] + 1, rect[3] - 1), depth);
      for (int32_t k = 0; k < 4; ++k) {
        EXPECT_GE(normals[k].dot(in) - distances[k], -1e-3f * (1 + depth)) << kind << " " << k;
      }
      // Just past each edge, only that edge's plane rejects.
      const float past[4][2] = {{rect[0] - 5, 200}, {200, rect[1] - 5}, {rect[2] + 5, 200},
                                {200, rect[3] + 5}};
      // The fixed coordinate 200 lies within both 100..300 and 50..400, so each point leaves the
      // rectangle across one edge only. Five pixels are enough to demand a strictly negative
      // result without a tolerance.
      for (int32_t k = 0; k < 4; ++k) {
        const CVector out = view->unproject(past[k][0], past[k][1], depth);
        EXPECT_LT(normals[k].dot(out) - distances[k], 0.0f) << kind << " " << k;
      }
    }
  }
  // By hand, identity camera at the origin: the left edge x = 100 is the
  // ray direction x / z = (100 - 320) / 320, so its inward normal is
  // (1, 0, 0.6875) normalised, through the eye.
  auto view = makeView(0, CVector(0, 0, 0), kIdentity);
  CVector normals[4];
  float distances[4];
  view->computeRectPlanes(100, 50, 300, 400, normals, distances);
  CVector left(1, 0, 0.6875f);
  left.normalize();
  EXPECT_TRUE(vectorNear(normals[0], left, 1e-5f));
  // The plane passes through the eye, here the origin, so its distance is zero.
  EXPECT_NEAR(distances[0], 0.0f, 1e-4f);
}

TEST(PortalView, TheThreeViewVolumeShapes) {
  std::mt19937 rng(13);
  float o[9];
  randomOrientation(rng, o);
  const CVector eye(1, 2, 3);
  const CVector forward(o[2], o[5], o[8]);
  // At scale 1 and far 200 the perspective far face reaches 200 feet to each side; the
  // orthographic box reaches 1 / 0.05 = 20.
  auto persp = makeView(0, eye, o, 1.0f, 200.0f);
  auto ortho = makeView(1, eye, o, 0.05f, 200.0f);

  CConvexPolyhedron pyramid;
  persp->buildFullViewVolume(pyramid, false);
  ASSERT_TRUE(polyhedronValid(pyramid, 1e-3f));
  // Four sides meeting at the eye plus the far face; the other two shapes add a near face.
  EXPECT_EQ(pyramid.countFaces(), 5);
  CConvexPolyhedron capped;
  persp->buildFullViewVolume(capped, true);
  ASSERT_TRUE(polyhedronValid(capped, 1e-3f));
  EXPECT_EQ(capped.countFaces(), 6);
  CConvexPolyhedron box;
  ortho->buildFullViewVolume(box, false);
  ASSERT_TRUE(polyhedronValid(box, 1e-3f));
  EXPECT_EQ(box.countFaces(), 6);

  for (int32_t i = 0; i < 200; ++i) {
    const float sx = randomFloat(rng, 1, 639);
    const float sy = randomFloat(rng, 1, 479);
    const float depth = randomFloat(rng, 1.01f, 199);
    // The pyramid holds the whole frustum and what lies before the near plane.
    EXPECT_TRUE(insideAll(pyramid, persp->unproject(sx, sy, depth), 0.05f));
    EXPECT_TRUE(insideAll(pyramid, persp->unproject(sx, sy, 0.3f), 0.05f));
    EXPECT_TRUE(insideAll(capped, persp->unproject(sx, sy, depth), 0.05f));
    EXPECT_TRUE(insideAll(box, ortho->unproject(sx, sy, depth), 0.05f));
  }
  // The capped volume stops at the near plane; its near face is as wide as
  // its far face.
  EXPECT_FALSE(insideAll(capped, eye + forward * 0.5f, 0.0f));
  // Counts the corners of the near face by position, since the order of the vertex list is not
  // relied on.
  int32_t wideNear = 0;
  for (const SPolyVertex* v = capped.vertices; v != nullptr; v = v->next) {
    const CVector rel = v->position - eye;
    const float lateral = (rel - forward * rel.dot(forward)).length();
    // A near corner has depth 1 and lies 200 to the side and 200 up or down, so its distance from
    // the view axis is 200 * sqrt(2), about 282.8. A true frustum corner would be at only sqrt(2).
    if (std::fabs(rel.dot(forward) - 1.0f) < 1e-3f && std::fabs(lateral - 200.0f * std::sqrt(2.0f)) < 0.05f)
      ++wideNear;
  }
  EXPECT_EQ(wideNear, 4);
  // The orthographic box spans 1 / scale = 20 feet either side.
  EXPECT_TRUE(insideAll(box, eye + forward * 100.0f + CVector(o[0], o[3], o[6]) * 19.9f, 1e-3f));
  EXPECT_FALSE(insideAll(box, eye + forward * 100.0f + CVector(o[0], o[3], o[6]) * 20.1f, 1e-3f));

  // The clipped volume is the clip rectangle's hexahedron between near and far.
  persp->setClipRect(100, 100, 200, 300);
  CConvexPolyhedron clipped;
  persp->buildClippedViewVolume(clipped);
  ASSERT_TRUE(polyhedronValid(clipped, 1e-3f));
  EXPECT_TRUE(insideAll(clipped, persp->unproject(150, 200, 50), 1e-3f));
  // Pixel x = 250 is past the clip rectangle's right edge at 200 but still on the viewport, so
  // this fails if the volume uses the viewport instead.
  EXPECT_FALSE(insideAll(clipped, persp->unproject(250, 200, 50), 1e-3f));
}

class PortalViewCamera : public CMini3DTest {};

TEST_F(PortalViewCamera, ApplyToRendererAfterSetupCameraHandsTheSameCameraBack) {
  startGraphics();
  std::mt19937 rng(3);
  float o[9];
  randomOrientation(rng, o);
  // These values and the ones below are exactly representable as floats, and so are the sums
  // formed from them, such as 10 + 320 = 330. That lets the checks demand equality instead of a
  // tolerance.
  const float position[3] = {12.5f, -3.0f, 40.25f};
  CMini3D::setViewport(10, 20, 330, 260);
  CMini3D::setOrthographic(1);
  CMini3D::setProjectionScale(1.25f, 1.75f);
  CMini3D::setClipPlanes(0.5f, 900.0f);
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(o);
  // A copy, not a reference, because the calls below overwrite the global state.
  const SMini3DState before = g_mini3d;

  auto view = std::make_unique<SPortalView>();
  view->setupCamera();
  EXPECT_EQ(view->projectionKind, 1);
  EXPECT_EQ(view->scaleX, 1.25f);
  EXPECT_EQ(view->scaleY, 1.75f);
  EXPECT_EQ(view->nearDistance, 0.5f);
  EXPECT_EQ(view->farDistance, 900.0f);
  EXPECT_EQ(view->eye, CVector(12.5f, -3.0f, 40.25f));
  EXPECT_EQ(view->viewportX0, 10.0f);
  EXPECT_EQ(view->viewportY1, 260.0f);
  EXPECT_EQ(view->centreX, 170.0f);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(view->orientation[i], o[i]);

  // Another camera in between, then the view's back.
  const float origin[3] = {0, 0, 0};
  // Each setting differs from the first camera's, so one that applyToRenderer failed to hand back
  // would be caught below.
  CMini3D::setViewport(0, 0, 640, 480);
  CMini3D::setOrthographic(0);
  CMini3D::setProjectionScale(1, 1);
  CMini3D::setClipPlanes(1, 1600);
  CMini3D::setCameraPosition(origin);
  CMini3D::setViewMatrix(kIdentity);
  view->applyToRenderer();

  const SMini3DState& after = g_mini3d;
  EXPECT_EQ(after.viewportLeft, before.viewportLeft);
  EXPECT_EQ(after.viewportTop, before.viewportTop);
  EXPECT_EQ(after.viewportRight, before.viewportRight);
  EXPECT_EQ(after.viewportBottom, before.viewportBottom);
  EXPECT_EQ(after.orthographic, before.orthographic);
  EXPECT_EQ(after.projScaleX, before.projScaleX);
  EXPECT_EQ(after.projScaleY, before.projScaleY);
  EXPECT_EQ(after.nearClip, before.nearClip);
  EXPECT_EQ(after.farClip, before.farClip);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(after.cameraPosition[i], before.cameraPosition[i]);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(after.viewRotation[i], before.viewRotation[i]);
  // The test sets no matrix entries itself; exact equality here shows that the restored camera
  // also leaves the same bottom matrix.
  for (int32_t i = 0; i < 36; ++i) {
    EXPECT_EQ(after.matrixStack[0].m[i], before.matrixStack[0].m[i]) << i;
  }
}
