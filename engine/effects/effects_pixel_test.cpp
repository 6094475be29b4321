// Pixel checks of the particle renderers on the OpenGL device (SDL's
// offscreen driver on Mesa): a textured quad particle, additive blending
// over a background, the mix of two flip-book frames, a strip's ribbon and
// a model particle, each where its projection puts it. The camera stands at
// the origin looking down +z; everything sits at depth 10.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "effects/effects_heap.h"
#include "effects/lifetime_modules.h"
#include "effects/model_renderers.h"
#include "effects/particle_module_rig.h"
#include "effects/ref_frame.h"
#include "effects/strip_renderer.h"
#include "effects/variable.h"
#include "model_writer/model_writer.h"
#include "render/material_cache.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"
#include "scene/model_cache.h"
#include "scene/render_context.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr float kDepth = 10.0f;

struct SPixelRect {
  float left, top, right, bottom;
};

// 4 x 4 texels, 32-bit, each column its own colour (0xAARRGGBB).
std::vector<uint8_t> columns(const uint32_t (&colours)[4]) {
  std::vector<uint8_t> out;
  for (int32_t row = 0; row < 4; ++row) {
    for (uint32_t c : colours) {
      for (int32_t b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(c >> (8 * b)));
    }
  }
  return out;
}

int32_t channel(uint32_t c, int32_t shift) { return static_cast<int32_t>((c >> shift) & 0xFFu); }

class EffectsPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(m_folder.ok());
    writeTexture("fxwhite.tex", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    // Two frames side by side: red, then blue.
    writeTexture("fxflip.tex", {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu});
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(16);
    initEffectsHeap();
    nameBuiltinVariables();
    registerEmitterModules();
    registerLifetimeModules();
    registerForceModules();
    registerQuadRenderer();
    registerStripRenderer();
    registerModelRenderers();
    CModelCache::enable();
  }
  void TearDown() override {
    for (int32_t t = eModule_Emitter; t <= eModule_SkeletalEmitter; ++t) setModuleMaker(t, nullptr);
    shutdownEffectsHeap();
    CModelCache::reset();
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
  }

  static void writeTexture(const char* name, const uint32_t (&colours)[4]) {
    render_fixtures::CTextureWriter writer;
    writer.file({3, 4, 4, 0, 0, 0, 0}, columns(colours));
    std::filesystem::create_directories("art");
    ASSERT_TRUE(model_writer::writeBytesToFile(std::string("art/") + name, writer.bytes));
    invalidateDiskPathCache();
  }

  static void begin(uint32_t background) {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, background);
  }
  static SImage finish() {
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }
  // Effects draw among the translucent entries, whose pass has the layer's
  // blend switch on; the renderers set only the blend factor.
  static void draw(SModuleRig& rig, int32_t module) {
    g_mini3d.blendEnabled = 1;
    SRenderContext context;
    context.init();
    context.kind = kContextPlain;
    rig.module(module)->renderModule(&context, rig.instance);
    g_mini3d.blendEnabled = 0;
  }

  static SPixelRect project(float x0, float y0, float x1, float y1) {
    const float a[3] = {x0, y1, kDepth};
    const float b[3] = {x1, y0, kDepth};
    SProjectedPoint pa = {}, pb = {};
    CMini3D::projectPoint(a, &pa);
    CMini3D::projectPoint(b, &pb);
    return {pa.screenX, pa.screenY, pb.screenX, pb.screenY};
  }

  // Pixels over tolerance inside the rectangle have the colour (each
  // channel within slack, or merely not the background when colour is
  // null); those over tolerance outside it keep the background.
  static void expectCovers(const SImage& image, const SPixelRect& r, std::optional<uint32_t> colour,
                           uint32_t background, int32_t slack = 2, float tolerance = 1.0f) {
    int32_t inside = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
        const bool in = cx > r.left + tolerance && cx < r.right - tolerance && cy > r.top + tolerance &&
                        cy < r.bottom - tolerance;
        const bool near = cx > r.left - tolerance && cx < r.right + tolerance && cy > r.top - tolerance &&
                          cy < r.bottom + tolerance;
        const uint32_t c = image[static_cast<size_t>(y) * kWidth + x];
        if (in) {
          ++inside;
          if (colour.has_value()) {
            for (int32_t shift : {0, 8, 16}) {
              EXPECT_NEAR(channel(c, shift), channel(*colour, shift), slack) << x << ", " << y;
            }
          } else {
            EXPECT_NE(c, background & 0xFFFFFFu) << x << ", " << y;
          }
        } else if (!near) {
          EXPECT_EQ(c, background & 0xFFFFFFu) << x << ", " << y;
        }
      }
    }
    EXPECT_GT(inside, 20);
  }

  CTestWorkingFolder m_folder{"effects_pixels"};
};

