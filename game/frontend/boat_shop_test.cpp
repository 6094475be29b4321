// The boat shop and the boat garage driven as a player drives them: keys
// and mouse clicks through the window layer, one input step per frame, over
// a fake garage of boats, money and messages.

#include "frontend/boat_shop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/boat_garage.h"
#include "frontend/boat_store_hooks.h"
#include "frontend/frontend_flags.h"
#include "platform/key_state.h"
#include "ui/ui_kit_test_support.h"

namespace {

// isBoat has a default so that the lists below need to give just a name, a price and a quantity.
struct SFakeBoat {
  std::string name;
  double price;
  int32_t quantity;
  bool isBoat = true;
};

// A store held in plain public fields: a test sets them before it builds a window and reads them
// afterwards. Messages and level changes are recorded in order instead of being carried out.
class CFakeGarage : public CDoNothingBoatStoreHooks {
 public:
  bool hasBoats() override { return catalogue; }
  int32_t boatCount() override { return static_cast<int32_t>(boats.size()); }
  // The name points into the boats vector, and cards keep that pointer. Replace or resize the
  // vector only while no window exists.
  bool boat(int32_t index, SBoatEntry* out) override {
    if (index < 0 || index >= boatCount()) return false;
    const SFakeBoat& b = boats[static_cast<size_t>(index)];
    out->name = b.name.c_str();
    out->description = "A boat.";
    out->price = b.price;
    out->quantity = b.quantity;
    out->isBoat = b.isBoat;
    out->topSpeed = 40.0f;
    out->acceleration = 4.0f;
    return true;
  }
  // The -1 for an unknown name is an index that boat() refuses, so a purchase stops there.
  int32_t findBoat(const char* name) override {
    for (size_t i = 0; i < boats.size(); ++i) {
      if (boats[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t equippedBoat() override { return equipped; }
  void setEquippedBoat(int32_t index) override { equipped = index; }
  void addBoatQuantity(int32_t index, int32_t count) override { boats[static_cast<size_t>(index)].quantity += count; }
  float money() override { return cash; }
  void setMoney(float dollars) override { cash = dollars; }
  int32_t currentBoat() override { return current; }
  void setCurrentBoat(int32_t index) override { current = index; }
  void addMoneySpent(float dollars) override { spent += dollars; }
  void display(const char* text) override { messages.push_back(text); }
  void chainToLevel(const char* name, float fade) override {
    chains.push_back(name + std::string(fade == 0.0f ? "" : " faded"));
    // Remembers the strip's state at the moment of the level change, which lets a test check the
    // order of the two calls.
    stripAtChain = strip;
  }
  void setGarageStrip(bool shown) override { strip = shown ? 1 : 0; }

  // Boats 0 and 2 are owned, 1 and 3 are for sale. The default equipped boat 0 is therefore valid,
  // and a test reaches either kind with a few presses.
  std::vector<SFakeBoat> boats = {{"Jon Boat", 0.0, 1}, {"Bass Runner 17", 9000.0, 0},
                                  {"Flats 18", 500.0, 1}, {"Tournament 21", 24000.0, 0}};
  bool catalogue = true;  ///< false: no equipment catalogue, no garage
  // This is the field that decides where a row opens: loadCards copies it over current.
  int32_t equipped = 0;
  int32_t current = 0;
  float cash = 100.0f;
  float spent = 0.0f;
  // Stays -1 until the strip is first set, so hidden (0) differs from never touched.
  int32_t strip = -1;
  int32_t stripAtChain = -1;
  std::vector<std::string> messages;
  std::vector<std::string> chains;
};

class BoatShopTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    setBoatStoreHooks(&garage);
    resetFrontEndFlags();
  }
  // The windows are deleted while the fake store is still hooked in, since their cards hold names
  // that belong to it.
  void TearDown() override {
    delete root;
    root = nullptr;
    setBoatStoreHooks(nullptr);
    resetFrontEndFlags();
    CMenuKitTest::TearDown();
  }

  // Builds the window without a station, so no pictures are drawn and cancel does nothing. The
  // fixture owns root; a test that needs a second window must delete the first root before calling
  // this again.
  BoatMotorsUI::MainWindow* shop() {
    root = new CUIContainer(nullptr);
    auto* w = new BoatMotorsUI::MainWindow(root, nullptr);
    w->open = 1;
    root->setFocus(w);
    return w;
  }
  GarageUI::MainWindow* garageWindow() {
    root = new CUIContainer(nullptr);
    auto* w = new GarageUI::MainWindow(root, nullptr);
    w->open = 1;
    root->setFocus(w);
    return w;
  }
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) frame(*root, nullptr, dt);
  }
  void tap(int32_t scancode) { tapKey(scancode, *root, nullptr); }
  // Twenty frames of 0.1 s are 2 s, or six boats of travel at 3 per second, more than the default
  // row's whole length.
  void settle() {
    frames(20);
  }

