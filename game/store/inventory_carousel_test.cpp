// Inventory carousels driven as a player drives them (Enter, arrows, a
// virtual pad) on the catalogue fixture: the purchase rules with their
// "Attention!" refusals, the equip rules on the angler's rod, the card
// placement and drawing, the empty message and the icon table.

#include "store/inventory_carousel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "store/store_test_support.h"
#include "store/tackle_box.h"
#include "icon_writer.h"
#include "platform/key_state.h"
#include "ui/textured_ui.h"

namespace {

using store_test::CStoreTest;

constexpr int32_t kEnter = kScancodeReturn;
constexpr int32_t kEnterKeyEntry = 0x1C;  // Enter's entry in the key table

// A carousel of one category's cards for the listed entries.
class CTestCarousel : public CommonInventoryCarousel {
 public:
  using CommonInventoryCarousel::CommonInventoryCarousel;
  void onCancel() override { ++cancels; }
  int cancels = 0;
};

class InventoryCarouselTest : public CStoreTest {
 protected:
  // An open, focused carousel under the root holding one card for the
  // named entry (shop or tackle-box mode).
  CommonInvCarouselItem* oneCard(const char* category, const char* name, int32_t mode, int32_t emptyMessage = 0) {
    carousel = new CTestCarousel(&root, emptyMessage);
    const char* container = mode == 0 ? "Shop" : "Tackle Box";
    const int32_t c = inventory->findContainer(container);
    const int32_t k = inventory->findCategory(c, category);
    const int32_t entry = inventory->findItem(c, k, name);
    int32_t index = 0;
    while (std::strcmp(inventoryCategoryName(index), category) != 0) ++index;
    auto* card = new CommonInvCarouselItem(carousel, index, entry, inventory->getItem(c, k, entry), mode);
    String error;
    CStrList warnings;
    EXPECT_TRUE(carousel->cacheResources(error, warnings)) << error.c_str();
    carousel->open = 1;
    root.setFocus(carousel);
    storeFrames(root, 30);  // faded in
    return card;
  }

  void TearDown() override {
    while (root.firstChild != nullptr) delete root.firstChild;
    carousel = nullptr;
    CStoreTest::TearDown();
  }

