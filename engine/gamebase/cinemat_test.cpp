/*
 * The limits of the game base's cinemat lists, driven through creation, playing, ending and
 * reading from a level file. The fixture fills a game with cinemats named c0, c1 and so on, and
 * the tests then push past a limit and compare the exact error text. The created list and the
 * active list are separate: ending a cinemat takes it out of the second only.
 */
#include "game_test_support.h"

#include "gamebase/cinemat.h"

namespace {

class Cinemats : public CGameBaseTest {
 protected:
  void make(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      String error;
      CCinemat* cinemat = game->createCinemat(error);
      ASSERT_NE(cinemat, nullptr);
      cinemat->setName(("c" + std::to_string(i)).c_str());
    }
  }
};

}  // namespace

TEST_F(Cinemats, FortyEightAtMost) {
  make(48);
  FastString error;
  EXPECT_EQ(game->createCinemat(error), nullptr);
  EXPECT_STREQ(error.c_str(), "Too many cinemats");
  EXPECT_EQ(game->cinematCount, 48);
}

TEST_F(Cinemats, FiveActiveAtMostAndEachOnce) {
  make(7);
  FastString error;
  // Created as "c0" but played as "C0": the lookup by name ignores case.
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(game->playCinemat(("C" + std::to_string(i)).c_str(), error));
  // c5 exists, since seven were made, so this refusal comes from the limit of five and not from
  // the lookup.
  EXPECT_FALSE(game->playCinemat("c5", error));
  EXPECT_STREQ(error.c_str(),
               "CGameBase::playCinemat() failed - Too Many active cinemats, max is 5. Can't start 'c5'");
  EXPECT_TRUE(game->endCinemat("c1", error));
  EXPECT_EQ(game->getActiveCinemat(0), game->getCinemat(0));
  // Ending c1 closes the gap in the active list: c2 moves down from index 2 to index 1.
  EXPECT_EQ(game->getActiveCinemat(1), game->getCinemat(2));
  // Only four are active by now, so the refusal is for the duplicate and not for a full list.
  EXPECT_FALSE(game->playCinemat("c0", error));
  EXPECT_STREQ(error.c_str(), "CGameBase::playCinemat() failed - cinemat \"c0\" already active");
  EXPECT_FALSE(game->endCinemat("c6", error));
  EXPECT_STREQ(error.c_str(), "CGameBase::endCinemat() failed - cinemat \"c6\" not active");
  EXPECT_FALSE(game->playCinemat("nope", error));
  EXPECT_STREQ(error.c_str(), "CGameBase::playCinemat() failed - cinemat \"nope\" not found");
  EXPECT_FALSE(game->endCinemat("nope", error));
  EXPECT_STREQ(error.c_str(), "CGameBase::endCinemat() failed - cinemat \"nope\" not found");
  game->leaveLevel();
  EXPECT_EQ(game->activeCinematCount, 0);
}

TEST_F(Cinemats, SkipSubroutineKeepsSixtyThreeCharacters) {
  const std::string longName(80, 's');
  SLevelDescription level;
  level.cinemats = {{"Intro", {{"skipSubroutine", longName}, {"numEvents", "3"}}, {}}};
  writeWorldFile("c.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("c.lvl", error)) << error.c_str();
  EXPECT_EQ(std::string(game->getCinemat(0)->getSkipSubroutine()), std::string(63, 's'));
  // The three declared events give three slots, but no event object fills them, so the memory
  // figure stays 0.
  EXPECT_EQ(game->getCinemat(0)->getEventSlotCount(), 3);
  EXPECT_EQ(game->getCinemat(0)->getMemoryUsage(), 0);
}
