/*
 * Turns a caught reward fish into a prize and applies it to the player's global profile, inventory
 * and lake reputation. grantRewardPrize takes the level kind, drawPrizeRow turns it into a row,
 * and grantPrizeRow acts on that row; the row number alone fixes the kind, the amount and the
 * message. Lure prizes and the loss of an equipped lure both work on the "Tackle Box" container
 * and keep the in-game menu's lure cards in step with the quantities. precacheRewardLures and
 * releaseRewardLures are a pair that share the caller's list of held materials. The remaining
 * functions are plain calculations for placement, spin, retrieve speed and fish interest.
 */
#include "angler/catch_rewards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/math/random.h"
#include "core/career.h"
#include "core/game.h"
#include "core/frame_platform.h"
#include "core/game_seams.h"
#include "core/inventory.h"
#include "core/level_kind.h"
#include "core/messages.h"
#include "core/profile.h"
#include "hud/reputation_meter.h"
#include "platform/main_window.h"
#include "ui/in_game_menu.h"

// The texts are data as well as display. Lure rows must match inventory item names, and the number
// in a card or reputation row is parsed by grantPrizeRow as the amount granted, so editing a text
// changes the prize. The order matters too, since prizeKindOfRow decides by index only.
const char* const kPrizeTable[kPrizeRows] = {
    "Skitterjack Popper",
    "Skitterjack Walker",
    "Hollowbody Tube",
    "Curlfin Grub",
    "Finesse Jig",
    "Flipping Jig",
    "Glimmer Spoon",
    "Whirlblade Spinnerbait",
    "Glide Swimbait",
    "Clatterbuzz Buzzbait",
    "Deepdiver Crankbait",
    "$5 Orrinbrook Gift Card",
    "$10 Orrinbrook Gift Card",
    "5 Reputation Points",
    "10 Reputation Points",
    "15 Reputation Points",
};

namespace {

constexpr const char* kTackleBox = "Tackle Box";
constexpr const char* kLures = "Lures";
constexpr int32_t kPrizeMessageSlot = 7;
constexpr float kPrizeMessageSeconds = 6.0f;
constexpr int32_t kPointsMessageSlot = 9;
constexpr float kPointsMessageSeconds = 3.0f;
/// The won gift card's top edge, percent of the screen's height down: below
/// the prize's message.
constexpr float kGiftCardDepthPercent = 25.0f;
constexpr int32_t kEquippedMessageSlot = 5;
constexpr float kEquippedMessageSeconds = 3.0f;
constexpr float kFishOnLureInterest = 0.85f;
constexpr float kRatingScale = 7.0f;
constexpr float kPrizeLureSpin = 0.15f;
constexpr float kFullTurn = 6.2831855f;

void display(const char* text, float seconds, int32_t slot, float x, float y) {
  if (CGame* game = getGame()) game->display(text, seconds, slot, x, y, 1, true);
}

/// Every category of "Tackle Box" holding the item marks it owned and
/// gains one unit, as a won item does; true when one did. A lure of the
/// "Lures" category that was not owned before gets its tackle-box card (an
/// owned one has its card already).
bool unlockTackleItem(const char* name) {
  // A missing inventory or container counts as nothing unlocked, not as an error.
  if (gInventory == nullptr) return false;
  const int32_t box = gInventory->findContainer(kTackleBox);
  if (box < 0) return false;
  bool found = false;
  for (int32_t c = 0; c < gInventory->getCategoryCount(box); ++c) {
    CInventoryCategory* category = gInventory->getCategory(box, c);
    if (category == nullptr) continue;
    const bool lures = strcmp(category->name, kLures) == 0;
    for (int32_t e = 0; e < category->entries.count(); ++e) {
      if (strcasecmp(category->entries[e].item->name, name) != 0) continue;
      // Must be read before the unit is added below, otherwise the quantity would no longer tell
      // whether the lure was owned before.
      const bool hadCard = category->entries[e].quantity != 0;
      gInventory->unlockEntry(box, c, e);
      gInventory->addQuantity(box, c, e, 1);
      found = true;
      CItem* item = category->entries[e].item;
      // The kind test also guards the downcast, as a category may hold items of other kinds.
      if (lures && !hadCard && item->kind == kItemLure) {
        g_inGameMenu.addLureCard(static_cast<CItemLure*>(item), e);
      }
    }
  }
  return found;
}

/// The "Tackle Box" / "Lures" category; null when missing.
CInventoryCategory* tackleBoxLures() {
  if (gInventory == nullptr) return nullptr;
  const int32_t box = gInventory->findContainer(kTackleBox);
  const int32_t lures = box >= 0 ? gInventory->findCategory(box, kLures) : -1;
  return lures >= 0 ? gInventory->getCategory(box, lures) : nullptr;
}

/// The lure item of that name in "Tackle Box" / "Lures" and its entry;
/// null (entry -1) when it is not there or not a lure.
CItemLure* lureOfTackleBox(const char* name, int32_t& entry) {
  entry = -1;
  CInventoryCategory* category = tackleBoxLures();
  if (category == nullptr) return nullptr;
  const int32_t found = category->findItem(name);
  // The index is validated first, because the second half of the test already reads the entry.
  if (!category->isValid(found) || category->entries[found].item->kind != kItemLure) return nullptr;
  entry = found;
  return static_cast<CItemLure*>(category->entries[found].item);
}

}  // namespace

