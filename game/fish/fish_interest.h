#pragma once

// What the fish near a lure think of it, for the angler's interest meter:
// whether one of them is going for the lure, and the sum and count of the
// bite ratings of the others. Feet. Main thread only.

#include <cstdint>

#include "base/math/vector.h"

class CItemLure;
class CLure;

struct SFishInterestScan {
  /// A fish has the lure goal as its current goal (the scan stopped there).
  bool fishOnLureGoal = false;
  /// A fish investigates the lure (its current goal, the lure its lure of
  /// interest): it follows the lure before it goes for it.
  bool fishInvestigating = false;
  float ratingSum = 0.0f;
  int32_t ratedCount = 0;
};

constexpr float kFishInterestRange = 50.0f;
constexpr int32_t kFishInterestCapacity = 50;

/// Up to 50 fish within 50 ft of the lure in the order found; sunfish and
/// eels are left out. A fish going for the lure ends the scan; the others
/// are rated with the lure item (none without an item) by species, size
/// group (1 for size class 3, 2 for 4, else 0) and the speed class, and
/// those investigating lure (when given) are noted.
SFishInterestScan scanFishInterest(const CVector& lurePosition, const CItemLure* lureItem, int32_t speedClass,
                                   const CLure* lure = nullptr);
