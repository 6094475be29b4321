// The live well's keep-or-release rule, its panel's phases and timeout, and
// the two panels' placement at 1280 x 720 on the recording device (safe
// viewport (128, 36)-(1152, 684), 1024 x 648): the numbers below were worked
// out by hand from the panels' layout rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/level_kind.h"
#include "core/statistics.h"
#include "core/tournament_manager.h"
#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"

namespace {

SLiveWellFish makeFish(float weight, int32_t species = 2) {
  SLiveWellFish f = {};
  f.weight = weight;
  f.speciesIndex = species;
  f.quality = 1;
  std::snprintf(f.displayName, sizeof f.displayName, "Fish %.1f", static_cast<double>(weight));
  std::snprintf(f.className, sizeof f.className, "CLMBass");
  return f;
}

int32_t releasedStat() { return getStaticStatistics().getStat(kStatFishReleased); }

float playerScore() {
  CTournamentManager& manager = CTournamentManager::instance();
  for (int32_t i = 0; i < manager.getCompetitorCount(); ++i) {
    float score = 0.0f;
    bool isPlayer = false;
    manager.getCompetitorInfo(i, &score, &isPlayer);
    if (isPlayer) return score;
  }
  return -1.0f;
}

class LiveWellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.kind = eLevelKind_Tournament;
    setHudGame(&game);
    root.build();
    root.reset();
  }
  void TearDown() override { setHudGame(nullptr); }

  void fill(std::initializer_list<float> weights) {
    for (float w : weights) {
      const SLiveWellFish f = makeFish(w);
      ASSERT_TRUE(well().addFish(&f));
    }
  }
  void run(int32_t frames, float dt = 0.5f) {
    for (int32_t i = 0; i < frames; ++i) root.liveWellWindow.update(dt);
  }
  SLiveWell& well() { return root.liveWell; }
  HUDTournamentWellDisplayWindow& window() { return root.liveWellWindow; }

  CFakeHudGame game;
  CHudRootElement root;
};

}  // namespace

TEST_F(LiveWellTest, ResetDisablesOutsideTournamentLevels) {
  const struct {
    int32_t kind;
    uint8_t enabled;
  } cases[] = {{eLevelKind_Career, 0}, {eLevelKind_Quick, 0},        {eLevelKind_Tournament, 1},
               {eLevelKind_Invitational, 1}, {eLevelKind_Race, 0}, {eLevelKind_MainMenu, 0}};
  for (const auto& c : cases) {
    game.kind = c.kind;
    window().pinned = 1;
    root.reset();
    EXPECT_EQ(window().enabled, c.enabled) << c.kind;
    EXPECT_EQ(window().state, eHudInactive);
    EXPECT_EQ(window().pinned, 0);
    EXPECT_EQ(well().count, 0);
    EXPECT_EQ(well().releasedIndex, -1);
  }
}

TEST_F(LiveWellTest, LighterCatchReleasedHeavierReplacesLightest) {
  fill({2, 3, 4, 5, 6});
  ASSERT_EQ(well().count, 5);
  run(20);  // phases over, panel timed out
  const int32_t before = releasedStat();

  const SLiveWellFish same = makeFish(2.0f);
  EXPECT_FALSE(well().addFish(&same));
  EXPECT_EQ(releasedStat(), before + 1);
  EXPECT_EQ(well().fish[0].weight, 2.0f);
  EXPECT_EQ(well().releasedIndex, -1);
  EXPECT_EQ(window().phase, 0);

  const SLiveWellFish better = makeFish(2.5f);
  EXPECT_TRUE(well().addFish(&better));
  EXPECT_EQ(releasedStat(), before + 2);
  EXPECT_EQ(well().count, 5);
  EXPECT_EQ(well().releasedIndex, 0);
  EXPECT_EQ(well().releasedFish.weight, 2.0f);
  EXPECT_EQ(well().fish[0].weight, 2.5f);
  EXPECT_EQ(window().phase, 2);
  EXPECT_EQ(window().state, eHudActive);
  EXPECT_FLOAT_EQ(playerScore(), 2.5f + 3 + 4 + 5 + 6);

  // Phase 2 runs out after 3 s: the released fish goes, the list is sorted
  // and phase 1 shows the sorted well for 3 s more.
  run(6);
  EXPECT_EQ(window().phase, 2);
  run(1);
  EXPECT_EQ(window().phase, 1);
  EXPECT_EQ(well().releasedIndex, -1);
  EXPECT_EQ(well().releasedFish.weight, 0.0f);
  const float expected[5] = {2.5f, 3, 4, 5, 6};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(well().fish[i].weight, expected[i]) << i;
}

