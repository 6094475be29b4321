// The cast: the rod gesture's timing table driven through a virtual pad and
// the game's bindings, the launch velocity and its scatter checked against
// numbers worked out by hand, the style cycle, the obstacle limit from a
// boat, the rod controller's gestures from synthetic controller records, and
// the real game camera following a casting angler.
//
// The generated lake has its water at 0 and its bottom everywhere below:
// -6 + 4 sin(0.013 x) cos(0.011 z) + 1.5 sin(0.07 (x + z)).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "angler/cast_gesture.h"
#include "angler/cast_meter.h"
#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "entity/startup_registrations.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_registrations.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "fishing/point_mass.h"
#include "fishing/tug_filter.h"
#include "gamebase/game_test_support.h"
#include "hud/hud_sources.h"
#include "platform/controllers.h"
#include "render/device_textures.h"
#include "scene/display_list.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/recording_input_devices.h"
#include "set_writer/set_writer.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;
constexpr int32_t kSdlR = 21;
constexpr int32_t kSdlW = 26;

// A still boat: the angler aims from it.
class CStillBoat : public IAnglerVehicle {
 public:
  CActorBase* getVehicleActor() override { return actor; }
  float getHorizontalSpeedSquared() override { return speedSquared; }
  bool attachAtTag(CAngler&, int32_t) override { return true; }
  void attachClaiming(CAngler&) override {}
  bool setDriver(CAngler&, int32_t) override { return true; }
  int32_t getMotorState() override { return 7; }
  void setMotorState(int32_t) override {}
  void stopControls() override {}
  void processDriverInput(SControlMap&, float) override {}
  float getDeckAimAngle() override { return deck; }
  void setDeckAimAngle(float d) override { deck = d; }
  void setTrollSteerEnabled(bool) override {}
  void setTrollThrottleEnabled(bool on) override { trollThrottle = on; }
  float getSteering() override { return 0.0f; }
  float deck = 0.0f;
  bool trollThrottle = false;
  CActorBase* actor = nullptr;
  float speedSquared = 0.0f;
};

// The camera's part, recorded.
class CCastCamera : public CDoNothingAnglerCamera {
 public:
  void setCameraMode(int32_t m) override { modes.push_back(m); }
  void resetCamera() override { ++resets; }
  void enterFishingCamera(CActorBase* subject, int32_t view, float transition) override {
    fishingSubject = subject;
    fishingView = view;
    fishingTransition = transition;
  }
  std::vector<int32_t> modes;
  int32_t resets = 0;
  CActorBase* fishingSubject = nullptr;
  int32_t fishingView = -1;
  float fishingTransition = -1.0f;
};

// An actor of a given class that answers queries with its bounds box.
class CClassedBox : public CActor {
 public:
  // The box's own entry under the class, of the class's name but without its
  // property records: the box holds none of the class's fields, and once a
  // registration in this process has built the class's records, a box
  // answering the class's own entry would have its set-up write them into
  // memory past the box.
  explicit CClassedBox(CEntityClassType* classType)
      : type(classType->getName(), nullptr, nullptr, 1, classType, sizeof(CClassedBox)) {}
  CEntityClassType* getClassType() const override { return &type; }
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }

  mutable CEntityClassType type;
};

float depthAt(float x, float z) { return -lineBottomHeight(x, z, 0.0f); }

// The launch's landing offset from the tip: the flight time solves the
// vertical drop dy (negative down) under gravity 32, the horizontal part
// follows from the velocity.
CVector landingOffset(const CVector& v, float dy) {
  const float t = (v.y + std::sqrt(v.y * v.y + 64.0f * -dy)) / 32.0f;
  return CVector(v.x * t, dy, v.z * t);
}

class AnglerCastTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    game.reset();
    cgame.emplace();
    int32_t count = 0;
    const SStartupRegistration* table = getFishingRegistrations(count);
    for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
    CHuman::registerClass();
    installAnglerRegistrations();
    setAnglerSeams({nullptr, nullptr, &camera, nullptr});
    // A fresh game is the outdoor front end; the bodies here are the test
    // figures, loaded as a lake's angler loads its own.
    setAnglerModelLevelKind(eLevelKind_Career);
    CAngler::s_keyLatch = false;
    cgame->defineControls();
    // Every frame a test steps takes its own length in real time too: the
    // cast gesture is timed by it.
    cgame->measuredStep = kFrame;
    cgame->frameStep = kFrame;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    createMainWindow();
    pumpMessages();
    const std::vector<uint8_t> bytes = writeSetBytes(makeLakeSet(4, 4, 64.0f, 16, 0.0f));
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    ASSERT_TRUE(gPortalSet->loadFromStream(in, nullptr, error)) << error.c_str();
    installPortalSetHooks();
    gWater->allocMemory(1, 2);
    std::memset(CWater::heights, 0, 4);
    gWater->setSurfaceHeight(0.0f);
  }

  void TearDown() override {
    for (auto& box : boxes) unlinkEntityFromBsp(box.get());
    boxes.clear();
    setAnglerModelLevelKind(-1);
    if (padStarted) {
      pad.reset();
      shutdownInput();
      CVirtualJoystick::quitSdl();
      resetInputGlobalsForTest();
    }
    angler.reset();
    rod.reset();
    setAnglerSeams({});
    // The player's angler was dressed in the profile's look: its entries
    // hold body materials, which the game's item host would drop.
    for (SVariantEntry& part : getStaticProfile().appearance.parts) {
      if (part.material != nullptr) CMaterialCache::removeReference(static_cast<CMaterialGen3*>(part.material));
      part.material = nullptr;
    }
    getStaticProfile().appearance.clear();
    removePortalSetHooks();
    gWater->unload();
    gPortalSet->unload();
    shutdownMainWindow();
    clearInputBuffers();
    releasePendingKeys();
    cgame->unloadLevel();
    cgame.reset();
    CGameBaseTest::TearDown();
  }

  // The player's angler at position facing heading, the rod in its hand with
  // tip node, lure and controller, aiming on foot (or from the boat).
  CAngler& aimingAngler(const CVector& position, float heading = 0.0f, IAnglerVehicle* boat = nullptr) {
    angler = std::make_unique<CAngler>();
    angler->setName("Angler");
    angler->setPlayerIndex(0);
    angler->setPosition(position);
    angler->setOrient(CEulerAngles(0, heading, 0));
    rod = std::make_unique<CFishingRod>();
    rod->setName("Rod");
    rod->setPosition(position + CVector(0, 6, 0));
    rod->tipNode = new PhysicsNode(CFishingRod::kTipMass);
    rod->lure = new CLure();
    controller = new CCastReelController(&rod->lure->node, rod->tipNode, nullptr);
    rod->controller = controller;
    angler->getCarrySlot(2).actor = rod.get();
    angler->setVehicle(boat);
    angler->setState(boat != nullptr ? eAnglerStateBoatAim : eAnglerStateShoreAim);
    camera.modes.clear();
    return *angler;
  }

  void startPad() {
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_TRUE(CVirtualJoystick::initSdl());
    padStarted = true;
    pad.emplace(CVirtualJoystick::pad(0x045E, 0x028E));
    initInput();
    waitWhilePaused();
  }
  // The cast trigger (the right trigger) and the rod stick (the right stick:
  // pulled back, 1, raises the rod; pushed forward, -1, lowers it).
  void trigger(bool held) {
    pad->setPadAxis(CVirtualJoystick::ePad_TriggerRight, static_cast<int16_t>(held ? 32767 : 0));
  }
  void rodStick(int32_t direction) {
    pad->setPadAxis(CVirtualJoystick::ePad_RightY,
                    static_cast<int16_t>(direction > 0 ? 32767 : direction < 0 ? -32767 : 0));
  }
  static void key(int32_t scancode, bool down) { pushSyntheticKey(g_mainWindowHandle, scancode, down); }

  // The player's cast on the pad from aiming: the trigger pressed, the rod
  // raised and held backcastFrames, swung forward and the trigger released
  // releaseFrames after the swing (a backcast of -1 frames: released at
  // once). Each move is made between two frames, so the hand's times are
  // whole frames. Stops early when the cast fails on the way.
  void padCast(int32_t backcastFrames, int32_t releaseFrames) {
    frame();
    trigger(true);
    frames(2);
    ASSERT_EQ(angler->getState(), eAnglerStateCasting);
    EXPECT_EQ(angler->castPhase, 0);
    if (backcastFrames < 0) {
      trigger(false);
      frames(3);
      return;
    }
    rodStick(1);
    frame();
    ASSERT_EQ(angler->castPhase, 1);
    frames(backcastFrames - 1);
    rodStick(-1);
    frame();
    if (angler->getState() == eAnglerStateCasting) {
      EXPECT_EQ(angler->castPhase, 2);
      frames(releaseFrames - 1);
      trigger(false);
      frame();
    }
    rodStick(0);
    trigger(false);
  }

  void frame() {
    waitWhilePaused();
    angler->think(kFrame);
    if (rod != nullptr) rod->process(kFrame);
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) frame();
  }
  const char* message() const { return cgame->messageSlots[2].text; }

  // A point over water at least depth deep whose cast target straight ahead
  // (+z) at distance feet is on open water.
  CVector openWater(float distance, float depth) {
    for (float z = 4.0f; z < 252.0f - distance; z += 4.0f)
      for (float x = 40.0f; x < 220.0f; x += 4.0f)
        if (depthAt(x, z + distance) > depth && depthAt(x, z) > depth) return CVector(x, 0.0f, z);
    ADD_FAILURE() << "no open water";
    return CVector();
  }

  CClassedBox* place(CEntityClassType* type, const CVector& at, const CBoundingBox& bounds) {
    boxes.push_back(std::make_unique<CClassedBox>(type));
    CClassedBox* box = boxes.back().get();
    box->moveTo(&at, nullptr);
    box->setBounds(bounds);
    String error;
    EXPECT_TRUE(box->runSetup(error, nullptr)) << error.c_str();
    box->setBounds(bounds);
    box->setFlags(box->getFlags() | kActorFlagCollidable);
    box->setEnabled(true);
    linkEntityIntoBsp(box);
    return box;
  }

  std::optional<CGame> cgame;
  std::unique_ptr<CAngler> angler;
  std::unique_ptr<CFishingRod> rod;
  CCastReelController* controller = nullptr;
  std::optional<CVirtualJoystick> pad;
  bool padStarted = false;
  CCastCamera camera;
  std::vector<std::unique_ptr<CClassedBox>> boxes;
};

