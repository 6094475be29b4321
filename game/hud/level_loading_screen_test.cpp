// The loading screen's own effect list and pool (one copy per name, three
// records, serials wrapping 65535 -> 1, unknown names 0, clear returning
// everything), its bounded texts, the bass's drift and animation frames, and
// the frame it draws at 1280 x 720 on the recording device.

#include "hud/level_loading_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/math/angles.h"
#include "base/math/random.h"
#include "base/jobs/garbage_heap.h"
#include "base/core/threads.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "gamebase/game_base.h"
#include "core/frame_platform.h"
#include "core/loading_screen.h"
#include "effects/collision_modules.h"
#include "effects/effects_heap.h"
#include "effects/emitter_modules.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/model_renderers.h"
#include "effects/quad_renderer.h"
#include "effects/strip_renderer.h"
#include "effects/effects_manager_test_support.h"
#include "hud/hud_test_support.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_state_cache.h"
#include "render/texture_cache.h"
#include "skinned/deformable_model_instance.h"
#include "anim/skeleton.h"

namespace {

class LoadingEffectsTest : public EffectsManagerTest {
 protected:
  void TearDown() override {
    screen.clear();
    EffectsManagerTest::TearDown();
  }
  HLoadingEffect start(const char* name) { return screen.startEffect(name, CVector(0, 0, 0), CEulerAngles(0, 0, 0)); }

  CLoadingScreen screen;
  String error;
};

}  // namespace

TEST(LoadingScreenTexts, CopiedBoundedAndTerminated) {
  CLoadingScreen screen;
  const std::string longText(300, 'x');
  screen.setStatusText(longText.c_str());
  EXPECT_EQ(std::string(screen.headingText), std::string(255, 'x'));
  screen.setTipText("A tip");
  EXPECT_STREQ(screen.tipText, "A tip");
  screen.setTipText(nullptr);
  EXPECT_STREQ(screen.tipText, "");
  screen.setTitle(longText.c_str());
  EXPECT_EQ(std::strlen(screen.titleText), 255u);
  char small[4] = {'a', 'b', 'c', 'd'};
  copyLoadingText(small, sizeof small, "hello");
  EXPECT_STREQ(small, "hel");
}

TEST_F(LoadingEffectsTest, OneCopyPerNameAndThreeAtMost) {
  writeEffectFile("a.pyx", particleEffect(0.0f));
  writeEffectFile("b.pyx", particleEffect(0.0f));
  writeEffectFile("c.pyx", emptyEffect());
  writeEffectFile("d.pyx", emptyEffect());
  EXPECT_TRUE(screen.loadEffect("a.pyx", &error));
  EXPECT_TRUE(screen.loadEffect("A.PYX", &error));
  EXPECT_TRUE(screen.loadEffect("", &error));
  EXPECT_TRUE(screen.loadEffect(nullptr, &error));
  EXPECT_EQ(screen.effectCount(), 1);
  EXPECT_FALSE(screen.loadEffect("missing.pyx", &error));
  EXPECT_STREQ(error.c_str(), "Can't open 'missing.pyx'");
  EXPECT_TRUE(screen.loadEffect("b.pyx", &error));
  EXPECT_TRUE(screen.loadEffect("c.pyx", &error));
  error = "";
  EXPECT_FALSE(screen.loadEffect("d.pyx", &error));
  EXPECT_STREQ(error.c_str(), "");
  EXPECT_EQ(screen.effectCount(), 3);
  // The effects manager never saw them.
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 0);
}

TEST_F(LoadingEffectsTest, BadEffectTextNamesTheEffect) {
  writeFile("bad.pyx", "this is not an effect");
  EXPECT_FALSE(screen.loadEffect("bad.pyx", &error));
  EXPECT_EQ(std::string(error.c_str()).rfind("Effect 'bad.pyx': ", 0), 0u) << error.c_str();
  EXPECT_EQ(screen.effectCount(), 0);
}

