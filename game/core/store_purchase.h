#pragma once

// Buying in the store: the store station hands over the carousel's category
// name and the item's name; the purchase moves one unit from "Shop" to
// "Tackle Box" (or "Garage" when the tackle box has no such category), takes
// the price from the profile's money and adds it to the money spent
// (statistic total 9). Money and price are compared in whole cents and the
// balance left is stored from whole cents. Main thread.

class CInventory;
class CStatistics;
class PlayerProfile;

/// Null when the item was bought; otherwise the refusal the store shows under
/// "Attention!": "These lures are unlimited. Spend your money on another
/// choice.", "In Arcade Mode you don't need more than one of this lure.",
/// "Already bought" or "Not enough money". An item or category the inventory
/// does not hold is refused as "Already bought".
/// With commit false nothing changes: the answer says whether the buy would
/// go through (null) or what would refuse it.
const char* buyShopItem(CInventory& inventory, PlayerProfile& profile, CStatistics* statistics,
                        const char* categoryName, const char* itemName, bool commit = true);