// ---------------------------------------------------------------- the gesture

// At difficulty 0 the backcast grades 0 from 0.775 to 0.925 s and the release
// 0 with 0.075 to 0.225 s of the timer left. One frame is 1/32 s: the frame
// counts below are the nearest to the times named.
TEST_F(AnglerCastTest, GestureTimingAtDifficultyZero) {
  struct SCase {
    const char* name;
    int32_t backcastFrames;  // -1: released before any backcast
    int32_t releaseFrames;   // frames of forward swing before the release
    bool launched;
    const char* message;
    bool perfect;
  };
  const SCase cases[] = {
      {"0.85 s, released 0.7 s after", 27, 22, true, "", true},
      {"0.85 s, released 0.2 s after", 27, 6, false, "Bad cast!", false},
      {"0.9 s, released 0.6 s after", 29, 19, true, "", false},
      {"0.5 s, the timer passes 0 first", 16, 19, false, "Bad cast!", false},
      {"released before any backcast", -1, 0, false, "", false},
      {"a backcast held past 1 s", 34, 4, false, "Bad cast!", false},
  };
  startPad();
  const CVector at = openWater(120.0f, 4.0f);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAngler& a = aimingAngler(at);
    cgame->messageSlots[2].text[0] = '\0';
    a.castDistance = 48.0f;
    padCast(c.backcastFrames, c.releaseFrames);
    frames(2);
    EXPECT_STREQ(message(), c.message);
    if (c.launched) {
      EXPECT_EQ(a.getState(), eAnglerStateCasting);
      EXPECT_EQ(a.castPhase, 3);
      EXPECT_EQ(rod->getState(), CFishingRod::kCasting);
      EXPECT_EQ(controller->getState(), CCastReelController::kFlight);
    } else {
      EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
      EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
      EXPECT_EQ(a.hasBadCast(), c.message[0] != '\0');
    }
    if (c.message[0] != '\0') {
      EXPECT_FLOAT_EQ(cgame->messageSlots[2].remaining, 2.0f);
      EXPECT_TRUE(cgame->messageSlots[2].boxed) << "on its box: the sky behind it can be as pale as its words";
    }
    EXPECT_EQ(a.perfectCast != 0, c.perfect);
    if (c.perfect) {
      EXPECT_NEAR(a.backcastTime, 0.85f, 0.02f);
      EXPECT_EQ(a.lastDistanceError, 0);
      EXPECT_EQ(a.lastSideError, 0);
    }
    angler.reset();
    rod.reset();
  }
}

// With the keyboard and mouse: the left button is the trigger, the mouse's
// vertical movement lifts (down the screen, +y) and swings the rod.
TEST_F(AnglerCastTest, TheMouseCasts) {
  CAngler& a = aimingAngler(openWater(80.0f, 4.0f));
  a.castDistance = 48.0f;
  // Direct updates: no window events reset the mouse's counts.
  auto step = [&](int32_t dy, bool button, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      mouseDeltaY = dy;
      mouseButtonBits = button ? static_cast<uint32_t>(kMouseBitLeft) : 0u;
      angler->think(kFrame);
      rod->process(kFrame);
    }
  };
  step(0, true, 1);
  ASSERT_EQ(a.getState(), eAnglerStateCasting);
  step(30, true, 1);  // 0.5 + 30 / 120: raised
  EXPECT_EQ(a.castPhase, 1);
  step(30, true, 26);
  step(-30, true, 1);  // 0.5 - 30 / 120: lowered
  EXPECT_EQ(a.castPhase, 2);
  // The mouse moved back 27 frames before it moved forward.
  EXPECT_NEAR(a.backcastTime, 27.0f / 32.0f, 1e-4f);
  step(0, true, 21);
  step(0, false, 1);
  EXPECT_EQ(a.castPhase, 3);
  EXPECT_EQ(a.perfectCast, 1);
  EXPECT_EQ(rod->getState(), CFishingRod::kCasting);
  mouseDeltaY = 0;
  mouseButtonBits = 0;
}

