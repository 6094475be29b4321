// Post-processing on the recording device: the renderer entries the passes
// reach (scenes, render targets, viewports, constants, shader modes, blends,
// screen quads and grain cells) are logged on their way to the device, and
// the fade, plane blend and kernels are checked against numbers worked out
// by hand.

#include "view/post_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/math/random.h"
#include "platform/renderer_table.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render/screen_effects.h"
#include "render/texture_cache.h"
#include "view/base_view.h"
#include "tools/var_table.h"

namespace {

// The loggers are lambdas without captures, so everything they write to has to be global.
std::vector<std::string> g_log;
// The table as it was before the loggers went in. The loggers pass each call on through it, and
// TearDown puts it back.
SRendererTable g_real;
// Indexed by constant id, then by upload, then by float: g_constants[51][0][4] is the fifth float
// of the first upload to constant 51.
std::vector<std::vector<float>> g_constants[128];
std::vector<uint32_t> g_grainColours;

// Call it once per restored table. A second call would save the loggers as the real entries, and
// each would then call itself without end.
void installLoggers() {
  g_real = g_rendererTable;
  SRendererTable& t = g_rendererTable;
  t.APIDLLbeginScene = [] {
    g_log.push_back("beginScene");
    return g_real.APIDLLbeginScene();
  };
  t.APIDLLendScene = [] {
    g_log.push_back("endScene");
    return g_real.APIDLLendScene();
  };
  t.APIDLLbeginRenderToTexture = [](int32_t index, int32_t value) {
    g_log.push_back("beginRTT " + std::to_string(index));
    return g_real.APIDLLbeginRenderToTexture(index, value);
  };
  t.APIDLLendRenderToTexture = [] {
    g_log.push_back("endRTT");
    return g_real.APIDLLendRenderToTexture();
  };
  t.APIDLLclear = [](uint32_t flags, uint32_t colour) {
    char text[40];
    std::snprintf(text, sizeof(text), "clear %u %08X", flags, colour);
    g_log.push_back(text);
    return g_real.APIDLLclear(flags, colour);
  };
  t.APIDLLsetViewport = [](int32_t x, int32_t y, int32_t w, int32_t h) {
    g_log.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                    std::to_string(h));
    g_real.APIDLLsetViewport(x, y, w, h);
  };
  t.APIDLLsetShaderConstant = [](int32_t id, const float* values, int32_t count) {
    g_log.push_back("const " + std::to_string(id));
    // The values are copied, so the checks do not depend on the caller's buffer. An id outside the
    // array is still logged and passed on, but its values are not kept.
    if (id >= 0 && id < 128) g_constants[id].push_back(std::vector<float>(values, values + count));
    return g_real.APIDLLsetShaderConstant(id, values, count);
  };
  t.APIDLLselectRenderTexture = [](int32_t index, int32_t slot) {
    g_log.push_back("renderTexture " + std::to_string(index) + " " + std::to_string(slot));
    return g_real.APIDLLselectRenderTexture(index, slot);
  };
  t.APIDLLcopyBackBufferToTexture = [](int32_t index, float l, float tp, float r, float b, uint32_t mode) {
    g_log.push_back("copyBackBuffer " + std::to_string(index));
    return g_real.APIDLLcopyBackBufferToTexture(index, l, tp, r, b, mode);
  };
  t.APIDLLsetShaderMode = [](uint32_t key) {
    g_log.push_back("mode " + std::to_string(key));
    return g_real.APIDLLsetShaderMode(key);
  };
  t.APIDLLsetTextureFilter = [](uint32_t mode, int32_t slot) {
    g_log.push_back("filter " + std::to_string(mode) + " " + std::to_string(slot));
    return g_real.APIDLLsetTextureFilter(mode, slot);
  };
  t.APIDLLsetDestBlend = [](int32_t mode) {
    g_log.push_back("destBlend " + std::to_string(mode));
    return g_real.APIDLLsetDestBlend(mode);
  };
  t.APIDLLquadList = [](const CVertexDescription* d, const void* v, int32_t count, uint32_t flags) {
    const float* f = static_cast<const float*>(v);
    // The colour is the fifth 32-bit word of a vertex, after four floats. Floats 0 and 1 are x and
    // y of one corner, 16 and 17 those of the opposite corner, which together give the quad's
    // extent.
    const uint32_t colour = static_cast<const uint32_t*>(v)[4];
    char text[160];
    std::snprintf(text, sizeof(text), "quad %d %g %g %g %g %08X blend %u", count, f[0], f[1], f[16], f[17], colour,
                  g_mini3d.blendEnabled);
    g_log.push_back(text);
    return g_real.APIDLLquadList(d, v, count, flags);
  };
  t.APIDLLpolyListTL = [](const void* v, int32_t count, const uint16_t* indices, int32_t triangles, uint32_t flags) {
    // The back-buffer copy draws through this entry too: grain cells are the
    // ones under an adding or subtracting blend.
    if (g_mini3d.destBlend == 1 || g_mini3d.destBlend == 5) {
      // One colour is kept per draw call, taken from the first vertex, so the length of the list
      // is the number of cells over both grain passes.
      g_grainColours.push_back(static_cast<const uint32_t*>(v)[4]);
      g_log.push_back("grain");
    }
    return g_real.APIDLLpolyListTL(v, count, indices, triangles, flags);
  };
}

