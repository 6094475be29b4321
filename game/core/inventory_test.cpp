/*
 * Tests the inventory's look-ups, state changes and saved image, and the store's purchase, on
 * inventories built in memory instead of read from a catalogue file. A fixture turns short lists
 * of name, state and quantity into containers, categories, entries and shared items; the tests
 * then drive the inventory by index and read back its answers or the entries' fields. The listed
 * values also serve as the catalogue's initial values, which the reset and default-equip checks
 * rely on. The image tests call resetEntries before writeImage or readImage, so that the entry
 * total matches what was built.
 */
#include "core/inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/profile.h"
#include "core/statistics.h"
#include "core/store_purchase.h"

namespace {

// An inventory built in memory: one item per name, entries {state, quantity}.
class CInventoryFixture {
 public:
  // The numbers use the codes of SInventoryEntry: {"B", 0, -1} is an available, unlimited entry
  // and {"C", -1, 0} an unavailable one without units.
  struct SEntry {
    const char* name;
    int32_t equipped;
    int32_t quantity;
  };

  // Returns the position of the new container, which the tests pass on as its index. The inventory
  // takes ownership and deletes its containers in its destructor, so the new here has no matching
  // delete.
  int32_t addContainer(const char* name) {
    CInventoryContainer* c = new CInventoryContainer;
    snprintf(c->name, sizeof c->name, "%s", name);
    return inventory.containers.add(c);
  }
  // Entries keep the order of the braces, so an entry's index is its place in the list. The
  // container index must come from addContainer, as it is used here without a check.
  int32_t addCategory(int32_t container, const char* name, std::initializer_list<SEntry> entries) {
    CInventoryCategory* k = new CInventoryCategory;
    snprintf(k->name, sizeof k->name, "%s", name);
    for (const SEntry& e : entries) {
      // Entries of one name share one item: the first mention makes it and later ones find it, so
      // a purchase or win can match entries across containers. The item goes straight into the
      // catalogue, not through addCatalogueItem, which keeps the name index; the look-up has to
      // work without that index.
      CItem* item = inventory.findCatalogueItem(e.name);
      if (item == nullptr) {
        item = new CItem;
        snprintf(item->name, sizeof item->name, "%s", e.name);
        item->price = 5.0;
        inventory.catalogue.add(item);
      }
      // State and quantity are stored twice, as current and as initial values, so resetEntries
      // brings back what the test listed.
      k->entries.add(SInventoryEntry{item, e.equipped, e.quantity, e.equipped, e.quantity});
    }
    return inventory.containers[container]->categories.add(k);
  }

