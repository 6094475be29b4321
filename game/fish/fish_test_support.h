#pragma once

// The fish actor tests' fixture: the fish lake of the fish AI tests with the
// real fish classes registered (CFish and the thirteen species), the
// generated fish models and character infos written for the species a test
// names, a native "void setupANewFish(@CFish)" that counts its calls, and a
// hero angler seam that hands out a lure.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fish/fish_test_fixture.h"
#include "fish/fish.h"
#include "fish/fish_species.h"
#include "fishing/lure.h"
#include "core/game.h"
#include "core/profile.h"
#include "core/statistics.h"

/// The hero angler of the fish tests: a rod and, when set, its lure.
class CFishTestAngler : public CTestAnglerSeam {
 public:
  CActorBase* rodLure() override { return lure; }
  CActorBase* lure = nullptr;
};

class CFishActorTest : public CFishLakeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the model files (ordinary, "_lg", "_xl") and character infos of
  /// a species; omitBone drops that bone from its skeleton.
  void writeSpecies(int32_t species, const std::string& omitBone = "");
  /// A fish of the species made outside the level, placed at position; its
  /// set-up is left to the test.
  CFish* makeFish(int32_t species, const CVector& position);
  /// Sets the fish up; false with the error text in setupError.
  bool setUp(CFish* fish);
  /// One frame: think (post-process) then process.
  void frame(CFish* fish, float dt);

  CFishTestAngler heroAngler;
  CLure lure;
  std::vector<CFish*> made;
  String setupError;
  static int32_t setupCalls;
  static CFish* lastSetupFish;
};

/// Moves an actor to p with yaw (radians).
void placeActor(CActorBase* actor, const CVector& p, float yaw = 0.0f);

/// A game object on a level with statistics and a profile of its own, each
/// put back as it was afterwards.
struct SCatchGame {
  explicit SCatchGame(const char *level)
      : saved(g_game), savedStats(gStatistics), savedProfile(gPlayerProfile) {
    game.emplace();
    strcpy(game->levelName, level);
    game->setLevelKindFromName(level);
    gStatistics = &stats;
    gPlayerProfile = &profile;
  }
  ~SCatchGame() {
    game.reset();
    g_game = saved;
    gStatistics = savedStats;
    gPlayerProfile = savedProfile;
  }
  std::optional<CGame> game;
  CStatistics stats;
  PlayerProfile profile;
  CGameBase *saved;
  CStatistics *savedStats;
  PlayerProfile *savedProfile;
};
