/*
 * Checks the catalogue loader and the lure and rod rules that work on its data. The fixture's
 * load() writes prepared bytes into a temporary folder and runs loadCatalogue on the test's
 * inventory, while a fake model host, installed globally, counts model loads and releases. Failure
 * tests look at the return value, catalogueProblem and the message text; death tests run a fatal
 * error in a child process and match its report. The lure and rod tests at the end need no file:
 * they set fields by hand and compare the results with worked values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "career_content.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"

namespace {

// Records what the items ask of the model and material caches; models whose
// name starts with "bad" fail to load.
class CFakeModelHost : public IItemModelHost {
 public:
  // Stands in for a loaded model. loads counts successful loadModel calls, which is how the tests
  // tell a shared or kept model from one loaded again.
  struct SInstance {
    std::string name;
    int32_t loads = 0;
    int32_t animation = 0;
  };
  // Instances are recorded in the order in which model names first appear in the catalogue, so
  // instances[0] belongs to the first item's model.
  void* bindModelInstance(const char* modelName, bool) override {
    instances.push_back(new SInstance{modelName});
    return instances.back();
  }
  bool loadModel(void* instance, bool) override {
    SInstance* i = static_cast<SInstance*>(instance);
    // rfind with position 0 can match only at the start, so this is a prefix test: "bad_model"
    // fails, "not_bad" loads.
    if (i->name.rfind("bad", 0) == 0) return false;
    ++i->loads;
    return true;
  }
  void releaseModel(void*, bool) override { ++releases; }
  // The pointer stays in instances after the delete, so a test must not read an instance once it
  // has been destroyed.
  void destroyModelInstance(void* instance, bool) override { delete static_cast<SInstance*>(instance); }
  int32_t getAnimationCount(void*) override { return 2; }
  int32_t getAnimation(void* instance) override { return static_cast<SInstance*>(instance)->animation; }
  void setAnimation(void* instance, int32_t a) override { static_cast<SInstance*>(instance)->animation = a; }
  // Any non-null pointer will do as a material, so the address of the list is returned for each
  // name.
  void* findMaterial(const char* name) override {
    materials.push_back(name);
    return &materials;
  }
  void releaseMaterial(void*) override { ++materialReleases; }
  void applySkin(void*, int32_t, void*) override { ++skinsApplied; }

  std::vector<SInstance*> instances;
  std::vector<std::string> materials;
  int32_t releases = 0;
  int32_t materialReleases = 0;
  int32_t skinsApplied = 0;
};

// Gives each test a fresh folder, host and inventory. The host is reached through a global
// pointer, so it is set before the first load and cleared before the host object goes away.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    setItemModelHost(&host);
  }
  void TearDown() override { setItemModelHost(nullptr); }

  // Each call overwrites the same file but goes on using the same inventory, so it parses new
  // bytes only while the catalogue holds no items.
  bool load(const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(writeCatalogueFile((folder.path() + "/tarvo.inb").c_str(), bytes));
    return inventory.loadCatalogue("tarvo.inb", folder.path().c_str());
  }

  CTestWorkingFolder folder{"catalogue"};
  CFakeModelHost host;
  // Declared last and so destroyed first, before the host that made its model instances.
  CInventory inventory;
};

// Builds one "Shop" container with one "Lures" category, in which each name is listed as not
// equipped with a quantity of 1. The category does not restrict the kinds: tests put rods and
// boats in it too.
std::vector<SCatalogueContainerDef> oneCategory(const std::vector<std::string>& names) {
  std::vector<SCatalogueEntryDef> entries;
  for (const std::string& n : names) entries.push_back({n, 0, 1});
  return {{"Shop", 0, {{"Lures", entries}}}};
}

TEST_F(CatalogueTest, GameCatalogueHasTheThreeContainersAndTypedItems) {
  ASSERT_TRUE(load(buildGameCatalogue()));
  EXPECT_TRUE(inventory.isCatalogueLoaded());
  EXPECT_EQ(inventory.containers.count(), 3);
  // The container and category names are asked for in varying case, here and with "BOATS" below,
  // because the lookups must not depend on it.
  const int32_t box = inventory.findContainer("tackle box");
  ASSERT_GE(box, 0);
  EXPECT_GE(inventory.findCategory(box, "Lures"), 0);
  const int32_t garage = inventory.findContainer("Garage");
  const int32_t boats = inventory.findCategory(garage, "BOATS");
  ASSERT_GE(boats, 0);
  // One starter boat, owned and in use: the boat shop always has a row.
  EXPECT_EQ(inventory.getEquippedIndex(garage, boats), 0);
  EXPECT_EQ(inventory.getQuantity(garage, boats, 0), 1);
  for (int32_t i = 1; i < inventory.getEntryCount(garage, boats); ++i) {
    EXPECT_EQ(inventory.getQuantity(garage, boats, i), 0) << i;
  }

  const CItemLure* drop = static_cast<CItemLure*>(inventory.findCatalogueItem("Quillback Drop Shot Worm"));
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->kind, kItemLure);
  // These flags and motion[9] come from the item's name, not from the bytes in the file, so the
  // names used here matter.
  const uint8_t dropFlags[4] = {1, 0, 0, 0};
  EXPECT_EQ(memcmp(drop->specialFlags, dropFlags, 4), 0);
  EXPECT_FLOAT_EQ(drop->motion[9], 0.2f);
  const CItemLure* buzz = static_cast<CItemLure*>(inventory.findCatalogueItem("Clatterbuzz Buzzbait"));
  ASSERT_NE(buzz, nullptr);
  EXPECT_FLOAT_EQ(buzz->motion[9], 0.04f);
  const CItemRod* signature = static_cast<CItemRod*>(inventory.findCatalogueItem("Harlan Voss Signature Trigger Rod"));
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(signature->series, 2);
  EXPECT_EQ(static_cast<CItemRod*>(inventory.findCatalogueItem("Kelvane ZQN Heavy Trigger Rod"))->series, 1);
  // The garage's boats are the hulls, the first (the cheapest) owned.
  EXPECT_EQ(inventory.findCatalogueItem("Brennic Panline 16")->kind, kItemBoat);
  EXPECT_STREQ(inventory.getItemName(garage, boats, 0), "Brennic Panline 16");
  // Starts at 1 so that each other boat is compared with the first, which must be strictly the
  // cheapest.
  for (int32_t i = 1; i < inventory.getEntryCount(garage, boats); ++i) {
    EXPECT_GT(inventory.getItemPrice(garage, boats, i), inventory.getItemPrice(garage, boats, 0)) << i;
  }
  // A second load is a no-op.
  EXPECT_TRUE(inventory.loadCatalogue("missing.inb", "nowhere"));
}

// The boats won tournaments give are garage boats of the game's catalogue
// (winItem finds them by name), each a hull for sale in the shop.
TEST_F(CatalogueTest, EveryTournamentPrizeBoatIsAGarageBoat) {
  ASSERT_TRUE(load(buildGameCatalogue()));
  const int32_t garage = inventory.findContainer("Garage");
  const int32_t boats = inventory.findCategory(garage, "Boats");
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t shopBoats = inventory.findCategory(shop, "Boats");
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(tournamentPrizeBoats().empty());
  for (const std::string& boat : tournamentPrizeBoats()) {
    // Greater than 0, not at least 0: -1 would mean the boat is not found, and index 0 is the
    // starter boat that the player already owns.
    EXPECT_GT(inventory.findItem(garage, boats, boat.c_str()), 0) << boat << ": not a garage boat a player lacks";
    EXPECT_GE(inventory.findItem(shop, shopBoats, boat.c_str()), 0) << boat;
  }
}

// Each kind's block has its own size: one record of every kind, then the
// container section, reads back field for field only when every block was
// consumed exactly (148, 12, 20, 12 and 16 bytes).
TEST_F(CatalogueTest, KindBlocksAreReadFieldByField) {
  CCatalogueWriter w;
  w.header(2, 6);
  SCatalogueItemDef lure = makeCatalogueItem(0, "Lure", 2.5);
  // Values that count up show which field each integer lands in: 100 to 111 are the species
  // ratings, 112 the category, 113 to 115 tuning1, 116 to 119 the condition bonuses, 120 to 124
  // tuning2, then 125 and 126.
  for (int32_t i = 0; i < 27; ++i) lure.ints.push_back(100 + i);
  // The last of the nine is 0.5 * 8 = 4.0, expected in motion[8].
  for (int32_t i = 0; i < 9; ++i) lure.floats.push_back(0.5f * static_cast<float>(i));
  w.item(lure);
  SCatalogueItemDef rod = makeCatalogueItem(1, "Rod", 10.0);
  rod.ints = {7, 2, 9};
  w.item(rod);
  SCatalogueItemDef line = makeCatalogueItem(2, "Line", 1.0);
  line.ints = {1, 2, 3, 4, 5};
  w.item(line);
  SCatalogueItemDef reel = makeCatalogueItem(3, "Reel", 3.0);
  // In the file the float lies between the two integers, so reelKind is 2, value 1.75 and
  // reelClass 1.
  reel.ints = {2, 1};
  reel.floats = {1.75f};
  w.item(reel);
  // Placed before the boat on purpose: if the loader consumed even one byte for this kind, the
  // boat record after it would be misread.
  SCatalogueItemDef strange = makeCatalogueItem(7, "Strange", 0.0);  // no block follows
  w.item(strange);
  SCatalogueItemDef boat = makeCatalogueItem(4, "Boat", 900.0);
  boat.floats = {1.0f, 2.0f, 33.5f, 4.0f};
  w.item(boat);
  w.containers(oneCategory({"Lure", "Rod", "Line", "Reel", "Strange", "Boat"}));
  ASSERT_TRUE(load(w.bytes));

  const CItemLure* l = static_cast<CItemLure*>(inventory.findCatalogueItem("Lure"));
  EXPECT_EQ(l->speciesRatings[0], 100);
  EXPECT_EQ(l->speciesRatings[11], 111);
  EXPECT_EQ(l->category, 112);
  EXPECT_EQ(l->tuning1[2], 115);
  EXPECT_EQ(l->conditionBonus[3], 119);
  EXPECT_EQ(l->tuning2[4], 124);
  EXPECT_EQ(l->tuning3, 125);
  EXPECT_EQ(l->tuning4, 126);
  // The modifier is not part of the file's block, so a freshly loaded lure must have 0.
  EXPECT_EQ(l->tackleModifier, 0);
  EXPECT_FLOAT_EQ(l->motion[8], 4.0f);
  EXPECT_DOUBLE_EQ(l->price, 2.5);
  const CItemRod* r = static_cast<CItemRod*>(inventory.findCatalogueItem("Rod"));
  EXPECT_EQ(r->value1, 7);
  EXPECT_EQ(r->action, 2);
  EXPECT_FLOAT_EQ(r->value3, 9.0f);
  const CItemLine* li = static_cast<CItemLine*>(inventory.findCatalogueItem("Line"));
  EXPECT_EQ(li->values[3], 4);
  EXPECT_EQ(li->value5, 5);
  const CItemReel* re = static_cast<CItemReel*>(inventory.findCatalogueItem("Reel"));
  EXPECT_EQ(re->reelKind, 2);
  EXPECT_FLOAT_EQ(re->value, 1.75f);
  EXPECT_EQ(re->reelClass, 1);
  // An item of an unknown kind stays the generic CItem, whose kind is -1, but can still be found
  // and listed.
  EXPECT_EQ(inventory.findCatalogueItem("Strange")->kind, -1);
  const CItemBoat* b = static_cast<CItemBoat*>(inventory.findCatalogueItem("Boat"));
  EXPECT_FLOAT_EQ(b->values[2], 33.5f);
  // All six names resolve, including the item without a typed block.
  EXPECT_EQ(inventory.getEntryCount(0, 0), 6);
}

TEST_F(CatalogueTest, EntriesNamingUnknownItemsAreLeftOut) {
  CCatalogueWriter w;
  w.header(2, 1);
  w.item(makeCatalogueItem(1, "Rod", 1.0));
  // "rod" differs in case from the item "Rod" and must still find it; the other two names match
  // nothing.
  w.containers(oneCategory({"Ghost", "rod", "Nothing"}));
  ASSERT_TRUE(load(w.bytes));
  ASSERT_EQ(inventory.getEntryCount(0, 0), 1);
  // The entry shows the catalogue's spelling, not the one used in the container section.
  EXPECT_STREQ(inventory.getItemName(0, 0, 0), "Rod");
}

TEST_F(CatalogueTest, SharedModelsAndFailingModelsDropTheItem) {
  CCatalogueWriter w;
  w.header(2, 3);
  SCatalogueItemDef a = makeCatalogueItem(1, "A", 1.0);
  a.modelName = "rod_model";
  // Only A has a skin. A comes first, so it creates the model record that B then shares, and the
  // record carries A's skin.
  a.skins = {"rod_skin_a.tga"};
  SCatalogueItemDef b = makeCatalogueItem(1, "B", 1.0);
  b.modelName = "rod_model";
  SCatalogueItemDef c = makeCatalogueItem(1, "C", 1.0);
  c.modelName = "bad_model";
  w.item(a);
  w.item(b);
  w.item(c);
  w.containers(oneCategory({"A", "B", "C"}));
  ASSERT_TRUE(load(w.bytes));
  EXPECT_EQ(inventory.catalogue.count(), 2);
  // C is dropped, but the record of its model stays, so there are two records: rod_model and
  // bad_model.
  EXPECT_EQ(inventory.models.count(), 2);
  EXPECT_EQ(inventory.findCatalogueItem("A")->model, inventory.findCatalogueItem("B")->model);
  EXPECT_EQ(inventory.findCatalogueItem("C"), nullptr);
  EXPECT_EQ(inventory.getEntryCount(0, 0), 2);
  // The model record keeps the skin name without its last three characters.
  EXPECT_STREQ(inventory.findCatalogueItem("A")->model->skinNames[0], "rod_skin_a.");
  EXPECT_EQ(host.instances[0]->loads, 1);  // loaded once, shared by A and B
  // The folder and the ending differ from the stored skin name; the match rests on the part
  // "rod_skin_a." that the model record keeps.
  EXPECT_EQ(inventory.findCatalogueItem("A")->findSkinSlot("chars/rod_skin_a.dds"), 0);
  EXPECT_EQ(inventory.findCatalogueItem("A")->findSkinSlot("other"), -1);
}

// Each failure keeps its reason and the file for the store's message.
TEST_F(CatalogueTest, CountsOfZeroOrLessAndMissingFilesFail) {
  // Before any load there is no problem to report, and the text must come out empty.
  char text[512];
  catalogueProblemText(inventory, text, sizeof text);
  EXPECT_STREQ(text, "");
  // Neither count adds an item, so the same inventory can be loaded again in the next round and
  // after the loop.
  for (int32_t count : {0, -1}) {
    CCatalogueWriter w;
    w.header(2, count);
    EXPECT_FALSE(load(w.bytes)) << count;
    EXPECT_EQ(inventory.catalogueProblem, CInventory::eCatalogueEmpty);
  }
  catalogueProblemText(inventory, text, sizeof text);
  EXPECT_EQ(std::string(text),
            "The store has no items. Its equipment catalogue holds no items: " + folder.path() + "\\tarvo.inb");
  // This file was never written, so opening it fails and the reason changes from empty to missing.
  EXPECT_FALSE(inventory.loadCatalogue("none.inb", folder.path().c_str()));
  EXPECT_EQ(inventory.catalogueProblem, CInventory::eCatalogueMissing);
  catalogueProblemText(inventory, text, sizeof text);
  EXPECT_EQ(std::string(text),
            "The store has no items. Its equipment catalogue is missing: " + folder.path() + "\\none.inb");
}

TEST_F(CatalogueTest, DamagedStringsAndCountsFailTheLoad) {
  // A name without its final NUL.
  CCatalogueWriter noNul;
  noNul.header(2, 1);
  noNul.u32(1);
  noNul.u32(3);
  for (char ch : {'A', 'B', 'C'}) noNul.u8(static_cast<uint8_t>(ch));
  EXPECT_FALSE(load(noNul.bytes));
  // A name longer than its 128-character field.
  CCatalogueWriter tooLong;
  tooLong.header(2, 1);
  // 128 characters need 129 bytes with the NUL, one more than the field holds.
  tooLong.item(makeCatalogueItem(1, std::string(128, 'x'), 1.0));
  tooLong.containers({});
  EXPECT_FALSE(load(tooLong.bytes));
  // An item count beyond the bytes left.
  CCatalogueWriter many;
  // At 32 bytes or more for each record the count asks for 32,000,000 bytes, so the load fails
  // before the one record present is read.
  many.header(2, 1000000);
  many.item(makeCatalogueItem(1, "Rod", 1.0));
  EXPECT_FALSE(load(many.bytes));
  // An entry count beyond the bytes left.
  CCatalogueWriter entries;
  entries.header(2, 1);
  entries.item(makeCatalogueItem(1, "Rod", 1.0));
  // The container section is written by hand here, field by field, because it has to end with a
  // false count. The item, the container and the category before it are well formed, so the load
  // gets as far as the entries.
  entries.u32(1);
  entries.string("Shop");
  entries.u8(0);
  entries.u32(1);
  entries.string("Rods");
  // At 13 bytes or more each, these entries would need 3,489,660,928 bytes, and none are left.
  entries.u32(0x10000000);
  EXPECT_FALSE(load(entries.bytes));
  // The rod had already been added when the entry count failed; the loaded flag must stay unset
  // all the same.
  EXPECT_FALSE(inventory.isCatalogueLoaded());
  EXPECT_EQ(inventory.catalogueProblem, CInventory::eCatalogueDamaged);
}

// The level sequence's step: the first call reads "data/tarvo.inb"; then a
// lake level releases the models of unowned tackle and unequipped boats and a
// front-end level binds them again.
TEST_F(CatalogueTest, LevelEquipmentStepLoadsOnceThenReleasesAndBinds) {
  CCatalogueWriter w;
  w.header(2, 5);
  const char* names[4] = {"Owned", "Unowned", "Boat A", "Boat B"};
  for (int32_t i = 0; i < 4; ++i) {
    // The first two items are lures (kind 0), the last two boats (kind 4). Each gets a model of
    // its own, so model_0 to model_3 match host.instances[0] to [3].
    SCatalogueItemDef def = makeCatalogueItem(i < 2 ? 0 : 4, names[i], 1.0);
    def.modelName = std::string("model_") + std::to_string(i);
    w.item(def);
  }
  // Not owned, but its model is the owned lure's: the model stays.
  SCatalogueItemDef twin = makeCatalogueItem(0, "Twin", 1.0);
  twin.modelName = "model_0";
  w.item(twin);
  w.containers({{"Tackle Box", 0, {{"Lures", {{"Owned", 1, -1}, {"Unowned", 0, 0}, {"Twin", 0, 0}}}}},
                {"Garage", 1, {{"Boats", {{"Boat A", 1, 1}, {"Boat B", 0, 1}}}}}});
  // The step reads a fixed relative path, so the folder is made under the current directory
  // instead of going through load().
  std::filesystem::create_directory("data");
  ASSERT_TRUE(writeCatalogueFile("data/tarvo.inb", w.bytes));
  // prepareLevelEquipment works on the global inventory, so the fixture's must be installed first.
  gInventory = &inventory;
  EXPECT_TRUE(prepareLevelEquipment(true));
  EXPECT_TRUE(inventory.isCatalogueLoaded());
  // Three lures and two boats.
  EXPECT_EQ(inventory.entryTotal, 5);  // the profile link ran the inventory pass
  // Four instances serve five items, and model_0 is loaded once although two lures use it.
  for (const CFakeModelHost::SInstance* instance : host.instances) EXPECT_EQ(instance->loads, 1);
  EXPECT_TRUE(prepareLevelEquipment(false));
  // The two releases are model_1 of the unowned lure and model_3 of the boat not in use. model_0
  // stays because an owned lure needs it, model_2 because its boat is equipped.
  EXPECT_EQ(host.releases, 2);
  EXPECT_TRUE(prepareLevelEquipment(true));
  // The released models are loaded a second time, while model_0, never released, keeps its count
  // of 1.
  EXPECT_EQ(host.instances[1]->loads, 2);
  EXPECT_EQ(host.instances[3]->loads, 2);
  EXPECT_EQ(host.instances[0]->loads, 1);
}

// The report names the file, the version found and the one expected.
TEST(CatalogueDeathTest, VersionOtherThanTwoStopsTheProgram) {
  // No model host is installed: the version is checked before any item is read, so no model is
  // asked for.
  CTestWorkingFolder folder("catalogue_death");
  CCatalogueWriter w;
  w.header(3, 1);
  w.item(makeCatalogueItem(1, "Rod", 1.0));
  ASSERT_TRUE(writeCatalogueFile((folder.path() + "/tarvo.inb").c_str(), w.bytes));
  CInventory inventory;
  // EXPECT_EXIT runs the load in a child process, so the exit does not end the test run. The last
  // string is a regular expression: four backslashes in the source match one in the path, and .*
  // covers the varying part of the folder name.
  EXPECT_EXIT(inventory.loadCatalogue("tarvo.inb", folder.path().c_str()), ::testing::ExitedWithCode(1),
              "Msg: Equipment catalogue .*catalogue_death.*\\\\tarvo\\.inb: version 3, expected version 2\nFile: ");
}

// A typed item whose generic item lost its display model record: the report
// names the file, the item and its kind.
TEST(CatalogueDeathTest, TypedItemWithoutItsModelRecordStopsTheProgram) {
  CInventory inventory;
  CItem* generic = new CItem;
  snprintf(generic->name, sizeof generic->name, "%s", "Kelvane Trigger Rod");
  // Adding the item directly bypasses addCatalogueItem, which would have given it a model record.
  // The name index does not cover it either, so it is found by comparing names.
  inventory.catalogue.add(generic);
  EXPECT_EXIT(replaceWithTypedItem(inventory, "data\\tarvo.inb", "Kelvane Trigger Rod", kItemRod, new CItemRod),
              ::testing::ExitedWithCode(1),
              "Msg: Equipment catalogue data\\\\tarvo\\.inb: the rod item 'Kelvane Trigger Rod' \\(kind 1\\) "
              "has no display model record");
}

// Arcade ratings: 0 stays, 1-3 become 3, above 3 become 5. The bite rating is
// bonus + rating - presentation step + tackle modifier.
TEST(ItemLure, ArcadeRatingsAndBiteRatings) {
  CItemLure lure;
  const int32_t stored[6] = {0, 1, 2, 3, 4, 9};
  const int32_t arcade[6] = {0, 3, 3, 3, 5, 5};
  // The inputs sit on both sides of each step, 0 and 1 and then 3 and 4, so a boundary moved by
  // one would show.
  for (int32_t i = 0; i < 6; ++i) lure.speciesRatings[i] = stored[i];
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(lure.getSpeciesRating(i), arcade[i]) << i;
  lure.conditionBonus[2] = 2;
  lure.category = 0;
  lure.setTackleModifier(0, 0, 0, 1);  // tableA[0][0] + tableB[0][1] = 1 + 1
  EXPECT_EQ(lure.tackleModifier, 2);
  struct Case {
    int32_t species, presentation, condition, expected;
  };
  // Each row gives species, presentation, condition and the expected sum. For species 1 the stored
  // 1 counts as 3, so 2 + 3 + 2 = 7; presentations 1 and 2 take off 1 and 2, and presentation 3
  // takes off nothing. Species 12 and condition 4 lie just past the 12 ratings and 4 bonuses, and
  // both give 0.
  const Case cases[] = {
      {1, 0, 2, 2 + 3 + 2},  // rating 1 -> 3
      {4, 0, 2, 2 + 5 + 2},  // rating 4 -> 5
      {0, 0, 2, 2 + 0 + 2},  // rating 0 still gets bonus and modifier
      {1, 1, 2, 7 - 1},      {1, 2, 2, 7 - 2}, {1, 3, 2, 7},
      {12, 0, 2, 0},         {1, 0, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lure.getBiteRating(c.species, c.presentation, c.condition), c.expected)
        << c.species << " " << c.presentation << " " << c.condition;
  }
}

// The second game mode takes the stored rating, and a rating of 0 yields 0
// whatever the bonus and modifier.
TEST(ItemLure, SecondGameModeRatings) {
  PlayerProfile profile;
  // Difficulty 1 selects the mode in which stored ratings are used unchanged, so 2 stays 2 and 9
  // stays 9 where the arcade rule would give 3 and 5.
  profile.difficulty = 1;
  PlayerProfile* const previous = gPlayerProfile;
  gPlayerProfile = &profile;
  CItemLure lure;
  lure.speciesRatings[0] = 0;
  lure.speciesRatings[1] = 2;
  lure.speciesRatings[2] = 9;
  lure.conditionBonus[0] = 4;
  lure.tackleModifier = 1;
  EXPECT_EQ(lure.getSpeciesRating(1), 2);
  EXPECT_EQ(lure.getSpeciesRating(2), 9);
  EXPECT_EQ(lure.getBiteRating(0, 0, 0), 0);
  EXPECT_EQ(lure.getBiteRating(1, 0, 0), 4 + 2 + 1);
  // The presentation step is still subtracted in this mode: 4 + 9 - 2 + 1 = 12.
  EXPECT_EQ(lure.getBiteRating(2, 2, 0), 4 + 9 - 2 + 1);
  // profile is a local, so the global must be put back before it goes out of scope, or later tests
  // would read a dangling pointer.
  gPlayerProfile = previous;
}

TEST(ItemLure, TackleModifierTables) {
  struct Case {
    int32_t category, rodAction, reelClass, expected;
  };
  // The modifier adds a rod part and a reel part chosen by category. For category 1 with rod
  // action 1, reel class 0 gives -1 and class 2 gives 0. Category 2 and the indices of -1 give 0.
  const Case cases[] = {
      {0, 0, 0, 1},  {0, 1, 0, 1},  {0, 2, 0, 0},  {0, 2, 1, 1},  {1, 0, 0, -2},
      {1, 1, 0, -1}, {1, 2, 0, 0},  {1, 2, 1, 1},  {1, 3, 1, 0},  {1, 1, 2, 0},
      {2, 0, 0, 0},  {0, -1, -1, 0},
  };
  for (const Case& c : cases) {
    CItemLure lure;
    lure.category = c.category;
    // Starting from 99 shows that the call writes the field even when the result is 0.
    lure.tackleModifier = 99;
    // The first two arguments stay at 5 and 6 throughout; the expected values vary only with
    // category, rod action and reel class.
    lure.setTackleModifier(5, 6, c.rodAction, c.reelClass);
    EXPECT_EQ(lure.tackleModifier, c.expected) << c.category << " " << c.rodAction << " " << c.reelClass;
  }
}

TEST(ItemRod, SeriesFromName) {
  // This name holds the marks of both series, and series 1 wins. The lower-case name below gives
  // 0, so the comparison is case-sensitive, unlike the item lookup.
  EXPECT_EQ(rodSeriesFromName("Kelvane ZQN Harlan Voss Signature"), 1);
  EXPECT_EQ(rodSeriesFromName("Harlan Voss Signature Trigger Rod"), 2);
  EXPECT_EQ(rodSeriesFromName("kelvane zqn"), 0);
}

}  // namespace
