// The first career lake's duck and the player's boat in the real game, in a
// child process on the content builder's data with what the game registers.
// The player, aboard at the dock, drives with W and steers with A and D
// round the yard's ground toward the duck he sees swimming its circle on the
// open water west of it, and runs over its place at full throttle, faster
// than the 10 ft/s at which a blow hurts an animal. The boat's hull and the
// duck's body never meet in the physics: the hull's geoms (category 0x40000)
// collide with the level, physics objects and box actors and boats (collide
// bits 0x40085), none with an animal's body (category 0x10), so the duck
// hears of no contact and swims on alive. The contacts the characters do hear
// in the run (fish struck by another fish's sweep, queued with the physics
// step's contacts) are handed to them on the main thread in the actors' turn,
// after the frame's physics step has ended and before the next one starts,
// and so would be any damage or death they took: the characters' contact
// observer, which the game calls where those events run, records where.
// The generator is seeded and the clock steps by whole frames; no frame is
// drawn.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/jobs/job_queue.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "creature_content.h"
#include "gamebase/game_base.h"
#include "lake_boat_content.h"
#include "physics/physics_manager.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "vehicles/boat.h"

namespace lake_duck_run {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
/// Game-clock ticks per read: a whole number of fixed-step units.
constexpr int64_t kClockStep = 18 * 64;
/// Frames the level's start may take to put the player aboard.
constexpr int32_t kBoardingFrames = 90;
/// Seconds the drive to the duck may take before the player gives up.
constexpr float kDriveSeconds = 60.0f;
/// Bearings (radians) within which the player holds the wheel straight.
constexpr float kOnCourse = 0.05f;
/// Feet from the duck at which the boat's hull covers it: the hull is some
/// 16 ft long and 6 ft wide about the boat's origin.
constexpr float kOverTheDuck = 2.0f;
/// The way round the yard's ground (x -60 to 60, z -20 to 80) from the dock
/// to the duck's water west of it: out along the dock's way, then west along
/// the yard's south side. A leg ends this near its end.
constexpr int32_t kLegCount = 2;
constexpr float kLegs[kLegCount][2] = {{70.0f, -28.0f}, {-85.0f, -28.0f}};
constexpr float kLegReach = 12.0f;
/// Closing speed (feet per second) above which a blow hurts an animal; a
/// vehicle's kills it above 1, and a character hears a body's contact from 4.
constexpr float kHurtingSpeed = 10.0f;
/// Frames the player keeps driving once over the duck.
constexpr int32_t kFramesBeyond = 30;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 120,
  kNoHeroAngler = 121,
  kNoBoat = 122,
  kNoDuck = 123,
  kNeverBoarded = 124,
  kNeverReachedTheDuck = 125,
  kEventOffTheMainThread = 126,
  kEventInsideTheStep = 127,
  kDuckHurtByTheBoat = 128,
  kObserverNeverCalled = 129,
  kTooSlowOverTheDuck = 130,
};

/// Where the game's character contact events ran.
struct SEvents {
  std::thread::id mainThread;
  int32_t heard = 0;
  int32_t hurt = 0;
  int32_t killed = 0;
  int32_t duckEvents = 0;
  int32_t offMain = 0;      ///< on another thread, or inside a job
  int32_t insideStep = 0;   ///< while the frame's physics jobs were queued
  int32_t beforeStep = 0;   ///< outside the frame's actors' turn
  bool actorsTurn = false;  ///< from the end of the physics step ("scripts") to "contacts"
  const CCharacter* duck = nullptr;
};
SEvents gEvents;

void observe(const CCharacter& character, ECharacterContactEvent event) {
  SEvents& e = gEvents;
  if (event == ECharacterContactEvent::Heard) ++e.heard;
  if (event == ECharacterContactEvent::Hurt) ++e.hurt;
  if (event == ECharacterContactEvent::Killed) ++e.killed;
  if (&character == e.duck) ++e.duckEvents;
  if (getenv("LAKE_RUN_TRACE") != nullptr)
    fprintf(stderr, "event %d of %s (%s)\n", int(event), character.getName(),
            character.getClassType()->getName());
  if (std::this_thread::get_id() != e.mainThread || CJobQueue::isRunningJob()) ++e.offMain;
  if (CPhysics::instance().jobsQueued()) ++e.insideStep;
  if (!e.actorsTurn) ++e.beforeStep;
}

