// The builder's casting challenge level in the real game, in a child process
// on the content builder's data with what the game registers: the player's
// angler is the level's hero, sets up on the builder's body with the rod in
// hand and aims from the shore; the level script has started the casting
// challenge. As he aims, the HUD's wind arrow floats before the camera and
// turns with the wind's heading. A perfect cast made with the virtual pad
// (the right trigger held, the rod stick pulled back for the backcast and
// pushed forward for the swing) flies out, lands in the lake with a splash
// of droplets that the game's view draws while the angler's head turns to
// watch it, is scored by the level script and
// shows the casting score effect over the lure; 1.5 s later the angler aims
// again. Seeded before the game starts; two runs, on Amistad's and Oneida's
// casting levels, write the same trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "career_content.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "core/messages.h"
#include "core/wind_water.h"
#include "core/startup.h"
#include "effects/effect_instance.h"
#include "effects/effects_manager.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "game_registrations.h"
#include "gamebase/game_base.h"
#include "view/base_view.h"
#include "tackle_content.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"

namespace {

enum : int {
  kRunOk = 0,
  kNeverReachedCasting = 130,
  kNoAnglerHero = 131,
  kNoRodInHand = 132,
  kNeverAimed = 133,
  kChallengeNotStarted = 134,
  kCastNeverFlew = 135,
  kCastNeverLanded = 136,
  kNotPerfect = 137,
  kNotScored = 138,
  kNoScoreEffect = 139,
  kRingAwayFromLure = 149,
  kNeverAimedAgain = 140,
  kNoPad = 141,
  kMissedTarget = 142,
  kWrongFeet = 143,
  kCameraUnderwater = 144,
  kNoWindArrow = 145,
  kNoLandingSplash = 146,
  kHeadNeverTurned = 147,
};

/// Pixels the wind arrow must cover on screen: it floats 15 base diagonals
/// ahead of the camera.
constexpr size_t kWindArrowPixels = 60;
/// Bright pixels the lure's landing splash must add over the water in the
/// frame it lands in.
constexpr int32_t kSplashPixels = 10;

constexpr int32_t kSettleFrames = 30;
/// Degrees the angler's neck must turn from the aim while he watches the
/// lure fly.
constexpr float kNeckTurnDegrees = 5.0f;

/// The three axes of the angler's look bone in the world.
struct SNeckAxes {
  CVector axis[3];
};
SNeckAxes neckAxes(CAngler& angler) {
  SNeckAxes out;
  const CXform& bone = angler.modelInstance.getBoneMatrix(angler.headLookBone);
  const CVector origin = angler.bodyToWorld(CVector(0, 0, 0));
  for (int32_t i = 0; i < 3; ++i)
    out.axis[i] = angler.bodyToWorld(CVector(bone.m[i][0], bone.m[i][1], bone.m[i][2])) - origin;
  return out;
}
/// The angle in degrees of the rotation from a to b.
float turnDegrees(const SNeckAxes& a, const SNeckAxes& b) {
  float trace = 0.0f;
  for (int32_t i = 0; i < 3; ++i) trace += a.axis[i].dot(b.axis[i]) / (a.axis[i].length() * b.axis[i].length());
  return std::acos(std::clamp((trace - 1.0f) * 0.5f, -1.0f, 1.0f)) * 57.29578f;
}

// The game's clock: every read is one frame later (1/32 s unless a run sets
// another rate), so every frame lasts exactly that however long it took to
// draw.
constexpr int64_t kTicksPerSecond = 1179648;
int64_t g_clockTicks = 0;
int64_t g_clockStep = kTicksPerSecond / 32;
int64_t frameClock() {
  g_clockTicks += g_clockStep;
  return g_clockTicks;
}
constexpr int32_t kLastFrame = 400;

// A run on a casting level, chained to from the outdoor front end as it
// first shows; each frame on the level is played by playFrame. The game
// runs without its frame limit: the run's clock gives every frame's length.
class CCastingLevelPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr) return;
    game->frameLimitEnabled = false;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      game->chainToLevel((key + ".lvl").c_str(), 0.0f);
      return;
    }
    if (level == key) playFrame(*game);
  }
  virtual void playFrame(CGame& game) = 0;

  std::string key;  ///< the casting level played
  bool chosen = false;
};

