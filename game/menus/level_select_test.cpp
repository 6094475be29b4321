// The level select and the challenge select driven as a player drives them:
// keys, clicks and a virtual pad, one input step per frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "career_content.h"
#include "core/levels_list.h"
#include "core/messages.h"
#include "core/mini_games.h"
#include "core/profile.h"
#include "front_end_content.h"
#include "menus/challenge_select.h"
#include "frontend/frontend_flags.h"
#include "menus/frontend_menus_test_support.h"
#include "menus/level_select.h"
#include "menus/main_menu_station.h"
#include "gamebase/game_base.h"
#include "ui/menu_input.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "script/script_assembler.h"
#include "sys/win32/window_events.h"

namespace {

// Five lakes (the fifth not in the picture table) and two invitationals.
const char kLevels[] =
    "level AMISTAD { name \"Lake Amistad\" filename AMISTAD.lvl tfilename AMISTAD_TOURNAMENT.lvl unlocked }\n"
    "level FORK { name \"Lake Fork\" filename FORK.lvl tfilename FORK_TOURNAMENT.lvl }\n"
    "level WYLIE { name \"Lake Wylie\" filename WYLIE.lvl tfilename WYLIE_TOURNAMENT.lvl }\n"
    "level TOHO { name \"Lake Toho\" filename LAKE_TOHO.lvl tfilename LAKE_TOHO_TOURNAMENT.lvl }\n"
    "level MYSTERY { name \"Mystery Pond\" filename MYSTERY.lvl tfilename MYSTERY_TOURNAMENT.lvl }\n"
    "level_inv CLASSIC { name \"Bass Classic\" filename AMISTAD_INVITATIONAL.lvl }\n"
    "level_inv OPEN { name \"Fork Open\" filename FORK_INVITATIONAL.lvl }\n";

// The main menu's message, as a player reads it.
class CMessageHooks : public CDoNothingMainMenuHooks {
 public:
  void showMessage(const char* text, int32_t slot) override {
    messages.push_back(text);
    slots.push_back(slot);
  }
  // A cleared slot's message is off the screen.
  void clearMessage(int32_t slot) override {
    for (size_t i = slots.size(); i-- > 0;) {
      if (slots[i] != slot) continue;
      slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
      messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::vector<std::string> messages;
  std::vector<int32_t> slots;
};

class LevelSelectTest : public CFrontEndMenusTest {
 protected:
  void SetUp() override {
    CFrontEndMenusTest::SetUp();
    setMainMenuHooks(&messageHooks);
    parseLevelsList(kLevels, sizeof(kLevels) - 1);
    PlayerProfile& profile = getStaticProfile();
    std::memset(profile.lakeFlags, 0, sizeof(profile.lakeFlags));
    std::memset(profile.invitationalUnlocked, 0, sizeof(profile.invitationalUnlocked));
    profile.lakeFlags[0][0] = 1;
    profile.lakeFlags[3][0] = 1;
    profile.invitationalUnlocked[1] = 1;
    g_nextLevelName[0] = '\0';
    hero = place(new CMenuHero(), "Hero");
  }
  void TearDown() override {
    setMainMenuHooks(nullptr);
    clearLevelsList();
    CFrontEndMenusTest::TearDown();
  }

  CMenuStation_LevelSelect* levelSelect() {
    auto* s = place(new CMenuStation_LevelSelect(), "LevelSelect");
    s->hCameraPoint = SEntityHandle(point("LevelSelectPoint"));
    auto* back = path("BackPath", s);  // any station will do as a target
    s->handles[0] = SEntityHandle(back);
    setUp(back);
    setUp(s);
    return s;
  }
  // Up to full fade-in (a third of a second at 3 per second).
  void fadeIn(CMenuActor* s) { frames(s, 25); }

  std::string nextLevel() const { return g_nextLevelName; }
  CMessageHooks messageHooks;
};

int32_t countQuadsOfColour(const std::vector<SMenuQuad>& quads, uint32_t colour) {
  int32_t n = 0;
  for (const SMenuQuad& q : quads) n += q.c0 == colour ? 1 : 0;
  return n;
}

TEST_F(LevelSelectTest, EachModeShowsItsCarouselHintAndUnlocksAndChainsOnOk) {
  struct SCase {
    const char* mode;
    uint8_t quick, invitational;
    const char* hint;
    int32_t rights;        // presses before OK
    const char* level;     // chained level ("" for none)
    int32_t chosenIndex;
    const char* message;   // what a locked entry says ("" for nothing)
  };
  const SCase cases[] = {
      {"career, first lake", 0, 0, "Career Mode", 0, "MAINMENU_KWD.lvl", 0, ""},
      {"career, locked second lake", 0, 0, "Career Mode", 1, "", 99,
       "Lake Fork is locked.@@nl@@Win the Lake Amistad tournament first."},
      {"career, fourth lake", 0, 0, "Career Mode", 3, "MAINMENU_KWD.lvl", 3, ""},
      {"quick, first lake", 1, 0, "Quick Fish", 0, "AMISTAD_quick.lvl", -1, ""},
      {"quick, locked third lake", 1, 0, "Quick Fish", 2, "", 99,
       "Lake Wylie is locked.@@nl@@Win the Lake Fork tournament first."},
      {"quick, fourth lake", 1, 0, "Quick Fish", 3, "LAKE_TOHO_quick.lvl", -1, ""},
      {"invitational, locked first", 0, 1, "Invitational", 0, "", 99,
       "Bass Classic is locked.@@nl@@Complete Career Mode first."},
      {"invitational, second", 0, 1, "Invitational", 1, "MAINMENU_KWD.lvl", 1, ""},
  };
  CMenuStation_LevelSelect* s = levelSelect();
  startAt(s);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mode);
    gQuickFishMode = c.quick;
    gInvitationalMode = c.invitational;
    gChosenLevelIndex = 99;
    g_nextLevelName[0] = '\0';
    messageHooks.messages.clear();
    messageHooks.slots.clear();
    s->deactivateStation();
    frames(s, 25);
    s->activateStation();
    EXPECT_EQ(hints.hint1Shown, 1);
    EXPECT_EQ(hints.hint1Text, c.hint);
    LevelSelectContainer* shown = c.invitational ? s->invitationalCarousel : s->careerCarousel;
    LevelSelectContainer* hidden = c.invitational ? s->careerCarousel : s->invitationalCarousel;
    EXPECT_EQ(shown->open, 1);
    EXPECT_EQ(hidden->open, 0);
    EXPECT_EQ(s->getRoot()->focused, shown);
    EXPECT_EQ(shown->carousel.index, 0);
    fadeIn(s);
    for (int32_t i = 0; i < c.rights; ++i) tap(s, kScancodeRight);
    EXPECT_EQ(shown->carousel.index, c.rights);
    tap(s, kScancodeReturn);
    EXPECT_EQ(nextLevel(), c.level);
    EXPECT_EQ(gChosenLevelIndex, c.chosenIndex);
    EXPECT_EQ(messageHooks.messages, c.message[0] != '\0' ? std::vector<std::string>{c.message}
                                                           : std::vector<std::string>{});
    if (c.message[0] != '\0') {
      // At the top: the front card's name and "Locked" fill the middle, the
      // mode the foot.
      EXPECT_EQ(messageHooks.slots, std::vector<int32_t>{eMessageSlotTopCenter});
    }
    // Leaving the cards takes their message with them.
    s->deactivateStation();
    EXPECT_TRUE(messageHooks.messages.empty());
    s->activateStation();
  }
  s->deactivateStation();
  EXPECT_EQ(hints.hint0Shown, 0);
  EXPECT_EQ(hints.hint1Shown, 0);
}

TEST_F(LevelSelectTest, PicturesComeFromTheLakeTableAndUnknownLakesShowTheLoadingScreen) {
  CMenuStation_LevelSelect* s = levelSelect();
  EXPECT_STREQ(s->lakePictures[0].name, "ui\\amistad360.tga");
  EXPECT_STREQ(s->lakePictures[1].name, "ui\\fork360.tga");
  EXPECT_STREQ(s->lakePictures[3].name, "ui\\toho360.tga");
  EXPECT_STREQ(s->lakePictures[4].name, "ui\\loadingscreen.tga");
  EXPECT_STREQ(s->invitationalPictures[0].name, "ui\\amistad360.tga");
  EXPECT_STREQ(s->invitationalPictures[1].name, "ui\\fork360.tga");
  EXPECT_EQ(s->careerCarousel->carousel.count, 5);
  EXPECT_EQ(s->invitationalCarousel->carousel.count, 2);
}

TEST_F(LevelSelectTest, RotationEasesFadeRisesAndInputWaitsForTheFadeIn) {
  CMenuStation_LevelSelect* s = levelSelect();
  startAt(s);
  ASSERT_TRUE(s->isActive());
  LevelSelectContainer* c = s->careerCarousel;
  // Right during the fade-in is not read.
  key(kScancodeRight, true);
  frame(s, 0.1f);
  EXPECT_NEAR(c->carousel.fade, 0.3f, 1e-5f);
  key(kScancodeRight, false);
  frames(s, 2, 0.1f);
  EXPECT_EQ(c->carousel.index, 0);
  frames(s, 2, 0.1f);
  EXPECT_FLOAT_EQ(c->carousel.fade, 1.0f);
  // One right: the rotation moves toward -1/5 by (target - rotation) * dt * 5.
  key(kScancodeRight, true);
  frame(s, 0.05f);
  EXPECT_EQ(c->carousel.index, 1);
  EXPECT_NEAR(c->carousel.rotation, -0.2f * 0.25f, 1e-6f);
  frame(s, 0.05f);
  EXPECT_NEAR(c->carousel.rotation, -0.05f + (-0.2f + 0.05f) * 0.25f, 1e-6f);
  key(kScancodeRight, false);
  frames(s, 2);
  // Deactivated, the fade falls at 3 per second.
  s->deactivateStation();
  frame(s, 0.1f);
  EXPECT_NEAR(c->carousel.fade, 0.7f, 1e-5f);
}

TEST_F(LevelSelectTest, IndexMinusOneFocusesTheFifthAndFiveRightsBringTheFirstBack) {
  CMenuStation_LevelSelect* s = levelSelect();
  startAt(s);
  fadeIn(s);
  LevelSelectContainer* c = s->careerCarousel;
  c->carousel.index = -1;
  frame(s);
  EXPECT_EQ(c->carousel.focused, c->lastChild);
  c->carousel.index = 0;
  for (int32_t i = 0; i < 5; ++i) tap(s, kScancodeRight);
  EXPECT_EQ(c->carousel.index, 5);
  frame(s);
  EXPECT_EQ(c->carousel.focused, c->firstChild);
  // The circle keeps turning the same way: toward -1 turn, not back to 0.
  frames(s, 120);
  EXPECT_NEAR(c->carousel.rotation, -1.0f, 1e-3f);
}

TEST_F(LevelSelectTest, ClicksInTheOuterFifthsTurnAndTheMiddleActsAsOk) {
  CMenuStation_LevelSelect* s = levelSelect();
  startAt(s);
  fadeIn(s);
  LevelSelectContainer* c = s->careerCarousel;
  click(s, 0.1f, 0.5f);
  EXPECT_EQ(c->carousel.index, -1);
  click(s, 0.9f, 0.5f);
  click(s, 0.95f, 0.5f);
  EXPECT_EQ(c->carousel.index, 1);
  EXPECT_EQ(nextLevel(), "");
  // The second lake is locked: a click in the middle is its OK and does
  // nothing; back on the first lake it chains.
  click(s, 0.5f, 0.5f);
  EXPECT_EQ(c->carousel.index, 1);
  EXPECT_EQ(nextLevel(), "");
  tap(s, kScancodeLeft);
  click(s, 0.5f, 0.5f);
  EXPECT_EQ(nextLevel(), "MAINMENU_KWD.lvl");
}

TEST_F(LevelSelectTest, CancelFliesBackAlongTheBackPath) {
  CMenuStation_LevelSelect* s = levelSelect();
  auto* mainMenu = place(new CMenuActor(), "MainMenu");
  mainMenu->hCameraPoint = SEntityHandle(point("MainMenuPoint"));
  setUp(mainMenu);
  auto* back = path("Back", mainMenu);
  setUp(back);
  s->handles[0] = SEntityHandle(back);
  setUp(s);
  startAt(s);
  fadeIn(s);
  tap(s, kScancodeEscape);
  EXPECT_TRUE(hero->isTravelling());
  EXPECT_EQ(hero->getCurrentStation(), mainMenu);
  EXPECT_FALSE(s->isActive());
}

TEST_F(LevelSelectTest, OnlyTheFrontItemAndItsNeighboursAreDrawnAndLockedIsBlack) {
  CMenuStation_LevelSelect* s = levelSelect();
  startAt(s);
  fadeIn(s);
  frames(s, 120);
  quads.clear();
  s->drawGizmo(nullptr, nullptr);
  // Pictures are white quads 0.57 x 16 by 0.28 x 16 at full fade.
  int32_t pictures = 0;
  for (const SMenuQuad& q : quads) {
    if (q.c0 == 0xFFFFFFFFu && std::fabs(q.w - 0.57f * 16.0f) < 1e-3f && std::fabs(q.h - 0.28f * 16.0f) < 1e-3f) {
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 3);
  // Front: "Lake Amistad" unlocked; neighbours "Lake Fork" and "Mystery
  // Pond" locked: two "Locked" texts of six glyphs in black.
  EXPECT_EQ(countQuadsOfColour(quads, 0xFF000000u), 12);
  EXPECT_EQ(countQuadsOfColour(quads, 0xFFD5D5D5u), 8);
}

// ------------------------------------------------------------ challenges

class ChallengeSelectTest : public LevelSelectTest {
 protected:
  CMenuStation_MiniGameSelect* challengeSelect() {
    auto* s = place(new CMenuStation_MiniGameSelect(), "Challenges");
    s->hCameraPoint = SEntityHandle(point("ChallengesPoint"));
    setUp(s);
    return s;
  }
};

TEST_F(ChallengeSelectTest, TenEntriesInOrderWithTheLakeLargeAndTheKindSmall) {
  CMenuStation_MiniGameSelect* s = challengeSelect();
  ASSERT_EQ(s->carousel->carousel.count, 10);
  const char* lakes[10] = {"Lake Amistad", "Lake Fork",     "Lake Guntersville", "Lake Ouachita",  "Lake Wylie",
                           "Lake Oneida",  "Lake Pickwick", "Table Rock Lake",   "Lake Champlain", "Lake Toho"};
  int32_t i = 0;
  for (CUIElement* e = s->carousel->firstChild; e != nullptr; e = e->nextSibling, ++i) {
    auto* item = static_cast<MiniGameSelectItem*>(e);
    EXPECT_STREQ(item->lake, lakes[i]);
    EXPECT_STREQ(item->kind, i < 5 || i == 8 ? "Bass Boat Challenge" : "Casting Contest");
    EXPECT_STREQ(item->level, challengeEntries()[i].level);
    EXPECT_STREQ(item->picture.name, challengeEntries()[i].picture);
  }
  startAt(s);
  EXPECT_EQ(hints.hint1Text, "Challenges");
  fadeIn(s);
  frames(s, 60);
  quads.clear();
  s->drawGizmo(nullptr, nullptr);
  // The front entry: its lake in 0xFFE5BE37 at 1.7, its kind in 0xFFD5D5D5
  // at 1.2 (glyph quads half a unit high per unit of scale).
  bool lakeLarge = false;
  bool kindSmall = false;
  for (const SMenuQuad& q : quads) {
    if (q.c0 == 0xFFE5BE37u && std::fabs(q.h - 0.5f * 1.7f) < 1e-3f) lakeLarge = true;
    if (q.c0 == 0xFFD5D5D5u && std::fabs(q.h - 0.5f * 1.2f) < 1e-3f) kindSmall = true;
  }
  EXPECT_TRUE(lakeLarge);
  EXPECT_TRUE(kindSmall);
}

TEST_F(ChallengeSelectTest, OkArmsBothMiniGamesAndChainsAndTenRightsWrap) {
  CMenuStation_MiniGameSelect* s = challengeSelect();
  startAt(s);
  fadeIn(s);
  for (int32_t i = 0; i < 10; ++i) tap(s, kScancodeRight);
  frame(s);
  EXPECT_EQ(s->carousel->carousel.focused, s->carousel->firstChild);
  for (int32_t i = 0; i < 9; ++i) tap(s, kScancodeRight);
  gBoatRaceObject.active = 0;
  gCastingChallengeObject.active = 0;
  gChosenLevelIndex = 4;
  tap(s, kScancodeReturn);
  EXPECT_EQ(nextLevel(), "LAKE_TOHO_CASTING.lvl");
  EXPECT_EQ(gChosenLevelIndex, -1);
  EXPECT_EQ(gBoatRaceObject.active, 1);
  EXPECT_EQ(gCastingChallengeObject.active, 1);
  EXPECT_STREQ(gBoatRaceObject.levelName, "LAKE_TOHO_CASTING.lvl");
  EXPECT_STREQ(gCastingChallengeObject.levelName, "LAKE_TOHO_CASTING.lvl");
  // Activation puts the first entry in front again.
  s->deactivateStation();
  s->activateStation();
  EXPECT_EQ(s->carousel->carousel.index, 0);
}

// With more than one player the select says, as it opens, how they take
// their turns; with one it says nothing.
TEST_F(ChallengeSelectTest, MoreThanOnePlayerAreToldHowTheyTakeTurns) {
  struct CShownMessages : public CDoNothingMainMenuHooks {
    void showMessage(const char* text, int32_t slot) override {
      shown.push_back(text);
      slots.push_back(slot);
    }
    std::vector<int32_t> slots;
    std::vector<std::string> shown;
  } hooks;
  setMainMenuHooks(&hooks);
  CMS_BMiniGameSelect* s = challengeSelect();
  const int32_t players = gBoatRaceObject.playerCount;
  for (int32_t count : {1, 2, 4}) {
    hooks.shown.clear();
    setMiniGamePlayerCount(count);
    s->deactivateStation();
    s->activateStation();
    if (count == 1) {
      EXPECT_TRUE(hooks.shown.empty());
    } else {
      ASSERT_EQ(hooks.shown.size(), 1u);
      // At the top, clear of the card and the select's title plate.
      EXPECT_EQ(hooks.slots[0], eMessageSlotTopCenter);
      EXPECT_EQ(hooks.shown[0].rfind(std::to_string(count) + " players take turns, Player 1 first", 0),
                0u)
          << hooks.shown[0];
    }
  }
  setMiniGamePlayerCount(players);
  setMainMenuHooks(nullptr);
}

}  // namespace

// The level quick fishing on each of the builder's lakes loads is one the
// builder writes: a quick level of the lake's name for every lake of the
// list, each with the lake's angler as its hero on the first lake's set.
TEST(QuickLakeContent, EveryLakesQuickLevelIsWhereTheSelectChains) {
  const struct {
    const char* file;
    const char* quick;
  } names[] = {{"AMISTAD.lvl", "AMISTAD_quick"}, {"FORK.LVL", "FORK_quick"}, {"WYLIE", "WYLIE_quick"}};
  for (const auto& n : names) EXPECT_EQ(quickLevelName(n.file), n.quick) << n.file;
  std::vector<std::string> quick;
  for (const SLakeLevel& level : lakeLevels()) {
    if (level.kind == ELakeLevelKind::Quick) quick.push_back(level.name);
  }
  std::vector<std::string> wanted;
  for (const SLevelsListBlock& block : careerLevelsList()) {
    if (!block.invitational) wanted.push_back(quickLevelName(block.filename));
  }
  EXPECT_EQ(quick, wanted);
  EXPECT_EQ(quick.front(), "AMISTAD_quick");
}