class CDuckPlatform : public CFramePlatform {
 public:
  void presented(bool) override {
    CGame* game = getGame();
    if (game == nullptr || done) return;
    if (!chainedFromTheMenuTo(*game, chosen, "AMISTAD")) return;
    ++frames;
    result = check(*game);
    if (result != kRunOk || done) {
      done = true;
      steer(0);
      pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  // The frame's steps, in order: the last frame's physics step ends before
  // "scripts"; the actors take their turn and hear their contacts before
  // "contacts"; the next step's jobs start after.
  void trace(const char* point) override {
    if (std::strcmp(point, "scripts") == 0) gEvents.actorsTurn = true;
    if (std::strcmp(point, "contacts") == 0) gEvents.actorsTurn = false;
  }

  int check(CGame& game) {
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return kNoHeroAngler;
    boat = asBoat(game.findActorByName(kLakePlayerBoatName));
    if (boat == nullptr) return kNoBoat;
    duck = asCharacter(game.findActorByName(creature_content::kLakeDuckName));
    if (duck == nullptr) return kNoDuck;
    gEvents.duck = duck;
    if (!aboard) {
      if (angler->getBoat() == nullptr || angler->getState() != eAnglerStateDriving)
        return frames < kBoardingFrames ? kRunOk : kNeverBoarded;
      aboard = true;
      pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
      return kRunOk;
    }
    seconds += game.frameStep;
    const CVector forward = boat->dirMat.getColumn(2);
    const CVector to = duck->getPosition() - boat->getPosition();
    const float distance = std::hypot(to.x, to.z);
    nearest = std::fmin(nearest, distance);
    if (getenv("LAKE_RUN_TRACE") != nullptr && frames % 15 == 0) {
      fprintf(stderr,
              "frame %d: boat %.1f %.1f %.1f speed %.1f, duck %.1f %.1f %.1f at %.1f ft, hp %.1f; heard %d hurt %d "
              "killed %d duck %d\n",
              frames, boat->getPosition().x, boat->getPosition().y, boat->getPosition().z, boat->getSignedSpeed(),
              duck->getPosition().x, duck->getPosition().y, duck->getPosition().z, distance, duck->hitPoints,
              gEvents.heard, gEvents.hurt, gEvents.killed, gEvents.duckEvents);
    }
    if (gEvents.offMain != 0) return kEventOffTheMainThread;
    if (gEvents.insideStep != 0 || gEvents.beforeStep != 0) return kEventInsideTheStep;
    if (overAt < 0) {
      if (seconds > kDriveSeconds) return kNeverReachedTheDuck;
      // Round the yard's ground by its south side, then straight at the duck.
      CVector aim = to;
      if (leg < kLegCount) {
        aim = CVector(kLegs[leg][0], 0.0f, kLegs[leg][1]) - boat->getPosition();
        if (std::hypot(aim.x, aim.z) < kLegReach) ++leg;
      }
      const float bearing = wrapPi(std::atan2(aim.x, aim.z) - std::atan2(forward.x, forward.z));
      steer(std::fabs(bearing) < kOnCourse ? 0 : (bearing > 0.0f ? 1 : -1));
      if (distance < kOverTheDuck) {
        overAt = frames;
        speedOver = boat->getSignedSpeed();
        steer(0);
      }
      return kRunOk;
    }
    if (frames < overAt + kFramesBeyond) return kRunOk;
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "over the duck at frame %d at %.1f ft/s, nearest %.2f ft; events heard %d hurt %d killed %d duck %d\n",
              overAt, speedOver, nearest, gEvents.heard, gEvents.hurt, gEvents.killed, gEvents.duckEvents);
    done = true;
    // Fast enough that a meeting would hurt the duck, and kill it were the
    // boat a vehicle of the kind that kills.
    if (!(speedOver > kHurtingSpeed)) return kTooSlowOverTheDuck;
    if (gEvents.duckEvents != 0 || duck->getDeathState() != kDeathStateAlive) return kDuckHurtByTheBoat;
    // The game calls the observer: the fish's contacts were heard through it.
    if (gEvents.heard == 0) return kObserverNeverCalled;
    return kRunOk;
  }

  // -1 steers left (A), 1 right (D), 0 lets the wheel go.
  void steer(int way) {
    if (way == steering) return;
    if (steering != 0) pushSyntheticKey(g_mainWindowHandle, steering > 0 ? kScancodeD : kScancodeA, false);
    if (way != 0) pushSyntheticKey(g_mainWindowHandle, way > 0 ? kScancodeD : kScancodeA, true);
    steering = way;
  }

  bool chosen = false;
  bool done = false;
  bool aboard = false;
  int32_t frames = 0;
  int32_t overAt = -1;
  int32_t leg = 0;
  int steering = 0;
  float seconds = 0.0f;
  float speedOver = 0.0f;
  float nearest = 1e9f;
  CBoat* boat = nullptr;
  CCharacter* duck = nullptr;
  int result = kNeverReachedLake;
};

TEST(LakeDuckRun, TheBoatRunsOverTheDucksPlaceWithoutMeetingItAndContactsAreHeardOnTheMainThreadAfterTheStep) {
  CTestWorkingFolder folder("vellicor_lake_duck");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  static CDuckPlatform platform;
  const int code = runInChild(folder.path(), 240.0, [] {
    gEvents.mainThread = std::this_thread::get_id();
    setCharacterContactObserver(observe);
    drawOnlyEveryNthFrame(1000000);
    mixSoundInGameTime();
    playGame(platform, [](CGame&) {
      randomSeed = 20261213;
      g_testClockTicks = 0;
      g_testClockStep = kClockStep;
      setGameClock(steppingClock);
    });
    return platform.result;
  });
  EXPECT_EQ(code, kRunOk);
  unsetenv("XDG_DATA_HOME");
}

}  // namespace lake_duck_run