// Plays the casting level: waits for the angler to aim, then casts with the
// pad and watches the cast through to the next aim.
class CCastingPlatform : public CCastingLevelPlatform {
 public:
  void playFrame(CGame& game) override {
    ++frames;
    CAngler* angler = asAngler(g_heroes[0]);
    if (angler == nullptr) {
      finish(kNoAnglerHero);
      return;
    }
    CFishingRod* rod = angler->getFishingRod();
    const int32_t state = angler->getState();
    if (trace != nullptr && rod != nullptr && rod->lure != nullptr) {
      const CVector l = rod->lure->node.position;
      fprintf(trace, "%d %d %d %.4f %.4f %.4f %d\n", frames, state, rod->getState(), l.x, l.y, l.z, angler->scorePoints);
    }
    if (frames < kSettleFrames && state == eAnglerStateShoreAim) checkWindArrow();
    if (frames == kSettleFrames) {
      if (!windArrowShown) return finish(kNoWindArrow);
      if (rod == nullptr || angler->getCarrySlot(0).actor != rod) return finish(kNoRodInHand);
      if (state != eAnglerStateShoreAim) return finish(kNeverAimed);
      if (!game.isChallengeStarted() || game.getChallengeType() != 4) return finish(kChallengeNotStarted);
      castStart = frames;
      target = angler->getCastTarget();
      if (angler->headLookBone < 0) return finish(kHeadNeverTurned);
      neckAtAim = neckAxes(*angler);
    }
    if (castStart > 0) playCast(game, *angler, rod, state);
    if (frames >= kLastFrame) finish(result);
  }

