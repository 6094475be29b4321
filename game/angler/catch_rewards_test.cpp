// Reward prizes, lure use after a broken line and the fish-interest target,
// on an in-memory inventory, profile and statistics.

#include "angler/catch_rewards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/math/random.h"
#include "core/game_seams.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "hud/reputation_meter.h"
#include "ui/in_game_menu.h"

namespace {

// Checks the prize table, the granting of its rows, the use of lures and the fish-interest numbers
// by calling free functions and comparing their results with fixed values. The fixtures put their
// own inventory, profile and statistics behind the global pointers, so a grant or a used lure can
// be read back from plain members. Calls that would reach the HUD, the pause menu or the model
// code go to small recording classes that are installed before the call and taken out afterwards.
// Tackle box entries carry the state under test: equipped is -1 for a lure not owned, 0 for owned
// and 1 for the one in use, and a quantity of -1 means unlimited.
class CatchRewardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old pointers are kept before they are overwritten, because TearDown puts them back and
    // later tests in the same program use the same globals.
    savedInventory = gInventory;
    savedProfile = gPlayerProfile;
    gInventory = &inventory;
    profile.statistics = &statistics;
    profile.money = 100.0f;
    // Difficulty 1 lets a broken line use up a lure; 0 is arcade, where consumeEquippedLure
    // returns false at once for the tests that set it.
    profile.difficulty = 1;
    gPlayerProfile = &profile;
  }
  void TearDown() override {
    gInventory = savedInventory;
    gPlayerProfile = savedProfile;
  }
  // Finds the catalogue item of this name or makes it, so entries with the same name in several
  // categories share one item pointer. An item added earlier by another route, such as the card
  // fixture's lure(), is returned as it is.
  CItem* item(const char* name) {
    CItem* made = inventory.findCatalogueItem(name);
    if (made != nullptr) return made;
    made = new CItem;
    snprintf(made->name, sizeof made->name, "%s", name);
    inventory.catalogue.add(made);
    return made;
  }
  /// "Tackle Box" with one category of {name, equipped, quantity}.
  CInventoryCategory* addCategory(const char* container, const char* name,
                                  std::initializer_list<std::tuple<const char*, int32_t, int32_t>> entries) {
    // A negative index means the container does not exist yet. A later call with the same
    // container name adds its category to the one already made, which lets a test build a tackle
    // box with two categories.
    int32_t c = inventory.findContainer(container);
    if (c < 0) {
      auto* made = new CInventoryContainer;
      snprintf(made->name, sizeof made->name, "%s", container);
      c = inventory.containers.add(made);
    }
    auto* k = new CInventoryCategory;
    snprintf(k->name, sizeof k->name, "%s", name);
    for (const auto& [n, equipped, quantity] : entries) {
      // Both values are written twice, so the entry's second pair starts out equal to its first.
      k->entries.add(SInventoryEntry{item(n), equipped, quantity, equipped, quantity});
    }
    inventory.containers[c]->categories.add(k);
    return k;
  }

  CInventory inventory;
  CStatistics statistics;
  PlayerProfile profile;
  CInventory* savedInventory = nullptr;
  PlayerProfile* savedProfile = nullptr;
};

// The prize's message and the reputation meter show together when a reward
// fish is landed on a career lake: the message's box stands a gap clear of
// the meter's foot on every screen's shape, however high the box rises
// above its text.
TEST(PrizeMessage, ItsBoxStandsClearUnderTheReputationMeter) {
  // The shapes run from 5:4 (1280 x 1024) through 4:3 and 16:9 to an ultra-wide 2560 x 1080, since
  // the box's rise depends on the width as well as the height.
  const int32_t screens[][2] = {{640, 480}, {800, 600}, {1280, 720}, {1920, 1080}, {1280, 1024}, {2560, 1080}};
  for (const auto& [w, h] : screens) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    // Both the message and the meter are measured in nine tenths of the window's height: 972
    // pixels of 1080.
    const float H = 0.9f * static_cast<float>(h);
    const float textTop = H * prizeMessageY(w, h) / kMessageScreenHeight;
    const float boxTop = textTop - messageBoxRise(H, static_cast<float>(w));
    const float meterFoot = H * kReputationMeterHeight / 100.0f;
    // The gap asked for is one percent of H, 9.72 pixels at 1080, less a hundredth of a pixel for
    // float rounding.
    EXPECT_GE(boxTop, meterFoot + 0.01f * H - 0.01f);
    // Still in the screen's top quarter, above the gift card.
    EXPECT_LT(textTop + 0.05f * static_cast<float>(h), 0.25f * static_cast<float>(h));
  }
}