constexpr int32_t kRenderer = 1;

// One system over the renderer, a silent emitter and a colour from
// variable 0.
SFxEffect oneRenderer(const SFxModule& renderer, uint32_t colour, std::vector<SFxModule> extra = {}) {
  std::vector<SFxModule> modules = {
      renderer,
      withPointShape(fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, false, -3, -2, false, -3, -3))),
      fxModule("tint", eModule_InitialColor, -3, fxInitialColorFields(0)),
      fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(-3))};
  for (const SFxModule& m : extra) modules.push_back(m);
  return rigEffect({fxColorConstant("tint", colour)}, modules, eFrameIndex_World);
}

uint8_t* spawnAt(SModuleRig& rig, const CVector& at, const CVector& size) {
  uint8_t* p = rig.spawn();
  if (p == nullptr) return nullptr;
  particleAttr<CVector>(rig.system, p, eAttr_Position) = at;
  if (rig.system->has(eAttr_InitialSize)) particleAttr<CVector>(rig.system, p, eAttr_InitialSize) = size;
  return p;
}

}  // namespace

TEST_F(EffectsPixelTest, ATexturedQuadCoversItsProjectionInItsColour) {
  SFxQuadRenderer quad;
  quad.texture = "fxwhite.tga";
  SModuleRig rig(oneRenderer(fxModule("quads", eModule_QuadRenderer, eFrameIndex_World, fxQuadRendererFields(32, quad)),
                             0xFF30A050u));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  ASSERT_NE(spawnAt(rig, CVector(-1.0f, 0.5f, kDepth), CVector(2.0f, 1.5f, 0.0f)), nullptr);
  begin(0xFF000000u);
  draw(rig, kRenderer);
  const SImage image = finish();
  expectCovers(image, project(-3.0f, -1.0f, 1.0f, 2.0f), 0x30A050u, 0u);
}

TEST_F(EffectsPixelTest, DestinationBlendOneAddsToTheBackground) {
  SFxQuadRenderer quad;
  quad.texture = "fxwhite.tga";
  quad.blendMode = 1;
  SModuleRig rig(oneRenderer(fxModule("quads", eModule_QuadRenderer, eFrameIndex_World, fxQuadRendererFields(32, quad)),
                             0xFF204060u));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  ASSERT_NE(spawnAt(rig, CVector(0.0f, 0.0f, kDepth), CVector(2.0f, 2.0f, 0.0f)), nullptr);
  begin(0xFF402010u);
  draw(rig, kRenderer);
  const SImage image = finish();
  expectCovers(image, project(-2.0f, -2.0f, 2.0f, 2.0f), 0x606070u, 0x402010u);
}

// Additive glows fade through their colour's alpha: the background gains
// the colour scaled by that alpha, 0x40 of 0xFF here.
TEST_F(EffectsPixelTest, AdditiveBlendAddsTheColourScaledByItsAlpha) {
  SFxQuadRenderer quad;
  quad.texture = "fxwhite.tga";
  quad.blendMode = 1;
  SModuleRig rig(oneRenderer(fxModule("quads", eModule_QuadRenderer, eFrameIndex_World, fxQuadRendererFields(32, quad)),
                             0x40C08040u));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  ASSERT_NE(spawnAt(rig, CVector(0.0f, 0.0f, kDepth), CVector(2.0f, 2.0f, 0.0f)), nullptr);
  begin(0xFF402010u);
  draw(rig, kRenderer);
  const SImage image = finish();
  // 0x40 × (0xC0, 0x80, 0x40) / 0xFF = (0x30, 0x20, 0x10) added.
  expectCovers(image, project(-2.0f, -2.0f, 2.0f, 2.0f), 0x704020u, 0x402010u);
}