  CInventory inventory;
};

TEST(Inventory, LookUpsAnswerTheirInvalidValues) {
  CInventoryFixture f;
  const int32_t shop = f.addContainer("Shop");
  f.addCategory(shop, "Lures", {{"Worm", 0, 1}});
  CInventory& inv = f.inventory;
  EXPECT_EQ(inv.findContainer("Nope"), -1);
  EXPECT_EQ(inv.findCategory(5, "Lures"), -1);
  EXPECT_EQ(inv.findCategory(shop, "Nope"), -1);
  EXPECT_EQ(inv.findItem(shop, 3, "Worm"), -1);
  EXPECT_EQ(inv.findItem(shop, 0, "nope"), -1);
  EXPECT_EQ(inv.getContainer("nope"), nullptr);
  EXPECT_EQ(inv.getContainer("SHOP")->getCategory("nope"), nullptr);
  // With one container, one category and one entry, 0 is the valid index in every position, so -1
  // and 1 are the nearest invalid values on either side.
  for (int32_t bad : {-1, 1}) {
    EXPECT_EQ(inv.getCategoryCount(bad), 0);
    EXPECT_EQ(inv.getEntryCount(shop, bad), 0);
    EXPECT_EQ(inv.getCategoryName(shop, bad), nullptr);
    EXPECT_EQ(inv.getItem(shop, 0, bad), nullptr);
    EXPECT_EQ(inv.getItemName(shop, 0, bad), nullptr);
    EXPECT_EQ(inv.getItemDescription(shop, 0, bad), nullptr);
    EXPECT_DOUBLE_EQ(inv.getItemPrice(shop, 0, bad), -1.0);
    // The answer -2 keeps an invalid entry apart from -1, which means unlimited.
    EXPECT_EQ(inv.getQuantity(shop, 0, bad), -2);
    EXPECT_EQ(inv.getQuantity(bad, 0, 0), -2);
    EXPECT_EQ(inv.getEquippedIndex(bad, 0), -1);
    EXPECT_EQ(inv.getContainer("Shop")->categories[0]->getItem(bad), nullptr);
    EXPECT_EQ(inv.getContainer("Shop")->categories[0]->getQuantity(bad), -2);
    EXPECT_FALSE(inv.consume(bad, 0, 0, 1));
    EXPECT_FALSE(inv.addQuantity(shop, 0, bad, 1));
  }
  EXPECT_EQ(inv.findItem(shop, 0, "WORM"), 0);
  EXPECT_DOUBLE_EQ(inv.getItemPrice(shop, 0, 0), 5.0);
}

// getEquippedIndex can change state while answering: with nothing in state 1 it equips the first
// usable entry. The four categories lead it to no usable entry, a later entry with units, an
// unlimited entry and an entry already in state 1.
TEST(Inventory, EquippedFallback) {
  CInventoryFixture f;
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "None", {{"A", 0, 0}, {"B", 0, 0}});
  f.addCategory(box, "Later", {{"A", 0, 0}, {"B", -1, 0}, {"C", 0, 3}});
  f.addCategory(box, "Unlimited", {{"A", 0, 0}, {"B", 0, -1}});
  f.addCategory(box, "UsedUp", {{"A", -1, 0}, {"B", 1, 0}});
  EXPECT_EQ(f.inventory.getEquippedIndex(box, 0), -1);
  EXPECT_EQ(f.inventory.getContainer("Tackle Box")->categories[0]->entries[0].equipped, 0);
  // A and B hold 0 units, so the search passes both and equips C at index 2 with its 3 units.
  EXPECT_EQ(f.inventory.getEquippedIndex(box, 1), 2);
  EXPECT_EQ(f.inventory.getContainer("Tackle Box")->categories[1]->entries[2].equipped, 1);
  EXPECT_EQ(f.inventory.getEquippedIndex(box, 2), 1);
  // An entry already equipped stays so, even when used up.
  EXPECT_EQ(f.inventory.getEquippedIndex(box, 3), 1);
}

// The steps build on one another: A is used up first, so that nothing is equipped when C later
// receives a unit.
TEST(Inventory, ConsumeAddAndEquip) {
  CInventoryFixture f;
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {{"A", 1, 2}, {"B", 0, -1}, {"C", -1, 0}});
  CInventory& inv = f.inventory;
  EXPECT_TRUE(inv.consume(box, 0, 0, 1));
  EXPECT_EQ(inv.getQuantity(box, 0, 0), 1);
  EXPECT_TRUE(inv.consume(box, 0, 0, 1));
  EXPECT_EQ(inv.getQuantity(box, 0, 0), 0);
  EXPECT_EQ(inv.getContainer("Tackle Box")->categories[0]->entries[0].equipped, -1);
  // A refused consume must leave the quantity at 0, since one unit less would be -1 and read as
  // unlimited.
  EXPECT_FALSE(inv.consume(box, 0, 0, 1));
  EXPECT_EQ(inv.getQuantity(box, 0, 0), 0);
  EXPECT_FALSE(inv.consume(box, 0, 1, 1));  // unlimited
  EXPECT_EQ(inv.getQuantity(box, 0, 1), -1);
  // Adding 1 to the unlimited marker -1 would give 0 and make the entry empty, so the call has to
  // refuse.
  EXPECT_FALSE(inv.addQuantity(box, 0, 1, 1));
  // A used-up entry cannot be equipped; a locked one gets unlocked by adding.
  inv.setEquipped(box, 0, 0);
  EXPECT_EQ(inv.getContainer("Tackle Box")->categories[0]->entries[0].equipped, -1);
  EXPECT_TRUE(inv.addQuantity(box, 0, 2, 1));
  const CInventoryCategory* lures = inv.getContainer("Tackle Box")->categories[0];
  EXPECT_EQ(lures->entries[2].equipped, 0);
  // Nothing was equipped: the first usable entry (the unlimited B) is.
  EXPECT_EQ(lures->entries[1].equipped, 1);
  inv.setEquipped(box, 0, 2);
  // Equipping C puts B back to 0, which keeps a single equipped entry in the category.
  EXPECT_EQ(lures->entries[1].equipped, 0);
  EXPECT_EQ(lures->entries[2].equipped, 1);
  inv.getContainer("Tackle Box")->categories[0]->reequipDefault();
  EXPECT_EQ(lures->entries[2].equipped, 1);  // A, the default, is used up
}