TEST(PrizeTable, KindsAndTextsByRow) {
  for (int32_t row = 0; row < kPrizeRows; ++row) {
    const EPrizeKind kind = prizeKindOfRow(row);
    const std::string text = kPrizeTable[row];
    if (row <= 10) {
      EXPECT_EQ(kind, EPrizeKind::kLure) << row;
      EXPECT_NE(text[0], '$');
    } else if (row <= 12) {
      EXPECT_EQ(kind, EPrizeKind::kGiftCard) << row;
    } else {
      EXPECT_EQ(kind, EPrizeKind::kReputation) << row;
      // "Reputation Points" is 17 characters long, so this compares the end of the text. A row
      // shorter than that would make substr throw.
      EXPECT_EQ(text.substr(text.size() - 17), "Reputation Points");
    }
  }
  // rfind with position 0 can match only at the start, so it is a prefix test. The space after the
  // number matters: "$5 " does not match a text beginning "$50".
  EXPECT_EQ(std::string(kPrizeTable[11]).rfind("$5 ", 0), 0u);
  EXPECT_EQ(std::string(kPrizeTable[12]).rfind("$10 ", 0), 0u);
  EXPECT_EQ(std::string(kPrizeTable[13]).rfind("5 ", 0), 0u);
  EXPECT_EQ(std::string(kPrizeTable[14]).rfind("10 ", 0), 0u);
  EXPECT_EQ(std::string(kPrizeTable[15]).rfind("15 ", 0), 0u);
  // A set drops duplicates, so two equal lure names among the first kPrizeLureRows rows would
  // bring the size below 11.
  std::set<std::string> lures(kPrizeTable, kPrizeTable + kPrizeLureRows);
  EXPECT_EQ(lures.size(), 11u) << "eleven different lures";
}

TEST(PrizeTable, RowsDrawnByLevelKind) {
  // The last row is inclusive: 15 lets the reputation rows be drawn, while 12 stops at the second
  // gift card.
  const struct {
    int32_t kind;
    int32_t last;
  } cases[] = {{eLevelKind_Career, 15}, {eLevelKind_Quick, 12}, {eLevelKind_Tournament, 12},
               {eLevelKind_Invitational, 12}, {eLevelKind_HaulIn, 15}};
  for (const auto& c : cases) {
    randomSeed = 4321;
    // Both start outside the table, so the first draw replaces them.
    int32_t highest = -1, lowest = 99;
    for (int32_t i = 0; i < 2000; ++i) {
      // The seed is put back after the draw so that iRand starts from the same state and must give
      // the same row. The seed that iRand leaves behind then carries the loop on to the next draw.
      const uint32_t before = randomSeed;
      const int32_t row = drawPrizeRow(c.kind);
      randomSeed = before;
      EXPECT_EQ(row, iRand(0, c.last));
      highest = std::max(highest, row);
      lowest = std::min(lowest, row);
    }
    // With a fixed seed the 2000 draws are the same in every run, so reaching both ends of the
    // range does not depend on luck.
    EXPECT_EQ(highest, c.last) << c.kind;
    EXPECT_EQ(lowest, 0) << c.kind;
  }
}

