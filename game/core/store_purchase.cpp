/*
 * Carries out one purchase in three stages: it finds the item on the shop's and the owner's side
 * by name, runs through the refusals, and only then changes stock, money and statistics. Since
 * each refusal returns before the first change, a refused purchase leaves nothing half done, and a
 * call without commit can stop at the same point.
 */
#include "core/store_purchase.h"

#include <cmath>

#include "core/inventory.h"
#include "core/profile.h"
#include "core/statistics.h"

const char* buyShopItem(CInventory& inventory, PlayerProfile& profile, CStatistics* statistics,
                        const char* categoryName, const char* itemName, bool commit) {
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t shopCategory = inventory.findCategory(shop, categoryName);
  const int32_t shopEntry = inventory.findItem(shop, shopCategory, itemName);
  int32_t owner = inventory.findContainer("Tackle Box");
  int32_t ownerCategory = inventory.findCategory(owner, categoryName);
  if (ownerCategory < 0) {
    owner = inventory.findContainer("Garage");
    ownerCategory = inventory.findCategory(owner, categoryName);
  }
  const int32_t ownerEntry = inventory.findItem(owner, ownerCategory, itemName);
  const CItem* item = inventory.getItem(shop, shopCategory, shopEntry);
  // Failed lookups are not tested one by one; their results are passed along and end here.
  if (item == nullptr || ownerEntry < 0) return "Already bought";
  if (item->kind == kItemLure) {
    const int32_t owned = inventory.getQuantity(owner, ownerCategory, ownerEntry);
    // A quantity of -1 means unlimited.
    if (owned == -1) return "These lures are unlimited. Spend your money on another choice.";
    if (profile.difficulty == 0 && owned >= 1) return "In Arcade Mode you don't need more than one of this lure.";
  } else if (inventory.getQuantity(shop, shopCategory, shopEntry) < 1) {
    return "Already bought";
  }
  // Whole cents: the float balance that shows as the price buys the item.
  const long long left = std::llround(static_cast<double>(profile.money) * 100.0) - std::llround(item->price * 100.0);
  if (left < 0) return "Not enough money";
  if (!commit) return nullptr;
  inventory.addQuantity(owner, ownerCategory, ownerEntry, 1);
  inventory.consume(shop, shopCategory, shopEntry, 1);
  profile.money = left == 0 ? 0.0f : static_cast<float>(static_cast<double>(left) / 100.0);
  if (statistics != nullptr) statistics->addFloatStat(9, static_cast<float>(item->price));
  return nullptr;
}