  // The pad's frames from castStart: the trigger pressed, two frames later
  // the rod stick pulled back and held 27 frames (0.84 s), pushed forward
  // and the trigger released 22 frames (0.69 s) after the swing.
  void playCast(CGame& game, CAngler& angler, CFishingRod* rod, int32_t state) {
    const int32_t t = frames - castStart;
    // Pictures: the meter ring over the backcast, the lure coming down and
    // the score ring over it.
    if (t == 20) shot("meter");
    if (landedFrame > 0 && frames == landedFrame + 1) shot("landed");
    if (landedFrame > 0 && frames == landedFrame + 12) shot("ring");
    if (t == 0) trigger(true);
    if (t == 2) rodStick(1);
    if (t == 29) rodStick(-1);
    if (t == 51) {
      trigger(false);
      rodStick(0);
    }
    if (t == 53) {
      if (state != eAnglerStateCasting || rod == nullptr || rod->getState() != CFishingRod::kCasting)
        return finish(kCastNeverFlew);
      if (angler.perfectCast == 0) return finish(kNotPerfect);
    }
    // The angler watches the lure fly: his neck turns from the aim.
    if (t > 53 && landedFrame < 0 && rod != nullptr && rod->getState() == CFishingRod::kCasting)
      neckTurn = std::max(neckTurn, turnDegrees(neckAtAim, neckAxes(angler)));
    // The lake's wind pushes the lure in flight with half its speed as a
    // force: where that alone takes it over the frames it flies.
    if (landedFrame < 0 && rod != nullptr && rod->getState() == CFishingRod::kCasting) {
      windVelocity = windVelocity + g_windSim.getWindVector() * (0.5f * g_frameStep);
      windDrift = windDrift + windVelocity * g_frameStep;
    }
    if (t > 53 && landedFrame < 0 && state == eAnglerStateRetrieve) {
      landedFrame = frames;
      fprintf(stderr, "the angler's neck turned %.2f degrees from the aim while the lure flew\n", neckTurn);
      if (neckTurn < kNeckTurnDegrees) return finish(kHeadNeverTurned);
      castFeet = game.getCastingDistance();
      expectedPoints = castingChallengePoints(castFeet);
      // A perfect cast comes down on the aimed target, moved by the wind.
      const CVector d = rod->lure->node.position - target - windDrift;
      fprintf(stderr, "the wind moved the lure %.2f ft; it came down %.2f ft from the target and its drift\n",
              std::hypot(windDrift.x, windDrift.z), std::hypot(d.x, d.z));
      if (std::hypot(windDrift.x, windDrift.z) < 1.0f || std::hypot(d.x, d.z) > 3.0f) return finish(kMissedTarget);
      // The cast is scored by its feet from the angler, as its message
      // gives them: a cast that lands 15 ft out is 15 feet.
      const CVector out = rod->lure->node.position - angler.getPosition();
      if (castFeet != static_cast<int32_t>(std::lround(std::hypot(out.x, out.z)))) return finish(kWrongFeet);
    }
    // From the landing until the angler aims again the camera stays on the
    // lure-in-flight view above the water: the casting level keeps no
    // underwater view.
    if (landedFrame > 0 && state == eAnglerStateRetrieve) {
      const CGameView& view = g_gameViews[0];
      const float water = lineWaterHeight(rod->lure->node.position);
      if (view.fishingView != 5 || view.position.y < water + 0.5f) return finish(kCameraUnderwater);
    }
    if (landedFrame > 0 && frames <= landedFrame + 1 && !checkLandingSplash(*rod)) return finish(kNoLandingSplash);
    // The score effect starts 0.1 s after the script's call.
    if (landedFrame > 0 && frames == landedFrame + 5) {
      if (angler.scorePoints != expectedPoints) return finish(kNotScored);
      if (!Pyrolume::isEffectActive(HEffectInstance(angler.scoreEffects[0]))) return finish(kNoScoreEffect);
      // The score ring stands over where the lure came down, 3 ft above the
      // water, and the points 1 ft under it.
      const CVector lure = rod->lure->node.position;
      const float water = lineWaterHeight(lure);
      for (int32_t i = 0; i < 2; ++i) {
        const CEffectInstance* effect = g_pyrolumeManager->getInstance(HEffectInstance(angler.scoreEffects[i]));
        if (effect == nullptr) return finish(kNoScoreEffect);
        const CVector want(lure.x, water + 3.0f - float(i), lure.z);
        // Placed before this frame's retrieve step moved the lure a little.
        if ((effect->position - want).length() > 0.25f) return finish(kRingAwayFromLure);
      }
    }
    // 1.5 s after the landing the angler aims again.
    if (landedFrame > 0 && state == eAnglerStateShoreAim) {
      aimedAgainFrame = frames;
      return finish(frames - landedFrame >= 47 && frames - landedFrame <= 50 ? kRunOk : kNeverAimedAgain);
    }
    if (t == 200) finish(landedFrame < 0 ? kCastNeverLanded : kNeverAimedAgain);
  }
  // The wind arrow as the player aims: the frame as it is and the next one
  // with the wind's heading turned a quarter; the arrow is the grey below
  // the screen's centre, and it turns with the heading. The heading
  // is turned only over a frame in which the wind does not drift, and put
  // back exactly.
  void checkWindArrow() {
    if (windStep == 0) {
      // A level's first five pictures are black.
      if (frames <= 5 || g_windSim.frameCounter >= 9) return;
      windBefore = readScreen();
      windHeading = g_windSim.direction;
      g_windSim.direction = windHeading + 1.5707964f;
      windStep = 1;
    } else if (windStep == 1) {
      const SScreen turned = readScreen();
      g_windSim.direction = windHeading;
      const std::vector<size_t> before = windArrowPixels(windBefore);
      const std::vector<size_t> after = windArrowPixels(turned);
      size_t moved = 0;
      for (size_t i : before) moved += std::find(after.begin(), after.end(), i) == after.end() ? 1 : 0;
      fprintf(stderr, "the wind arrow covers %zu pixels, then %zu turned, %zu of the first not among them\n",
              before.size(), after.size(), moved);
      windArrowShown = before.size() >= kWindArrowPixels && after.size() >= kWindArrowPixels &&
                       moved * 2 >= before.size();
      shots("wind", {&windBefore, &turned});
      windStep = 2;
    }
  }
  // Grey pixels (the arrow is drawn about 0x828C9A) in the arrow's part of
  // the screen: the middle of its lower half, above the speed text.
  static std::vector<size_t> windArrowPixels(const SScreen& frame) {
    std::vector<size_t> out;
    for (int32_t y = frame.height * 55 / 100; y < frame.height * 88 / 100; ++y) {
      for (int32_t x = frame.width * 3 / 10; x < frame.width * 7 / 10; ++x) {
        const size_t i = static_cast<size_t>(y) * frame.width + x;
        const int32_t r = (frame.pixels[i] >> 16) & 0xFF, g = (frame.pixels[i] >> 8) & 0xFF, b = frame.pixels[i] & 0xFF;
        if (std::min({r, g, b}) > 100 && std::max({r, g, b}) - std::min({r, g, b}) < 50) out.push_back(i);
      }
    }
    return out;
  }
  // The landing splash: the frame it lands in and the next one drawn
  // without effects; the droplets (drawn about 0x90909C over water of
  // about 0x455564) are the pale pixels over the water that go with the
  // effects (the HUD's texts are left out: they draw either way).
  bool checkLandingSplash(CFishingRod& rod) {
    const int32_t t = frames - landedFrame;
    if (t == 0) {
      if (rod.lure == nullptr || !Pyrolume::isEffectActive(rod.lure->landingSplash)) return false;
      splashBefore = readScreen();
      g_viewSwitches.drawEffects = false;
    } else if (t == 1) {
      const SScreen hidden = readScreen();
      g_viewSwitches.drawEffects = true;
      const int32_t shown = brightWaterPixels(splashBefore);
      const int32_t without = brightWaterPixels(hidden);
      fprintf(stderr, "the landing splash: %d pale pixels over the water, %d without effects\n", shown, without);
      shots("splash", {&splashBefore, &hidden});
      return shown - without >= kSplashPixels;
    }
    return true;
  }
  // Pale pixels in the water's band of the screen, apart from the HUD
  // texts' rows (the cast's score under the centre).
  static int32_t brightWaterPixels(const SScreen& frame) {
    int32_t count = 0;
    for (int32_t y = frame.height / 6; y < frame.height * 3 / 4; ++y) {
      if (y >= frame.height * 54 / 100 && y < frame.height * 59 / 100) continue;
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t c = frame.pixels[static_cast<size_t>(y) * frame.width + x];
        if (std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) > 115) ++count;
      }
    }
    return count;
  }
  /// With CASTING_RUN_SHOTS=<folder>: the frames as "57-<level>-<what>-<i>.png".
  void shots(const char* what, std::initializer_list<const SScreen*> frames) {
    const char* folder = getenv("CASTING_RUN_SHOTS");
    int32_t i = 0;
    for (const SScreen* frame : frames) {
      if (folder != nullptr) {
        saveScreenPicture(*frame, std::string(folder) + "/57-" + key + "-" + what + "-" + std::to_string(i) + ".png");
      }
      ++i;
    }
  }
  /// With CASTING_RUN_SHOTS=<folder>: the frame as "57-<level>-<what>.png".
  void shot(const char* what) {
    const char* folder = getenv("CASTING_RUN_SHOTS");
    if (folder != nullptr) saveScreen(*this, std::string(folder) + "/57-" + key + "-" + what + ".png");
  }
  void trigger(bool held) {
    if (pad) pad->setPadAxis(CVirtualJoystick::ePad_TriggerRight, int16_t(held ? 32767 : 0));
  }
  void rodStick(int32_t direction) {
    if (pad) pad->setPadAxis(CVirtualJoystick::ePad_RightY, int16_t(direction > 0 ? 32767 : direction < 0 ? -32767 : 0));
  }
  void finish(int code) {
    if (done) return;
    done = true;
    result = code;
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  std::optional<CVirtualJoystick> pad;
  FILE* trace = nullptr;
  bool done = false;
  int result = kNeverReachedCasting;
  int32_t frames = 0;
  int32_t castStart = 0;
  int32_t landedFrame = -1;
  int32_t aimedAgainFrame = -1;
  int32_t castFeet = 0;
  int32_t expectedPoints = -1;
  CVector target{0, 0, 0};
  CVector windVelocity{0, 0, 0};
  CVector windDrift{0, 0, 0};
  SNeckAxes neckAtAim;
  float neckTurn = 0.0f;
  int32_t windStep = 0;
  float windHeading = 0.0f;
  SScreen windBefore;
  bool windArrowShown = false;
  SScreen splashBefore;
};

