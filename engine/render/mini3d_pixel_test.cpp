// Pixel checks of the drawing layer on the OpenGL device (SDL's offscreen
// driver on Mesa, set by CTest): what CMini3D draws lands in the master back
// buffer where the layer's conventions say, and the presented window shows
// exactly the master buffer's share, whatever the frame left on stage 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/core/engine_string.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render/shader_constants.h"
#include "sys/d3d9/gl_device.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// "D3DTLVertex" and "D3DLVertex" records as the polygon lists take them.
struct SScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
struct SViewVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SScreenVertex) == 32 && sizeof(SViewVertex) == 32);

// Pixels as 0x00RRGGBB, top row first; kWidth x kHeight.
int32_t red(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
int32_t green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t blue(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }

class CMini3DPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    ASSERT_EQ(screenWidth, kWidth);
    ASSERT_EQ(screenHeight, kHeight);
    setPresentCapture(true);
  }

  void TearDown() override {
    setPresentCapture(false);
    stopOffscreenDrawing();
  }

  // A scene cleared to black colour and far depth.
  static void begin() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
  }

  // The master back buffer's share of the main window, whatever format the
  // card gave it.
  static SImage readMaster() { return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight); }

  static SImage readPresented() {
    SImage image(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        uint32_t c = 0;
        EXPECT_TRUE(readPresentedPixel(g_mainWindowHandle, x, y, &c)) << x << ", " << y;
        image[static_cast<size_t>(y) * kWidth + x] = c & 0xFFFFFF;
      }
    }
    return image;
  }

  // Ends the scene, presents it and checks that the window shows the master
  // buffer; the master buffer's pixels.
  static SImage finish() {
    CMini3D::endScene();
    const SImage master = readMaster();
    CMini3D::flip();
    const SImage presented = readPresented();
    int32_t differing = 0;
    for (size_t i = 0; i < master.size(); ++i) {
      if (master[i] != presented[i] && ++differing <= 5) {
        ADD_FAILURE() << "presented pixel (" << i % kWidth << ", " << i / kWidth << ") is "
                      << std::hex << presented[i] << ", the master buffer has " << master[i];
      }
    }
    EXPECT_EQ(differing, 0);
    return master;
  }

  static uint32_t at(const SImage &image, int32_t x, int32_t y) {
    return image[static_cast<size_t>(y) * kWidth + x];
  }

  // Screen-space triangles (one colour per vertex) through the indexed list.
  static void screenTriangle(const float (&corners)[3][2], const uint32_t (&colours)[3]) {
    SScreenVertex v[3];
    for (int32_t i = 0; i < 3; ++i) {
      v[i] = {corners[i][0], corners[i][1], 2.0f, 0.5f, colours[i], 0, 0, 0};
    }
    const uint16_t indices[3] = {0, 1, 2};
    CMini3D::polyListIndexed(v, 3, indices, 1);
  }

  // A view-space square (two triangles, both windings kept by the caller's
  // cull mode) at depth z.
  static void viewSquare(float left, float bottom, float right, float top, float z,
                         uint32_t colour) {
    const SViewVertex v[4] = {
        {left, top, z, 0, colour, 0, 0, 0},
        {right, top, z, 0, colour, 0, 0, 0},
        {right, bottom, z, 0, colour, 0, 0, 0},
        {left, bottom, z, 0, colour, 0, 0, 0},
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    CMini3D::polyListColored(v, 4, indices, 2);
  }
};

TEST_F(CMini3DPixelTest, DrawPixelLightsThatPixelOnly) {
  begin();
  CMini3D::setColorARGB(0xFF40C080);
  CMini3D::drawPixel(10, 20);
  const SImage image = finish();
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      ASSERT_EQ(at(image, x, y), x == 10 && y == 20 ? 0x40C080u : 0u) << x << ", " << y;
    }
  }
}

TEST_F(CMini3DPixelTest, RectOutlineIsTwoPixelsWide) {
  begin();
  CMini3D::setColorARGB(0xFFFFFFFF);
  CMini3D::drawRectOutline(0, 0, 9, 9);
  const SImage image = finish();
  const auto edge = [](int32_t i) { return i == 0 || i == 1 || i == 8 || i == 9; };
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool lit = x <= 9 && y <= 9 && (edge(x) || edge(y));
      ASSERT_EQ(at(image, x, y), lit ? 0xFFFFFFu : 0u) << x << ", " << y;
    }
  }
}