// There is no range check here: a negative row would count as a lure and one past the table as
// reputation, so prizeMessage and grantPrizeRow reject such rows before asking. For example, 10 is
// a lure, 11 and 12 are gift cards and 13 is reputation.
EPrizeKind prizeKindOfRow(int32_t row) {
  if (row < kPrizeLureRows) return EPrizeKind::kLure;
  if (row <= kPrizeLastRowWithoutReputation) return EPrizeKind::kGiftCard;
  return EPrizeKind::kReputation;
}

const char* prizeEffectName(EPrizeKind kind) {
  switch (kind) {
    case EPrizeKind::kLure:
      return "fx_unlock_lures.pyx";
    case EPrizeKind::kGiftCard:
      return "fx_unlock_giftcard.pyx";
    case EPrizeKind::kReputation:
      return "fx_unlock_reputation.pyx";
  }
  // Reached only by a value outside the enumeration, which then gets the lure effect.
  return "fx_unlock_lures.pyx";
}

int32_t drawPrizeRow(int32_t levelKind) {
  const bool noReputation = levelKind == eLevelKind_Quick || levelKind == eLevelKind_Tournament ||
                            levelKind == eLevelKind_Invitational;
  // The upper bound handed over is the last row itself, 12 or 15, not a count. Leaving reputation
  // out works only because its rows stand at the end of the table.
  return iRand(0, noReputation ? kPrizeLastRowWithoutReputation : kPrizeRows - 1);
}

SPrizePlacement prizePlacement(const char* claimAnimation, EPrizeKind kind) {
  // The kind's numeric value is the column index, so the order of EPrizeKind and the columns of
  // the four tables must change together.
  const int32_t k = int32_t(kind);
  // Columns: lure, gift card, reputation.
  static const SPrizePlacement kClaim[3] = {{1.07f, 3.0f, -1.0f}, {1.07f, 3.0f, -6.5f}, {1.07f, 3.0f, -5.5f}};
  static const SPrizePlacement kLarge[3] = {{1.6f, 3.5f, -1.0f}, {1.4f, 3.5f, -4.8f}, {1.07f, 3.5f, -5.5f}};
  static const SPrizePlacement kTwoHands[3] = {{1.03f, 3.0f, -0.4f}, {1.07f, 3.0f, -4.2f}, {1.07f, 3.0f, -5.5f}};
  static const SPrizePlacement kOther[3] = {{1.07f, 3.0f, -1.0f}, {1.07f, 3.0f, -6.0f}, {1.07f, 3.0f, -5.5f}};
  // Tested before the strcmp calls, which must not be given null; an unknown animation name ends
  // in the same table.
  if (claimAnimation == nullptr) return kOther[k];
  if (strcmp(claimAnimation, "claim") == 0) return kClaim[k];
  if (strcmp(claimAnimation, "claim_lrg_catch") == 0) return kLarge[k];
  if (strcmp(claimAnimation, "claim_twohands") == 0) return kTwoHands[k];
  return kOther[k];
}

CVector rewardEffectPosition(const CVector& anglerPosition, const CVector& facing, float heldFishHeight,
                             EPrizeKind kind, const SPrizePlacement& placement) {
  CVector at = anglerPosition + CVector(-facing.z, 0.0f, facing.x) * placement.side;
  // Replaces the angler's own y instead of adding to it. With a held fish height of 2.5 and a
  // factor of 1.07 the effect stands at 3.0 x 1.07 = 3.21.
  at.y = (heldFishHeight + 0.5f) * placement.height;
  if (kind == EPrizeKind::kLure) {
    const float length = std::sqrt(facing.lengthSquared());
    // Dividing by the length makes the step exactly the ahead distance however long facing is; the
    // test avoids dividing by zero, and a zero facing simply gets no step.
    if (length > 0.0f) at = at + facing * (placement.ahead / length);
  }
  return at;
}

