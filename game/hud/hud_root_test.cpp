// The root's children and their order, input and update through the root,
// CHud's draw switch and menu hints, the reputation meter's countdown and
// the attraction meter's pulse, against a fake game and angler.

#include <gtest/gtest.h>

#include <string>

#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"

namespace {

class CCountingElement : public CHudElement {
 public:
  void processInput(float) override { ++inputs; }
  void update(float) override { ++updates; }
  int32_t inputs = 0;
  int32_t updates = 0;
};

class HudRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setHudGame(&game);
    gHudHeroAngler = &angler;
  }
  void TearDown() override {
    gHudHeroAngler = nullptr;
    setHudGame(nullptr);
  }
  CFakeHudGame game;
  CFakeHudAngler angler;
};

}  // namespace

TEST_F(HudRootTest, EighteenChildrenInOrderWithConstructorValues) {
  CHudRootElement root;
  EXPECT_EQ(root.aquariumInfo.enabled, 0);
  EXPECT_EQ(root.menuButtonHints.mode, 1);
  EXPECT_EQ(root.tourneyInfo.enabled, 1);
  EXPECT_EQ(root.giftCard.enabled, 0);
  EXPECT_FLOAT_EQ(root.giftCard.yDepthPercent, 5.0f);
  EXPECT_EQ(root.liveWell.window, &root.liveWellWindow);
  EXPECT_EQ(root.liveWellWindow.liveWell, &root.liveWell);
  EXPECT_EQ(root.state, eHudInactive);

  root.build();
  root.build();  // the list is filled once
  const CHudElement* expected[CHudRootElement::kChildCount] = {
      &root.lineTensionMeter, &root.dragAdjustment,  &root.windIndicator,       &root.liveWellWindow,
      &root.miniMapBoatRace,  &root.reputationMeter, &root.aquariumInfo,        &root.menuButtonHints,
      &root.fishStamina,      &root.boatSpeedometer, &root.tourneyInfo,         &root.giftCard,
      &root.lureStats,        &root.levelSelectionHints, &root.fishFinder,      &root.attractionMeter,
      &root.mouseCursor,      &root.garagePCArrow,
  };
  ASSERT_EQ(root.children.count(), CHudRootElement::kChildCount);
  for (int32_t i = 0; i < CHudRootElement::kChildCount; ++i) {
    EXPECT_EQ(root.children[i], expected[i]) << "child " << i + 1;
    EXPECT_EQ(root.children[i]->parent, &root);
    // build resets every child; the resets of the live-well panel, the fish
    // finder and the race map close them; the cursor's leaves its state.
    const CHudElement* child = root.children[i];
    const bool closed = child == &root.liveWellWindow || child == &root.fishFinder ||
                        child == &root.miniMapBoatRace || child == &root.mouseCursor;
    EXPECT_EQ(child->state, closed ? eHudInactive : eHudActive);
  }
}

TEST_F(HudRootTest, InputForEveryChildUpdateForEnabledOnes) {
  CHudRootElement root;
  root.build();
  CCountingElement spyUnderEnabled;
  CCountingElement spyUnderDisabled;
  root.lineTensionMeter.addChild(&spyUnderEnabled);
  root.garagePCArrow.addChild(&spyUnderDisabled);
  spyUnderEnabled.enabled = spyUnderDisabled.enabled = 1;
  root.garagePCArrow.enabled = 0;
  root.update(0.1f);
  EXPECT_EQ(spyUnderEnabled.inputs, 1);
  EXPECT_EQ(spyUnderEnabled.updates, 1);
  EXPECT_EQ(spyUnderDisabled.inputs, 1);
  EXPECT_EQ(spyUnderDisabled.updates, 0);
  // The root's own machine and channels stay as they are.
  EXPECT_EQ(root.state, eHudInactive);
}

TEST_F(HudRootTest, MenuButtonHints) {
  CHud hud;
  hud.setMenuButtonHint(0, true, 2, false, nullptr);
  EXPECT_EQ(hud.root.menuButtonHints.enabled, 1);
  EXPECT_EQ(hud.root.menuButtonHints.value, 2);
  EXPECT_EQ(hud.root.menuButtonHints.mode, 0);
  hud.setMenuButtonHint(1, true, 0, false, "Quick Fish");
  EXPECT_STREQ(hud.root.levelSelectionHints.text, "Quick Fish");
  hud.setMenuButtonHint(1, false, 0, false, nullptr);  // keeps the previous text
  EXPECT_STREQ(hud.root.levelSelectionHints.text, "Quick Fish");
  EXPECT_EQ(hud.root.levelSelectionHints.enabled, 0);
  const std::string longText(300, 'h');
  hud.setMenuButtonHint(1, true, 0, false, longText.c_str());
  EXPECT_EQ(std::string(hud.root.levelSelectionHints.text).size(), 255u);
  hud.setMenuButtonHint(2, true, 7, true, "x");  // ignored
  EXPECT_EQ(hud.root.menuButtonHints.value, 2);
}

