#pragma once

// Test support for the store and the tackle box: the menu kit's test window
// (keys, mouse and pads through the window layer), a game object for its
// message slots and level chains, a profile, the dialog, a fake tackle rig,
// and a catalogue fixture written field by field and loaded as the game's
// inventory.
//
// The fixture's catalogue (entry order is the same in every container):
//   Lures: "Free Crank" (class 0, owned unlimited), "Arcade Jerk" (class 1,
//          owned once, $5.00), "New Spinner" (class 3, not owned, $19.99),
//          "Stray Lure" (class 12, owned once), "Zero Crank" (class 0, not
//          owned), "Creature Worm" (class 4, owned unlimited)
//   Reels: "Pro Baitcast Reel" (owned, sold out), "Easy Spinning Reel" (not
//          owned, stock 1, $30.00), "Endless Spinning Reel" (stock
//          unlimited, owned unlimited)
//   Rods:  "Kelvane Trigger Rod" (owned, sold out), "Light Spinning Rod" (not
//          owned, stock 1, $80.01)
//   Lines: "Mono Line" (owned once)

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "catalogue_writer.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "frontend/frontend_flags.h"
#include "store/inventory_carousel.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_definition.h"
#include "sound/sound_test_writer.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"
#include "ui/ui_kit_test_support.h"

namespace store_test {

/// Answers the rod and reel questions by the rule of the tackle: Baitcast
/// reels on Trigger rods, Spinning reels on Spinning rods; records equips.
class CFakeRig : public ITackleRig {
 public:
  bool present() override { return angler; }
  CItemRod* currentRodItem() override { return rod; }
  bool isReelCompatible(const CItemReel* reel, const CItemRod* rodItem) override {
    const CItemRod* r = rodItem != nullptr ? rodItem : rod;
    if (reel == nullptr || r == nullptr) return false;
    if (std::strstr(reel->name, "Baitcast") != nullptr) return std::strstr(r->name, "Trigger") != nullptr;
    if (std::strstr(reel->name, "Spinning") != nullptr) return std::strstr(r->name, "Spinning") != nullptr;
    return false;
  }
  void equipLure(CItemLure* item) override { equips.push_back(std::string("lure ") + item->name); }
  void equipReel(CItemReel* item) override { equips.push_back(std::string("reel ") + item->name); }
  void equipRod(CItemRod* item) override {
    equips.push_back(std::string("rod ") + item->name);
    rod = item;
  }
  void equipLine(CItemLine* item) override { equips.push_back(std::string("line ") + item->name); }