// The cast as the README and the Casting tip tell it, played by the mouse at
// 5, 10, 30 and 60 frames a second, each rate with the hand starting at four
// points of a frame, the pull begun with the press or 0.1 s after it: the
// mouse pulled back 48 counts in 0.15 s (the lift is the first reading over
// a tenth of the rod's travel: 13 counts, 0.04 s in), held back until 0.85 s
// after the pull began, pushed 60 counts forward in 0.1 s (13 counts, the
// swing, 0.02 s in), the button let go 0.7 s after the push began: a
// backcast of 0.83 s and 0.15 s left at the release, inside both perfect
// windows. The frames' real lengths time the gesture, not the game's step
// (capped at 1/16 s, so it runs at a third of real time at 5 frames a
// second), and each time is graded as the nearest to its perfect window
// that the frames allow: every one is a perfect cast at every rate, the
// graded backcast within a frame of the hand's.
TEST_F(AnglerCastTest, TheDescribedMouseCastIsPerfectAtFiveToSixtyFramesASecond) {
  constexpr float kHeld = 0.85f;
  constexpr float kLetGo = 0.7f;
  for (const float still : {0.0f, 0.1f}) {
    const auto position = [&](float t) {
      if (t < still) return 0.0f;
      if (t < still + 0.15f) return 320.0f * (t - still);
      if (t < still + kHeld) return 48.0f;
      if (t < still + kHeld + 0.1f) return 48.0f - 600.0f * (t - still - kHeld);
      return -12.0f;
    };
    const float liftAt = still + 13.0f / 320.0f;
    const float swingAt = still + kHeld + 13.0f / 600.0f;
    const float releaseAt = still + kHeld + kLetGo;
    for (const int32_t rate : {5, 10, 30, 60}) {
      for (const float phase : {0.0f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(testing::Message() << rate << " frames a second, the hand " << phase
                                        << " of a frame late, the pull " << still << " s after the press");
        CAngler& a = aimingAngler(openWater(80.0f, 4.0f));
        a.castDistance = 48.0f;
        cgame->messageSlots[2].text[0] = '\0';
        const float real = 1.0f / static_cast<float>(rate);
        // The game's step, capped as the game caps it.
        const float step = std::min(real, 1.0f / 16.0f);
        cgame->measuredStep = real;
        cgame->frameStep = step;
        mouseDeltaY = 0;
        float counted = 0.0f;
        // Until a little after the release: the lure still flies.
        for (int32_t frame = 0; (static_cast<float>(frame) + phase) * real < releaseAt + 0.45f; ++frame) {
          // The hand's clock: the button went down phase of a frame before
          // this frame's read.
          const float t = (static_cast<float>(frame) + phase) * real;
          // The input step adds the whole counts the mouse moved since the last.
          const float now = std::round(position(t));
          mouseDeltaY += static_cast<int32_t>(now - counted);
          counted = now;
          mouseButtonBits = t < releaseAt ? static_cast<uint32_t>(kMouseBitLeft) : 0u;
          angler->think(step);
          rod->process(step);
        }
        EXPECT_STREQ(message(), "");
        EXPECT_EQ(a.castPhase, 3);
        EXPECT_EQ(rod->getState(), CFishingRod::kCasting);
        EXPECT_NEAR(a.backcastTime, swingAt - liftAt, real + 1e-4f);
        EXPECT_EQ(a.lastDistanceError, 0);
        EXPECT_EQ(a.lastSideError, 0);
        EXPECT_EQ(a.perfectCast, 1);
        EXPECT_GE(a.castTimer, 0.0f);
        EXPECT_LE(a.castTimer, 0.5f);
        EXPECT_NEAR(a.castTimer, (swingAt - liftAt) - (releaseAt - swingAt), 2.0f * real + 1e-4f);
        mouseDeltaY = 0;
        mouseButtonBits = 0;
        angler.reset();
        rod.reset();
      }
    }
  }
  cgame->measuredStep = kFrame;
  cgame->frameStep = kFrame;
}

// Each edge of the mouse's cast is graded at its own moment: the mouse's
// reports and the button's let-go come with their times on the message
// clock, and the input step that takes them has its own. A cast made at the
// same moments of the wall clock grades the same at 5, 20 or 60 frames a
// second, whichever part of a frame the hand falls in, and as the plain
// rules grade those moments: the rod pulled back 48 counts at 0.1 s after
// the press, pushed forward 60 counts held seconds later, the button let go
// letGo seconds after the push. (Graded by the times within the frames
// nearest the perfect window, a release with 0.23 s left - a side error -
// graded perfect at 20 frames a second.)
TEST_F(AnglerCastTest, EachEdgeIsGradedAtItsOwnMomentAtAnyFrameRate) {
  struct SCase {
    const char* name;
    float held;
    float letGo;
    bool launched;
    int32_t distance;
    int32_t side;
  };
  const SCase cases[] = {
      {"perfect: 0.15 s left", 0.85f, 0.70f, true, 0, 0},
      {"let go a little soon: 0.23 s left", 0.85f, 0.62f, true, 0, 1},
      {"let go a little late: 0.07 s left", 0.85f, 0.78f, true, 0, 1},
      {"let go soon: 0.35 s left", 0.85f, 0.50f, true, 0, 2},
      {"held a little short: 0.765 s", 0.765f, 0.615f, true, -1, 0},
      {"held a little long: 0.935 s", 0.935f, 0.785f, true, 1, 0},
      {"held short: 0.69 s", 0.69f, 0.54f, true, -2, 0},
      {"held too long: 1.02 s", 1.02f, 0.87f, false, 0, 0},
      {"let go too late: none left", 0.85f, 0.87f, false, 0, 0},
      {"let go too soon: 0.55 s left", 0.85f, 0.30f, false, 0, 0},
  };
  constexpr uint32_t kClockBase = 500000;  // the message clock at the press, ms
  constexpr float kPull = 0.1f;
  for (const SCase& c : cases) {
    const float liftAt = kPull;
    const float swingAt = kPull + c.held;
    const float releaseAt = swingAt + c.letGo;
    const auto ms = [&](float t) { return kClockBase + static_cast<uint32_t>(std::lround(t * 1000.0f)); };
    for (const int32_t rate : {5, 20, 60}) {
      for (const float phase : {0.1f, 0.35f, 0.6f, 0.85f}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << rate << " frames a second, the reads " << phase
                                        << " of a frame after the press");
        CAngler& a = aimingAngler(openWater(80.0f, 4.0f));
        a.castDistance = 48.0f;
        cgame->messageSlots[2].text[0] = '\0';
        const float real = 1.0f / static_cast<float>(rate);
        const float step = std::min(real, 1.0f / 16.0f);
        cgame->measuredStep = real;
        cgame->frameStep = step;
        mouseDeltaY = 0;
        float last = -real;
        for (int32_t frame = 0; (static_cast<float>(frame) + phase) * real < releaseAt + 0.45f; ++frame) {
          // The frame's input step: what the hand did since the last one,
          // each report and the let-go with its moment.
          const float t = (static_cast<float>(frame) + phase) * real;
          const auto inStep = [&](float moment) { return moment > last && moment <= t; };
          ++g_inputMoments.step;
          // The step begins just after the read's moment: what came at that
          // moment came before it.
          g_inputMoments.stepTime = ms(t) + 1;
          g_inputMoments.motionCount = 0;
          const SMouseMotionReport pull = {ms(liftAt), 0, 48};
          const SMouseMotionReport push = {ms(swingAt), 0, -60};
          if (inStep(liftAt)) addMouseMotionReports(&pull, 1);
          if (inStep(swingAt)) addMouseMotionReports(&push, 1);
          for (int32_t i = 0; i < g_inputMoments.motionCount; ++i) mouseDeltaY += g_inputMoments.motion[i].y;
          if (inStep(releaseAt)) {
            g_inputMoments.buttonUpTime[0] = ms(releaseAt);
            g_inputMoments.buttonUpStep[0] = g_inputMoments.step;
          }
          mouseButtonBits = t < releaseAt ? static_cast<uint32_t>(kMouseBitLeft) : 0u;
          last = t;
          angler->think(step);
          rod->process(step);
          // Launched (a short cast may be down before long), or failed.
          if (a.castPhase == 3 || (a.castPhase == 0 && t > kPull + 0.05f)) break;
        }
        if (c.launched) {
          EXPECT_STREQ(message(), "");
          EXPECT_EQ(a.castPhase, 3);
          EXPECT_NEAR(a.backcastTime, c.held, 2e-3f);
          EXPECT_NEAR(a.castTimer, c.held - c.letGo, 2e-3f);
          EXPECT_EQ(a.lastDistanceError, c.distance);
          EXPECT_EQ(a.lastSideError, c.side);
          EXPECT_EQ(a.perfectCast, c.distance == 0 && c.side == 0 ? 1 : 0);
        } else {
          EXPECT_STREQ(message(), "Bad cast!");
          EXPECT_NE(a.castPhase, 3);
        }
        mouseDeltaY = 0;
        mouseButtonBits = 0;
        clearMouseDeltas();
        angler.reset();
        rod.reset();
      }
    }
  }
  cgame->measuredStep = kFrame;
  cgame->frameStep = kFrame;
}