// Keeps the log's order, so the result can be compared with an expected sequence. Matching is by
// prefix: "mode 3" lets through modes 31, 32, 35 and 36.
std::vector<std::string> filtered(const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : g_log) {
    for (const std::string& p : prefixes) {
      if (line.compare(0, p.size(), p) == 0) {
        out.push_back(line);
        // A line that fits several prefixes is taken once.
        break;
      }
    }
  }
  return out;
}

// Compares whole lines, unlike filtered: "mode 3" would not count a "mode 36".
int32_t countOf(const std::string& line) {
  int32_t n = 0;
  for (const std::string& l : g_log) n += l == line ? 1 : 0;
  return n;
}

// Index of the game's own full-size render texture, the one entry SetUp makes before the
// post-processing adds its four.
constexpr int32_t kScreenCopy = 0;

class PostProcessTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics(800, 600);
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(16);
    CMini3D::cacheStockTextures();
    grainTexture.slot = 0;
    renderTargetConfig = {};
    // One 800 by 600 texture stands for the game's own, so the reserved ones must come after it
    // from index 1.
    renderTargetConfig.renderTextureCount = 1;
    renderTargetConfig.renderTextureSize[0][0] = 800;
    renderTargetConfig.renderTextureSize[0][1] = 600;
    // Reserving adds entries to the configuration, so it has to come before the targets are
    // allocated from it.
    CPostProcessFx::reserveRenderTextures();
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_viewSwitches.screenCopyTexture = kScreenCopy;
    fx = CPostProcessFx();
    // The tunables are global and several tests change them, so each test starts from a newly
    // built set.
    g_postProcessTunables = SPostProcessTunables();
    underwaterActive = 0;
    CMini3D::beginScene();
    // Installed after the scene has begun, so the fixture's own start-up calls stay out of the
    // log.
    installLoggers();
    g_log.clear();
    for (auto& c : g_constants) c.clear();
    g_grainColours.clear();
  }

  void TearDown() override {
    // Restored first, so the clean-up below runs on the real entries and the next SetUp saves a
    // table without loggers.
    g_rendererTable = g_real;
    CMini3D::endScene();
    g_viewSwitches = SViewSwitches();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    g_postProcessTextures = SPostProcessTextures();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMini3DTest::TearDown();
  }

  // A separate instance for each test; the tunables, the depth-of-field planes and the textures it
  // works with are still globals.
  CPostProcessFx fx;
};

}  // namespace