  bool angler = true;
  CItemRod* rod = nullptr;
  std::vector<std::string> equips;
};

/// Counts the game's pause and resume.
class CCountingHooks : public CDoNothingMenuGameHooks {
 public:
  void pauseGame() override { ++pauses; }
  void resumeGame() override { ++resumes; }
  int pauses = 0;
  int resumes = 0;
};

inline SCatalogueItemDef lure(const char* name, int32_t lureClass, double price) {
  SCatalogueItemDef def = makeCatalogueItem(0, name, price);
  def.ints.assign(27, 0);
  def.ints[12] = lureClass;
  def.modelName = "lure.dfm";
  return def;
}

inline std::vector<uint8_t> fixtureCatalogue() {
  std::vector<SCatalogueItemDef> items = {
      lure("Free Crank", 0, 3.0),          lure("Arcade Jerk", 1, 5.0),
      lure("New Spinner", 3, 19.99),       lure("Stray Lure", 12, 1.0),
      lure("Zero Crank", 0, 2.0),          lure("Creature Worm", 4, 1.5),
      makeCatalogueItem(3, "Pro Baitcast Reel", 50.0), makeCatalogueItem(3, "Easy Spinning Reel", 30.0),
      makeCatalogueItem(3, "Endless Spinning Reel", 10.0),
      makeCatalogueItem(1, "Kelvane Trigger Rod", 60.0), makeCatalogueItem(1, "Light Spinning Rod", 80.01),
      makeCatalogueItem(2, "Mono Line", 4.0)};
  items[6].skins = {"reel_bodyXYZ", "reel_body_goldXYZ"};
  CCatalogueWriter w;
  w.header(2, static_cast<int32_t>(items.size()));
  for (const SCatalogueItemDef& item : items) w.item(item);
  // name, shop stock, owned
  struct SRow {
    const char* name;
    int32_t stock;
    int32_t owned;
  };
  const std::vector<std::pair<std::string, std::vector<SRow>>> categories = {
      {"Lures",
       {{"Free Crank", -1, -1},
        {"Arcade Jerk", -1, 1},
        {"New Spinner", -1, 0},
        {"Stray Lure", -1, 1},
        {"Zero Crank", -1, 0},
        {"Creature Worm", -1, -1}}},
      {"Reels", {{"Pro Baitcast Reel", 0, 1}, {"Easy Spinning Reel", 1, 0}, {"Endless Spinning Reel", -1, -1}}},
      {"Rods", {{"Kelvane Trigger Rod", 0, 1}, {"Light Spinning Rod", 1, 0}}},
      {"Lines", {{"Mono Line", 0, 1}}}};
  std::vector<SCatalogueContainerDef> containers(3);
  containers[0].name = "Shop";
  containers[1].name = "Tackle Box";
  containers[2].name = "Garage";
  for (const auto& [name, rows] : categories) {
    SCatalogueCategoryDef shop{name, {}}, box{name, {}};
    for (size_t i = 0; i < rows.size(); ++i) {
      shop.entries.push_back({rows[i].name, rows[i].stock == 0 ? -1 : 0, rows[i].stock});
      box.entries.push_back({rows[i].name, i == 0 ? 1 : (rows[i].owned == 0 ? -1 : 0), rows[i].owned});
    }
    containers[0].categories.push_back(shop);
    containers[1].categories.push_back(box);
  }
  containers[2].categories.push_back({"Boats", {}});
  w.containers(containers);
  return w.bytes;
}

class CStoreTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    game.emplace();
    setMenuGameHooks(&hooks);
    g_inGameMenu = InGameMenu();
    writeSounds();
    String error;
    CStrList warnings;
    ASSERT_TRUE(g_modalDialog.setup(error, warnings)) << error.c_str();
    std::filesystem::create_directories("data");
    ASSERT_TRUE(writeCatalogueFile("data/tarvo.inb", fixtureCatalogue()));
    invalidateDiskPathCache();
    inventory.emplace();
    ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
    gInventory = &*inventory;
    profile.emplace();
    statistics.reset();
    rig = CFakeRig();
    profile->statistics = &statistics;
    profile->money = 100.0f;
    profile->difficulty = 0;
    gPlayerProfile = &*profile;
    gStatistics = &statistics;
    rig.rod = rod("Kelvane Trigger Rod");
    setTackleRig(&rig);
    resetFrontEndFlags();
    MenuCarousel::leftCounter() = kMenuRepeatRest;
    MenuCarousel::rightCounter() = kMenuRepeatRest;
    STextureRef pedestal = {};
    pedestal.setName("ui\\kwd_equipment_pc.tga");
    linkFlat(&pedestal, 0xFF808080u);
  }

  void TearDown() override {
    endRodPreview();
    setTackleRig(nullptr);
    setCardModelDrawer(nullptr);
    g_inGameMenu.release();
    g_inGameMenu = InGameMenu();
    g_modalDialog.release();
    g_modalDialog = CModalDialog();
    gPlayerProfile = nullptr;
    gStatistics = nullptr;
    gInventory = nullptr;
    inventory.reset();
    profile.reset();
    setMenuGameHooks(nullptr);
    menuScrollSound().reset();
    g_soundBank.clear();
    game.reset();
    CMenuKitTest::TearDown();
  }

  static void writeSounds() {
    CSoundBinaryTestWriter writer;
    for (const char* name : {"menu_scroll", "purchase"}) {
      STestSoundDefinition definition;
      definition.name = name;
      writer.definitions.push_back(definition);
    }
    std::filesystem::create_directories("sound");
    ASSERT_TRUE(writer.writeFile("sound/ui.snb"));
    invalidateDiskPathCache();
    String error;
    ASSERT_TRUE(readSoundBinary("sound\\ui.snb", error, nullptr)) << error.c_str();
  }

  CItem* item(const char* container, const char* category, const char* name) {
    const int32_t c = inventory->findContainer(container);
    const int32_t k = inventory->findCategory(c, category);
    return inventory->getItem(c, k, inventory->findItem(c, k, name));
  }
  CItemRod* rod(const char* name) { return dynamic_cast<CItemRod*>(item("Tackle Box", "Rods", name)); }
  /// The owned quantity (tackle box) or the stock (shop) of an entry.
  int32_t quantity(const char* container, const char* category, const char* name) {
    const int32_t c = inventory->findContainer(container);
    const int32_t k = inventory->findCategory(c, category);
    return inventory->getQuantity(c, k, inventory->findItem(c, k, name));
  }
  void setOwned(const char* category, const char* name, int32_t owned) {
    const int32_t c = inventory->findContainer("Tackle Box");
    const int32_t k = inventory->findCategory(c, category);
    SInventoryEntry& entry = inventory->getCategory(c, k)->entries[inventory->findItem(c, k, name)];
    entry.quantity = owned;
    if (owned != 0 && entry.equipped < 0) entry.equipped = 0;
  }
  int32_t equippedIndex(const char* category) {
    const int32_t c = inventory->findContainer("Tackle Box");
    return inventory->getEquippedIndex(c, inventory->findCategory(c, category));
  }

  /// One frame as the game runs a menu: the input step, the dialog's input
  /// while it is open (else the tree's), the updates, then the tree drawn.
  void storeFrame(CUIContainer& tree, SControlMap* map = nullptr, float dt = 1.0f / 60.0f) {
    step();
    if (g_modalDialog.open != 0) {
      g_modalDialog.processInput(map);
    } else {
      uiDispatchInput(&tree, map);
    }
    tree.update(dt);
    g_modalDialog.update(dt);
    tree.draw(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void storeFrames(CUIContainer& tree, int n, SControlMap* map = nullptr) {
    for (int i = 0; i < n; ++i) storeFrame(tree, map);
  }
  /// A key tapped: down for a frame, then up for two.
  void tap(CUIContainer& tree, int32_t scancode, SControlMap* map = nullptr) {
    key(scancode, true);
    storeFrame(tree, map);
    key(scancode, false);
    storeFrames(tree, 2, map);
  }
  /// The purchase's question ("Buy?") answered Yes once it has faded in;
  /// false when no such question is open.
  bool answerBuyYes(CUIContainer& tree) {
    if (g_modalDialog.open == 0 || g_modalDialog.kind != CModalDialog::eMessageYesNo ||
        std::strcmp(g_modalDialog.messageYesNoDialog->title, "Buy?") != 0) {
      return false;
    }
    storeFrames(tree, 20);
    if (g_modalDialog.root->focused != g_modalDialog.messageYesButton) tap(tree, kScancodeUp);
    tap(tree, kScancodeReturn);
    return true;
  }

  std::optional<CGame> game;
  CCountingHooks hooks;
  std::optional<CInventory> inventory;
  std::optional<PlayerProfile> profile;
  CStatistics statistics;
  CFakeRig rig;
};

}  // namespace store_test
