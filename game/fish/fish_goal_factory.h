#pragma once

// The fish goal factory and the two questions the fish's movement asks of
// its current goal, kept apart from the controller so that the controller
// does not need every goal class.

#include <cstdint>

class CAIGoal;
class CCharacter;
class CFishAiController;
class IHookedFish;

/// A new fish goal of the number (4, 5, 6, 9, 10, 11, 16, 18), owned by the
/// caller; null for other numbers.
CAIGoal* createFishGoal(int32_t number, CCharacter* owner, IHookedFish* fish);
/// The current fight goal's leap preparation (false without one).
bool currentFightLeapFlag(CFishAiController* controller);
/// The current lure goal's swim-height limit (a very large height without one).
float currentLureHeightLimit(CFishAiController* controller);