TEST_F(LoadingEffectsTest, HandlesSerialsAndAFullPool) {
  writeEffectFile("a.pyx", particleEffect(0.0f));
  ASSERT_TRUE(screen.loadEffect("a.pyx", &error));
  EXPECT_EQ(start("unknown.pyx"), 0u);
  screen.setSerialCounter(65534);
  const HLoadingEffect first = start("a.pyx");
  const HLoadingEffect second = start("a.pyx");
  const HLoadingEffect third = start("a.pyx");
  EXPECT_EQ(first & 0xFFFF, 65535u);
  EXPECT_EQ(second & 0xFFFF, 1u);
  EXPECT_EQ(third & 0xFFFF, 2u);
  EXPECT_NE(first >> 16, second >> 16);
  EXPECT_NE(screen.getInstance(first), nullptr);
  EXPECT_EQ(start("a.pyx"), 0u);  // three records only
  EXPECT_EQ(screen.runningCount(), 3);
  EXPECT_EQ(Pyrolume::getRunningCount(), 0);
  // A stale serial names nothing.
  EXPECT_EQ(screen.getInstance((first & 0xFFFF0000u) | 7u), nullptr);
  EXPECT_EQ(screen.getInstance(0), nullptr);
}

TEST_F(LoadingEffectsTest, ProcessReturnsEndedRecordsAndClearReturnsAll) {
  writeEffectFile("short.pyx", emptyEffect());
  writeEffectFile("long.pyx", particleEffect(0.0f));
  ASSERT_TRUE(screen.loadEffect("short.pyx", &error));
  ASSERT_TRUE(screen.loadEffect("long.pyx", &error));
  const HLoadingEffect shortOne = start("short.pyx");
  const HLoadingEffect longOne = start("long.pyx");
  ASSERT_NE(shortOne, 0u);
  ASSERT_NE(longOne, 0u);
  screen.getInstance(shortOne)->state = eEffectState_Inactive;
  screen.processEffects(1.0f / 60.0f, 0);
  EXPECT_EQ(screen.getInstance(shortOne), nullptr);
  EXPECT_NE(screen.getInstance(longOne), nullptr);
  EXPECT_EQ(screen.runningCount(), 1);
  screen.effectHandles[0] = longOne;
  screen.clear();
  EXPECT_EQ(screen.runningCount(), 0);
  EXPECT_EQ(screen.effectCount(), 0);
  EXPECT_EQ(screen.effectHandles[0], 0u);
  EXPECT_EQ(start("long.pyx"), 0u);
}

// A particle system forwards its draw to its renderers: the screen draws
// each renderer once, not once through the system and again itself.
TEST_F(LoadingEffectsTest, EachRendererDrawsOncePerFrame) {
  SFxEffect fx;
  SStandInOptions emits;
  emits.mask = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);
  emits.hooks = eHook_Emit;
  emits.emitPerFrame = 1;
  SStandInOptions draws;
  draws.draws = true;
  fx.modules = {particleSystem("system", {1, 2}), standIn("emitter", eModule_Emitter, emits),
                standIn("ribbon", eModule_StripRenderer, draws)};
  fx.effectBase.children = {0};
  writeEffectFile("glow.pyx", fx);
  ASSERT_TRUE(screen.loadEffect("glow.pyx", &error)) << error.c_str();
  const HLoadingEffect handle = start("glow.pyx");
  ASSERT_NE(handle, 0u);
  screen.processEffects(1.0f / 60.0f, 0);
  CEffectInstance* record = screen.getInstance(handle);
  ASSERT_NE(record, nullptr);
  standInLog().clear();
  screen.drawEffectInstance(record->effect, record);
  EXPECT_EQ(std::count(standInLog().begin(), standInLog().end(), std::string("render:ribbon")), 1)
      << ::testing::PrintToString(standInLog());
  EXPECT_EQ(std::count(standInLog().begin(), standInLog().end(), std::string("render:emitter")), 0);
}

namespace {

// The effects' real modules, as the game's effects manager registers them.
class LoadingContentTest : public LoadingEffectsTest {
 protected:
  void SetUp() override {
    LoadingEffectsTest::SetUp();
    registerCollisionModules();
    registerEmitterModules();
    registerLifetimeModules();
    registerForceModules();
    registerQuadRenderer();
    registerStripRenderer();
    registerModelRenderers();
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(&makeMissingTexture);
    CMini3D::allocTextureCache(16);
    // The scene sizes its effects by the screen the frame platform reports.
    setFramePlatform(&m_platform);
  }
  void TearDown() override {
    setFramePlatform(nullptr);
    LoadingEffectsTest::TearDown();
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
  }
  CWindowFramePlatform m_platform;
};

}  // namespace

