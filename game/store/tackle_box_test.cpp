// The tackle box in the pause menu's tree, driven as a player drives it:
// which entries become cards, the navigation and each cancel's focus, the
// reel check, won and used-up lures, and the rod preview.

#include "store/tackle_box.h"

#include <gtest/gtest.h>

#include "core/game_seams.h"
#include "core/menu_ui_hooks.h"
#include "store/store_test_support.h"
#include "gamebase/game_test_support.h"
#include "ui/pause_window.h"

namespace {

using store_test::CStoreTest;

constexpr int32_t kEnter = kScancodeReturn;
constexpr int32_t kEscape = kScancodeEscape;
constexpr int32_t kDown = 81;  // SDL_SCANCODE_DOWN
constexpr int32_t kRight = kScancodeRight;
constexpr int32_t kKeyboardI = 12;  // SDL_SCANCODE_I

// A character that plays for player 0, so the game reads its menu keys.
class CPlayerHero : public CTestCharacter {
 public:
  int32_t getPlayerIndex() override { return 0; }
};

class TackleBoxTest : public CStoreTest {
 protected:
  void SetUp() override {
    CStoreTest::SetUp();
    CTackleBox::lastSeen = CTackleBox::eLastNeither;
  }
  void TearDown() override {
    g_inGameMenu.release();
    g_inGameMenu = InGameMenu();
    setInGameTackleBoxHooks(SInGameTackleBoxHooks());
    CStoreTest::TearDown();
  }

  // The pause menu's tree built by its own setup with the tackle box in it.
  void build() {
    installTackleBoxInPauseMenu();
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_inGameMenu.setup(error, warnings)) << error.c_str();
    ASSERT_NE(g_tackleBox.tackleBoxWindow, nullptr);
  }