TEST_F(LiveWellTest, EqualLightestReplacesTheFirst) {
  fill({3, 2, 4, 2, 5});
  const SLiveWellFish f = makeFish(2.5f);
  ASSERT_TRUE(well().addFish(&f));
  EXPECT_EQ(well().releasedIndex, 1);
  EXPECT_EQ(well().fish[1].weight, 2.5f);
  EXPECT_EQ(well().fish[3].weight, 2.0f);
}

TEST_F(LiveWellTest, SortIsAscendingAndStable) {
  fill({6, 2, 5, 2, 4});
  std::snprintf(well().fish[1].displayName, 64, "first");
  std::snprintf(well().fish[3].displayName, 64, "second");
  well().sortByWeight();
  const float expected[5] = {2, 2, 4, 5, 6};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(well().fish[i].weight, expected[i]) << i;
  EXPECT_STREQ(well().fish[0].displayName, "first");
  EXPECT_STREQ(well().fish[1].displayName, "second");
}

// A new fish: 3 s of phase 1, then 4 s of display, then a 1 s fade that
// completes one update late. Steps of 0.5 s are exact in binary.
TEST_F(LiveWellTest, NewFishShowsThenTimesOut) {
  fill({4});
  EXPECT_EQ(window().state, eHudActive);
  EXPECT_EQ(window().phase, 1);
  run(6);
  EXPECT_EQ(window().phase, 1);
  run(1);  // timer below 0: phase 0, display time 4 s
  EXPECT_EQ(window().phase, 0);
  run(8);
  EXPECT_EQ(window().state, eHudActive);
  run(1);  // display time below 0
  EXPECT_EQ(window().state, eHudDeactivating);
  run(2);
  EXPECT_EQ(window().state, eHudInactive);
  EXPECT_EQ(window().getOpacity(), 0.0f);
}

TEST_F(LiveWellTest, PinnedNeverTimesOut) {
  fill({4});
  window().pinned = 1;
  run(400);
  EXPECT_EQ(window().state, eHudActive);
  window().pinned = 0;
  run(8);
  EXPECT_EQ(window().state, eHudActive);
  run(1);
  EXPECT_EQ(window().state, eHudDeactivating);
}

TEST_F(LiveWellTest, ClearEmptiesEverything) {
  fill({2, 3, 4, 5, 6});
  const SLiveWellFish f = makeFish(9.0f);
  well().addFish(&f);
  well().allowedFishClasses.add(String("CLMBass"));
  well().clear();
  EXPECT_EQ(well().count, 0);
  EXPECT_EQ(well().releasedIndex, -1);
  EXPECT_EQ(well().allowedFishClasses.count(), 0);
  EXPECT_EQ(well().releasedFish.weight, 0.0f);
  for (const SLiveWellFish& slot : well().fish) EXPECT_EQ(slot.weight, 0.0f);
}

TEST(LiveWellScale, IconSizeAndScoreDigits) {
  EXPECT_EQ(liveWellIconScale(10.0f), 0.5f);   // log2(1.3) = 0.38
  EXPECT_EQ(liveWellIconScale(80.0f), 1.0f);   // log2(2.0)
  EXPECT_NEAR(liveWellIconScale(40.0f), 0.6781f, 1e-4f);  // log2(1.6)
  const struct {
    float score;
    const char* whole;
    const char* digits;
  } cases[] = {{3.999f, "4.", "00"}, {12.05f, "12.", "05"}, {0.0f, "0.", "00"}, {7.5f, "7.", "50"}};
  for (const auto& c : cases) {
    char whole[16];
    char digits[8];
    splitStandingsScore(c.score, whole, sizeof whole, digits, sizeof digits);
    EXPECT_STREQ(whole, c.whole) << c.score;
    EXPECT_STREQ(digits, c.digits) << c.score;
  }
}