// The game's built archives carry what the scene loads: the bass swims with
// its "FastSwim" and the three water effects load and start, one each.
TEST_F(LoadingContentTest, TheSceneLoadsFromTheBuiltContent) {
  std::string buildError;
  ASSERT_TRUE(buildGameContent(m_path, buildError)) << buildError;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32MODEL.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  screen.loadEffects(5, &error);
  EXPECT_TRUE(error.isEmpty()) << error.c_str();
  EXPECT_EQ(screen.effectCount(), kLoadingEffects);
  EXPECT_EQ(screen.runningCount(), kLoadingEffects);
  for (int32_t i = 0; i < kLoadingEffects; ++i) EXPECT_NE(screen.getInstance(screen.effectHandles[i]), nullptr) << i;
  ASSERT_NE(screen.fish, nullptr);
  CSkeleton* skeleton = screen.fish->getSkeletonPtr();
  ASSERT_NE(skeleton, nullptr);
  const int32_t swim = skeleton->findAnimation(CLoadingScreen::kFishAnimation);
  ASSERT_GE(swim, 0);
  EXPECT_GT(skeleton->getAnimation(swim).getEndFrame(), 1.0f);
  screen.clear();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The screen's instances live in a heap of their own and draw from a random
// stream of their own: the default heap and the engine's seed are untouched.
TEST_F(LoadingEffectsTest, OwnHeapAndRandomStream) {
  writeEffectFile("a.pyx", particleEffect(0.0f));
  ASSERT_TRUE(screen.loadEffect("a.pyx", &error));
  const int32_t freeBefore = getDefaultEffectsHeap().getFreeBytes();
  const int32_t blocksBefore = getDefaultEffectsHeap().getEntryCount();
  randomSeed = 12345u;
  ASSERT_NE(start("a.pyx"), 0u);
  for (int i = 0; i < 30; ++i) screen.processEffects(1.0f / 60.0f, 0);
  EXPECT_EQ(randomSeed, 12345u);
  EXPECT_EQ(getDefaultEffectsHeap().getFreeBytes(), freeBefore);
  EXPECT_EQ(getDefaultEffectsHeap().getEntryCount(), blocksBefore);
  EXPECT_EQ(effectsHeap().getBase(), getDefaultEffectsHeap().getBase());  // selection restored
}

TEST(LoadingScreenFish, DriftsLeftAndWraps) {
  CLoadingScreen screen;
  screen.scenePosition = CVector(CLoadingScreen::kFishStartX, 0.5f, 2.0f);
  screen.stepFish(10.0f);
  EXPECT_FLOAT_EQ(screen.scenePosition.x, 0.5f);
  screen.stepFish(30.0f);
  EXPECT_FLOAT_EQ(screen.scenePosition.x, -2.5f);  // not below yet
  screen.stepFish(0.5f);
  EXPECT_FLOAT_EQ(screen.scenePosition.x, 2.5f);
}

TEST(LoadingScreenFish, OneAnimationFramePerLoadingFrameLooping) {
  CLoadingScreen screen;
  // End frame 4: frames 1, 2, 3, then back to 0.
  const int32_t expected[] = {1, 2, 3, 0, 1, 2, 3, 0};
  for (int32_t want : expected) EXPECT_EQ(screen.nextFishFrame(7, 4.0f), want);
  EXPECT_EQ(screen.nextFishFrame(8, 4.0f), 1);  // another animation starts over
}

namespace {

class CScreenPlatform : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = 1280;
    height = 720;
  }
};

class LoadingFrameTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    setFramePlatform(&platform);
    screen.loadBackground(nullptr);
    gLoadingDraw = false;
    for (bool& flag : gLoadingPhase) flag = false;
  }
  void TearDown() override {
    gLoadingFade = 0;
    gLoadingDraw = false;
    screen.clear();
    setFramePlatform(nullptr);
    CHudDrawTest::TearDown();
  }
  CScreenPlatform platform;
  CLoadingScreen screen;
};

}  // namespace

