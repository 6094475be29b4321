#pragma once

// Inventory carousels: the store's, the tackle box's and the lure-category
// screens' carousels of equipment cards. CommonInventoryCarousel holds the
// cards of one inventory category; CommonInvCarouselItem is the card of one
// entry, showing the item's model turning in front of the camera and, when
// it is the selected card, a details panel. Pressing the selected card buys
// it (shop cards, mode 0) or equips it on the angler's rod (tackle-box
// cards, mode 1).
//
// Parallel containers: a card keeps one entry index and uses it in "Shop"
// and in the container that owns the category ("Tackle Box", or "Garage"
// where the tackle box has no such category); the inventory keeps the same
// entries in the same order in both.
//
// Money is compared in whole cents, so a float balance that prints as the
// price buys the item and a result that rounds to $0.00 is stored as 0.
//
// The card's model is drawn through a card-model drawer (the game installs
// one); the card works out the model's transform, shader mode and skins.
//
// Units: menu units, radians, seconds. Main thread only.

#include <cstdint>
#include <string>

#include "base/math/vector.h"
#include "ui/menu_carousel.h"

class CItem;
class CItemLure;
class CItemReel;
class CItemRod;
class CInventory;
class CStrList;
class String;

constexpr int32_t kInventoryCategoryCount = 6;
constexpr int32_t kLureClassCount = 9;

/// "Lures", "Reels", "Rods", "Lines", "Boats", "Outboard Motors"; null
/// outside 0-5.
const char* inventoryCategoryName(int32_t index);
/// The column of the store's and the tackle box's category buttons, that of
/// their lure-class buttons, and the y of a button row.
constexpr float kInventoryButtonX = 102.0f;
constexpr float kLureClassButtonX = 100.0f;
inline float inventoryButtonRow(int32_t i) { return -22.0f + 60.0f * static_cast<float>(i); }
/// "Crank Bait" ... "Spoon": the lure-class buttons' labels by class 0-8;
/// null outside.
const char* lureClassButtonLabel(int32_t lureClass);
/// "Crankbaits" ... "Spoons" by lure class 0-8; null outside.
const char* lureClassName(int32_t lureClass);
/// The lure's class number (0-8 for a card; anything else has none).
int32_t lureClassOf(const CItemLure& lure);

/// 1 "Baitcast" in the name, else 2 "Spinning", else 0 (case-sensitive).
int32_t getReelType(const CItem* item);
/// 1 "Trigger" in the name, else 2 "Spinning", else 0 (case-sensitive).
int32_t getRodType(const CItem* item);
/// 1 "Baitcast", 2 "Spinning", anything else "(unknown)".
const char* getReelTypeName(int32_t type);

/// The container holding a category's owned entries: "Tackle Box", or
/// "Garage" when the tackle box has no category of that name. Indexes are
/// -1 when not found.
void findOwningCategory(const CInventory& inventory, const char* categoryName, int32_t* container,
                        int32_t* category);

/// Buys one unit through the store's purchase rules; null on success, else
/// the refusal text.
const char* purchaseInventoryItem(CInventory& inventory, const char* categoryName, const char* itemName);

/// What a card says when its item was bought: "Bought <name> for $<paid>";
/// shown in message slot kPurchaseMessageSlot (the bottom centre, below the
/// card) for kPurchaseMessageSeconds: three seconds at full strength, long
/// enough to read its line, then the message slots' one-second fade.
std::string purchaseMessage(const char* itemName, float paid);
/// The question before a buy: "Buy <name> for $<price>?", telling the player
/// when one is owned already, and when that one came with the starting kit.
std::string purchaseQuestion(const char* itemName, double price, int32_t owned, bool fromStartingKit = false);
/// Whether the entry's units in its owning container are the ones a new
/// profile starts with (the catalogue's quantity, none bought or used since).
bool heldFromTheStartingKit(const CInventory& inventory, int32_t container, int32_t category, int32_t entry);
constexpr int32_t kPurchaseMessageSlot = 5;
constexpr float kPurchaseMessageSeconds = 4.0f;

/// A card model's placement in the carousel's frame.
struct SCardPose {
  CVector angles;       ///< Euler angles, radians (pitch, yaw, roll)
  CVector position;     ///< where the model's origin goes
  CVector localOffset;  ///< the model is moved by this first
  float scale;          ///< about the placed position
  bool tilted;          ///< a flat or narrow model at its fixed tilt
};

/// What the placement reads besides the card.
struct SCardPoseInput {
  int32_t mode;          ///< 0 shop, 1 tackle box
  int32_t category;      ///< the card's category index
  const char* itemName;
  float spin;            ///< the carousel's spin angle
  CVector boundsMin, boundsMax;
  float x, y, z;         ///< the card's point on the circle
  /// Shop cards: camera position and the unit direction from the station
  /// to the camera, both already in the station's local frame.
  CVector cameraLocal;
  CVector directionLocal;
};

/// The placement formula: spin (lines never turn), the "weedless spoon"
/// stance, distance by size ("worm" items closer), and the fixed tilt of
/// flat (sy/sx < 0.1) and narrow (sy/sz < 0.1) models.
SCardPose computeCardPose(const SCardPoseInput& in);