// Colours interpolate linearly between the corners: each pixel whose centre
// lies clearly inside has the barycentric mix of the corner colours (pixel
// centres on integer coordinates, the transformed vertices' convention);
// pixels clearly outside stay black.
TEST_F(CMini3DPixelTest, VertexColouredTriangleInterpolatesItsCorners) {
  const float corners[3][2] = {{4, 4}, {52, 4}, {4, 40}};
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  begin();
  screenTriangle(corners, colours);
  const SImage image = finish();
  const float area = (corners[1][0] - corners[0][0]) * (corners[2][1] - corners[0][1]) -
                     (corners[2][0] - corners[0][0]) * (corners[1][1] - corners[0][1]);
  int32_t inside = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      float b[3];
      for (int32_t i = 0; i < 3; ++i) {
        const float *p = corners[(i + 1) % 3];
        const float *q = corners[(i + 2) % 3];
        b[i] = ((q[0] - p[0]) * (static_cast<float>(y) - p[1]) -
                (static_cast<float>(x) - p[0]) * (q[1] - p[1])) /
               area;
      }
      const float margin = 0.05f;  // about two pixels from any edge
      const uint32_t c = at(image, x, y);
      if (b[0] > margin && b[1] > margin && b[2] > margin) {
        ++inside;
        EXPECT_NEAR(red(c), b[0] * 255.0f, 2.0f) << x << ", " << y;
        EXPECT_NEAR(green(c), b[1] * 255.0f, 2.0f) << x << ", " << y;
        EXPECT_NEAR(blue(c), b[2] * 255.0f, 2.0f) << x << ", " << y;
      } else if (b[0] < -margin || b[1] < -margin || b[2] < -margin) {
        EXPECT_EQ(c, 0u) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(inside, 500);
}

// The nearer square wins wherever the two overlap, whichever comes first.
TEST_F(CMini3DPixelTest, DepthTestKeepsTheNearerQuadInBothOrders) {
  for (const bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst ? "near square first" : "far square first");
    begin();
    CMini3D::setCullMode(2);
    ASSERT_EQ(g_mini3d.renderFlags & (kDrawFlagDepthTest | kDrawFlagDepthWrite), 0xC0u);
    // Near: 2 x 2 at depth 5 (the middle fifth of the height); far: larger
    // at depth 10.
    if (nearFirst) {
      viewSquare(-1, -1, 1, 1, 5, 0xFFFF0000);
      viewSquare(-6, -6, 6, 6, 10, 0xFF00FF00);
    } else {
      viewSquare(-6, -6, 6, 6, 10, 0xFF00FF00);
      viewSquare(-1, -1, 1, 1, 5, 0xFFFF0000);
    }
    const SImage image = finish();
    EXPECT_EQ(at(image, kWidth / 2, kHeight / 2), 0xFF0000u);
    EXPECT_EQ(at(image, kWidth / 2 - 1, kHeight / 2 - 1), 0xFF0000u);
    EXPECT_EQ(at(image, kWidth / 2 + 12, kHeight / 2), 0x00FF00u);
    EXPECT_EQ(at(image, 0, 0), 0u);
  }
}

// Source alpha 128 over opaque blue: 128/255 of red and 127/255 of blue.
TEST_F(CMini3DPixelTest, HalfAlphaBlendsWithinOne) {
  begin();
  CMini3D::setColorARGB(0xFF0000FF);
  CMini3D::drawRect(8, 8, 40, 30);
  g_mini3d.blendEnabled = 1;
  CMini3D::setColorARGB(0x80FF0000);
  CMini3D::drawRect(20, 16, 56, 40);
  g_mini3d.blendEnabled = 0;
  const SImage image = finish();
  const uint32_t mixed = at(image, 30, 20);
  EXPECT_NEAR(red(mixed), 255.0 * 128.0 / 255.0, 1.0);
  EXPECT_EQ(green(mixed), 0);
  EXPECT_NEAR(blue(mixed), 255.0 * 127.0 / 255.0, 1.0);
  // Over black the same red is halved; alone, the blue stays.
  EXPECT_NEAR(red(at(image, 50, 36)), 128.0, 1.0);
  EXPECT_EQ(blue(at(image, 50, 36)), 0);
  EXPECT_EQ(at(image, 10, 10), 0x0000FFu);
}