TEST(PrizeTable, MessagesAndPlacements) {
  EXPECT_EQ(prizeMessage(14), "Good Work! You caught a Reward Fish! You won an additional 10 Reputation Points");
  EXPECT_EQ(prizeMessage(11), "Good Work! You caught a Reward Fish! You won a $5 Orrinbrook Gift Card");
  EXPECT_EQ(prizeMessage(0), std::string("Good Work! You caught a Reward Fish! You won a ") + kPrizeTable[0]);
  // The placement depends on the animation and the kind together: for "claim_lrg_catch" a lure has
  // height 1.6 and side -1.0, a gift card 1.4 and -4.8.
  const struct {
    const char* animation;
    EPrizeKind kind;
    SPrizePlacement expected;
  } cases[] = {
      {"claim", EPrizeKind::kGiftCard, {1.07f, 3.0f, -6.5f}},
      {"claim_lrg_catch", EPrizeKind::kLure, {1.6f, 3.5f, -1.0f}},
      {"claim_lrg_catch", EPrizeKind::kGiftCard, {1.4f, 3.5f, -4.8f}},
      {"claim_twohands", EPrizeKind::kLure, {1.03f, 3.0f, -0.4f}},
      {"claim_twohands", EPrizeKind::kGiftCard, {1.07f, 3.0f, -4.2f}},
      {"claim_bass", EPrizeKind::kGiftCard, {1.07f, 3.0f, -6.0f}},
      {"claim_bass", EPrizeKind::kReputation, {1.07f, 3.0f, -5.5f}},
  };
  for (const auto& c : cases) {
    const SPrizePlacement p = prizePlacement(c.animation, c.kind);
    EXPECT_EQ(p.height, c.expected.height) << c.animation;
    EXPECT_EQ(p.ahead, c.expected.ahead) << c.animation;
    EXPECT_EQ(p.side, c.expected.side) << c.animation;
  }
  EXPECT_STREQ(prizeEffectName(EPrizeKind::kLure), "fx_unlock_lures.pyx");
  EXPECT_STREQ(prizeEffectName(EPrizeKind::kGiftCard), "fx_unlock_giftcard.pyx");
  EXPECT_STREQ(prizeEffectName(EPrizeKind::kReputation), "fx_unlock_reputation.pyx");
}

// The hero angler as the HUD's gift card sees it: the cards asked for.
class CGiftCardAngler : public CDoNothingHeroAngler {
 public:
  bool present() override { return true; }
  void requestGiftCard(float yDepthPercent) override { depths.push_back(yDepthPercent); }
  std::vector<float> depths;
};

TEST_F(CatchRewardsTest, GiftCardsAddExactlyTheirDollarsToMoneyAndMoneyEarnedAndShowTheCard) {
  CGiftCardAngler angler;
  SGameSeams seams;
  seams.heroAngler = &angler;
  setGameSeams(seams);
  for (const auto& [row, dollars] : {std::pair{11, 5}, std::pair{12, 10}}) {
    // Money and the statistic are read anew for each row, because the second card adds to what the
    // first has left: 100 to 105, then 105 to 115.
    const float money = profile.money;
    const int32_t earned = statistics.getStat(kStatMoneyEarned);
    const SPrizeGrant g = grantPrizeRow(row);
    EXPECT_EQ(g.kind, EPrizeKind::kGiftCard);
    EXPECT_EQ(g.amount, dollars);
    EXPECT_EQ(profile.money, money + float(dollars));
    EXPECT_EQ(statistics.getStat(kStatMoneyEarned), earned + dollars);
  }
  // Each card spins in on the HUD below the prize's message; reputation
  // and lures raise none.
  grantPrizeRow(14);
  grantPrizeRow(4);
  // The seams are reset before the assertion below, which leaves the test at once when it fails
  // and would otherwise keep a pointer to the local angler.
  setGameSeams(SGameSeams());
  ASSERT_EQ(angler.depths.size(), 2u);
  for (float depth : angler.depths) EXPECT_GT(depth, 10.0f) << "below the message a tenth of the way down";
}

TEST_F(CatchRewardsTest, ALurePrizeIsOwnedInEveryTackleBoxCategoryHoldingIt) {
  CInventoryCategory* lures = addCategory("Tackle Box", "Lures", {{"Worm", 1, -1}, {kPrizeTable[3], -1, 0}});
  CInventoryCategory* other = addCategory("Tackle Box", "Favourites", {{kPrizeTable[3], -1, 0}});
  // The same item also stands in another container, which shows that the grant searches by
  // container and does not mark the item itself as owned.
  CInventoryCategory* shop = addCategory("Shop", "Lures", {{kPrizeTable[3], -1, 0}});
  const SPrizeGrant g = grantPrizeRow(3);
  EXPECT_TRUE(g.lureUnlocked);
  // Only ownership is checked here: 0 or more passes, whether or not the lure is also put on.
  EXPECT_GE(lures->entries[1].equipped, 0);
  EXPECT_GE(other->entries[0].equipped, 0);
  EXPECT_EQ(shop->entries[0].equipped, -1) << "only the tackle box";
  // A lure the inventory lacks unlocks nothing.
  EXPECT_FALSE(grantPrizeRow(4).lureUnlocked);
}

