/*
 * Builds and drives a small front end for tests, with real input and window code fed by synthetic
 * events. SetUp registers classes, makes the font and opens the window; TearDown detaches the
 * recorder, hooks and fonts before the objects they point to go away. A test places actors, sets
 * them up, calls startAt and then advances time through frame, on which tap and click are built.
 * Pushed keys and clicks take effect only as frames run.
 */
#include "menus/frontend_menus_test_support.h"

#include <filesystem>

#include "base/io/file_system.h"
#include "font_writer.h"
#include "frontend/frontend_flags.h"
#include "menus/frontend_menus.h"
#include "frontend/menu_stations.h"
#include "gamebase/camera_path.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/recording_input_devices.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "platform/render_window.h"
#include "platform/window.h"
#include "sys/win32/window_events.h"
#include "sys/win32/window_system.h"
#include "ui/menu_input.h"

void CFrontEndMenusTest::SetUp() {
  CGameTest::SetUp();
  CMenuActor::registerClass();
  CMenuHero::registerClass();
  CCameraPathActor::registerClass();
  CMenuCameraPath::registerClass();
  CMenuCameraPoint::registerClass();
  registerMenuStationClasses();
  // Comes after the stations' own registration, so the built screens' factories are the ones left
  // in place.
  registerFrontEndScreenClasses();
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
  setMenuGameHooks(&hints);
  resetFrontEndFlags();

  constexpr int32_t kGlyph = 16;
  font_writer::SFontHeader header;
  header.spacing = 0;
  header.height = kGlyph;
  header.lineGap = 0;
  header.tallestGlyph = kGlyph;
  header.widestGlyph = kGlyph;
  std::vector<font_writer::SGlyphLine> glyphs;
  for (int32_t c = '!'; c <= '~'; ++c) {
    const char text[2] = {static_cast<char>(c), 0};
    // Glyph cells lie 16 to a row in character order from '!'. For example 'A' is 32 places after
    // '!', so it gets column 0, row 2 and the pixel origin (0, 32).
    glyphs.push_back(
        font_writer::glyphFor(text, ((c - '!') % 16) * kGlyph, ((c - '!') / 16) * kGlyph, kGlyph, kGlyph));
  }
  std::filesystem::create_directories("data/ui");
  ASSERT_TRUE(font_writer::writeFontFile("data/ui/menus_fixture.fnt", font_writer::fontVersion3(header, glyphs)));
  // The font file has only just been written, so cached disk paths are dropped before the load
  // looks it up.
  invalidateDiskPathCache();
  font = std::make_unique<CBitFont>();
  ASSERT_TRUE(font->load("ui\\menus_fixture.fnt"));
  font->createTexture();
  font->setScale(1.0f);
  font->setSpaceWidth(kGlyph);
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, font.get());

  // The final 0 keeps a video driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  resetInputGlobalsForTest();
  setInputDevices(nullptr);
  setInputFrameStepSource([] { return g_testFrameStep; });
  displayMode = 1;
  savedWindowedMode = 1;
  screenWidth = 0;
  screenHeight = 0;
  gameResolutionWidth = kWidth;
  gameResolutionHeight = kHeight;
  quitRequested = 0;
  appActive = 1;
  waitWhenInactive = 0;
  g_windowList.sizingWindow = nullptr;
  g_windowList.suspendCount = 0;
  setDistinguishExtendedKeys(false);
  clearInputBuffers();
  releasePendingKeys();
  createMainWindow();
  setSizeMoveSettleMilliseconds(0);
  pumpMessages();
  g_menuLatch = 0;
  // The recorder is a plain callback without captures, so the fixture travels through the self
  // pointer. TearDown clears both before the fixture is gone.
  setMenuQuadRecorder([](const SMenuQuad& q, void* self) { static_cast<CFrontEndMenusTest*>(self)->quads.push_back(q); },
                      this);
  controls = {};
}

void CFrontEndMenusTest::TearDown() {
  setMenuQuadRecorder(nullptr, nullptr);
  // Remembered before the reset empties pad, because SDL is shut down further on, after the input
  // layer, and only if startPad created a pad.
  const bool padStarted = pad.has_value();
  pad.reset();
  shutdownInput();
  if (padStarted) CVirtualJoystick::quitSdl();
  setInputFrameStepSource(nullptr);
  shutdownMainWindow();
  clearInputBuffers();
  releasePendingKeys();
  resetInputGlobalsForTest();
  setMenuGameHooks(nullptr);
  resetFrontEndFlags();
  if (cgame) {
    cgame->unloadLevel();
    cgame.reset();
  }
  // The font slots hold raw pointers to the fixture's font, so they are cleared before it is
  // freed.
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
  font.reset();
  CMini3D::freeTextureCache();
  setTextureRecoveryHook(nullptr);
  CGameTest::TearDown();
}