  // One frame of the game's menu step, then the menu drawn.
  void menuFrame(SControlMap* map = nullptr) {
    step();
    g_inGameMenu.update(1.0f / 60.0f);
    g_inGameMenu.processInput(map);
    if (g_inGameMenu.isOpen != 0) g_inGameMenu.root->draw(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void menuFrames(int n) {
    for (int i = 0; i < n; ++i) menuFrame();
  }
  void press(int32_t scancode) {
    key(scancode, true);
    menuFrame();
    key(scancode, false);
    menuFrames(2);
  }
  static std::vector<std::string> cardNames(const CommonInventoryCarousel* carousel) {
    std::vector<std::string> names;
    for (int32_t i = 0; carousel->cardAt(i) != nullptr; ++i) names.push_back(carousel->cardAt(i)->item->name);
    return names;
  }
  using Names = std::vector<std::string>;
};

TEST(TackleBoxFilter, OwnedQuantityThatMakesACard) {
  const struct {
    int32_t category;
    int32_t quantity;
    bool card;
  } cases[] = {{0, -1, true}, {0, 0, false}, {0, -2, false}, {0, 1, true}, {0, 3, true},
               {1, -1, false}, {2, -1, false}, {3, -1, false}, {1, 0, false}, {2, 1, true}, {3, 2, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(tackleBoxTakesQuantity(c.category, c.quantity), c.card) << c.category << " " << c.quantity;
  }
}

// The fixture's owned entries become cards in catalogue order: an
// unlimited lure yes, an unowned one no, a lure of class 12 nowhere, an
// unlimited reel no.
TEST_F(TackleBoxTest, CardsOfTheOwnedEntries) {
  build();
  EXPECT_EQ(cardNames(g_tackleBox.lureCarouselByClass[0]), Names({"Free Crank"}));
  EXPECT_EQ(cardNames(g_tackleBox.lureCarouselByClass[1]), Names({"Arcade Jerk"}));
  EXPECT_EQ(cardNames(g_tackleBox.lureCarouselByClass[3]), Names({}));
  EXPECT_EQ(cardNames(g_tackleBox.lureCarouselByClass[4]), Names({"Creature Worm"}));
  int32_t lureCards = 0;
  for (TackleBoxCarousel* carousel : g_tackleBox.lureCarouselByClass) lureCards += carousel->count;
  EXPECT_EQ(lureCards, 3);
  EXPECT_EQ(cardNames(g_tackleBox.reelCarousel), Names({"Pro Baitcast Reel"}));
  EXPECT_EQ(cardNames(g_tackleBox.rodCarousel), Names({"Kelvane Trigger Rod"}));
  EXPECT_EQ(cardNames(g_tackleBox.lineCarousel), Names({"Mono Line"}));
  EXPECT_EQ(countTackleBoxItems(0, "Lures"), -1);
  EXPECT_EQ(countTackleBoxItems(99, "Lures"), -2);
  EXPECT_EQ(countTackleBoxItems(0, "Nothing"), -2);
}

// Open on the tackle box: "Lures" focused; Lures -> Crank Bait -> the
// crankbait carousel; each cancel walks one step back with its focus;
// cancel on the tackle-box window closes the menu and resumes the game.
TEST_F(TackleBoxTest, NavigationAndEachCancelsFocus) {
  build();
  CTackleBox& box = g_tackleBox;
  g_inGameMenu.open(true);
  EXPECT_EQ(hooks.pauses, 1);
  EXPECT_EQ(g_inGameMenu.root->focused, box.luresButton);
  EXPECT_EQ(box.tackleBoxWindow->open, 1);
  EXPECT_STREQ(box.tackleBoxWindow->title, "Inventory");
  menuFrames(20);
  press(kEnter);
  EXPECT_EQ(box.lureCategoryWindow->open, 1);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
  EXPECT_EQ(g_inGameMenu.root->focused, box.lureCategoryButtons[0]);
  menuFrames(20);
  press(kEnter);
  EXPECT_EQ(box.lureCarouselByClass[0]->open, 1);
  EXPECT_EQ(box.lureCategoryWindow->open, 0);
  menuFrames(20);
  EXPECT_EQ(g_inGameMenu.root->focused, box.lureCarouselByClass[0]->cardAt(0));
  press(kEscape);
  EXPECT_EQ(box.lureCategoryWindow->open, 1);
  EXPECT_EQ(g_inGameMenu.root->focused, box.lureCategoryButtons[0]);
  menuFrames(20);
  press(kEscape);
  EXPECT_EQ(box.tackleBoxWindow->open, 1);
  EXPECT_EQ(g_inGameMenu.root->focused, box.luresButton);
  menuFrames(20);
  press(kDown);
  press(kDown);
  EXPECT_EQ(g_inGameMenu.root->focused, box.rodsButton);
  press(kEnter);
  EXPECT_EQ(box.rodCarousel->open, 1);
  menuFrames(20);
  press(kEscape);
  EXPECT_EQ(g_inGameMenu.root->focused, box.rodsButton);
  menuFrames(20);
  press(kEscape);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_EQ(hooks.resumes, 1);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
}

// While the equipped reel does not fit the angler's rod the tackle-box
// window closes in its first frame with the message, and the reel carousel
// opens, or the rod carousel when the reel carousel was the last one seen.
TEST_F(TackleBoxTest, ReelCheckOpensACarouselByTheLastOneSeen) {
  build();
  CTackleBox& box = g_tackleBox;
  rig.rod = dynamic_cast<CItemRod*>(item("Tackle Box", "Rods", "Light Spinning Rod"));
  g_inGameMenu.open(true);
  menuFrame();
  EXPECT_STREQ(game->messageSlots[0].text, kReelMismatchText);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
  EXPECT_EQ(box.reelCarousel->open, 1);
  EXPECT_EQ(g_inGameMenu.root->focused, box.reelCarousel);
  menuFrame();
  EXPECT_EQ(CTackleBox::lastSeen, CTackleBox::eLastReels);

  g_inGameMenu.close();
  g_inGameMenu.open(true);
  menuFrame();
  EXPECT_EQ(box.rodCarousel->open, 1);
  EXPECT_EQ(box.reelCarousel->open, 0);

  // No angler, or a fitting reel: the window stays.
  g_inGameMenu.close();
  rig.angler = false;
  g_inGameMenu.open(true);
  menuFrame();
  EXPECT_EQ(box.tackleBoxWindow->open, 1);
  rig.angler = true;
  rig.rod = dynamic_cast<CItemRod*>(item("Tackle Box", "Rods", "Kelvane Trigger Rod"));
  menuFrame();
  EXPECT_EQ(box.tackleBoxWindow->open, 1);
}

// A won lure's card is appended at once while the menu is closed; a class
// outside 0-8 gets none; removing deletes the first card of the item.
TEST_F(TackleBoxTest, AddAndRemoveLureCards) {
  build();
  CTackleBox& box = g_tackleBox;
  auto* spinner = dynamic_cast<CItemLure*>(item("Tackle Box", "Lures", "New Spinner"));
  g_inGameMenu.addLureCard(spinner, 2);
  g_inGameMenu.addLureCard(spinner, 2);
  EXPECT_EQ(cardNames(box.lureCarouselByClass[3]), Names({"New Spinner", "New Spinner"}));
  box.addLureCard(nullptr, 0);
  box.addLureCard(dynamic_cast<CItemLure*>(item("Tackle Box", "Lures", "Stray Lure")), 3);
  int32_t total = 0;
  for (TackleBoxCarousel* carousel : box.lureCarouselByClass) total += carousel->count;
  EXPECT_EQ(total, 5);

  CommonInvCarouselItem* second = box.lureCarouselByClass[3]->cardAt(1);
  g_inGameMenu.removeLureCard(spinner, 2);
  EXPECT_EQ(box.lureCarouselByClass[3]->count, 1);
  EXPECT_EQ(box.lureCarouselByClass[3]->cardAt(0), second);
  box.removeLureCard(item("Tackle Box", "Rods", "Kelvane Trigger Rod"), 0);  // not a lure
  EXPECT_EQ(box.lureCarouselByClass[3]->count, 1);

  // Without a tree both do nothing.
  g_inGameMenu.release();
  box.addLureCard(spinner, 2);
  box.removeLureCard(spinner, 2);
  g_inGameMenu.open(true);
  EXPECT_FALSE(box.isBuilt());
}

// Looking at the rods puts the front rod on the angler, once per change of
// the previewed rod; cancelling puts back the rod the angler had before.
TEST_F(TackleBoxTest, RodPreviewEquipsOnChangeAndCancelPutsTheRodBack) {
  setOwned("Rods", "Light Spinning Rod", 1);
  setOwned("Reels", "Easy Spinning Reel", 1);
  build();
  CTackleBox& box = g_tackleBox;
  CItemRod* before = rig.rod;
  g_inGameMenu.open(true);
  menuFrames(20);
  box.show(box.rodCarousel, box.rodCarousel);
  menuFrames(30);
  EXPECT_TRUE(rig.equips.empty());  // the front rod is the angler's
  press(kRight);
  menuFrames(10);
  ASSERT_EQ(rig.equips, Names({"rod Light Spinning Rod"}));
  press(kEscape);
  EXPECT_EQ(rig.equips, Names({"rod Light Spinning Rod", "rod Kelvane Trigger Rod"}));
  EXPECT_EQ(rig.rod, before);
  EXPECT_EQ(g_inGameMenu.root->focused, box.rodsButton);
}

// Equipping a card from the tackle box: a lure closes the menu with
// "%s equipped"; a rod whose equipped reel no longer fits reopens the
// tackle box, whose reel check then sends the player to the reels.
TEST_F(TackleBoxTest, EquipClosesOrReopensTheTackleBox) {
  setOwned("Rods", "Light Spinning Rod", 1);
  setOwned("Reels", "Easy Spinning Reel", 1);
  build();
  CTackleBox& box = g_tackleBox;
  g_inGameMenu.open(true);
  box.show(box.lureCarouselByClass[4], box.lureCarouselByClass[4]);
  menuFrames(30);
  press(kEnter);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_STREQ(game->messageSlots[0].text, "Creature Worm equipped");

  g_inGameMenu.open(true);
  box.show(box.rodCarousel, box.rodCarousel);
  menuFrames(30);
  press(kRight);
  menuFrames(30);
  press(kEnter);
  EXPECT_EQ(g_inGameMenu.isOpen, 1);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
  EXPECT_EQ(box.reelCarousel->open, 1);
  EXPECT_STREQ(game->messageSlots[0].text, kReelMismatchText);
  EXPECT_EQ(rig.rod->name, std::string("Light Spinning Rod"));
}

}  // namespace

namespace {

using VJ = CVirtualJoystick;

// A pad's D-pad and A: down to "Reels", into the reel carousel, equip.
TEST_F(TackleBoxTest, APadEquipsAReel) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  build();
  CTackleBox& box = g_tackleBox;
  g_inGameMenu.open(true);
  for (int i = 0; i < 20; ++i) menuFrame(&map);
  auto tapButton = [&](VJ::EPadButton button) {
    pad.setPadButton(button, true);
    menuFrame(&map);
    pad.setPadButton(button, false);
    menuFrame(&map);
    menuFrame(&map);
  };
  tapButton(VJ::ePad_DPadDown);
  ASSERT_EQ(g_inGameMenu.root->focused, box.reelsButton);
  tapButton(VJ::ePad_A);
  ASSERT_EQ(box.reelCarousel->open, 1);
  for (int i = 0; i < 30; ++i) menuFrame(&map);
  tapButton(VJ::ePad_A);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_STREQ(game->messageSlots[0].text, "Pro Baitcast Reel equipped");
  EXPECT_EQ(rig.equips, Names({"reel Pro Baitcast Reel"}));
}

}  // namespace

namespace {

// A menu that deletes its tree without telling the tackle box leaves it
// nothing to touch: the card calls, the reel check and closing do nothing.
TEST_F(TackleBoxTest, AReleasedTreeIsNeverTouched) {
  build();
  g_inGameMenu.part = nullptr;
  g_inGameMenu.release();
  CTackleBox& box = g_tackleBox;
  EXPECT_FALSE(box.isBuilt());
  box.addLureCard(dynamic_cast<CItemLure*>(item("Tackle Box", "Lures", "New Spinner")), 2);
  box.removeLureCard(item("Tackle Box", "Lures", "Free Crank"), 0);
  box.checkReel();
  box.closed();
  box.released();
  EXPECT_EQ(box.tackleBoxWindow, nullptr);
}

// On a lake, I reaches the real tackle box through the game's menu keys and
// its pause-menu seam: the tackle-box window opens with "Lures" focused and
// the game paused; Escape closes it, resumes the game and never reaches the
// game's own pause key. The reel check runs in the game's frame too.
class TackleBoxThroughTheGameTest : public TackleBoxTest {
 protected:
  void SetUp() override {
    TackleBoxTest::SetUp();
    setGameSeams(SGameSeams{});
    installMenuUiHooks();
    setMenuGameHooks(&hooks);  // the counting game, as in the menu tests
    hero.setName("Hero");
    game->setHero(&hero, 0);
    savedAngler = gCurrentAngler;
    gCurrentAngler = reinterpret_cast<CAngler*>(&anglerStandIn);
    std::strcpy(game->levelName, "LAKE1");
    game->setLevelKindFromName("LAKE1");
    savedFrameStep = g_frameStep;
    g_frameStep = 1.0f / 60.0f;  // the menus fade in by the game's frame step
    build();
  }
  void TearDown() override {
    game->setHero(nullptr, 0);
    gCurrentAngler = savedAngler;
    g_frameStep = savedFrameStep;
    setGameSeams(SGameSeams{});
    TackleBoxTest::TearDown();
  }
  // One frame of the game's loop as far as the menus go: its menu keys,
  // then the pause menu's update (with the reel check) and input.
  void gameFrame() {
    step();
    game->processMenuInput();
    game->promptKeepFishing();
  }
  void gameFrames(int n) {
    for (int i = 0; i < n; ++i) gameFrame();
  }
  void gameTap(int32_t scancode) {
    key(scancode, true);
    gameFrame();
    key(scancode, false);
    gameFrames(2);
  }