TEST_F(CatchRewardsTest, ABrokenLineUsesALureOnlyOutsideArcade) {
  CInventoryCategory* lures = addCategory("Tackle Box", "Lures", {{"Worm", 0, -1}, {"Spoon", 1, 2}});
  // The start value 0 is also a valid entry index, so the -1 expected after the first use must
  // have been written by the call.
  int32_t reequipped = 0;
  profile.difficulty = 0;
  EXPECT_FALSE(consumeEquippedLure(reequipped));
  EXPECT_EQ(lures->entries[1].quantity, 2) << "arcade never uses a lure";
  profile.difficulty = 1;
  EXPECT_TRUE(consumeEquippedLure(reequipped));
  EXPECT_EQ(lures->entries[1].quantity, 1);
  EXPECT_EQ(reequipped, -1) << "the same lure stays on while units remain";
  EXPECT_EQ(lures->getEquippedIndex(), 1);
  EXPECT_TRUE(consumeEquippedLure(reequipped));
  EXPECT_EQ(lures->entries[1].quantity, 0);
  // Index 0 is the Worm, which was owned but not on. The Spoon went from 2 units to 1 to 0, and
  // only the last step changes what is equipped.
  EXPECT_EQ(reequipped, 0) << "the default comes on with the last one gone";
  EXPECT_EQ(lures->getEquippedIndex(), 0);
}

// The fixture's difficulty is 1, so the false results come from the missing box and then from a
// box without a "Lures" category, not from arcade. An equipped rod is no substitute.
TEST_F(CatchRewardsTest, NoTackleBoxNoLureUse) {
  int32_t reequipped = 0;
  EXPECT_FALSE(consumeEquippedLure(reequipped));
  addCategory("Tackle Box", "Rods", {{"Rod", 1, -1}});
  EXPECT_FALSE(consumeEquippedLure(reequipped));
}

// The tackle box's side of the pause menu, as the catch reaches it.
class CRecordingMenuPart : public IInGameMenuPart {
 public:
  // The lure is stored as a plain CItem pointer, so it can be compared with what lure() returned.
  void addLureCard(CItemLure* lure, int32_t entryIndex) override { added.push_back({lure, entryIndex}); }
  void removeLureCard(CItem* item, int32_t entryIndex) override { removed.push_back({item, entryIndex}); }
  std::vector<std::pair<CItem*, int32_t>> added;
  std::vector<std::pair<CItem*, int32_t>> removed;
};

class CatchRewardsCardTest : public CatchRewardsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first and its tear-down last, so the menu part is swapped only while
    // the test inventory is in place.
    CatchRewardsTest::SetUp();
    savedPart = g_inGameMenu.part;
    g_inGameMenu.part = &part;
  }
  void TearDown() override {
    g_inGameMenu.part = savedPart;
    CatchRewardsTest::TearDown();
  }
  /// A catalogue lure (the cards hold lures only).
  CItem* lure(const char* name) {
    // A test must call this before addCategory uses the same name; otherwise item() makes a plain
    // CItem first and the entry holds no CItemLure.
    auto* made = new CItemLure;
    snprintf(made->name, sizeof made->name, "%s", name);
    inventory.catalogue.add(made);
    return made;
  }
  CRecordingMenuPart part;
  IInGameMenuPart* savedPart = nullptr;
};

TEST_F(CatchRewardsCardTest, AWonLureNotOwnedBeforeGetsItsCardOnce) {
  CItem* won = lure(kPrizeTable[3]);
  CInventoryCategory* lures = addCategory("Tackle Box", "Lures", {{"Worm", 1, -1}, {kPrizeTable[3], -1, 0}});
  const SPrizeGrant g = grantPrizeRow(3);
  EXPECT_TRUE(g.lureUnlocked);
  EXPECT_EQ(lures->entries[1].quantity, 1) << "a won lure is one unit more";
  ASSERT_EQ(part.added.size(), 1u);
  EXPECT_EQ(part.added[0].first, won);
  // The second value is the entry's index within its category: the Worm is 0 and the won lure 1.
  EXPECT_EQ(part.added[0].second, 1);
  // Won again: one more unit, and the card it has already stays alone.
  grantPrizeRow(3);
  EXPECT_EQ(lures->entries[1].quantity, 2);
  EXPECT_EQ(part.added.size(), 1u);
  // Cards and reputation never reach the tackle box.
  grantPrizeRow(11);
  EXPECT_EQ(part.added.size(), 1u);
  EXPECT_TRUE(part.removed.empty());
}

