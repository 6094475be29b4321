// A newcomer's first catch in the real game, in a child process on the
// content builder's data, played with the keyboard and the mouse alone and
// every press, motion and click put on SDL's event queue as the devices put
// them there: a new profile, Career, the first lake; "Keep fishing?"
// answered Yes whenever it is asked. On the lake the newcomer plays blind,
// as the README tells him: he reads only what the screen shows (the GPS
// map's fish marks and the boat on it, the cast marker, the gauges, the
// messages), never the fish, the spawners or their territories. He opens
// the map (1), drives (W, A, D) to the nearest fish mark, stops and takes
// Space to fish from the deck, turns the deck (A, D) toward the mark and
// sets the cast marker (W, S) a little beyond it; a cast by the mouse's
// gesture (the button held, the mouse pulled back, pushed forward, let go);
// the lure reeled in by the button in short pulls until a fish strikes, and
// cast again when none does (after a few casts in vain, on to the next
// mark); the hook set by pulling the mouse back until "Hook is set!" shows
// (the mouse left there), the fish reeled in until the tension meter's
// marker nears the red and let run until it has dropped back its own
// height, the drag loosened (Q) when it stays in the red and tightened
// (E) while the fish takes line below it, as the README tells; landed and recorded in the
// catch book. The strike's cue is seen in the middle of the screen and the
// drag's bars and words at its foot in the frames drawn. The casts
// alternate between a machine drawing ten frames a second and one drawing
// sixty, and each is read as a good cast. The strike is the fish's own:
// nothing is scripted at any frame, and the lake is seeded as the player
// chooses it, so the same fish strikes on every run. The map's nearest mark
// at the dock lies within a cast of the boat, and the fish comes from
// there, with no other mark tried. A stage not reached is
// named, with the last screen kept as a PNG picture beside the test log;
// NEWCOMER_TRACE=1 traces the fight frame by frame; NEWCOMER_SHOTS=<folder>
// keeps the two frames the fight's checks read.
// The first lake's tutorial tells him each step at the top of the screen
// as he comes to it: the map's key, the drive, Space, the cast, the reel,
// the hook set, and its end once the fish is put away; a second start on
// the same profile takes Career to the lake again and no tutorial comes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "fish/catch_record_book.h"
#include "fish/fish.h"
#include "fishing/fishing_rod.h"
#include "hud/hud_sources.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "text_layout_test_support.h"
#include "tutorial_content.h"
#include "ui/modal_dialog.h"
#include "ui/ui_element.h"

namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeS = kScancodeA + ('S' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
constexpr int32_t kScancodeR = kScancodeA + ('R' - 'A');
constexpr const char* kLake = "AMISTAD";
/// The generator's word as the player chooses the lake.
constexpr uint32_t kLakeSeed = 20261216;
/// The two machines the casts are made on, by turns: frames drawn a second
/// (the game's frame limit). The game steps at most 1/16 s a frame, so at
/// ten frames a second its clock runs at 1/16 s a frame.
constexpr float kLowRate = 10.0f;
constexpr float kHighRate = 60.0f;
/// Game-clock ticks per read: a sixteenth of the 1152 ticks of a 1/1024 s
/// step, and a multiple of the 18 ticks of one fixed-step unit, so that a
/// frame at sixty a second steps within 1% of 1/60 s.
constexpr int64_t kClockStep = 18 * 16;
constexpr int32_t kDrawEvery = 8;
/// The game minutes the player gives the lake before giving up.
constexpr float kLakeMinutes = 10.0f;
/// Game seconds the newcomer looks around at the dock before driving: the
/// lake's reputation may open the tournament and ask "Keep fishing?" then.
constexpr float kLookAroundSeconds = 20.0f;
/// Before a cast the deck is turned toward the fish mark on the map until
/// the cast points within kAimRadians of it, and the marker is set a little
/// beyond it, within kReachFeet, for at most kAimSeconds.
constexpr float kAimRadians = 0.08f;
constexpr float kBeyondFish = 6.0f;
constexpr float kReachFeet = 3.0f;
constexpr float kAimSeconds = 8.0f;
/// Casts at a mark without a strike before the newcomer tries another.
constexpr int32_t kCastsPerMark = 4;
constexpr int32_t kScancode1Key = kScancode1;
/// The retrieve: the button held kReelPull of every kReelPeriod game
/// seconds, a slow retrieve that keeps the lure swimming.
constexpr float kReelPull = 0.15f;
constexpr float kReelPeriod = 0.45f;
/// Game seconds the player waits on a snagged lure before taking it in.
constexpr float kSnagSeconds = 3.0f;
/// The hook set as the README tells it: the mouse pulled back
/// kHookCountsPerFrame counts a frame until "Hook is set!" shows, and left
/// where the hand stopped.
constexpr int32_t kHookCountsPerFrame = 8;
/// The tension meter's red top (of the meter's whole): in it for
/// kRedSeconds with the reel let go, the player loosens the drag (Q).
constexpr float kMeterRed = 0.85f;
/// The reel let go as the marker nears the red (its top at the red's
/// edge) and held again once it has dropped back its own height.
constexpr float kMeterLetGo = 0.80f;
constexpr float kMeterReelAgain = 0.70f;
constexpr float kRedSeconds = 1.0f;
constexpr int32_t kScancodeQ = kScancodeA + ('Q' - 'A');
constexpr int32_t kScancodeE = kScancodeA + ('E' - 'A');

int32_t catchesInTheBook() {
  return gPlayerProfile != nullptr ? SCatchRecordBook(gPlayerProfile->catchRecordBook).count() : -1;
}

// A question is up: the game takes no play until it is answered.
bool gameWaits() {
  CGame* game = getGame();
  return g_modalDialog.open != 0 || game == nullptr || game->keepFishingDelay != 0.0f ||
         game->inputHoldDelay != 0.0f;
}

// One cast as the game read it.
struct SCast {
  float rate = 0.0f;
  bool good = false;
  int32_t perfect = 0;
  int32_t distanceError = 0;
  int32_t sideError = 0;
  float backcast = 0.0f;
};

// What the run brought, written by the child for the test to read.
struct SRecord {
  std::vector<SCast> casts;
  int32_t strikes = 0;
  int32_t catches = 0;
  int32_t prompts = 0;
  int32_t hookSet = 0;  ///< 1: the landed fish's hook was set ("Hook is set!")
  float lakeMinutes = 0.0f;
  std::string fishClass;
  float fishWeight = 0.0f;
  float firstMarkFeet = 0.0f;  ///< the first mark chosen, as far as the map shows it from the dock
  int32_t marksToCatch = 0;    ///< the marks chosen on the map up to the landing
  int32_t cueMiddle = 0;       ///< the strike cue's pixels in the screen's middle, its foot
  int32_t cueFoot = 0;
  int32_t dragBars = 0;        ///< the drag's bars and words at the screen's foot
  int32_t dragWords = 0;
  int32_t dragDowns = 0;       ///< Q pressed in the red
  std::vector<int32_t> tutorial;  ///< the tutorial's steps as their texts showed, in turn

  bool write(const std::string& path) const {
    std::ofstream out(path);
    out << casts.size() << " " << strikes << " " << catches << " " << prompts << " " << hookSet << " " << lakeMinutes << " "
        << fishWeight << " " << (fishClass.empty() ? "-" : fishClass) << " " << firstMarkFeet << " " << marksToCatch
        << " " << cueMiddle << " " << cueFoot << " " << dragBars << " " << dragWords << " " << dragDowns << "\n";
    for (const SCast& c : casts) {
      out << c.rate << " " << c.good << " " << c.perfect << " " << c.distanceError << " " << c.sideError << " "
          << c.backcast << "\n";
    }
    out << tutorial.size();
    for (int32_t step : tutorial) out << " " << step;
    out << "\n";
    return bool(out);
  }
  bool read(const std::string& path) {
    std::ifstream in(path);
    size_t count = 0;
    in >> count >> strikes >> catches >> prompts >> hookSet >> lakeMinutes >> fishWeight >> fishClass >> firstMarkFeet >>
        marksToCatch >> cueMiddle >> cueFoot >> dragBars >> dragWords >> dragDowns;
    casts.resize(count);
    for (SCast& c : casts) in >> c.rate >> c.good >> c.perfect >> c.distanceError >> c.sideError >> c.backcast;
    size_t steps = 0;
    in >> steps;
    tutorial.resize(steps);
    for (int32_t& step : tutorial) in >> step;
    return bool(in);
  }
};

// The newcomer's hands on the keyboard and the mouse, played frame by frame
// on the lake as the angler's state asks. Every act is an event on SDL's
// queue; the game's state is only read.
struct SNewcomer {
  enum EPlay {
    kWaitAboard,
    kDrive,
    kGlide,
    kFishMode,
    kAim,
    kCast,
    kCastRead,
    kRetrieve,
    kFight,
    kMoveOn,
    kDone,
    kGaveUp
  };

  // ------------------------------------------------ the hands

  void hold(int32_t key, bool down) {
    if (held[key] == down) return;
    held[key] = down;
    pushSyntheticKey(g_mainWindowHandle, key, down);
  }
  void releaseKeys() {
    for (int32_t key : {kScancodeW, kScancodeS, kScancodeA, kScancodeD, kScancodeSpace, kScancodeR, kScancode1Key}) {
      hold(key, false);
    }
  }
  // The map shown: "1" pressed (and let go on the next frame) while it is
  // not, once a second and a half as it slides up.
  bool showMap(const SElectronicsView& view) {
    if (view.open && !view.sonar) return true;
    if (mapKeyWait <= 0.0f && !gameWaits()) pressMapKey();
    return false;
  }
  void pressMapKey() {
    hold(kScancode1Key, true);
    mapKeyFrame = lakeFrames;
    mapKeyWait = 1.5f;
  }
  void button(bool down) {
    if (buttonDown == down) return;
    buttonDown = down;
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, kSmallWindowWidth / 2,
                             kSmallWindowHeight / 2);
  }
  // The mouse moved back (positive) or forward by counts, as SDL's relative
  // mode reports it.
  void pull(int32_t counts) {
    if (counts != 0) {
      pushSyntheticMouseMotion(g_mainWindowHandle, kSmallWindowWidth / 2, kSmallWindowHeight / 2, 0, counts);
    }
  }
  void start(EPlay next) {
    play = next;
    frame = 0;
    clock = 0.0f;
  }

  // ------------------------------------------------ the play

  void everyFrame() {
    if (!onLevel(kLake) || play == kDone || play == kGaveUp) return;
    const float step = g_frameStep;
    lakeSeconds += step;
    const int32_t t = frame++;
    clock += step;
    mapKeyWait -= step;
    ++lakeFrames;
    if (held[kScancode1Key] && lakeFrames > mapKeyFrame + 1) hold(kScancode1Key, false);
    answerKeepFishing();
    const int32_t state = heroAnglerState();
    watch(state);
    if (lakeSeconds > kLakeMinutes * 60.0f) {
      // The bounded time is up without a catch: the player gives up, and
      // the road names where he was.
      releaseKeys();
      button(false);
      finish();
      play = kGaveUp;
      road->maxFrames = 0;
      return;
    }
    switch (play) {
      case kWaitAboard:
        if (state == eAnglerStateDriving && !gameWaits() && lakeSeconds > kLookAroundSeconds) start(kDrive);
        break;
      case kDrive:
        drive(state);
        break;
      case kGlide: {
        CAngler* angler = heroAngler();
        const bool still = angler != nullptr && angler->getBoat() != nullptr &&
                           angler->getBoat()->getHorizontalSpeedSquared() < 1.0f;
        if ((still && clock > 0.5f) || clock > 20.0f) start(kFishMode);
        break;
      }
      case kFishMode:
        // Space taps the fishing mode; the angler steps to the deck.
        if (gameWaits()) break;
        hold(kScancodeSpace, t == 0);
        if (state == eAnglerStateBoatAim && clock > 0.5f) {
          start(kAim);
        } else if (clock > 2.0f) {
          start(kGlide);
        }
        break;
      case kAim:
        aim(state);
        break;
      case kCast:
        castGesture(state);
        break;
      case kCastRead:
        readCast(state);
        break;
      case kRetrieve:
        retrieve(state);
        break;
      case kFight:
        fight(state);
        break;
      case kMoveOn:
        // Space puts the rod away; at the wheel, on to the next mark.
        hold(kScancodeSpace, t == 0 && !gameWaits());
        if (state == eAnglerStateDriving && clock > 0.5f) start(kDrive);
        if (clock > 4.0f) start(kMoveOn);
        break;
      case kDone:
      case kGaveUp:
        break;
    }
  }

  // "Keep fishing?" with Yes focused: Return, once the player has read it.
  void answerKeepFishing() {
    const bool asked = g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo &&
                       g_modalDialog.messageYesNoDialog != nullptr &&
                       std::strstr(g_modalDialog.messageYesNoDialog->text, "continue fishing") != nullptr &&
                       g_modalDialog.messageYesButton != nullptr && g_modalDialog.messageYesButton->isFocused();
    promptFrames = asked ? promptFrames + 1 : 0;
    if (promptFrames == 10) {
      ++record.prompts;
      std::fprintf(stderr, "newcomer: \"Keep fishing?\" at %.1f game s on the lake: Yes\n", lakeSeconds);
      pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, true);
      returnUp = true;
    } else if (returnUp) {
      pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, false);
      returnUp = false;
    }
  }

  // The strike and the landing, as they come.
  void watch(int32_t state) {
    if (state != lastState && state == eAnglerStateFishOn) {
      ++record.strikes;
      ++strikesHere;
      CAngler* angler = heroAngler();
      auto* fish = angler != nullptr ? dynamic_cast<CFish*>(angler->hookedFish) : nullptr;
      std::fprintf(stderr, "newcomer: a fish strikes on cast %zu at %.1f game s on the lake: a %s of %.2f lb\n",
                   record.casts.size(), lakeSeconds, fish != nullptr ? fish->getClassName() : "?",
                   fish != nullptr ? fish->getWeight() : 0.0f);
    }
    CAngler* angler = heroAngler();
    auto* hooked = angler != nullptr ? dynamic_cast<CFish*>(angler->hookedFish) : nullptr;
    if (hooked != nullptr && hooked->ai.hookSet) hookSetSeen = true;
    if (lastState == eAnglerStateFishOn && state != eAnglerStateFishOn && state != eAnglerStateClaim) {
      CGame* game = getGame();
      std::string shown;
      for (int32_t i = 0; game != nullptr && i < kGameMessageSlots; ++i) {
        if (game->messageSlots[i].text[0] != '\0') shown += std::string(" \"") + game->messageSlots[i].text + "\"";
      }
      std::fprintf(stderr, "newcomer: the fish got away at %.1f game s (hook %s set):%s\n", lakeSeconds,
                   hookSetSeen ? "was" : "not", shown.c_str());
    }
    if (state != lastState && state == eAnglerStateClaim) {
      if (!landed) record.marksToCatch = marksChosen;
      landed = true;
      record.hookSet = hookSetSeen ? 1 : 0;
      std::fprintf(stderr, "newcomer: the fish landed at %.1f game s on the lake\n", lakeSeconds);
    }
    if (state != eAnglerStateFishOn) hookSetSeen = false;
    lastState = state;
  }

  // The casts alternate between the two machines: the frame limit is the
  // machine's rate, from the aim to the end of the cast's retrieve.
  void setRate(float rate) {
    if (CGame* game = getGame()) {
      game->frameLimitEnabled = true;
      game->frameLimit = rate;
    }
  }
  float nextRate() const { return record.casts.size() % 2 == 0 ? kLowRate : kHighRate; }
  bool castAtEachRate() const {
    bool low = false, high = false;
    for (const SCast& c : record.casts) {
      low = low || (c.good && c.rate == kLowRate);
      high = high || (c.good && c.rate == kHighRate);
    }
    return low && high;
  }

  // Driving to the fish mark on the map: the pilot chooses it and gives the
  // keys; within reach of it, the boat glides to rest.
  void drive(int32_t state) {
    if (state != eAnglerStateDriving || gameWaits()) {
      releaseKeys();
      if (state == eAnglerStateBoatAim) start(kAim);
      return;
    }
    const SElectronicsView view = readElectronics();
    if (!showMap(view)) {
      hold(kScancodeW, false);
      return;
    }
    SElectronicsView::SMark mark{};
    const bool chosen = pilot.chosen();
    if (!pilot.target(view, mark)) {
      // No mark in the map's window: the whole lake (1 zooms out).
      releaseKeys();
      if (!view.zoomedOut && mapKeyWait <= 0.0f) pressMapKey();
      return;
    }
    if (!chosen) {
      std::fprintf(stderr, "newcomer: a fish mark %.0f ft away on the map at %.1f game s: driving to it\n",
                   std::hypot(mark.east, mark.north), lakeSeconds);
      if (marksChosen++ == 0) record.firstMarkFeet = std::hypot(mark.east, mark.north);
    }
    const CFishMarkPilot::SKeys keys = pilot.drive(view, mark, clock);
    if (keys.arrived) {
      releaseKeys();
      castsHere = 0;
      strikesHere = 0;
      start(kGlide);
      return;
    }
    hold(kScancodeA, keys.left);
    hold(kScancodeD, keys.right);
    hold(kScancodeW, keys.throttle);
  }

  // The deck turned (A, D) toward the fish mark on the map, the marker
  // pushed out (W) or drawn in (S) to a little beyond it; then the cast.
  void aim(int32_t state) {
    if (frame == 1) {
      setRate(nextRate());
      wished = false;
    }
    if (state != eAnglerStateBoatAim || gameWaits()) {
      releaseKeys();
      if (state == eAnglerStateDriving) start(kFishMode);
      return;
    }
    CAngler* angler = heroAngler();
    // A moment to look, at the new rate.
    if (clock < 0.3f || angler == nullptr) return;
    if (!wished) {
      const SElectronicsView view = readElectronics();
      SElectronicsView::SMark mark{};
      if (!showMap(view) || !pilot.target(view, mark)) {
        if (clock > kAimSeconds) {
          releaseKeys();
          start(kCast);
        }
        return;
      }
      // Kept as a heading and a distance from the boat while the deck turns.
      wished = true;
      wishHeading = std::atan2(mark.north, mark.east);
      wishReach = std::hypot(mark.east, mark.north) + kBeyondFish;
    }
    const CVector at = angler->getPosition();
    const CVector goes = angler->getCastTarget();
    const float miss = std::fabs(wrapPi(wishHeading - std::atan2(goes.z - at.z, goes.x - at.x)));
    const float reach = std::hypot(goes.x - at.x, goes.z - at.z);
    reachStill = reach == lastReach ? reachStill + 1 : 0;
    lastReach = reach;
    // The marker stops at the shortest and the longest cast: as far as it
    // goes is as far as the player can set it. The deck turns at most 20
    // degrees either way: as near as it comes is as near as it goes.
    const bool timeUp = clock > kAimSeconds;
    const bool reachDone = std::fabs(reach - wishReach) < kReachFeet || reachStill > 15 || timeUp;
    hold(kScancodeW, !reachDone && reach < wishReach);
    hold(kScancodeS, !reachDone && reach > wishReach);
    if (miss < kAimRadians || timeUp) {
      hold(kScancodeA, false);
      hold(kScancodeD, false);
      if (reachDone) {
        releaseKeys();
        start(kCast);
      }
      return;
    }
    // The key that brings the cast nearer the mark, switched when the miss
    // grows.
    if (aimFrames++ % 8 == 0) {
      if (miss > lastMiss) {
        hold(aimKey, false);
        aimKey = aimKey == kScancodeA ? kScancodeD : kScancodeA;
      }
      lastMiss = miss;
    }
    hold(aimKey, true);
  }

  // Where the mouse is, in counts from the press, t real seconds into the
  // gesture (the hand keeps real time, whatever the game's step): still for
  // 0.1 s, pulled back 48 counts in 0.3 s, held, pushed 60 counts forward
  // from 1.0 s to 1.2 s; the button let go at 1.75 s, a little sooner after
  // the swing than the rod was held back.
  static int32_t gesture(float t) {
    float counts = -12.0f;
    if (t < 0.1f) {
      counts = 0.0f;
    } else if (t < 0.4f) {
      counts = 160.0f * (t - 0.1f);
    } else if (t < 1.0f) {
      counts = 48.0f;
    } else if (t < 1.2f) {
      counts = 48.0f - 300.0f * (t - 1.0f);
    }
    return static_cast<int32_t>(std::lround(counts));
  }
  static constexpr float kReleaseSeconds = 1.75f;

  // The cast: the button pressed once the game takes play; at each frame
  // after, the mouse moved to where the gesture has it, the button let go
  // at the gesture's end.
  void castGesture(int32_t state) {
    if (!buttonDown) {
      if (gameWaits()) return;
      if (state != eAnglerStateBoatAim) {
        start(kAim);
        return;
      }
      castRate = nextRate();
      button(true);
      gestureTime = 0.0f;
      counted = 0;
      return;
    }
    // The frame that took the press has passed; the next reads the mouse
    // where the gesture has it now, by the frames' real lengths.
    gestureTime += getGame()->measuredStep;
    const int32_t now = gesture(gestureTime);
    pull(now - counted);
    counted = now;
    if (gestureTime >= kReleaseSeconds) {
      button(false);
      start(kCastRead);
    }
  }

  // The frame after the release: a launched cast (the rod casting), or
  // "Bad cast!" and the aim again.
  void readCast(int32_t state) {
    CAngler* angler = heroAngler();
    if (angler == nullptr) return;
    const bool launched = angler->castPhase == 3 || state == eAnglerStateRetrieve;
    if (!launched && state == eAnglerStateCasting && frame < 3) return;
    SCast cast;
    cast.rate = castRate;
    cast.good = launched && !angler->hasBadCast();
    cast.perfect = angler->perfectCast;
    cast.distanceError = angler->lastDistanceError;
    cast.sideError = angler->lastSideError;
    cast.backcast = angler->backcastTime;
    record.casts.push_back(cast);
    std::fprintf(stderr,
                 "newcomer: cast %zu at %.0f frames a second (step %.4f s): %s, perfect %d, errors %d %d, backcast "
                 "%.3f s, at %.1f game s on the lake\n",
                 record.casts.size(), castRate, g_frameStep, cast.good ? "good" : "bad", cast.perfect,
                 cast.distanceError, cast.sideError, cast.backcast, lakeSeconds);
    if (landed && castAtEachRate()) {
      finish();
      return;
    }
    start(launched ? kRetrieve : kAim);
  }

  // The lure reeled in by short pulls on the button once it is down; a
  // strike is fought, a lure reeled all the way in cast again. A lure
  // caught on a snag for a few seconds is taken in with R.
  void retrieve(int32_t state) {
    if (state == eAnglerStateFishOn) {
      button(false);
      start(kFight);
      return;
    }
    snaggedSeconds = state == eAnglerStateSnagged ? snaggedSeconds + g_frameStep : 0.0f;
    hold(kScancodeR, snaggedSeconds > kSnagSeconds && !held[kScancodeR]);
    if (state == eAnglerStateRetrieve && !gameWaits()) {
      button(std::fmod(clock, kReelPeriod) < kReelPull);
      return;
    }
    button(false);
    if (state == eAnglerStateBoatAim && clock > 1.0f) {
      hold(kScancodeR, false);
      if (++castsHere >= kCastsPerMark && strikesHere == 0) {
        std::fprintf(stderr, "newcomer: %d casts at this mark without a strike at %.1f game s: the next mark\n",
                     castsHere, lakeSeconds);
        pilot.fishedInVain();
        start(kMoveOn);
      } else {
        start(kAim);
      }
    }
  }

  // The fight as the README tells it: the mouse pulled back at once until
  // "Hook is set!" (and left there); then the reel turned until the
  // tension meter's marker nears the red, let go until it has dropped back
  // its own height, and the drag loosened (Q) while it stays in the red
  // with the reel let go, tightened (E) while the fish takes line with the
  // reel let go below the red. Landed and
  // recorded, the player casts again until a cast has been made at each
  // rate; a fish lost, he casts again. The strike's first frame is drawn
  // and its cue looked for in the middle of the screen; once the hook is
  // set a frame is drawn and the drag's bars and words looked for at its
  // foot.
  void fight(int32_t state) {
    CAngler* angler = heroAngler();
    CFishingRod* rod = angler != nullptr ? angler->getFishingRod() : nullptr;
    CGame* game = getGame();
    if (state == eAnglerStateFishOn) {
      const bool hookSet = std::strcmp(game->messageSlots[5].text, "Hook is set!") == 0 &&
                           game->messageSlots[5].remaining > 0.0f;
      if (hookSet) pulling = false;
      if (frame >= 1 && pulling) pull(kHookCountsPerFrame);
      lookAtTheScreen(*game, hookSet);
      const float tension = rod != nullptr ? rod->getLineTensionPct() : 0.0f;
      const bool red = tension >= kMeterRed;
      if (tension >= kMeterLetGo) reeling = false;
      if (tension <= kMeterReelAgain) reeling = true;
      button(!pulling && reeling && !gameWaits());
      redIdle = red && !buttonDown ? redIdle + g_frameStep : 0.0f;
      if (redIdle > kRedSeconds) {
        hold(kScancodeQ, !held[kScancodeQ]);
        redIdle = 0.0f;
        ++record.dragDowns;
      } else if (held[kScancodeQ]) {
        hold(kScancodeQ, false);
      }
      // The fish taking line (the Distance figure grown over a second)
      // with the reel let go and the marker a marker's height or more below
      // the red: the drag up a bar (E), then two seconds for the marker to
      // settle before another.
      distanceClock += g_frameStep;
      dragUpClock += g_frameStep;
      if (held[kScancodeE]) {
        hold(kScancodeE, false);
      } else if (distanceClock >= 1.0f) {
        if (!pulling && !buttonDown && tension <= kMeterReelAgain && gLureDistance > distanceSeen &&
            dragUpClock > 2.0f) {
          hold(kScancodeE, true);
          dragUpClock = 0.0f;
        }
        distanceSeen = gLureDistance;
        distanceClock = 0.0f;
      }
      if (getenv("NEWCOMER_TRACE") != nullptr) {
        auto* fish = dynamic_cast<CFish*>(angler->hookedFish);
        const CVector d = fish != nullptr ? fish->getPosition() - angler->getPosition() : CVector(0, 0, 0);
        std::fprintf(stderr, "fight %.2f s: tension %.3f button %d mouse %d drag %d stamina %.2f fish %.1f ft\n",
                     clock, tension, buttonDown, mouseDeltaY, angler->dragSetting,
                     fish != nullptr ? fish->getStamina() : -1.0f, d.length());
      }
      return;
    }
    if (held[kScancodeQ]) hold(kScancodeQ, false);
    if (held[kScancodeE]) hold(kScancodeE, false);
    button(false);
    pulling = true;
    reeling = true;
    distanceSeen = gLureDistance;
    distanceClock = 0.0f;
    look = kLookNone;
    cueLooked = false;
    dragLooked = false;
    if (landed) {
      if (catchesInTheBook() < 1 || state != eAnglerStateBoatAim || gameWaits() || clock < 1.0f) return;
      if (record.catches == 0) {
        record.catches = catchesInTheBook();
        const SCatchRecordBook book(gPlayerProfile->catchRecordBook);
        record.fishClass = book.className(book.count() - 1);
        record.fishWeight = book.block(book.count() - 1).weight;
        std::fprintf(stderr, "newcomer: recorded a %s of %.2f lb after %zu casts\n", record.fishClass.c_str(),
                     record.fishWeight, record.casts.size());
      }
      if (castAtEachRate()) {
        finish();
      } else {
        start(kAim);
      }
      return;
    }
    if (state == eAnglerStateBoatAim && clock > 1.0f) start(kAim);
  }

  // The frames the fight's checks read are drawn: the one after the
  // strike's, and one once the hook is set; each is read off the screen at
  // the frame after it (this hook runs before its own frame is presented).
  // The cue's yellow in the middle of the screen (the band from 35 to 70
  // percent of its height) and at its foot (the lowest 20 percent); the
  // drag's orange bars and its words at the foot.
  void lookAtTheScreen(CGame& game, bool hookSet) {
    if (!cueLooked) {
      cueLooked = true;
      game.drawEveryNthFrame = 1;
      look = kLookCue;
      lookFrame = frame + 2;
      return;
    }
    if (hookSet && look == kLookNone && !dragLooked) {
      game.drawEveryNthFrame = 1;
      look = kLookDrag;
      lookFrame = frame + 2;
      return;
    }
    if (look == kLookNone || frame < lookFrame) return;
    const SScreen screen = readScreen();
    if (const char* shots = getenv("NEWCOMER_SHOTS")) {
      saveScreenPicture(screen, std::string(shots) + (look == kLookCue ? "/strike.png" : "/fight.png"));
    }
    if (look == kLookCue) {
      int32_t middle = 0, foot = 0;
      for (int32_t y = 0; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
          const uint32_t p = screen.pixels[size_t(y) * screen.width + x];
          const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          // The cue's 0xFFD040.
          if (r < 235 || g < 190 || g > 225 || b < 40 || b > 100) continue;
          if (y >= screen.height * 35 / 100 && y < screen.height * 70 / 100) ++middle;
          if (y >= screen.height * 80 / 100) ++foot;
        }
      }
      record.cueMiddle = std::max(record.cueMiddle, middle);
      record.cueFoot = std::max(record.cueFoot, foot);
    } else {
      dragLooked = true;
      int32_t bars = 0, words = 0;
      for (int32_t y = screen.height * 93 / 100; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
          const uint32_t p = screen.pixels[size_t(y) * screen.width + x];
          const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          // The bars' 0xC08020 at the left quarter, the words' 0xFFBA00
          // right of the bars.
          if (x < screen.width / 4 && std::abs(r - 0xC0) < 16 && std::abs(g - 0x80) < 16 && b < 0x40) ++bars;
          if (x > screen.width / 5 && r > 235 && g > 160 && g < 210 && b < 60) ++words;
        }
      }
      record.dragBars = std::max(record.dragBars, bars);
      record.dragWords = std::max(record.dragWords, words);
    }
    look = kLookNone;
    game.drawEveryNthFrame = kDrawEvery;
  }

  void finish() {
    record.lakeMinutes = lakeSeconds / 60.0f;
    record.write(recordPath);
    play = kDone;
  }

  // The tutorial's line on the last frame drawn, whenever a new step's
  // shows: the step whose line it is.
  void watchTutorial() {
    if (!onLevel(kLake)) return;
    for (int32_t step = 0; step < tutorial_content::kTutorialStepCount; ++step) {
      for (int32_t line = 0; line < tutorial_content::kTutorialLineCount; ++line) {
        const char* text = tutorial_content::tutorialText(step, line);
        if (text[0] == '\0' || !lastFrameShowed(text)) continue;
        if (record.tutorial.empty() || record.tutorial.back() != step) {
          record.tutorial.push_back(step);
          std::fprintf(stderr, "newcomer: the tutorial shows step %d (\"%s\") at %.1f game s on the lake\n", step,
                       text, lakeSeconds);
        }
      }
    }
  }
  bool tutorialOver() const {
    return !record.tutorial.empty() && record.tutorial.back() == tutorial_content::kTutorialStepCount - 1;
  }

  EPlay play = kWaitAboard;
  int32_t frame = 0;
  float clock = 0.0f;  ///< game seconds in this play
  float lakeSeconds = 0.0f;
  int32_t lastState = -1;
  bool held[256] = {};
  bool buttonDown = false;
  bool returnUp = false;
  int32_t promptFrames = 0;
  // The way to the fish.
  CFishMarkPilot pilot;
  float mapKeyWait = 0.0f;
  int32_t lakeFrames = 0;
  int32_t mapKeyFrame = 0;
  int32_t castsHere = 0;
  int32_t strikesHere = 0;
  int32_t marksChosen = 0;
  // The aim.
  bool wished = false;
  float wishHeading = 0.0f;
  float wishReach = 0.0f;
  int32_t aimFrames = 0;
  int32_t aimKey = kScancodeA;
  float lastMiss = 0.0f;
  float lastReach = -1.0f;
  int32_t reachStill = 0;
  // The cast.
  float castRate = 0.0f;
  float gestureTime = 0.0f;
  int32_t counted = 0;
  float snaggedSeconds = 0.0f;
  // The fight.
  bool pulling = true;
  float redIdle = 0.0f;
  bool reeling = true;  ///< the reel held until the marker nears the red
  int32_t distanceSeen = 0;   ///< the Distance figure a second ago
  float distanceClock = 0.0f;  ///< game seconds since it was read
  float dragUpClock = 0.0f;    ///< game seconds since the drag was last tightened
  enum { kLookNone, kLookCue, kLookDrag } look = kLookNone;
  int32_t lookFrame = 0;
  bool cueLooked = false;
  bool dragLooked = false;
  bool landed = false;
  bool hookSetSeen = false;
  float afterDone = 0.0f;  ///< game seconds since the newcomer was done

  SRecord record;
  std::string recordPath;
  CRoadPlatform* road = nullptr;
};

