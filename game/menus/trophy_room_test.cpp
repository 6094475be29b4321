// The aquarium stations and the trophy-room nodes, driven as a player
// drives them: keys, clicks and a virtual pad, one input step per frame.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/game_view.h"
#include "menus/aquarium_station.h"
#include "frontend/frontend_flags.h"
#include "menus/frontend_menus_test_support.h"
#include "frontend/indicator_arrow.h"
#include "menus/trophy_room.h"
#include "gamebase/game_base.h"
#include "hud/hud.h"
#include "entity/startup_registrations.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "sys/win32/window_events.h"
#include "ui/menu_input.h"

namespace {

// ------------------------------------------------------------ aquarium

class AquariumTest : public CFrontEndMenusTest {
 protected:
  // The two HUD switches start opposite to what an active tank sets, hints on and info off, so a
  // test can see activation change them.
  void SetUp() override {
    CFrontEndMenusTest::SetUp();
    hero = place(new CMenuHero(), "Hero");
    g_nextLevelName[0] = '\0';
    gHud->root.menuButtonHints.enabled = 1;
    gHud->root.aquariumInfo.enabled = 0;
  }
  // The tank comes back without its set-up, so a test can fill its handles first.
  CMenuStation_Aquarium* aquarium(const char* name) {
    auto* s = place(new CMenuStation_Aquarium(), name);
    s->hCameraPoint = SEntityHandle(point((std::string(name) + "Point").c_str()));
    return s;
  }
};

// Return and Escape go down in the same frame and both have to act: the hero is already bound for
// the second tank while the return to the front end is requested as well.
TEST_F(AquariumTest, EnterMovesOnAlongNextAndEscapeLeavesBothInOneFrame) {
  CMenuStation_Aquarium* first = aquarium("Tank1");
  CMenuStation_Aquarium* second = aquarium("Tank2");
  setUp(second);
  CMenuCameraPath* next = path("ToTank2", second);
  setUp(next);
  first->handles[0] = SEntityHandle(next);
  setUp(first);
  startAt(first);
  EXPECT_EQ(gHud->root.aquariumInfo.enabled, 1);
  EXPECT_EQ(gHud->root.aquariumInfo.mode, 0);
  EXPECT_EQ(gHud->root.menuButtonHints.enabled, 0);
  key(kScancodeReturn, true);
  key(kScancodeEscape, true);
  frame(first);
  EXPECT_TRUE(hero->isTravelling());
  EXPECT_EQ(hero->getCurrentStation(), second);
  // The hints that the tank switched off are back on after it is left, and the info mode has gone
  // from 0 to 1.
  EXPECT_EQ(gHud->root.menuButtonHints.enabled, 1);
  EXPECT_EQ(gHud->root.aquariumInfo.mode, 1);
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
}

// The tank's next handle stays empty, so Return has nowhere to send the hero and the first two
// frames must change nothing.
TEST_F(AquariumTest, BackspaceLeavesOnlyWithoutEscapeAndAnEmptyNextIgnoresOk) {
  CMenuStation_Aquarium* tank = aquarium("Tank");
  setUp(tank);
  startAt(tank);
  key(kScancodeReturn, true);
  frame(tank);
  key(kScancodeReturn, false);
  frame(tank);
  EXPECT_FALSE(hero->isTravelling());
  EXPECT_EQ(gReturnToFrontEnd, 0);
  // Escape and Backspace together: Backspace is not read and stays pending.
  key(kScancodeEscape, true);
  key(kScancodeBackspace, true);
  frame(tank);
  EXPECT_EQ(gReturnToFrontEnd, 1);
  // An entry still at 1 shows that Backspace was not read while Escape was handled.
  EXPECT_EQ(g_keyStates[kMenuKeyBackspace], 1);
  // The results of the first leaving are cleared, so the next frame has to produce them again from
  // the Backspace still pending.
  gReturnToFrontEnd = 0;
  g_nextLevelName[0] = '\0';
  frame(tank);
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
}

TEST_F(AquariumTest, ThePadsCancelLeavesAndOutdoorsTheHeroStandsAtItsReturnStation) {
  startPad();
  CMenuStation_Aquarium* tank = aquarium("Tank");
  setUp(tank);
  startAt(tank);
  pad->setPadButton(CVirtualJoystick::ePad_B, true);
  frame(tank);
  pad->setPadButton(CVirtualJoystick::ePad_B, false);
  frame(tank);
  // An assertion that ends the test, because the outdoor half starts from this request.
  ASSERT_EQ(gReturnToFrontEnd, 1);
  // The outdoor level: its hero consumes the request and cuts to the return
  // station without a flight.
  auto* outdoorHero = place(new CMenuHero(), "OutdoorHero");
  auto* mainMenu = place(new CMenuActor(), "MainMenu");
  mainMenu->hCameraPoint = SEntityHandle(point("MainMenuPoint"));
  setUp(mainMenu);
  auto* intro = path("Intro", mainMenu);
  setUp(intro);
  outdoorHero->hInitialPath = SEntityHandle(intro);
  outdoorHero->hCameraTarget2 = SEntityHandle(mainMenu);
  setUp(outdoorHero);
  outdoorHero->activate();
  // The intro path and hCameraTarget2 both lead to mainMenu, so the station alone would not tell a
  // cut from a flight; this check does.
  EXPECT_FALSE(outdoorHero->isTravelling());
  EXPECT_EQ(outdoorHero->getCurrentStation(), mainMenu);
  EXPECT_TRUE(mainMenu->isActive());
  EXPECT_EQ(gReturnToFrontEnd, 0);
}

// ------------------------------------------------------------ trophy room

// An arrow without its model: everything else as the real one.
class CFixtureArrow : public CIndicatorDownArrow {
 public:
  // Goes straight to CActor's set-up and so leaves out the one of CIndicatorDownArrow.
  bool setup(String& error, CStrList* warnings) override { return CActor::setup(error, warnings); }
};
CEntity* makeFixtureArrow() { return new CFixtureArrow(); }

// Keyed by prop address. The map outlives each test while the props belong to one, so the fixture
// empties it before and after.
std::map<CActorBase*, STrophyFishRecord> g_records;
bool readFixtureRecord(CActorBase* prop, STrophyFishRecord& out) {
  auto it = g_records.find(prop);
  // A prop without an entry stands for no fish, which the node shows as an empty caption.
  if (it == g_records.end()) return false;
  out = it->second;
  return true;
}

class TrophyRoomTest : public CFrontEndMenusTest {
 protected:
  // The fixture arrow has to be registered before any node is set up, since the node's set-up
  // spawns its arrow by class name.
  void SetUp() override {
    CFrontEndMenusTest::SetUp();
    CIndicatorDownArrow::registerClass();
    setStartupEntityClassFactory(CIndicatorDownArrow::s_classType, makeFixtureArrow);
    setTrophyRecordReader(readFixtureRecord);
    g_records.clear();
    hero = place(new CMenuHero(), "Hero");
    parent = station("Parent");
    leftNode = station("LeftNode");
    rightNode = station("RightNode");
  }
  void TearDown() override {
    // The reader is a global of the trophy room, so it is taken out again for tests that do not
    // use this fixture.
    setTrophyRecordReader(nullptr);
    g_records.clear();
    CFrontEndMenusTest::TearDown();
  }
  // Neighbours and parent are plain menu actors, set up at once because they serve only as targets
  // of the node's paths.
  CMenuActor* station(const char* name) {
    auto* s = place(new CMenuActor(), name);
    s->hCameraPoint = SEntityHandle(point((std::string(name) + "Point").c_str()));
    setUp(s);
    return s;
  }
  // A node with `trophies` pairs (close-up paths of `keys` keys), props at
  // x = 10 * i, and paths to its neighbours and parent.
  CMenuStation_TrophyRoomNode* node(int32_t trophies, int32_t keys = 2) {
    auto* n = place(new CMenuStation_TrophyRoomNode(), "Node");
    n->hCameraPoint = SEntityHandle(point("NodePoint"));
    // Handles 0, 1 and 2 are the left, right and parent links in the order the node reads them.
    n->handles[0] = SEntityHandle(setUpPath("ToLeft", leftNode));
    n->handles[1] = SEntityHandle(setUpPath("ToRight", rightNode));
    n->handles[2] = SEntityHandle(setUpPath("ToParent", parent));
    for (int32_t i = 0; i < trophies; ++i) {
      auto* closeUp = place(new CCameraPathActor(), ("CloseUp" + std::to_string(i)).c_str());
      closeUp->setKeyCount(keys);
      for (int32_t k = 0; k < keys; ++k) closeUp->getKey(k)->duration = 1.0f;
      setUp(closeUp);
      // The height of 2 matters to the arrow test, which expects the arrow 6 above it.
      auto* prop = place(new CMenuCameraPoint(), ("Trophy" + std::to_string(i)).c_str(), CVector(10.0f * i, 2, 0));
      // Trophy 2 fills handles 7 and 8, in step with the node's own pair layout.
      n->handles[3 + 2 * i] = SEntityHandle(closeUp);
      n->handles[4 + 2 * i] = SEntityHandle(prop);
      props.push_back(prop);
      closeUps.push_back(closeUp);
    }
    // Returned without set-up: the node builds its pair lists from the handles there, so a test
    // that removes a handle has to do it first.
    return n;
  }
  CMenuCameraPath* setUpPath(const char* name, CMenuActor* target) {
    CMenuCameraPath* p = path(name, target);
    setUp(p);
    return p;
  }
  // Slot 7 is the node's kCaptionSlot; an empty text means that no caption is shown.
  const char* caption() const { return cgame->messageSlots[7].text; }