  CFakeGarage garage;
  CUIContainer* root = nullptr;
};

TEST_F(BoatShopTest, TheRowSlidesAtThreePerSecondAndDropsPressesWhileSliding) {
  BoatMotorsUI::MainWindow* w = shop();
  ASSERT_EQ(w->row.count, 4);
  EXPECT_EQ(w->row.current, 0);
  key(kScancodeRight, true);
  // A frame of zero length lets the press change current while scroll stays put, so the two can be
  // checked apart.
  frame(*root, nullptr, 0.0f);
  key(kScancodeRight, false);
  EXPECT_EQ(w->row.current, 1);
  EXPECT_EQ(w->row.scroll, 0.0f);
  frame(*root, nullptr, 0.1f);
  EXPECT_NEAR(w->row.scroll, 0.3f, 1e-5f);
  // Presses while sliding do nothing: neither a move nor a purchase.
  key(kScancodeRight, true);
  frame(*root, nullptr, 0.1f);
  key(kScancodeRight, false);
  key(kScancodeReturn, true);
  frame(*root, nullptr, 0.1f);
  key(kScancodeReturn, false);
  EXPECT_EQ(w->row.current, 1);
  EXPECT_TRUE(garage.messages.empty());
  // The row stood at 0.9 after three frames. The first of these would reach 1.2 and is held at
  // 1.0; the second shows that it stays there.
  frames(2, 0.1f);
  EXPECT_EQ(w->row.scroll, 1.0f) << "stops exactly on the current boat";
  // Left at the first boat and right at the last do nothing.
  for (int i = 0; i < 5; ++i) {
    // Five presses are more than the two moves left from boat 1. The row has to settle between
    // them because presses are dropped while it slides.
    tap(kScancodeRight);
    settle();
  }
  EXPECT_EQ(w->row.current, 3);
  for (int i = 0; i < 5; ++i) {
    tap(kScancodeLeft);
    settle();
  }
  EXPECT_EQ(w->row.current, 0);
}

TEST_F(BoatShopTest, ClicksInTheOuterFifthsMoveOneBoat) {
  garage.current = garage.equipped = 2;
  BoatMotorsUI::MainWindow* w = shop();
  // The cases run in order on one window, so each starts where the last one ended: 2, 1, 0, 0, 1,
  // 2, 2, 2, 2. The third clicks left at the first boat, and the last two sit exactly on the
  // edges, which do not count as outer fifths.
  const struct {
    float fx;
    int32_t current;
  } cases[] = {{0.1f, 1}, {0.19f, 0}, {0.05f, 0}, {0.85f, 1}, {0.99f, 2}, {0.5f, 2}, {0.2f, 2}, {0.8f, 2}};
  for (const auto& c : cases) {
    mouseTo(c.fx, 0.5f);
    mouseDownAt(c.fx, 0.5f);
    frame(*root, nullptr, 0.0f);
    EXPECT_EQ(w->row.current, c.current) << c.fx;
    if (c.fx < 0.2f || c.fx > 0.8f) {
      EXPECT_EQ(mouseButtonBits & kMouseBitLeft, 0u) << "consumed " << c.fx;
    }
    mouseUpAt(c.fx, 0.5f);
    frames(2, 0.0f);
    // Clicks are not read while the row slides, so it must be at rest before the next case.
    settle();
  }
}

TEST_F(BoatShopTest, BuyingComparesWholeCentsAndNeverChargesForAnOwnedBoat) {
  // In the third case 100.0f - 80.01f comes out slightly below 19.99, yet both round to 1999
  // cents, so the sale goes through and leaves exactly 0.
  const struct {
    int32_t card;
    float money;
    double price;
    const char* message;
    float moneyAfter;
    bool bought;
  } cases[] = {
      {1, 9000.0f, 9000.0, "Purchased Bass Runner 17 for $9000.00", 0.0f, true},  // equal: 0.00 left
      {1, 8999.99f, 9000.0, "Not enough money", 8999.99f, false},
      {1, 100.0f - 80.01f, 19.99, "Purchased Bass Runner 17 for $19.99", 0.0f, true},  // float 19.99 left
      {2, 5000.0f, 500.0, "Already bought", 5000.0f, false},                         // owned: no charge
      {3, 30000.0f, 24000.0, "Purchased Tournament 21 for $24000.00", 6000.0f, true},
  };
  for (const auto& c : cases) {
    // A new store for each case undoes the last purchase. This relies on the previous window
    // having been deleted at the end of the loop body.
    garage = CFakeGarage();
    garage.boats[static_cast<size_t>(c.card)].price = c.price;
    garage.cash = c.money;
    BoatMotorsUI::MainWindow* w = shop();
    // The row opens on boat 0, so the number of presses equals the card's index.
    for (int i = 0; i < c.card; ++i) {
      tap(kScancodeRight);
      settle();
    }
    tap(kScancodeReturn);
    ASSERT_EQ(garage.messages.size(), 1u) << c.message;
    EXPECT_EQ(garage.messages[0], c.message);
    EXPECT_FLOAT_EQ(garage.cash, c.moneyAfter) << c.message;
    const int32_t quantity = garage.boats[static_cast<size_t>(c.card)].quantity;
    // Card 2 was owned from the start and must stay at one. The others reach one only by a
    // purchase.
    EXPECT_EQ(quantity, c.card == 2 ? 1 : (c.bought ? 1 : 0)) << c.message;
    EXPECT_FLOAT_EQ(garage.spent, c.bought ? static_cast<float>(c.price) : 0.0f);
    EXPECT_EQ(garage.current, c.bought ? c.card : 0) << "a bought boat is the boat in use";
    EXPECT_EQ(garage.equipped, c.bought ? c.card : 0);
    delete root;
    root = nullptr;
    (void)w;
  }
}

// The garage's card in the middle shows all its words; a neighbour at rest,
// mostly past the screen's edge, none (they were cut by the edge); a card
// sliding between fades them.
TEST_F(BoatShopTest, GarageCardWordsShowOnTheMiddleCardOnly) {
  // Both signs are tried because neighbours lie on either side of the middle. The value at 0.7
  // pins a partial fade between full words at 0.5 and none at 1.0.
  const struct {
    float d;
    float seen;
  } cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}, {0.7f, 0.5f}, {1.0f, 0.0f}, {-1.0f, 0.0f}, {2.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(GarageUI::BoatSelection::wordsSeenAt(c.d), c.seen, 1e-5f) << c.d;
}

TEST_F(BoatShopTest, MiddleCardFullAndNeighboursSmallerAndFainter) {
  EXPECT_EQ(BoatMotorsUI::BoatSelection::alphaAt(0.0f), 229);
  EXPECT_EQ(BoatMotorsUI::BoatSelection::alphaAt(1.0f), 102);
  // Covers the sign and the limit at once: three boats to the right gives the same alpha as one
  // boat to the left.
  EXPECT_EQ(BoatMotorsUI::BoatSelection::alphaAt(-3.0f), 102);
  EXPECT_EQ(BoatMotorsUI::BoatSelection::sizeAt(0.0f), 1.0f);
  EXPECT_EQ(BoatMotorsUI::BoatSelection::sizeAt(1.0f), 0.75f);
  EXPECT_EQ(BoatMotorsUI::BoatSelection::sizeAt(2.0f), 0.75f);
  EXPECT_EQ(BoatMotorsUI::BoatSelection::sizeAt(0.5f), 0.875f);

  garage.current = garage.equipped = 2;
  BoatMotorsUI::MainWindow* w = shop();
  frames(5);  // fully open
  // Emptied so that quads[0] is the plain card quad, the first thing a card draws.
  quads.clear();
  w->cards[2]->draw(0.0f, 0.0f, 0.0f, 1.0f);  // the middle card, owned
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads[0].c0, (229u << 24) | 0xAF9653u);
  EXPECT_FLOAT_EQ(quads[0].w, 3.5625f);
  EXPECT_FLOAT_EQ(quads[0].h, 2.984375f);
  quads.clear();
  // Scroll is 2 and this is card 1, so d is 1: alpha 102 and size 0.75.
  w->cards[1]->draw(0.0f, 0.0f, 0.0f, 1.0f);  // its neighbour, for sale
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads[0].c0, (102u << 24) | 0xFFFFFFu);
  EXPECT_FLOAT_EQ(quads[0].w, 0.75f * 3.5625f);
  EXPECT_FLOAT_EQ(quads[0].h, 0.75f * 2.984375f);
  // Slid 1.2 card widths to the left of the middle card's place.
  EXPECT_FLOAT_EQ(quads[0].x, -1.2f * 3.5625f + 3.328125f);
}

