// The crates afloat on the builder's first career lake in the real game, in
// a child process on the content builder's data with what the game
// registers. The player, aboard at the dock, drives with W and steers with
// A and D toward the first crate he sees, as a player would: the physics
// reports the hull's contact with the crate, the frame loop hands it to the
// crate, and the impact breaks it; the crate is gone and its boards fly as
// debris. He waits while the boards age through their last second, drawn
// fading, and go back to the shared pool, then drives into the second
// crate, whose boards take the same pieces of the pool again. Once each
// frame's contacts are heard, none is left queued. The generator is seeded
// and the clock steps by whole frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "base/jobs/chunk_list.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "gamebase/game_base.h"
#include "lake_boat_content.h"
#include "lake_crate_content.h"
#include "physobj/physics_object.h"
#include "physobj/physics_object_def.h"
#include "platform/main_window.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "vehicles/boat.h"

namespace lake_crate_run {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
constexpr int32_t kScancodeD = kScancodeA + ('D' - 'A');
/// Game-clock ticks per read: a whole number of fixed-step units.
constexpr int64_t kClockStep = 18 * 64;
/// Frames the level's start may take to put the player aboard.
constexpr int32_t kBoardingFrames = 90;
/// Seconds a drive to a crate may take before the player gives up.
constexpr float kDriveSeconds = 40.0f;
/// Seconds the player waits for the boards to go: their ten-second life
/// with room to spare.
constexpr float kDebrisSeconds = 12.0f;
/// Bearings (radians) within which the player holds the wheel straight.
constexpr float kOnCourse = 0.05f;

enum : int {
  kRunOk = 0,
  kNeverReachedLake = 120,
  kNoHeroAngler = 121,
  kNoBoat = 122,
  kNoCrate = 123,
  kNeverBoarded = 124,
  kContactsLeftQueued = 125,
  kFirstCrateNeverBroke = 126,
  kCrateStillThere = 127,
  kNoDebris = 128,
  kDebrisNeverAged = 129,
  kDebrisNeverReachedItsLastSecond = 130,
  kDebrisNotBackInThePool = 131,
  kSecondCrateNeverBroke = 132,
  kPiecesNotReused = 133,
  kNotDrawn = 134,
  kDebrisNeverFaded = 135,
};

CPhysicsObjectBase* crateNamed(CGame& game, const char* name) {
  return asPhysicsObject(game.findActorByName(name));
}

// What the last drawn frame's display list held of the crates' model: the
// whole crate (a model-part list holding its mesh) and the boards (one
// chunk-part entry each), and of those the ones drawn faded with their
// opacity. A chunk-part entry records {chunk model, part}; a faded one is
// wrapped in {draw, the wrapped record, opacity}.
struct SChunkPartRecord {
  const CChunkModel* model;
  int32_t part;
};
struct SFadeRecord {
  DisplayListDrawFn draw;
  const SChunkPartRecord* wrapped;
  float opacity;
};
struct SDrawnCrates {
  bool crate = false;
  int32_t boards = 0;
  int32_t faded = 0;
  float opacity = 1.0f;
};

SDrawnCrates drawnCrates(const CModel& model) {
  SDrawnCrates seen;
  const CChunkModel* chunks = &model.getChunkModel();
  for (uint32_t i = 0; i < g_displayList.entryCount; ++i) {
    const SDisplayListEntry& entry = g_displayList.entries[i];
    if (entry.userData == nullptr) continue;
    if (entry.draw == renderModelPartsCallback) {
      const auto* list = static_cast<const SModelPartList*>(entry.userData);
      for (uint32_t m = 0; m < list->count; ++m) seen.crate |= list->meshes[m] == model.parts[0].mesh;
      continue;
    }
    const auto* part = static_cast<const SChunkPartRecord*>(entry.userData);
    if (part->model == chunks) {
      ++seen.boards;
      continue;
    }
    const auto* fade = static_cast<const SFadeRecord*>(entry.userData);
    if (fade->wrapped != nullptr && fade->wrapped->model == chunks) {
      ++seen.boards;
      ++seen.faded;
      seen.opacity = std::min(seen.opacity, fade->opacity);
    }
  }
  return seen;
}

// The chunk list the crates' boards fly in (one model, one list).
CChunkList* crateDebris(CPhysicsObjectBase& crate) {
  SPhysicsObjectDef* def = crate.getDefinition();
  if (def == nullptr || def->set == nullptr || def->set->models.count() < 1) return nullptr;
  return def->set->models[0].chunkList;
}

class CCratePlatform : public CFramePlatform {
 public:
  void presented(bool justDrawn) override {
    CGame* game = getGame();
    if (game == nullptr || done) return;
    if (std::strcmp(game->levelName, "MAINMENU_OUTDOOR") == 0 && !chosen) {
      chosen = true;
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (std::strcmp(game->levelName, "AMISTAD") != 0) return;
    ++frames;
    if (justDrawn) look();
    result = check(*game);
    if (result != kRunOk || done) {
      done = true;
      steer(0);
      pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
      pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    }
  }

  // Once the frame's contacts are heard, none is left: the physics jobs that
  // report the next ones start only after the actors' turn.
  void trace(const char* point) override {
    if (std::strcmp(point, "contacts") == 0 && g_queuedContacts.count != 0) contactsLeft = true;
  }

  int check(CGame& game) {
    if (contactsLeft) return kContactsLeftQueued;
    CAngler* angler = asAngler(g_heroCount > 0 ? g_heroes[0] : nullptr);
    if (angler == nullptr) return kNoHeroAngler;
    boat = asBoat(game.findActorByName(kLakePlayerBoatName));
    if (boat == nullptr) return kNoBoat;
    for (int32_t i = 0; i < kLakeCrateCount; ++i) {
      crates[i] = crateNamed(game, kLakeCrateNames[i]);
      if (crates[i] == nullptr) return kNoCrate;
    }
    if (!aboard) {
      if (angler->getBoat() == nullptr || angler->getState() != eAnglerStateDriving)
        return frames < kBoardingFrames ? kRunOk : kNeverBoarded;
      aboard = true;
      pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
      return kRunOk;
    }
    seconds += game.frameStep;
    switch (stage) {
      case 0:
        return driveInto(0, kFirstCrateNeverBroke);
      case 1:
        return watchDebris(game);
      default:
        return driveInto(1, kSecondCrateNeverBroke);
    }
  }

  // Full throttle, the wheel turned toward the crate until it breaks.
  int driveInto(int32_t index, int failure) {
    CPhysicsObjectBase& crate = *crates[index];
    if (crate.isCreated()) {
      if (seconds > kDriveSeconds) return failure;
      const CVector forward = boat->dirMat.getColumn(2);
      const CVector to = crate.getPosition() - boat->getPosition();
      const float bearing = wrapPi(std::atan2(to.x, to.z) - std::atan2(forward.x, forward.z));
      steer(std::fabs(bearing) < kOnCourse ? 0 : (bearing > 0.0f ? 1 : -1));
      if (getenv("LAKE_RUN_TRACE") != nullptr && frames % 15 == 0) {
        fprintf(stderr, "frame %d: boat %.1f %.1f %.1f speed %.1f, crate %d at %.1f %.1f %.1f bearing %.2f hp %.1f\n",
                frames, boat->getPosition().x, boat->getPosition().y, boat->getPosition().z, boat->getSignedSpeed(),
                index, crate.getPosition().x, crate.getPosition().y, crate.getPosition().z, bearing,
                crate.getHitPoints());
      }
      return kRunOk;
    }
    // Broken: the crate is no longer in the level's set, and its boards fly.
    if (crate.getHitPoints() > 0.0f) return kCrateStillThere;
    CChunkList* debris = crateDebris(crate);
    if (debris == nullptr || debris->getChunkCount() != kLakeCrateBoards ||
        CChunkList::getPoolFreeCount() != kChunkPoolSize - kLakeCrateBoards)
      return kNoDebris;
    std::set<const SChunkNode*> pieces;
    for (const SChunkNode* node = debris->getHead(); node != nullptr; node = node->next) pieces.insert(node);
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "crate %d broke at %.2f s: %d boards, pool %d\n", index, seconds, debris->getChunkCount(),
              CChunkList::getPoolFreeCount());
    steer(0);
    pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
    if (index == 0) {
      firstPieces = pieces;
      firstLifetime = debris->getHead()->lifetime;
      stage = 1;
      seconds = 0.0f;
      return kRunOk;
    }
    // The second crate's boards take the pieces the first crate's gave back.
    if (pieces != firstPieces) return kPiecesNotReused;
    done = true;
    return kRunOk;
  }

