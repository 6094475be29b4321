#pragma once

// The prizes of reward fish and the fish-interest level of the angler's HUD.
//
// A reward fish held up in the claim wins one row of the prize table: a lure
// unlocked in the tackle box, a gift card (money) or reputation points on
// the current lake. Quick, tournament and invitational levels never draw
// reputation. The grant works on the game's global profile, inventory and
// career; the angler places the effect and the prize lure with the
// placement values of its claim animation.
//
// The fish interest is 0.85 while a fish near the lure is going for it,
// else the mean bite rating of the fish near the lure over 7.
//
// Feet, seconds. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/vector.h"

class CItemLure;

/// Prize kinds by row: 0-10 lures, 11-12 gift cards, 13-15 reputation.
enum class EPrizeKind : int32_t { kLure, kGiftCard, kReputation };

constexpr int32_t kPrizeRows = 16;
constexpr int32_t kPrizeLureRows = 11;
/// The highest row of quick, tournament and invitational levels.
constexpr int32_t kPrizeLastRowWithoutReputation = 12;

/// The row texts: lure item names of the catalogue, "$5 ..." and "$10 ..."
/// cards, "5/10/15 Reputation Points".
extern const char* const kPrizeTable[kPrizeRows];

EPrizeKind prizeKindOfRow(int32_t row);
/// Where the prize's message stands on a screen of the size given, on the
/// messages' 480-high virtual screen: below the reputation meter, which a
/// landed fish shows with it, its box a hundredth of the safe area's
/// height clear of the meter's foot.
float prizeMessageY(int32_t screenWidth, int32_t screenHeight);
/// The effect of a prize kind.
const char* prizeEffectName(EPrizeKind kind);

/// A row drawn for the level kind: 0-12 on kinds 1 to 3, 0-15 elsewhere
/// (one draw).
int32_t drawPrizeRow(int32_t levelKind);

/// Height factor, distance ahead (lure prizes) and sideways distance of
/// the reward effect, by claim animation and prize kind.
struct SPrizePlacement {
  float height;
  float ahead;
  float side;
};
SPrizePlacement prizePlacement(const char* claimAnimation, EPrizeKind kind);

/// Where the reward effect (and a prize lure) shows: from the angler's
/// position, side feet along the horizontal at right angles to the facing
/// (-Fz, 0, Fx); height (held fish height + 0.5) x the height factor; a lure
/// prize also ahead feet along the normalised facing.
CVector rewardEffectPosition(const CVector& anglerPosition, const CVector& facing, float heldFishHeight,
                             EPrizeKind kind, const SPrizePlacement& placement);
/// The prize lure's yaw after one more frame of spin: +0.15, back to 0
/// above one full turn.
float spinPrizeLureYaw(float yaw);

/// The message of a won row: "Good Work! You caught a Reward Fish! You won "
/// then "an additional " (reputation) or "a ", then the row text.
std::string prizeMessage(int32_t row);

/// What a grant did.
struct SPrizeGrant {
  int32_t row = -1;
  EPrizeKind kind = EPrizeKind::kLure;
  /// Dollars of a card, points of reputation; 0 for a lure.
  int32_t amount = 0;
  /// A lure row whose item is in "Tackle Box" was unlocked.
  bool lureUnlocked = false;
  /// The won lure's "Tackle Box" / "Lures" item and entry (null, -1 when
  /// the row's lure is not there): its card was handed to the tackle box.
  CItemLure* lure = nullptr;
  int32_t lureEntry = -1;
};

/// Grants a row: unlocks the lure in every category of "Tackle Box" that
/// holds it with one more unit (a lure of "Lures" not owned before gets its
/// tackle-box card), adds a card's dollars to the profile's money (and so to the
/// money-earned statistic), or adds reputation on the current lake. Shows
/// the prize message in slot 7 for 6.0 s at one tenth of the screen height
/// and, for reputation, "%d points" in slot 9 at (64, 190) for 3.0 s.
SPrizeGrant grantPrizeRow(int32_t row);
/// Draws the row for the current level kind, then grantPrizeRow.
SPrizeGrant grantRewardPrize();

/// Uses up one of the equipped lures after a broken line: nothing in game
/// mode 0 (arcade) or without a profile (false). Otherwise the equipped
/// "Tackle Box" / "Lures" entry loses one unit; only when its last unit is
/// gone does its tackle-box card go and the category fall back to its
/// default entry, whose index is
/// answered in reequipped (else -1). False when the container or category
/// is missing.
bool consumeEquippedLure(int32_t& reequipped);

/// Readies the prize lures for the claim: in table order each lure row's item
/// is looked up in "Tackle Box" / "Lures" and its model bound; the first
/// row whose item is missing or whose model does not load ends the run.
/// Each readied item's skins are referenced once more (through the item
/// model host) and the references appended to held. Answers the rows
/// readied.
int32_t precacheRewardLures(std::vector<void*>& held);
/// Drops the references of precacheRewardLures (held is emptied) and
/// releases the models of the eleven prize lure items.
void releaseRewardLures(std::vector<void*>& held);

class CItemLure;
/// The lure item of a "Tackle Box" / "Lures" entry; null when the container,
/// category or entry is missing or the entry's item is not a lure.
CItemLure* tackleBoxLure(int32_t entry);

/// The retrieve speed's class for the bite rating: above 3.5 gives 3,
/// above 1.75 gives 2, above 0 gives 1, else 0.
int32_t retrieveSpeedClass(float retrieveSpeed);
/// The interest target: 0.85 when a fish goes for the lure; else the mean
/// of the ratings over 7 (limited to 0..1); 0 with nothing rated.
float fishInterestTarget(bool fishOnLureGoal, float ratingSum, int32_t ratedCount);