/// Runs the game in a child on the built content; the exit code (the
/// platform's result) and the trace file's text.
int runCastingLevel(const std::string& folder, const std::string& key, const std::string& tracePath) {
  return runInChild(folder, 150.0, [&] {
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    static CCastingPlatform platform;
    platform.key = key;
    platform.trace = fopen(tracePath.c_str(), "w");
    if (!CVirtualJoystick::initSdl()) return int(kNoPad);
    platform.pad.emplace(CVirtualJoystick::pad(0x045E, 0x028E));
    playGame(platform, [](CGame& game) {
      setGameClock(frameClock);
      game.frameLimitEnabled = false;
      randomSeed = 20261213;
    });
    if (platform.trace != nullptr) fclose(platform.trace);
    return platform.result;
  });
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CastingRun, APerfectCastOnTheCastingLevelIsScoredAndTheAnglerAimsAgain) {
  CTestWorkingFolder folder("vellicor_casting_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const std::string first = folder.path() + "/trace1.txt";
  const std::string second = folder.path() + "/trace2.txt";
  // Amistad's, then Oneida's from the challenge select's list: the same
  // level under another lake's name plays the same until the lure flies;
  // then each lake's own wind pushes it its own way.
  EXPECT_EQ(runCastingLevel(folder.path(), "AMISTAD_CASTING", first), kRunOk);
  EXPECT_EQ(runCastingLevel(folder.path(), "ONEIDA_CASTING", second), kRunOk);
  const std::string a = readText(first);
  const std::string b = readText(second);
  // The rod's state is the trace's third column: 0 until the cast.
  const auto beforeTheCast = [](const std::string& trace) {
    std::istringstream lines(trace);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
      int32_t frame = 0, state = 0, rod = 0;
      if (std::sscanf(line.c_str(), "%d %d %d", &frame, &state, &rod) != 3 || rod != 0) break;
      out += line + "\n";
    }
    return out;
  };
  EXPECT_FALSE(beforeTheCast(a).empty());
  EXPECT_LT(beforeTheCast(a).size(), a.size());
  EXPECT_EQ(beforeTheCast(a), beforeTheCast(b)) << "the same seed, the same frames";
  EXPECT_NE(a.substr(beforeTheCast(a).size()), b.substr(beforeTheCast(b).size())) << "each lake's wind on the lure";
  unsetenv("XDG_DATA_HOME");
}