  // The boards age with the world, reach their last second (in which they
  // are drawn fading) and then go back to the pool.
  int watchDebris(CGame& game) {
    CChunkList* debris = crateDebris(*crates[0]);
    if (debris == nullptr) return kNoDebris;
    if (debris->getChunkCount() > 0) {
      const float lifetime = debris->getHead()->lifetime;
      if (lifetime < firstLifetime) aged = true;
      if (lifetime > 0.0f && lifetime <= 1.0f) lastSecond = true;
      if (seconds > kDebrisSeconds) return kDebrisNotBackInThePool;
      return kRunOk;
    }
    if (!aged) return kDebrisNeverAged;
    if (!lastSecond) return kDebrisNeverReachedItsLastSecond;
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "drawn: the crate %d, boards %d, faded boards %d down to opacity %.2f\n", crateSeen, boardsSeen,
              fadedSeen, lowestOpacity);
    // The player saw the crate he drove at and its boards, fading at the end.
    if (!crateSeen || !boardsSeen) return kNotDrawn;
    if (!fadedSeen || !(lowestOpacity < 1.0f)) return kDebrisNeverFaded;
    if (CChunkList::getPoolFreeCount() != kChunkPoolSize) return kDebrisNotBackInThePool;
    if (getenv("LAKE_RUN_TRACE") != nullptr)
      fprintf(stderr, "the boards went %.2f s after the break; the pool holds %d\n", seconds,
              CChunkList::getPoolFreeCount());
    stage = 2;
    seconds = 0.0f;
    pushSyntheticKey(g_mainWindowHandle, kScancodeW, true);
    return kRunOk;
  }