TEST_F(HudRootTest, ReputationCountdownPausesUnderADialog) {
  HUDReputationMeter meter;
  meter.reset();
  ASSERT_EQ(meter.state, eHudActive);
  EXPECT_FLOAT_EQ(meter.getOpacity(), 1.0f);
  meter.update(11.5f);
  EXPECT_FLOAT_EQ(meter.displayTime, 0.5f);
  EXPECT_EQ(meter.points, 20);
  EXPECT_EQ(meter.threshold, 50);
  game.dialog = true;
  meter.update(5.0f);
  EXPECT_FLOAT_EQ(meter.displayTime, 0.5f);
  EXPECT_EQ(meter.state, eHudActive);
  game.dialog = false;
  meter.update(0.6f);
  EXPECT_EQ(meter.state, eHudDeactivating);
  EXPECT_EQ(meter.showOnLevelStart, 0);
  EXPECT_EQ(meter.showRequested, 0);
  // The fade started inside that update and ran 0.6 of its second.
  meter.update(0.5f);
  EXPECT_NEAR(meter.getOpacity(), 0.4f, 1e-6f);
  EXPECT_EQ(meter.state, eHudDeactivating);
  meter.update(0.5f);
  EXPECT_EQ(meter.state, eHudInactive);
  EXPECT_FLOAT_EQ(meter.getOpacity(), 0.0f);
  EXPECT_FLOAT_EQ(meter.displayTime, 12.0f);
  meter.update(20.0f);  // hidden: nothing counts
  EXPECT_EQ(meter.state, eHudInactive);

  meter.requestShow();
  EXPECT_EQ(meter.state, eHudActivating);
  // A landed fish's fade-in runs its second on the game's frames, a quarter
  // shown after a quarter of them, whole and active once it has run.
  for (int32_t frame = 0; frame < 9; ++frame) meter.update(1.0f / 32.0f);
  EXPECT_NEAR(meter.getOpacity(), 0.25f, 1e-5f);
  for (int32_t frame = 9; frame < 34; ++frame) meter.update(1.0f / 32.0f);
  EXPECT_EQ(meter.state, eHudActive);
  EXPECT_FLOAT_EQ(meter.getOpacity(), 1.0f);
  meter.release();
  EXPECT_EQ(meter.showOnLevelStart, 1);

  game.kind = 1;  // not a career lake: no countdown, no career read
  game.careerPoints = 40;
  HUDReputationMeter quick;
  quick.reset();
  quick.update(13.0f);
  EXPECT_EQ(quick.state, eHudActive);
  EXPECT_EQ(quick.points, 0);
}

TEST_F(HudRootTest, AttractionPulseBouncesBetweenItsBounds) {
  HUDAttractionMeter meter;
  meter.reset();
  angler.state = 7;
  angler.attraction = 0.5f;
  // amplitude 0.5 x 0.06 = 0.03; a step of 0.5 x 0.25 x 0.1 = 0.0125
  meter.update(0.1f);
  EXPECT_NEAR(meter.pulseOffset, 0.0125f, 1e-6f);
  meter.update(0.1f);
  meter.update(0.1f);  // clamped at 0.03: the direction turns
  EXPECT_NEAR(meter.pulseOffset, 0.03f, 1e-6f);
  EXPECT_FLOAT_EQ(meter.pulseSpeed, -0.25f);
  meter.update(0.1f);
  EXPECT_NEAR(meter.pulseOffset, 0.0175f, 1e-6f);
  angler.state = 8;  // frozen outside the retrieve
  meter.update(1.0f);
  EXPECT_NEAR(meter.pulseOffset, 0.0175f, 1e-6f);
  angler.state = 7;
  angler.attraction = 0.0f;  // no rate, but the bound shrinks to 0.05 x 0.06
  meter.update(1.0f);
  EXPECT_NEAR(meter.pulseOffset, 0.003f, 1e-6f);
  meter.update(1.0f);
  EXPECT_NEAR(meter.pulseOffset, 0.003f, 1e-6f);
  meter.reset();
  EXPECT_FLOAT_EQ(meter.pulseOffset, 0.0f);
  EXPECT_FLOAT_EQ(meter.pulseSpeed, 0.25f);
}

namespace {
class HudDrawSwitchTest : public CHudDrawTest {};
}  // namespace

