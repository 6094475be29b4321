// Pixel checks of skinned drawing on the OpenGL device (SDL's offscreen
// driver on Mesa): a skinned quad whose bone is turned about its pivot lands
// where the palette puts it, and a morph at weight 0.5 moves the vertices it
// names halfway.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/core/engine_string.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/material.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render/vertex_types.h"
#include "scene/render_context.h"
#include "sys/d3d9/device.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr float kDepth = 10.0f;

struct SBoneVertex {
  uint32_t word;
  float position[3];
  float weights[4];
  float normal[3];
  int16_t indices[4];
  float uv[2];
  float binormal0[3];
  float binormal1[3];
  float uv2[2];
};
static_assert(sizeof(SBoneVertex) == 92);

struct SPixelRect {
  float left, top, right, bottom;
};

class CSkinnedPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
  }

  void TearDown() override {
    packet.free();
    stopOffscreenDrawing();
  }

  // A quad [x0, x1] x [y0, y1] at kDepth facing the camera, every vertex on
  // palette entry 0, wound both ways so that no cull mode hides it.
  void buildQuad(float x0, float y0, float x1, float y1) {
    packet.init();
    packet.create(4, 4, vertexDescBone());
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    auto* v = reinterpret_cast<SBoneVertex*>(packet.vertexData);
    for (int32_t i = 0; i < 4; ++i) {
      v[i] = {};
      v[i].position[0] = corners[i][0];
      v[i].position[1] = corners[i][1];
      v[i].position[2] = kDepth;
      v[i].weights[0] = 1.0f;
      v[i].normal[2] = -1.0f;
      v[i].binormal0[0] = 1.0f;
      v[i].binormal1[1] = 1.0f;
      v[i].uv[0] = 0.5f;
      v[i].uv[1] = 0.5f;
    }
    const uint16_t faces[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    std::memcpy(packet.faceData, faces, sizeof(faces));
    packet.allocDeviceBuffers();
  }

  static void begin() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    deselectMaterial();
    CMini3D::setShaderMode(0);
    CMini3D::setAmbientColor(1.0f, 1.0f, 1.0f);
    CMini3D::setColorARGB(0xFFFFFFFF);
  }

  static SImage finish() {
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }

  static SPixelRect project(float x0, float y0, float x1, float y1) {
    const float a[3] = {x0, y1, kDepth};
    const float b[3] = {x1, y0, kDepth};
    SProjectedPoint pa = {}, pb = {};
    CMini3D::projectPoint(a, &pa);
    CMini3D::projectPoint(b, &pb);
    EXPECT_EQ(pa.clipCode | pb.clipCode, 0u);
    return {pa.screenX, pa.screenY, pb.screenX, pb.screenY};
  }

  // Pixels over a pixel inside the rectangle are lit, those over a pixel
  // outside it are background.
  static void expectCovers(const SImage& image, const SPixelRect& r) {
    int32_t inside = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
        const bool in = cx > r.left + 1 && cx < r.right - 1 && cy > r.top + 1 && cy < r.bottom - 1;
        const bool near = cx > r.left - 1 && cx < r.right + 1 && cy > r.top - 1 && cy < r.bottom + 1;
        const uint32_t c = image[static_cast<size_t>(y) * kWidth + x];
        if (in) {
          ++inside;
          EXPECT_NE(c, 0u) << x << ", " << y;
        } else if (!near) {
          EXPECT_EQ(c, 0u) << x << ", " << y;
        }
      }
    }
    EXPECT_GT(inside, 10);
  }

  void draw(const SMorphWeights* weights) {
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kContextAsSet;
    CRenderPacket* packets[1] = {&packet};
    CMaterialGen3* materials[1] = {nullptr};
    if (weights != nullptr) {
      CDemonSet::renderBoneMeshWithParams(&ctx, &packet, nullptr, weights);
    } else {
      CDemonSet::renderBoneMeshSimple(&ctx, packets, materials, 1);
    }
  }

  CRenderPacket packet{};
};

void identity(float* m) {
  for (int32_t i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The quad lies right of the pivot (0, 0, kDepth); the bone turns a quarter
// about the view axis (x to +y) and keeps the pivot in place, so the quad
// stands above the pivot.
TEST_F(CSkinnedPixelTest, ABoneTurnedAboutItsPivotLandsWhereThePaletteSays) {
  buildQuad(1, -1, 4, 1);
  float bones[2][16];
  identity(bones[0]);
  identity(bones[1]);
  bones[1][0] = 0; bones[1][1] = 1;
  bones[1][4] = -1; bones[1][5] = 0;
  bones[1][12] = 0; bones[1][13] = 0; bones[1][14] = kDepth;
  const float offsets[2][3] = {{0, 0, 0}, {0, 0, kDepth}};
  const uint32_t list[2] = {1, 1};

  // Unturned first: the identity bone leaves the quad where it is.
  begin();
  const uint32_t plain[2] = {1, 0};
  CMini3D::setBonePalette(&bones[0][0], 2, plain, &offsets[0][0]);
  draw(nullptr);
  expectCovers(finish(), project(1, -1, 4, 1));

  begin();
  CMini3D::setBonePalette(&bones[0][0], 2, list, &offsets[0][0]);
  draw(nullptr);
  expectCovers(finish(), project(-1, 1, 1, 4));
}

// The morph moves the right-hand vertices 4 feet right; at weight 0.5 the
// quad reaches 2 feet further.
TEST_F(CSkinnedPixelTest, AMorphAtHalfWeightMovesItsVerticesHalfway) {
  buildQuad(-3, -1, 1, 1);
  CMorphTarget targets[1];
  targets[0].vertexChannel = 0;
  targets[0].setMorphCount(2);
  targets[0].vertices[0] = {1, {4, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  targets[0].vertices[1] = {2, {4, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  packet.morphCount = 1;
  packet.morphTargets = targets;
  float bone[16];
  identity(bone);
  SMorphWeights weights;
  weights.clear();
  weights.count = 1;
  weights.targets[0] = 0;
  weights.weights[0] = 0.5f;
  begin();
  CMini3D::setBonePalette(bone, 1, nullptr, nullptr);
  draw(&weights);
  const SImage image = finish();
  packet.morphCount = 0;
  packet.morphTargets = nullptr;
  expectCovers(image, project(-3, -1, 3, 1));
}

}  // namespace