// A loaded machine stalls: a frame of over half a second is read with its
// whole length, the edges in it known only that well. The same cast as
// above at 5 frames a second with one frame stretched to 0.6 s (before the
// press, in the backcast, over the push) or to 0.9 s (over the push and the
// release together) is read with the hand's times: launched, the backcast
// within the stretched frame of the hand's, perfect where the stall leaves
// the readings close enough to tell.
TEST_F(AnglerCastTest, AStallOfTheMachineKeepsTheHandsTimeForTheCast) {
  constexpr float kHeld = 0.85f;
  constexpr float kLetGo = 0.7f;
  const auto position = [&](float t) {
    if (t < 0.0f) return 0.0f;
    if (t < 0.15f) return 320.0f * t;
    if (t < kHeld) return 48.0f;
    if (t < kHeld + 0.1f) return 48.0f - 600.0f * (t - kHeld);
    return -12.0f;
  };
  const float liftAt = 13.0f / 320.0f;
  const float swingAt = kHeld + 13.0f / 600.0f;
  const float releaseAt = kHeld + kLetGo;
  struct SCase {
    const char* name;
    float stallEnds;  // the hand's time at the end of the stalled frame
    float stall;      // its length
    bool perfect;
  };
  const SCase cases[] = {
      {"before the press", 0.1f, 0.6f, true},
      {"in the backcast", 0.7f, 0.6f, true},
      {"over the push", 1.2f, 0.6f, false},
      {"over the push and the release", 1.7f, 0.9f, false},
  };
  constexpr float kFrame5 = 0.2f;
  for (const SCase& c : cases) {
    const float kStall = c.stall;
    SCOPED_TRACE(c.name);
    CAngler& a = aimingAngler(openWater(80.0f, 4.0f));
    a.castDistance = 48.0f;
    cgame->messageSlots[2].text[0] = '\0';
    mouseDeltaY = 0;
    float counted = 0.0f;
    // The frames' reads on the hand's clock: every 0.2 s, one of them 0.6 s
    // after the one before.
    std::vector<float> reads;
    for (float t = c.stallEnds - kStall; t > -1.0f; t -= kFrame5) reads.insert(reads.begin(), t);
    for (float t = c.stallEnds; t < releaseAt + 0.6f; t += kFrame5) reads.push_back(t);
    float previous = reads.front() - kFrame5;
    for (const float t : reads) {
      const float real = t - previous;
      previous = t;
      cgame->measuredStep = real;
      cgame->frameStep = std::min(real, 1.0f / 16.0f);
      const float now = std::round(position(t));
      mouseDeltaY += static_cast<int32_t>(now - counted);
      counted = now;
      mouseButtonBits = t < releaseAt ? static_cast<uint32_t>(kMouseBitLeft) : 0u;
      angler->think(cgame->frameStep);
      rod->process(cgame->frameStep);
    }
    EXPECT_STREQ(message(), "");
    EXPECT_EQ(a.castPhase, 3);
    EXPECT_NEAR(a.backcastTime, swingAt - liftAt, kStall + 1e-4f);
    if (c.perfect) {
      EXPECT_EQ(a.perfectCast, 1);
    }
    mouseDeltaY = 0;
    mouseButtonBits = 0;
    angler.reset();
    rod.reset();
  }
  cgame->measuredStep = kFrame;
  cgame->frameStep = kFrame;
}

// The aim variables follow the sticks and the mouse at rate 5 per second;
// the camera reads them as the aim angles in degrees.
TEST_F(AnglerCastTest, TheAimVariablesFollowTheMouse) {
  CAngler& a = aimingAngler(CVector(0, 0, 0));
  mouseDeltaX = 200;  // held to 120
  mouseDeltaY = 40;
  a.updateAimVariables(kFrame);
  // Targets 0.5 x 40 = 20 and -0.5 x 120 = -60, a fifth of the way per
  // 1/32 s times 5.
  EXPECT_NEAR(a.aimVariablePitch, 20.0f * 5.0f / 32.0f, 1e-5f);
  EXPECT_NEAR(a.aimVariableHeading, -60.0f * 5.0f / 32.0f, 1e-5f);
  float pitch = 0.0f;
  float heading = 0.0f;
  static_cast<ICameraSubject&>(a).getAimAngles(pitch, heading);
  EXPECT_FLOAT_EQ(pitch, a.aimVariablePitch);
  EXPECT_FLOAT_EQ(heading, a.aimVariableHeading);
  for (int32_t i = 0; i < 200; ++i) a.updateAimVariables(kFrame);
  EXPECT_NEAR(a.aimVariablePitch, 20.0f, 1e-3f);
  mouseDeltaX = 0;
  mouseDeltaY = 0;
}

// ---------------------------------------------------------------- the launch

TEST_F(AnglerCastTest, APerfectLaunchFromSixFeetUpReachesTheTargetInUnderASecond) {
  CAngler& a = aimingAngler(CVector(0, 0, 0));
  a.castDistance = 48.0f;
  // |(0, -6, 48)| / 50 = 0.96747 s; vy = (-6 + 16 t^2) / t, vz = 48 / t.
  const CVector v = a.computeLaunchVelocity(0, 0);
  EXPECT_NEAR(48.0f / v.z, 0.96747f, 1e-4f);
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  EXPECT_NEAR(v.y, 9.2778f, 1e-3f);
  EXPECT_NEAR(v.z, 49.6139f, 1e-3f);
}

// A backcast of 0.75 s grades -1: the cast is shortened by 0.2 to 0.4 of its
// reach, r = -0.2 + (-0.4 + 0.2) u with u the generator's next draw.
TEST_F(AnglerCastTest, AnEarlyBackcastShortensTheCastBySeededScatter) {
  EXPECT_EQ(CCastReelController::gradeDistanceError(0.75f), -1);
  CAngler& a = aimingAngler(CVector(0, 0, 0));
  a.castDistance = 48.0f;
  float shortest = 100.0f;
  float longest = 0.0f;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    randomSeed = seed;
    const uint32_t next = (1103515245u * seed + 12345u) & 0x7fffffffu;
    const double u = double(next) / double(1u << 31);
    const CVector v = a.computeLaunchVelocity(-1, 0);
    const CVector d = landingOffset(v, -6.0f);
    EXPECT_NEAR(d.x, 0.0f, 1e-3f);
    EXPECT_NEAR(d.z, 48.0 * (1.0 - 0.2 - 0.2 * u), 2e-3) << seed;
    shortest = std::min(shortest, d.z);
    longest = std::max(longest, d.z);
  }
  EXPECT_GE(shortest, 28.8f - 1e-3f);
  EXPECT_LE(longest, 38.4f + 1e-3f);
  EXPECT_LT(shortest, 29.5f);
  EXPECT_GT(longest, 37.7f);
}