TEST_F(PostProcessTest, ReservesFourTexturesAfterTheGamesAtAQuarterAndAnEighth) {
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 5);
  EXPECT_EQ(g_postProcessTextures.brightBlur, 1);
  EXPECT_EQ(g_postProcessTextures.brightPass, 2);
  EXPECT_EQ(g_postProcessTextures.bloomH, 3);
  EXPECT_EQ(g_postProcessTextures.bloomV, 4);
  // Width, height and format. From 800 by 600, a quarter is 200 by 150 and an eighth is 100 by 75;
  // the first reserved texture is the one with format 1.
  const int32_t expected[5][3] = {{800, 600, 0}, {200, 150, 1}, {200, 150, 0}, {100, 75, 0}, {100, 75, 0}};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(renderTargetConfig.renderTextureSize[i][0], expected[i][0]) << i;
    EXPECT_EQ(renderTargetConfig.renderTextureSize[i][1], expected[i][1]) << i;
    EXPECT_EQ(renderTargetConfig.renderTextureFormat[i], expected[i][2]) << i;
  }
}

TEST_F(PostProcessTest, HdrChainDrawsEachTargetAtItsSizeThenCompositesOntoTheBackBuffer) {
  g_postProcessTunables.filmGrain = false;
  // Drawn in full even where the chain would only give back its copy.
  g_viewSwitches.skipUnseenWork = false;
  fx.render();
  g_viewSwitches.skipUnseenWork = true;
  const std::vector<std::string> chain =
      filtered({"beginRTT", "endRTT", "viewport", "mode 3", "mode 7", "copyBackBuffer", "quad"});
  // Target 2 is the bright pass, 1 its blur, 3 and 4 the two bloom directions. A quad from -0.5 to
  // 199.5 spans 200 pixels, shifted by half a pixel, and so covers its target exactly.
  const std::vector<std::string> expected = {
      "copyBackBuffer 0",
      "beginRTT 2", "viewport 0 0 200 150", "mode 31", "quad 4 -0.5 -0.5 199.5 149.5 FFFFFFFF blend 0", "endRTT",
      "beginRTT 1", "viewport 0 0 200 150", "mode 32", "quad 4 -0.5 -0.5 199.5 149.5 FFFFFFFF blend 0", "endRTT",
      "beginRTT 3", "viewport 0 0 100 75", "mode 35", "quad 4 -0.5 -0.5 99.5 74.5 FFFFFFFF blend 0", "endRTT",
      "beginRTT 4", "viewport 0 0 100 75", "mode 35", "quad 4 -0.5 -0.5 99.5 74.5 FFFFFFFF blend 0", "endRTT",
      "viewport 0 0 800 600", "mode 36", "quad 4 -0.5 -0.5 799.5 599.5 FFFFFFFF blend 0",
      // The colour overlay, every frame.
      "copyBackBuffer 0", "mode 70", "quad 4 -0.5 -0.5 799.5 599.5 FFFFFFFF blend 0"};
  // Restoring the viewport after each target is the end of the pair's own.
  std::vector<std::string> withoutRestores;
  for (size_t i = 0; i < chain.size(); ++i) {
    // Drops just the line straight after an endRTT. The composite's own "viewport 0 0 800 600"
    // follows a restore, not an endRTT, and so stays in the list.
    if (chain[i].rfind("viewport", 0) == 0 && i > 0 && chain[i - 1] == "endRTT") continue;
    withoutRestores.push_back(chain[i]);
  }
  EXPECT_EQ(withoutRestores, expected);
  // The composite reads the screen copy on stage 0 and the vertical bloom on 1.
  EXPECT_EQ(countOf("renderTexture 4 1"), 1);
}

