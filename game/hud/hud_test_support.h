/*
 * A test sets the HUD's inputs as plain public fields, draws an element and then asserts on what
 * reached the renderer. The fixture points the HUD's game, angler and overlay hooks at its own
 * members, and swaps the renderer table's quad-list and clear entries for recorders that append to
 * two global vectors. These vectors grow across draws, so a test clears them just before the draw
 * it measures. A derived fixture runs this SetUp before it builds or loads HUD elements, and puts
 * its own globals back before calling this TearDown.
 */
#pragma once

// Test support for the HUD: a fake game and a fake angler behind the HUD's
// sources, and a fixture that brings the drawing layer up on the recording
// device at 1280 x 720 (safe viewport (128, 36)-(1152, 684)) and records
// every HUD quad and every clear.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamebase/overlays.h"
#include "hud/hud_sources.h"
#include "platform/renderer_table.h"
#include "render/hud_poly.h"
#include "render/mini3d_test_util.h"
#include "render/texture_cache.h"

// Answers from the fields below, which a test may change between two draws. takeKeyPresses is not
// overridden, so it still runs IHudGame's own version and takes nothing from keys.
class CFakeHudGame : public IHudGame {
 public:
  int32_t levelKind() override { return kind; }
  // Derived from kind, so setting kind to 6, 7, 8 or 9 changes this answer and levelKind()
  // together.
  bool isFrontEndLevel() override { return kind >= 6 && kind <= 9; }
  bool fishingIndicatorsEnabled() override { return indicators; }
  bool isTournamentOver() override { return tournamentOver; }
  bool heroControlsAllowed() override { return controlsAllowed; }
  const char* levelName() override { return name; }
  bool modalDialogOpen() override { return dialog; }
  bool pauseMenuOpen() override { return pauseMenu; }
  // One slot at most shows a message; the default of -1 matches no slot numbered from 0 up.
  bool messageShowing(int32_t slot) override { return slot == messageSlot; }
  bool careerEntry(const char* key, int32_t* p, int32_t* t) override {
    // The entry is keyed by the level's current name, so changing name moves the career entry with
    // it. A miss leaves both outputs untouched, as the interface promises.
    if (!hasCareer || std::strcmp(key, name) != 0) return false;
    *p = careerPoints;
    *t = careerThreshold;
    return true;
  }

  int32_t kind = 0;
  bool indicators = true;
  bool tournamentOver = false;
  bool controlsAllowed = true;
  const char* name = "AMISTAD";
  bool dialog = false;
  bool pauseMenu = false;
  bool hasCareer = true;
  int32_t careerPoints = 20;
  int32_t careerThreshold = 50;
  int32_t messageSlot = -1;  ///< the slot a message shows in, -1 none

  int32_t cameraMode() override { return scriptedCamera; }
  void camera(CVector* position, CVector* angles) override {
    *position = cameraPosition;
    *angles = cameraAngles;
  }
  int32_t challengeType() override { return challenge; }
  bool challengeStarted() override { return challengeRunning; }
  int32_t difficulty() override { return skill; }
  void callLevelScript(const char* declaration) override { scriptCalls.push_back(declaration); }
  SControlMap* playerControls() override { return controls; }
  bool keyDown(int32_t key) override { return keys.count(key) != 0; }
  float inputIdleTime() override { return idle; }
  void mousePosition(int32_t* x, int32_t* y) override {
    *x = mouseX;
    *y = mouseY;
  }
  // Without a depth function every point is 0 feet deep, which still counts as ground found; a
  // test of missing ground installs one that returns kSonarNoGround.
  float depthAt(float x, float z) override { return depth ? depth(x, z) : 0.0f; }
  float lowestNavHeight() override { return lowest; }
  float waterSurfaceHeight() override { return surface; }
  float waterTemperature() override { return waterCelsius; }
  const char* portalSetName() override { return setName; }
  bool worldBounds(CVector* minimum, CVector* maximum) override {
    *minimum = worldMin;
    *maximum = worldMax;
    return true;
  }
  float windHeading() override { return windDirection; }
  float windSpeed() override { return windFeetPerSecond; }
  void fishSpawners(QXArray<SHudSpawner>& out) override {
    for (const SHudSpawner& s : spawners) out.add(s);
  }
  // The entries are copied with their name pointers, so the strings those point at must outlive
  // the draw.
  void raceActors(QXArray<SHudRaceActor>& out) override {
    for (const SHudRaceActor& a : actors) out.add(a);
  }
  bool resolveActor(uint32_t handle, CVector* position, float* yaw) override {
    auto it = places.find(handle);
    // A handle absent from places stands for an actor that is gone. The list in actors is
    // separate: a listed actor resolves only if places holds its handle too.
    if (it == places.end()) return false;
    *position = it->second.first;
    *yaw = it->second.second;
    return true;
  }
  /// Scripted calls whose declaration equals text.
  int32_t callsOf(const char* text) const {
    int32_t n = 0;
    // Comparing a std::string with text compares the characters, so equal declarations match
    // wherever they are stored.
    for (const std::string& c : scriptCalls) n += c == text ? 1 : 0;
    return n;
  }