TEST_F(BoatShopTest, AtMostSixteenCards) {
  // Boat 0 is owned in the new list too, so the profile checks pass and the card limit alone is
  // tested.
  garage.boats.clear();
  for (int i = 0; i < 20; ++i) garage.boats.push_back({"Boat " + std::to_string(i), 10.0, 1});
  BoatMotorsUI::MainWindow* w = shop();
  EXPECT_EQ(w->row.count, BoatRow::kMaxCards);
}

using BoatShopDeathTest = BoatShopTest;

TEST_F(BoatShopDeathTest, AnInconsistentProfileIsFatal) {
  // In this style the child process runs the test again from its start, and the parent does not
  // build the window itself, so root stays null here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Four boats have indices 0 to 3, so 4 is the first one out of range. Setting equipped is
  // enough, because current is taken from it.
  garage.equipped = 4;
  EXPECT_DEATH(shop(), "bad current boat 4 \\(there are only 4 boats\\)");
  garage.equipped = -1;  // nothing owned: never a card at -1
  EXPECT_DEATH(shop(), "bad current boat -1 \\(there are only 4 boats\\)");
  garage.equipped = 1;
  EXPECT_DEATH(shop(), "a boat that you don't own \\(1\\) seems to be equipped");
  garage.equipped = 3;
  EXPECT_DEATH(garageWindow(), "a boat that you don't own \\(3\\) seems to be equipped");
  garage.equipped = 9;
  EXPECT_DEATH(garageWindow(), "bad current boat 9 \\(there are only 4 boats\\)");
}

