/*
 * Exercises the CMini3D drawing layer through its static functions and checks what they leave in
 * the shared g_mini3d state, in locked frame rows and in the device calls recorded by
 * g_recordingLog. The fixture resets the layer before each test. Tests that need a device call
 * startGraphics first, while the purely mathematical ones set screen size, viewport and matrices
 * by hand. Call checks take a mark, which is the log's length, just before the step under test, so
 * start-up calls are not counted. Death tests run their statement in a child process, so the
 * parent's state survives and the test can go on.
 */
#include "render/mini3d.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/core/threads.h"
#include "render/frame_cycle.h"
#include "render/mini3d_test_util.h"
#include "render/vertex_types.h"

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// While the lock is disabled, lockRender returns 0 and leaves the depth at 0. Once enabled, it
// returns 1 at every level, so the nesting shows in renderLockDepth and not in the result.
TEST_F(CMini3DTest, TheRenderLockNestsAndRemembersItsOwner) {
  EXPECT_EQ(CMini3D::lockRender(), 0u);
  CMini3D::unlockRender();
  EXPECT_EQ(g_mini3d.renderLockDepth, 0u);
  CMini3D::enableRenderLock();
  uint32_t workerId = 0;
  std::thread worker([&] {
    workerId = getCurrentThreadId();
    EXPECT_EQ(CMini3D::lockRender(), 1u);
    EXPECT_EQ(CMini3D::lockRender(), 1u);
    EXPECT_EQ(g_mini3d.renderLockDepth, 2u);
    EXPECT_EQ(g_mini3d.renderLockOwner, workerId);
    CMini3D::unlockRender();
    // The inner unlock goes from depth 2 to 1 and must keep the owner. The outer one, below, ends
    // the hold and hands ownership back to the main thread's id.
    EXPECT_EQ(g_mini3d.renderLockOwner, workerId);
    CMini3D::unlockRender();
    EXPECT_EQ(g_mini3d.renderLockOwner, g_mini3d.mainThreadId);
  });
  // The worker must have finished with the lock before it is disabled, so the join comes first.
  worker.join();
  CMini3D::disableRenderLock();
}

// A long hold hands the lock to a waiting thread at a yield, and only from
// its outermost level; it gets the lock back afterwards.
TEST_F(CMini3DTest, AYieldingHoldLetsAWaitingThreadInOnlyFromItsOutermostLevel) {
  CMini3D::yieldRenderLock();  // the lock disabled: nothing happens
  CMini3D::enableRenderLock();
  CMini3D::yieldRenderLock();  // not held: nothing happens
  ASSERT_EQ(CMini3D::lockRender(), 1u);
  CMini3D::yieldRenderLock();  // nobody waits: still held
  EXPECT_EQ(g_mini3d.renderLockDepth, 1u);
  // A second level makes the yield below a nested one, which must not release the lock.
  CMini3D::lockRender();
  std::atomic<bool> asking{false};
  std::atomic<bool> drew{false};
  std::thread worker([&] {
    asking = true;
    CMini3D::lockRender();
    drew = true;
    CMini3D::unlockRender();
  });
  while (!asking) std::this_thread::yield();
  // The worker sets asking just before it calls lockRender, so the flag alone does not prove that
  // it is waiting yet. The pause gives it time to block there.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  CMini3D::yieldRenderLock();  // nested: the worker must keep waiting
  EXPECT_FALSE(drew);
  EXPECT_EQ(g_mini3d.renderLockDepth, 2u);
  CMini3D::unlockRender();
  // One yield could come before the worker is ready to take the lock, so the yield is repeated.
  // The 10 second limit turns a handover that never happens into a failed check instead of a hang.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!drew && std::chrono::steady_clock::now() < giveUp) CMini3D::yieldRenderLock();
  EXPECT_TRUE(drew);
  EXPECT_EQ(g_mini3d.renderLockDepth, 1u);
  EXPECT_EQ(g_mini3d.renderLockOwner, g_mini3d.mainThreadId);
  // Unlocking has to come before the join: if the handover failed, the worker is still blocked in
  // lockRender and gets in here.
  CMini3D::unlockRender();
  worker.join();
  CMini3D::disableRenderLock();
}

TEST_F(CMini3DTest, LostDeviceRecoveryRunsOnlyOnTheLockOwnersThread) {
  startGraphics();
  EXPECT_TRUE(CMini3D::restoreLostDevice());  // entry 78: nothing to do, 1
  // Starts as true so that the check below passes only if the worker's call really returned false.
  bool onWorker = true;
  std::thread worker([&] { onWorker = CMini3D::restoreLostDevice(); });
  worker.join();
  EXPECT_FALSE(onWorker);
}