/// Draws card models. The card sets the shader mode (54 for tackle-box
/// cards) and the ambient colour first and restores them after.
class ICardModelDrawer {
 public:
  virtual ~ICardModelDrawer() = default;
  /// The model's bounds; false when the item has no model to draw.
  virtual bool getBounds(const CItem& item, CVector* boundsMin, CVector* boundsMax) = 0;
  /// Draws the item's model with the pose (in the frame pushed by the
  /// caller); materials whose name holds a skin name (longest match,
  /// CItem::findSkinSlot) take the item's skin material of that slot.
  virtual void drawModel(const CItem& item, const SCardPose& pose) = 0;
};

/// The hero angler's rod as the cards use it. The game's rig reaches player
/// 0's hero when it is an angler; tests install their own.
class ITackleRig {
 public:
  virtual ~ITackleRig() = default;
  /// Player 0's hero is an angler with a rod.
  virtual bool present() = 0;
  /// The rod's current rod item (null without one).
  virtual CItemRod* currentRodItem() = 0;
  /// CFishingRod::isReelCompatible: rod null means the current one.
  virtual bool isReelCompatible(const CItemReel* reel, const CItemRod* rod) = 0;
  virtual void equipLure(CItemLure* lure) = 0;
  virtual void equipReel(CItemReel* reel) = 0;
  virtual void equipRod(CItemRod* rod) = 0;
  virtual void equipLine(class CItemLine* line) = 0;
};

/// Installs a rig (null: the game's own).
void setTackleRig(ITackleRig* rig);
ITackleRig& tackleRig();

/// The game's drawer: the item's bound display model (skinned or rigid)
/// through a plain render context, its skins by the longest name match.
ICardModelDrawer& gameCardModelDrawer();

/// Installs the drawer (null: cards draw no model).
void setCardModelDrawer(ICardModelDrawer* drawer);
ICardModelDrawer* getCardModelDrawer();

/// The camera position the shop cards face (the game sets it each frame
/// from the main view; tests set it directly).
void setCardCameraPosition(const CVector& position);

class CommonInventoryCarousel : public MenuCarousel {
 public:
  static constexpr float kSpinRate = 0.2f;  ///< radians per second, per advance
  static constexpr const char* kEmptyMessage =
      "You do not currently own any of these items. \nPlease head to the Orrinbrook Store if you wish to "
      "purchase one.";

  /// emptyMessage 1: an empty carousel says the player owns none of these.
  CommonInventoryCarousel(CUIElement* parent, int32_t emptyMessage);

  /// Background, then the empty message or the front card and its details.
  void draw(float x, float y, float z, float s) override;
  /// The rotation snaps to -index / count; the fade follows open at 3.0 per
  /// second; then every card.
  void update(float dt) override;
  /// Each concrete carousel says where cancel leads.
  void onCancel() override {}

  /// The card at child position i, or null.
  class CommonInvCarouselItem* cardAt(int32_t i) const;

  float spinAngle = 0.0f;
  int32_t emptyMessageFlag = 0;
};

class CommonInvCarouselItem : public MenuCarouselItem {
 public:
  /// Appends the card to the carousel (its count grows by one).
  CommonInvCarouselItem(CommonInventoryCarousel* carousel, int32_t categoryIndex, int32_t entryIndex,
                        CItem* item, int32_t mode);
  ~CommonInvCarouselItem() override;

  /// The item's model at the card's place.
  void draw(float x, float y, float z, float s) override;
  /// The "purchase" sound; the item's skins and model (false when the model
  /// cannot be loaded, with the reason in error).
  bool cacheResources(String& error, CStrList& errors) override;
  /// The details panel around the carousel's centre.
  void drawInfo(float x, float y, float z, float s) override;
  /// Mode 0 purchase, mode 1 equip; nothing without an inventory.
  void onPress() override;
  /// A purchase that would go through is asked first (a yes/no question
  /// with the price, No focused when one is owned already; Yes buys); one
  /// that would be refused goes straight to purchase and its refusal.
  void askPurchase();
  /// The store's purchase with its refusals in a kind-3 "Attention!".
  virtual void purchase();
  /// Puts the item on the angler's rod, then closes the in-game menu with
  /// "%s equipped" or, when the equipped reel no longer fits, reopens the
  /// tackle box.
  virtual void equip();

  /// The warning the details panel shows (empty for none); tackle-box rods
  /// also give the angler's rod the previewed rod when it changed.
  void compatibilityWarning(char* out, int32_t size, float* scale, float* drop);

  int32_t mode = 0;
  int32_t categoryIndex = 0;
  int32_t entryIndex = 0;
  CItem* item = nullptr;
};

/// The tackle box's rod preview: the rod the angler had before the preview
/// (put back when the tackle box is cancelled) and the last rod previewed.
struct SRodPreview {
  CItemRod* before = nullptr;
  CItemRod* previewed = nullptr;
  bool active = false;
};
SRodPreview& rodPreview();
/// Gives the angler's rod back the rod it had before the preview (nothing
/// when no preview ran) and ends the preview.
void cancelRodPreview();
/// Ends the preview keeping the rod on the angler (a rod was equipped).
void endRodPreview();

/// Reads the item icon table "data\icons.dat" into a new table and swaps it
/// in only when whole: a count above the file size / 92 or a short record
/// refuses the file and keeps the old table. False when unreadable.
bool loadIconTable(const char* fileName);
/// Records in the icon table.
int32_t iconTableCount();
/// Record i's texture name (at most 63 characters), null outside.
const char* iconTableName(int32_t i);
/// Record i's value j (0-6), 0 outside.
uint32_t iconTableValue(int32_t i, int32_t j);