SNewcomer g_newcomer;

void layTheNewcomer(CRoadPlatform& road) {
  // The frame limit stays on: it is the machine's rate, and it paces the
  // stepping clock's game time.
  road.unlimited = false;
  // The lake's game minutes bound the run, not its frames.
  road.maxFrames = 1 << 30;
  g_newcomer.road = &road;
  layNewProfile(road, "newby");
  layCareerToTheLake(road, [] { randomSeed = kLakeSeed; });
  road.add([] { return g_newcomer.play == SNewcomer::kDone; }, [] {}, "the newcomer's fish landed and recorded");
  // The end comes a few seconds after the fish is put away; a tutorial
  // that never ends is told by the record, after half a minute.
  road.add([] { return (g_newcomer.tutorialOver() || g_newcomer.afterDone > 30.0f) && profileSaved(); },
           [] { g_newcomer.record.write(g_newcomer.recordPath); }, "the tutorial's end told, the profile saved");
  road.add(IRoad::always, [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); });
  road.eachFrame = [] {
    g_newcomer.everyFrame();
    g_newcomer.watchTutorial();
    if (g_newcomer.play == SNewcomer::kDone) g_newcomer.afterDone += g_frameStep;
  };
  road.describe = [&road] {
    CGame* game = getGame();
    char text[256];
    std::snprintf(text, sizeof text,
                  "frame %d on %s, play %d, angler state %d, %zu casts, %d strikes, catch book %d, %.1f game s on "
                  "the lake",
                  road.frames, game != nullptr ? game->levelName : "no level", g_newcomer.play, heroAnglerState(),
                  g_newcomer.record.casts.size(), g_newcomer.record.strikes, catchesInTheBook(),
                  g_newcomer.lakeSeconds);
    return std::string(text);
  };
}