TEST_F(EffectsPixelTest, AFlipBookMixesTwoFrames) {
  // Frame 0.25 of two: red at 75 % and blue at 25 %, added over black.
  SFxQuadRenderer quad;
  quad.texture = "fxflip.tga";
  quad.blendMode = 1;
  SModuleRig rig(oneRenderer(fxModule("quads", eModule_QuadRenderer, eFrameIndex_World, fxQuadRendererFields(32, quad)),
                             0xFFFFFFFFu,
                             {fxModule("flip", eModule_AnimatedTexture, -3, fxAnimatedTextureFields(32, 1, 1.0f, 2, true, -2))}));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  uint8_t* p = spawnAt(rig, CVector(0.0f, 0.0f, kDepth), CVector(3.0f, 3.0f, 0.0f));
  ASSERT_NE(p, nullptr);
  particleAttr<float>(rig.system, p, eAttr_CurrentAnimationFrame) = 0.25f;
  begin(0xFF000000u);
  draw(rig, kRenderer);
  const SImage image = finish();
  // The middle of the quad, clear of the frames' edges where filtering
  // reaches the neighbouring frame.
  const SPixelRect middle = project(-1.0f, -1.0f, 1.0f, 1.0f);
  int32_t checked = 0;
  for (int32_t y = static_cast<int32_t>(middle.top) + 1; y < static_cast<int32_t>(middle.bottom) - 1; ++y) {
    for (int32_t x = static_cast<int32_t>(middle.left) + 1; x < static_cast<int32_t>(middle.right) - 1; ++x) {
      const uint32_t c = image[static_cast<size_t>(y) * kWidth + x];
      EXPECT_NEAR(channel(c, 16), 191, 2) << x << ", " << y;
      EXPECT_NEAR(channel(c, 8), 0, 2) << x << ", " << y;
      EXPECT_NEAR(channel(c, 0), 64, 2) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

TEST_F(EffectsPixelTest, AStripCoversItsRibbon) {
  // Three points up y with equal lives: the ribbon runs from the first to
  // the last, one unit either side along x.
  SFxStripRenderer strip;
  strip.texture = "fxwhite.tga";
  SModuleRig rig(oneRenderer(fxModule("ribbon", eModule_StripRenderer, eFrameIndex_World,
                                      fxStripRendererFields(32, strip)),
                             0xFFC08040u));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  for (float y : {-2.0f, 0.0f, 2.0f}) {
    uint8_t* p = spawnAt(rig, CVector(0.0f, y, kDepth), CVector(1.0f, 1.0f, 0.0f));
    ASSERT_NE(p, nullptr);
    particleAttr<float>(rig.system, p, eAttr_Lifetime) = 1.0f;
  }
  begin(0xFF000000u);
  draw(rig, kRenderer);
  const SImage image = finish();
  expectCovers(image, project(-1.0f, -2.0f, 1.0f, 2.0f), 0xC08040u, 0u);
}

TEST_F(EffectsPixelTest, AModelParticleDrawsItsModelAtTheParticle) {
  render_fixtures::SMaterialDesc material;
  material.id = 44;
  ASSERT_TRUE(model_writer::writeBytesToFile("materials/stone.mtb", render_fixtures::materialFile(material)));
  model_writer::SModelDesc m;
  m.materials = {{"stone", std::nullopt}};
  m.renderParts = {model_writer::quadPart("chip", 0, -1, -1, 1, 1, 0)};
  m.boundsMin = CVector(-1, -1, 0);
  m.boundsMax = CVector(1, 1, 0);
  ASSERT_TRUE(model_writer::writeBytesToFile("models/chip.smb", model_writer::writeModel(m)));
  invalidateDiskPathCache();
  {
    SModuleRig rig(oneRenderer(fxModule("models", eModule_ModelRenderer, eFrameIndex_World,
                                        fxModelRendererFields(32, "chip")),
                               0xFFFFFFFFu));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    ASSERT_NE(spawnAt(rig, CVector(2.0f, 0.5f, kDepth), CVector(1.0f, 1.0f, 0.0f)), nullptr);
    CMini3D::setCullMode(2);
    begin(0xFF000000u);
    draw(rig, kRenderer);
    const SImage image = finish();
    expectCovers(image, project(1.0f, -0.5f, 3.0f, 1.5f), std::nullopt, 0u);
  }
}