TEST_F(LoadingFrameTest, BackgroundAtTheFadeThenBars) {
  for (int32_t fade : {0, 5, 50, 255}) {
    gLoadingFade = fade;
    g_hudQuads.clear();
    screen.draw();
    if (fade == 0) {
      EXPECT_TRUE(g_hudQuads.empty());  // a transparent polygon draws nothing
      continue;
    }
    ASSERT_EQ(g_hudQuads.size(), 1u) << fade;
    EXPECT_EQ(g_hudQuads[0].colour(), (static_cast<uint32_t>(fade) << 24) | 0xFFFFFFu);
    EXPECT_FLOAT_EQ(g_hudQuads[0].left(), 0.0f);
    EXPECT_FLOAT_EQ(g_hudQuads[0].width(), 1280.0f);
    EXPECT_FLOAT_EQ(g_hudQuads[0].height(), 720.0f);
  }
  gLoadingDraw = true;
  g_hudQuads.clear();
  screen.draw();
  ASSERT_EQ(g_hudQuads.size(), 3u);
  EXPECT_EQ(g_hudQuads[1].colour(), 0xFF000000u);
  EXPECT_FLOAT_EQ(g_hudQuads[1].top(), 0.0f);
  EXPECT_FLOAT_EQ(g_hudQuads[1].height(), 120.0f);
  EXPECT_FLOAT_EQ(g_hudQuads[2].top(), 720.0f - 288.0f);
  EXPECT_FLOAT_EQ(g_hudQuads[2].height(), 288.0f);
  EXPECT_FLOAT_EQ(g_hudQuads[2].width(), 1280.0f);

  screen.deactivate();
  g_hudQuads.clear();
  g_hudClears.clear();
  screen.draw();
  EXPECT_TRUE(g_hudQuads.empty());
  EXPECT_TRUE(g_hudClears.empty());
}

// The loading thread draws while the main thread loads: its water moves by
// the time between its own frames, never by the main thread's frame step,
// which that thread writes under it.
TEST_F(LoadingFrameTest, TheWaterMovesByTheLoadingFramesOwnClock) {
  const float savedStep = g_frameStep;
  g_frameStep = 5.0f;
  screen.waterTime = 0.0f;
  screen.draw();
  EXPECT_FLOAT_EQ(screen.waterTime, 1.0f / 60.0f);
  sleepSeconds(0.03);
  screen.draw();
  const float second = screen.waterTime - 1.0f / 60.0f;
  EXPECT_GE(second, 0.029f);
  EXPECT_LE(second, 1.0f / 16.0f);
  // A long stall between two frames moves the water a sixteenth at most.
  sleepSeconds(0.1);
  const float before = screen.waterTime;
  screen.draw();
  EXPECT_FLOAT_EQ(screen.waterTime - before, 1.0f / 16.0f);
  g_frameStep = savedStep;
}

namespace {

// A game whose loading frame is the screen under test; constructing it makes
// it the running game the loading thread calls.
class CLoadingThreadGame : public CGameBase {
 public:
  explicit CLoadingThreadGame(CLoadingScreen* screen) : m_screen(screen) {}
  void update() override {}
  void run() override {}
  void drawLoadingFrame(int32_t) override { m_screen->draw(0, 0); }

 private:
  CLoadingScreen* m_screen;
};

size_t recordedQuads() {
  enterCriticalSection(gLoadingMutex);
  const size_t n = g_hudQuads.size();
  leaveCriticalSection(gLoadingMutex);
  return n;
}

}  // namespace

