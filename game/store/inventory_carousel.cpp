/*
 * Shows inventory items as cards on a ring, draws the front card's model and details, and buys or
 * equips the item when it is pressed. CommonInventoryCarousel::update turns and fades the ring and
 * its draw places the cards; a card's draw turns the model's bounds into a pose with
 * computeCardPose and passes it to the installed ICardModelDrawer. A press leads through
 * askPurchase to purchase in mode 0, and to equip in mode 1. The rig, drawer, camera position, rod
 * preview and asked card are shared by all cards, so the drawer must be set before a model can
 * show. The icon table at the end stands apart from the carousel.
 */
#include "store/inventory_carousel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "angler/angler.h"
#include "base/core/engine_string.h"
#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/io/file_stream.h"
#include "base/math/xform.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "core/store_purchase.h"
#include "fishing/fishing_rod.h"
#include "frontend/menu_station.h"
#include "gamebase/game_base.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"
#include "sound/sound_handle.h"
#include "ui/in_game_menu.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.2831853071795864f;
constexpr float kDegrees = kPi / 180.0f;
constexpr uint32_t kCardShaderMode = 54;
// Texts about the item stand this far right of the centre, and the owned count and the money
// kMoneyColumn to the left. Both are multiplied by the drawing scale, so the columns shrink with
// the panel.
constexpr float kInfoColumn = 2.046875f;
constexpr float kMoneyColumn = 5.1875f;
// The details panel's small texts (name, description, quantity, money,
// "purchase?", warnings, a lure's class) are drawn no smaller than a menu
// button's label, which is drawn at the caller's scale: at 0.7 to 0.9 of it
// they came out 6 to 9 pixels high at 800 x 600, their thin strokes
// filtered to a faint grey. Their places stay where the panel puts them.
constexpr float kSmallestText = 1.0f;

float readable(float size) { return size > kSmallestText ? size : kSmallestText; }

// A value's label, smaller and in the card's text colour, on the line
// above the value centred at (x, y).
void drawValueLabel(float x, float y, float z, float s, const char* label) {
  // readable raises 0.9 and 0.7 to 1, so the label ends up 0.6 * s above the value.
  drawCentredText(x, y + 0.6f * readable(0.9f) * s, z, readable(0.7f) * s, label, 0xFFFFF9DDu, 0, 1);
}

// The position in this list is the category index, which other code compares as a plain number: 1
// for reels and 2 for rods in compatibilityWarning, 3 for lines in computeCardPose. The names are
// also the keys used to look categories up in the inventory, so neither the order nor the spelling
// can change alone.
const char* const kCategoryNames[kInventoryCategoryCount] = {"Lures", "Reels", "Rods",
                                                             "Lines", "Boats", "Outboard Motors"};
const char* const kLureClassNames[kLureClassCount] = {
    "Crankbaits", "Jerkbaits",  "TopWaters", "Spinnerbaits", "Plastic Worms, Lizards, and Grubs",
    "Tube Baits", "Swim Baits", "Jigs",      "Spoons"};

// Tries the word at each position of the text and ignores case, so "Weedless Spoon 2" contains
// "weedless spoon". Null or empty text gives false. The casts to unsigned char are needed because
// tolower is undefined for negative values other than EOF.
bool containsNoCase(const char* text, const char* word) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(word);
  for (const char* p = text; *p != 0; ++p) {
    size_t i = 0;
    // The test for the text's end comes before the comparison, so a word longer than what is left
    // of the text stops there and does not match.
    while (i < n && p[i] != 0 &&
           std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(word[i]))) {
      ++i;
    }
    if (i == n) return true;
  }
  return false;
}

