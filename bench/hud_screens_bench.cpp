// The HUD screens on the OpenGL device at 1280 x 720. First milliseconds per
// HUDFishFinder::renderSonar into render texture 1 (800 x 600): the 100
// depth probes alone (a generated lake bottom through the game source),
// the drawing alone (the refill flag off) beside a bare OpenGL loop drawing
// the same 103 quads into the same framebuffer object, and the two
// together. Then microseconds per CHud::update plus CHud::draw with every
// screen showing: the open GPS map (or the sonar), the speedometer, the wind
// indicator, the race map with 20 boats and 60 buoys, the gift card and the
// menu hints. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_hud_screens

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_graphics.h"
#include "core/level_kind.h"
#include "gamebase/overlays.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/texture_cache.h"
#include "services/engine_services.h"
#include "sys/d3d9/gl_bench_loop.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
// The timing functions return total seconds for a whole run, and main divides by these same
// counts, so a count can change without skewing the per-frame figures.
constexpr int32_t kSonarFrames = 2000;
constexpr int32_t kHudFrames = 3000;

// A lake bottom: a bowl 40 feet deep with ripples.
float lakeDepth(float x, float z) {
  const float r = std::sqrt(x * x + z * z);
  // The clamp covers only the bowl, not the ripple. At the origin the result is 40, at r = 1000
  // the bowl gives 20, and from r = 2000 outward it gives 0, so the sum there swings between -2
  // and 2 and can be slightly negative.
  return std::fmax(0.0f, 40.0f - r * 0.02f) + 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f);
}

// Feeds the HUD fixed or computed answers in place of a running level, so each run sees the same
// scene. Nothing here changes between frames, which keeps the timings comparable.
class CBenchGame : public IHudGame {
 public:
  int32_t levelKind() override { return kind; }
  bool isFrontEndLevel() override { return false; }
  bool fishingIndicatorsEnabled() override { return true; }
  const char* levelName() override { return "AMISTAD"; }
  bool modalDialogOpen() override { return false; }
  bool pauseMenuOpen() override { return false; }
  bool careerEntry(const char*, int32_t*, int32_t*) override { return false; }
  int32_t cameraMode() override { return 0; }
  void camera(CVector* position, CVector* angles) override {
    *position = CVector(0, 5, 0);
    *angles = CVector(0, 0, 0);
  }
  int32_t challengeType() override { return 0; }
  int32_t difficulty() override { return 0; }
  void callLevelScript(const char*) override {}
  SControlMap* playerControls() override { return nullptr; }
  bool keyDown(int32_t) override { return false; }
  float inputIdleTime() override { return 10.0f; }
  float depthAt(float x, float z) override { return lakeDepth(x, z); }
  // Lies below the deepest floor lakeDepth can give, 40 + 2 = 42 feet, when that depth is measured
  // down from height 0.
  float lowestNavHeight() override { return -45.0f; }
  float waterTemperature() override { return 21.0f; }
  const char* portalSetName() override { return "AMISTAD_SET"; }
  bool worldBounds(CVector* minimum, CVector* maximum) override {
    *minimum = CVector(-3000, -50, -3000);
    *maximum = CVector(3000, 50, 3000);
    return true;
  }
  float windHeading() override { return 1.0f; }
  float windSpeed() override { return 10.0f; }
  void fishSpawners(QXArray<SHudSpawner>& out) override {
    for (int32_t i = 0; i < 30; ++i) {
      // The remainders scatter the spawners without a random generator: x falls in -200 to 199 and
      // z in 0 to 299. For i = 11, 407 % 400 - 200 = -193 and 583 % 300 = 283.
      out.add(SHudSpawner{CVector(static_cast<float>(i * 37 % 400 - 200), -10, static_cast<float>(i * 53 % 300)), 3,
                          4, 60});
    }
  }
  void raceActors(QXArray<SHudRaceActor>& out) override {
    // Handles 1 to 20 are boats and 21 to 80 are buoys, which gives the 20 and 60 named in the
    // printed heading. The first and last buoy, 21 and 80, carry the "_gate" name.
    for (uint32_t h = 1; h <= 80; ++h) {
      SHudRaceActor a;
      a.handle = h;
      a.isBoat = h <= 20 ? 1 : 0;
      a.isBuoy = h > 20 ? 1 : 0;
      a.showOnRadar = 1;
      a.motorState = 4;
      a.name = h == 21 || h == 80 ? "_gate" : "buoy";
      out.add(a);
    }
  }
  bool resolveActor(uint32_t handle, CVector* position, float* yaw) override {
    // Any handle resolves, with no lookup: the handle times 0.7 radians is the place on a circle
    // of radius 300 and also the yaw. Handle 10 gives 7.0 radians, about (226, 0, 197).
    const float a = static_cast<float>(handle) * 0.7f;
    *position = CVector(std::cos(a) * 300.0f, 0, std::sin(a) * 300.0f);
    *yaw = a;
    return true;
  }
  int32_t kind = eLevelKind_Race;
};