// The real loading thread draws about 60 frames a second: the background
// comes in at alpha 0, 5, 10, ... (the frame at 0 draws no polygon) and is
// opaque from the 52nd frame on (alpha 255 = 51 x 5). The drawing flag is
// set before the thread starts, so its first frame is the one at 0.
TEST_F(LoadingFrameTest, FadesInOnTheLoadingThread) {
  CLoadingThreadGame game(&screen);
  g_hudQuads.clear();
  gLoadingFade = 0;
  gLoadingDraw = true;
  startLoadingScreenThread();
  for (int i = 0; i < 500 && recordedQuads() < 200; ++i) sleepSeconds(0.02);
  stopLoadingScreenThread();
  // Each frame: the background (the whole screen; none at alpha 0), then
  // the two bars.
  std::vector<uint32_t> alphas;
  int32_t bars = 0;
  for (const SRecordedQuad& q : g_hudQuads) {
    if (q.height() == 720.0f) {
      alphas.push_back(q.colour() >> 24);
    } else {
      EXPECT_EQ(q.colour(), 0xFF000000u);
      ++bars;
    }
  }
  ASSERT_GE(alphas.size(), 60u);
  EXPECT_EQ(bars, 2 * static_cast<int32_t>(alphas.size() + 1));
  for (size_t i = 0; i < 60; ++i) {
    EXPECT_EQ(alphas[i], std::min<uint32_t>(5u * static_cast<uint32_t>(i + 1), 255u)) << "frame " << i + 2;
  }
  EXPECT_EQ(gLoadingFade, 0);
  EXPECT_FALSE(gLoadingDraw);
}

namespace {

// The bass from the built archives, drawn on the recording device; every
// bone palette upload (one per batch of the bass's packets) notes the
// immediate-mode blending switch and draw-state flags in force.
struct SFishDrawState {
  uint32_t blending, renderFlags;
  float depthBias;
};
std::vector<SFishDrawState> g_fishDrawStates;

int32_t noteFishDrawState(const float*, int32_t) {
  g_fishDrawStates.push_back({g_mini3d.blendEnabled, g_mini3d.renderFlags, g_mini3d.depthBias});
  return 1;
}

class LoadingBassTest : public LoadingFrameTest {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_loading_bass");
    ASSERT_TRUE(m_folder->ok());
    LoadingFrameTest::SetUp();
  }
  void TearDown() override {
    LoadingFrameTest::TearDown();
    m_folder.reset();
  }
  std::optional<CTestWorkingFolder> m_folder;
};

}  // namespace

// The depth bias too: the level drawn after the load would otherwise write
// every depth at the far plane, and the lake surface would cover the trees
// and the grass standing in front of it.
TEST_F(LoadingBassTest, TheBassDrawsWithBlendingAndDepthFlagsThenTheyComeBack) {
  std::string buildError;
  ASSERT_TRUE(buildGameContent(m_folder->path(), buildError)) << buildError;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32MODEL.POD"}) ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  String error;
  screen.loadEffects(5, &error);
  ASSERT_NE(screen.fish, nullptr);
  g_rendererTable.APIDLLsetVertexShaderConstants = noteFishDrawState;
  g_fishDrawStates.clear();
  g_mini3d.blendEnabled = 0;
  g_mini3d.renderFlags = 0x40;
  CMini3D::setDepthBias(0.0f);
  gLoadingPhase[0] = true;
  screen.draw();
  gLoadingPhase[0] = false;
  ASSERT_FALSE(g_fishDrawStates.empty());
  for (const SFishDrawState& s : g_fishDrawStates) {
    EXPECT_EQ(s.blending, CLoadingScreen::kFishBlending);
    EXPECT_EQ(s.renderFlags, 0xC0u);
    EXPECT_EQ(s.depthBias, 1.0f);
  }
  EXPECT_EQ(g_mini3d.blendEnabled, 0u);
  EXPECT_EQ(g_mini3d.renderFlags, 0x40u);
  EXPECT_EQ(g_mini3d.depthBias, 0.0f);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsDepthBias], 0u);
  screen.clear();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

namespace {

constexpr int32_t kPixelWidth = 64;
constexpr int32_t kPixelHeight = 48;

class CSmallScreenPlatform : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = kPixelWidth;
    height = kPixelHeight;
  }
};

