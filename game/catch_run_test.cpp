// The catch on the builder's first career lake in the real game, in a child
// process on the content builder's data with what the game registers. The
// player starts aboard his boat at the dock; Space (a synthetic key event)
// stops him driving and he aims from the deck; a virtual pad casts toward
// the shore spawner's bass beside the yard (the right trigger held, the rod
// stick pulled back and pushed forward), the lure rests in the water until
// a bass takes it, the rod stick lifts the rod to set the hook and the
// right trigger reels. Three endings:
// - a bass caught: fought on an 8-lb line until it tires, reeled to the
//   boat, claimed and landed, counted in the career's statistics and the
//   profile's catch record book, and the angler aims again; the lake's
//   reputation stood a point short of its tournament, so the catch opens
//   it and "Keep fishing?" asks. As the fish is held up and as the question
//   shows, the camera facing the angler stands off him (drawn again
//   without him, he covers a box inside the view, his head in it, and less
//   than a third of it), and as the fish is held up no flat wall or panel
//   fills the view behind him; early in the retrieve, with the camera under
//   the water, a buoy floated 3 ft before it covers a small part of the
//   view (drawn again without it);
// - a line broken: a 4-lb line on full drag, reeled hard;
// - a lure spat: the hook set, no reeling, the fish held about 45 ft
//   nearer the boat once it has run 49 ft out and the rod pushed toward it,
//   so the line lies slack;
// - a cast in the lake's tournament: the cast meter and its words stand with
//   the tourney standings on the frames drawn while the gesture runs, where
//   the text check reads them together; it ends as the lure lands;
// - a run into the shallows: the hooked bass is led along the bottom to the
//   bank beside the yard and held there, the fight's camera following it,
//   then let go with R ("You let the fish go."); once more on a slow
//   machine's clock (the frames step 1/16 s and a millisecond in turn).
// Seeded before the game starts, on a clock of whole frames, with the sound
// mixed in game time; each case writes a trace of its frames (the angler's
// state, the lure, the hooked fish, the tension) beside the run, to compare
// between runs. Every case also holds the rod's grip at the rod arm's hand
// through the cast while the arm swings, and from the lure's splash-down
// through the fight finds no patch of the water's effects larger than a
// droplet in the frames drawn (each drawn again without the effects to
// find them) and the camera under the water above the bottom;
// the hint that R takes the line in shows only once the lure is back near
// the boat, and the drag bar is labelled "Drag (E/Q)" on the frames drawn.
// CATCH_RUN_SHOTS=<folder> keeps pictures (800 x 600) of the lake before
// the cast, the cast every sixth frame, the retrieve, the strike, the
// tension meter mid-fight and the fish held up; CATCH_RUN_TRACE prints the
// run's frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "angler/fish_fight.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "base/math/xform.h"
#include "bfm_writer/angler_figure.h"
#include "catalogue_writer.h"
#include "fish/catch_record_book.h"
#include "fish/fish.h"
#include "fish/fish_spawner.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "fishing/buoy.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "frontend/png_writer_test_support.h"
#include "gamebase/game_base.h"
#include "hud/hud_sources.h"
#include "lake_boat_content.h"
#include "npc_lake_content.h"
#include "physics/physics_manager.h"
#include "platform/main_window.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "road_test_support.h"
#include "sys/input/virtual_joystick.h"
#include "skinned/deformable_model_instance.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "text_layout_test_support.h"
#include "tutorial_content.h"
#include "view/base_view.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

enum class ECatchCase { kCatch, kLineBreak, kSpit, kMissed, kShallows, kTournamentCast };

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 150,
  kNoHeroAngler = 151,
  kNeverBoarded = 152,
  kNeverAimed = 153,
  kCastNeverFlew = 154,
  kCastNeverLanded = 155,
  kNoStrike = 156,
  kNoHookSet = 157,
  kNeverLanded = 158,
  kWrongEnding = 159,
  kNotCounted = 160,
  kNoPad = 161,
  kNoRod = 162,
  kFightTooLong = 163,
  kFishNotGone = 164,
  kFishNotSwimmingOn = 165,
  kWrongMessage = 166,
  kNoStrikeCue = 167,
  kShortFirstCast = 168,
  kLineNotIn = 169,
  kLargeEffectQuads = 170,
  kCameraInTheBottom = 171,
  kGripOffTheHand = 172,
  kNoCatchMessage = 173,
  kRanOutTired = 174,
  kNeverNearTheBottom = 175,
  kLineInHintTooSoon = 176,
  kDragBarUnlabelled = 177,
  kHeldFishSize = 178,
  kNoKeepFishing = 179,
  kAnglerNotSeen = 180,
  kFlatPanel = 181,
  kBuoyFillsTheView = 182,
  kNoMeterWithStandings = 183,
};