TEST_F(CatchRewardsCardTest, TheLastUnitUsedUpTakesItsCardAway) {
  CItem* spoon = lure("Spoon");
  // The Worm's pointer is not needed, but the call makes the default entry a CItemLure as well.
  lure("Worm");
  CInventoryCategory* lures = addCategory("Tackle Box", "Lures", {{"Worm", 0, -1}, {"Spoon", 1, 2}});
  int32_t reequipped = 0;
  EXPECT_TRUE(consumeEquippedLure(reequipped));
  EXPECT_TRUE(part.removed.empty()) << "a unit is left";
  EXPECT_TRUE(consumeEquippedLure(reequipped));
  EXPECT_EQ(lures->entries[1].quantity, 0);
  ASSERT_EQ(part.removed.size(), 1u);
  EXPECT_EQ(part.removed[0].first, spoon);
  EXPECT_EQ(part.removed[0].second, 1);
  // The unlimited default never runs out.
  EXPECT_TRUE(consumeEquippedLure(reequipped));
  EXPECT_EQ(part.removed.size(), 1u);
  // Arcade never uses a lure, so never takes a card.
  lures->setEquipped(1);
  lures->entries[1].quantity = 1;
  profile.difficulty = 0;
  EXPECT_FALSE(consumeEquippedLure(reequipped));
  EXPECT_EQ(part.removed.size(), 1u);
}

TEST(PrizeTable, EffectPositionBesideAndAheadOfTheAngler) {
  // Facing +x (2 long): sideways is (-0, 0, 2) per foot of side before
  // scaling, so side -1 moves 2 ft toward -z; a lure is 3 ft further along x.
  const CVector angler(10, 1, 20);
  // The length of 2 is deliberate input: it doubles the sideways step but not the step ahead,
  // which stays 3 ft and takes x from 10 to 13.
  const CVector facing(2, 0, 0);
  const SPrizePlacement lure = prizePlacement("claim", EPrizeKind::kLure);
  const CVector l = rewardEffectPosition(angler, facing, 2.0f, EPrizeKind::kLure, lure);
  EXPECT_FLOAT_EQ(l.x, 13.0f);
  EXPECT_FLOAT_EQ(l.z, 18.0f);
  // The height is 2.0, the third argument, plus 0.5, times the placement's 1.07: 2.675. The card
  // below follows the same sum with 1.5, giving 2.0 times 1.4.
  EXPECT_FLOAT_EQ(l.y, 2.5f * 1.07f);
  const SPrizePlacement card = prizePlacement("claim_lrg_catch", EPrizeKind::kGiftCard);
  const CVector c = rewardEffectPosition(angler, CVector(0, 0, 1), 1.5f, EPrizeKind::kGiftCard, card);
  // Facing +z makes sideways -x, so a side of -4.8 moves the card to +4.8. Its z stays at 20
  // because the placement's 3.5 ahead is not applied to a gift card.
  EXPECT_FLOAT_EQ(c.x, 10.0f + 4.8f);
  EXPECT_FLOAT_EQ(c.z, 20.0f);
  EXPECT_FLOAT_EQ(c.y, 2.0f * 1.4f);
  EXPECT_FLOAT_EQ(spinPrizeLureYaw(1.0f), 1.15f);
  // One step is 0.15. From 6.2 it would reach 6.35, past a full turn, and the yaw restarts at
  // exactly 0 instead of keeping the remainder; from 6.13 it reaches 6.28, just short of the turn,
  // and is kept.
  EXPECT_EQ(spinPrizeLureYaw(6.2f), 0.0f);
  EXPECT_FLOAT_EQ(spinPrizeLureYaw(6.13f), 6.28f);
}

TEST(FishInterest, TargetAndSpeedClasses) {
  // When the first argument is true the target is 0.85 whatever the other two are.
  EXPECT_EQ(fishInterestTarget(true, 0.0f, 0), 0.85f);
  EXPECT_EQ(fishInterestTarget(true, 50.0f, 2), 0.85f);
  EXPECT_EQ(fishInterestTarget(false, 0.0f, 0), 0.0f);
  // 9 over 7 times 3 is 3/7. By the same sum 30 over 14 is above one and is held at 1, and a
  // negative value is held at 0.
  EXPECT_FLOAT_EQ(fishInterestTarget(false, 9.0f, 3), 3.0f / 7.0f);
  EXPECT_EQ(fishInterestTarget(false, 30.0f, 2), 1.0f);
  EXPECT_EQ(fishInterestTarget(false, -4.0f, 2), 0.0f);
  const struct {
    float speed;
    int32_t speedClass;
  } cases[] = {{0.0f, 0}, {-1.0f, 0}, {0.01f, 1}, {1.75f, 1}, {1.76f, 2}, {3.5f, 2}, {3.51f, 3}};
  for (const auto& c : cases) EXPECT_EQ(retrieveSpeedClass(c.speed), c.speedClass) << c.speed;
}

}  // namespace