// A square facing a camera at the origin looking along +z, at depth z.
void drawFacingSquare(float z, float half, uint32_t argb) {
  struct SVertex {
    float x, y, z;
    uint32_t reserved, colour, specular;
    float u, v;
  };
  const SVertex v[4] = {{-half, -half, z, 0, argb, 0, 0, 0},
                        {half, -half, z, 0, argb, 0, 1, 0},
                        {half, half, z, 0, argb, 0, 1, 1},
                        {-half, half, z, 0, argb, 0, 0, 1}};
  static const uint16_t kFaces[6] = {0, 2, 1, 0, 3, 2};
  CMini3D::polyListColored(v, 4, kFaces, 2);
}

// The loading screen with the built archives' bass on the OpenGL device
// (SDL's offscreen driver), then a frame of the level as the game draws it
// after the load.
class LoadingThenLevelPixelTest : public LoadingEffectsTest {
 protected:
  void SetUp() override {
    LoadingEffectsTest::SetUp();
    registerModelRenderers();
    startOffscreenDrawing(kPixelWidth, kPixelHeight);
    if (HasFatalFailure()) return;
    m_drawing = true;
    std::string buildError;
    ASSERT_TRUE(buildGameContent(m_path, buildError)) << buildError;
    for (const char* archive : {"COMMON.POD", "W32ART.POD", "W32MODEL.POD"}) {
      ASSERT_TRUE(m_pods.mount(archive, &m_mountError)) << m_mountError.c_str();
    }
    m_savedPod = g_pod;
    g_pod = &m_pods;
    addGetFileInfoHook(podFileInfoHook);
    CMini3D::allocTextureCache(64);
    CMini3D::cacheStockTextures();
    setFramePlatform(&m_platform);
  }
  void TearDown() override {
    screen.clear();
    setFramePlatform(nullptr);
    if (m_savedPod != nullptr || g_pod == &m_pods) {
      removeGetFileInfoHook(podFileInfoHook);
      g_pod = m_savedPod;
    }
    if (m_drawing) {
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    LoadingEffectsTest::TearDown();
  }
  bool m_drawing = false;
  CPod m_pods;
  CPod* m_savedPod = nullptr;
  String m_mountError;
  CSmallScreenPlatform m_platform;
};

}  // namespace

// After a loading frame that drew the bass, the level's frame still keeps
// its depth: a red square five feet away stays in front of a blue one ten
// feet away drawn after it. The bass's depth bias, left on the device,
// pushed every depth to the far plane, so whatever came later covered what
// was nearer: in the game, the lake surface over the trees and the ground.
TEST_F(LoadingThenLevelPixelTest, TheLevelDrawnAfterALoadingFrameKeepsItsDepth) {
  ASSERT_FALSE(HasFatalFailure());
  screen.loadBackground(nullptr);
  screen.loadEffects(5, &error);
  ASSERT_NE(screen.fish, nullptr);
  gLoadingPhase[0] = true;
  screen.draw();
  gLoadingPhase[0] = false;

  CMini3D::beginScene();
  CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(kPixelWidth), static_cast<float>(kPixelHeight));
  CMini3D::clearWithColour(1 | 2, 0xFF000000u);
  placeCameraAtOriginLookingDownZ(1.0f, 1000.0f);
  CMini3D::setLightingMode(0);
  CMini3D::setCullMode(0);
  g_mini3d.fogEnabled = 0;
  g_mini3d.blendEnabled = 0;
  g_mini3d.renderFlags = kDrawFlagDepthTest | kDrawFlagDepthWrite;
  CMini3D::selectWhiteTexture(0);
  drawFacingSquare(5.0f, 1.0f, 0xFFFF0000u);
  drawFacingSquare(10.0f, 4.0f, 0xFF0000FFu);
  CMini3D::endScene();
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kPixelWidth, kPixelHeight);
  CMini3D::flip();
  const uint32_t middle = image[size_t(kPixelHeight / 2) * kPixelWidth + kPixelWidth / 2];
  EXPECT_EQ(middle, 0xFF0000u) << std::hex << middle;
  // Beside the red square the blue one shows.
  const uint32_t beside = image[size_t(kPixelHeight / 2) * kPixelWidth + kPixelWidth / 2 + 8];
  EXPECT_EQ(beside, 0x0000FFu) << std::hex << beside;
}