  // What the frame just drawn showed of the crates and their boards.
  void look() {
    if (crates[0] == nullptr || crates[0]->getDefinition() == nullptr) return;
    const CModel* model = crates[0]->getDefinition()->set->models[0].model;
    if (model == nullptr) return;
    const SDrawnCrates seen = drawnCrates(*model);
    crateSeen |= stage == 0 && seen.crate;
    if (stage == 1 && seen.boards > 0) boardsSeen = true;
    if (stage == 1 && seen.faded > 0) {
      fadedSeen = true;
      lowestOpacity = std::min(lowestOpacity, seen.opacity);
    }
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
  bool contactsLeft = false;
  bool aboard = false;
  int32_t frames = 0;
  int32_t stage = 0;
  int steering = 0;
  float seconds = 0.0f;
  CBoat* boat = nullptr;
  CPhysicsObjectBase* crates[kLakeCrateCount] = {};
  std::set<const SChunkNode*> firstPieces;
  float firstLifetime = 0.0f;
  bool aged = false;
  bool lastSecond = false;
  bool crateSeen = false;
  bool boardsSeen = false;
  bool fadedSeen = false;
  float lowestOpacity = 1.0f;
  int result = kNeverReachedLake;
};

TEST(LakeCrateRun, TheBoatBreaksACrateWhoseBoardsAgeOutAndAreThrownAgainByTheNext) {
  CTestWorkingFolder folder("vellicor_lake_crates");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  static CCratePlatform platform;
  const int code = runInChild(folder.path(), 240.0, [] {
    drawOnlyEveryNthFrame(8);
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

}  // namespace lake_crate_run