// Underhand with a tier-0 rod lands 20 to 40 ft from the tip, whatever the
// timing and wherever the target.
TEST_F(AnglerCastTest, UnderhandWithTheFirstRodTierStaysWithinTwentyToFortyFeet) {
  CAngler& a = aimingAngler(CVector(0, 0, 0));
  a.castStyle = 1;
  for (float distance : {10.0f, 30.0f, 48.0f, 120.0f})
    for (int32_t e = -2; e <= 2; ++e)
      for (int32_t s = 0; s <= 2; ++s)
        for (uint32_t seed = 1; seed <= 5; ++seed) {
          randomSeed = seed * 7919u;
          a.castDistance = distance;
          const float reach = (a.aimCastLanding(e, s) - rod->getTipPosition()).length();
          EXPECT_GE(reach, 20.0f - 1e-3f) << distance << " " << e << " " << s;
          EXPECT_LE(reach, 40.0f + 1e-3f) << distance << " " << e << " " << s;
        }
}

// The launch starts the rod's cast, the flight from the tip and the camera
// on the lure: view 4 after a perfect cast, 3 otherwise, 5 on a CASTING
// level, the transition 2 - 2 (160 - d) / 160 for a target d feet from the tip.
TEST_F(AnglerCastTest, TheLaunchStartsTheFlightAndTheLureCamera) {
  struct SCase {
    const char* level;
    float backcast, timer;
    int32_t view;
  };
  const SCase cases[] = {{"LAKE_01", 0.85f, 0.15f, 4}, {"LAKE_01", 0.75f, 0.15f, 3}, {"CASTING_01", 0.85f, 0.15f, 5}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.level);
    cgame->setLevelKindFromName(c.level);
    CAngler& a = aimingAngler(CVector(0, 0, 0));
    a.castDistance = 48.0f;
    a.setState(eAnglerStateCasting);
    a.backcastTime = c.backcast;
    a.castTimer = c.timer;
    randomSeed = 5;
    a.launchCast();
    EXPECT_EQ(rod->getState(), CFishingRod::kCasting);
    EXPECT_EQ(controller->getState(), CCastReelController::kFlight);
    EXPECT_EQ(controller->angler, &a);
    EXPECT_EQ(camera.fishingView, c.view);
    EXPECT_EQ(camera.fishingSubject, rod->lure);
    EXPECT_NEAR(camera.fishingTransition, 2.0f - 2.0f * (160.0f - std::sqrt(48.0f * 48.0f + 36.0f)) / 160.0f, 1e-4f);
    EXPECT_EQ(a.perfectCast != 0, c.view != 3);
    EXPECT_EQ(a.hasPerfectCast(), c.view != 3);
    angler.reset();
    rod.reset();
  }
}

// ---------------------------------------------------------------- the casting level

// On foot on a CASTING level: a perfect cast flies, lands, and the angler
// retrieves; 1.5 s after the landing it aims again with the rod and the
// camera reset.
TEST_F(AnglerCastTest, OnTheCastingLevelAPerfectCastLandsAndTheAnglerAimsAgain) {
  cgame->setLevelKindFromName("CASTING_01");
  startPad();
  CAngler& a = aimingAngler(openWater(80.0f, 4.0f));
  a.castDistance = 48.0f;
  padCast(27, 22);
  ASSERT_EQ(a.castPhase, 3);
  EXPECT_EQ(a.perfectCast, 1);
  EXPECT_EQ(camera.fishingView, 5);
  int32_t flight = 0;
  while (a.getState() == eAnglerStateCasting && flight < 96) {
    frame();
    ++flight;
  }
  // About a second of flight (0.97 s from the release to the water).
  EXPECT_GE(flight, 26);
  EXPECT_LE(flight, 36);
  ASSERT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_STREQ(message(), "");
  const CVector landed = rod->lure->node.position;
  EXPECT_NEAR(landed.z - a.getPosition().z, 48.0f, 3.0f);
  EXPECT_FLOAT_EQ(a.challengeRetrieveTimer, 1.5f);
  frames(47);
  EXPECT_EQ(a.getState(), eAnglerStateRetrieve);
  EXPECT_EQ(camera.resets, 0);
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
  EXPECT_EQ(camera.resets, 1);
}

// A backcast held a little long (0.97 s: the distance grade +1 whichever
// time within its frames it was) sends the lure 1.2 to 1.4 times as far; where the water there is 2 ft deep the
// angler aims again on the frame it sees the lure land.
TEST_F(AnglerCastTest, ALateBackcastIntoTheShallows) {
  cgame->setLevelKindFromName("CASTING_01");
  // A place whose target 48 ft out is deep and whose water 55 to 70 ft out
  // along the same line is 1.5 to 2.5 ft deep.
  bool found = false;
  CVector at;
  float heading = 0.0f;
  for (float z = 4.0f; z < 252.0f && !found; z += 4.0f)
    for (float x = 4.0f; x < 252.0f && !found; x += 4.0f)
      for (int32_t step = 0; step < 24 && !found; ++step) {
        const float h = static_cast<float>(step) * 3.14159265f / 12.0f;
        const CVector dir(std::sin(h), 0.0f, std::cos(h));
        auto inside = [](const CVector& p) { return p.x > 4.0f && p.x < 252.0f && p.z > 4.0f && p.z < 252.0f; };
        const CVector far = CVector(x, 0, z) + dir * 72.0f;
        if (!inside(far) || depthAt(x, z) < 3.0f || depthAt(x + dir.x * 48.0f, z + dir.z * 48.0f) < 3.5f) continue;
        bool shallow = true;
        for (float d = 55.0f; d <= 70.0f && shallow; d += 1.0f) {
          const float depth = depthAt(x + dir.x * d, z + dir.z * d);
          shallow = depth > 1.5f && depth < 2.5f;
        }
        if (shallow) {
          found = true;
          at = CVector(x, 0, z);
          heading = h;
        }
      }
  ASSERT_TRUE(found);
  startPad();
  CAngler& a = aimingAngler(at, heading);
  a.castDistance = 48.0f;
  padCast(31, 26);
  ASSERT_EQ(a.castPhase, 3);
  EXPECT_EQ(a.lastDistanceError, 1);
  EXPECT_EQ(a.lastSideError, 0);
  int32_t n = 0;
  while (rod->getState() == CFishingRod::kCasting && n < 96) {
    frame();
    ++n;
  }
  ASSERT_EQ(rod->getState(), CFishingRod::kRetrieving);
  EXPECT_EQ(a.getState(), eAnglerStateCasting);
  const CVector lure = rod->lure->node.position;
  const float out = std::hypot(lure.x - at.x, lure.z - at.z);
  EXPECT_GT(out, 55.0f);
  EXPECT_LT(out, 70.0f);
  // The landing frame as the angler sees it.
  frame();
  EXPECT_EQ(a.getState(), eAnglerStateShoreAim);
  EXPECT_STREQ(message(), "You cast into the shallows.");
  EXPECT_EQ(rod->getState(), CFishingRod::kIdle);
}

