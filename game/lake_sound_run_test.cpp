// What the player hears on the builder's first career lake in the real game,
// in a child process on the content builder's data: the angler starts aboard
// at the dock beside the world's origin and the W key drives the boat at full
// throttle across the lake to the far shore, over 400 ft from the origin.
// The game mixes its sound in game time into memory, where the run reads the
// six output channels. All the way the boat stays in the active set and its
// motor sounds; at the far shore a sound the run places to the camera's left
// is louder on the left channels, one to its right on the right, and a sound
// at the world's origin, far from the camera, is all but silent. The
// generator is seeded and the clock steps by whole frames.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "core/game_view_math.h"
#include "first_level_set.h"
#include "gamebase/game_base.h"
#include "lake_boat_content.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"
#include "sys/win32/window_events.h"
#include "vehicles/boat.h"

namespace lake_sound_run {

constexpr int32_t kSdlW = 26;
/// Game-clock ticks per read: whole fixed-step units, so every frame's
/// measured time is the step it is given.
constexpr int64_t kClockStep = 18 * 64;
/// Frames the level's start may take to put the player aboard.
constexpr int32_t kBoardingFrames = 90;
/// Seconds of full throttle: about 7 s take the boat to the far shore, the
/// rest it spends pressed against the bank.
constexpr float kDrivingSeconds = 12.0f;
/// Frames the driven boat may go without a sound of its own.
constexpr int32_t kSilentFramesAllowed = 10;
/// Feet from the camera of the sounds the run places beside it.
constexpr float kBesideFeet = 20.0f;
/// Frames a placed sound plays before its channels are measured, and frames
/// measured.
constexpr int32_t kSettleFrames = 3;
constexpr int32_t kMeasureFrames = 10;
/// The looping tone the run places: the boat's trolling loop, which the
/// boat driving at full throttle never plays itself.
constexpr const char* kProbeSound = "motorboat_troll_loop";
/// The sound category the run measures in, which nothing else in the game
/// plays (dialogue); the others are turned down while it measures.
constexpr int32_t kProbeCategory = 1;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 120,
  kNoBoat = 121,
  kNeverBoarded = 122,
  kNeverReachedFarShore = 123,
  kBoatLeftActiveSet = 124,
  kBoatFellSilent = 125,
  kNoProbeSound = 126,
  kNoSoundMixed = 127,
  kLeftNotLouderOnTheLeft = 128,
  kRightNotLouderOnTheRight = 129,
  kOriginNotFaded = 130,
};

/// Energy of the left channels (front and back) and of the right ones.
struct SChannelEnergy {
  double left = 0.0;
  double right = 0.0;
  double total() const { return left + right; }
};

void addEnergy(SChannelEnergy& energy, const SMixedSound& mixed) {
  for (int32_t f = 0; f < mixed.frames; ++f) {
    const float* s = mixed.samples + 6 * f;
    energy.left += double(s[0]) * s[0] + double(s[4]) * s[4];
    energy.right += double(s[1]) * s[1] + double(s[5]) * s[5];
  }
}

/// An active sound instance plays within reach of the point: the boat's
/// motor, wake and slap loops are placed at the boat.
bool soundPlaysNear(const CVector& point, float reach) {
  for (int32_t i = 0; i < kSoundInstanceCount; ++i) {
    const SSoundVoiceInstance& instance = g_soundEngine.instance(i);
    if (instance.handle == 0 || !instance.isActive() || instance.isPaused()) continue;
    if ((instance.position - point).length() <= reach) return true;
  }
  return false;
}

