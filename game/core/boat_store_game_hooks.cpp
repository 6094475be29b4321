/*
 * Serves the boat shop from live game state: the inventory for the boats, the running profile for
 * money and the current boat, the game object for messages and level changes. The inventory
 * methods go through garage, which looks up the container and category again on each call, so no
 * index is kept that a changed inventory could make stale. When that lookup fails they answer
 * false, 0 or -1, or leave the inventory alone. installBoatStoreHooks registers the one stateless
 * object behind all this.
 */
#include "core/boat_store_game_hooks.h"

#include "core/game.h"
#include "core/hud_hooks.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "frontend/boat_store_hooks.h"
#include "platform/markup_text.h"

namespace {

// Float statistic the statistics window shows as "Money Spent:".
constexpr int32_t kMoneySpentStat = 9;

// Returns a reference, so setMoney and setCurrentBoat write into the profile itself; with no
// player profile set, they write into the static one.
PlayerProfile& runningProfile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

class CGameBoatStore : public IBoatStoreHooks {
 public:
  // True as soon as the category exists, even with no entries in it.
  bool hasBoats() override { return garage(nullptr, nullptr); }
  int32_t boatCount() override {
    int32_t container = -1;
    int32_t category = -1;
    return garage(&container, &category) ? gInventory->getEntryCount(container, category) : 0;
  }
  bool boat(int32_t index, SBoatEntry* out) override {
    int32_t container = -1;
    int32_t category = -1;
    if (!garage(&container, &category)) return false;
    const CItem* item = gInventory->getItem(container, category, index);
    if (item == nullptr) return false;
    out->name = item->name;
    out->description = item->description;
    out->price = item->price;
    out->quantity = gInventory->getQuantity(container, category, index);
    out->isBoat = item->kind == kItemBoat;
    // The kind decides the cast, so it must be tested first. For other items topSpeed and
    // acceleration keep whatever the caller had in them.
    if (out->isBoat) {
      const auto* boatItem = static_cast<const CItemBoat*>(item);
      out->topSpeed = boatItem->values[2];
      out->acceleration = boatItem->values[3];
    }
    return true;
  }
  int32_t findBoat(const char* name) override {
    int32_t container = -1;
    int32_t category = -1;
    return garage(&container, &category) ? gInventory->findItem(container, category, name) : -1;
  }
  int32_t equippedBoat() override {
    int32_t container = -1;
    int32_t category = -1;
    return garage(&container, &category) ? gInventory->getEquippedIndex(container, category) : -1;
  }
  void setEquippedBoat(int32_t index) override {
    int32_t container = -1;
    int32_t category = -1;
    if (garage(&container, &category)) gInventory->setEquipped(container, category, index);
  }
  void addBoatQuantity(int32_t index, int32_t count) override {
    int32_t container = -1;
    int32_t category = -1;
    if (garage(&container, &category)) gInventory->addQuantity(container, category, index, count);
    // A boat bought: what it cost and the boat are written on the next frame.
    PlayerProfile::requestProgressSave();
  }
  float money() override { return runningProfile().money; }
  void setMoney(float dollars) override { runningProfile().money = dollars; }
  // Kept in the profile, apart from the inventory's equipped index: neither setter here writes the
  // other's value.
  int32_t currentBoat() override { return runningProfile().currentBoat; }
  void setCurrentBoat(int32_t index) override { runningProfile().currentBoat = index; }
  // Without a statistics object the amount is not counted.
  void addMoneySpent(float dollars) override {
    if (CStatistics* statistics = runningProfile().statistics) statistics->addFloatStat(kMoneySpentStat, dollars);
  }
  // In a box: the middle of the screen, where the message stands, is the
  // boat's picture, whose sky and water washed out the bare letters.
  void display(const char* text) override {
    if (CGame* game = getGame()) game->display(text, -1.0f, 0, -1.0f, -1.0f, eTextAlignX_Center, true);
  }
  void chainToLevel(const char* levelFileName, float fadeTime) override {
    if (CGame* game = getGame()) game->chainToLevel(levelFileName, fadeTime);
  }
  void setGarageStrip(bool shown) override { hudHookSetGarageStrip(shown); }

 private:
  // Both outputs are written even when a lookup fails, so a caller must check the result before
  // using them. If "Boats" is not found, category receives a negative index and the result is
  // false.
  static bool garage(int32_t* container, int32_t* category) {
    if (gInventory == nullptr) return false;
    const int32_t c = gInventory->findContainer("Garage");
    const int32_t k = gInventory->findCategory(c, "Boats");
    if (container != nullptr) *container = c;
    if (category != nullptr) *category = k;
    return c >= 0 && k >= 0;
  }
};

CGameBoatStore g_boatStore;

}  // namespace

void installBoatStoreHooks() { setBoatStoreHooks(&g_boatStore); }