namespace {

// Materials and model loads as the prize-lure cache asks for them.
class CRecordingItemHost : public IItemModelHost {
 public:
  void* bindModelInstance(const char*, bool) override { return this; }
  // Counts down on each call: with loads at 2 the first two calls succeed and the third fails.
  bool loadModel(void*, bool) override { return loads-- > 0; }
  void releaseModel(void*, bool) override { ++modelsReleased; }
  void destroyModelInstance(void*, bool) override {}
  int32_t getAnimationCount(void*) override { return 0; }
  int32_t getAnimation(void*) override { return 0; }
  void setAnimation(void*, int32_t) override {}
  void* findMaterial(const char* name) override {
    found.push_back(name);
    // Each request gets its own address, even for a repeated name, so a release can be matched to
    // one request. The array allows for 64 requests.
    return &materials[found.size() - 1];
  }
  void releaseMaterial(void* material) override { released.push_back(material); }
  void applySkin(void*, int32_t, void*) override {}

  int32_t loads = 0;  ///< model loads that succeed before the first failure
  int32_t modelsReleased = 0;
  std::vector<std::string> found;
  std::vector<void*> released;
  int32_t materials[64] = {};
};

}  // namespace

// The hero readies the prize lures in table order up to the first missing
// item or model that does not load, holding a reference to each skin, and
// gives them all back.
TEST_F(CatchRewardsTest, PrizeLuresAreReadiedUpToTheFirstFailureAndReleased) {
  CRecordingItemHost host;
  setItemModelHost(&host);
  // All four lures are in the tackle box, so the run can stop only at a model that fails to load,
  // not at a missing item.
  addCategory("Tackle Box", "Lures", {{kPrizeTable[0], 1, 1}, {kPrizeTable[1], 0, 1}, {kPrizeTable[2], 0, 1},
                                      {kPrizeTable[3], 0, 1}});
  SItemModel models[4] = {};
  for (int32_t row = 0; row < 4; ++row) {
    CItem* lure = item(kPrizeTable[row]);
    snprintf(models[row].name, sizeof models[row].name, "lure%d", row);
    models[row].instance = &host;
    // The item outlives this local array, since the fixture's inventory holds it; the pointers are
    // cleared again at the end of the test.
    lure->model = &models[row];
    snprintf(lure->skinNames[0], sizeof lure->skinNames[0], "skin%d", row);
  }
  // Row 1 has a second skin; row 2's model does not load.
  snprintf(item(kPrizeTable[1])->skinNames[1], sizeof item(kPrizeTable[1])->skinNames[1], "skin1b");
  // Rows 0 and 1 use up the two successful loads, so row 2 fails and row 3 is never tried.
  host.loads = 2;
  std::vector<void*> held;
  EXPECT_EQ(precacheRewardLures(held), 2);
  // Row 0 gives one skin and row 1 two, which makes three.
  EXPECT_EQ(held.size(), 3u) << "one reference per skin of the two readied lures";
  EXPECT_EQ(models[0].bound, 1);
  EXPECT_EQ(models[1].bound, 1);
  EXPECT_EQ(models[3].bound, 0) << "the run stops at the first failure";
  // Releasing empties the list, so a copy is kept to check each material against the host's
  // record.
  const std::vector<void*> taken = held;
  releaseRewardLures(held);
  EXPECT_TRUE(held.empty());
  for (void* material : taken) {
    EXPECT_EQ(std::count(host.released.begin(), host.released.end(), material), 1) << "each held reference once";
  }
  EXPECT_EQ(host.modelsReleased, 2) << "the bound models of the prize lures";
  for (int32_t row = 0; row < 4; ++row) item(kPrizeTable[row])->model = nullptr;
  // The host is a local object, so the global pointer to it is cleared before the test returns.
  setItemModelHost(nullptr);
}