  CPlayerHero hero;
  int32_t anglerStandIn = 0;
  CAngler* savedAngler = nullptr;
  float savedFrameStep = 0.0f;
};

TEST_F(TackleBoxThroughTheGameTest, IOpensTheTackleBoxAndEscapeClosesIt) {
  CTackleBox& box = g_tackleBox;
  gameTap(kKeyboardI);
  ASSERT_EQ(g_inGameMenu.isOpen, 1);
  EXPECT_EQ(g_inGameMenu.openedOnTackleBox, 1);
  EXPECT_EQ(hooks.pauses, 1);
  EXPECT_EQ(box.tackleBoxWindow->open, 1);
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 0);
  EXPECT_EQ(g_inGameMenu.root->focused, box.luresButton);
  gameFrames(20);  // faded in
  gameTap(kEscape);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  EXPECT_EQ(hooks.resumes, 1);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
  // The Escape that closed the tackle box does not open the pause page.
  gameFrames(5);
  EXPECT_EQ(g_inGameMenu.isOpen, 0);
  // A second Escape does.
  gameTap(kEscape);
  EXPECT_EQ(g_inGameMenu.isOpen, 1);
  EXPECT_EQ(g_inGameMenu.openedOnTackleBox, 0);
  EXPECT_EQ(g_inGameMenu.pauseWindow->open, 1);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
}

TEST_F(TackleBoxThroughTheGameTest, TheGamesFrameRunsTheReelCheck) {
  CTackleBox& box = g_tackleBox;
  rig.rod = dynamic_cast<CItemRod*>(item("Tackle Box", "Rods", "Light Spinning Rod"));
  gameTap(kKeyboardI);
  ASSERT_EQ(g_inGameMenu.isOpen, 1);
  EXPECT_STREQ(game->messageSlots[0].text, kReelMismatchText);
  EXPECT_EQ(box.tackleBoxWindow->open, 0);
  EXPECT_EQ(box.reelCarousel->open, 1);
  EXPECT_EQ(g_inGameMenu.root->focused, box.reelCarousel);
}

}  // namespace