TEST(Inventory, AddingToAnEmptyCategoryEquipsTheFirstUsable) {
  CInventoryFixture f;
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {{"A", 0, 0}, {"B", 0, 0}});
  EXPECT_TRUE(f.inventory.addQuantity(box, 0, 1, 2));
  EXPECT_EQ(f.inventory.getEquippedIndex(box, 0), 1);
  EXPECT_EQ(f.inventory.getQuantity(box, 0, 1), 2);
}

// Unlocking in the shop reaches every entry of the name, while a win reaches the first one in each
// category. "Prize" stands twice in both Lures lists to show the difference.
TEST(Inventory, WinAndUnlock) {
  CInventoryFixture f;
  const int32_t shop = f.addContainer("Shop");
  f.addCategory(shop, "Lures", {{"Prize", -1, 1}, {"Other", -1, 1}, {"Prize", -1, 1}});
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {{"Starter", 1, -1}, {"Prize", -1, 0}, {"Prize", 0, 0}});
  f.addCategory(box, "Rods", {{"Prize", 0, 2}});
  CInventory& inv = f.inventory;
  inv.unlockShopItem("prize");
  EXPECT_EQ(inv.getContainer("Shop")->categories[0]->entries[0].equipped, 0);
  EXPECT_EQ(inv.getContainer("Shop")->categories[0]->entries[1].equipped, -1);
  EXPECT_EQ(inv.getContainer("Shop")->categories[0]->entries[2].equipped, 0);
  // In Lures the first Prize, at index 1, goes from 0 to 1 unit and the second stays at 0; in Rods
  // 2 units become 3. Starter is equipped already, so the won lure ends up available and not
  // equipped.
  inv.winItem("Prize", false);
  // Locked first entry unlocked and given one; owned rod gets one more.
  EXPECT_EQ(inv.getContainer("Tackle Box")->categories[0]->entries[1].equipped, 0);
  EXPECT_EQ(inv.getQuantity(box, 0, 1), 1);
  EXPECT_EQ(inv.getQuantity(box, 0, 2), 0);
  EXPECT_EQ(inv.getQuantity(box, 1, 0), 3);
}

TEST(Inventory, PassRestoresInitialValuesAndImageRoundTrips) {
  CInventoryFixture f;
  const int32_t shop = f.addContainer("Shop");
  f.addCategory(shop, "Lures", {{"A", 0, 1}, {"B", -1, 1}});
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {{"A", 1, -1}, {"B", 0, 0}, {"C", 0, 0}});
  CInventory& inv = f.inventory;
  // Two shop entries and three tackle box entries make 5 records of 20 bytes, so the answer is
  // 100.
  EXPECT_EQ(inv.resetEntries(), 5u * 20u);
  EXPECT_EQ(inv.entryTotal, 5);
  // B takes A's place as the equipped lure and the shop's A drops to 0 units, so both containers
  // differ from their initial values when the image is written.
  inv.addQuantity(box, 0, 1, 4);
  inv.setEquipped(box, 0, 1);
  inv.consume(shop, 0, 0, 1);
  inv.writeImage();
  // Record 3 is Tackle Box / Lures / entry 1: state 1, quantity 4.
  int32_t record[5];
  // Records run in container, category and entry order: two for the shop, then entry 0 of the
  // tackle box, which puts entry 1 at byte 60. The fields are container, category, entry, state
  // and quantity.
  memcpy(record, inv.image + 3 * 20, sizeof record);
  const int32_t expected[5] = {1, 0, 1, 1, 4};
  EXPECT_EQ(memcmp(record, expected, sizeof record), 0);
  for (int32_t i = 5 * 20; i < kInventoryImageSize; ++i) ASSERT_EQ(inv.image[i], 0) << i;

  // The bytes are kept aside and put back, so the read starts from the saved image whatever
  // resetEntries does to the buffer. The reset in between proves the source of the values: B falls
  // to 0 units and must return to 4.
  uint8_t saved[kInventoryImageSize];
  memcpy(saved, inv.image, sizeof saved);
  inv.resetEntries();
  EXPECT_EQ(inv.getQuantity(box, 0, 1), 0);
  EXPECT_EQ(inv.getQuantity(shop, 0, 0), 1);
  memcpy(inv.image, saved, sizeof saved);
  EXPECT_TRUE(inv.readImage());
  EXPECT_EQ(inv.getQuantity(box, 0, 1), 4);
  EXPECT_EQ(inv.getEquippedIndex(box, 0), 1);
  EXPECT_EQ(inv.getQuantity(shop, 0, 0), 0);
}