// The cast pose: the backcast at frames x timer while it is held, the
// forward swing at (1 - timer) x frames while the timer falls.
TEST_F(AnglerCastTest, TheCastPoseFollowsTheTimer) {
  CAngler& a = aimingAngler(CVector(0, 0, 0));
  a.castAnimations[0] = 11;
  a.castAnimations[1] = 12;
  struct SCase {
    int32_t phase;
    float timer;
    bool posed;
    int32_t animation;
    float frame;
  };
  const SCase cases[] = {{0, 0.5f, false, -1, 0.0f},  {1, 0.25f, true, 11, 10.0f}, {1, 1.2f, true, 11, 39.0f},
                         {2, 0.75f, true, 12, 10.0f}, {3, 0.1f, true, 12, 36.0f},  {2, -0.1f, true, 12, 39.0f}};
  for (const SCase& c : cases) {
    a.castPhase = c.phase;
    a.castTimer = c.timer;
    int32_t animation = -1;
    float frame = 0.0f;
    ASSERT_EQ(a.castPose(40, animation, frame), c.posed) << c.phase << " " << c.timer;
    if (!c.posed) continue;
    EXPECT_EQ(animation, c.animation);
    EXPECT_FLOAT_EQ(frame, c.frame) << c.phase << " " << c.timer;
  }
  // Its weight grows by 10 x dt while casting, up to 0.99, and is 0 after.
  a.state = eAnglerStateCasting;
  a.castPoseWeight = 0.0f;
  std::vector<float> weights;
  for (int32_t i = 0; i < 5; ++i) {
    a.stepCastPoseWeight(kFrame);
    weights.push_back(a.castPoseWeight);
  }
  EXPECT_FLOAT_EQ(weights[0], 0.3125f);
  EXPECT_FLOAT_EQ(weights[2], 0.9375f);
  EXPECT_FLOAT_EQ(weights[3], 0.99f);
  EXPECT_FLOAT_EQ(weights[4], 0.99f);
  a.state = eAnglerStateShoreAim;
  a.stepCastPoseWeight(kFrame);
  EXPECT_FLOAT_EQ(a.castPoseWeight, 0.0f);
  // A style without its animation poses as the human does.
  a.castAnimations[1] = -1;
  a.castPhase = 2;
  int32_t animation = 0;
  float frame = 0.0f;
  EXPECT_FALSE(a.castPose(40, animation, frame));
}

// ---------------------------------------------------------------- style and limits

TEST_F(AnglerCastTest, TheStyleKeyCyclesTheStylesAndTheirCameras) {
  CAngler& a = aimingAngler(openWater(48.0f, 4.0f));
  std::vector<int32_t> styles;
  for (int32_t press = 0; press < 3; ++press) {
    key(kSdlR, true);
    frames(2);
    key(kSdlR, false);
    frames(2);
    styles.push_back(a.castStyle);
  }
  EXPECT_EQ(styles, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(camera.modes, (std::vector<int32_t>{12, 13, 11}));
  EXPECT_TRUE(a.isCastStyleShown());
  a.setCastStyle(-1);
  EXPECT_EQ(a.castStyle, 2);
  a.setCastStyle(3);
  EXPECT_EQ(a.castStyle, 0);
  // The style display runs for a second.
  frames(33);
  EXPECT_FALSE(a.isCastStyleShown());
}

// From a boat the cast distance runs up to the first platform ahead, never
// below the shortest cast; other actors do not stop it.
TEST_F(AnglerCastTest, APlatformAheadLimitsTheCastFromABoat) {
  CStillBoat boat;
  const CVector at = openWater(120.0f, 2.0f);
  CAngler& a = aimingAngler(at, 0.0f, &boat);
  EXPECT_FLOAT_EQ(a.getMaxCastDistance(), 120.0f);
  struct SCase {
    CEntityClassType* type;
    float ahead;  // of the near face
    float limit;
  };
  const SCase cases[] = {{&g_entityClass_CPlatform, 50.0f, 50.0f},
                         {&g_entityClass_CPlatform, 10.0f, 20.0f},
                         {&g_entityClass_CSnagVol, 70.0f, 70.0f},
                         {&g_entityClass_CActor, 50.0f, 120.0f}};
  const CBoundingBox box(CVector(-2, -2, -1), CVector(2, 2, 1));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.ahead);
    CClassedBox* placed = place(c.type, at + CVector(0, 0, c.ahead + 1.0f), box);
    EXPECT_NEAR(a.getMaxCastDistance(), c.limit, 1e-3f);
    // W pushes the distance out 2 ft a frame up to the limit.
    a.castDistance = 20.0f;
    key(kSdlW, true);
    frames(60);
    key(kSdlW, false);
    frames(2);
    EXPECT_NEAR(a.castDistance, c.limit, 1e-3f);
    EXPECT_TRUE(boat.trollThrottle);
    unlinkEntityFromBsp(placed);
    boxes.pop_back();
  }
}

TEST_F(AnglerCastTest, ATargetMustBeOpenDeepWater) {
  const CVector at = openWater(60.0f, 4.0f);
  CAngler& a = aimingAngler(at);
  a.castDistance = 48.0f;
  const CVector target = a.getCastTarget();
  EXPECT_FLOAT_EQ(target.y, 0.0f);
  EXPECT_NEAR(target.z - at.z, 48.0f, 1e-4f);
  EXPECT_TRUE(a.isCastTargetValid(target));
  // Shallow water: 1 ft at (120, 4).
  EXPECT_FALSE(a.isCastTargetValid(CVector(120.0f, 0.0f, 4.0f)));
  // A fish over the target, a platform between at 10 ft up.
  const CBoundingBox small(CVector(-1, -1, -1), CVector(1, 1, 1));
  CClassedBox* fish = place(&g_entityClass_CFish, target + CVector(0, -1, 0), small);
  EXPECT_FALSE(a.isCastTargetValid(target));
  unlinkEntityFromBsp(fish);
  boxes.pop_back();
  CClassedBox* platform = place(&g_entityClass_CPlatform, at + CVector(0, 10, 24), small);
  EXPECT_FALSE(a.isCastTargetValid(target));
  unlinkEntityFromBsp(platform);
  boxes.pop_back();
  // A buoy blocks only on a CASTING level.
  place(&g_entityClass_CBuoy, target + CVector(0, 3, 0), small);
  EXPECT_TRUE(a.isCastTargetValid(target));
  cgame->setLevelKindFromName("CASTING_01");
  EXPECT_FALSE(a.isCastTargetValid(target));
  // Targets beyond 200 ft are pulled in.
  a.castDistance = 500.0f;
  a.getCastTarget();
  EXPECT_FLOAT_EQ(a.castDistance, 200.0f);
}

TEST_F(AnglerCastTest, TheSightLineToATargetRunsTenFeetOverTheWater) {
  const CVector at = openWater(60.0f, 6.0f);
  CAngler& a = aimingAngler(at);
  a.castDistance = 48.0f;
  // The lake's surface at 2: the sight line runs at 12, not at 10.
  gWater->setSurfaceHeight(2.0f);
  const CVector target = a.getCastTarget();
  ASSERT_NEAR(target.y, 2.0f, 1e-4f);
  const CBoundingBox small(CVector(-1, -1, -1), CVector(1, 1, 1));
  const struct {
    float height;  // of a platform's centre halfway out
    bool valid;
  } cases[] = {{12.0f, false}, {9.5f, true}};
  for (const auto& c : cases) {
    CClassedBox* platform = place(&g_entityClass_CPlatform, CVector(at.x, c.height, at.z + 24.0f), small);
    EXPECT_EQ(a.isCastTargetValid(target), c.valid) << c.height;
    unlinkEntityFromBsp(platform);
    boxes.pop_back();
  }
  gWater->setSurfaceHeight(0.0f);
}