// The next start: the profile loaded, Career to the first lake again, and
// the lake looked at for a while at the wheel.
constexpr float kSecondLookSeconds = 10.0f;
float g_secondLook = 0.0f;

void layTheSecondStart(CRoadPlatform& road) {
  road.unlimited = false;
  g_newcomer.road = &road;
  layLoadProfile(road, "NEWBY");
  layCareerToTheLake(road);
  road.add([] { return g_secondLook >= kSecondLookSeconds; },
           [] { g_newcomer.record.write(g_newcomer.recordPath); }, "the first lake looked at again");
  road.add(IRoad::always, [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); });
  road.eachFrame = [] {
    if (!onLevel(kLake)) return;
    g_newcomer.answerKeepFishing();
    if (heroAnglerState() == eAnglerStateDriving && !gameWaits()) g_secondLook += g_frameStep;
    g_newcomer.watchTutorial();
  };
}

std::string lastScreenPath() { return lastScreenPathFor("newcomer_road"); }

TEST(NewcomerRoad, ANewcomerCastsByMouseAtTenAndSixtyFramesASecondAndLandsTheFishThatStrikes) {
  CTestWorkingFolder folder("vellicor_newcomer_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  g_newcomer.recordPath = folder.path() + "/newcomer.txt";
  const int code = runRoad(folder.path(), layTheNewcomer, 240.0, lastScreenPath(), [](CGame&) {
    drawOnlyEveryNthFrame(kDrawEvery);
    mixSoundInGameTime();
    g_testClockTicks = 0;
    g_testClockStep = kClockStep;
    setGameClock(steppingClock);
  });
  ASSERT_EQ(roadOutcome(code, layTheNewcomer, lastScreenPath()), "exit 0");
  SRecord record;
  ASSERT_TRUE(record.read(g_newcomer.recordPath));
  std::fprintf(stderr, "newcomer: %zu casts, %d strikes, %d \"Keep fishing?\", %.2f game minutes on the lake\n",
               record.casts.size(), record.strikes, record.prompts, record.lakeMinutes);
  // Every cast the mouse made was read as a perfect one, at both rates.
  bool low = false, high = false;
  for (const SCast& cast : record.casts) {
    EXPECT_TRUE(cast.good) << "a cast at " << cast.rate << " frames a second was read as a bad cast";
    EXPECT_EQ(cast.perfect, 1) << "a cast at " << cast.rate << " frames a second, backcast " << cast.backcast
                               << " s, errors " << cast.distanceError << " " << cast.sideError;
    low = low || cast.rate == kLowRate;
    high = high || cast.rate == kHighRate;
  }
  EXPECT_TRUE(low && high) << "no cast at one of the two rates";
  EXPECT_GE(record.strikes, 1) << "no fish struck within " << kLakeMinutes << " game minutes";
  EXPECT_EQ(record.hookSet, 1) << "the landed fish's hook was not set by the mouse pulled back";
  // The strike's cue shows in the middle of the screen, not at its foot;
  // the drag's bars and its words show at the foot once the hook is set.
  std::fprintf(stderr,
               "newcomer: the cue's pixels %d in the middle, %d at the foot; the drag's bars %d, words %d; Q %d "
               "times in the red\n",
               record.cueMiddle, record.cueFoot, record.dragBars, record.dragWords, record.dragDowns);
  EXPECT_GE(record.cueMiddle, 100);
  EXPECT_LT(record.cueFoot, 20);
  EXPECT_GE(record.dragBars, 10);
  EXPECT_GE(record.dragWords, 20);
  EXPECT_EQ(record.catches, 1) << "no fish landed and recorded within " << kLakeMinutes << " game minutes";
  EXPECT_NE(record.fishClass, "-");
  EXPECT_GT(record.fishWeight, 0.0f);
  // The fish came from where the README starts a player: the first mark the
  // map showed at the dock, within a cast of the boat, with no other mark
  // tried.
  std::fprintf(stderr, "newcomer: the first mark %.0f ft from the dock on the map; %d marks chosen up to the catch\n",
               record.firstMarkFeet, record.marksToCatch);
  EXPECT_GT(record.firstMarkFeet, 0.0f);
  EXPECT_LT(record.firstMarkFeet, CFishMarkPilot::kStopFeet);
  EXPECT_EQ(record.marksToCatch, 1);

  // The tutorial went with him step by step: the map's key first, the
  // drive once the map opened (Space, once under way, when he drove), the
  // cast from the deck, the reel once the lure was out, the hook set at
  // the strike, and its end last, once.
  std::string steps;
  for (int32_t step : record.tutorial) steps += " " + std::to_string(step);
  std::fprintf(stderr, "newcomer: the tutorial's steps as shown:%s\n", steps.c_str());
  ASSERT_GE(record.tutorial.size(), 6u) << steps;
  EXPECT_EQ(record.tutorial[0], 0) << steps;
  EXPECT_EQ(record.tutorial[1], 1) << steps;
  const size_t cast = record.tutorial[2] == 2 ? 3 : 2;
  ASSERT_GT(record.tutorial.size(), cast + 1) << steps;
  EXPECT_EQ(record.tutorial[cast], 3) << steps;
  EXPECT_EQ(record.tutorial[cast + 1], 4) << steps;
  EXPECT_NE(std::find(record.tutorial.begin(), record.tutorial.end(), 5), record.tutorial.end()) << steps;
  EXPECT_EQ(record.tutorial.back(), tutorial_content::kTutorialStepCount - 1) << steps;
  EXPECT_EQ(std::count(record.tutorial.begin(), record.tutorial.end(), tutorial_content::kTutorialStepCount - 1), 1)
      << steps;

  // The next start on the same profile: the tutorial does not come back.
  g_newcomer.record = SRecord{};
  g_newcomer.record.write(g_newcomer.recordPath);
  const int again = runRoad(folder.path(), layTheSecondStart, 120.0, lastScreenPath(), [](CGame&) {
    drawOnlyEveryNthFrame(kDrawEvery);
  });
  ASSERT_EQ(roadOutcome(again, layTheSecondStart, lastScreenPath()), "exit 0");
  SRecord second;
  ASSERT_TRUE(second.read(g_newcomer.recordPath));
  EXPECT_TRUE(second.tutorial.empty()) << "the tutorial came back on the next start";
}

}  // namespace