TEST(Inventory, ReadImageFailures) {
  CInventoryFixture f;
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {{"A", 1, 1}, {"B", 0, 0}});
  CInventory& inv = f.inventory;
  inv.resetEntries();
  // Writes consecutive 4-byte fields from byte index * 20, the layout of an image record.
  const auto setRecord = [&inv](int32_t index, std::initializer_list<int32_t> fields) {
    int32_t i = 0;
    for (int32_t v : fields) memcpy(inv.image + index * 20 + 4 * i++, &v, 4);
  };
  struct Case {
    int32_t container, category, entry, state, quantity;
    bool ok;
  };
  // There is one container, so indexes 1 and -1 fail. Quantity -2 fails on the existing entry 1,
  // yet -9 passes with category 9 or entry 7, because a record that names no valid entry does not
  // have its quantity judged.
  const Case cases[] = {
      {0, 0, 0, 1, 5, true},   {1, 0, 0, 1, 5, false}, {-1, 0, 0, 1, 5, false},
      {0, 0, 1, 0, -2, false}, {0, 9, 0, 1, -9, true}, {0, 0, 7, 1, -9, true},
      {0, 0, 1, 7, 3, true},
  };
  for (const Case& c : cases) {
    memset(inv.image, 0, sizeof inv.image);
    setRecord(0, {c.container, c.category, c.entry, c.state, c.quantity});
    // The category has two entries and so two records. This second one is valid in each case,
    // which leaves the answer to depend on record 0.
    setRecord(1, {0, 0, 1, 0, 0});
    EXPECT_EQ(inv.readImage(), c.ok) << c.container << " " << c.category << " " << c.entry;
  }
  // State 7 is not applied; the quantity is.
  EXPECT_EQ(inv.getContainer("Tackle Box")->categories[0]->entries[1].equipped, 0);
}

// A profile saved with a catalogue loads where none could be read (the store
// says it has no items): its records have no entry to go to.
TEST(Inventory, WithoutACatalogueAnImageReadsAsNothing) {
  CInventory inv;
  inv.resetEntries();
  memset(inv.image, 0, sizeof inv.image);
  // No container exists, so index 2 is out of range, which makes a read fail when there are
  // entries. resetEntries has counted none here, and the same kind of record must be passed over.
  const int32_t record[5] = {2, 0, 0, 1, 1};
  memcpy(inv.image, record, sizeof record);
  EXPECT_TRUE(inv.readImage());
}

TEST(Inventory, AtMost312RecordsAreSaved) {
  CInventoryFixture f;
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {});
  CInventoryCategory* lures = f.inventory.containers[box]->categories[0];
  CItem* item = new CItem;
  f.inventory.catalogue.add(item);
  // The quantity equals the index, so a record shows which entry it came from. One item can serve
  // all 400 entries because the image holds indexes, not items.
  for (int32_t i = 0; i < 400; ++i) lures->entries.add(SInventoryEntry{item, 0, i, 0, i});
  // The answer counts all 400 entries, 8,000 bytes, and so can exceed the 6,240 bytes of the
  // image.
  EXPECT_EQ(f.inventory.resetEntries(), 400u * 20u);
  f.inventory.writeImage();
  int32_t last[5];
  // Record 311 starts at byte 6,220 and fills the last 20 bytes; entries 312 to 399 have no place.
  memcpy(last, f.inventory.image + 311 * 20, sizeof last);
  EXPECT_EQ(last[2], 311);
  EXPECT_EQ(last[4], 311);
  EXPECT_TRUE(f.inventory.readImage());
}