// ---------------------------------------------------------------- gizmos

// The player's gizmos: aiming, the target marker (green on open water) and
// the ring while the style shows; casting, the ring until the release.
TEST_F(AnglerCastTest, TheCastGizmosByState) {
  const CVector at = openWater(48.0f, 4.0f);
  CAngler& a = aimingAngler(at);
  a.castDistance = 48.0f;
  struct SCase {
    int32_t state, phase;
    float styleTimer;
    bool shallowTarget;
    int32_t marker;
    bool ring;
  };
  const SCase cases[] = {{3, 0, 0.0f, false, 1, false}, {3, 0, 0.5f, false, 1, true}, {2, 0, 0.5f, true, 2, true},
                         {4, 1, 0.0f, false, 0, true},  {4, 3, 0.0f, false, 0, false}, {4, 2, 0.0f, true, 0, false},
                         {7, 0, 0.5f, false, 0, false}, {0, 0, 0.5f, false, 0, false}};
  for (const SCase& c : cases) {
    a.state = c.state;
    a.castPhase = c.phase;
    a.castStyleTimer = c.styleTimer;
    a.setPosition(c.shallowTarget ? CVector(120.0f, 0.0f, 4.0f - 48.0f) : at);
    int32_t marker = -1;
    bool ring = false;
    a.castGizmos(marker, ring);
    EXPECT_EQ(marker, c.marker) << c.state << " " << c.phase;
    EXPECT_EQ(ring, c.ring) << c.state << " " << c.phase;
  }
  // Nobody else's.
  a.npcType = 3;
  a.state = 3;
  int32_t marker = -1;
  bool ring = true;
  a.castGizmos(marker, ring);
  EXPECT_EQ(marker, 0);
  EXPECT_FALSE(ring);
}

// The ring's entry goes into the display list only when there is a meter
// texture to show on it; without the hands' tags it stands 4.5 ft up.
TEST_F(AnglerCastTest, TheRingIsListedWithTheMeterTexture) {
  const CVector at = openWater(48.0f, 4.0f);
  CAngler& a = aimingAngler(at);
  a.castDistance = 48.0f;
  a.castStyleTimer = 1.0f;
  for (int32_t textures : {5, 4}) {
    renderTargetConfig.renderTextureCount = textures;
    g_displayList.reset();
    const uint32_t before = g_displayList.entryCount;
    a.addToDisplayList(nullptr);
    const uint32_t listed = g_displayList.entryCount - before;
    EXPECT_EQ(listed, textures > 4 ? 1u : 0u) << textures;
    if (listed == 1) {
      const SDisplayListEntry& entry = g_displayList.entries[before];
      EXPECT_NEAR(entry.centre.x, at.x, 1e-4f);
      EXPECT_NEAR(entry.centre.y, at.y + 4.5f, 1e-4f);
      EXPECT_NEAR(entry.centre.z, at.z, 1e-4f);
      EXPECT_EQ(entry.flags & kEntryTranslucent, kEntryTranslucent);
      EXPECT_EQ(entry.flags & kEntryCastsShadows, 0u);
    }
  }
  renderTargetConfig.renderTextureCount = 0;
  g_displayList.reset();
}

// The think step lays the meter out; the display list draws it only in a
// frame that lists the ring that reads it.
TEST_F(AnglerCastTest, TheMeterIsDrawnForTheFrameThatShowsItsRing) {
  const CVector at = openWater(48.0f, 4.0f);
  CAngler& a = aimingAngler(at);
  a.castDistance = 48.0f;
  renderTargetConfig.renderTextureCount = 5;
  // Without a game on a lake there is no meter to lay out.
  a.preparePlayerCastMeter();
  EXPECT_FALSE(a.castMeterPending);
  a.pendingCastMeter = castMeterLayout(0.25f);
  a.castMeterPending = true;
  a.castStyleTimer = 0.0f;  // no ring: nothing reads the meter
  g_displayList.reset();
  a.addToDisplayList(nullptr);
  EXPECT_TRUE(a.castMeterPending);
  a.castStyleTimer = 1.0f;
  g_displayList.reset();
  a.addToDisplayList(nullptr);
  EXPECT_FALSE(a.castMeterPending);
  renderTargetConfig.renderTextureCount = 0;
  g_displayList.reset();
}

// The ring between the hands and the bar at the screen's foot show one
// moment, the one the release is graded against: where the hand's clock
// will be as the picture appears, the picture's delay past the frame's
// read, whether the frame leaves out its unseen work (the ring's meter laid
// out in the think step) or not. At 5 frames a second the two stood a
// picture's delay apart, 0.2 to 0.4 s.
TEST_F(AnglerCastTest, TheRingAndTheBarShowTheSameMoment) {
  cgame->setLevelKindFromName("LAKE_ONE");
  renderTargetConfig.renderTextureCount = 5;
  CAngler& a = aimingAngler(openWater(48.0f, 4.0f));
  a.castDistance = 48.0f;
  gCurrentAngler = &a;
  installAnglerHud();
  gHudHeroAngler = nullptr;
  a.setState(eAnglerStateCasting);
  // The marker's texture named already: the meter is laid out, not loaded.
  a.hudElementsTexture.setName("ui\\hud_elements.tga");
  cgame->pictureLatency = 0.3f;
  for (const int32_t phase : {1, 2}) {
    SCOPED_TRACE(phase == 1 ? "the rod held back" : "the swing forward");
    a.castPhase = phase;
    a.castTimer = 0.4f;
    a.preparePlayerCastMeter();
    ASSERT_TRUE(a.castMeterPending);
    SHudCastMeter bar;
    ASSERT_TRUE(findHudAngler()->castMeter(&bar));
    EXPECT_FLOAT_EQ(a.pendingCastMeter.markerLeft, bar.markerLeft);
    EXPECT_FLOAT_EQ(a.pendingCastMeter.markerRight, bar.markerRight);
    // Both lead the read by the delay: held back the timer runs up, swung
    // forward it runs down.
    const SCastMeterLayout shown = castMeterLayout(phase == 1 ? 0.7f : 0.1f);
    EXPECT_NEAR(bar.markerLeft, shown.markerLeft, 1e-5f);
  }
  cgame->pictureLatency = 0.0f;
  gHudHeroAngler = nullptr;
  gCurrentAngler = nullptr;
  renderTargetConfig.renderTextureCount = 0;
}

// ---------------------------------------------------------------- the rod controller

SControllerState rodRecord(float tiltA, float tiltB, float swing, float twist) {
  SControllerState record;
  record.clear();
  record.kind = eControllerKind_Feedback;
  record.axes[6] = tiltA / 90.0f;
  record.axes[7] = tiltB / 90.0f;
  record.axes[9] = swing;
  record.axes[8] = twist;
  return record;
}