// The cast the README and the Casting tip describe, made with the mouse on
// the casting level: the button pressed, the mouse still for 0.1 s, pulled
// back 48 counts over 0.15 s, held back until 0.85 s after the pull began,
// pushed 60 counts forward over 0.1 s, the button let go 0.7 s after the
// push began. The machine draws 5, 10, 30 and 60 frames a second by turns
// (the game's clock steps a whole frame at each read), twice each with the
// hand starting at another point of a frame; every press, motion and
// release goes on SDL's queue as the devices put them there, at the frame
// in which the hand makes it.
struct SMouseCast {
  float rate = 0.0f;
  float phase = 0.0f;
  bool good = false;
  int32_t perfect = 0;
  /// "Perfect cast!" or "Good cast!" showed once the lure was out.
  bool told = false;
  /// The most cast-meter green on the screen's lower middle in a frame
  /// drawn while aiming before the cast, and during the gesture.
  int32_t greenAiming = 0;
  int32_t greenGesture = 0;
  int32_t distanceError = 0;
  int32_t sideError = 0;
  float backcast = 0.0f;
  float left = 0.0f;
};

/// The hand's backcast: from the lift (13 counts back, the first reading
/// over the tenth of the rod's travel that counts) to the swing (13 counts
/// forward from the furthest back).
constexpr float kHandBackcast = (0.1f + 0.85f + 0.1f * 13.0f / 60.0f) - (0.1f + 0.15f * 13.0f / 48.0f);

class CMouseCastingPlatform : public CCastingLevelPlatform {
 public:
  static constexpr float kStill = 0.1f;
  static constexpr float kPull = 0.15f;
  static constexpr float kHeld = 0.85f;
  static constexpr float kPush = 0.1f;
  static constexpr float kLetGo = 0.7f;