// Adds or takes off whole turns until the angle lies between -pi and pi; 3.2 becomes about -3.083.
// The spin angle passes through here on each advance, so it stays small however long the carousel
// is open.
float wrapAngle(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

// The game's rig: player 0's hero when it is an angler.
class CGameTackleRig : public ITackleRig {
 public:
  // Looks the rod up afresh on each call, so a changed hero or rod is noticed. When there is none,
  // the equip methods do nothing and the queries answer null or false.
  CFishingRod* rod() {
    CAngler* angler = entityCast<CAngler>(static_cast<CEntity*>(g_heroes[0]));
    return angler != nullptr ? angler->getFishingRod() : nullptr;
  }
  bool present() override { return rod() != nullptr; }
  CItemRod* currentRodItem() override {
    CFishingRod* r = rod();
    return r != nullptr ? r->rodItem : nullptr;
  }
  bool isReelCompatible(const CItemReel* reel, const CItemRod* rodItem) override {
    CFishingRod* r = rod();
    return r != nullptr && r->isReelCompatible(reel, rodItem);
  }
  void equipLure(CItemLure* lure) override {
    if (CFishingRod* r = rod()) r->equipLure(lure);
  }
  void equipReel(CItemReel* reel) override {
    if (CFishingRod* r = rod()) r->equipReel(reel);
  }
  void equipRod(CItemRod* rodItem) override {
    if (CFishingRod* r = rod()) r->equipRod(rodItem);
  }
  void equipLine(CItemLine* line) override {
    if (CFishingRod* r = rod()) r->equipLine(line);
  }
};

CGameTackleRig g_gameRig;
// Null selects the game's own rig; tackleRig makes that choice. The pointer is borrowed, so a rig
// that is set must stay alive until another one or null replaces it.
ITackleRig* g_rig = nullptr;
ICardModelDrawer* g_drawer = nullptr;
CVector g_cameraPosition = {0.0f, 0.0f, 0.0f};
// Remembers which rod the player had before browsing and which one is on the angler now.
// compatibilityWarning starts it, and cancelRodPreview or endRodPreview clears it.
SRodPreview g_preview;
HSound g_purchaseSound;

void showMessage(const char* text, float duration, int32_t slot, float x, float y, bool boxed, float size) {
  if (CGame* game = getGame()) game->display(text, duration, slot, x, y, 1, boxed, 0xFFFFFFFFu, nullptr, size);
}

// The category's entry that is equipped, as the inventory marks it.
int32_t equippedEntry(CInventory& inventory, const char* categoryName) {
  int32_t container = -1, category = -1;
  findOwningCategory(inventory, categoryName, &container, &category);
  return inventory.getEquippedIndex(container, category);
}

// The first owned reel of the tackle box that fits rod, or null.
CItemReel* firstFittingReel(CInventory& inventory, const CItemRod* rodItem) {
  // Goes through the reels in inventory order and leaves the question of fit to the rig.
  // compatibilityWarning uses the answer to choose between a preview and a warning, and equip uses
  // it to refuse a rod that no owned reel fits.
  const int32_t box = inventory.findContainer("Tackle Box");
  const int32_t reels = inventory.findCategory(box, "Reels");
  const int32_t count = inventory.getEntryCount(box, reels);
  for (int32_t i = 0; i < count; ++i) {
    if (inventory.getQuantity(box, reels, i) <= 0) continue;
    auto* reel = dynamic_cast<CItemReel*>(inventory.getItem(box, reels, i));
    if (reel != nullptr && tackleRig().isReelCompatible(reel, rodItem)) return reel;
  }
  return nullptr;
}

// Whether an owned entry (quantity above 0) of the tackle box's category
// has the type `type` under typeOf.
bool ownsType(CInventory& inventory, const char* categoryName, int32_t (*typeOf)(const CItem*), int32_t type) {
  // Callers take the type from one category and search the other with it: a reel's type against
  // rods, a rod's against reels. That works because getReelType and getRodType share their
  // numbers.
  const int32_t box = inventory.findContainer("Tackle Box");
  const int32_t category = inventory.findCategory(box, categoryName);
  const int32_t count = inventory.getEntryCount(box, category);
  for (int32_t i = 0; i < count; ++i) {
    if (inventory.getQuantity(box, category, i) > 0 && typeOf(inventory.getItem(box, category, i)) == type) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- tables

const char* inventoryCategoryName(int32_t index) {
  return index >= 0 && index < kInventoryCategoryCount ? kCategoryNames[index] : nullptr;
}

const char* lureClassButtonLabel(int32_t lureClass) {
  static const char* const kLabels[kLureClassCount] = {"Crank Bait", "Jerk Bait", "Top Water",
                                                       "Spinner Bait", "Soft Plastics", "Tube Bait",
                                                       "Swim Bait", "Jig", "Spoon"};
  return lureClass >= 0 && lureClass < kLureClassCount ? kLabels[lureClass] : nullptr;
}

const char* lureClassName(int32_t lureClass) {
  return lureClass >= 0 && lureClass < kLureClassCount ? kLureClassNames[lureClass] : nullptr;
}

int32_t lureClassOf(const CItemLure& lure) { return lure.category; }

// The type comes from the item's name, with case mattering: "Gold Baitcast Reel" gives 1, a name
// with "Spinning" gives 2, and anything else, null included, gives 0.
int32_t getReelType(const CItem* item) {
  if (item == nullptr) return 0;
  if (std::strstr(item->name, "Baitcast") != nullptr) return 1;
  if (std::strstr(item->name, "Spinning") != nullptr) return 2;
  return 0;
}

// The numbers pair up with getReelType's: a Trigger rod is 1 like a Baitcast reel, and Spinning is
// 2 for both. Changing one function without the other would break the ownership warnings.
int32_t getRodType(const CItem* item) {
  if (item == nullptr) return 0;
  if (std::strstr(item->name, "Trigger") != nullptr) return 1;
  if (std::strstr(item->name, "Spinning") != nullptr) return 2;
  return 0;
}

const char* getReelTypeName(int32_t type) {
  if (type == 1) return "Baitcast";
  if (type == 2) return "Spinning";
  return "(unknown)";
}

// Looks in the tackle box first and turns to the garage only if the category is not there. If
// neither has it, the garage's index comes back with a negative category, so a caller that cares
// must test the category.
void findOwningCategory(const CInventory& inventory, const char* categoryName, int32_t* container,
                        int32_t* category) {
  int32_t owner = inventory.findContainer("Tackle Box");
  int32_t index = inventory.findCategory(owner, categoryName);
  if (index < 0) {
    owner = inventory.findContainer("Garage");
    index = inventory.findCategory(owner, categoryName);
  }
  *container = owner;
  *category = index;
}

// Returns null when the purchase went through, and otherwise the text that tells the player why
// not. Without a profile there is no money to spend, so the answer is a refusal before buyShopItem
// is reached.
const char* purchaseInventoryItem(CInventory& inventory, const char* categoryName, const char* itemName) {
  if (gPlayerProfile == nullptr) return "Not enough money";
  PlayerProfile& profile = *gPlayerProfile;
  // The profile's own statistics come first, and the global ones stand in when it has none.
  CStatistics* statistics = profile.statistics != nullptr ? profile.statistics : gStatistics;
  const char* refusal = buyShopItem(inventory, profile, statistics, categoryName, itemName);
  // What was bought and paid is written on the next frame.
  if (refusal == nullptr) PlayerProfile::requestProgressSave();
  return refusal;
}

// The note about an item already held is added only when owned is above 0, so a count of 0 or a
// negative one gives the bare question. A price of 2.5 for "Jig" reads "Buy Jig for $2.50?".
// Overlong text is cut to the buffer by snprintf.
std::string purchaseQuestion(const char* itemName, double price, int32_t owned, bool fromStartingKit) {
  char text[kItemNameSize + 96];
  const char* held = owned <= 0 ? "" : fromStartingKit ? "\n\nYour starting kit holds one already." : "\n\nYou have one already.";
  std::snprintf(text, sizeof(text), "Buy %s for $%.2f?%s", itemName != nullptr ? itemName : "", price, held);
  return text;
}

// True while the count still equals the one the inventory started with; with 1 at the start,
// buying another makes it 2 and the answer false. Counts of 0 and -2 are ruled out first, since
// they would otherwise match an equal starting count.
bool heldFromTheStartingKit(const CInventory& inventory, int32_t container, int32_t category, int32_t entry) {
  const int32_t owned = inventory.getQuantity(container, category, entry);
  return owned != 0 && owned != -2 && owned == inventory.getInitialQuantity(container, category, entry);
}

std::string purchaseMessage(const char* itemName, float paid) {
  char text[kItemNameSize + 48];
  std::snprintf(text, sizeof(text), "Bought %s for $%.2f", itemName != nullptr ? itemName : "",
                static_cast<double>(paid));
  return text;
}

void setTackleRig(ITackleRig* rig) { g_rig = rig; }
ITackleRig& tackleRig() { return g_rig != nullptr ? *g_rig : g_gameRig; }
void setCardModelDrawer(ICardModelDrawer* drawer) { g_drawer = drawer; }
ICardModelDrawer* getCardModelDrawer() { return g_drawer; }

// The condition reads g_drawer each time it is called, so a drawer installed after start-up is
// still seen.
const CSeamRegistration kCardModelSeam("the store's card models", [] { return g_drawer != nullptr; });
void setCardCameraPosition(const CVector& position) { g_cameraPosition = position; }

SRodPreview& rodPreview() { return g_preview; }

// Puts the earlier rod back, but only if the preview really changed it and there was a rod to
// return to. The preview is cleared in either case, so a second call does nothing.
void cancelRodPreview() {
  if (g_preview.active && g_preview.before != nullptr && g_preview.previewed != g_preview.before) {
    tackleRig().equipRod(g_preview.before);
  }
  g_preview = {};
}

// Forgets the preview without touching the rig, which is how equip keeps the chosen rod on the
// angler.
void endRodPreview() { g_preview = {}; }

// ---------------------------------------------------------------- placement

SCardPose computeCardPose(const SCardPoseInput& in) {
  // Chooses between two layouts. Boxes that are thin in height lie tilted, and others stand
  // upright and turn about y. In each, mode 0 places the card relative to the camera, and other
  // modes place it relative to the point the carousel gave.
  SCardPose pose = {};
  pose.scale = 0.8333333f;
  // Lines (category 3) keep still while other cards turn.
  const float spin = in.category == 3 ? 0.0f : in.spin;
  const CVector c = {(in.boundsMin.x + in.boundsMax.x) * 0.5f, (in.boundsMin.y + in.boundsMax.y) * 0.5f,
                     (in.boundsMin.z + in.boundsMax.z) * 0.5f};
  const float sx = in.boundsMax.x - in.boundsMin.x;
  const float sy = in.boundsMax.y - in.boundsMin.y;
  const float sz = in.boundsMax.z - in.boundsMin.z;
  // The diagonal of the bounds is the measure for sideways shift and distance. Both grow with it,
  // so large and small models come out at a similar size on the screen.
  const float d = std::sqrt(sx * sx + sy * sy + sz * sz);
  const bool shop = in.mode == 0;
  // Flat means a height under a tenth of the width: 10 wide and 0.5 high gives 0.05 and passes.
  // The zero tests guard the divisions, and narrow applies the same limit against the depth only
  // when flat did not hold.
  const bool flat = sx != 0.0f && sy / sx < 0.1f;
  const bool narrow = !flat && sz != 0.0f && sy / sz < 0.1f;
  if (flat || narrow) {
    pose.tilted = true;
    // Here the spin goes on the third angle, not the second as for an upright card. With no local
    // offset, the model turns about its own origin and not about the middle of its bounds.
    pose.angles = {-4.5f * kDegrees, -7.5f * kDegrees, spin};
    pose.localOffset = {0.0f, 0.0f, 0.0f};
    if (shop) {
      const float q = flat ? 0.05f / sy : 0.24f;
      pose.position = {in.cameraLocal.x - d * q * in.directionLocal.x + in.x,
                       in.cameraLocal.y - d * q * in.directionLocal.y + in.y,
                       in.cameraLocal.z - d * q * in.directionLocal.z + in.z + 20.0f};
      pose.position.x += 0.05f * (flat ? c.y : c.z);
    } else {
      pose.position = {in.x + 0.05f * (flat ? c.x : c.z), in.y, in.z + 7.0f + 0.075f * d / sy};
    }
    return pose;
  }
  if (containsNoCase(in.itemName, "weedless spoon")) {
    pose.angles = {-120.0f * kDegrees, 90.0f * kDegrees, spin};
    pose.localOffset = {c.x, c.y + sy, c.z};
  } else {
    pose.angles = {0.0f, spin, 0.0f};
    // Moves the middle of the bounds to the origin before the rotation, so the model turns about
    // its centre and pose.position says where that centre stands.
    pose.localOffset = {-c.x, -c.y, -c.z};
  }
  const bool worm = containsNoCase(in.itemName, "worm");
  if (shop) {
    // Worms stand 2 diagonals away where other items stand 3, so they look about half as large
    // again. The sideways and downward shifts shrink in nearly the same proportion (0.66 / 2
    // against 1 / 3), which keeps the model at the same place on the screen.
    const float k = worm ? 2.0f : 3.0f, f = worm ? 0.66f : 1.0f, g = worm ? 0.013f : 0.02f;
    pose.position = {in.cameraLocal.x - k * d * in.directionLocal.x + in.x + f * d,
                     in.cameraLocal.y - k * d * in.directionLocal.y + in.y - g * d,
                     in.cameraLocal.z - k * d * in.directionLocal.z + in.z + 20.0f};
  } else {
    const float k = worm ? 2.0f : 3.0f, f = worm ? 0.33f : 0.5f, g = worm ? 0.013f : 0.02f;
    // For a box of 3.2 x 7.2 x 1 the diagonal is about 7.94, so the card moves 3.97 right, 0.16
    // down and 8 + 23.8 = 31.8 further along z than the given point.
    pose.position = {in.x + f * d, in.y - g * d, in.z + 8.0f + k * d};
  }
  return pose;
}

// ---------------------------------------------------------------- carousel

CommonInventoryCarousel::CommonInventoryCarousel(CUIElement* parent, int32_t emptyMessage)
    : MenuCarousel(parent), emptyMessageFlag(emptyMessage) {}

// Walks the list of children, so the cost grows with i. An index past the end gives null, as does
// a child that is not a card; a negative index gives the first child.
CommonInvCarouselItem* CommonInventoryCarousel::cardAt(int32_t i) const {
  CUIElement* child = firstChild;
  for (int32_t k = 0; k < i && child != nullptr; ++k) child = child->nextSibling;
  return dynamic_cast<CommonInvCarouselItem*>(child);
}

void CommonInventoryCarousel::update(float dt) {
  // Turns the ring so that the chosen card comes to angle 0, the front. With 8 cards and index 2
  // the rotation is -0.25, which cancels that card's own 2 / 8 in draw. An empty ring keeps its
  // old rotation and avoids a division by zero.
  if (count > 0) rotation = -static_cast<float>(index) / static_cast<float>(count);
  fade += (open != 0 ? kFadeRate : -kFadeRate) * dt;
  // The clamp makes fade land on exactly 1, and draw depends on that: it compares with 1.0f before
  // it shows a card or its details.
  if (fade > 1.0f) fade = 1.0f;
  if (fade < 0.0f) fade = 0.0f;
  CUIElement::update(dt);
}

void CommonInventoryCarousel::draw(float x, float y, float z, float scale) {
  if (open == 0) return;
  spinAngle = wrapAngle(spinAngle + kSpinRate * g_frameStep);
  const float s = scale * fade;
  const float zh = z + highlight * s;
  if (s < kMinDrawScale) return;
  CMini3D::selectTexture(&background, 0);
  drawQuad(x - 7.5f * s, y - 7.5f * s, zh, 15.0f * s, 15.0f * s, 0xFFC0C0C0u, true);
  if (emptyMessageFlag == 1 && count <= 0) {
    char wrapped[512];
    wrapText(kEmptyMessage, wrapped, sizeof(wrapped), 9.5f, s, 1, 0);
    drawCentredText(x + kInfoColumn * s, y - s, zh, s, wrapped, 0xFFFFF9DDu, 0, 1);
    // There is no card to take the focus, so the carousel takes it itself.
    if (root != nullptr) root->setFocus(this);
    return;
  }
  spinAngle = wrapAngle(spinAngle + kSpinRate * g_frameStep);
  if (count > 0) {
    // The limit lies halfway between the front card and its neighbours, so only the front one
    // passes. With 8 cards at scale 1 and a radius of 20, the limit is 18.5, the front card
    // reaches 20 and the next 14.1. With one card the limit is -20, so it is not held back.
    const float front = 20.0f * std::cos(kPi / static_cast<float>(count));
    int32_t i = 0;
    for (CUIElement* child = firstChild; child != nullptr; child = child->nextSibling, ++i) {
      // Angle 0 is the front: dx is then 0 and dz is minus the radius, which brings the card
      // towards the viewer.
      const float a = kTwoPi * (static_cast<float>(i) / static_cast<float>(count) + rotation);
      const float dx = std::sin(a) * s * kRadius;
      const float dz = -std::cos(a) * s * kRadius;
      if (-dz < front || fade != 1.0f) continue;
      child->draw(x + dx, y, zh + dz, s);
      // The focus follows the front card, and the comparison keeps setFocus from being called
      // again on each frame.
      if (root != nullptr && root->focused != child) root->setFocus(child);
    }
  }
  // The details belong to current and are drawn after the models, once the panel is fully open.
  if (current != nullptr && fade == 1.0f) current->drawInfo(x, y, zh, s);
}

// ---------------------------------------------------------------- card

CommonInvCarouselItem::CommonInvCarouselItem(CommonInventoryCarousel* carousel, int32_t category, int32_t entry,
                                             CItem* cardItem, int32_t cardMode)
    : MenuCarouselItem(carousel), mode(cardMode), categoryIndex(category), entryIndex(entry), item(cardItem) {
  // The first card made becomes the current one, so the details panel has something to show before
  // the player moves; later cards leave it alone.
  if (carousel != nullptr && carousel->current == nullptr) carousel->current = this;
}

bool CommonInvCarouselItem::cacheResources(String& error, CStrList& errors) {
  // The sound is shared by all cards, so the first card to get here caches it and the others find
  // it valid.
  if (!g_purchaseSound.isValid()) g_purchaseSound.cache("purchase");
  // With no item or no inventory there is nothing to load, and that counts as success. False is
  // kept for a model that fails to bind, with the reason in error.
  if (item == nullptr || gInventory == nullptr) return true;
  if (!item->bindModel(false)) {
    char text[256];
    std::snprintf(text, sizeof(text), "can't load the model of %s", item->name);
    error = text;
    return false;
  }
  return true;
}

void CommonInvCarouselItem::draw(float x, float y, float z, float s) {
  if (item == nullptr || g_drawer == nullptr) return;
  auto* carousel = dynamic_cast<CommonInventoryCarousel*>(parent);
  SCardPoseInput in = {};
  in.mode = mode;
  in.category = categoryIndex;
  in.itemName = item->name;
  in.spin = carousel != nullptr ? carousel->spinAngle : 0.0f;
  in.x = x;
  in.y = y;
  in.z = z;
  // Without bounds there is no pose to work out. Leaving here, before the fog flag and shader mode
  // are touched, means there is nothing to put back.
  if (!g_drawer->getBounds(*item, &in.boundsMin, &in.boundsMax)) return;
  in.cameraLocal = g_cameraPosition;
  in.directionLocal = {0.0f, 0.0f, 0.0f};
  // Only a shop card with an owner needs the change of frame; other cards keep a zero direction,
  // which their placement does not read. The cast below is unchecked, so the owner of a shop card
  // has to be a CMenuActor.
  if (mode == 0 && owner != nullptr) {
    // The card is drawn in the station's frame: the camera and the unit
    // direction from the station to it go into that frame.
    auto* station = static_cast<CMenuActor*>(owner);
    const CVector at = station->getPosition();
    CVector toCamera = {g_cameraPosition.x - at.x, g_cameraPosition.y - at.y, g_cameraPosition.z - at.z};
    const float length = std::sqrt(toCamera.x * toCamera.x + toCamera.y * toCamera.y + toCamera.z * toCamera.z);
    // If the camera stands exactly on the station, the vector stays zero instead of being divided
    // by zero.
    if (length > 0.0f) toCamera = {toCamera.x / length, toCamera.y / length, toCamera.z / length};
    CXform world, local;
    station->getTransform(world);
    CXform::inverse(local, world);
    CXform::transformPoint(in.cameraLocal, g_cameraPosition, local);
    // The station's position maps to the local origin, so the point one unit from it towards the
    // camera, transformed as a point, comes out as the direction itself.
    const CVector ahead = {at.x + toCamera.x, at.y + toCamera.y, at.z + toCamera.z};
    CXform::transformPoint(in.directionLocal, ahead, local);
  }
  // The card stands before the camera in a lit world of its own: the
  // scene's fog is off while it draws, and put back after. Its distance
  // grows with its size, so a model a few feet long stands behind the menu
  // plane, where the pedestal quad has just written its depth: the depth
  // buffer is cleared first (only the front card draws a model), so the
  // model shows over its pedestal and still hides its own far faces.
  const uint32_t savedMode = getCurrentShaderMode();
  const uint32_t savedFog = g_mini3d.fogEnabled;
  g_mini3d.fogEnabled = 0;
  CMini3D::clear(2);
  if (mode == 1) CMini3D::setShaderMode(kCardShaderMode);
  CMini3D::setAmbientColor(1.0f, 1.0f, 1.0f);
  g_drawer->drawModel(*item, computeCardPose(in));
  CMini3D::setShaderMode(savedMode);
  g_mini3d.fogEnabled = savedFog;
}

// Writes the warning for this card into out, or an empty string when there is none, and sets the
// text's size and its drop below the centre. It also acts: in mode 1, looking at a rod that an
// owned reel fits puts that rod on the angler. drawInfo calls this whenever it draws a card that
// is not a lure.
void CommonInvCarouselItem::compatibilityWarning(char* out, int32_t size, float* scale, float* drop) {
  out[0] = 0;
  *scale = 0.75f;
  *drop = 2.0f;
  if (gInventory == nullptr || item == nullptr) return;
  CInventory& inventory = *gInventory;
  ITackleRig& rig = tackleRig();
  if (mode == 0 && categoryIndex == 1) {
    const int32_t type = getReelType(item);
    // A Baitcast reel has type 1 and so looks for an owned Trigger rod, which has type 1 as well.
    if (!ownsType(inventory, "Rods", getRodType, type)) {
      const char* rodName = type == 1 ? "Trigger" : type == 2 ? "Spinning" : "(unknown)";
      std::snprintf(out, static_cast<size_t>(size),
                    "Warning: You will need to purchase a %s rod before you can use this reel.", rodName);
    }
  } else if (mode == 0 && categoryIndex == 2) {
    const int32_t type = getRodType(item);
    if (!ownsType(inventory, "Reels", getReelType, type)) {
      std::snprintf(out, static_cast<size_t>(size),
                    "Warning: You will need to purchase a %s reel before you can use this rod.",
                    getReelTypeName(type));
    }
  } else if (mode == 1 && categoryIndex == 1 && rig.present()) {
    auto* reel = dynamic_cast<CItemReel*>(item);
    // The message names the kind of reel wanted from the rod now held: a Trigger rod asks for a
    // Baitcast reel.
    if (!rig.isReelCompatible(reel, nullptr)) {
      *scale = 0.9f;
      std::snprintf(out, static_cast<size_t>(size), "Invalid reel. You must select a %s reel for this rod.",
                    getReelTypeName(getRodType(rig.currentRodItem())));
    }
  } else if (mode == 1 && categoryIndex == 2 && rig.present()) {
    auto* rodItem = dynamic_cast<CItemRod*>(item);
    if (firstFittingReel(inventory, rodItem) != nullptr) {
      // The previewed rod goes on the angler at once; only a change of
      // preview re-equips (the rod rebuilds its model on every equip).
      SRodPreview& preview = rodPreview();
      // The earlier rod is noted only when a preview begins. Browsing on through several rods
      // leaves before untouched, so cancelling returns to the rod held at the start and not to the
      // last one looked at.
      if (!preview.active) {
        preview.active = true;
        preview.before = rig.currentRodItem();
        preview.previewed = preview.before;
      }
      if (preview.previewed != rodItem) {
        rig.equipRod(rodItem);
        preview.previewed = rodItem;
      }
      // out is still empty here, so a rod that can be used shows no warning.
      return;
    }
    *scale = 0.7f;
    *drop = 2.5f;
    std::snprintf(out, static_cast<size_t>(size), "You cannot use this rod until you purchase a %s reel.",
                  getReelTypeName(getRodType(item)));
  }
}

void CommonInvCarouselItem::drawInfo(float x, float y, float z, float s) {
  if (gInventory == nullptr || item == nullptr) return;
  CInventory& inventory = *gInventory;
  const char* categoryName = inventoryCategoryName(categoryIndex);
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t shopCategory = inventory.findCategory(shop, categoryName);
  int32_t owner = -1, ownerCategory = -1;
  findOwningCategory(inventory, categoryName, &owner, &ownerCategory);
  const int32_t source = mode == 0 ? shop : owner;
  char wrapped[512];

  const char* shopName = inventory.getCategoryName(shop, shopCategory);
  drawText(x - 3.0f * s, y + 3.4f * s, 0.0f, 1.6f * s, 0xFFF3E6BFu, shopName != nullptr ? shopName : "", 0, 1, 2);

  auto* lure = dynamic_cast<CItemLure*>(item);
  // Lures use this space for their class name and never reach compatibilityWarning; the other
  // categories use it for a warning, if there is one.
  if (categoryIndex == 0 && lure != nullptr) {
    const char* className = lureClassName(lureClassOf(*lure));
    if (className != nullptr) {
      wrapText(className, wrapped, sizeof(wrapped), 4.0f, readable(0.9f) * s, 1, 0);
      const float h = countTextLines(wrapped);
      // Each wrapped line raises the text by half a unit: one line is placed at 3.85 * s above the
      // centre, two at 4.35 * s.
      drawText(x, y + (h / 2.0f + 3.35f) * s, 0.0f, readable(0.9f) * s, 0xFFF3E6BFu, wrapped, 0, 1, 2);
    }
  } else {
    char warning[512];
    float warningScale = 0.75f, drop = 2.0f;
    compatibilityWarning(warning, sizeof(warning), &warningScale, &drop);
    if (warning[0] != 0) {
      // The exact comparison holds because compatibilityWarning stores the same literal, 0.7f.
      // readable then raises 0.7, 0.75 and 0.9 alike to 1, so the width used for wrapping agrees
      // with the size drawn.
      const float wrapScale = warningScale == 0.7f ? 0.9f : warningScale;
      wrapText(warning, wrapped, sizeof(wrapped), 9.5f, readable(wrapScale) * s, 1, 0);
      drawText(x - 2.0f * s, y - drop * s, 0.0f, readable(warningScale) * s, 0xFFFFF9DDu, wrapped, 0, 1, 2);
    }
  }

  const char* name = inventory.getItemName(source, shopCategory, entryIndex);
  wrapText(name != nullptr ? name : "", wrapped, sizeof(wrapped), 7.0f, readable(0.7f) * s, 1, 0);
  drawCentredText(x + kInfoColumn * s, y + 1.9f * s, z, readable(0.7f) * s, wrapped, 0xFFFFF9DDu, 0, 1);

  // Each value says what it is: a bare "1" or "$100.00" beside the card
  // told a player nothing.
  char line[64];
  // Emptied first, because an item in mode 1 that is not equipped writes nothing here and the line
  // is drawn regardless.
  line[0] = 0;
  if (mode == 0) {
    std::snprintf(line, sizeof(line), "Price: $%.2f", inventory.getItemPrice(shop, shopCategory, entryIndex));
  } else if (inventory.getEquippedIndex(owner, ownerCategory) == entryIndex) {
    std::snprintf(line, sizeof(line), "Equipped");
  }
  drawCentredText(x + kInfoColumn * s, y - 3.5f * s, z, 1.2f * s, line, 0xFFFFFFFFu, 0, 1);

  // The count is taken from the owning container in shop mode too, so a shop card shows how many
  // the player already holds. A count of -1 is shown as a word, not a number.
  const int32_t owned = inventory.getQuantity(owner, ownerCategory, entryIndex);
  if (owned == -1) {
    std::snprintf(line, sizeof(line), "UNLIMITED");
  } else {
    std::snprintf(line, sizeof(line), "%d", owned);
  }
  // A single line stands 0.5 + 0.390625 = 0.890625 above the centre, times s. The label below uses
  // the same height, so the two move together.
  const float ownedY = y + (countTextLines(line) / 2.0f + 0.390625f) * s;
  drawCentredText(x - kMoneyColumn * s, ownedY, z, readable(0.9f) * s, line, 0xFFFFFFFFu, 0, 1);
  // What the tackle box (or garage) holds, and whether it is what the
  // starting kit gave: a reel never bought that the box held read as a
  // fault, and so did the question "You have one already." about it.
  const char* held = heldFromTheStartingKit(inventory, owner, ownerCategory, entryIndex) ? "In your starting kit"
                     : owner == inventory.findContainer("Garage")                      ? "In your garage"
                                                                                       : "In your tackle box";
  drawValueLabel(x - kMoneyColumn * s, ownedY, z, s, held);

  const char* description = inventory.getItemDescription(source, shopCategory, entryIndex);
  wrapText(description != nullptr ? description : "", wrapped, sizeof(wrapped), 9.5f, readable(0.75f) * s, 1, 0);
  drawCentredText(x + kInfoColumn * s, y - 4.3f * s, z, readable(0.75f) * s, wrapped, 0xFFFFF9DDu, 0, 1);

  std::snprintf(line, sizeof(line), "$%.02f", gPlayerProfile != nullptr ? gPlayerProfile->money : 0.0f);
  drawCentredText(x - kMoneyColumn * s, y - 1.5f * s, z, readable(0.9f) * s, line, 0xFFFFFFFFu, 0, 1);
  drawValueLabel(x - kMoneyColumn * s, y - 1.5f * s, z, s, "Your money");
  drawCentredText(x - kMoneyColumn * s, y - 2.7f * s, z, readable(0.7f) * s, mode == 0 ? "purchase?" : "equip?",
                  0xFFFFFFFFu, 0, 1);
}

// Any mode other than 0 or 1 ignores the press.
void CommonInvCarouselItem::onPress() {
  if (gInventory == nullptr) return;
  if (mode == 0) {
    askPurchase();
  } else if (mode == 1) {
    equip();
  }
}

namespace {

// The card whose purchase the open question asks about.
CommonInvCarouselItem* g_askedCard = nullptr;

// The dialog's callback takes no argument, so the card comes from g_askedCard. It is cleared
// before purchase runs, because purchase may open a dialog of its own. Any result but 1 drops the
// question.
void purchaseAnswered() {
  CommonInvCarouselItem* card = g_askedCard;
  g_askedCard = nullptr;
  if (card != nullptr && g_modalDialog.result == 1) card->purchase();
}

}  // namespace

void CommonInvCarouselItem::askPurchase() {
  if (gInventory == nullptr || item == nullptr) return;
  const char* categoryName = inventoryCategoryName(categoryIndex);
  // With false as its last argument, buyShopItem is asked only whether it would refuse. If so, the
  // player goes straight to purchase and its message, with no question about something that cannot
  // be bought.
  if (gPlayerProfile == nullptr ||
      buyShopItem(*gInventory, *gPlayerProfile, nullptr, categoryName, item->name, false) != nullptr) {
    // Refused: the refusal says why at once.
    purchase();
    return;
  }
  // One press spent money with no question, a second reel among them.
  int32_t owner = -1, ownerCategory = -1;
  findOwningCategory(*gInventory, categoryName, &owner, &ownerCategory);
  // The item is looked up by name in the owning container and again in the shop, since each
  // container has its own numbering of entries.
  const int32_t ownerEntry = gInventory->findItem(owner, ownerCategory, item->name);
  const int32_t owned = gInventory->getQuantity(owner, ownerCategory, ownerEntry);
  const int32_t shop = gInventory->findContainer("Shop");
  const int32_t shopCategory = gInventory->findCategory(shop, categoryName);
  const double price = gInventory->getItemPrice(shop, shopCategory, gInventory->findItem(shop, shopCategory, item->name));
  const bool fromKit = heldFromTheStartingKit(*gInventory, owner, ownerCategory, ownerEntry);
  g_modalDialog.show(CModalDialog::eMessageYesNo, purchaseAnswered, "Buy?",
                     purchaseQuestion(item->name, price, owned, fromKit).c_str(), dynamic_cast<CUIWindow*>(parent),
                     this, 1, owned > 0 ? 1 : 0, 1);
  g_askedCard = this;
}

CommonInvCarouselItem::~CommonInvCarouselItem() {
  // The question can still be open when its card goes away. With the pointer cleared, a later yes
  // does nothing instead of calling a deleted card.
  if (g_askedCard == this) g_askedCard = nullptr;
}

void CommonInvCarouselItem::purchase() {
  if (gInventory == nullptr || item == nullptr) return;
  // The amount paid is worked out from the money before and after, so the message states what was
  // really taken: 100 falling to 50 reads as $50.00.
  const float moneyBefore = gPlayerProfile != nullptr ? gPlayerProfile->money : 0.0f;
  const char* refusal = purchaseInventoryItem(*gInventory, inventoryCategoryName(categoryIndex), item->name);
  if (refusal == nullptr) {
    HSoundInstance played;
    if (g_purchaseSound.isValid()) g_purchaseSound.startInstance(played);
    // The buy is told in words as well: without a sound card, or with the
    // sound turned down, the purchase otherwise passed unnoticed.
    const float paid = gPlayerProfile != nullptr ? moneyBefore - gPlayerProfile->money : 0.0f;
    showMessage(purchaseMessage(item->name, paid).c_str(), kPurchaseMessageSeconds, kPurchaseMessageSlot, 0.0f, 0.0f,
                true, 0.5f);
    return;
  }
  // On a refusal the text from purchaseInventoryItem is shown as it is, and the money and the
  // sound are left alone.
  g_modalDialog.show(CModalDialog::eMessage, nullptr, "Attention!", refusal, dynamic_cast<CUIWindow*>(parent), this,
                     1, 0, 1);
}

// Puts the entry on the angler if there is one, marks it as equipped in the inventory, then closes
// the menu. The early returns come before setEquipped, so a refused item changes neither the mark
// nor the preview.
void CommonInvCarouselItem::equip() {
  if (gInventory == nullptr) return;
  CInventory& inventory = *gInventory;
  const char* categoryName = inventoryCategoryName(categoryIndex);
  if (categoryName == nullptr) return;
  int32_t owner = -1, ownerCategory = -1;
  findOwningCategory(inventory, categoryName, &owner, &ownerCategory);
  CItem* entryItem = inventory.getItem(owner, ownerCategory, entryIndex);
  ITackleRig& rig = tackleRig();
  const bool angler = rig.present();
  bool reopen = false;
  if (std::strcmp(categoryName, "Lures") == 0) {
    auto* lure = dynamic_cast<CItemLure*>(entryItem);
    if (lure != nullptr && angler) {
      // Only a count of 0 is refused, so a lure with an unlimited count of -1 can be equipped.
      if (inventory.getQuantity(owner, ownerCategory, entryIndex) == 0) {
        showMessage("You must purchase this lure before you can use it.", 3.0f, 5, 0.0f, 0.0f, true, 0.5f);
        return;
      }
      rig.equipLure(lure);
    }
  } else if (std::strcmp(categoryName, "Reels") == 0) {
    auto* reel = dynamic_cast<CItemReel*>(entryItem);
    if (reel != nullptr && angler) {
      // The refusal needs no message here, because the details panel already shows the warning for
      // a reel that does not fit.
      if (!rig.isReelCompatible(reel, rig.currentRodItem())) return;
      rig.equipReel(reel);
    }
  } else if (std::strcmp(categoryName, "Rods") == 0) {
    auto* rodItem = dynamic_cast<CItemRod*>(entryItem);
    if (rodItem != nullptr && angler) {
      if (firstFittingReel(inventory, rodItem) == nullptr) return;
      // The preview has usually put this rod on the angler already, and equipping it again would
      // rebuild its model for nothing.
      if (rig.currentRodItem() != rodItem) rig.equipRod(rodItem);
      const int32_t reels = equippedEntry(inventory, "Reels");
      int32_t reelOwner = -1, reelCategory = -1;
      findOwningCategory(inventory, "Reels", &reelOwner, &reelCategory);
      auto* equippedReel = dynamic_cast<CItemReel*>(inventory.getItem(reelOwner, reelCategory, reels));
      // A new rod may not suit the reel that is marked as equipped. In that case the menu is
      // opened again below, so that the player can choose a fitting reel.
      reopen = !rig.isReelCompatible(equippedReel, rodItem);
    }
  } else if (std::strcmp(categoryName, "Lines") == 0) {
    auto* line = dynamic_cast<CItemLine*>(entryItem);
    if (line != nullptr && angler) rig.equipLine(line);
  }
  // Boats and outboard motors have no branch above, so for them this mark is the whole of
  // equipping. It is also set when no angler is present.
  inventory.setEquipped(owner, ownerCategory, entryIndex);
  // The rod on the angler now is the chosen one: nothing to put back.
  endRodPreview();
  if (reopen) {
    g_inGameMenu.open(true);
    return;
  }
  g_inGameMenu.close();
  char text[kItemNameSize + 16];
  std::snprintf(text, sizeof(text), "%s equipped", entryItem != nullptr ? entryItem->name : "");
  showMessage(text, 3.0f, 0, 0.0f, 0.0f, true, 0.7f);
}

// ---------------------------------------------------------------- icon table

namespace {

constexpr int32_t kIconValues = 7;
constexpr int32_t kIconNameSize = 64;
// Seven 4-byte values and a 64-byte name: 28 + 64 = 92. The records are read from the file in this
// size, which is not the size of SIconRecord in memory.
constexpr int32_t kIconRecordSize = kIconValues * 4 + kIconNameSize;
static_assert(kIconRecordSize == 92, "icon records are 92 bytes");

struct SIconRecord {
  uint32_t values[kIconValues];
  STextureRef texture;  ///< named by the record (at most 63 characters); loaded by whoever draws it
};

std::vector<SIconRecord> g_icons;

// Builds the number byte by byte, lowest first, so the result depends neither on the machine's
// byte order nor on alignment; the bytes 1, 2, 0, 0 give 513.
uint32_t readLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The file holds a 4-byte count followed by that many records. They are read into a table of their
// own, and only a complete read replaces the old one; any failure returns false with the previous
// icons still in use.
bool loadIconTable(const char* fileName) {
  CInStreamFile file;
  if (!file.open(fileName, true)) return false;
  const int32_t end = file.seek(0, SEEK_END);
  const int32_t fileSize = end >= 0 ? file.tell() : -1;
  file.seek(0, SEEK_SET);
  uint8_t word[4];
  if (fileSize < 4 || file.read(word, 4) != 4) {
    file.close();
    return false;
  }
  const uint32_t count = readLE32(word);
  // Checks the count against the file's size before reserve, so a damaged count cannot ask for a
  // huge amount of memory. A file of 188 bytes allows 2 records: 4 + 2 * 92.
  if (count > static_cast<uint32_t>(fileSize) / kIconRecordSize) {
    file.close();
    return false;
  }
  std::vector<SIconRecord> table;
  table.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t bytes[kIconRecordSize];
    if (file.read(bytes, kIconRecordSize) != kIconRecordSize) {
      file.close();
      return false;
    }
    SIconRecord record = {};
    for (int32_t j = 0; j < kIconValues; ++j) record.values[j] = readLE32(bytes + 4 * j);
    char name[kIconNameSize];
    // Only 63 bytes are copied and the last place is set to zero, so a name that fills its field
    // without an end mark is still ended properly.
    std::memcpy(name, bytes + 4 * kIconValues, kIconNameSize - 1);
    name[kIconNameSize - 1] = 0;
    record.texture.setName(name);
    table.push_back(record);
  }
  file.close();
  // The old records' texture references go before their records.
  for (SIconRecord& record : g_icons) CMini3D::releaseTextureRef(&record.texture);
  // The swap leaves the old records in the local table, which frees them on return.
  g_icons.swap(table);
  return true;
}

int32_t iconTableCount() { return static_cast<int32_t>(g_icons.size()); }

// An index out of range gives null. The name belongs to the table's record, so it should not be
// kept across another loadIconTable.
const char* iconTableName(int32_t i) {
  return i >= 0 && i < iconTableCount() ? g_icons[static_cast<size_t>(i)].texture.name : nullptr;
}

// An index out of range gives 0, which looks the same as a stored 0; a caller that must tell them
// apart checks iconTableCount first.
uint32_t iconTableValue(int32_t i, int32_t j) {
  if (i < 0 || i >= iconTableCount() || j < 0 || j >= kIconValues) return 0;
  return g_icons[static_cast<size_t>(i)].values[j];
}