namespace {

class TournamentPanelDrawTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    // The panel caches fifteen images of its own besides the gauges' one,
    // and the fish finder and the other screens add theirs.
    CMini3D::freeTextureCache();
    CMini3D::allocTextureCache(128);
    CMini3D::cacheStockTextures();
    game.kind = eLevelKind_Tournament;
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.loadResources(&error, 0)) << error.c_str();
    g_hudQuads.clear();
  }
  CHudRootElement root;
};

}  // namespace

// Background: W = 0.513 * 648 / 1024 of the safe width = 332.42 pixels, at
// (0, 0.28) of the safe area = (128, 217.44), for one fish down to a row's
// gap under its row: (0.3294 - 0.28 + 0.0646) * 648 = 73.872 high.
// A 10 lb fish's icon: 0.235 W * 0.5 wide, 0.057 * 648 * 0.5 high, centred
// at (128 + 0.115 * 332.42, 36 + (0.3294 + 0.0285) * 648).
TEST_F(TournamentPanelDrawTest, LiveWellBackgroundRowAndSpeedFade) {
  const SLiveWellFish f = makeFish(10.0f);
  ASSERT_TRUE(root.liveWell.addFish(&f));
  root.liveWellWindow.draw();
  ASSERT_EQ(g_hudQuads.size(), 2u);
  const SRecordedQuad& bg = g_hudQuads[0];
  EXPECT_NEAR(bg.left(), 128.0f, 0.02f);
  EXPECT_NEAR(bg.top(), 217.44f, 0.02f);
  EXPECT_NEAR(bg.width(), 332.42f, 0.02f);
  EXPECT_NEAR(bg.height(), 73.872f, 0.02f);
  EXPECT_EQ(bg.colour(), 0xFFFFFFFFu);
  const SRecordedQuad& icon = g_hudQuads[1];
  EXPECT_NEAR(icon.width(), 39.06f, 0.02f);
  EXPECT_NEAR(icon.height(), 18.468f, 0.02f);
  EXPECT_NEAR(icon.centreX(), 166.23f, 0.02f);
  EXPECT_NEAR(icon.centreY(), 267.92f, 0.02f);
  EXPECT_EQ(icon.colour(), 0xFF00FF00u);

  // At 2.5 ft/s half the alpha (trunc(255 * 0.5)), at 5 or more nothing
  // visible, so no quad at all. At 4, 1 - 0.8f is just below 0.2: 50.
  const struct {
    float speed;
    uint32_t alpha;
  } cases[] = {{2.5f, 127u}, {-2.5f, 127u}, {4.0f, 50u}, {5.0f, 0u}, {9.0f, 0u}, {0.0f, 255u}};
  for (const auto& c : cases) {
    angler.speed = c.speed;
    g_hudQuads.clear();
    root.liveWellWindow.draw();
    if (c.alpha == 0) {
      EXPECT_TRUE(g_hudQuads.empty()) << c.speed;
      continue;
    }
    ASSERT_EQ(g_hudQuads.size(), 2u);
    EXPECT_EQ(g_hudQuads[0].colour() >> 24, c.alpha) << c.speed;
    EXPECT_EQ(g_hudQuads[1].colour() >> 24, c.alpha) << c.speed;
  }
}

// An empty well draws nothing, even held up by the open map; with fish the
// box ends a row's gap (0.0076 of the safe height) under the last row, and
// the background image is cut to it rather than squeezed.
TEST_F(TournamentPanelDrawTest, LiveWellBoxHoldsItsRowsAndNothingWhenEmpty) {
  root.liveWellWindow.pinned = 1;
  root.liveWellWindow.activate(0.0f);
  g_hudQuads.clear();
  root.liveWellWindow.draw();
  EXPECT_TRUE(g_hudQuads.empty());
  for (int32_t n = 1; n <= SLiveWell::kSlots; ++n) {
    SCOPED_TRACE(n);
    const SLiveWellFish f = makeFish(static_cast<float>(n));
    ASSERT_TRUE(root.liveWell.addFish(&f));
    g_hudQuads.clear();
    root.liveWellWindow.draw();
    ASSERT_FALSE(g_hudQuads.empty());
    const SRecordedQuad& bg = g_hudQuads[0];
    const float lastRowFoot = 36.0f + (0.3294f + 0.0646f * static_cast<float>(n - 1) + 0.057f) * 648.0f;
    EXPECT_NEAR(bg.top() + bg.height(), lastRowFoot + 0.0076f * 648.0f, 0.05f);
    EXPECT_NEAR(bg.v[3].v - bg.v[0].v, 0.849609375f * bg.height() / (0.38f * 648.0f), 1e-4f);
  }
}