  CUIContainer root{nullptr};
  CTestCarousel* carousel = nullptr;
};

// ---------------------------------------------------------------- purchase

// What the tackle box holds from the starting kit is told as such: on the
// card's label (held), and in the question before a buy of another one;
// one bought since is no longer the kit's alone.
TEST_F(InventoryCarouselTest, WhatTheStartingKitHoldsIsToldAsTheKits) {
  const int32_t box = inventory->findContainer("Tackle Box");
  const int32_t lures = inventory->findCategory(box, "Lures");
  const int32_t jerk = inventory->findItem(box, lures, "Arcade Jerk");
  const int32_t spinner = inventory->findItem(box, lures, "New Spinner");
  const int32_t free = inventory->findItem(box, lures, "Free Crank");
  EXPECT_TRUE(heldFromTheStartingKit(*inventory, box, lures, jerk));
  EXPECT_TRUE(heldFromTheStartingKit(*inventory, box, lures, free)) << "unlimited from the start";
  EXPECT_FALSE(heldFromTheStartingKit(*inventory, box, lures, spinner)) << "none held";
  EXPECT_FALSE(heldFromTheStartingKit(*inventory, box, lures, 99));
  EXPECT_EQ(purchaseQuestion("Arcade Jerk", 5.0, 1, true),
            "Buy Arcade Jerk for $5.00?\n\nYour starting kit holds one already.");
  EXPECT_EQ(purchaseQuestion("Arcade Jerk", 5.0, 1, false), "Buy Arcade Jerk for $5.00?\n\nYou have one already.");
  EXPECT_EQ(purchaseQuestion("Arcade Jerk", 5.0, 0, false), "Buy Arcade Jerk for $5.00?");
  // Orrinbrook buys a second: the box's two are no longer the kit's.
  profile->difficulty = 1;
  oneCard("Lures", "Arcade Jerk", 0);
  tap(root, kEnter);
  ASSERT_EQ(g_modalDialog.open, 1);
  EXPECT_EQ(std::string(g_modalDialog.messageYesNoDialog->text),
            "Buy Arcade Jerk for $5.00?\n\nYour starting kit holds one already.");
  ASSERT_TRUE(answerBuyYes(root));
  EXPECT_EQ(inventory->getQuantity(box, lures, jerk), 2);
  EXPECT_FALSE(heldFromTheStartingKit(*inventory, box, lures, jerk));
}

TEST_F(InventoryCarouselTest, PurchaseTable) {
  const char* const kUnlimited = "These lures are unlimited. Spend your money on another choice.";
  const char* const kArcade = "In Arcade Mode you don't need more than one of this lure.";
  const struct {
    const char* category;
    const char* name;
    int32_t difficulty;
    float money;
    const char* refusal;  // null: bought
    float moneyAfter;
    int32_t ownedAfter;
    int32_t stockAfter;
  } cases[] = {
      {"Lures", "Free Crank", 0, 100.0f, kUnlimited, 100.0f, -1, -1},
      {"Lures", "Free Crank", 1, 100.0f, kUnlimited, 100.0f, -1, -1},
      {"Lures", "Arcade Jerk", 0, 100.0f, kArcade, 100.0f, 1, -1},
      {"Rods", "Kelvane Trigger Rod", 0, 100.0f, "Already bought", 100.0f, 1, 0},
      {"Reels", "Endless Spinning Reel", 0, 100.0f, "Already bought", 100.0f, -1, -1},
      {"Lures", "New Spinner", 0, 19.98f, "Not enough money", 19.98f, 0, -1},
      {"Lures", "New Spinner", 0, 19.99f, nullptr, 0.0f, 1, -1},
      {"Lures", "Arcade Jerk", 1, 100.0f, nullptr, 95.0f, 2, -1},
      {"Rods", "Light Spinning Rod", 0, 100.0f, nullptr, 19.99f, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.difficulty));
    TearDown();
    SetUp();
    profile->difficulty = c.difficulty;
    profile->money = c.money;
    CommonInvCarouselItem* card = oneCard(c.category, c.name, 0);
    tap(root, kEnter);
    if (c.refusal == nullptr) {
      // A buy is asked first, with the price; nothing changes until Yes.
      ASSERT_EQ(g_modalDialog.open, 1);
      EXPECT_EQ(g_modalDialog.kind, CModalDialog::eMessageYesNo);
      const int32_t owned = quantity("Tackle Box", c.category, c.name);
      const int32_t box = inventory->findContainer("Tackle Box");
      const int32_t boxCategory = inventory->findCategory(box, c.category);
      const bool fromKit =
          heldFromTheStartingKit(*inventory, box, boxCategory, inventory->findItem(box, boxCategory, c.name));
      EXPECT_EQ(g_modalDialog.messageYesNoDialog->text,
                purchaseQuestion(c.name, item("Shop", c.category, c.name)->price, owned, fromKit));
      EXPECT_EQ(g_modalDialog.root->focused,
                owned > 0 ? static_cast<CUIElement*>(g_modalDialog.messageNoButton) : g_modalDialog.messageYesButton);
      EXPECT_FLOAT_EQ(profile->money, c.money);
      ASSERT_TRUE(answerBuyYes(root));
    }
    EXPECT_FLOAT_EQ(profile->money, c.moneyAfter);
    EXPECT_EQ(quantity("Tackle Box", c.category, c.name), c.ownedAfter);
    EXPECT_EQ(quantity("Shop", c.category, c.name), c.stockAfter);
    if (c.refusal == nullptr) {
      EXPECT_EQ(g_modalDialog.open, 0);
      const double price = item("Shop", c.category, c.name)->price;
      EXPECT_FLOAT_EQ(statistics.getFloatStat(9), static_cast<float>(price));
      continue;
    }
    EXPECT_FLOAT_EQ(statistics.getFloatStat(9), 0.0f);
    ASSERT_EQ(g_modalDialog.open, 1);
    EXPECT_EQ(g_modalDialog.kind, CModalDialog::eMessage);
    EXPECT_STREQ(g_modalDialog.messageDialog->title, "Attention!");
    EXPECT_STREQ(g_modalDialog.messageDialog->text, c.refusal);
    EXPECT_EQ(carousel->open, 0);  // closed while the message shows
    storeFrames(root, 20);
    tap(root, kEnter);  // dismissed
    EXPECT_EQ(g_modalDialog.open, 0);
    EXPECT_EQ(carousel->open, 1);
    EXPECT_EQ(root.focused, card);
  }
}