class CBenchAngler : public CDoNothingHudAngler {
 public:
  int32_t fishingState() override { return 2; }
  int32_t dragSetting() override { return 3; }
  float lureAttraction() override { return 0.0f; }
  bool fishInterested() override { return false; }
  bool badCast() override { return false; }
  float hookedFishStaminaPct() override { return 0.0f; }
  float lineTensionPct() override { return 0.0f; }
  float vehicleSpeed() override { return 20.0f; }
  bool castAim(float*, CVector*) override { return false; }
  CVector position() override { return CVector(10, 0, 20); }
  float yaw() override { return 0.4f; }
  // Repeats the place, yaw and speed that position(), yaw() and vehicleSpeed() report, so change
  // them together. Handle 1000 stays clear of the 1 to 80 that raceActors hands out.
  bool boat(SHudBoat* out) override {
    out->position = CVector(10, 0, 20);
    out->yaw = 0.4f;
    out->signedSpeed = 20.0f;
    out->speedometerSpeed = 20.0f;
    out->motorState = 4;
    out->boatClass = 1;
    out->handle = 1000;
    return true;
  }
  float windBaseDiagonal() override { return 2.0f; }
};

class CBenchOverlay : public CDoNothingOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = static_cast<float>(kWidth);
    height = static_cast<float>(kHeight);
  }
};

CBenchGame g_game;
CBenchAngler g_angler;
CBenchOverlay g_overlay;

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The sonar's quads as pretransformed vertices: the water, 100 columns, the
// pointer and the label.
double timeBareSonar() {
  // Eight 4-byte fields without padding, 32 bytes, so one quad passes 128 bytes to the ring. The
  // positions are already target pixels, hence rhw 1.
  struct SVertex {
    float x, y, z, rhw;
    uint32_t colour, specular;
    float u, v;
  };
  std::vector<SVertex> quads;
  // Appends the corners in the order top left, top right, bottom right, bottom left. The indices
  // 0, 1, 2 and 0, 2, 3 below rely on that order to split the quad into two triangles.
  auto quad = [&](float x, float y, float w, float h, uint32_t c) {
    quads.push_back({x, y, 0.5f, 1, c, 0, 0, 0});
    quads.push_back({x + w, y, 0.5f, 1, c, 0, 1, 0});
    quads.push_back({x + w, y + h, 0.5f, 1, c, 0, 1, 1});
    quads.push_back({x, y + h, 0.5f, 1, c, 0, 0, 1});
  };
  quad(0, 0, 800, 600, 0xFF1E90FF);
  // The columns are 8 pixels wide, so 100 of them span the full 800, and they fill the lower half
  // from y = 300 to 600. With the water, pointer and label that makes 103 quads.
  for (int32_t i = 0; i < 100; ++i) quad(i * 8.0f, 300.0f, 8.0f, 300.0f, 0xFF0C1B1E);
  quad(333, 100, 133, 100, 0xFFFFFFFF);
  quad(0, 400, 146, 150, 0xFFFFFFFF);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  CBareGlRing ring(800, 600, 4u << 20, 1u << 20);
  // The negative result marks a failed set-up; main then prints -1 for the bare time and 0 for the
  // ratio.
  if (!ring.ready()) return -1.0;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kSonarFrames; ++f) {
    // Binding the target is inside the timed loop, and each quad is a draw of its own, so a frame
    // costs 103 draws plus one switch to the texture and back.
    CMini3D::beginRenderToTexture(1, 0);
    for (size_t q = 0; q < quads.size(); q += 4) ring.draw(&quads[q], 4 * sizeof(SVertex), indices, 6);
    CMini3D::endRenderToTexture();
  }
  ring.finish();
  return seconds(start);
}

// Leaves the finder's refill flag as given, so whatever runs afterwards must set the flag it
// needs.
double timeSonar(HUDFishFinder& finder, bool refill) {
  finder.refill = refill ? 1 : 0;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kSonarFrames; ++f) {
    CMini3D::beginScene();
    finder.renderSonar();
    CMini3D::beginScene();
    CMini3D::endScene();
    CRenderPacket::resetDynamicHeap();
  }
  // One flip for the whole run, taken before the clock is read: its cost is counted but spread
  // over 2000 frames.
  CMini3D::flip();
  return seconds(start);
}