  int32_t scriptedCamera = 0;
  CVector cameraPosition = CVector(0, 0, 0);
  CVector cameraAngles = CVector(0, 0, 0);
  int32_t challenge = 0;
  bool challengeRunning = false;
  int32_t skill = 1;
  std::vector<std::string> scriptCalls;
  SControlMap* controls = nullptr;
  std::set<int32_t> keys;
  float idle = 0.0f;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  std::function<float(float, float)> depth;
  float lowest = -40.0f;
  float surface = 0.0f;  ///< the water surface's height
  float waterCelsius = 20.0f;
  const char* setName = "AMISTAD_SET";
  CVector worldMin = CVector(-3000, -100, -3000);
  CVector worldMax = CVector(3000, 100, 3000);
  float windDirection = 0.0f;
  float windFeetPerSecond = 0.0f;
  std::vector<SHudSpawner> spawners;
  std::vector<SHudRaceActor> actors;
  std::map<uint32_t, std::pair<CVector, float>> places;
};

// By default a fish is on the line (state 8) and the angler is on foot; a test of aiming or
// retrieving sets state first.
class CFakeHudAngler : public CDoNothingHudAngler {
 public:
  int32_t fishingState() override { return state; }
  int32_t dragSetting() override { return drag; }
  float lureAttraction() override { return attraction; }
  bool fishInterested() override { return interested; }
  bool badCast() override { return bad; }
  float hookedFishStaminaPct() override { return stamina; }
  float lineTensionPct() override { return tension; }
  float vehicleSpeed() override { return speed; }
  bool castAim(float* feet, CVector* target) override {
    if (state != 2 && state != 3) return false;
    *feet = castFeet;
    *target = castTarget;
    return true;
  }

  bool castMeter(SHudCastMeter* out) override {
    // Depends on gesture alone, not on state, so a test can show the meter in any fishing state.
    if (!gesture) return false;
    *out = meter;
    return true;
  }
  SHudCastMeter meter;

  int32_t state = 8;
  bool gesture = false;
  int32_t drag = 3;
  float attraction = 0.5f;
  bool interested = false;
  bool bad = false;
  float stamina = 1.0f;
  float tension = 0.0f;
  float speed = 0.0f;
  float castFeet = 50.0f;
  CVector castTarget = CVector(0, 0, 50.0f);

  CVector position() override { return at; }
  float yaw() override { return heading; }
  bool boat(SHudBoat* out) override {
    if (!inBoat) return false;
    *out = boatState;
    return true;
  }
  bool giftCardRequested() override { return giftRequest; }
  // Lowers the same field a test raises, so giftRequest reads false once the card has consumed the
  // request.
  void clearGiftCardRequest() override { giftRequest = false; }
  float windBaseDiagonal() override { return baseDiagonal; }
  void drawWindArrow() override { ++windArrowDraws; }