TEST_F(HudDrawSwitchTest, DisabledHudDrawsNothingAndClearsNoDepth) {
  CHud hud;
  hud.build();
  hud.reset();
  String error;
  ASSERT_TRUE(hud.loadResources(&error, 0));
  angler.state = 8;
  hud.draw();
  EXPECT_TRUE(g_hudQuads.empty());
  EXPECT_TRUE(g_hudClears.empty());
  hud.enabled = 1;
  hud.draw();
  EXPECT_EQ(g_hudClears.size(), 1u);
  EXPECT_FALSE(g_hudQuads.empty());
}

TEST_F(HudRootTest, GameHooksReachTheOneHud) {
  installHudHooks();
  gHud->enabled = 0;
  hudHookSetEnabled(true);
  EXPECT_EQ(gHud->enabled, 1);
  hudHookBuild();
  EXPECT_EQ(gHud->root.children.count(), CHudRootElement::kChildCount);
  gHud->root.reputationMeter.showOnLevelStart = 0;
  hudHookRelease();
  EXPECT_EQ(gHud->root.reputationMeter.showOnLevelStart, 1);
  EXPECT_EQ(gHudHeroAngler, nullptr);  // the level's angler went with it
  gHud->root.reputationMeter.deactivate(0.0f);
  hudHookReset();
  EXPECT_EQ(gHud->root.reputationMeter.state, eHudActive);
  hudHookSetEnabled(false);
  EXPECT_EQ(gHud->enabled, 0);
  hudHookSetMenuButtonHint(0, true, 2, false, nullptr);
  EXPECT_EQ(gHud->root.menuButtonHints.enabled, 1);
  EXPECT_EQ(gHud->root.menuButtonHints.value, 2);
  EXPECT_EQ(gHud->root.menuButtonHints.mode, 0);
  hudHookSetMenuButtonHint(1, true, 0, false, "Press A");
  EXPECT_EQ(gHud->root.levelSelectionHints.enabled, 1);
  EXPECT_STREQ(gHud->root.levelSelectionHints.text, "Press A");
  // A fish landed on a career lake shows the reputation meter again.
  gHud->root.reputationMeter.deactivate(0.0f);
  gHud->root.reputationMeter.showRequested = 0;
  hudHookShowReputationMeter();
  EXPECT_EQ(gHud->root.reputationMeter.showRequested, 1);
  EXPECT_EQ(gHud->root.reputationMeter.state, eHudActivating);
  setHudHooks({});
  hudHookSetEnabled(true);  // without hooks nothing happens
  EXPECT_EQ(gHud->enabled, 0);
}

namespace {

// The script's setupBoatRace reaches the race map through the game's seam
// once the HUD's hooks are installed.
TEST(HudSeams, SetupBoatRaceActivatesTheRaceMap) {
  CFakeHudGame game;
  game.kind = 4;  // RACE
  setHudGame(&game);
  installHudHooks();
  gHud->build();
  gHud->reset();
  HUDMiniMapBoatRace& map = gHud->root.miniMapBoatRace;
  ASSERT_EQ(map.enabled, 1);
  ASSERT_EQ(map.state, eHudInactive);
  gameSeams().raceMiniMap->show(0.5f);
  EXPECT_EQ(map.state, eHudActivating);
  EXPECT_FLOAT_EQ(map.stateDuration, 0.5f);
  gHud->root.giftCard.enabled = 0;
  gHud->setGiftCardDepth(50.0f);
  EXPECT_FLOAT_EQ(gHud->root.giftCard.yDepthPercent, 50.0f);
  setGameSeams(standInGameSeams());
  setHudHooks(SHudHooks{});
  setHudGame(nullptr);
}

// A tournament's beginTournament names the fish classes that count; the
// catch asks the live well, names compared without regard to case.
TEST(HudSeams, TheLiveWellCountsTheTournamentsFishClasses) {
  installHudHooks();
  const char* const allowed[] = {"CLargemouthBass", "CSpottedBass"};
  gameSeams().liveWell->setAllowedFishClasses(allowed, 2);
  EXPECT_EQ(gHud->root.liveWell.allowedFishClasses.count(), 2);
  EXPECT_TRUE(gameSeams().liveWell->isFishClassAllowed("clargemouthbass"));
  EXPECT_TRUE(gameSeams().liveWell->isFishClassAllowed("CSpottedBass"));
  EXPECT_FALSE(gameSeams().liveWell->isFishClassAllowed("CBluegill"));
  gameSeams().liveWell->setAllowedFishClasses(nullptr, 0);
  EXPECT_FALSE(gameSeams().liveWell->isFishClassAllowed("CLargemouthBass"));
  setGameSeams(standInGameSeams());
  setHudHooks(SHudHooks{});
}

}  // namespace