double timeProbes() {
  // Volatile forces each sum to be stored, so the compiler cannot drop the probes as unused work.
  volatile float sink = 0.0f;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kSonarFrames; ++f) {
    // Probes along z = 0 from x = -100 to x = 98 in steps of 2.
    for (int32_t i = 0; i < 100; ++i) sink = sink + g_game.depthAt(static_cast<float>(i) * 2.0f - 100.0f, 0.0f);
  }
  return seconds(start);
}

double timeHud(bool sonar) {
  HUDFishFinder& finder = gHud->root.fishFinder;
  finder.fishFinderMode = sonar ? 1 : 0;
  // The drawing-only sonar run leaves this flag at 0. Without setting it again, the sonar figure
  // would start with refilling switched off.
  finder.refill = 1;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kHudFrames; ++f) {
    // Shows the card on the first frame and again whenever it has been switched off, so that it
    // stays part of the measured load. The 3000 steps of 1/60 second amount to 50 seconds of HUD
    // time.
    if (!gHud->root.giftCard.enabled) gHud->root.giftCard.show();
    CMini3D::beginScene();
    CMini3D::setViewport(0, 0, kWidth, kHeight);
    gHud->update(1.0f / 60.0f);
    gHud->draw();
    CMini3D::endScene();
    CRenderPacket::resetDynamicHeap();
  }
  CMini3D::flip();
  return seconds(start);
}

}  // namespace

int main() {
  installEngineServices();
  // Set before the device starts. Texture 1 has to stay 800 x 600, because timeBareSonar lays out
  // its quads and its ring for that size.
  renderTargetConfig.renderTextureCount = 2;
  renderTargetConfig.renderTextureSize[0][0] = 256;
  renderTargetConfig.renderTextureSize[0][1] = 256;
  renderTargetConfig.renderTextureSize[1][0] = 800;
  renderTargetConfig.renderTextureSize[1][1] = 600;
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  // The drawing and data sources are connected before the HUD is built, reset and loaded. They are
  // file-level objects, so the pointers stay valid for the whole of main.
  setOverlayDrawing(&g_overlay);
  setHudGame(&g_game);
  gHudHeroAngler = &g_angler;
  gHud->build();
  gHud->reset();
  String error;
  if (!gHud->loadResources(&error, 0)) {
    std::fprintf(stderr, "HUD resources: %s\n", error.c_str());
    return 1;
  }
  gHud->enabled = 1;
  CHudRootElement& root = gHud->root;
  // In a race level the map opens only by hand: every screen at once.
  root.fishFinder.openMap();
  root.fishFinder.openFraction = 1.0f;
  root.fishFinder.fishFinderMode = 1;
  root.miniMapBoatRace.activate(0.5f);
  root.menuButtonHints.enabled = 1;
  root.menuButtonHints.mode = 0;
  root.menuButtonHints.value = 0;
  // Runs one second of HUD time untimed and undrawn, so changes that happen within that second
  // after opening the screens stay out of the figures.
  for (int32_t i = 0; i < 60; ++i) gHud->update(1.0f / 60.0f);

  const double probes = timeProbes();
  // The run with refill on comes first, so the drawing-only run follows one in which the finder
  // was probing.
  const double both = timeSonar(root.fishFinder, true);
  const double drawing = timeSonar(root.fishFinder, false);
  const double bare = timeBareSonar();
  const double hudMap = timeHud(false);
  const double hudSonar = timeHud(true);

  std::printf("HUDFishFinder::renderSonar into render texture 1 (800 x 600), %d frames\n", kSonarFrames);
  std::printf("  %-36s %10.4f ms\n", "100 depth probes", probes * 1e3 / kSonarFrames);
  std::printf("  %-36s %10.4f ms\n", "drawing (refill off)", drawing * 1e3 / kSonarFrames);
  std::printf("  %-36s %10.4f ms\n", "bare OpenGL, same 103 quads, same FBO", bare > 0 ? bare * 1e3 / kSonarFrames : -1.0);
  // Compares the run without refill, since the bare loop makes no depth probes. Both are totals
  // over the same number of frames, so the count cancels out.
  std::printf("  %-36s %10.2f\n", "ratio engine / bare", bare > 0 ? drawing / bare : 0.0);
  std::printf("  %-36s %10.4f ms\n", "probes and drawing", both * 1e3 / kSonarFrames);
  std::printf("\nCHud::update + CHud::draw, every screen showing (race map 20 boats, 60 buoys), %d frames\n",
              kHudFrames);
  std::printf("  %-36s %10.2f us\n", "GPS map open", hudMap * 1e6 / kHudFrames);
  std::printf("  %-36s %10.2f us\n", "sonar open (renderSonar each frame)", hudSonar * 1e6 / kHudFrames);
  return 0;
}