  CVector at = CVector(0, 0, 0);
  float heading = 0.0f;
  bool inBoat = false;
  SHudBoat boatState;
  bool giftRequest = false;
  float baseDiagonal = 2.0f;
  int32_t windArrowDraws = 0;
};

/// The screen size the safe-area margins are taken from.
class CHudTestOverlay : public CDoNothingOverlayDrawing {
 public:
  // Fixed whatever the viewport is, so the margins keep their pixel size: a viewport 1088 wide
  // still loses 128 at each side, leaving 832.
  void getScreenSize(float& width, float& height) override {
    width = 1280.0f;
    height = 720.0f;
  }
};

/// One recorded quad: its four corners (top-left, top-right, bottom-right,
/// bottom-left) and colour.
struct SRecordedQuad {
  SHUDVertex v[4];
  float left() const { return v[0].x; }
  float top() const { return v[0].y; }
  // Width is taken along the top edge and height down the left one, so both are true sizes only
  // for an upright quad. The centre, halfway between opposite corners, also holds for a rotated
  // rectangle.
  float width() const { return v[1].x - v[0].x; }
  float height() const { return v[3].y - v[0].y; }
  float centreX() const { return (v[0].x + v[2].x) / 2.0f; }
  float centreY() const { return (v[0].y + v[2].y) / 2.0f; }
  // Reads the top-left corner only; a quad shaded between its corners has to be checked through v.
  uint32_t colour() const { return v[0].colour; }
};

// Inline, so all sources that include this header share one vector.
inline std::vector<SRecordedQuad> g_hudQuads;
inline std::vector<uint32_t> g_hudClears;

inline int32_t recordHudQuads(const CVertexDescription*, const void* vertices, int32_t count, uint32_t) {
  const auto* p = static_cast<const SHUDVertex*>(vertices);
  // Takes whole groups of four and drops a remainder: 10 vertices give the quads at 0 and 4, and
  // the last two are ignored.
  for (int32_t i = 0; i + 3 < count; i += 4) {
    SRecordedQuad q;
    for (int32_t k = 0; k < 4; ++k) q.v[k] = p[i + k];
    g_hudQuads.push_back(q);
  }
  return 1;
}

/// Rotated polygons arrive as four vertices and two indexed triangles; a
/// fixture that wants them among the quads installs this in its SetUp.
inline int32_t recordHudPolys(const void* vertices, int32_t count, const uint16_t*, int32_t, uint32_t) {
  // The indices are ignored, so the four vertices must already run round the corners in
  // SRecordedQuad's order.
  return recordHudQuads(nullptr, vertices, count, 0);
}

inline int32_t recordHudClear(uint32_t flags, uint32_t) {
  g_hudClears.push_back(flags);
  return 1;
}

class CHudDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    // Set before the stock textures are cached, so that the hook is already in place for them.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(128);
    startGraphics(1280, 720);
    CMini3D::cacheStockTextures();
    CMini3D::setViewport(0, 0, 1280, 720);
    // Only quad lists and clears are redirected here; rotated polygons stay unrecorded until a
    // fixture installs recordHudPolys.
    g_rendererTable.APIDLLquadList = recordHudQuads;
    g_rendererTable.APIDLLclear = recordHudClear;
    setOverlayDrawing(&overlay);
    setHudGame(&game);
    gHudHeroAngler = &angler;
    // Emptied last, so nothing recorded by an earlier test or during the set-up is left in them.
    g_hudQuads.clear();
    g_hudClears.clear();
  }

  void TearDown() override {
    // The globals point at members of this fixture, so they are reset before it is destroyed; null
    // gives the game source its default back.
    gHudHeroAngler = nullptr;
    setHudGame(nullptr);
    setOverlayDrawing(nullptr);
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMini3DTest::TearDown();
  }

  // GoogleTest builds a new fixture object for each test, so changes to these fields do not carry
  // over to the next one.
  CFakeHudGame game;
  CFakeHudAngler angler;
  CHudTestOverlay overlay;
};