// With five fish kept and the map up, raised over the drag bar while the
// angler stands ready to cast, the panel still ends above the map's frame.
TEST_F(TournamentPanelDrawTest, LiveWellEndsAboveTheMapsFrame) {
  for (int32_t n = 1; n <= SLiveWell::kSlots; ++n) {
    const SLiveWellFish f = makeFish(static_cast<float>(n));
    ASSERT_TRUE(root.liveWell.addFish(&f));
  }
  for (const int32_t fishing : {1, 2}) {
    SCOPED_TRACE(fishing);
    angler.state = fishing;
    root.fishFinder.openMap();
    root.fishFinder.openFraction = 1.0f;
    const SFishFinderLayout l = root.fishFinder.layout();
    g_hudQuads.clear();
    root.liveWellWindow.draw();
    ASSERT_FALSE(g_hudQuads.empty());
    for (const SRecordedQuad& q : g_hudQuads) EXPECT_LT(q.top() + q.height(), l.centreY - 0.5f * l.side);
    EXPECT_GT(g_hudQuads[0].top(), hudSafeArea().top + 0.2f * hudSafeArea().height());
  }
}

TEST_F(TournamentPanelDrawTest, UncachedSilhouetteDrawsNoIcon) {
  const int32_t species[] = {8, 12, 13, -1};  // sunfish, eel, out of range
  for (int32_t s : species) {
    root.liveWell.clear();
    const SLiveWellFish f = makeFish(3.0f, s);
    ASSERT_TRUE(root.liveWell.addFish(&f));
    g_hudQuads.clear();
    root.liveWellWindow.draw();
    EXPECT_EQ(g_hudQuads.size(), 1u) << s;
  }
}

TEST_F(TournamentPanelDrawTest, LiveWellHiddenCases) {
  const SLiveWellFish f = makeFish(3.0f);
  ASSERT_TRUE(root.liveWell.addFish(&f));
  const struct {
    bool dialog, pause, over, angler;
  } cases[] = {{true, false, false, true}, {false, true, false, true}, {false, false, true, true},
               {false, false, false, false}};
  for (const auto& c : cases) {
    game.dialog = c.dialog;
    game.pauseMenu = c.pause;
    game.tournamentOver = c.over;
    gHudHeroAngler = c.angler ? &angler : nullptr;
    g_hudQuads.clear();
    root.liveWellWindow.draw();
    EXPECT_TRUE(g_hudQuads.empty());
  }
}

// P = 0.459 * 648 = 297.43: left = trunc(1152 - P) = 854, top =
// trunc(684 - P / 2) = 535.
TEST_F(TournamentPanelDrawTest, StandingsPanelInTheLowerRightCorner) {
  root.tourneyInfo.draw();
  ASSERT_FALSE(g_hudQuads.empty());
  EXPECT_FLOAT_EQ(g_hudQuads[0].left(), 854.0f);
  EXPECT_FLOAT_EQ(g_hudQuads[0].top(), 535.0f);
  EXPECT_NEAR(g_hudQuads[0].width(), 297.432f, 0.01f);
  EXPECT_NEAR(g_hudQuads[0].height(), 148.716f, 0.01f);

  const struct {
    int32_t kind;
    bool controls;
    bool dialog;
    bool shown;
  } cases[] = {{eLevelKind_Tournament, true, false, true},  {eLevelKind_Invitational, true, false, true},
               {eLevelKind_Career, true, false, false},     {eLevelKind_Tournament, false, false, false},
               {eLevelKind_Tournament, true, true, false}};
  for (const auto& c : cases) {
    game.kind = c.kind;
    game.controlsAllowed = c.controls;
    game.dialog = c.dialog;
    g_hudQuads.clear();
    root.tourneyInfo.draw();
    EXPECT_EQ(!g_hudQuads.empty(), c.shown) << c.kind;
  }
}