  CMenuActor* parent = nullptr;
  CMenuActor* leftNode = nullptr;
  CMenuActor* rightNode = nullptr;
  std::vector<CActorBase*> props;
  std::vector<CCameraPathActor*> closeUps;
};

// The first half checks the text alone, without a node; the second follows one caption from the
// record to the message slot and away again.
TEST_F(TrophyRoomTest, TheCaptionOfALegendaryFishAndNamesOutsideTheTables) {
  EXPECT_EQ(formatTrophyCaption({2, 11.26f, true, 2}), "Large Mouth Bass (Legendary) - 11.3lbs@@nl@@Caught in LAKE FORK");
  EXPECT_EQ(formatTrophyCaption({11, 3.04f, false, 0}), "Trout - 3.0lbs@@nl@@Caught in LAKE AMISTAD");
  // Lake -1, and below it species 40 and lake 11, have no name, yet the rest of the caption keeps
  // its shape.
  EXPECT_EQ(formatTrophyCaption({13, 1.0f, false, -1}), "None - 1.0lbs@@nl@@Caught in ");
  EXPECT_EQ(formatTrophyCaption({40, 1.0f, false, 11}), " - 1.0lbs@@nl@@Caught in ");
  // An empty pedestal names the fish it waits for.
  EXPECT_EQ(formatTrophyCaption({6, 0.0f, false, -1, false}),
            "Kentucky Spotted Bass - none caught yet@@nl@@Land one to mount it here");
  EXPECT_EQ(formatTrophyCaption({5, 7.0f, true, 3, false}),
            "Small Mouth Bass (Legendary) - none caught yet@@nl@@Land a legendary one to mount it here");

  CMenuStation_TrophyRoomNode* n = node(8);
  // Only the seventh trophy has a record, so activation at trophy 0 must leave the caption empty.
  g_records[props[6]] = {2, 11.26f, true, 2};
  setUp(n);
  startAt(n);
  EXPECT_STREQ(caption(), "");
  // Setting the index by hand changes nothing on screen; the call after it refreshes the caption.
  n->current = 6;
  n->showTrophyInfo();
  EXPECT_STREQ(caption(), "Large Mouth Bass (Legendary) - 11.3lbs@@nl@@Caught in LAKE FORK");
  EXPECT_FLOAT_EQ(cgame->messageSlots[7].x, -1.0f);
  EXPECT_FLOAT_EQ(cgame->messageSlots[7].y, 33.0f);
  // The node asks for 1.0e8, and the lower bound leaves room for time already counted off.
  EXPECT_GT(cgame->messageSlots[7].remaining, 1.0e7f);
  n->deactivateStation();
  EXPECT_STREQ(caption(), "");
}

TEST_F(TrophyRoomTest, LeftFromTheFirstSelectsTheLastAndTheArrowFollows) {
  CMenuStation_TrophyRoomNode* n = node(3);
  // Only the last trophy has a record, so a caption proves that left wrapped from 0 to 2.
  g_records[props[2]] = {3, 20.0f, false, 10};
  setUp(n);
  CIndicatorDownArrow* arrow = n->getIndicator();
  ASSERT_NE(arrow, nullptr);
  EXPECT_NEAR(arrow->getPosition().y, 8.0f, 1e-5f);
  // Bit 0x1 is read here as the flag that lists an actor for drawing: clear on the node itself,
  // set on the arrow once the node is active.
  EXPECT_EQ(n->getFlags() & 0x1u, 0u);
  startAt(n);
  EXPECT_NE(arrow->getFlags() & 0x1u, 0u);
  tap(n, kScancodeLeft);
  EXPECT_EQ(n->current, 2);
  // The third prop stands at x = 10 * 2 = 20.
  EXPECT_NEAR(arrow->getPosition().x, 20.0f, 1e-4f);
  EXPECT_STREQ(caption(), "Muskie - 20.0lbs@@nl@@Caught in LAKE WYLIE");
  tap(n, kScancodeRight);
  EXPECT_EQ(n->current, 0);
  // Trophy 0 has no record, so the caption of trophy 2 has to be gone and not merely left
  // unreplaced.
  EXPECT_STREQ(caption(), "");
}

// Follows one close-up in and out, checking at each end the view's path and speed, the HUD mode
// and the arrow.
TEST_F(TrophyRoomTest, UpAndDownOnlyOnTwoKeyPaths) {
  CMenuStation_TrophyRoomNode* n = node(2);
  setUp(n);
  startAt(n);
  CIndicatorDownArrow* arrow = n->getIndicator();
  tap(n, kScancodeDown);
  EXPECT_FALSE(n->viewing) << "down while browsing does nothing";
  tap(n, kScancodeUp);
  ASSERT_TRUE(n->viewing);
  // The selection is still 0, so the view must have been given the first pair's path.
  EXPECT_EQ(g_gameViews[0].pathActor, closeUps[0]);
  EXPECT_FLOAT_EQ(g_gameViews[0].pathSpeed, 1.0f);
  EXPECT_FLOAT_EQ(g_gameViews[0].pathTime, 0.0f);
  EXPECT_EQ(gHud->root.aquariumInfo.mode, 2);
  EXPECT_EQ(arrow->getFlags() & 0x1u, 0u);
  // While viewing, the node reads down and returns before its other keys, so neither tap may move
  // the selection or end the close-up.
  tap(n, kScancodeUp);
  tap(n, kScancodeLeft);
  EXPECT_TRUE(n->viewing) << "up and left while viewing do nothing";
  EXPECT_EQ(n->current, 0);
  tap(n, kScancodeDown);
  EXPECT_FALSE(n->viewing);
  EXPECT_FLOAT_EQ(g_gameViews[0].pathSpeed, -1.0f);
  EXPECT_FLOAT_EQ(g_gameViews[0].pathTime, closeUps[0]->getKey(0)->startTime);
  EXPECT_EQ(gHud->root.aquariumInfo.mode, 1);
  EXPECT_NE(arrow->getFlags() & 0x1u, 0u);
}

// The only difference from a path that can be flown is the third key, which makes the node refuse
// it and stay in browsing.
TEST_F(TrophyRoomTest, APathOfThreeKeysCannotBeEntered) {
  CMenuStation_TrophyRoomNode* n = node(1, 3);
  setUp(n);
  startAt(n);
  tap(n, kScancodeUp);
  EXPECT_FALSE(n->viewing);
}

// Each way out of a node runs as one row of a table, and the row's target picks the station where
// the hero must arrive.
TEST_F(TrophyRoomTest, PageKeysBumpersMouseEdgesAndCancelLeave) {
  struct SCase {
    const char* what;
    int32_t scancode;                 // 0: none
    // Read only when the row has neither a key nor a click; in the other rows ePad_A merely fills
    // the place.
    CVirtualJoystick::EPadButton padButton;
    float clickX;                     // below 0: none
    int32_t target;                   // 0 left, 1 right, 2 parent
  };
  const SCase cases[] = {
      {"Page Down", kScancodePageDown, CVirtualJoystick::ePad_A, -1.0f, 1},
      {"Page Up", kScancodePageUp, CVirtualJoystick::ePad_A, -1.0f, 0},
      {"right bumper", 0, CVirtualJoystick::ePad_RightShoulder, -1.0f, 1},
      {"left bumper", 0, CVirtualJoystick::ePad_LeftShoulder, -1.0f, 0},
      {"click at the right edge", 0, CVirtualJoystick::ePad_A, 0.9f, 1},
      {"click at the left edge", 0, CVirtualJoystick::ePad_A, 0.1f, 0},
      {"Escape", kScancodeEscape, CVirtualJoystick::ePad_A, -1.0f, 2},
      {"the pad's cancel", 0, CVirtualJoystick::ePad_B, -1.0f, 2},
  };
  startPad();
  CMenuStation_TrophyRoomNode* n = node(2);
  setUp(n);
  // The order has to match the numbers in the target column: 0 left, 1 right, 2 parent.
  CMenuActor* targets[3] = {leftNode, rightNode, parent};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row sent the hero away, so each row puts it back at the node first.
    startAt(n);
    ASSERT_EQ(hero->getCurrentStation(), n);
    if (c.scancode != 0) {
      tap(n, c.scancode);
    } else if (c.clickX >= 0.0f) {
      click(n, c.clickX, 0.5f);
    } else {
      pad->setPadButton(c.padButton, true);
      frame(n);
      // The button is let go and two frames pass, so that the press does not carry over into the
      // next row.
      pad->setPadButton(c.padButton, false);
      frames(n, 2);
    }
    EXPECT_EQ(hero->getCurrentStation(), targets[c.target]);
    EXPECT_FALSE(n->isActive());
    frames(n, 120);  // the flight ends
  }
}