// With the default tunables the chain would give back its input, so the bright, blur, bloom and
// composite quads are all absent. What is left is one copy, a clear of the vertical bloom texture
// and the overlay.
TEST_F(PostProcessTest, AChainThatOnlyCopiesClearsItsBloomAndLeavesTheOverlayToCopy) {
  g_postProcessTunables.filmGrain = false;
  fx.render();
  const std::vector<std::string> chain =
      filtered({"beginRTT", "endRTT", "clear", "mode 3", "mode 7", "copyBackBuffer", "quad"});
  // The chain's own copy, its bloom cleared, and the colour overlay drawn
  // from that copy without a second.
  const std::vector<std::string> expected = {"copyBackBuffer 0", "beginRTT 4", "clear 1 00000000", "endRTT", "mode 70",
                                             "quad 4 -0.5 -0.5 799.5 599.5 FFFFFFFF blend 0"};
  EXPECT_EQ(chain, expected);
}

TEST_F(PostProcessTest, WithoutQuantisingBeforeTheOverlaysACopyingChainDrawsNothing) {
  g_postProcessTunables.filmGrain = false;
  g_viewSwitches.quantizeBeforeOverlays = false;
  fx.render();
  // Neither the chain nor the colour overlay may touch the device here, not even to clear the
  // bloom texture.
  EXPECT_TRUE(filtered({"beginRTT", "copyBackBuffer", "quad", "clear"}).empty());
  // A chain with bloom is drawn in full all the same; the colour overlay,
  // which adds nothing, is left out.
  g_log.clear();
  // An exposure other than 1 changes the picture, so the chain can no longer be skipped.
  g_postProcessTunables.exposure = 1.5f;
  fx.render();
  EXPECT_EQ(countOf("copyBackBuffer 0"), 1);
  EXPECT_EQ(countOf("mode 36"), 1);
  EXPECT_EQ(countOf("mode 70"), 0);
  // An overlay that adds a colour is drawn.
  g_log.clear();
  // A non-zero alpha and a red of 0.5 make the overlay visible. It then takes a copy of its own
  // after the chain's, which gives two.
  const float alpha[1] = {0.25f};
  const float colour[4] = {0.5f, 0.0f, 0.0f, 0.0f};
  CMini3D::setShaderConstant(kConstantColourOverlayAlpha, alpha, 1);
  CMini3D::setShaderConstant(kConstantColourOverlayColour, colour, 4);
  fx.render();
  EXPECT_EQ(countOf("copyBackBuffer 0"), 2);
  EXPECT_EQ(countOf("mode 70"), 1);
  // Shader constants keep their values between frames, so they are zeroed to make the overlay
  // empty again for the steps below.
  const float none[4] = {};
  CMini3D::setShaderConstant(kConstantColourOverlayAlpha, none, 1);
  CMini3D::setShaderConstant(kConstantColourOverlayColour, none, 4);
  // Under the water with the motion blur on (no velocity): the underwater
  // pass alone.
  g_log.clear();
  // Back to the default, so the chain once more only copies and drops out.
  g_postProcessTunables.exposure = 1.0f;
  underwaterActive = 1;
  fx.setBlurAmount(0.5f);
  fx.render();
  EXPECT_EQ(countOf("copyBackBuffer 0"), 1);
  // Mode 81 is the underwater pass and mode 69 the motion blur. The blur is switched on, yet it is
  // left out.
  EXPECT_EQ(countOf("mode 81"), 1);
  EXPECT_EQ(countOf("mode 69"), 0);
  // Quantising, everything is drawn.
  g_log.clear();
  g_viewSwitches.quantizeBeforeOverlays = true;
  fx.render();
  // The same state gave one copy with quantising off; now the skipped passes come back and copy
  // the screen as well.
  EXPECT_EQ(countOf("copyBackBuffer 0"), 4);
  EXPECT_EQ(countOf("mode 69"), 1);
  underwaterActive = 0;
  fx.setBlurAmount(0.0f);
}