// Chains from the front end to the first lake, boards, drives to the far
// shore watching the boat, then places and measures the probe sounds.
class CFarShorePlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    const SMixedSound mixed = mixFrameOfSound();
    CGame* game = getGame();
    if (game == nullptr || done) return;
    if (!chainedFromTheMenuTo(*game, chosen, "AMISTAD")) return;
    ++frames;
    result = check(*game, mixed);
    if (result != kRunOk || done) {
      done = true;
      pushSyntheticKey(g_mainWindowHandle, kSdlW, false);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  int check(CGame& game, const SMixedSound& mixed) {
    CBoat* boat = asBoat(game.findActorByName(kLakePlayerBoatName));
    if (boat == nullptr) return kNoBoat;
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (boardedAt < 0) {
      if (angler == nullptr || angler->getBoat() == nullptr) return frames < kBoardingFrames ? kRunOk : kNeverBoarded;
      boardedAt = frames;
      pushSyntheticKey(g_mainWindowHandle, kSdlW, true);
      return kRunOk;
    }
    if (drivenFor < kDrivingSeconds) return drive(game, *boat);
    return measure(game, mixed);
  }

  // Every frame of the drive the boat is in the active set and its sounds
// play.
  int drive(CGame& game, CBoat& boat) {
    drivenFor += game.frameStep;
    const CVector at = boat.getPosition();
    if (getenv("LAKE_SOUND_TRACE") != nullptr && frames % 15 == 0) {
      fprintf(stderr, "frame %d: boat %.1f %.1f %.1f, %.1f ft from the origin, active %d, sounding %d\n", frames,
              at.x, at.y, at.z, std::hypot(at.x, at.z), (boat.getFlags() & kActorFlagActive) != 0,
              soundPlaysNear(at, 25.0f));
    }
    // In the active set and active there: the set processes it (and it
    // moves on across the lake).
    const uint32_t inSet = kActorFlagInActiveSet | kActorFlagActive;
    if ((boat.getFlags() & inSet) != inSet) {
      fprintf(stderr, "the boat left the active set %.1f ft from the origin\n", std::hypot(at.x, at.z));
      return kBoatLeftActiveSet;
    }
    // Between the motor's start sound and its running loops a frame or two
    // may pass without one; a boat silent for longer has been stopped.
    silentFrames = soundPlaysNear(at, 25.0f) ? 0 : silentFrames + 1;
    if (silentFrames > kSilentFramesAllowed) {
      fprintf(stderr, "the boat fell silent %.1f ft from the origin\n", std::hypot(at.x, at.z));
      return kBoatFellSilent;
    }
    if (drivenFor >= kDrivingSeconds && at.x < kFirstLakeWaterMaxX - 40.0f) return kNeverReachedFarShore;
    return kRunOk;
  }

  // Three probes in turn, each measured alone: beside the camera on its
  // left, on its right, then at the world's origin.
  int measure(CGame& game, const SMixedSound& mixed) {
    const CGameView& view = g_gameViews[0];
    if (probe < 0) {
      // The other categories are turned down: only the probe is heard.
      for (int32_t c = 0; c < 4; ++c) g_soundEngine.setCategoryVolume(c, c == kProbeCategory ? 1.0f : 0.0f);
      probe = 0;
      return startProbe(view);
    }
    ++probeFrames;
    if (probeFrames > kSettleFrames) {
      if (mixed.frames == 0) return kNoSoundMixed;
      addEnergy(energy[probe], mixed);
    }
    if (probeFrames < kSettleFrames + kMeasureFrames) return kRunOk;
    if (SSoundVoiceInstance* voice = HSoundInstance(probeInstance).getVoiceInstance()) voice->stop(true);
    if (++probe < 3) return startProbe(view);
    done = true;
    const SChannelEnergy& left = energy[0];
    const SChannelEnergy& right = energy[1];
    const SChannelEnergy& origin = energy[2];
    if (getenv("LAKE_SOUND_TRACE") != nullptr) {
      fprintf(stderr, "camera %.1f %.1f %.1f; left probe %.4g | %.4g, right probe %.4g | %.4g, origin %.4g | %.4g\n",
              view.position.x, view.position.y, view.position.z, left.left, left.right, right.left, right.right,
              origin.left, origin.right);
    }
    // A quarter of the energy on the far side at most: the sound is panned.
    if (!(left.left > 4.0 * left.right)) return kLeftNotLouderOnTheLeft;
    if (!(right.right > 4.0 * right.left)) return kRightNotLouderOnTheRight;
    // The origin lies beyond the sound's reach from the far shore: next to
    // nothing of it is heard, against the full sound beside the camera.
    if (!(origin.total() * 50.0 < left.total())) return kOriginNotFaded;
    return kRunOk;
  }

  int startProbe(const CGameView& view) {
    const CVector forward = camera_math::forwardOf(view.angles);
    // Looking along +z, +x is to the right (headings turn from +z to +x).
    const float flat = std::hypot(forward.x, forward.z);
    const CVector right(forward.z / flat, 0.0f, -forward.x / flat);
    const CVector at[3] = {view.position - right * kBesideFeet, view.position + right * kBesideFeet,
                           CVector(0.0f, view.position.y, 0.0f)};
    HSound sound;
    HSoundInstance instance;
    if (!sound.cache(kProbeSound) || !sound.startSpatialized(instance, at[probe], 0)) return kNoProbeSound;
    SSoundVoiceInstance* voice = instance.getVoiceInstance();
    if (voice == nullptr) return kNoProbeSound;
    voice->category = kProbeCategory;
    voice->sendVolume();
    probeInstance = instance.getValue();
    probeFrames = 0;
    return kRunOk;
  }

  bool chosen = false;
  bool done = false;
  int32_t frames = 0;
  int32_t boardedAt = -1;
  float drivenFor = 0.0f;
  int32_t silentFrames = 0;
  int32_t probe = -1;
  int32_t probeFrames = 0;
  uint32_t probeInstance = 0;
  SChannelEnergy energy[3];
  int result = kNeverReachedLake;
};

}  // namespace lake_sound_run

TEST(LakeSoundRun, TheBoatSoundsAcrossTheLakeAndSoundsAreMixedForTheCamera) {
  CTestWorkingFolder folder("vellicor_lake_sound");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  static lake_sound_run::CFarShorePlatform platform;
  const int code = runInChild(folder.path(), 150.0, [] {
    playGame(platform, [](CGame&) {
      randomSeed = 20261213;
      mixSoundInGameTime();
      g_testClockTicks = 0;
      g_testClockStep = lake_sound_run::kClockStep;
      setGameClock(steppingClock);
    });
    return platform.result;
  });
  EXPECT_EQ(code, lake_sound_run::kRunOk);
  unsetenv("XDG_DATA_HOME");
}