TEST_F(TrophyRoomTest, PressesCountOnlyWhileTheMenuLatchIsClear) {
  CMenuStation_TrophyRoomNode* n = node(2);
  setUp(n);
  startAt(n);
  // The latch is set before the key goes down, so the node must use up the press without acting on
  // it.
  g_menuLatch = 1;
  key(kScancodePageDown, true);
  waitWhilePaused();
  // The node's own input only (a latch-clearing query would run otherwise).
  n->handleInput(nullptr);
  EXPECT_EQ(hero->getCurrentStation(), n);
  // Page Down is 337, and its folded entry is 337 & 127 = 81. It reads 0 because the node takes
  // the key before it looks at the latch.
  EXPECT_EQ(g_keyStates[337 & 127], 0) << "the press is used up";
  // Key and latch are global, so both are put back for the tests that follow.
  key(kScancodePageDown, false);
  g_menuLatch = 0;
}

// The links to the neighbours and the parent are filled in, yet the node returns before reading
// them because it has no close-up path at all.
TEST_F(TrophyRoomTest, ANodeWithoutPairsIgnoresAllInput) {
  CMenuStation_TrophyRoomNode* empty = node(0);
  setUp(empty);
  startAt(empty);
  tap(empty, kScancodeEscape);
  tap(empty, kScancodePageDown);
  EXPECT_EQ(hero->getCurrentStation(), empty);
  EXPECT_EQ(empty->getIndicator(), nullptr);
}