TEST_F(CMini3DTest, FlipCountsTheFrameWithOrWithoutADevice) {
  // Each counter starts non-zero, so one that flip missed would leave the sum at 5 or more. No
  // device is started here, and the frame counters must advance all the same.
  g_mini3d.renderStats = {5, 6, 7, 8, 9};
  g_mini3d.depth2D = 1.5f;
  CMini3D::flip();
  EXPECT_EQ(g_mini3d.renderStats.faces + g_mini3d.renderStats.vertices +
                g_mini3d.renderStats.drawCalls + g_mini3d.renderStats.textureSelections +
                g_mini3d.renderStats.texelsSelected,
            0u);
  // flip puts the 2D depth back to 3.0, the value from which the next frame's 2D primitives step
  // down.
  EXPECT_EQ(g_mini3d.depth2D, 3.0f);
  EXPECT_EQ(g_mini3d.frameCounter, 1u);
  EXPECT_EQ(g_mini3d.textureFrameCounter, 1u);
}

TEST_F(CMini3DTest, ALockedFrameMapsRowsAndClearsOnlyTheViewport) {
  startGraphics();
  // Right and bottom are exclusive: 10..110 by 20..70 covers columns 10 to 109 and rows 20 to 69,
  // which is 100 * 50 = 5000 pixels.
  CMini3D::setViewport(10, 20, 110, 70);
  ASSERT_EQ(CMini3D::lockFrame(), 1u);
  // The layer counts the device as not ready for as long as the frame is locked; unlockFrame sets
  // it back to 1.
  EXPECT_EQ(g_mini3d.deviceReady, 0u);
  EXPECT_NE(g_mini3d.lineTable[479], nullptr);
  // The table has 1440 entries even for 480 rows, and the first entry past the screen is null.
  EXPECT_EQ(g_mini3d.lineTable[480], nullptr);
  EXPECT_EQ(g_mini3d.lineTable.size(), 1440u);
  // Blacks out the whole screen first, so that a pixel written outside the viewport would show up
  // as non-zero.
  for (int32_t y = 0; y < 480; ++y) {
    std::memset(g_mini3d.lineTable[y], 0, 640 * 4);
  }
  CMini3D::clearWithColour(1 | 8, 0xFF00FF00);
  int32_t written = 0;
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      const bool inside = x >= 10 && x <= 109 && y >= 20 && y <= 69;
      EXPECT_EQ(g_mini3d.lineTable[y][x], inside ? 0xFF00FF00u : 0u) << x << "," << y;
      written += inside ? 1 : 0;
    }
  }
  EXPECT_EQ(written, 100 * 50);
  EXPECT_DEATH(CMini3D::lockFrame(), "CMini3D::lockFrame - already locked!");
  CMini3D::unlockFrame();
  EXPECT_EQ(g_mini3d.deviceReady, 1u);
  // Unlocking empties the row table, so row pointers must not be used after it.
  EXPECT_EQ(g_mini3d.lineTable[0], nullptr);
}

// The row table has 1440 entries for a 480-row screen but 1600 for a 1600-row one, so it grows
// when the height exceeds its usual size. Index 1599 is the last row.
TEST_F(CMini3DTest, TallScreensGetALongerRowTable) {
  startGraphics(1024, 1600);
  ASSERT_EQ(CMini3D::lockFrame(), 1u);
  EXPECT_EQ(g_mini3d.lineTable.size(), 1600u);
  EXPECT_NE(g_mini3d.lineTable[1599], nullptr);
  CMini3D::unlockFrame();
}

TEST_F(CMini3DTest, ClearColourComesFromTheFlags) {
  startGraphics();
  // Fog and current colour differ, so each logged clear shows its source. With 32 it is the fog
  // colour, 255, 128, 0 packed as 0x00FF8000; with 16 the current colour; with neither, black.
  // Without bit 1 no clear reaches the device.
  CMini3D::setFog(255, 128, 0, 10, 20, 1);
  CMini3D::setColorARGB(0x11223344);
  struct SCase {
    int32_t flags;
    const char* line;  ///< null: no call
  };
  const SCase cases[] = {
      {0, nullptr},
      {8, nullptr},
      {1 | 32, "clear 0 0x1 0x00FF8000 1 0"},
      {1 | 16, "clear 0 0x1 0x11223344 1 0"},
      {1, "clear 0 0x1 0x00000000 1 0"},
  };
  for (const SCase& c : cases) {
    const size_t mark = g_recordingLog.calls.size();
    CMini3D::clear(c.flags);
    const std::vector<std::string> lines = g_recordingLog.since(mark);
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.flags;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.flags;
      EXPECT_EQ(lines[0], c.line);
    }
  }
}