  // Green pixels in the cast meter bar's strip of the frame on screen (the
  // bar's green zones while the gesture runs); -1 when this frame was not
  // drawn.
  static int32_t meterGreen(CGame& game) {
    if (game.getFrameNumber() % kDrawEvery != 0) return -1;
    const SScreen screen = readScreen();
    int32_t green = 0;
    // The bar's strip: half the safe area (the middle 80 % of the width,
    // 90 % of the height) wide, 0.045 of its height high, its middle 0.16 of
    // that height above its bottom.
    for (int32_t y = screen.height * 790 / 1000; y < screen.height * 822 / 1000; ++y) {
      for (int32_t x = screen.width * 31 / 100; x < screen.width * 69 / 100; ++x) {
        const uint32_t p = screen.pixels[static_cast<size_t>(y * screen.width + x)];
        const int32_t r = static_cast<int32_t>((p >> 16) & 0xFF);
        const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF);
        const int32_t b = static_cast<int32_t>(p & 0xFF);
        // The meter's green zones, 0x7FFF00.
        if (r >= 107 && r <= 147 && g >= 230 && b <= 30) ++green;
      }
    }
    return green;
  }

  void playFrame(CGame& game) override {
    if (done) return;
    CAngler* angler = asAngler(g_heroes[0]);
    if (angler == nullptr) return finish();
    ++frames;
    if (frames > kMostFrames) return finish();
    const int32_t state = angler->getState();
    // The landing's word on the cast, for the cast last made.
    for (int32_t slot : {eMessageSlotCenter, eMessageSlotTopCenter}) {
      const SMessageSlot& said = game.messageSlots[slot];
      if (!casts.empty() && said.remaining > 0.0f &&
          (std::strstr(said.text, "Perfect cast!") != nullptr || std::strstr(said.text, "Good cast!") != nullptr)) {
        casts.back().told = true;
      }
    }
    if (play == kWait || play == kSettle) {
      greenAiming = std::max(greenAiming, state == eAnglerStateShoreAim ? meterGreen(game) : -1);
    } else if (play == kHand && state == eAnglerStateCasting && angler->castPhase != 3) {
      greenGesture = std::max(greenGesture, meterGreen(game));
      const char* shots = getenv("CASTING_RUN_SHOTS");
      if (shots != nullptr && game.getFrameNumber() % kDrawEvery == 0) {
        saveScreenPicture(readScreen(), std::string(shots) + "/gesture-" + std::to_string(casts.size()) + ".png");
      }
    }
    switch (play) {
      case kWait:
        if (casts.size() == 2 * std::size(kRates)) {
          // The last cast's landing is waited for.
          if (casts.back().told || ++lastWait > kLastWaitFrames) return finish();
          return;
        }
        // Aiming for a while: the next cast's machine takes over.
        aimingFrames = state == eAnglerStateShoreAim ? aimingFrames + 1 : 0;
        if (aimingFrames == kSettleFrames) {
          g_clockStep = static_cast<int64_t>(kTicksPerSecond / kRates[casts.size() / 2]);
          settle = 3;
          play = kSettle;
        }
        return;
      case kSettle:
        // A few frames at the new rate, then the hand starts phase of a
        // frame after this frame's read.
        if (--settle > 0) return;
        handStart = seconds(g_clockTicks) + kPhases[casts.size() % 2] * seconds(g_clockStep);
        counted = 0;
        buttonDown = false;
        play = kHand;
        [[fallthrough]];
      case kHand:
        hand();
        return;
      case kRead:
        read(game, *angler, state);
        return;
    }
  }

  // Where the hand is at t seconds from its start: the mouse's counts
  // (pulled back positive), and whether the button is held.
  static int32_t counts(float t) {
    float c = -12.0f;
    if (t < kStill) {
      c = 0.0f;
    } else if (t < kStill + kPull) {
      c = 48.0f * (t - kStill) / kPull;
    } else if (t < kStill + kHeld) {
      c = 48.0f;
    } else if (t < kStill + kHeld + kPush) {
      c = 48.0f - 60.0f * (t - kStill - kHeld) / kPush;
    }
    return static_cast<int32_t>(std::lround(c));
  }
  static bool held(float t) { return t >= 0.0f && t < kStill + kHeld + kLetGo; }

  // What the hand does before the next frame's read.
  void hand() {
    const float t = seconds(g_clockTicks + g_clockStep) - handStart;
    if (!buttonDown && held(t)) {
      button(true);
    }
    if (buttonDown) {
      const int32_t now = counts(t);
      if (now != counted) {
        pushSyntheticMouseMotion(g_mainWindowHandle, kSmallWindowWidth / 2, kSmallWindowHeight / 2, 0, now - counted);
        counted = now;
      }
    }
    if (buttonDown && !held(t)) {
      button(false);
      play = kRead;
      readFrames = 0;
    }
  }

  // The frame that read the release, and the next: a launched cast, or
  // "Bad cast!" and the aim again.
  void read(CGame& game, CAngler& angler, int32_t state) {
    if (++readFrames < 2) return;
    SMouseCast cast;
    cast.rate = kRates[casts.size() / 2];
    cast.phase = kPhases[casts.size() % 2];
    cast.good = angler.castPhase == 3 && state == eAnglerStateCasting && !angler.hasBadCast() &&
                std::strcmp(game.messageSlots[2].text, "Bad cast!") != 0;
    cast.perfect = angler.perfectCast;
    cast.distanceError = angler.lastDistanceError;
    cast.sideError = angler.lastSideError;
    cast.backcast = angler.backcastTime;
    cast.left = angler.castTimer;
    cast.greenAiming = greenAiming;
    cast.greenGesture = greenGesture;
    greenAiming = 0;
    greenGesture = 0;
    casts.push_back(cast);
    fprintf(stderr,
            "the described mouse cast at %.0f frames a second, the hand %.2f of a frame late: %s, perfect %d, "
            "errors %d %d, backcast %.3f s, %.3f s left at the release\n",
            cast.rate, cast.phase, cast.good ? "good" : "bad", cast.perfect, cast.distanceError, cast.sideError,
            cast.backcast, cast.left);
    aimingFrames = 0;
    play = kWait;
  }

  void button(bool down) {
    buttonDown = down;
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, kSmallWindowWidth / 2,
                             kSmallWindowHeight / 2);
  }
  static float seconds(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) / kTicksPerSecond); }
  void finish() {
    if (done) return;
    done = true;
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  static constexpr float kRates[] = {5.0f, 10.0f, 30.0f, 60.0f};
  static constexpr float kPhases[] = {0.25f, 0.75f};
  static constexpr int32_t kMostFrames = 6000;
  static constexpr int32_t kDrawEvery = 8;
  static constexpr int32_t kLastWaitFrames = 600;
  enum EPlay { kWait, kSettle, kHand, kRead };
  EPlay play = kWait;
  bool done = false;
  int32_t frames = 0;
  int32_t aimingFrames = 0;
  int32_t settle = 0;
  int32_t readFrames = 0;
  int32_t lastWait = 0;
  int32_t greenAiming = 0;
  int32_t greenGesture = 0;
  float handStart = 0.0f;
  int32_t counted = 0;
  bool buttonDown = false;
  std::vector<SMouseCast> casts;
};