// The step is per call, not per second. It restarts at 0 and drops the overshoot: from 0, 41 calls
// reach about 6.15, and the next would give 6.30, above 6.283, so it answers 0.
float spinPrizeLureYaw(float yaw) {
  const float spun = yaw + kPrizeLureSpin;
  return spun > kFullTurn ? 0.0f : spun;
}

std::string prizeMessage(int32_t row) {
  if (row < 0 || row >= kPrizeRows) return std::string();
  std::string text = "Good Work! You caught a Reward Fish! You won ";
  text += prizeKindOfRow(row) == EPrizeKind::kReputation ? "an additional " : "a ";
  text += kPrizeTable[row];
  return text;
}

SPrizeGrant grantPrizeRow(int32_t row) {
  SPrizeGrant grant;
  // A row outside the table changes nothing and shows no message; the caller sees it by the
  // grant's row still being -1.
  if (row < 0 || row >= kPrizeRows) return grant;
  grant.row = row;
  grant.kind = prizeKindOfRow(row);
  const char* text = kPrizeTable[row];
  switch (grant.kind) {
    case EPrizeKind::kLure:
      // The unlock covers every category of the box, but the lookup after it covers "Lures" only,
      // so lureUnlocked can be true while lure is null.
      grant.lureUnlocked = unlockTackleItem(text);
      grant.lure = lureOfTackleBox(text, grant.lureEntry);
      PlayerProfile::requestProgressSave();
      break;
    case EPrizeKind::kGiftCard: {
      int dollars = 0;
      // The literal dollar sign must match before the number is read, and reading stops at the
      // first non-digit, so a text starting "$10 " gives 10. The amount stays 0 if the text does
      // not parse.
      if (sscanf(text, "$%d", &dollars) == 1) grant.amount = dollars;
      if (gPlayerProfile != nullptr) gPlayerProfile->addMoney(float(grant.amount));
      // The gift card itself spins in on the HUD as the prize is told.
      if (IHeroAnglerSeam* angler = gameSeams().heroAngler; angler->present()) {
        angler->requestGiftCard(kGiftCardDepthPercent);
      }
      break;
    }
    case EPrizeKind::kReputation: {
      int points = 0;
      if (sscanf(text, "%d", &points) == 1) grant.amount = points;
      influencePlayerReputationBy(grant.amount);
      break;
    }
  }
  // The screen the messages are drawn on: the frame platform's, or the
  // window's when none is installed.
  int32_t width = ::screenWidth;
  int32_t height = ::screenHeight;
  if (framePlatformInstalled()) framePlatform().screenSize(width, height);
  display(prizeMessage(row).c_str(), kPrizeMessageSeconds, kPrizeMessageSlot, -1.0f, prizeMessageY(width, height));
  if (grant.kind == EPrizeKind::kReputation) {
    char points[32];
    snprintf(points, sizeof points, "%d points", grant.amount);
    display(points, kPointsMessageSeconds, kPointsMessageSlot, 64.0f, 190.0f);
  }
  return grant;
}

float prizeMessageY(int32_t screenWidth, int32_t screenHeight) {
  // The messages' safe area is 90 percent of the screen's height, as the
  // HUD's is; the box rises at most messageBoxRise above its text.
  const float H = 0.9f * static_cast<float>(std::max(screenHeight, 1));
  // The meter's height is a percentage of the safe area, so one more hundredth is added before it
  // becomes a fraction.
  const float clear = (kReputationMeterHeight + 1.0f) / 100.0f;
  // Dividing by H turns the rise into a fraction of the safe area, so both parts can be scaled to
  // the virtual screen together. On a screen 1080 high H is 972, and a rise of 48.6 would add
  // 0.05, or 24 of the 480 units. The height is kept at 1 or more above so that this never divides
  // by zero.
  const float rise = messageBoxRise(H, static_cast<float>(screenWidth)) / H;
  return kMessageScreenHeight * (clear + rise);
}

SPrizeGrant grantRewardPrize() {
  CGame* game = getGame();
  // Without a game the level counts as career, so reputation rows can be drawn.
  const int32_t kind = game != nullptr ? game->getLevelKind() : eLevelKind_Career;
  return grantPrizeRow(drawPrizeRow(kind));
}