// The store's purchase: refusals by kind and mode, then one unit moves from
// "Shop" to the owner's container and the price to the money spent.
TEST(StorePurchase, RefusalsAndAPurchase) {
  CInventoryFixture f;
  const int32_t shop = f.addContainer("Shop");
  f.addCategory(shop, "Lures", {{"Spinner", 0, 5}, {"Endless", 0, 5}, {"Spoon", 0, 5}});
  f.addCategory(shop, "Rods", {{"Rod", 0, 1}, {"Sold", 0, 0}});
  f.addCategory(shop, "Boats", {{"Skiff", 0, 1}});
  const int32_t box = f.addContainer("Tackle Box");
  f.addCategory(box, "Lures", {{"Spinner", 0, 0}, {"Endless", 1, -1}, {"Spoon", 0, 1}});
  f.addCategory(box, "Rods", {{"Rod", 0, 0}, {"Sold", 1, 1}});
  const int32_t garage = f.addContainer("Garage");
  f.addCategory(garage, "Boats", {{"Skiff", 0, 0}});
  CInventory& inv = f.inventory;
  // The fixture leaves items generic, with kind -1, and the lure refusals go by kind, so the lures
  // are marked here.
  for (const char* lure : {"Spinner", "Endless", "Spoon"}) inv.findCatalogueItem(lure)->kind = kItemLure;
  inv.findCatalogueItem("Skiff")->price = 500.0;
  PlayerProfile profile;
  profile.money = 100.0f;
  CStatistics stats;
  // A string is the reason for a refusal and null means the purchase went through. The refusals
  // run first; the balance of 95 after one lure at 5 then also shows that they took no money.
  EXPECT_STREQ(buyShopItem(inv, profile, &stats, "Lures", "Endless"),
               "These lures are unlimited. Spend your money on another choice.");
  EXPECT_STREQ(buyShopItem(inv, profile, &stats, "Lures", "Spoon"),
               "In Arcade Mode you don't need more than one of this lure.");
  EXPECT_STREQ(buyShopItem(inv, profile, &stats, "Rods", "Sold"), "Already bought");
  EXPECT_STREQ(buyShopItem(inv, profile, &stats, "Boats", "Skiff"), "Not enough money");
  EXPECT_EQ(buyShopItem(inv, profile, &stats, "Lures", "Spinner"), nullptr);
  EXPECT_FLOAT_EQ(profile.money, 95.0f);
  EXPECT_FLOAT_EQ(stats.getFloatStat(9), 5.0f);
  EXPECT_EQ(inv.getQuantity(box, 0, 0), 1);
  EXPECT_EQ(inv.getQuantity(shop, 0, 0), 4);
  // Outside arcade mode the limit of one lure is lifted: Spoon, refused above with 1 owned, now
  // goes to 2.
  profile.difficulty = 1;
  EXPECT_EQ(buyShopItem(inv, profile, &stats, "Lures", "Spoon"), nullptr);
  EXPECT_EQ(inv.getQuantity(box, 0, 2), 2);
  EXPECT_EQ(buyShopItem(inv, profile, &stats, "Rods", "Rod"), nullptr);
  // Selling the last rod empties the shop's entry and makes it unavailable, so the next attempt is
  // refused.
  EXPECT_EQ(inv.getQuantity(shop, 1, 0), 0);
  EXPECT_EQ(inv.getContainer("Shop")->categories[1]->entries[0].equipped, -1);
  EXPECT_STREQ(buyShopItem(inv, profile, &stats, "Rods", "Rod"), "Already bought");
  profile.money = 600.0f;
  EXPECT_EQ(buyShopItem(inv, profile, &stats, "Boats", "Skiff"), nullptr);
  // A boat goes to "Garage" instead of "Tackle Box", and its price of 500 leaves 100 of the 600.
  EXPECT_EQ(inv.getQuantity(garage, 0, 0), 1);
  EXPECT_FLOAT_EQ(profile.money, 100.0f);
}

}  // namespace