// A texture transform the frame's last drawing left on stage 0 neither
// moves nor scales what the window shows, and is still in place after the
// present.
TEST_F(CMini3DPixelTest, TheWindowShowsTheFrameWhateverTransformStageZeroHas) {
  begin();
  CMini3D::setColorARGB(0xFF40C080);
  CMini3D::drawRect(2, 3, 17, 12);
  // Half size about the middle: the window would show the centre doubled.
  const float halfAboutTheMiddle[8] = {0.5f, 0, 0, 0.25f, 0, 0.5f, 0, 0.25f};
  CMini3D::setTextureTransform(0, halfAboutTheMiddle);
  const SImage image = finish();
  EXPECT_EQ(at(image, 2, 3), 0x40C080u);
  EXPECT_EQ(at(image, 30, 30), 0u);
  float after[8];
  getTextureTransform(0, after);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(after[i], halfAboutTheMiddle[i]) << i;
  }
  CMini3D::setTextureTransform(-1, nullptr);
}

// Mode 0 culls triangles turning anticlockwise on screen, mode 1 clockwise
// ones; the other kind is drawn.
TEST_F(CMini3DPixelTest, CullModesDropOneWinding) {
  struct SCase {
    uint32_t mode;
    bool clockwiseDrawn;
    bool anticlockwiseDrawn;
  };
  const SCase cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
  // Screen y runs downwards: (2,2) -> (28,2) -> (2,40) turns clockwise.
  const float clockwise[3][2] = {{2, 2}, {28, 2}, {2, 40}};
  const float anticlockwise[3][2] = {{34, 2}, {34, 40}, {60, 2}};
  const uint32_t white[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "cull mode " << c.mode);
    begin();
    CMini3D::setCullMode(c.mode);
    screenTriangle(clockwise, white);
    screenTriangle(anticlockwise, white);
    const SImage image = finish();
    EXPECT_EQ(at(image, 8, 8), c.clockwiseDrawn ? 0xFFFFFFu : 0u);
    EXPECT_EQ(at(image, 40, 8), c.anticlockwiseDrawn ? 0xFFFFFFu : 0u);
  }
}

// A square pushed through the matrix stack (turned about two axes, moved
// off centre) covers the pixels whose centres lie inside the outline that
// projectPoint gives for its corners, to within half a pixel.
TEST_F(CMini3DPixelTest, MatrixStackQuadCoversTheProjectedPixels) {
  const float angles[3] = {0.3f, -0.5f, 0.2f};
  const float position[3] = {1.0f, 0.5f, 12.0f};
  const float corners[4][3] = {{-3, -2, 0}, {3, -2, 0}, {3, 2, 0}, {-3, 2, 0}};
  begin();
  CMini3D::setCullMode(2);
  CMini3D::pushAngles(angles, position);
  float screen[4][2];
  for (int32_t i = 0; i < 4; ++i) {
    SProjectedPoint p = {};
    CMini3D::projectPoint(corners[i], &p);
    ASSERT_EQ(p.clipCode, 0u);
    screen[i][0] = p.screenX;
    screen[i][1] = p.screenY;
  }
  SViewVertex v[4];
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = {corners[i][0], corners[i][1], corners[i][2], 0, 0xFFFFFFFF, 0, 0, 0};
  }
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyListColored(v, 4, indices, 2);
  CMini3D::popMatrix();
  const SImage image = finish();
  // Signed distance of a pixel centre to each edge of the outline, positive
  // inside whichever way the outline turns.
  float turn = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    const float *p = screen[i];
    const float *q = screen[(i + 1) % 4];
    turn += p[0] * q[1] - q[0] * p[1];
  }
  int32_t inside = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      const float cy = static_cast<float>(y) + 0.5f;
      float nearest = 1e9f;
      for (int32_t i = 0; i < 4; ++i) {
        const float *p = screen[i];
        const float *q = screen[(i + 1) % 4];
        const float ex = q[0] - p[0];
        const float ey = q[1] - p[1];
        float d = (ex * (cy - p[1]) - ey * (cx - p[0])) / std::sqrt(ex * ex + ey * ey);
        d = turn > 0 ? d : -d;
        nearest = d < nearest ? d : nearest;
      }
      if (nearest > 0.5f) {
        ++inside;
        EXPECT_EQ(at(image, x, y), 0xFFFFFFu) << x << ", " << y;
      } else if (nearest < -0.5f) {
        EXPECT_EQ(at(image, x, y), 0u) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(inside, 100);
}

