// Pixel checks of a loaded portal set on the OpenGL device (SDL's offscreen
// driver on Mesa): the rooms' meshes, drawn through their packets, cover
// the pixels their corners project to, also after the device buffers were
// released and made again; doorway vertex markers light nine pixels each.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <atomic>
#include <thread>

#include "base/core/engine_string.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "base/core/threads.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render_fixtures/stock_content.h"
#include "base/io/temp_folder_test_util.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

class PortalSetPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(folder_.ok());
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, file.bytes);
    }
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    String error;
    ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  }
  CTestWorkingFolder folder_{"portal_set_pixels"};

  void TearDown() override {
    gPortalSet->unload();
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
  }

  // A camera 30 feet above (10, 0, 5) looking straight down: right is +x and
  // up is +z on the screen.
  static void placeCamera() {
    const float position[3] = {10.0f, 30.0f, 5.0f};
    const float orientation[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    CMini3D::setClipPlanes(1.0f, 1000.0f);
    CMini3D::setFieldOfView(1.0f, 0);  // before the view matrix, which takes its scales
    CMini3D::setCameraPosition(position);
    CMini3D::setViewMatrix(orientation);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(origin);
  }

  static SImage readMaster() {
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    return image;
  }

  // Draws every room's own meshes and returns the master buffer.
  static SImage drawRooms() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    placeCamera();
    CMini3D::setAmbientColor(1.0f, 1.0f, 1.0f);
    CMini3D::setCullMode(0);
    CMini3D::selectWhiteTexture(0);
    std::vector<CRenderPacket*> packets;
    for (int32_t r = 0; r < gPortalSet->roomCount; ++r) {
      for (SRoomMesh& m : gPortalSet->rooms[r]->meshes) {
        if ((m.flags & kRoomMeshBrush) == 0 && m.mesh.vertexCount > 0) packets.push_back(&m.mesh);
      }
    }
    CRenderPacket::renderPacketList(packets.data(), static_cast<int32_t>(packets.size()));
    CMini3D::endScene();
    const SImage image = readMaster();
    CMini3D::flip();
    return image;
  }

  // Screen rectangle of a floor rectangle at y = 0, from the layer's own
  // projection of its corners.
  static void projectFloor(float x0, float x1, float z0, float z1, float& left, float& right,
                           float& top, float& bottom) {
    left = top = 1e9f;
    right = bottom = -1e9f;
    for (float x : {x0, x1}) {
      for (float z : {z0, z1}) {
        const float p[3] = {x, 0.0f, z};
        SProjectedPoint q;
        CMini3D::projectPoint(p, &q);
        left = std::min(left, q.screenX);
        right = std::max(right, q.screenX);
        top = std::min(top, q.screenY);
        bottom = std::max(bottom, q.screenY);
      }
    }
  }

  // Pixels whose centres lie more than a pixel inside the floors are lit;
  // those more than a pixel outside are black.
  static void expectFloorsCover(const SImage& image) {
    placeCamera();
    float left, right, top, bottom;
    projectFloor(0.0f, 20.0f, 0.0f, 10.0f, left, right, top, bottom);
    // The hall's "door" mesh lies inside the hall's floor; the brush instance
    // is not one of the room's own meshes.
    int32_t lit = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const bool inside = cx > left + 1 && cx < right - 1 && cy > top + 1 && cy < bottom - 1;
        const bool outside = cx < left - 1 || cx > right + 1 || cy < top - 1 || cy > bottom + 1;
        const uint32_t c = image[size_t(y) * kWidth + size_t(x)];
        if (inside) {
          EXPECT_NE(c, 0u) << x << ", " << y;
          ++lit;
        }
        if (outside) {
          EXPECT_EQ(c, 0u) << x << ", " << y;
        }
      }
    }
    EXPECT_GT(lit, 100);
  }
};

TEST_F(PortalSetPixelTest, RoomMeshesCoverTheirProjectedFloors) {
  expectFloorsCover(drawRooms());
  gPortalSet->releaseRoomEntries();
  EXPECT_EQ(gPortalSet->rooms[0]->meshes[0].mesh.vertexBuffer, nullptr);
  gPortalSet->cacheRoomEntries();
  EXPECT_NE(gPortalSet->rooms[0]->meshes[0].mesh.vertexBuffer, nullptr);
  expectFloorsCover(drawRooms());
}