TEST_F(TrophyRoomTest, APairWithoutItsPropIsNeverSelected) {
  CMenuStation_TrophyRoomNode* n = node(3);
  // Index 4 + 2 * 1 = 6 is the prop of the second pair; its path in handle 5 stays.
  n->handles[4 + 2 * 1] = SEntityHandle();  // the second trophy's prop is gone
  g_records[props[2]] = {0, 1.5f, false, 0};
  setUp(n);
  // One missing prop is enough to leave the node without an arrow, even though two pairs are
  // complete.
  EXPECT_EQ(n->getIndicator(), nullptr);
  // The path without a prop still counts here, while props and the pairs hold only two entries.
  EXPECT_EQ(n->paths.size(), 3u);
  EXPECT_EQ(n->props.size(), 2u);
  EXPECT_EQ(n->pairCount(), 2);
  startAt(n);
  tap(n, kScancodeRight);
  // Index 1 now means the third trophy, because the incomplete pair is not in the list; the
  // caption below confirms it.
  EXPECT_EQ(n->current, 1);
  EXPECT_STREQ(caption(), "Black Crappie - 1.5lbs@@nl@@Caught in LAKE AMISTAD");
  tap(n, kScancodeRight);
  // With two pairs left, right from 1 wraps to 0.
  EXPECT_EQ(n->current, 0);
}

}  // namespace