constexpr int32_t kScancodeE = kScancodeA + ('E' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr int32_t kScancodeQ = kScancodeA + ('Q' - 'A');
/// Once the stamina gauge is empty the caught case eases off: the drag
/// taken down to its lightest (Q) and the reel let go for these frames.
constexpr int32_t kEaseOffFrames = 32 * 4;
/// The longest the lure may wait in the water for a take, and a fight may
/// last (the caught case's 3.6-lb bass tires in about a minute on its 8-lb
/// line and is landed 10 s later).
constexpr int32_t kStrikeFrames = 32 * 90;
constexpr int32_t kFightFrames = 32 * 90;
/// The game draws one frame in kDrawEvery: the run reads the game's state,
/// and the pictures it keeps are of drawn frames.
constexpr int32_t kDrawEvery = 8;

// The game's clock: every read is one 1/32-s frame later, so every frame
// steps exactly 1/32 s however long it took to draw. A slow machine's steps
// are uneven: 1/16 s (the longest step the game takes) and a millisecond
// (the shortest) in turn.
int64_t g_clockTicks = 0;
int64_t g_clockReads = 0;
bool g_unevenSteps = false;
int64_t frameClock() {
  constexpr int64_t kSecond = 1179648;
  if (!g_unevenSteps) {
    g_clockTicks += kSecond / 32;
  } else {
    g_clockTicks += g_clockReads++ % 2 == 0 ? kSecond / 16 : kSecond / 1024;
  }
  return g_clockTicks;
}


/// Most of the picture one patch of the water's effects may cover, in
/// thousandths: a droplet, a bubble or a speck (13 x 13 pixels in 480 x
/// 360), never a sheet over the view.
constexpr int32_t kLargestEffectPatchPerMille = 1;
/// Seen from the front at the catch, the angler stands this many pixels
/// or more off the view's sides and top and covers at most this share of
/// it; the largest flat patch of the frame (a bare wall) covers at most
/// this share.
constexpr int32_t kEdge = 2;
constexpr int32_t kMostAnglerPercent = 35;
constexpr int32_t kLargestFlatPercent = 8;
/// The cast meter's words, as far as the check reads them.
constexpr const char* kCastMeterWords = "Push, then let go";
/// A buoy this far before the camera under the water covers at most this
/// share of the view.
constexpr float kBuoyBeforeTheCamera = 3.0f;
constexpr int32_t kMostBuoyUnderWaterPercent = 10;
/// The camera under the water keeps this far above the lake's bottom (the
/// view's near plane: nearer, the bottom is cut open on the screen).
constexpr float kCameraOverBottom = 0.25f;
/// The rod's grip stays this near the hand on every frame of the cast.
constexpr float kGripTolerance = 0.01f;
/// The shallows case leads the hooked bass to the bank at this pace, this
/// high over the bottom, and holds it there for these frames.
constexpr float kBankRunFeetPerSecond = 3.0f;
constexpr float kBankRunOverBottom = 0.5f;
constexpr int32_t kBankHoldFrames = 32 * 4;

/// The largest patch of touching pixels the frame's effects changed: the
/// frame is drawn again without them and compared with the one the player
/// saw (a channel sum that moved by more than 24).
int32_t largestEffectPatch(CGame& game, int32_t width, int32_t height) {
  const SImage seen = readRenderTextureImage(g_renderer.masterBackBuffer, width, height);
  g_viewSwitches.drawEffects = false;
  game.renderFrame();
  g_viewSwitches.drawEffects = true;
  const SImage without = readRenderTextureImage(g_renderer.masterBackBuffer, width, height);
  const size_t count = seen.size();
  std::vector<uint8_t> changed(count, 0);
  for (size_t i = 0; i < count; ++i) {
    int32_t moved = 0;
    for (int32_t shift = 0; shift < 24; shift += 8)
      moved += std::abs(int32_t(seen[i] >> shift & 0xFF) - int32_t(without[i] >> shift & 0xFF));
    changed[i] = moved > 24 ? 1 : 0;
  }
  return largestPixelPatch(width, height, [&](size_t i) { return changed[i] != 0; },
                           [](size_t, size_t) { return true; })
      .pixels;
}

/// How far the main camera stands under the lake's bottom (negative: above
/// it), or a large negative value when it is above the water.
float cameraUnderBottom() {
  const CVector& eye = g_gameViews[0].position;
  float water = 0.0f;
  if (!getWaterHeight(eye, &water) || eye.y >= water) return -1000.0f;
  return gPortalSet->getGroundHeight(eye.x, water - 0.05f, eye.z) - eye.y;
}

// Plays one catch on the first lake, frame by frame.
class CCatchPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    mixFrameOfSound();
    CWindowFramePlatform::present();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    game->frameLimitEnabled = false;
    const std::string level = game->levelName;
    if (level == "MAINMENU_OUTDOOR" && !chosen) {
      chosen = true;
      game->chainToLevel((lakeLevel() + ".lvl").c_str(), 0.0f);
      return;
    }
    if (level != lakeLevel()) return;
    ++frames;
    // The level's first five pictures are black: a run that keeps pictures
    // draws every frame until the one of the lake before the cast, so that
    // one shows the angler aiming (drawing changes nothing the run plays).
    if (frames == 1 && getenv("CATCH_RUN_SHOTS") != nullptr) game->drawEveryNthFrame = 1;
    // The frame shown is looked at before the run plays its part of the next
    // one: drawn again it must differ from the shown one by the effects
    // alone, not by a fish the run has moved since.
    lookAtTheWater(*game);
    step(*game);
    if (done) {
      hands.trigger(0.0f);
      hands.rodStick(0.0f);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  // The first career lake, or its tournament.
  std::string lakeLevel() const {
    return caseKind == ECatchCase::kTournamentCast ? "AMISTAD_TOURNAMENT" : "AMISTAD";
  }

  void step(CGame& game) {
    // A fish that went (landed, or lost with the line) is deleted at the end
    // of its frame: the run lets go of it before it is read again.
    if (hooked != nullptr && !inTheGame(game, hooked)) hooked = nullptr;
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return finish(kNoHeroAngler);
    CFishingRod* rod = angler->getFishingRod();
    const int32_t state = angler->getState();
    traceFrame(*angler, rod);
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
      return;
    }
    if (padUp >= 0) {
      hands.button(CVirtualJoystick::EPadButton(padUp), false);
      padUp = -1;
      return;
    }
    // The career lake asks now and then whether to keep fishing before the
    // tournament: the highlighted "Yes" is taken with the pad's A.
    if (game.isMenuOrDialogOpen()) {
      ++dialogs;
      if (caseKind == ECatchCase::kCatch && keepFishingShot < 0 && lastFrameShowed("Keep fishing?")) {
        keepFishingShot = frames;
        keepFishingLook = lookAtTheAngler(game, *this);
        shot("keep-fishing");
      }
      if (frames % 8 == 0) pressPad(CVirtualJoystick::ePad_A);
      return;
    }
    switch (phase) {
      case 0:  // aboard at the dock: Space to fish
        if (state == eAnglerStateBoatAim) {
          phase = 1;
          phaseFrame = frames;
          return;
        }
        if (state != eAnglerStateDriving) {
          if (frames > 120) finish(kNeverBoarded);
          return;
        }
        // Space, every few frames until the boat is still enough to fish.
        if (frames > 600) return finish(kNeverAimed);
        if (frames % 8 == 0) press(kScancodeSpace);
        return;
      case 1:  // aiming from the deck: the tackle and the drag
        if (rod == nullptr || rod->line == nullptr) return finish(kNoRod);
        if (angler->dragSetting < drag) {
          if (frames % 4 == 0) press(kScancodeE);
          return;
        }
        line.values[0] = linePounds;
        rod->equipLine(&line);
        if (caseKind == ECatchCase::kCatch) {
          CCareerTable career = loadProfileCareer();
          const int32_t lake = career.find("AMISTAD");
          if (lake >= 0) career.entries[lake].points = career.entries[lake].threshold - 1;
          storeProfileCareer(career);
        }
        // The days of the catch and the broken line were chosen for the
        // shortest cast, where their bass strikes: the distance a player
        // sets with S.
        if (shortCast) angler->castDistance = 0.0f;
        phase = 2;
        phaseFrame = frames + 1;
        return;
      case 2:
        return playCast(*angler, rod, state);
      case 3:
        return waitForStrike(game, *angler, rod, state);
      case 4:
        return fight(game, *angler, rod, state);
      default:
        return;
    }
  }

  // What the player sees from the lure's splash-down to the fight's end:
  // the drawn frames of the splash-down and the first seconds of the
  // retrieve, and every drawn frame of the fight, hold no patch of the
  // water's effects larger than a droplet; the camera under the water stays
  // above the bottom.
  void lookAtTheWater(CGame& game) {
    if (done || phase < 3) return;
    const bool fight = phase == 4;
    if (!fight && frames - phaseFrame > 128) return;
    const float under = cameraUnderBottom();
    if (under > -1000.0f) closestOverBottom = std::min(closestOverBottom, -under);
    if (under > -kCameraOverBottom) {
      ++framesInBottom;
      if (under > worstUnderBottom) worstUnderBottom = under;
    }
    const int32_t every = game.drawEveryNthFrame;
    if (every > 1 && game.getFrameNumber() % every != 0) return;
    int32_t width = 0, height = 0;
    screenSize(width, height);
    screenPixels = width * height;
    const int32_t patch = largestEffectPatch(game, width, height);
    ++framesLookedAt;
    if (patch > largestPatch) {
      largestPatch = patch;
      largestPatchFrame = frames;
    }
  }

  // Through the cast the rod's grip (its origin, where the hand holds it)
  // lies at the rod arm's hand, however the arm swings.
  void followTheGrip(CAngler& angler, CFishingRod* rod) {
    CDeformableModelInstance* model = angler.getModelInstanceOf();
    const int32_t arm = model != nullptr ? model->findBone("Arm_R", nullptr) : -1;
    if (rod == nullptr || arm < 0) {
      gripMisses = 1000;
      return;
    }
    CXform hand;
    hand.setIdentity();
    hand.m[3][0] = -bfm_writer::kAnglerFigureHandOut;
    hand.m[3][1] = -bfm_writer::kAnglerFigureHandDrop;
    CXform inModel;
    CXform::concatenate(inModel, hand, model->getBoneMatrix(arm));
    CXform body;
    angler.getTransform(body);
    CXform world;
    CXform::concatenate(world, inModel, body);
    CVector at;
    world.getPosition(at);
    if (gripFrames == 0) firstHand = at;
    handTravel = std::max(handTravel, (at - firstHand).length());
    const float off = (rod->getPosition() - at).length();
    gripOff = std::max(gripOff, off);
    if (off > kGripTolerance) ++gripMisses;
    ++gripFrames;
  }

  // The pad's cast.
  void playCast(CAngler& angler, CFishingRod* rod, int32_t state) {
    const int32_t t = frames - phaseFrame;
    if (t == 0) {
      target = angler.getCastTarget();
      // What the HUD shows the player of the cast he aims.
      IHudAngler* hud = findHudAngler();
      CVector aimed(0, 0, 0);
      if (hud == nullptr || !hud->castAim(&aimFeet, &aimed)) aimFeet = -1.0f;
      shot("lake");
    }
    // A run that keeps pictures keeps the cast's too, every sixth frame.
    if (getenv("CATCH_RUN_SHOTS") != nullptr && t > 0 && t <= 48 && t % 6 == 0) {
      char name[16];
      std::snprintf(name, sizeof name, "cast-%02d", t);
      shot(name);
    }
    if (t == 0 || t == 48) {
      if (CGame* game = getGame()) game->drawEveryNthFrame = t == 0 && getenv("CATCH_RUN_SHOTS") != nullptr ? 1 : kDrawEvery;
    }
    // Once the lure is down the cast no longer flies: a short cast lands
    // near the boat, where the hint to cast again may show at once.
    const bool lureDown = rod != nullptr && rod->controller != nullptr &&
                          rod->controller->getState() == CCastReelController::kRetrieve;
    watchTheLineInHints(lureDown ? EHintWatch::kBeforeTheTake : EHintWatch::kFlying);
    // In a tournament the cast meter and its words stand with the tourney
    // standings on the frames drawn while the gesture runs: the text check
    // reads them together.
    if (CGame* game = getGame(); game != nullptr && game->getFrameNumber() % std::max(game->drawEveryNthFrame, 1) == 0 &&
                                 lastFrameShowed("Tourney Standings") && lastFrameShowed(kCastMeterWords)) {
      ++meterWithStandings;
    }
    if (t <= CFishingPad::kCastFrames) hands.castFrame(t);
    if (state == eAnglerStateCasting) followTheGrip(angler, rod);
    if (t == 53 && state != eAnglerStateCasting && state != eAnglerStateRetrieve) return finish(kCastNeverFlew);
    if (t > 53 && state == eAnglerStateRetrieve) {
      const CVector out = rod->lure->node.position - angler.getPosition();
      landedFeet = std::hypot(out.x, out.z);
      if (caseKind == ECatchCase::kTournamentCast) {
        fprintf(stderr, "the cast meter with the tourney standings on %d frames drawn\n", meterWithStandings);
        return finish(meterWithStandings >= 2 ? kRunOk : kNoMeterWithStandings);
      }
      phase = 3;
      phaseFrame = frames;
      return;
    }
    if (t > 200) finish(kCastNeverLanded);
  }

  // The hints that R takes the line in. The one to cast again shows once
  // the lure is back near the boat: never while the cast flies out, nor
  // while the HUD reads the lure well out (a margin for a hint that came up
  // near the boat as a fish pulled the lure out again). The one for a lure
  // left far out shows only once a fish got away with it: never after a
  // cast, however long.
  enum class EHintWatch { kFlying, kBeforeTheTake, kFromTheTake };
  void watchTheLineInHints(EHintWatch when) {
    static const std::string kNear = std::string(CAngler::kLineInHint).substr(0, 20);
    static const std::string kFar = std::string(CAngler::kFarLineInHint).substr(0, 20);
    if (!lineInHintTooSoon.empty()) return;
    const std::string readout = "with the lure " + std::to_string(gLureDistance) + " ft out";
    if (lastFrameShowed(kNear.c_str())) {
      if (when == EHintWatch::kFlying) lineInHintTooSoon = "\"" + kNear + "...\" as the cast flew out";
      // The hint counts the line from the rod's reach, the panel from the
      // angler.
      else if (gLureDistance > CAngler::kLineInHintFeet + CCastReelController::kReach + 5.0f)
        lineInHintTooSoon = "\"" + kNear + "...\" " + readout;
    }
    if (lastFrameShowed(kFar.c_str()) && when != EHintWatch::kFromTheTake) {
      lineInHintTooSoon = "\"" + kFar + "...\" " + (when == EHintWatch::kFlying ? "as the cast flew out" : readout) +
                          ", no fish lost";
    }
  }

  // The lure lies where it came down, a slow pull of the reel now and then
  // to draw the fish, until a fish takes it.
  void waitForStrike(CGame& game, CAngler& angler, CFishingRod* rod, int32_t state) {
    if (state == eAnglerStateFishOn) {
      phase = 4;
      phaseFrame = frames;
      takeFrame = frames;
      hands.trigger(0.0f);
      hooked = CFishFight::hookedFishOf(angler);
      if (hooked == nullptr) return finish(kNoStrike);
      // The bass is held at 3.6 lb: on the reel it pulls 1.5 x 3.6 = 5.4 lb,
      // a tension of 0.675 on the 8-lb line, above the 0.66 that tires it
      // and below the 0.7 of the loss rolls.
      hooked->weight = 3.6f;
      hookedAt = hooked->getPosition();
      if (gStatistics != nullptr) reputationAtTake = gStatistics->getStat(kStatReputation);
      shot("strike");
      return;
    }
    if (state != eAnglerStateRetrieve) return finish(kNoStrike);
    watchTheLineInHints(EHintWatch::kBeforeTheTake);
    if (lastFrameShowed("Drag (E/Q)")) dragLabelShown = true;
    const int32_t t = frames - phaseFrame;
    if (t == 48) {
      shot("retrieve");
      if (caseKind == ECatchCase::kCatch) lookAtABuoyUnderWater(game);
    }
    hands.trigger(t % 16 < 12 ? 0.3f : 0.0f);
    if (t > kStrikeFrames) finish(kNoStrike);
    (void)game;
    (void)rod;
  }

  void fight(CGame& game, CAngler& angler, CFishingRod* rod, int32_t state) {
    const int32_t t = frames - takeFrame;
    const bool missed = caseKind == ECatchCase::kMissed;
    if (!missed) hands.hookSetFrame(t);
    watchTheLineInHints(EHintWatch::kFromTheTake);
    if (lastFrameShowed("Drag (E/Q)")) dragLabelShown = true;
    if (std::strcmp(game.messageSlots[5].text, "Hook is set!") == 0 && hookSetFrame < 0) hookSetFrame = t;
    // The strike is told as it comes: the cue shows from the take until the
    // hook is set.
    if (state == eAnglerStateFishOn && hookSetFrame < 0 && t <= 1 &&
        std::strcmp(game.messageSlots[CAngler::kStrikeCueSlot].text, CAngler::kStrikeCue) == 0) {
      strikeCueShown = true;
    }
    if (state == eAnglerStateFishOn) {
      // Held at the bank, the fish is let go with R: the screen says so.
      if (caseKind == ECatchCase::kShallows && letGoFrame < 0 && hooked != nullptr && hooked->ai.hookSet &&
          runToTheBank(game, angler)) {
        letGoFrame = frames;
        press(kScancodeR);
        return;
      }
      if (letGoFrame >= 0) {
        if (frames - letGoFrame > 8) finish(kWrongEnding);
        return;
      }
      const bool reel = t > 8 && caseKind != ECatchCase::kSpit && !missed;
      // The stamina gauge empty, the player eases off for a while, on the
      // lightest drag (one segment): a tired fish must not run out again.
      if (caseKind == ECatchCase::kCatch && tiredFrame < 0 && hookSetFrame >= 0 &&
          angler.getHookedFishStaminaPct() <= 0.0f) {
        tiredFrame = frames;
        readoutTired = gLureDistance;
        farthestTired = gLureDistance;
      }
      const bool easing = tiredFrame >= 0 && frames - tiredFrame < kEaseOffFrames;
      if (easing) {
        farthestTired = std::max(farthestTired, gLureDistance);
        if (angler.dragSetting > 1 && frames % 4 == 0) press(kScancodeQ);
      }
      hands.trigger(reel && !easing ? 1.0f : 0.0f);
      if (caseKind == ECatchCase::kSpit && hooked != nullptr && hooked->ai.hookSet) holdNearer(rod);
      // With the fish held, the rod pushed toward it gives the line more
      // slack still.
      if (holding) hands.rodStick(-1.0f);
      if (missed && hookSetFrame < 0 &&
          std::strcmp(game.messageSlots[CAngler::kStrikeCueSlot].text, CAngler::kStrikeCue) != 0) {
        ++framesWithoutCue;
      }
      if (t == 64) shot("tension");
      if (t > kFightFrames) finish(kFightTooLong);
      return;
    }
    hands.trigger(0.0f);
    if (missed && state == eAnglerStateRetrieve) {
      // The fish got away with the hook never set: what the screen says,
      // then R takes the line in.
      if (lineInFrame < 0) {
        lineInFrame = frames;
        slot0 = game.messageSlots[0].text;
        slot2 = game.messageSlots[2].text;
        fprintf(stderr, "the fish got away %.1f s after the take: \"%s\" \"%s\"\n", float(frames - takeFrame) / 32.0f,
                slot0.c_str(), slot2.c_str());
        press(kScancodeR);
      }
      if (frames - lineInFrame > 64) finish(kLineNotIn);
      return;
    }
    if (state == eAnglerStateClaim) {
      if (claimFrame < 0) claimFrame = frames;
      // The catch named as the angler holds it up: boxed, near the top of the
      // screen below the reputation meter, where the first lake's tutorial
      // told the fight until the fish came up.
      const SMessageSlot& told = game.messageSlots[eMessageSlotCustom];
      if (catchMessage.empty() && told.remaining > 0.0f && told.text[0] != '\0' && tutorial_content::tutorialStepOf(told.text) < 0) {
        catchMessage = told.text;
        catchBoxed = told.boxed;
      }
      if (angler.fishPickedUp != 0 && caseKind == ECatchCase::kCatch) measureTheHeldFish(game);
      else if (angler.fishPickedUp != 0 && ++heldFrames == 10) shot("held");
      return;
    }
    if (caseKind == ECatchCase::kCatch && keepFishingShot < 0 && frames - claimFrame < 32 * 20) return;
    endState = state;
    finish(checkEnding(game, angler));
  }

  // Slack: no reeling while the hooked fish runs; once it has taken the
  // line 49 ft from the rod it is held up to 50 ft nearer (3 ft short of
  // the rod), where it stays: about 45 ft of slack measured from the rod
  // tip above the water, a tension near -0.76, past the -0.7 where the loss
  // rolls start (held at 45 ft out the slack stays just short of it).
  void holdNearer(CFishingRod* rod) {
    if (!holding && rod != nullptr && rod->tipNode != nullptr) {
      CVector toTip = rod->tipNode->position - hooked->getPosition();
      toTip.y = 0.0f;
      const float d = std::hypot(toTip.x, toTip.z);
      if (d < 49.0f) return;
      heldAt = hooked->getPosition() + toTip * (std::min(50.0f, d - 3.0f) / d);
      holding = true;
    }
    if (!holding) return;
    // This runs as the frame is shown, while the frame's physics jobs may
    // still be sweeping the world on the workers: moving the fish's body
    // then would relink the sweep space under them.
    CPhysics::instance().waitForJobs();
    hooked->moveKeepingOrientation(heldAt);
  }

  // The hooked bass runs along the bottom, half a foot over it, to the bank
  // beside the yard (north of the boat, a foot or so off the wall of the
  // bank), and is held there: true once it has been held long enough.
  bool runToTheBank(CGame& game, CAngler& angler) {
    // As in holdNearer: the fish's body moves only once the frame's physics
    // jobs are done.
    CPhysics::instance().waitForJobs();
    if (!running) {
      running = true;
      runAt = hooked->getPosition();
    }
    const CVector from = angler.getPosition();
    const CVector bank(from.x - 14.0f, 0.0f, from.z + 12.0f);
    CVector toBank = bank - runAt;
    toBank.y = 0.0f;
    const float left = toBank.length();
    if (left > 0.01f) {
      runAt = runAt + toBank * (std::min(left, kBankRunFeetPerSecond * game.frameStep) / left);
    } else if (bankFrame < 0) {
      bankFrame = frames;
    }
    float water = 0.0f;
    getWaterHeight(runAt, &water);
    runAt.y = std::min(water - 0.3f, gPortalSet->getGroundHeight(runAt.x, water, runAt.z) + kBankRunOverBottom);
    hooked->moveKeepingOrientation(runAt);
    return bankFrame >= 0 && frames - bankFrame >= kBankHoldFrames;
  }

  int checkEnding(CGame& game, CAngler& angler) {
    fprintf(stderr, "the first cast: aimed %.1f ft out as the HUD showed, landed %.1f ft out; the strike's cue %s\n",
            aimFeet, landedFeet, strikeCueShown ? "shown" : "not shown");
    fprintf(stderr, "the cast: the rod's grip off the hand by %.3f ft at the most over %d frames (%d off), the hand "
            "moved %.2f ft\n", gripOff, gripFrames, gripMisses, handTravel);
    fprintf(stderr, "the water's effects: %d frames looked at, the largest patch %d pixels (frame %d); the camera in "
            "the bottom on %d frames, %.2f ft at the most, under the water at least %.2f ft over it\n", framesLookedAt,
            largestPatch, largestPatchFrame, framesInBottom, worstUnderBottom, closestOverBottom);
    if (!lineInHintTooSoon.empty()) {
      fprintf(stderr, "a hint to take the line in showed too soon: %s\n", lineInHintTooSoon.c_str());
      return kLineInHintTooSoon;
    }
    // The bar at the bottom left that the fight's E and Q move says what it is.
    if (!dragLabelShown) return kDragBarUnlabelled;
    if (gripFrames < 20 || gripMisses > 0) return kGripOffTheHand;
    if (framesLookedAt == 0 || largestPatch * 1000 > screenPixels * kLargestEffectPatchPerMille) return kLargeEffectQuads;
    if (framesInBottom > 0) return kCameraInTheBottom;
    if (!strikeCueShown) return kNoStrikeCue;
    // The first cast, aimed without W or S, goes 50 ft out as the HUD says.
    if (!shortCast && (aimFeet < 40.0f || landedFeet < 40.0f)) return kShortFirstCast;
    if (caseKind == ECatchCase::kMissed) {
      if (lineInFrame < 0) {
        slot0 = game.messageSlots[0].text;
        slot2 = game.messageSlots[2].text;
      }
      if (hookSetFrame >= 0 || framesWithoutCue > 0) return kNoStrikeCue;
      if (slot0 != "You failed to set the hook." || slot2 == "You cast into the shallows.") return kWrongMessage;
      return endState == eAnglerStateBoatAim ? kRunOk : kLineNotIn;
    }
    // "Hook is set!" shows on the sixth frame of the lift; this platform
    // sees the take and the message a frame or two after the game's frame.
    if (hookSetFrame < 6 || hookSetFrame > 9) return kNoHookSet;
    CStatistics* stats = gStatistics;
    PlayerProfile* profile = gPlayerProfile;
    if (stats == nullptr || profile == nullptr) return kNotCounted;
    slot0 = game.messageSlots[0].text;
    slot2 = game.messageSlots[2].text;
    fishLost = stats->getStat(kStatFishLost);
    counter30 = stats->getStat(30);
    speciesCount = stats->getStat(eFishLMBass);
    reputation = stats->getStat(kStatReputation);
    bookCount = SCatchRecordBook(profile->catchRecordBook).count();
    const bool fishGone = hooked == nullptr || !fishStillSpawned(game);
    switch (caseKind) {
      case ECatchCase::kCatch:
        if (claimFrame < 0) return kNeverLanded;
        fprintf(stderr, "the catch told: \"%s\"%s\n", catchMessage.c_str(), catchBoxed ? ", boxed" : "");
        if (catchMessage != "You caught a 3.6 pound Large Mouth Bass." || !catchBoxed) return kNoCatchMessage;
        fprintf(stderr, "the fight: tired %.1f s after the take at %d ft, eased off to at most %d ft, landed %.1f s "
                "after the take\n", tiredFrame >= 0 ? float(tiredFrame - takeFrame) / 32.0f : -1.0f, readoutTired,
                farthestTired, float(claimFrame - takeFrame) / 32.0f);
        if (tiredFrame < 0 || farthestTired > readoutTired + 3) return kRanOutTired;
        if (endState != eAnglerStateBoatAim) return kWrongEnding;
        if (counter30 != 1 || speciesCount != 1 || bookCount != 1 || fishLost != 0 ||
            reputation <= reputationAtTake)
          return kNotCounted;
        if (!fishGone) return kFishNotGone;
        {
          // Held across the chest, the fish shows its length: its box lies
          // wide, twice as wide as tall or more. Nose on, held along the
          // tag's own axes, its box was about square and small, whatever it
          // weighed.
          const SHeldFishLook& l = heldLook;
          fprintf(stderr, "the fish held up: %.2f lb, %.2f ft long, its box %d x %d pixels\n", l.weight, l.length,
                  l.fishWidth, l.fishHeight);
          if (l.fishWidth < 2 * l.fishHeight) return kHeldFishSize;
        }
        fprintf(stderr, "a buoy %.0f ft before the camera under the water covers %d pixels of %d x %d\n",
                kBuoyBeforeTheCamera, buoyUnderWaterPixels, buoyScreenWidth, buoyScreenHeight);
        if (buoyUnderWaterPixels < 0 ||
            buoyUnderWaterPixels * 100 > buoyScreenWidth * buoyScreenHeight * kMostBuoyUnderWaterPercent)
          return kBuoyFillsTheView;
        return lookAtTheCatchFromTheFront();
      case ECatchCase::kLineBreak:
        if (claimFrame >= 0 || endState != eAnglerStateBoatAim) return kWrongEnding;
        if (slot2 != "Line broke!") return kWrongMessage;
        if (fishLost != 1 || counter30 != 0 || bookCount != 0) return kNotCounted;
        if (!fishGone) return kFishNotGone;
        return kRunOk;
      case ECatchCase::kMissed:
      case ECatchCase::kTournamentCast:  // ends as its cast lands
        return kWrongEnding;
      case ECatchCase::kShallows:
        // Let go with R: the angler aims again, the fish is gone from the
        // lake and the screen says why.
        fprintf(stderr, "the fish let go with R: \"%s\", the angler in state %d\n", slot0.c_str(), endState);
        if (letGoFrame < 0 || endState != eAnglerStateBoatAim) return kWrongEnding;
        if (slot0 != CAngler::kLetGoText) return kWrongMessage;
        if (!fishGone || fishLost != 0) return kFishNotGone;
        // The fight's camera went down to the bottom with the fish and
        // stayed over it.
        return closestOverBottom < 1.5f ? kRunOk : kNeverNearTheBottom;
      case ECatchCase::kSpit:
        if (claimFrame >= 0 || endState != eAnglerStateRetrieve) return kWrongEnding;
        if (slot0 != "The fish spit the lure!") return kWrongMessage;
        if (fishLost != 1 || counter30 != 0) return kNotCounted;
        if (hooked == nullptr || !fishStillSpawned(game) || hooked->ai.struck || hooked->getFishState() != eFishStateSwimming)
          return kFishNotSwimmingOn;
        return kRunOk;
    }
    return kWrongEnding;
  }

  // The catch seen from the front: as the fish is held up and as "Keep
  // fishing?" asks (the catch has earned the lake's tournament), the camera
  // stands off the angler, who stands inside the view with his head in it;
  // as the fish is held up no bare wall or panel fills the view behind him
  // (the yard's sea wall stood there in two flat panels, 9.7% of the view
  // at the most; the dock's planks and the water come to 5 to 6.5%). Under
  // "Keep fishing?" the dialog's see-through panel lies flat over whatever
  // stands behind it, so that frame's flat patch is only reported.
  int lookAtTheCatchFromTheFront() const {
    if (keepFishingShot < 0) return kNoKeepFishing;
    int outcome = kRunOk;
    for (const auto& [when, look] : {std::pair<const char*, const SAnglerLook*>{"the fish held up", &heldAnglerLook},
                                     {"\"Keep fishing?\"", &keepFishingLook}}) {
      const SAnglerLook& a = *look;
      const int32_t pixels = a.width * a.height;
      fprintf(stderr, "%s: the angler covers %d pixels in the box %d,%d-%d,%d of %d x %d; the largest flat patch "
              "%d pixels in the box %d,%d-%d,%d\n", when, a.covered, a.x0, a.y0, a.x1, a.y1, a.width, a.height,
              a.largestFlatPatch, a.flatX0, a.flatY0, a.flatX1, a.flatY1);
      const bool seen = a.x1 >= a.x0 && a.x0 > kEdge && a.x1 < a.width - 1 - kEdge && a.y0 > kEdge &&
                        a.y1 - a.y0 >= a.height / 6 && a.covered * 100 < pixels * kMostAnglerPercent;
      if (!seen) outcome = kAnglerNotSeen;
      if (look == &heldAnglerLook && a.largestFlatPatch * 100 > pixels * kLargestFlatPercent) outcome = kFlatPanel;
    }
    return outcome;
  }

  static bool inTheGame(CGame& game, const CActorBase* wanted) {
    for (CActorBase* actor = game.actorList; actor != nullptr; actor = actor->getGameListNext())
      if (actor == wanted) return true;
    return false;
  }

  bool fishStillSpawned(CGame& game) {
    for (CActorBase* actor = game.actorList; actor != nullptr; actor = actor->getGameListNext())
      if (CFishSpawner* spawner = CFishSpawner::castFrom(actor))
        for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i)
          if (spawner->getSlot(i) == hooked) return true;
    return false;
  }

  void traceFrame(CAngler& angler, CFishingRod* rod) {
    const CVector a = angler.getPosition();
    CVector l(0, 0, 0);
    float tension = 0.0f;
    if (rod != nullptr && rod->lure != nullptr) l = rod->lure->node.position;
    if (rod != nullptr && rod->controller != nullptr) tension = rod->controller->getTension();
    CVector f(0, 0, 0);
    if (hooked != nullptr) f = hooked->getPosition();
    if (trace != nullptr)
      fprintf(trace, "%d %d %.3f %.3f %.3f %.3f %.3f %.3f %.4f\n", frames, angler.getState(), l.x, l.y, l.z, f.x, f.y,
              f.z, tension);
    if (getenv("CATCH_RUN_TRACE") != nullptr && phase == 3 && frames % 32 == 0) {

      for (CActorBase* actor = getGame()->actorList; actor != nullptr; actor = actor->getGameListNext()) {
        CFish* fish = CFish::castFrom(actor);
        if (fish == nullptr) continue;
        const CVector d = fish->getPosition() - l;
        if (d.length() > 60.0f) continue;
        const CAIGoal* goal = fish->controller() != nullptr ? fish->controller()->getCurrentGoal() : nullptr;
        fprintf(stderr, "  fish %s at %.1f %.1f %.1f (%.1f from lure) state %d noticed %d timer %.2f goal %s\n",
                fish->getName(), fish->getPosition().x, fish->getPosition().y, fish->getPosition().z, d.length(),
                fish->getFishState(), fish->ai.lureNoticed, fish->ai.interestTimer,
                goal != nullptr ? const_cast<CAIGoal*>(goal)->getName() : "-");
      }
    }
    if (getenv("CATCH_RUN_TRACE") != nullptr && frames % 32 == 0) {
      fprintf(stderr, "frame %d phase %d state %d angler %.1f %.1f %.1f lure %.1f %.1f %.1f fish %.1f %.1f %.1f t %.3f"
               " drag %d interest %.2f boat v2 %.2f\n", frames, phase, angler.getState(), a.x, a.y, a.z, l.x, l.y, l.z, f.x, f.y, f.z,
              tension, angler.dragSetting, angler.fishInterest,
              angler.getBoat() != nullptr ? angler.getBoat()->getHorizontalSpeedSquared() : -1.0f);
      if (hooked != nullptr)
        fprintf(stderr, "  hooked stamina %.2f exhausted %d hook set %d\n", hooked->ai.stamina, hooked->ai.exhausted,
                hooked->ai.hookSet);
    }
  }

  // A buoy as the camera that follows the lure under the water passes one:
  // the lake's first buoy, floating 3 ft before the camera toward the lure,
  // covers a small part of the view (its chain and the float's lower edge),
  // never a block across it. The buoy goes back where it floated.
  void lookAtABuoyUnderWater(CGame& game) {
    CBuoy* buoy = nullptr;
    for (CActorBase* actor = game.actorList; actor != nullptr && buoy == nullptr; actor = actor->getGameListNext())
      buoy = CBuoy::castFrom(actor);
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    const CVector eye = g_gameViews[0].position;
    float water = 0.0f;
    if (buoy == nullptr || rod == nullptr || rod->lure == nullptr || !getWaterHeight(eye, &water) || eye.y >= water) {
      buoyUnderWaterPixels = -1;
      return;
    }
    CVector toLure = rod->lure->node.position - eye;
    toLure.y = 0.0f;
    toLure.normalize();
    CPhysics::instance().waitForJobs();
    const CVector floated = buoy->getPosition();
    CVector before = eye + toLure * kBuoyBeforeTheCamera;
    before.y = floated.y;
    buoy->moveTo(&before, nullptr);
    SScreen shown;
    buoyUnderWaterPixels = pixelsCoveredByActor(game, *this, buoy, &shown);
    screenSize(buoyScreenWidth, buoyScreenHeight);
    if (const char* folder = getenv("CATCH_RUN_SHOTS"))
      saveScreenPicture(shown, std::string(folder) + "/59-" + caseName + "-buoy-under-water.png");
    buoy->moveTo(&floated, nullptr);
  }

  // The fish held up, measured on the screen on its tenth frame.
  void measureTheHeldFish(CGame& game) {
    if (++heldFrames != 10) return;
    heldLook = lookAtTheHeldFish(game, *this);
    heldAnglerLook = lookAtTheAngler(game, *this);
    shot("held");
  }

  void shot(const char* what) {
    const char* folder = getenv("CATCH_RUN_SHOTS");
    if (folder == nullptr) return;
    int32_t width = 0, height = 0;
    screenSize(width, height);
    const std::string path = std::string(folder) + "/59-" + caseName + "-" + what + ".png";
    writePng(path, width, height, readRenderTextureImage(g_renderer.masterBackBuffer, width, height));
  }
  void pressPad(CVirtualJoystick::EPadButton button) {
    hands.button(button, true);
    padUp = button;
  }
  void press(int32_t scancode) {
    pushSyntheticKey(g_mainWindowHandle, scancode, true);
    keyUp = scancode;
  }
  void finish(int code) {
    if (done) return;
    done = true;
    result = code;
  }

  CFishingPad hands;
  ECatchCase caseKind = ECatchCase::kCatch;
  std::string caseName;
  int32_t linePounds = 12;
  int32_t drag = 3;
  bool shortCast = false;
  uint32_t seed = 20261213;
  CItemLine line;
  FILE* trace = nullptr;
  bool chosen = false;
  bool done = false;
  int result = kNeverReachedLake;
  int32_t frames = 0;
  int32_t phase = 0;
  int32_t phaseFrame = 0;
  /// Which hint to take the line in showed too soon, and when; empty never.
  std::string lineInHintTooSoon;
  /// A frame of the retrieve or the fight wrote "Drag (E/Q)" by the drag bar.
  bool dragLabelShown = false;
  int32_t keyUp = -1;
  int32_t padUp = -1;
  int32_t dialogs = 0;
  CVector target{0, 0, 0};
  CFish* hooked = nullptr;
  CVector hookedAt{0, 0, 0};
  bool holding = false;
  bool running = false;
  CVector runAt{0, 0, 0};
  int32_t bankFrame = -1;
  /// The frame R let the fish held at the bank go; -1 not yet.
  int32_t letGoFrame = -1;
  CVector heldAt{0, 0, 0};
  int32_t takeFrame = -1;
  int32_t hookSetFrame = -1;
  int32_t claimFrame = -1;
  int32_t keepFishingShot = -1;
  /// Frames drawn with the cast meter's words and the tourney standings.
  int32_t meterWithStandings = 0;
  int32_t heldFrames = 0;
  SHeldFishLook heldLook;
  /// The pixels a buoy just before the camera under the water covers; -1
  /// when it could not be looked at.
  int32_t buoyUnderWaterPixels = -1;
  int32_t buoyScreenWidth = 0, buoyScreenHeight = 0;
  /// The angler and the frame as the fish is held up, and as "Keep
  /// fishing?" asks.
  SAnglerLook heldAnglerLook, keepFishingLook;
  bool strikeCueShown = false;
  int32_t framesWithoutCue = 0;
  int32_t lineInFrame = -1;
  float aimFeet = 0.0f;
  float landedFeet = 0.0f;
  int32_t endState = -1;
  std::string slot0, slot2;
  std::string catchMessage;
  int32_t tiredFrame = -1;
  int32_t readoutTired = 0;
  int32_t farthestTired = 0;
  bool catchBoxed = false;
  int32_t reputationAtTake = 0;
  int32_t fishLost = -1, counter30 = -1, speciesCount = -1, reputation = -1, bookCount = -1;
  CVector firstHand{0, 0, 0};
  float handTravel = 0.0f;
  float gripOff = 0.0f;
  int32_t gripFrames = 0;
  int32_t gripMisses = 0;
  int32_t framesLookedAt = 0;
  int32_t screenPixels = 0;
  int32_t largestPatch = 0;
  int32_t largestPatchFrame = -1;
  int32_t framesInBottom = 0;
  float worstUnderBottom = -1000.0f;
  float closestOverBottom = 1000.0f;
};