TEST_F(PortalSetPixelTest, DoorwayVertexMarkersLightNinePixelsEach) {
  SDoorway door;
  door.vertexCount = 2;
  door.vertices[0] = CVector(4.0f, 0.0f, 2.0f);
  door.vertices[1] = CVector(16.0f, 0.0f, 8.0f);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  placeCamera();
  door.drawVertexMarkers(0xFF20E040);
  CMini3D::endScene();
  const SImage image = readMaster();
  CMini3D::flip();
  std::vector<uint8_t> expected(size_t(kWidth) * kHeight, 0);
  placeCamera();
  for (int32_t i = 0; i < door.vertexCount; ++i) {
    const float p[3] = {door.vertices[i].x, door.vertices[i].y, door.vertices[i].z};
    SProjectedPoint q;
    CMini3D::projectPoint(p, &q);
    const int32_t cx = int32_t(std::lround(q.screenX));
    const int32_t cy = int32_t(std::lround(q.screenY));
    for (int32_t k = -2; k <= 2; ++k) {
      expected[size_t(cy + k) * kWidth + size_t(cx + k)] = 1;
      expected[size_t(cy - k) * kWidth + size_t(cx + k)] = 1;
    }
  }
  int32_t lit = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t c = image[size_t(y) * kWidth + size_t(x)];
      EXPECT_EQ(c, expected[size_t(y) * kWidth + size_t(x)] ? 0x20E040u : 0u) << x << ", " << y;
      lit += c != 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(lit, 18);
}

// Device buffer calls, each checked for the render lock held by the caller.
std::atomic<int32_t> gBufferCalls{0};
std::atomic<int32_t> gUnlockedCalls{0};
int32_t (*gAllocVertices)(const void*, int32_t, int32_t, IRenderVertexBuffer**) = nullptr;
int32_t (*gAllocIndices)(const uint16_t*, int32_t, IRenderIndexBuffer**) = nullptr;

void noteLock() {
  gBufferCalls.fetch_add(1);
  if (g_mini3d.renderLockDepth == 0 || g_mini3d.renderLockOwner != getCurrentThreadId()) {
    gUnlockedCalls.fetch_add(1);
  }
}
int32_t checkedAllocVertices(const void* data, int32_t count, int32_t size,
                             IRenderVertexBuffer** out) {
  noteLock();
  return gAllocVertices(data, count, size, out);
}
int32_t checkedAllocIndices(const uint16_t* data, int32_t triangles, IRenderIndexBuffer** out) {
  noteLock();
  return gAllocIndices(data, triangles, out);
}

// A set loads on this thread while another draws loading frames under the
// render lock: the load's device work (buffers made and freed) takes the
// lock, so both threads' device calls land and the loaded meshes draw.
TEST_F(PortalSetPixelTest, LoadsWhileAnotherThreadDrawsLoadingFrames) {
  gPortalSet->unload();
  gAllocVertices = g_rendererTable.APIDLLallocVertexBuffer;
  gAllocIndices = g_rendererTable.APIDLLallocIndexBuffer;
  ASSERT_NE(gAllocVertices, nullptr);
  g_rendererTable.APIDLLallocVertexBuffer = checkedAllocVertices;
  g_rendererTable.APIDLLallocIndexBuffer = checkedAllocIndices;
  gBufferCalls = 0;
  gUnlockedCalls = 0;
  CMini3D::enableRenderLock();
  std::atomic<bool> stop{false};
  std::atomic<int32_t> frames{0};
  std::thread drawer([&] {
    while (!stop.load()) {
      const uint32_t taken = CMini3D::lockRender();
      CMini3D::beginScene();
      CMini3D::clearWithColour(1 | 2, 0xFF102030);
      CMini3D::endScene();
      CMini3D::flip();
      if (taken != 0) CMini3D::unlockRender();
      frames.fetch_add(1);
      std::this_thread::yield();
    }
  });
  String error;
  bool loaded = true;
  for (int32_t i = 0; i < 20 && loaded; ++i) {
    loaded = loadDescription(i % 2 == 0 ? makeLakeSet(3, 3, 8.0f, 4, 0.0f) : makeTwoRoomSet(),
                             error);
  }
  while (frames.load() < 5) std::this_thread::yield();
  stop.store(true);
  drawer.join();
  CMini3D::disableRenderLock();
  g_rendererTable.APIDLLallocVertexBuffer = gAllocVertices;
  g_rendererTable.APIDLLallocIndexBuffer = gAllocIndices;
  EXPECT_GT(gBufferCalls.load(), 100);
  EXPECT_EQ(gUnlockedCalls.load(), 0);
  ASSERT_TRUE(loaded) << error.c_str();
  for (int32_t r = 0; r < gPortalSet->roomCount; ++r) {
    EXPECT_NE(gPortalSet->rooms[r]->meshes[0].mesh.vertexBuffer, nullptr);
  }
  expectFloorsCover(drawRooms());
}

}  // namespace