CMenuCameraPoint* CFrontEndMenusTest::point(const char* name) { return place(new CMenuCameraPoint(), name); }

// Key 0 carries the whole flight time and key 1, 10 units along z, adds none. The path is
// registered but not set up; that is left to the caller through setUp.
CMenuCameraPath* CFrontEndMenusTest::path(const char* name, CMenuActor* target, float duration) {
  auto* p = place(new CMenuCameraPath(), name);
  p->setKeyCount(2);
  p->getKey(0)->duration = duration;
  p->getKey(1)->position = CVector(0, 0, 10);
  p->getKey(1)->duration = 0.0f;
  if (target != nullptr) p->hTarget = SEntityHandle(target);
  return p;
}

// Returns void because ASSERT_TRUE requires it. A failure ends this function only, not the caller.
void CFrontEndMenusTest::setUp(CActorBase* actor) {
  String error;
  ASSERT_TRUE(actor->setup(error, nullptr)) << actor->getName() << ": " << error.c_str();
}

// The hero must already be placed, and its target is assigned before setup runs.
void CFrontEndMenusTest::startAt(CMenuActor* station) {
  hero->hCameraTarget = SEntityHandle(station);
  setUp(hero);
  hero->activate();
}

void CFrontEndMenusTest::key(int32_t scancode, bool down) { pushSyntheticKey(g_mainWindowHandle, scancode, down); }

// fx and fy are fractions of the window, rounded to the nearest pixel: 0.5 and 0.25 give x 320 and
// y 120.
void CFrontEndMenusTest::mouseButton(bool down, float fx, float fy) {
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, static_cast<int32_t>(fx * kWidth + 0.5f),
                           static_cast<int32_t>(fy * kHeight + 0.5f));
}

// Without a hero the station gets input every frame. With one, input is held back while the hero
// travels or stands at another station. This is tested before the hero's process, so a flight that
// ends in this frame lets input through from the next one.
void CFrontEndMenusTest::frame(CMenuActor* station, float dt) {
  waitWhilePaused();
  if (hero == nullptr || (hero->getCurrentStation() == station && !hero->isTravelling())) {
    station->handleInput(&controls);
  }
  if (hero != nullptr) hero->process(dt);
  station->process(dt);
}

void CFrontEndMenusTest::frames(CMenuActor* station, int32_t n, float dt) {
  for (int32_t i = 0; i < n; ++i) frame(station, dt);
}

void CFrontEndMenusTest::tap(CMenuActor* station, int32_t scancode) {
  key(scancode, true);
  frame(station);
  key(scancode, false);
  frame(station);
  frame(station);
}

// Press and release land on the same point, and the extra frame serves the same purpose as in tap.
void CFrontEndMenusTest::click(CMenuActor* station, float fx, float fy) {
  mouseButton(true, fx, fy);
  frame(station);
  mouseButton(false, fx, fy);
  frame(station);
  frame(station);
}

// Order matters here: the environment variable is set before SDL starts, and the pad exists before
// initInput runs. If SDL fails to start, pad stays empty and TearDown skips the SDL shutdown.
void CFrontEndMenusTest::startPad() {
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  ASSERT_TRUE(CVirtualJoystick::initSdl());
  pad.emplace(CVirtualJoystick::pad(0x045E, 0x028E));
  initInput();
  waitWhilePaused();
  controls = SControlMap();
  controls.controller = 0;
  controls.entries.setCount(32);
  // Every entry starts unassigned, so only the controls bound below can respond to the pad.
  for (int32_t i = 0; i < 32; ++i) controls.entries[i] = {-1, eControlType_Unassigned, -1};
  controls.entries[eControlMenuOK] = {kButtonA, eControlType_Button, -1};
  controls.entries[eControlMenuCancel] = {kButtonB, eControlType_Button, -1};
  controls.entries[eControlMenuUp] = {kButtonDPadUp, eControlType_Button, -1};
  controls.entries[eControlMenuDown] = {kButtonDPadDown, eControlType_Button, -1};
  controls.entries[eControlMenuLeft] = {kButtonDPadLeft, eControlType_Button, -1};
  controls.entries[eControlMenuRight] = {kButtonDPadRight, eControlType_Button, -1};
  controls.entries[eControlDebugShoulderL] = {kButtonLeftShoulder, eControlType_Button, -1};
  controls.entries[eControlDebugShoulderR] = {kButtonRightShoulder, eControlType_Button, -1};
}