// Without an equipment catalogue (the store tells the player it has no
// items) the shop and the garage show an empty row: the store level, which
// holds the shop, still opens, and confirm buys nothing.
TEST_F(BoatShopTest, WithoutACatalogueTheRowIsEmptyNotFatal) {
  garage.catalogue = false;
  // Boat 3 is not owned and would be fatal if it were checked. With no catalogue, loadCards
  // returns before it looks at the profile.
  garage.current = 3;
  BoatMotorsUI::MainWindow* w = shop();
  EXPECT_EQ(w->row.count, 0);
  settle();
  // The empty row has no card to read, so confirm must be turned away by the count.
  tap(kScancodeReturn);
  settle();
  EXPECT_TRUE(garage.messages.empty());
  delete root;
  root = nullptr;
  EXPECT_EQ(garageWindow()->row.count, 0);
}

TEST_F(BoatShopTest, GarageUsesOwnedBoatsOnly) {
  GarageUI::MainWindow* w = garageWindow();
  // One frame is needed because the strip is switched on by the window's update, not when it is
  // built.
  frames(1);
  EXPECT_EQ(garage.strip, 1) << "the HUD strip shows while the garage runs";
  // The boat in use: nothing.
  tap(kScancodeReturn);
  EXPECT_TRUE(garage.messages.empty());
  EXPECT_EQ(w->purchasePlays, 0);
  // A boat for sale.
  tap(kScancodeRight);
  EXPECT_EQ(w->scrollPlays, 1);
  settle();
  tap(kScancodeReturn);
  // Comparing the whole list also proves that the earlier confirm on the boat in use added no
  // message.
  EXPECT_EQ(garage.messages, std::vector<std::string>{"Sorry. You don't own this boat yet."});
  EXPECT_EQ(garage.current, 0);
  // Another owned boat becomes the boat in use.
  tap(kScancodeRight);
  settle();
  tap(kScancodeReturn);
  EXPECT_EQ(garage.messages.back(), "Now using Flats 18");
  EXPECT_EQ(garage.current, 2);
  EXPECT_EQ(garage.equipped, 2);
  // One play after three confirms: the boat in use and the boat for sale were silent.
  EXPECT_EQ(w->purchasePlays, 1);
  EXPECT_EQ(garage.boats[2].quantity, 1) << "nothing is bought here";
  EXPECT_FLOAT_EQ(garage.cash, 100.0f);
}

TEST_F(BoatShopTest, LeavingTheGarageReturnsWhereThePlayerCameFrom) {
  const struct {
    uint8_t fromStore;
    const char* level;
    uint8_t frontEnd;
  } cases[] = {{1, "MAINMENU_KWD.lvl", 0}, {0, "MAINMENU_OUTDOOR.lvl", 1}};
  for (const auto& c : cases) {
    resetFrontEndFlags();
    // Set after the reset above, which would otherwise undo it.
    gGarageFromStore = c.fromStore;
    garage.chains.clear();
    garageWindow();
    frames(5);
    EXPECT_EQ(garage.strip, 1);
    tap(kScancodeEscape);
    // The bare level name also shows that no fade was asked for, since the fake adds a suffix for
    // one.
    EXPECT_EQ(garage.chains, std::vector<std::string>{c.level});
    EXPECT_EQ(gReturnToFrontEnd, c.frontEnd);
    EXPECT_EQ(garage.stripAtChain, 0) << "the strip goes before the level changes";
    delete root;
    root = nullptr;
  }
}

}  // namespace