bool consumeEquippedLure(int32_t& reequipped) {
  reequipped = -1;
  if (gPlayerProfile == nullptr || gPlayerProfile->difficulty == 0) return false;
  if (gInventory == nullptr) return false;
  const int32_t box = gInventory->findContainer(kTackleBox);
  if (box < 0) return false;
  const int32_t lures = gInventory->findCategory(box, kLures);
  CInventoryCategory* category = lures >= 0 ? gInventory->getCategory(box, lures) : nullptr;
  if (category == nullptr) return false;
  // Kept in a local because reequipDefault changes the equipped index, while the quantity test and
  // the card removal must still refer to the lure just used.
  const int32_t entry = category->getEquippedIndex();
  if (category->isValid(entry)) category->consume(entry, 1);
  PlayerProfile::requestProgressSave();
  // The same lure stays on while units of it remain.
  if (category->isValid(entry) && category->getQuantity(entry) == 0) {
    // The last unit is gone: its card leaves the tackle box.
    g_inGameMenu.removeLureCard(category->entries[entry].item, entry);
    category->reequipDefault();
    // Asked again after the fallback; the index may be invalid when there is no default to equip,
    // and then no message is shown.
    reequipped = category->getEquippedIndex();
    if (category->isValid(reequipped)) {
      char text[320];
      snprintf(text, sizeof text, "%s equipped", category->entries[reequipped].item->name);
      display(text, kEquippedMessageSeconds, kEquippedMessageSlot, 0.0f, 0.0f);
    }
  }
  // True means the rule applied, not that a unit was used: it is also the answer when no valid
  // entry was equipped.
  return true;
}

namespace {

/// The "Tackle Box" / "Lures" item of a prize lure row; null when missing.
CItem* prizeLureItem(int32_t row) {
  // Indexes the prize table unchecked, so the row must lie within it; both callers loop over the
  // lure rows only.
  CInventoryCategory* category = tackleBoxLures();
  if (category == nullptr) return nullptr;
  const int32_t entry = category->findItem(kPrizeTable[row]);
  return category->isValid(entry) ? category->entries[entry].item : nullptr;
}

}  // namespace

int32_t precacheRewardLures(std::vector<void*>& held) {
  IItemModelHost& host = getItemModelHost();
  int32_t readied = 0;
  for (int32_t row = 0; row < kPrizeLureRows; ++row) {
    CItem* item = prizeLureItem(row);
    // Stops instead of skipping, so the answer is the length of an unbroken run: 4 means rows 0 to
    // 3 are ready.
    if (item == nullptr || !item->bindModel(false)) break;
    for (int32_t skin = 0; skin < kItemSkins; ++skin) {
      if (item->skinNames[skin][0] == 0) continue;
      // Only materials that were found are stored, so each element of held stands for one
      // reference to give back. The list is appended to, not cleared first.
      if (void* material = host.findMaterial(item->skinNames[skin])) held.push_back(material);
    }
    ++readied;
  }
  return readied;
}

void releaseRewardLures(std::vector<void*>& held) {
  IItemModelHost& host = getItemModelHost();
  for (void* material : held) host.releaseMaterial(material);
  // Emptied so that a second call cannot give the same material references back twice.
  held.clear();
  for (int32_t row = 0; row < kPrizeLureRows; ++row) {
    // A missing item is skipped here and the loop goes on, unlike in precacheRewardLures, where it
    // ends the run.
    if (CItem* item = prizeLureItem(row)) item->releaseModel();
  }
}

CItemLure* tackleBoxLure(int32_t entry) {
  CInventoryCategory* category = tackleBoxLures();
  if (category == nullptr || !category->isValid(entry)) return nullptr;
  CItem* item = category->entries[entry].item;
  return item->kind == kItemLure ? static_cast<CItemLure*>(item) : nullptr;
}

int32_t retrieveSpeedClass(float retrieveSpeed) {
  // Tested from the fastest down with exclusive bounds: exactly 3.5 gives 2, exactly 1.75 gives 1,
  // and zero or a negative speed gives 0.
  if (retrieveSpeed > 3.5f) return 3;
  if (retrieveSpeed > 1.75f) return 2;
  if (retrieveSpeed > 0.0f) return 1;
  return 0;
}

float fishInterestTarget(bool fishOnLureGoal, float ratingSum, int32_t ratedCount) {
  if (fishOnLureGoal) return kFishOnLureInterest;
  if (ratedCount <= 0) return 0.0f;
  // For example, ratings adding up to 21 over 6 fish have a mean of 3.5 and give 0.5; a mean above
  // 7 is held at 1.
  return std::clamp(ratingSum / float(ratedCount) / kRatingScale, 0.0f, 1.0f);
}