struct SCaseSetup {
  ECatchCase kind;
  const char* name;
  int32_t linePounds;
  int32_t drag;
  /// The generator's word as the game starts: the day the case plays. The
  /// spat case needs a day whose hooked bass runs out into open water (the
  /// 49 ft the slack is measured from), not to the shore; the line-broke
  /// case one whose bass pulls before it tires (on some days the 4-lb line
  /// holds and the bass is landed); the shallows case one whose bass is
  /// hooked where the camera, following it to the bank, comes down near the
  /// bottom.
  uint32_t seed;
  /// The case casts the shortest cast rather than the first cast's 50 ft.
  bool shortCast = false;
  /// The frames step unevenly, as on a slow machine.
  bool unevenSteps = false;
};

/// Runs the game in a child on the built content; the exit code.
int runCatch(const std::string& folder, const SCaseSetup& setup, const std::string& tracePath) {
  return runInChild(folder, 600.0, [&] {
    static CCatchPlatform platform;
    platform.caseKind = setup.kind;
    platform.caseName = setup.name;
    platform.linePounds = setup.linePounds;
    platform.drag = setup.drag;
    platform.seed = setup.seed;
    platform.shortCast = setup.shortCast;
    platform.trace = fopen(tracePath.c_str(), "w");
    if (!platform.hands.plugIn()) return int(kNoPad);
    drawOnlyEveryNthFrame(kDrawEvery);
    mixSoundInGameTime();
    g_unevenSteps = setup.unevenSteps;
    playGame(platform, [](CGame& game) {
      g_clockTicks = 0;
      g_clockReads = 0;
      setGameClock(frameClock);
      game.frameLimitEnabled = false;
      randomSeed = platform.seed;
    });
    if (platform.trace != nullptr) fclose(platform.trace);
    if (getenv("CATCH_RUN_TRACE") != nullptr)
      fprintf(stderr, "result %d: hook set %d, claim %d, end state %d, lost %d, 30 %d, species %d, rep %d (%d at the "
              "take), book %d, slots '%s' '%s'\n", platform.result, platform.hookSetFrame, platform.claimFrame,
              platform.endState, platform.fishLost, platform.counter30, platform.speciesCount, platform.reputation,
              platform.reputationAtTake, platform.bookCount,
              platform.slot0.c_str(), platform.slot2.c_str());
    return platform.result;
  });
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CatchRun : public ::testing::TestWithParam<SCaseSetup> {
 protected:
  static void SetUpTestSuite() {
    folder.emplace("vellicor_catch_run");
    ASSERT_TRUE(folder->ok());
    std::string error;
    ASSERT_TRUE(buildGameContentWithCatalogue(folder->path(), error)) << error;
    // Pictures to look at are taken in a window of 800 x 600.
    if (getenv("CATCH_RUN_SHOTS") != nullptr) {
      writeSmallWindowSettings(folder->path(), 800, 600);
    } else {
      writeSmallWindowSettings(folder->path());
    }
  }
  static void TearDownTestSuite() { folder.reset(); }
  static std::optional<CTestWorkingFolder> folder;
};
std::optional<CTestWorkingFolder> CatchRun::folder;

TEST_P(CatchRun, TheFightOnTheFirstLakeEndsAsItShould) {
  // Each case plays a minute or more of the lake's game time, drawing one
  // frame in kDrawEvery: 20 to 40 s on two busy cores.
  ASSERT_TRUE(folder.has_value() && folder->ok());
  const SCaseSetup& setup = GetParam();
  const std::string first = folder->path() + "/" + setup.name + "1.txt";
  EXPECT_EQ(runCatch(folder->path(), setup, first), kRunOk);
  const std::string a = readText(first);
  EXPECT_FALSE(a.empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, CatchRun,
                         ::testing::Values(SCaseSetup{ECatchCase::kCatch, "caught", 8, 3, 20261213, true},
                                           SCaseSetup{ECatchCase::kLineBreak, "line-broke", 4, 5, 20261214, true},
                                           SCaseSetup{ECatchCase::kSpit, "spat", 12, 3, 20261236},
                                           SCaseSetup{ECatchCase::kMissed, "missed", 12, 3, 20261213},
                                           SCaseSetup{ECatchCase::kShallows, "shallows", 8, 3, 20261215, true},
                                           SCaseSetup{ECatchCase::kShallows, "shallows-slow", 8, 3, 20261215, true, true},
                                           SCaseSetup{ECatchCase::kTournamentCast, "tournament-cast", 12, 3, 20261213}),
                         [](const ::testing::TestParamInfo<SCaseSetup>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