// A user clip plane is a plane of the world: it cuts a square drawn through
// the matrix stack where it lies in the world, not where the plane would lie
// in the square's own frame (in which both squares straddle it).
TEST_F(CMini3DPixelTest, UserClipPlaneCutsPushedItemsInTheWorld) {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const float below[3] = {-3.0f, -2.0f, 12.0f};  // world y -3 .. -1
  const float above[3] = {3.0f, 2.0f, 12.0f};    // world y 1 .. 3
  begin();
  CMini3D::setCullMode(2);
  CMini3D::setUserClipPlane(0, up, 0.0f);  // keeps y >= 0
  CMini3D::enableUserClipPlane(0, 1);
  const SViewVertex square[4] = {{-1, 1, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                                 {1, 1, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                                 {1, -1, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                                 {-1, -1, 0, 0, 0xFFFFFFFF, 0, 0, 0}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  // Pixels of each square's upper and lower half, projected through its own
  // transform.
  int32_t pixels[4][2];
  const float halves[2][3] = {{0.0f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}};
  int32_t n = 0;
  for (const float *place : {below, above}) {
    CMini3D::pushTransform(identity, place);
    for (const auto &half : halves) {
      SProjectedPoint p = {};
      CMini3D::projectPoint(half, &p);
      ASSERT_EQ(p.clipCode, 0u);
      pixels[n][0] = static_cast<int32_t>(p.screenX);
      pixels[n][1] = static_cast<int32_t>(p.screenY);
      ++n;
    }
    CMini3D::polyListColored(square, 4, indices, 2);
    CMini3D::popMatrix();
  }
  CMini3D::enableUserClipPlane(0, 0);
  const SImage image = finish();
  EXPECT_EQ(at(image, pixels[0][0], pixels[0][1]), 0u) << "upper half of the square below";
  EXPECT_EQ(at(image, pixels[1][0], pixels[1][1]), 0u) << "lower half of the square below";
  EXPECT_EQ(at(image, pixels[2][0], pixels[2][1]), 0xFFFFFFu) << "upper half of the square above";
  EXPECT_EQ(at(image, pixels[3][0], pixels[3][1]), 0xFFFFFFu) << "lower half of the square above";
}

// With the frame locked the layer clears in software: flag 8 keeps the
// clear to the viewport, and the present that follows shows it over the
// master buffer's copy.
TEST_F(CMini3DPixelTest, SoftwareClearOfALockedFrameWritesOnlyTheViewport) {
  begin();
  CMini3D::setColorARGB(0xFF204060);
  CMini3D::drawRect(0, 0, kWidth - 1, kHeight - 1);
  CMini3D::endScene();
  ASSERT_EQ(CMini3D::lockFrame(), 1u);
  CMini3D::setViewport(10, 5, 30, 25);
  CMini3D::clearWithColour(1 | 8, 0xFFC08040);
  CMini3D::unlockFrame();
  CMini3D::flip();
  const SImage image = readPresented();
  const int32_t *vp = g_mini3d.viewportPixels;
  int32_t cleared = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool in = x >= vp[0] && x <= vp[2] && y >= vp[1] && y <= vp[3];
      cleared += in ? 1 : 0;
      ASSERT_EQ(at(image, x, y), in ? 0xC08040u : 0x204060u) << x << ", " << y;
    }
  }
  EXPECT_GT(cleared, 0);
  EXPECT_LT(cleared, kWidth * kHeight);
}

// While the render lock is enabled the device's context goes wherever the
// lock is held: a second thread draws into the frame, then the main thread
// draws again under the lock and gets it back for good when the lock stops.
TEST_F(CMini3DPixelTest, TheContextFollowsTheRenderLockToAnotherThread) {
  begin();
  CMini3D::enableRenderLock();
  uint32_t taken = 0;
  std::thread loader([&taken] {
    taken = CMini3D::lockRender();
    CMini3D::setColorARGB(0xFF00FF00);
    CMini3D::drawRect(4, 4, 19, 19);
    CMini3D::unlockRender();
  });
  loader.join();
  ASSERT_EQ(taken, 1u);
  EXPECT_EQ(g_mini3d.renderLockDepth, 0u);
  CMini3D::setColorARGB(0xFFFF0000);
  CMini3D::drawRect(30, 4, 39, 19);
  CMini3D::disableRenderLock();
  CMini3D::setColorARGB(0xFF0000FF);
  CMini3D::drawRect(50, 4, 59, 19);
  const SImage image = finish();
  EXPECT_EQ(at(image, 10, 10), 0x00FF00u);
  EXPECT_EQ(at(image, 35, 10), 0xFF0000u);
  EXPECT_EQ(at(image, 55, 10), 0x0000FFu);
  EXPECT_EQ(at(image, 10, 30), 0u);
}

}  // namespace
