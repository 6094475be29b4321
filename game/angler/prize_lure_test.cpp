// The prize lure: a lure won from a reward fish shows in display mode
// beside the angler, spins while it shows, goes to the tackle box as a card
// and hides when the claim ends. On an in-memory inventory and profile.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "angler/angler.h"
#include "angler/catch_rewards.h"
#include "angler/fish_fight.h"
#include "base/math/random.h"
#include "characters/human.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "entity/startup_registrations.h"
#include "fishing/fishing_registrations.h"
#include "fishing/lure.h"
#include "ui/in_game_menu.h"

namespace {

/// The tackle box's side of the pause menu, recording the cards handed to it.
class CRecordingTackleBox : public IInGameMenuPart {
 public:
  void addLureCard(CItemLure* lure, int32_t entryIndex) override { added.push_back({lure, entryIndex}); }
  struct SCard {
    CItemLure* lure;
    int32_t entry;
  };
  std::vector<SCard> added;
};

/// A seed whose first prize draw on a career lake is row.
uint32_t seedDrawing(int32_t row) {
  for (uint32_t seed = 1; seed < 100000; ++seed) {
    randomSeed = seed;
    if (iRand(0, kPrizeRows - 1) == row) return seed;
  }
  return 0;
}

class PrizeLureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t count = 0;
    const SStartupRegistration* table = getFishingRegistrations(count);
    for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
    CHuman::registerClass();
    installAnglerRegistrations();
    CAngler::registerClass();
    savedInventory = gInventory;
    savedProfile = gPlayerProfile;
    gInventory = &inventory;
    profile.statistics = &statistics;
    gPlayerProfile = &profile;
    g_inGameMenu.part = &tackleBox;
    // "Tackle Box" / "Lures": a starter lure, then the eleven prize lures.
    auto* box = new CInventoryContainer;
    snprintf(box->name, sizeof box->name, "Tackle Box");
    auto* lures = new CInventoryCategory;
    snprintf(lures->name, sizeof lures->name, "Lures");
    for (int32_t row = -1; row < kPrizeLureRows; ++row) {
      auto* lure = new CItemLure;
      snprintf(lure->name, sizeof lure->name, "%s", row < 0 ? "Starter Worm" : kPrizeTable[row]);
      inventory.catalogue.add(lure);
      lures->entries.add(SInventoryEntry{lure, row < 0 ? 1 : 0, row < 0 ? -1 : 0, 0, 0});
    }
    box->categories.add(lures);
    inventory.containers.add(box);
  }
  void TearDown() override {
    g_inGameMenu.part = nullptr;
    gInventory = savedInventory;
    gPlayerProfile = savedProfile;
  }

  CInventory inventory;
  CStatistics statistics;
  PlayerProfile profile;
  CRecordingTackleBox tackleBox;
  CInventory* savedInventory = nullptr;
  PlayerProfile* savedProfile = nullptr;
};

}  // namespace

TEST_F(PrizeLureTest, AWonLureShowsBesideTheAnglerSpinsAndGoesToTheTackleBox) {
  CAngler angler;
  angler.setName("Angler");
  // The angler at (10, 1, -4) facing +x: its right-angle side (-Fz, 0, Fx)
  // is +z.
  const CVector at(10.0f, 1.0f, -4.0f);
  const CEulerAngles facingX(0.0f, 1.5707964f, 0.0f);
  angler.moveToEuler(&at, &facingX);
  angler.prizeLure = new CLure();
  angler.prizeLure->setDisplayMode(false);
  const CVector facing = angler.getHolderFacing();
  ASSERT_NEAR(facing.x, 1.0f, 1e-5f);

  const int32_t row = 7;  // "Whirlblade Spinnerbait"
  const uint32_t seed = seedDrawing(row);
  ASSERT_NE(seed, 0u);
  randomSeed = seed;
  CFishFight fight;
  fight.grantRewardPrize(angler);

  // The card of the won entry (row + 1, after the starter) went to the box.
  ASSERT_EQ(tackleBox.added.size(), 1u);
  EXPECT_STREQ(tackleBox.added[0].lure->name, kPrizeTable[row]);
  EXPECT_EQ(tackleBox.added[0].entry, row + 1);

  // No fish held: the height is (angler height + 0.5) x 1.07; 1 ft to the
  // side (s -1.0 along +z) and 3 ft ahead (+x) for the "other" claim.
  CLure* lure = angler.prizeLure;
  EXPECT_TRUE(lure->isInDisplayMode());
  EXPECT_TRUE(lure->isCreated());
  EXPECT_EQ(lure->getLureItem(), tackleBox.added[0].lure);
  const CVector p = lure->getPosition();
  EXPECT_NEAR(p.x, 13.0f, 1e-4f);
  EXPECT_NEAR(p.y, 1.5f * 1.07f, 1e-4f);
  EXPECT_NEAR(p.z, -5.0f, 1e-4f);

  // Each frame of the hero's process turns it by 0.15 rad; a full turn
  // (6.2831855) is passed on the 42nd frame, which wraps it to 0.
  const CEulerAngles start = lure->getOrient();
  float expected = start.y;
  for (int32_t frame = 1; frame <= 45; ++frame) {
    fight.spinPrizeLure(angler, 1.0f / 30.0f);
    expected = expected + 0.15f > 6.2831855f ? 0.0f : expected + 0.15f;
    ASSERT_NEAR(lure->getOrient().y, expected, 1e-4f) << frame;
    EXPECT_NEAR(lure->getOrient().x, start.x, 1e-5f);
    EXPECT_NEAR(lure->getOrient().z, start.z, 1e-5f);
  }

  // Leaving the claim hides it; hidden, it no longer spins.
  fight.endReward(angler);
  EXPECT_FALSE(lure->isInDisplayMode());
  EXPECT_FALSE(lure->isCreated());
  const float stopped = lure->getOrient().y;
  fight.spinPrizeLure(angler, 1.0f / 30.0f);
  EXPECT_EQ(lure->getOrient().y, stopped);
}

TEST_F(PrizeLureTest, CardsAndMoneyShowNoLureAndAMissingLureHandsNoCard) {
  const struct {
    int32_t row;
    bool removeFromBox;
  } cases[] = {{11, false}, {14, false}, {3, true}};
  for (const auto& c : cases) {
    tackleBox.added.clear();
    if (c.removeFromBox) {
      // The won lure is not in the tackle box: nothing unlocks, no card.
      CInventoryCategory* lures = inventory.getCategory(0, 0);
      snprintf(lures->entries[c.row + 1].item->name, sizeof lures->entries[c.row + 1].item->name, "Gone");
    }
    CAngler angler;
    angler.prizeLure = new CLure();
    angler.prizeLure->setDisplayMode(false);
    randomSeed = seedDrawing(c.row);
    CFishFight fight;
    fight.grantRewardPrize(angler);
    EXPECT_TRUE(tackleBox.added.empty()) << c.row;
    EXPECT_FALSE(angler.prizeLure->isInDisplayMode()) << c.row;
  }
}