TEST_F(PostProcessTest, HdrConstantsAndColourLevels) {
  SPostProcessTunables& t = g_postProcessTunables;
  t.bloomFinalIntensity = 2.5f;
  t.contrast = 1.25f;
  t.exposure = 0.75f;
  t.brightThreshold = 0.005f;  // raised to 0.01 in the tunable itself
  // Levels are set on a scale of 0 to 255 and uploaded as fractions: 51 / 255 = 0.2 and 204 / 255
  // = 0.8.
  t.minLevel[0] = 51.0f;
  t.maxLevel[0] = 204.0f;
  t.scale[0] = 1.5f;
  t.minLevel[1] = 100.0f;  // green: a maximum not above its minimum
  t.maxLevel[1] = 100.0f;
  t.scale[1] = 2.0f;
  fx.render();
  EXPECT_FLOAT_EQ(t.brightThreshold, 0.01f);
  // Stops the test if the constant was not uploaded exactly once, before the lines below index
  // into it.
  ASSERT_EQ(g_constants[47].size(), 1u);
  EXPECT_FLOAT_EQ(g_constants[47][0][0], 2.5f);
  EXPECT_FLOAT_EQ(g_constants[48][0][0], 1.25f);
  EXPECT_FLOAT_EQ(g_constants[48][0][1], 0.75f);
  EXPECT_FLOAT_EQ(g_constants[49][0][0], 0.01f);
  ASSERT_EQ(g_constants[56].size(), 1u);
  EXPECT_NEAR(g_constants[56][0][0], 0.2f, 1e-6);
  // Blue keeps its default levels of 0 and 255, which arrive as 0 and 1.
  EXPECT_NEAR(g_constants[56][0][2], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(g_constants[56][0][3], 1.0f);
  EXPECT_NEAR(g_constants[57][0][0], 0.8f, 1e-6);
  EXPECT_NEAR(g_constants[57][0][2], 1.0f, 1e-6);
  // 1.5 / (0.8 - 0.2) = 2.5; green keeps its scale; blue 1 / (1 - 0) = 1.
  EXPECT_NEAR(g_constants[58][0][0], 2.5f, 1e-5);
  // Green's range is 100 - 100 = 0, so its scale is sent undivided instead of being divided by
  // zero.
  EXPECT_FLOAT_EQ(g_constants[58][0][1], 2.0f);
  EXPECT_NEAR(g_constants[58][0][2], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(g_constants[58][0][3], 1.0f);
  // Blur (13 taps) for the bright pass, then two bloom kernels.
  ASSERT_EQ(g_constants[51].size(), 3u);
  float sum = 0.0f;
  // Each tap is a vector of four floats, so the weights of one channel lie four apart. Unlike the
  // bloom kernels, this blur is normalised and its 13 weights add up to 1.
  for (int32_t tap = 0; tap < 13; ++tap) sum += g_constants[51][0][tap * 4];
  EXPECT_NEAR(sum, 1.0f, 1e-5);
}

TEST_F(PostProcessTest, BloomKernelIsAnUnnormalisedGaussianOfFifteenTaps) {
  // A horizontal kernel for a target of 100 by 75, with weights multiplied by 2 and a sigma of
  // 1.5. The second call is vertical with multiplier 1 and sigma 1.
  CPostProcessFx::computeBloomKernel(100.0f, 75.0f, true, 2.0f, 1.5f);
  CPostProcessFx::computeBloomKernel(100.0f, 75.0f, false, 1.0f, 1.0f);
  ASSERT_EQ(g_constants[50].size(), 2u);
  ASSERT_EQ(g_constants[51].size(), 2u);
  const std::vector<float>& off = g_constants[50][0];
  const std::vector<float>& w = g_constants[51][0];
  // 16 vectors of four floats: 15 taps and one left over.
  ASSERT_EQ(w.size(), 64u);
  const double sigma = 1.5;
  // The density of a normal distribution. For sigma 1.5 it is about 0.266 at the centre, so the
  // multiplier of 2 makes the first weight about 0.532.
  auto gauss = [&](int32_t i) { return std::exp(-i * i / (2 * sigma * sigma)) / std::sqrt(2 * M_PI * sigma * sigma); };
  // The order in which the kernel stores its taps: the centre, then 1 to 7 on one side, then 1 to
  // 7 on the other. Tap 8 is step -1, with an offset of -1 / 100 = -0.01.
  const int32_t steps[15] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7};
  float total = 0.0f;
  for (int32_t tap = 0; tap < 15; ++tap) {
    EXPECT_NEAR(w[tap * 4], 2.0 * gauss(steps[tap]), 1e-6) << tap;
    EXPECT_EQ(w[tap * 4 + 1], w[tap * 4]);
    EXPECT_FLOAT_EQ(w[tap * 4 + 3], 1.0f);
    EXPECT_NEAR(off[tap * 4], steps[tap] / 100.0f, 1e-7) << tap;
    EXPECT_EQ(off[tap * 4 + 1], 0.0f);
    total += w[tap * 4];
  }
  EXPECT_GT(total, 1.9f);  // about twice the mass: not normalised
  // Float 60 is the start of the sixteenth vector, the one past the last tap, which must have no
  // weight.
  EXPECT_EQ(w[60], 0.0f);
  // Vertical steps of 1/h; sigma 1 gives G(0) = 1/sqrt(2 pi).
  EXPECT_NEAR(g_constants[50][1][3 * 4 + 1], 3.0f / 75.0f, 1e-7);
  EXPECT_EQ(g_constants[50][1][3 * 4 + 0], 0.0f);
  EXPECT_NEAR(g_constants[51][1][0], 0.3989423f, 1e-6);
}

TEST_F(PostProcessTest, FilmGrainGridSizesAndGrey) {
  struct SCase {
    float size;
    float value;
    int32_t cells;  // per pass
  };
  // 1.2: 9 x 7; 0.1: 0 rows; 1000 from an unchecked script: the tunable's
  // maximum 9.9 gives 79 x 59.
  const SCase cases[] = {{1.2f, 0.2f, 63}, {0.1f, 0.2f, 0}, {1000.0f, 0.2f, 79 * 59}};
  for (const SCase& c : cases) {
    // Both lists would otherwise still hold the cells of the case before.
    g_log.clear();
    g_grainColours.clear();
    g_postProcessTunables.filmGrain = true;
    g_postProcessTunables.grainSize = c.size;
    g_postProcessTunables.grainValue = c.value;
    fx.render();
    // Two passes over the same grid: 63 cells make 126 draws, and a grid with no rows makes none.
    ASSERT_EQ(static_cast<int32_t>(g_grainColours.size()), 2 * c.cells) << c.size;
    // 0.2 * 255 = 51, which is 0x33 in red, green and blue with full alpha.
    for (uint32_t colour : g_grainColours) ASSERT_EQ(colour, 0xFF333333u);  // grey 51
    if (c.cells > 0) {
      // Added over the first pass's cells, then subtracted.
      const std::vector<std::string> blends = filtered({"destBlend", "grain"});
      EXPECT_EQ(blends[0], "destBlend 1");
      EXPECT_EQ(blends[1], "grain");
      EXPECT_EQ(blends[2], "destBlend 0");
      // A cell of the first pass logs three lines: blend 1, the grain, blend 0. With 63 cells
      // these fill entries 0 to 188, so entry 189 opens the second, subtracting pass.
      EXPECT_EQ(blends[3 * c.cells], "destBlend 5");
    }
  }
  // With HDR off no grain is drawn.
  g_log.clear();
  g_grainColours.clear();
  g_postProcessTunables.enableHDR = false;
  g_postProcessTunables.grainSize = 1.2f;
  fx.render();
  EXPECT_TRUE(g_grainColours.empty());
}

TEST_F(PostProcessTest, GrainCellsTakeTwoDrawsEachFromTheEngineGenerator) {
  g_postProcessTunables.filmGrain = true;
  g_postProcessTunables.grainSize = 1.2f;
  // A known seed makes the number of draws checkable from the seed left behind.
  randomSeed = 1234;
  fx.render();
  uint32_t seed = 1234;
  // Two passes of 63 cells with two draws each are 252 steps. One draw more or less, or any other
  // use of the generator during render, would leave a different seed.
  for (int32_t i = 0; i < 2 * 63 * 2; ++i) randomStep(seed);
  EXPECT_EQ(randomSeed, seed);
}

TEST_F(PostProcessTest, FadeReachesItsColourStaysDrawnAndEndsAtAlphaZero) {
  fx.fadeToColor(2.5f, 0xC8000000u);
  // Five steps of 0.5 use up the 2.5 seconds exactly, so the fade completes on the last one.
  for (int32_t i = 0; i < 5; ++i) fx.update(0.5f);
  // Element 0 is the alpha: 0xC8 is 200.
  EXPECT_NEAR(fx.fadeColor[0], 200.0f / 255.0f, 1e-6);
  // A fade that ends on a visible colour stays active, or the screen would jump back as soon as
  // the time ran out.
  EXPECT_EQ(fx.fadeActive, 1);
  EXPECT_EQ(fx.fadeTimeRemaining, 0.0f);
  g_postProcessTunables.enableHDR = false;
  fx.render();
  // A blended quad of the viewport's size in the fade's colour.
  const std::vector<std::string> quads = filtered({"quad"});
  ASSERT_EQ(quads.size(), 2u);
  // This quad covers 0 to 800 and 0 to 600 without the half-pixel shift of the textured passes,
  // and it is the one drawn with blending on.
  EXPECT_EQ(quads[0], "quad 4 0 0 800 600 C8000000 blend 1");
  fx.fadeToColor(1.0f, 0x00000000u);
  fx.update(0.25f);
  EXPECT_EQ(fx.fadeActive, 1);
  // A quarter of the way from 200 to 0 leaves 200 * 0.75 = 150.
  EXPECT_NEAR(fx.fadeColor[0], 150.0f / 255.0f, 1e-6);
  fx.update(0.75f);  // not above the frame time: completes
  // Reaching alpha 0 ends the fade, since there is nothing left to draw.
  EXPECT_EQ(fx.fadeActive, 0);
  EXPECT_EQ(fx.fadeColor[0], 0.0f);
  fx.resetFade();
  EXPECT_EQ(fx.fadeActive, 0);
}

TEST_F(PostProcessTest, DepthOfFieldPlanesSetAtOnceOrBlend) {
  fx.init();
  EXPECT_EQ(currentDOFPlanes.endFar, 400.0f);
  fx.setDOFPlanes({1, 2, 3, 4}, 0.0f);
  EXPECT_EQ(currentDOFPlanes.startNear, 1.0f);
  EXPECT_EQ(currentDOFPlanes.endFar, 4.0f);
  // The blend starts from the planes in force, 1 to 4, not from the defaults.
  fx.setDOFPlanes({11, 22, 33, 44}, 2.0f);
  fx.update(0.5f);
  // 0.5 of 2 seconds is a quarter of the way: 1 + 10 * 0.25 = 3.5 for the start near depth and 4 +
  // 40 * 0.25 = 14 for the end far depth.
  EXPECT_NEAR(currentDOFPlanes.startNear, 1.0f + 10.0f * 0.25f, 1e-5);
  EXPECT_NEAR(currentDOFPlanes.endFar, 4.0f + 40.0f * 0.25f, 1e-5);
  // Three more half seconds complete the two, and the planes must land on their targets.
  for (int32_t i = 0; i < 3; ++i) fx.update(0.5f);
  EXPECT_FLOAT_EQ(currentDOFPlanes.startNear, 11.0f);
  EXPECT_FLOAT_EQ(currentDOFPlanes.endFar, 44.0f);
  EXPECT_EQ(fx.dofBlendRemaining, 0.0f);
}

TEST_F(PostProcessTest, BlurAmountSwitchesMotionBlurAndOverlayDrawsEveryFrame) {
  g_postProcessTunables.enableHDR = false;
  // The negative amount shows that any value other than zero switches the blur on, not just a
  // positive one.
  const float amounts[] = {0.0f, 0.5f, -1.0f};
  const int32_t on[] = {0, 1, 1};
  for (int32_t i = 0; i < 3; ++i) {
    g_log.clear();
    fx.setBlurAmount(amounts[i]);
    EXPECT_EQ(fx.motionBlurOn, on[i]);
    fx.render();
    EXPECT_EQ(countOf("mode 69"), on[i]);
    // The colour overlay is drawn once per frame whether the blur is on or off.
    EXPECT_EQ(countOf("mode 70"), 1);
  }
  g_log.clear();
  underwaterActive = 1;
  fx.render();
  EXPECT_EQ(countOf("mode 81"), 1);
  // A global flag, so it is cleared here rather than left set after the test.
  underwaterActive = 0;
}

TEST_F(PostProcessTest, NothingWhileACubeFaceIsDrawn) {
  g_renderer.renderTargetMode = 2;
  fx.render();
  // Put back before the check, so a failing test does not leave the mode set for the next one.
  g_renderer.renderTargetMode = 0;
  // The whole log is empty: not one logged entry was reached, not even a viewport or a constant.
  EXPECT_TRUE(g_log.empty());
}

TEST_F(PostProcessTest, InitResetsTheTunablesButHdrAndRegistersOnce) {
  // Set away from its default on purpose, to show that init keeps the user's choice while it
  // resets the other two.
  g_postProcessTunables.enableHDR = false;
  g_postProcessTunables.filmGrain = true;
  g_postProcessTunables.exposure = 7.0f;
  fx.init();
  EXPECT_TRUE(CPostProcessFx::tunablesRegistered());
  EXPECT_FALSE(g_postProcessTunables.enableHDR);
  EXPECT_FALSE(g_postProcessTunables.filmGrain);
  EXPECT_EQ(g_postProcessTunables.exposure, 1.0f);
  // Rows are addressed by position, so inserting a tunable shifts the indices used below.
  const SPostProcessTunableInfo* table = CPostProcessFx::tunableTable();
  EXPECT_STREQ(table[0].label, "enableHDR");
  EXPECT_STREQ(table[8].label, "red scale");
  EXPECT_STREQ(table[16].label, "Film grain");
  EXPECT_EQ(table[17].minimum, 0.1f);
  // This maximum is what holds a grain size of 1000 down to 9.9 when the grain is drawn.
  EXPECT_EQ(table[17].maximum, 9.9f);
  // The table's rows are the variable table's "PostProcessFx" entries.
  EXPECT_EQ(gVarTable.countInCategory("PostProcessFx"), kPostProcessTunableCount);
  // The entry points at the live tunable, so a change made through the variable table takes effect
  // without a copy step.
  EXPECT_EQ(gVarTable.find("PostProcessFx", "grain size")->variable, &g_postProcessTunables.grainSize);
  EXPECT_EQ(gVarTable.find("PostProcessFx", "Film grain")->type, kVarBool);
  float c[4];
  unpackColorARGB(0x80FF3300u, c);
  // The output order is alpha, red, green, blue: 0x80 is 128, 0xFF gives 1, 0x33 is 51 and so 0.2,
  // and 0x00 gives 0.
  EXPECT_FLOAT_EQ(c[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c[1], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 0.2f);
  EXPECT_FLOAT_EQ(c[3], 0.0f);
}