// The vertical scale stays 4/3 in each case and the horizontal one is that divided by the aspect:
// (4/3) / (4/3) = 1 on a 640x480 window, (4/3) / (16/9) = 0.75 on a 16:9 screen.
TEST_F(CMini3DTest, FieldOfViewFollowsTheScreenShape) {
  struct SCase {
    int32_t width, height, mode;
    uint32_t wide;
    float scaleX, scaleY;
  };
  const SCase cases[] = {
      {640, 480, 1, 0, 1.0f, 4.0f / 3.0f},
      {1280, 720, 1, 0, 0.75f, 4.0f / 3.0f},
      {640, 480, 0, 1, 0.75f, 4.0f / 3.0f},  // full screen, wide: aspect 16/9
  };
  for (const SCase& c : cases) {
    screenWidth = c.width;
    screenHeight = c.height;
    displayMode = c.mode;
    g_mini3d.wideScreenMode = c.wide;
    CMini3D::setViewport(0, 0, static_cast<float>(c.width), static_cast<float>(c.height));
    CMini3D::setFieldOfView(1.0f, 0);
    EXPECT_FLOAT_EQ(g_mini3d.projScaleX, c.scaleX) << c.width;
    EXPECT_FLOAT_EQ(g_mini3d.projScaleY, c.scaleY) << c.width;
  }
  // The last case is still in force: a 16/9 picture on 640x480 pixels, so one pixel is (16/9) /
  // (4/3) = 4/3 as wide as it is high.
  EXPECT_FLOAT_EQ(CMini3D::getScreenAspect(), 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(CMini3D::getPixelAspect(), 4.0f / 3.0f);
  g_mini3d.renderToTexture = 1;
  EXPECT_FLOAT_EQ(CMini3D::getViewportAspect(), 640.0f / 480.0f);
}

TEST_F(CMini3DTest, TheViewportIsStoredInRealPixels) {
  startGraphics();
  // With a scale of 2, setViewport stores and sends 640 * 2 = 1280, and getViewport divides again,
  // so callers keep working in unscaled units.
  g_mini3d.screenScale = 2.0f;
  const size_t mark = g_recordingLog.calls.size();
  CMini3D::setViewport(0, 0, 640, 480);
  EXPECT_TRUE(g_recordingLog.since(mark).back() == "setViewport 0 0 1280 960 0 1")
      << logSince(mark);
  float l, t, r, b;
  CMini3D::getViewport(&l, &t, &r, &b);
  EXPECT_EQ(r, 640.0f);
  EXPECT_EQ(b, 480.0f);
  EXPECT_EQ(g_mini3d.viewportRight, 1280.0f);
}

TEST_F(CMini3DTest, TheStackHoldsFourPushes) {
  CMini3D::setViewMatrix(kIdentity);
  const float p[3] = {1, 2, 3};
  // A copy of the bottom entry, which holds the view. The byte comparison at the end shows that
  // pushes and pops leave it alone.
  const SMatrixStackEntry base = g_mini3d.matrixStack[0];
  for (int32_t i = 0; i < 4; ++i) {
    CMini3D::pushTransform(kIdentity, p);
  }
  // The four pushes sit on top of the view entry, so a fifth must stop the program. That happens
  // in the child process, and four entries remain here to be popped.
  EXPECT_DEATH(CMini3D::pushTransform(kIdentity, p), "Matrix overflow");
  for (int32_t i = 0; i < 4; ++i) {
    CMini3D::popMatrix();
  }
  EXPECT_DEATH(CMini3D::popMatrix(), "Matrix underflow");
  EXPECT_EQ(std::memcmp(&base, &g_mini3d.matrixStack[0], sizeof(base)), 0);
  EXPECT_EQ(g_mini3d.worldMatrixChanged, 1u);
}

TEST_F(CMini3DTest, ZeroAnglesPushTheSameFrameAsTheIdentity) {
  CMini3D::setViewMatrix(kIdentity);
  const float p[3] = {4, -5, 6};
  const float zero[3] = {0, 0, 0};
  CMini3D::pushTransform(kIdentity, p);
  // Copied by value, because the next push reuses the same stack entry.
  const SMatrixStackEntry byTransform = *g_mini3d.top();
  CMini3D::popMatrix();
  CMini3D::pushAngles(zero, p);
  // A byte comparison is stricter than comparing floats: even a -0 in place of 0 would fail.
  EXPECT_EQ(std::memcmp(&byTransform, g_mini3d.top(), sizeof(byTransform)), 0);
  CMini3D::popMatrix();
}

// A pushed frame must project its local points exactly where the world points
// they stand for project: the object at P, turned 90 degrees about y.
TEST_F(CMini3DTest, APushedFrameProjectsLikeTheWorldPointsItStandsFor) {
  screenWidth = 640;
  screenHeight = 480;
  CMini3D::initRenderStates();
  const float camera[3] = {10, 20, 30};
  CMini3D::setCameraPosition(camera);
  const float angles[3] = {0.1f, 0.7f, -0.2f};
  CMini3D::setCameraAngles(angles);
  const float zero[3] = {0, 0, 0};
  CMini3D::setMatrixTranslationFromCamera(zero);
  // R maps local to parent for column vectors: local x -> world -z, local z -> world x.
  const float R[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float P[3] = {15, 22, 60};
  const float local[3] = {1, 2, 3};
  // This is P + R * local: R turns (1, 2, 3) into (3, 2, -1), giving the world point (18, 24, 59).
  const float world[3] = {P[0] + local[2], P[1] + local[1], P[2] - local[0]};
  SProjectedPoint expected;
  // Must be projected before the push, since projectPoint works in the frame on top of the stack.
  CMini3D::projectPoint(world, &expected);
  CMini3D::pushTransform(R, P);
  SProjectedPoint got;
  CMini3D::projectPoint(local, &got);
  EXPECT_NEAR(got.screenX, expected.screenX, 1e-3f);
  EXPECT_NEAR(got.screenY, expected.screenY, 1e-3f);
  EXPECT_NEAR(got.z, expected.z, 1e-4f);
  const float* toWorld = CMini3D::getObjectToWorldMatrix();
  for (int32_t j = 0; j < 3; ++j) {
    // The matrix is laid out for row vectors: the axes start at elements 0, 4 and 8 and the
    // translation is in 12 to 14.
    const float w = local[0] * toWorld[j] + local[1] * toWorld[4 + j] +
                    local[2] * toWorld[8 + j] + toWorld[12 + j];
    EXPECT_NEAR(w, world[j], 1e-3f);
  }
  CMini3D::popMatrix();
}

TEST_F(CMini3DTest, ProjectionsMatchTheWorkedExamples) {
  screenWidth = 640;
  screenHeight = 480;
  CMini3D::setViewport(0, 0, 640, 480);
  CMini3D::setProjectionScale(1.0f, 1.0f);
  CMini3D::setViewMatrix(kIdentity);
  struct SCase {
    float p[3];
    uint32_t code;
    float sx, sy;  ///< checked when code has no near bit
  };
  // With a 640x480 viewport and scales of 1, screenX = 320 + 320 * x / z and screenY = 240 - 240 *
  // y / z. For (5, 2.5, 10) that is 320 + 160 = 480 and 240 - 60 = 180. A point beyond a side
  // plane is still projected, as the last row shows with 240 + 720 = 960.
  const SCase cases[] = {
      {{0, 0, 10}, 0, 320, 240},
      {{5, 2.5f, 10}, 0, 480, 180},
      {{0, 0, 1}, kClipNear, 0, 0},  // exactly at near
      {{50, 0, -1}, kClipRight | kClipNear, 0, 0},
      {{0, -30, 10}, kClipBottom, 320, 960},
  };
  for (const SCase& c : cases) {
    SProjectedPoint out = {};
    CMini3D::projectPoint(c.p, &out);
    EXPECT_EQ(out.clipCode, c.code) << c.p[0] << "," << c.p[1] << "," << c.p[2];
    if ((c.code & kClipNear) == 0) {
      EXPECT_FLOAT_EQ(out.screenX, c.sx);
      EXPECT_FLOAT_EQ(out.screenY, c.sy);
    } else {
      // A point with the near bit gets no usable screen position, so callers have to test clipCode
      // before they read it.
      EXPECT_EQ(out.screenX, 0.0f);
    }
  }
  // In orthographic mode the same point at depth 1 no longer gets the near bit.
  CMini3D::setOrthographic(1);
  SProjectedPoint out = {};
  const float atNear[3] = {0, 0, 1};
  CMini3D::projectPoint(atNear, &out);
  EXPECT_EQ(out.clipCode, 0u);
  CMini3D::setOrthographic(0);
  const float close[3] = {0, 0, 0.01f};
  // The depth is held at the near distance of 1: 240 * 1 / 1 = 240, where dividing by 0.01 would
  // give 24000.
  EXPECT_FLOAT_EQ(CMini3D::getProjectedSize(1.0f, close), 240.0f);
}

TEST_F(CMini3DTest, BoxesAndSpheresAgainstThePlanes) {
  CMini3D::setProjectionScale(1.0f, 1.0f);
  CMini3D::setClipPlanes(1.0f, 100.0f);
  CMini3D::setViewMatrix(kIdentity);
  // A non-zero start value, so that the 0 read after the rejected box proves the box test wrote
  // the flags.
  g_mini3d.clipFlags = 31;
  // The left plane is x = -z.
  const float strMin[3] = {-12, -1, 10}, strMax[3] = {-8, 1, 11};
  // At z = 11 the left plane is at x = -11, and this box ends at x = -20, so it lies wholly
  // outside. The first box spans x = -12 to -8 around the plane and counts as visible.
  const float outMin[3] = {-30, -1, 10}, outMax[3] = {-20, 1, 11};
  EXPECT_EQ(CMini3D::isBoxVisible(strMin, strMax), 1u);
  EXPECT_EQ(CMini3D::isBoxVisible(outMin, outMax), 0u);
  EXPECT_EQ(CMini3D::getClipFlags(), 0u);
  const float c1[3] = {-20, 0, 10};
  // Distance to the left plane: (-20 + 10) / sqrt(2) = -7.07.
  EXPECT_TRUE(CMini3D::isSphereVisible(c1, 7.2f));
  EXPECT_FALSE(CMini3D::isSphereVisible(c1, 7.0f));
  // The centre is 10 behind the far plane at 100, so a radius of 9 misses it and 11 reaches
  // through.
  const float far[3] = {0, 0, 110};
  EXPECT_FALSE(CMini3D::isSphereVisible(far, 9.0f));
  EXPECT_TRUE(CMini3D::isSphereVisible(far, 11.0f));
}

TEST_F(CMini3DTest, LightsMatchTheWorkedExamples) {
  CMini3D::setViewMatrix(kIdentity);
  const float zero[3] = {0, 0, 0};
  // A zero direction switches a light off.
  CMini3D::setLightDirection(zero, 1);
  EXPECT_FALSE(CMini3D::isLightActive(1));
  // Deliberately not of unit length: the direction is normalised when set, and reads back as -1 in
  // y at the end of this test.
  const float down[3] = {0, -2, 0};
  CMini3D::setLightDirection(down, 0);
  // Position followed by normal. A normal facing the light ends at 1.0; one at right angles to it
  // gets nothing from the light and keeps the ambient 0.5.
  const float against[6] = {0, 0, 0, 0, 1, 0};
  const float across[6] = {0, 0, 0, 1, 0, 0};
  float colour[4];
  CMini3D::computeVertexLighting(against, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[2], 1.0f);
  CMini3D::computeVertexLighting(across, colour);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  float red = -1, green = -1;
  // Channels the caller does not want may be passed as null.
  CMini3D::getAmbientColor(&red, nullptr, nullptr);
  EXPECT_EQ(red, 0.5f);
  EXPECT_EQ(green, -1.0f);
  CMini3D::setPointLightPacked(zero, 1.0f, 0xFF8000);
  // Turn the object 90 degrees about z: world -y is local +x... in its frame.
  const float R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  CMini3D::pushTransform(R, zero);
  float inObject[3];
  // The direction is carried into the object's frame by the transpose of R: (0, -1, 0) dotted with
  // R's first column (0, 1, 0) is -1, and with the second, (-1, 0, 0), it is 0.
  CMini3D::getLightDirectionInObject(inObject, 0);
  EXPECT_NEAR(inObject[0], -1.0f, 1e-6f);
  EXPECT_NEAR(inObject[1], 0.0f, 1e-6f);
  CMini3D::popMatrix();
  CMini3D::getLightDirectionInObject(inObject, 0);
  EXPECT_EQ(inObject[1], -1.0f);
  EXPECT_DEATH(CMini3D::isLightActive(3), "CMini3D::isLightActive - Bad index");
}

TEST_F(CMini3DTest, DrawFlagsAndStatistics) {
  g_mini3d.blendEnabled = 1;
  g_mini3d.fogEnabled = 1;
  EXPECT_EQ(CMini3D::drawFlags(), 0x3EFu);
  g_mini3d.blendEnabled = 0;
  g_mini3d.fogEnabled = 0;
  uint8_t vertices[8 * 92] = {};
  const uint16_t indices[3] = {0, 1, 2};
  // Eight vertices make 8 / 4 = 2 quads. The statistics count them although no device was started.
  CMini3D::quadList(vertexDescLit(), vertices, 8);
  EXPECT_EQ(g_mini3d.renderStats.faces, 2u);
  EXPECT_EQ(g_mini3d.renderStats.vertices, 8u);
  EXPECT_EQ(g_mini3d.renderStats.drawCalls, 1u);
  // Neither of these two calls adds to the draw call count here, which stays at 1.
  CMini3D::triangleList(vertices, 3, indices, 1);
  CMini3D::lineList(vertices, 1, 0);
  EXPECT_EQ(g_mini3d.renderStats.drawCalls, 1u);
  EXPECT_DEATH(CMini3D::polyList(vertices, 11, indices, 1),
               "CMini3D::polyList - Too many verticies : 11");
  EXPECT_DEATH(CMini3D::polyListColored(vertices, 3, indices, 1),
               "CMini3D::polyList - No software rendering available");
}

TEST_F(CMini3DTest, ScreenPolygonsAreScaledInACopy) {
  startGraphics();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  float vertices[3][8] = {{10, 10, 1, 1, 0, 0, 0, 0}, {20, 10, 1, 1, 0, 0, 0, 0},
                          {10, 20, 1, 1, 0, 0, 0, 0}};
  const uint16_t indices[3] = {0, 1, 2};
  g_mini3d.screenScale = 1.5f;
  CMini3D::polyListIndexed(vertices, 3, indices, 1);
  EXPECT_EQ(vertices[1][0], 20.0f);
  // The polygon was appended to the dynamic buffer as 3 vertices * 8 floats * 4 bytes = 96 bytes,
  // so it starts 96 before the current position.
  const uint32_t start = g_renderer.dynamicVertexPos - 96;
  void* bytes = nullptr;
  ASSERT_EQ(g_renderer.dynamicVertexBuffer->lock(start, 96, &bytes, kLockReadOnly), kResultOk);
  // Float 8 is x of the second vertex and float 17 is y of the third; both were 20 and become 20 *
  // 1.5 = 30, while the caller's array keeps 20.
  EXPECT_EQ(static_cast<float*>(bytes)[8], 30.0f);
  EXPECT_EQ(static_cast<float*>(bytes)[17], 30.0f);
  g_renderer.dynamicVertexBuffer->unlock();
  APIDLLendScene();
}

TEST_F(CMini3DTest, TwoDimensionalPrimitivesStepTowardsTheEye) {
  // Each primitive moves 0.01 nearer from 3.0, so 200 of them reach 3 - 2 = 1. The tolerance
  // covers rounding that adds up over the steps; the next pixel shows that the depth stops at
  // exactly 1.
  for (int32_t i = 0; i < 200; ++i) {
    CMini3D::drawPixel(0, 0);
  }
  EXPECT_NEAR(g_mini3d.depth2D, 1.0f, 1e-4f);
  CMini3D::drawPixel(0, 0);
  EXPECT_EQ(g_mini3d.depth2D, 1.0f);
  // Points into the layer's own vertex buffer, which the next drawPixel fills again, so the later
  // checks through v see the new quad.
  const float* v = reinterpret_cast<const float*>(g_mini3d.immediateVertices);
  EXPECT_EQ(v[2], 1.0f);
  EXPECT_EQ(v[3], 1.0f);
  CMini3D::flip();
  CMini3D::drawPixel(10, 20);
  EXPECT_FLOAT_EQ(g_mini3d.depth2D, 2.99f);
  // The quad of pixel (10, 20) runs from (10, 20) to (11, 21).
  EXPECT_EQ(v[0], 10.0f);
  EXPECT_EQ(v[1], 20.0f);
  // Vertices are 8 floats apart, so index 16 starts the third one, the corner opposite the first.
  EXPECT_EQ(v[16], 11.0f);
  EXPECT_EQ(v[17], 21.0f);
}

TEST_F(CMini3DTest, RectanglesLeaveColourAndFlagsAsTheyWere) {
  startGraphics();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  CMini3D::setColor(0.5f, 0.25f, 1.0f, 0.0f);
  g_mini3d.renderFlags = 0x40;
  const size_t mark = g_recordingLog.calls.size();
  CMini3D::drawRect(1, 2, 3, 4);
  EXPECT_EQ(g_mini3d.colourA, 0.5f);
  // Channels are packed as ARGB and rounded down: 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 =
  // 63.75 gives 0x3F.
  EXPECT_EQ(g_mini3d.colourPacked, 0x7F3FFF00u);
  EXPECT_EQ(g_mini3d.renderFlags, 0x40u);
  EXPECT_EQ(g_mini3d.baseDrawFlags, 0x205u);
  // The quad went to the screen-space type without depth or fog.
  int32_t draws = 0;
  for (const std::string& line : g_recordingLog.since(mark)) {
    draws += line.rfind("drawIndexedPrimitive ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(draws, 1) << logSince(mark);
  EXPECT_EQ(g_stateCache.lastVertexType, kVertexTypeTransformed);
  EXPECT_EQ(g_stateCache.lastDrawFlags & 0xC8u, 0u);
  APIDLLendScene();
}

// The present draws a half-float master back buffer as one screen quad
// with the layer's blending and fog off, and gives the layer its state
// back; an 8-bit one, of the back buffer's own format, it copies.
TEST_F(CMini3DTest, ThePresentQuadSetsTheLayersStateAsideAndBack) {
  // Has to be set before startGraphics, which picks the format of the master back buffer.
  g_renderer.floatMasterBackBuffer = 1;
  startGraphics();
  ASSERT_TRUE(g_renderer.masterBackBufferHalfFloat);
  g_mini3d.blendEnabled = 1;
  g_mini3d.fogEnabled = 1;
  g_mini3d.worldMatrixChanged = 1;
  IRenderBaseTexture* const slot0 = g_stateCache.slotTextures[0];
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLpresent(), 1);
  std::vector<std::string> draws;
  for (const std::string& line : g_recordingLog.since(mark)) {
    if (line.rfind("drawIndexedPrimitive ", 0) == 0) {
      draws.push_back(line);
    }
  }
  // Fatal on failure, because the lines below read draws[0].
  ASSERT_EQ(draws.size(), 1u) << logSince(mark);
  EXPECT_EQ(draws[0].rfind("drawIndexedPrimitive 4 0 0 4 ", 0), 0u);
  // Four vertices and two triangles make the one quad. The number between the two checked parts is
  // left open.
  EXPECT_EQ(draws[0].substr(draws[0].size() - 2), " 2");
  EXPECT_EQ(g_recordingLog.count("stretchRect"), 0);
  // Blending and fog were off for the quad (draw flags without 0x28).
  EXPECT_EQ(g_stateCache.lastDrawFlags & 0x28u, 0u);
  // Unlike blending and fog, this mark is not put back: drawing the quad uses it up.
  EXPECT_EQ(g_mini3d.worldMatrixChanged, 0u);
  EXPECT_EQ(g_mini3d.blendEnabled, 1u);
  EXPECT_EQ(g_mini3d.fogEnabled, 1u);
  EXPECT_EQ(g_stateCache.slotTextures[0], slot0);
  g_renderer.floatMasterBackBuffer = -1;
}

TEST_F(CMini3DTest, AnEightBitMasterBackBufferIsPresentedByACopy) {
  g_renderer.floatMasterBackBuffer = 0;
  startGraphics();
  ASSERT_FALSE(g_renderer.masterBackBufferHalfFloat);
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLpresent(), 1);
  EXPECT_EQ(logSince(mark).find("drawIndexedPrimitive"), std::string::npos) << logSince(mark);
  EXPECT_NE(logSince(mark).find("stretchRect"), std::string::npos) << logSince(mark);
  g_renderer.floatMasterBackBuffer = -1;
}

TEST_F(CMini3DTest, ColourSettersPackTheirChannels) {
  CMini3D::setColorARGB(0x80FF0000);
  EXPECT_FLOAT_EQ(g_mini3d.colourA, 128.0f / 255.0f);
  EXPECT_EQ(g_mini3d.colourR, 1.0f);
  EXPECT_EQ(g_mini3d.fontAlpha, 128);
  CMini3D::setColorRGB(0x123456);
  // setColorRGB replaces the three colour channels and keeps the alpha of 0x80 set before.
  EXPECT_EQ(g_mini3d.colourPacked, 0x80123456u);
  // Alpha is clamped to 0..1 before packing, so 1.5 becomes 255 and -0.2 becomes 0, and the lower
  // 24 bits stay as they were.
  CMini3D::setAlpha(1.5f);
  EXPECT_EQ(g_mini3d.colourA, 1.0f);
  EXPECT_EQ(g_mini3d.colourPacked >> 24, 255u);
  CMini3D::setAlpha(-0.2f);
  EXPECT_EQ(g_mini3d.colourA, 0.0f);
  EXPECT_EQ(g_mini3d.colourPacked, 0x00123456u);
}

TEST_F(CMini3DTest, AlignedArraysCarryACheckedHeader) {
  void* big = CMini3D::alloc32(500000);
  ASSERT_NE(big, nullptr);
  const uint8_t* p = static_cast<uint8_t*>(big);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  // The distance back to the raw block must leave room for the 5 header bytes and still reach a
  // multiple of 32. A raw address of 27 modulo 32 needs 5 bytes, one of 28 needs 36.
  EXPECT_GE(p[-5], 5);
  EXPECT_LE(p[-5], 36);
  CMini3D::free32(big);
  CMini3D::free32(nullptr);
  EXPECT_DEATH(CMini3D::alloc32(0), "CMini3D::alloc32 - vertexCount=0");
  EXPECT_DEATH(CMini3D::alloc32(500001), "CMini3D::alloc32 - vertexCount=500001");
  void* small = CMini3D::alloc32(4);
  // Wipes the four bytes just before the array, which free32 checks before it releases the block.
  std::memset(static_cast<uint8_t*>(small) - 4, 0, 4);
  EXPECT_DEATH(CMini3D::free32(small), "CMini3D::free32 - memory corrupt \\(diff=");
}

TEST_F(CMini3DTest, MaterialVariablesAreFoundByNameWhateverTheCase) {
  SMaterialVariable a = {2, -1, "Skyfog_MaxDist", {1.0f, 2.0f}};
  // False means the name was new and got a slot; setting an existing name, as done further down,
  // returns true. The slot found is written back to cachedIndex.
  EXPECT_FALSE(CMini3D::setMaterialVariable(&a));
  EXPECT_EQ(a.cachedIndex, 0);
  // Its cached index of 0 belongs to another name, so the variable must get a slot of its own
  // instead of overwriting the first.
  SMaterialVariable b = {1, 0, "other", {9.0f}};
  CMini3D::setMaterialVariable(&b);
  SMaterialVariable stale = {1, 0, "SKYFOG_MAXDIST", {}};
  // A cached index is a hint: the name in that slot is compared, and on a mismatch the table is
  // searched and the index corrected to 0.
  stale.cachedIndex = 1;  // points at "other"
  EXPECT_EQ(CMini3D::getMaterialVariableValues(&stale)[1], 2.0f);
  EXPECT_EQ(stale.cachedIndex, 0);
  SMaterialVariable missing = {1, -1, "nothing", {}};
  // An unknown name yields twelve zeros rather than null, so callers can read the values without a
  // check.
  const float* zeros = CMini3D::getMaterialVariableValues(&missing);
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(zeros[i], 0.0f);
  }
  // A request claiming more than 12 values writes 12.
  SMaterialVariable wide = {40, -1, "other", {}};
  EXPECT_TRUE(CMini3D::setMaterialVariable(&wide));
  EXPECT_EQ(g_mini3d.materialVariables[1].count, 12u);
  // Slots 0 and 1 are taken, so this fills the table to its last slot, and one more new name must
  // stop the program.
  for (int32_t i = 2; i < kMaterialVariableCount; ++i) {
    SMaterialVariable v = {1, -1, "", {}};
    std::snprintf(v.name, sizeof(v.name), "v%d", i);
    CMini3D::setMaterialVariable(&v);
  }
  SMaterialVariable one = {1, -1, "one too many", {}};
  EXPECT_DEATH(CMini3D::setMaterialVariable(&one), "Too many material variables");
}

TEST_F(CMini3DTest, FogAboveWaterMarksTheWaterChannel) {
  startGraphics();
  CMini3D::setFog(50, 100, 150, 20, 50, 0.5f);
  SMaterialVariable channel = {1, -1, "ouat_water_chan", {}};
  EXPECT_EQ(CMini3D::getMaterialVariableValues(&channel)[0], 1.0f);
  SMaterialVariable bottom = {3, -1, "ouat_water_bott", {}};
  // findMaterialVariable returns null for a name that is not in the table, where
  // getMaterialVariableValues would return zeros.
  EXPECT_EQ(CMini3D::findMaterialVariable(&bottom), nullptr);
  // The channels are packed as RGB: 50, 100, 150 are 0x32, 0x64, 0x96.
  EXPECT_EQ(CMini3D::getFogColour(), 0x326496u);
  EXPECT_EQ(g_mini3d.fogMax, 0.5f);
}

TEST_F(CMini3DTest, StartUpStatesOnAWideWindowedScreen) {
  startGraphics(1280, 720);
  EXPECT_FLOAT_EQ(g_mini3d.projScaleX, 0.75f);
  EXPECT_FLOAT_EQ(g_mini3d.projScaleY, 4.0f / 3.0f);
  EXPECT_EQ(g_mini3d.farClip, 2550.0f);
  const float ahead[3] = {0, 0, 10};
  EXPECT_FLOAT_EQ(CMini3D::getPointDepth(ahead), 10.0f);
  EXPECT_EQ(g_mini3d.top(), &g_mini3d.matrixStack[0]);
  EXPECT_TRUE(CMini3D::isLightActive(0));
  EXPECT_FALSE(CMini3D::isLightActive(1));
  EXPECT_FALSE(CMini3D::isLightActive(2));
  EXPECT_EQ(g_mini3d.colourPacked, 0xFFFFFFFFu);
  EXPECT_EQ(g_mini3d.fogStart, 100.0f);
  EXPECT_EQ(g_mini3d.fogEnd, 1000.0f);
  EXPECT_EQ(g_mini3d.fogColourPacked, 0u);
  // The projection reached the renderer.
  EXPECT_FLOAT_EQ(g_renderer.projectionMatrix[0], 0.75f);
  // This element is far / (far - near), here 2550 / (2550 - 1).
  EXPECT_FLOAT_EQ(g_renderer.projectionMatrix[10], 2550.0f / 2549.0f);
  CMini3D::shutdown();
  // A second shutdown must be harmless.
  CMini3D::shutdown();
  EXPECT_EQ(g_mini3d.immediateVertices, nullptr);
}

TEST_F(CMini3DTest, ClearingTheTableStopsTheLayersDeviceCalls) {
  startGraphics();
  EXPECT_EQ(g_mini3d.deviceReady, 1u);
  // Emptying the function table must also clear deviceReady, or the layer would go on calling
  // through entries that are gone.
  clearRendererTable();
  EXPECT_EQ(g_mini3d.deviceReady, 0u);
}

}  // namespace