TEST(CastingRun, TheDescribedMouseCastIsGoodAtFiveToSixtyFramesASecond) {
  CTestWorkingFolder folder("vellicor_casting_mouse_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const std::string record = folder.path() + "/casts.txt";
  const int code = runInChild(folder.path(), 240.0, [&] {
    static CMouseCastingPlatform platform;
    platform.key = "AMISTAD_CASTING";
    drawOnlyEveryNthFrame(CMouseCastingPlatform::kDrawEvery);
    playGame(platform, [](CGame& game) {
      g_clockTicks = 0;
      setGameClock(frameClock);
      game.frameLimitEnabled = false;
      randomSeed = 20261213;
    });
    std::ofstream out(record);
    for (const SMouseCast& c : platform.casts)
      out << c.rate << " " << c.phase << " " << c.good << " " << c.perfect << " " << c.backcast << " " << c.told
          << " " << c.greenAiming << " " << c.greenGesture << "\n";
    return 0;
  });
  ASSERT_EQ(code, 0);
  std::ifstream in(record);
  std::vector<SMouseCast> casts;
  SMouseCast c;
  while (in >> c.rate >> c.phase >> c.good >> c.perfect >> c.backcast >> c.told >> c.greenAiming >> c.greenGesture)
    casts.push_back(c);
  ASSERT_EQ(casts.size(), 8u) << "the casts were not all made";
  for (const SMouseCast& cast : casts) {
    SCOPED_TRACE(testing::Message() << cast.rate << " frames a second, the hand " << cast.phase << " of a frame late");
    EXPECT_TRUE(cast.good);
    // Read within half a frame of the hand's at each end.
    EXPECT_NEAR(cast.backcast, kHandBackcast, 1.0f / cast.rate + 0.01f);
    if (cast.rate >= 30.0f) {
      EXPECT_EQ(cast.perfect, 1);
    }
    // The landing says how the cast went, perfect or not.
    EXPECT_TRUE(cast.told);
    // The gesture shows the meter's green zones on the screen, where the
    // aim before it showed none.
    std::printf("cast meter green: %d pixels while aiming, %d during the gesture\n", cast.greenAiming,
                cast.greenGesture);
    EXPECT_GE(cast.greenGesture, cast.greenAiming + 200);
  }
}

}  // namespace