// A float balance of $19.99 (what is left of $100 after an $80.01 rod)
// buys a $19.99 lure and leaves exactly 0.
TEST_F(InventoryCarouselTest, WholeCentsAfterAFloatBalance) {
  profile->money = 100.0f;
  oneCard("Rods", "Light Spinning Rod", 0);
  tap(root, kEnter);
  ASSERT_TRUE(answerBuyYes(root));
  ASSERT_FLOAT_EQ(profile->money, 19.99f);
  delete carousel;
  oneCard("Lures", "New Spinner", 0);
  tap(root, kEnter);
  ASSERT_TRUE(answerBuyYes(root));
  EXPECT_EQ(g_modalDialog.open, 0);
  EXPECT_EQ(profile->money, 0.0f);
  EXPECT_EQ(quantity("Tackle Box", "Lures", "New Spinner"), 1);
  EXPECT_FLOAT_EQ(statistics.getFloatStat(9), 100.0f);
}

// ---------------------------------------------------------------- equip

TEST_F(InventoryCarouselTest, EquipTable) {
  const char* const kMustBuy = "You must purchase this lure before you can use it.";
  const struct {
    const char* what;
    const char* category;
    const char* name;
    const char* setup;      // "spin-reel-owned": a Spinning reel owned besides the Baitcast one
    const char* message0;   // slot 0 text afterwards ("" none)
    const char* message5;   // slot 5 text afterwards ("" none)
    bool menuOpen;          // the menu stays (or is reopened) open
    const char* equipped;   // the rig's equip record ("" none)
    bool marked;            // the entry became the equipped one
  } cases[] = {
      {"unowned lure", "Lures", "Zero Crank", "", "", kMustBuy, true, "", false},
      {"unlimited lure", "Lures", "Creature Worm", "", "Creature Worm equipped", "", false, "lure Creature Worm", true},
      {"reel that does not fit", "Reels", "Endless Spinning Reel", "", "", "", true, "", false},
      {"rod without a fitting reel", "Rods", "Light Spinning Rod", "rod-owned", "", "", true, "", false},
      {"rod whose equipped reel no longer fits", "Rods", "Light Spinning Rod", "rod-and-reel-owned", "", "", true,
       "rod Light Spinning Rod", true},
      {"line", "Lines", "Mono Line", "", "Mono Line equipped", "", false, "line Mono Line", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (std::strcmp(c.setup, "rod-owned") == 0 || std::strcmp(c.setup, "rod-and-reel-owned") == 0) {
      setOwned("Rods", "Light Spinning Rod", 1);
      setOwned("Reels", "Endless Spinning Reel", 0);
    }
    if (std::strcmp(c.setup, "rod-and-reel-owned") == 0) setOwned("Reels", "Easy Spinning Reel", 1);
    const int32_t before = equippedIndex(c.category);
    CommonInvCarouselItem* card = oneCard(c.category, c.name, 1);
    // The pause menu's tackle-box window and "Lures" button stood in under
    // the test root; the card's carousel takes the focus back after opening.
    auto* boxWindow = new CUIWindow(&root);
    g_inGameMenu.root = &root;
    g_inGameMenu.ready = 1;
    g_inGameMenu.tackleBoxWindow = boxWindow;
    g_inGameMenu.luresButton = new CUIWindow(boxWindow);
    g_inGameMenu.open(true);
    root.setFocus(carousel);
    hooks.pauses = hooks.resumes = 0;
    tap(root, kEnter);
    const uint8_t menuOpen = g_inGameMenu.isOpen;
    g_inGameMenu = InGameMenu();  // its stand-ins go with the test root
    EXPECT_STREQ(game->messageSlots[0].text, c.message0);
    EXPECT_STREQ(game->messageSlots[5].text, c.message5);
    EXPECT_EQ(menuOpen != 0, c.menuOpen);
    const std::string record = rig.equips.empty() ? "" : rig.equips.back();
    EXPECT_EQ(record, c.equipped);
    if (c.marked) {
      EXPECT_EQ(equippedIndex(c.category), card->entryIndex);
    } else {
      EXPECT_EQ(equippedIndex(c.category), before);
    }
    if (!c.menuOpen) {
      EXPECT_EQ(hooks.resumes, 1);
      // The press that closed the menu never reaches the game.
      EXPECT_EQ(g_keyStates[kEnterKeyEntry], 0);
    }
  }
}

// ---------------------------------------------------------------- placement

// The placement worked by hand from the formula for a 2 x 1 x 4 model
// centred on (1, 0.5, 2): d = sqrt(21).
TEST(CardPose, PlacementFormula) {
  const float d = std::sqrt(21.0f);
  SCardPoseInput in = {};
  in.boundsMin = {0.0f, 0.0f, 0.0f};
  in.boundsMax = {2.0f, 1.0f, 4.0f};
  in.spin = 0.3f;
  in.x = 1.0f;
  in.y = 2.0f;
  in.z = 3.0f;
  in.itemName = "Crank";
  in.mode = 1;
  SCardPose p = computeCardPose(in);
  EXPECT_FALSE(p.tilted);
  EXPECT_NEAR(p.position.x, 1.0f + 0.5f * d, 1e-5f);
  EXPECT_NEAR(p.position.y, 2.0f - 0.02f * d, 1e-5f);
  EXPECT_NEAR(p.position.z, 3.0f + 8.0f + 3.0f * d, 1e-5f);
  EXPECT_NEAR(p.angles.y, 0.3f, 1e-6f);
  EXPECT_NEAR(p.localOffset.x, -1.0f, 1e-6f);
  EXPECT_NEAR(p.scale, 0.8333333f, 1e-7f);

  in.itemName = "Creature WORM";
  p = computeCardPose(in);
  EXPECT_NEAR(p.position.x, 1.0f + 0.33f * d, 1e-5f);
  EXPECT_NEAR(p.position.z, 11.0f + 2.0f * d, 1e-5f);

  in.category = 3;  // lines never turn
  p = computeCardPose(in);
  EXPECT_EQ(p.angles.y, 0.0f);

  in.category = 0;
  in.mode = 0;
  in.itemName = "Crank";
  in.cameraLocal = {10.0f, 0.0f, -5.0f};
  in.directionLocal = {0.0f, 0.0f, 1.0f};
  p = computeCardPose(in);
  EXPECT_NEAR(p.position.x, 10.0f + 1.0f + d, 1e-4f);
  EXPECT_NEAR(p.position.z, -5.0f - 3.0f * d + 3.0f + 20.0f, 1e-4f);

  in.itemName = "Big Weedless Spoon";
  p = computeCardPose(in);
  EXPECT_NEAR(p.angles.x, -120.0f * 3.14159265f / 180.0f, 1e-5f);
  EXPECT_NEAR(p.angles.z, 0.3f, 1e-6f);
  EXPECT_NEAR(p.localOffset.y, 0.5f + 1.0f, 1e-6f);
}

// Flat (sy / sx < 0.1) and narrow (sy / sz < 0.1) models stand at the fixed
// tilt; tackle-box points worked by hand.
TEST(CardPose, FlatAndNarrowTilts) {
  SCardPoseInput in = {};
  in.mode = 1;
  in.itemName = "Card";
  in.x = 1.0f;
  in.z = 2.0f;
  in.boundsMin = {0.0f, 0.0f, 0.0f};
  in.boundsMax = {4.0f, 0.2f, 1.0f};  // flat: 0.05 < 0.1
  const float dFlat = std::sqrt(16.0f + 0.04f + 1.0f);
  SCardPose p = computeCardPose(in);
  EXPECT_TRUE(p.tilted);
  EXPECT_NEAR(p.angles.x, -4.5f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_NEAR(p.angles.y, -7.5f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_NEAR(p.position.x, 1.0f + 0.05f * 2.0f, 1e-5f);
  EXPECT_NEAR(p.position.z, 2.0f + 7.0f + 0.075f * dFlat / 0.2f, 1e-4f);

  in.boundsMax = {0.5f, 0.2f, 4.0f};  // not flat (0.4), narrow (0.05)
  p = computeCardPose(in);
  EXPECT_TRUE(p.tilted);
  EXPECT_NEAR(p.position.x, 1.0f + 0.05f * 2.0f, 1e-5f);

  in.boundsMax = {1.0f, 1.0f, 1.0f};
  EXPECT_FALSE(computeCardPose(in).tilted);
}

// ---------------------------------------------------------------- drawing

class CRecordingDrawer : public ICardModelDrawer {
 public:
  bool getBounds(const CItem&, CVector* lo, CVector* hi) override {
    *lo = {0.0f, 0.0f, 0.0f};
    *hi = {1.0f, 1.0f, 1.0f};
    return true;
  }
  void drawModel(const CItem& item, const SCardPose& pose) override {
    names.push_back(item.name);
    modes.push_back(getCurrentShaderMode());
  }
  std::vector<std::string> names;
  std::vector<uint32_t> modes;
};

// Only the card standing in front is drawn, only at fade 1, and it takes
// the focus; tackle-box cards draw in shader mode 54.
TEST_F(InventoryCarouselTest, OnlyTheFrontCardAtFullFade) {
  CRecordingDrawer drawer;
  setCardModelDrawer(&drawer);
  carousel = new CTestCarousel(&root, 0);
  const int32_t box = inventory->findContainer("Tackle Box");
  const int32_t lures = inventory->findCategory(box, "Lures");
  for (int32_t i = 0; i < 3; ++i) new CommonInvCarouselItem(carousel, 0, i, inventory->getItem(box, lures, i), 1);
  String error;
  CStrList warnings;
  ASSERT_TRUE(carousel->cacheResources(error, warnings));
  carousel->open = 1;
  root.setFocus(carousel);
  storeFrame(root);
  EXPECT_TRUE(drawer.names.empty());  // fading in
  storeFrames(root, 30);
  ASSERT_FALSE(drawer.names.empty());
  for (const std::string& name : drawer.names) EXPECT_EQ(name, "Free Crank");
  for (uint32_t mode : drawer.modes) EXPECT_EQ(mode, 54u);
  EXPECT_EQ(root.focused, carousel->cardAt(0));
  drawer.names.clear();
  tap(root, kScancodeRight);  // right arrow: the next card comes to the front
  storeFrames(root, 2);
  EXPECT_EQ(drawer.names.back(), "Arcade Jerk");
  EXPECT_EQ(root.focused, carousel->cardAt(1));
}

// An empty tackle-box carousel shows its message and takes the focus; an
// empty shop carousel shows only its background.
TEST_F(InventoryCarouselTest, EmptyTackleBoxCarouselShowsItsMessage) {
  for (int32_t flag : {1, 0}) {
    SCOPED_TRACE(flag);
    CUIContainer tree(nullptr);
    auto* empty = new CTestCarousel(&tree, flag);
    auto* other = new CTestCarousel(&tree, 0);
    empty->open = 1;
    String error;
    CStrList warnings;
    ASSERT_TRUE(empty->cacheResources(error, warnings));
    tree.setFocus(other);
    quads.clear();
    storeFrames(tree, 30);
    EXPECT_EQ(tree.focused == empty, flag == 1);
    // The message's characters are quads beyond the background's one.
    EXPECT_EQ(quads.size() > 30, flag == 1);
  }
}

// The details panel's warnings for shop reels and rods and tackle-box reels.
// Only counts of 1 or more count as owned: the unlimited Spinning reel
// does not lift the shop rod's warning.
TEST_F(InventoryCarouselTest, Warnings) {
  char text[512];
  float scale = 0.0f, drop = 0.0f;
  CommonInvCarouselItem* reel = oneCard("Reels", "Easy Spinning Reel", 0);
  reel->compatibilityWarning(text, sizeof(text), &scale, &drop);
  EXPECT_STREQ(text, "Warning: You will need to purchase a Spinning rod before you can use this reel.");
  EXPECT_FLOAT_EQ(scale, 0.75f);
  delete carousel;
  CommonInvCarouselItem* shopRod = oneCard("Rods", "Light Spinning Rod", 0);
  shopRod->compatibilityWarning(text, sizeof(text), &scale, &drop);
  EXPECT_STREQ(text, "Warning: You will need to purchase a Spinning reel before you can use this rod.");
  delete carousel;
  CommonInvCarouselItem* boxReel = oneCard("Reels", "Endless Spinning Reel", 1);
  boxReel->compatibilityWarning(text, sizeof(text), &scale, &drop);
  EXPECT_STREQ(text, "Invalid reel. You must select a Baitcast reel for this rod.");
  EXPECT_FLOAT_EQ(scale, 0.9f);
  rig.angler = false;
  boxReel->compatibilityWarning(text, sizeof(text), &scale, &drop);
  EXPECT_STREQ(text, "");
}

// The details panel's texts are no smaller than a menu button's label: the
// store draws both on one menu plane at the same scale, so at 800 x 600 as at
// any size each character of the panel is at least as tall as one of the
// button's, and drawn opaque, whatever the card shows (a shop reel with its
// warning, a lure with its class, a tackle-box reel owned without limit and
// its warning).
TEST_F(InventoryCarouselTest, DetailTextsAreNoSmallerThanAMenuButtonsLabel) {
  CUIContainer menu(nullptr);
  auto* button = new GenericTexturedUI::Button(&menu, 102.0f, -22.0f, "Reels");
  quads.clear();
  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_GT(quads.size(), 1u);
  float label = 1e9f;
  for (size_t i = 1; i < quads.size(); ++i) label = std::min(label, quads[i].h);  // after the button's own quad
  const struct {
    const char* category;
    const char* name;
    int32_t mode;
  } cards[] = {{"Reels", "Easy Spinning Reel", 0}, {"Lures", "New Spinner", 0}, {"Reels", "Endless Spinning Reel", 1}};
  for (const auto& c : cards) {
    SCOPED_TRACE(c.name);
    CommonInvCarouselItem* card = oneCard(c.category, c.name, c.mode);
    quads.clear();
    card->drawInfo(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_GT(quads.size(), 40u);
    for (const SMenuQuad& q : quads) {
      EXPECT_GE(q.h, label);
      EXPECT_EQ(q.c0 >> 24, 0xFFu);
    }
    delete carousel;
    carousel = nullptr;
  }
}

// ---------------------------------------------------------------- icon table

void writeIcons(const char* path, int64_t count, const std::vector<std::string>& names, size_t cut = 0) {
  std::vector<SIconRecordDef> records;
  for (size_t r = 0; r < names.size(); ++r) {
    SIconRecordDef record{};
    for (uint32_t j = 0; j < 7; ++j) record.values[j] = static_cast<uint32_t>(r * 10 + j);
    record.name = names[r];
    records.push_back(record);
  }
  ASSERT_TRUE(writeIconTableFile(path, writeIconTable(records, count, cut)));
  invalidateDiskPathCache();
}

TEST_F(InventoryCarouselTest, IconTableIsSwappedInOnlyWhenWhole) {
  std::filesystem::create_directories("data");
  writeIcons("data/icons.dat", 2, {"ui\\icon_rod.tga", std::string(70, 'n')});
  ASSERT_TRUE(loadIconTable("data\\icons.dat"));
  ASSERT_EQ(iconTableCount(), 2);
  EXPECT_STREQ(iconTableName(0), "ui\\icon_rod.tga");
  EXPECT_EQ(std::strlen(iconTableName(1)), 63u);  // names end at 63 characters
  EXPECT_EQ(iconTableValue(1, 6), 16u);
  EXPECT_EQ(iconTableValue(1, 7), 0u);
  EXPECT_EQ(iconTableName(2), nullptr);

  // A count beyond the file, a short last record, a missing file: refused,
  // the table kept.
  writeIcons("data/icons.dat", 1000000, {"a"});
  EXPECT_FALSE(loadIconTable("data\\icons.dat"));
  writeIcons("data/icons.dat", 3, {"a", "b", "c"}, 1);
  EXPECT_FALSE(loadIconTable("data\\icons.dat"));
  EXPECT_FALSE(loadIconTable("data\\nothing.dat"));
  EXPECT_EQ(iconTableCount(), 2);
  writeIcons("data/icons.dat", 0, {});
  EXPECT_TRUE(loadIconTable("data\\icons.dat"));
  EXPECT_EQ(iconTableCount(), 0);
}

}  // namespace

namespace {

// A click on the screen's Select hint asks to buy the front card, once
// while the button is held (the held button answers nothing); Yes buys.
TEST_F(InventoryCarouselTest, AClickOnSelectBuys) {
  oneCard("Reels", "Easy Spinning Reel", 0);
  mouseDownAt(0.2f, 0.7f);
  storeFrames(root, 5);
  mouseUpAt(0.2f, 0.7f);
  storeFrames(root, 2);
  EXPECT_FLOAT_EQ(profile->money, 100.0f);
  ASSERT_TRUE(answerBuyYes(root));
  EXPECT_FLOAT_EQ(profile->money, 70.0f);
  EXPECT_EQ(quantity("Tackle Box", "Reels", "Easy Spinning Reel"), 1);
  EXPECT_EQ(quantity("Shop", "Reels", "Easy Spinning Reel"), 0);
}

}  // namespace