TEST(RodGesture, TiltPairLiftsAndLowersOncePerArming) {
  SRodGestureDetector d;
  std::vector<int32_t> lifts;
  std::vector<int32_t> lowers;
  // Level, then the tip raised (a above b by 30), held, level again, raised.
  const float tilts[][2] = {{0, 0}, {10, -20}, {10, -20}, {0, 0}, {10, -20}, {-20, 10}, {0, 0}, {-20, 10}};
  for (const auto& t : tilts) {
    d.update(readRodController(rodRecord(t[0], t[1], 0, 0)));
    lifts.push_back(d.lifted);
    lowers.push_back(d.lowered);
  }
  EXPECT_EQ(lifts, (std::vector<int32_t>{0, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(lowers, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 0, 1}));
}

TEST(RodGesture, SharpSwingReversalsAndForgottenExtremes) {
  SRodGestureDetector d;
  auto swing = [&](float c) {
    d.update(readRodController(rodRecord(0, 0, c, 0)));
    return std::make_pair(int32_t(d.swungForward), int32_t(d.swungBack));
  };
  // Back to -5, then forward past 8 with a margin: forward.
  EXPECT_EQ(swing(-5.0f), std::make_pair(0, 0));
  EXPECT_EQ(swing(7.5f), std::make_pair(0, 0));  // not past 8
  EXPECT_EQ(swing(9.0f), std::make_pair(1, 0));
  EXPECT_FLOAT_EQ(d.lowest, 0.0f);
  EXPECT_FLOAT_EQ(d.highest, 0.0f);
  // Forward to 7, back past -8 with |7| + 2 < |c|: back.
  swing(7.0f);
  EXPECT_EQ(swing(-8.5f), std::make_pair(0, 0));  // 9 < 8.5 fails
  EXPECT_EQ(swing(-9.5f), std::make_pair(0, 1));
  // A lowest held more than 20 frames is forgotten.
  swing(-6.0f);
  for (int32_t i = 0; i < 20; ++i) swing(0.0f);
  EXPECT_FLOAT_EQ(d.lowest, -6.0f);
  swing(0.0f);
  EXPECT_FLOAT_EQ(d.lowest, 0.0f);
  EXPECT_EQ(swing(9.0f), std::make_pair(0, 0));
}

TEST(RodGesture, RawInputFromTheRodController) {
  const float cases[][2] = {{-100, -1}, {-25, -0.5f}, {0, 0}, {20, 0}, {60, 0.5f}, {120, 1}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rodTiltToStick(c[0]), c[1]) << c[0];
  SRodGestureDetector d;
  d.swungForward = 1;
  d.lifted = 1;
  const SCastInput in = rodControllerCastInput(readRodController(rodRecord(45, 0, 0, -0.25f)), 0.75f, d);
  EXPECT_TRUE(in.raw);
  EXPECT_FLOAT_EQ(in.reel, 0.75f);
  EXPECT_FLOAT_EQ(in.stickX, -0.25f);
  EXPECT_FLOAT_EQ(in.stickY, (45.0f - 20.0f) / 80.0f);
  EXPECT_TRUE(in.tugLeft);
  EXPECT_FALSE(in.tugRight);
  EXPECT_FALSE(in.tugForward);
  EXPECT_TRUE(in.tugBack);
}

// A rod controller (device kind 5) in the player's slot, as synthetic
// records: the trigger (its axis 3) starts the cast, a lift of the tip is
// the backcast, a dip the forward swing; in the water its reel, tilt, twist
// and gestures go to the rod raw.
TEST_F(AnglerCastTest, TheRodControllerCastsAndWorksTheLure) {
  SControllerState& record = g_controllerStates[0];
  const SControllerState saved = record;
  record = rodRecord(0, 0, 0, 0);
  cgame->setPlayerDevice(0, 0);
  cgame->defineControls();
  gRodGesture.reset();
  CAngler& a = aimingAngler(openWater(80.0f, 4.0f));
  a.castDistance = 48.0f;
  // No window events: the records stay as set.
  auto step = [&](float tiltA, float tiltB, float trigger, int32_t n) {
    const SControllerState next = rodRecord(tiltA, tiltB, 0, 0);
    std::memcpy(record.axes, next.axes, sizeof record.axes);
    record.axes[3] = trigger;
    for (int32_t i = 0; i < n; ++i) {
      angler->think(kFrame);
      rod->process(kFrame);
    }
  };
  step(0, 0, 1.0f, 1);
  ASSERT_EQ(a.getState(), eAnglerStateCasting);
  step(10, -20, 1.0f, 1);
  EXPECT_EQ(a.castPhase, 1);
  step(10, -20, 1.0f, 26);
  step(-20, 10, 1.0f, 1);
  EXPECT_EQ(a.castPhase, 2);
  // The lift came 27 frames of 1/32 s before the dip.
  EXPECT_NEAR(a.backcastTime, 27.0f / 32.0f, 1e-4f);
  step(-20, 10, 1.0f, 21);
  step(0, 0, 0.0f, 1);
  EXPECT_EQ(a.castPhase, 3);
  EXPECT_EQ(a.perfectCast, 1);
  // Retrieving: the reel on axis 4, the tilt forward 60 degrees, a twist.
  a.state = eAnglerStateRetrieve;
  rod->setState(CFishingRod::kRetrieving);
  const SControllerState next = rodRecord(60, 60, 0, 0.3f);
  std::memcpy(record.axes, next.axes, sizeof record.axes);
  record.axes[4] = 0.6f;
  angler->think(kFrame);
  EXPECT_TRUE(controller->input.raw);
  EXPECT_FLOAT_EQ(controller->input.reel, 0.6f);
  EXPECT_FLOAT_EQ(controller->input.stickX, 0.3f);
  EXPECT_FLOAT_EQ(controller->input.stickY, 0.5f);
  record = saved;
  cgame->setPlayerDevice(0, -1);
  gRodGesture.reset();
}

// ---------------------------------------------------------------- the camera

// Aiming on foot puts the hero's real game camera into the overhead cast
// mode, which settles 3.2 x "Standard Distance" = 16 ft from its pivot.
TEST_F(AnglerCastTest, AnAimingAnglerDrivesTheGameCameraIntoModeElevenAtSixteenFeet) {
  setAnglerSeams({});
  const CVector at = openWater(60.0f, 4.0f);
  CGameView& view = g_gameViews[0];
  angler = std::make_unique<CAngler>();
  angler->setName("Angler");
  angler->setPlayerIndex(0);
  angler->setPosition(at);
  rod = std::make_unique<CFishingRod>();
  angler->getCarrySlot(2).actor = rod.get();
  view.reset(angler.get());
  view.setCameraMode(eCameraStandard);
  angler->castDistance = 48.0f;
  angler->setState(eAnglerStateShoreAim);
  EXPECT_EQ(view.mode, eCameraCastOverhead);
  for (int32_t i = 0; i < 600; ++i) view.update(kFrame);
  EXPECT_NEAR(view.distance, 16.0f, 1e-3f);
  // The camera reads the angler through its subject interface.
  ICameraSubject* subject = angler.get();
  EXPECT_EQ(subject->getVehicle(), nullptr);
  EXPECT_FLOAT_EQ(subject->getVehicleForwardSpeed(), 0.0f);
  SCameraFish fish;
  EXPECT_FALSE(subject->getHookedFish(fish));
  const CVector target = subject->getCastTarget();
  EXPECT_NEAR(target.z - at.z, 48.0f, 1e-4f);
  view.reset(nullptr);
  view.setCameraMode(eCameraStandard);
  // In a boat the camera looks through the same boat the game's hero seam
  // names, and pulls back with its speed.
  CActor hull;
  CStillBoat boat;
  boat.actor = &hull;
  boat.speedSquared = 9.0f;
  angler->setVehicle(&boat);
  EXPECT_EQ(subject->getVehicle(), &hull);
  EXPECT_EQ(gameSeams().heroAngler->boatOfAngler(angler.get()), &hull);
  EXPECT_FLOAT_EQ(subject->getVehicleForwardSpeed(), 3.0f);
  angler->setVehicle(nullptr);
}

}  // namespace
