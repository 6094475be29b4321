/*
 * Binds catalogue items to their skins and shared display models, derives lure and rod properties
 * from product names, and rates lures for a fish species. Model and material work goes through one
 * replaceable host pointer, which starts at a host that does nothing. bindModel and releaseModel
 * work on a record that several items may share, so its bound mark speaks for all of them. A
 * lure's bite rating adds the tackle modifier left by the last setTackleModifier call, so that
 * call has to come first.
 */
#include "core/item.h"

#include <cstring>

namespace {

// loadModel answers true, so bindModel succeeds without a device and marks the model bound. After
// another host is installed, such a model needs force, or a releaseModel first, to be loaded.
class CNullItemModelHost : public IItemModelHost {
 public:
  void* bindModelInstance(const char*, bool) override { return nullptr; }
  bool loadModel(void*, bool) override { return true; }
  void releaseModel(void*, bool) override {}
  void destroyModelInstance(void*, bool) override {}
  int32_t getAnimationCount(void*) override { return 0; }
  int32_t getAnimation(void*) override { return -1; }
  void setAnimation(void*, int32_t) override {}
  void* findMaterial(const char*) override { return nullptr; }
  void releaseMaterial(void*) override {}
  void applySkin(void*, int32_t, void*) override {}
};

CNullItemModelHost gNullHost;
IItemModelHost* gHost = &gNullHost;

// Product names behind the lure flags. The version-2 catalogue has no field
// for them, so they live beside the reader.
const char* const kDropShotNames[] = {"Quillback Drop Shot Worm"};
const char* const kTopwaterNames[] = {"Skitterjack"};
const char* const kTubeAndGrubNames[] = {"Hollowbody Tube", "Curlfin Grub", "Twinflick Grub"};
const char* const kSoftBaitNames[] = {
    "Sinkstick Worm",   "Brushcrawler",   "Finesse Jig",   "Flipping Jig",  "Glimmer Spoon",
    "Ledge Spoon",      "Whirlblade",     "Tandem Blade",  "Glide Swimbait", "Paddletail Swimbait"};

// Matches part of the name, with regard to case, so a product name with a size or colour around it
// still counts.
template <int32_t N>
bool nameHasAny(const char* name, const char* const (&list)[N]) {
  for (const char* part : list) {
    if (strstr(name, part) != nullptr) return true;
  }
  return false;
}

}  // namespace

const char* const kSignatureRodSeriesName = "Harlan Voss Signature";
const char* const kBuzzbaitName = "Clatterbuzz";

// Handles are not converted here: materials and instances obtained earlier are later passed to
// whichever host is installed by then.
void setItemModelHost(IItemModelHost* host) { gHost = host != nullptr ? host : &gNullHost; }
IItemModelHost& getItemModelHost() { return *gHost; }

int32_t rodSeriesFromName(const char* name) {
  if (strstr(name, "Kelvane ZQN") != nullptr) return 1;
  if (strstr(name, kSignatureRodSeriesName) != nullptr) return 2;
  return 0;
}

// The four tests are independent, so one name can set several flags; "Finesse Jig" gives {0, 0, 0,
// 1}.
void lureFlagsFromName(const char* name, uint8_t flags[4]) {
  flags[0] = nameHasAny(name, kDropShotNames) ? 1 : 0;
  flags[1] = nameHasAny(name, kTopwaterNames) ? 1 : 0;
  flags[2] = nameHasAny(name, kTubeAndGrubNames) ? 1 : 0;
  flags[3] = nameHasAny(name, kSoftBaitNames) ? 1 : 0;
}

float lureMotion9FromName(const char* name) {
  return strstr(name, kBuzzbaitName) != nullptr ? 0.04f : 0.2f;
}

CItem::CItem() : kind(-1), skinMaterials{}, name{}, price(0.0), description{}, skinNames{},
                 model(nullptr) {}

// The model record is not freed here, because other items may point at it.
CItem::~CItem() { releaseSkinMaterials(); }

void CItem::releaseSkinMaterials() {
  for (void*& material : skinMaterials) {
    if (material != nullptr) gHost->releaseMaterial(material);
    // Clearing the slot makes a second release harmless and lets bindModel look the material up
    // again.
    material = nullptr;
  }
}

// kind and skinMaterials are not taken: a typed item keeps its own kind and gets its materials
// from bindModel.
void CItem::takeCommonFields(CItem& other) {
  memcpy(name, other.name, sizeof name);
  price = other.price;
  memcpy(description, other.description, sizeof description);
  memcpy(skinNames, other.skinNames, sizeof skinNames);
  model = other.model;
}

bool CItem::bindModel(bool force) {
  for (int32_t i = 0; i < kItemSkins; ++i) {
    if (skinNames[i][0] == 0) continue;
    // A material already held is not looked up again, so repeated binding takes no further
    // reference.
    if (skinMaterials[i] == nullptr) skinMaterials[i] = gHost->findMaterial(skinNames[i]);
    if (model != nullptr && skinMaterials[i] != nullptr) {
      gHost->applySkin(model->instance, i, skinMaterials[i]);
    }
  }
  // A record without a model name has nothing to load.
  if (model == nullptr || model->name[0] == 0) return true;
  if (model->bound && !force) return true;
  const bool skinned = model->skinned != 0;
  // The host destroys its instances when it is uninstalled (the game's
  // shutdown); a game started again in the same process makes them anew.
  if (model->instance == nullptr) model->instance = gHost->bindModelInstance(model->name, skinned);
  // When a model not yet bound fails to load, bound stays 0 and the next call tries again.
  if (!gHost->loadModel(model->instance, skinned)) return false;
  if (skinned && gHost->getAnimationCount(model->instance) >= 2 &&
      gHost->getAnimation(model->instance) != 1) {
    gHost->setAnimation(model->instance, 1);
  }
  model->bound = 1;
  return true;
}

// Clearing bound on the shared record means a second item with the same model does not release it
// twice. The instance is kept for the next bindModel.
void CItem::releaseModel() {
  releaseSkinMaterials();
  if (model != nullptr && model->bound) {
    gHost->releaseModel(model->instance, model->skinned != 0);
    model->bound = 0;
  }
}

int32_t CItem::findSkinSlot(const char* materialName) const {
  if (model == nullptr || model->skinCount <= 0) return -1;
  int32_t best = -1;
  size_t bestLength = 0;
  for (int32_t i = 0; i < model->skinCount && i < kItemSkins; ++i) {
    const char* skin = model->skinNames[i];
    const size_t length = strlen(skin);
    if (length == 0 || strstr(materialName, skin) == nullptr) continue;
    // The strict comparison lets the lower slot win between names of equal length. With skins
    // "Red" and "RedClaw", the material "RedClaw_01" picks the second.
    if (best < 0 || length > bestLength) {
      best = i;
      bestLength = length;
    }
  }
  return best;
}

CItemLure::CItemLure()
    : speciesRatings{}, category(0), tuning1{}, conditionBonus{}, tuning2{}, tuning3(0),
      tackleModifier(0), tuning4(0), motion{}, specialFlags{} {
  kind = kItemLure;
}

int32_t CItemLure::getSpeciesRating(int32_t species) const {
  if (species < 0 || species >= kLureSpecies) return 0;
  const int32_t rating = speciesRatings[species];
  if (getProfileDifficulty() == 1) return rating;
  // Tested before the next step, which would otherwise turn 0 into 3.
  if (rating == 0) return 0;
  return rating <= 3 ? 3 : 5;
}

// Rows are the category, columns the rod action or reel class. Category 1 with action 0 and class
// 0 gives -1 - 1 = -2; category 0 with action 1 and class 1 gives 1 + 1 = 2. An argument out of
// range adds nothing.
void CItemLure::setTackleModifier(int32_t, int32_t, int32_t rodAction, int32_t reelClass) {
  static constexpr int32_t kByRodAction[2][3] = {{1, 1, 0}, {-1, 0, 1}};
  static constexpr int32_t kByReelClass[2][2] = {{0, 1}, {-1, 0}};
  // Cleared first, so repeated calls do not add up and another category ends at 0.
  tackleModifier = 0;
  if (category != 0 && category != 1) return;
  if (rodAction >= 0 && rodAction <= 2) tackleModifier = kByRodAction[category][rodAction];
  if (reelClass == 0 || reelClass == 1) tackleModifier += kByReelClass[category][reelClass];
}

// With difficulty 1, rating 4, condition bonus 1, presentation 2 and modifier -1 the result is 1 +
// 4 - 2 - 1 = 2. The sum is not clamped and can be negative.
int32_t CItemLure::getBiteRating(int32_t species, int32_t presentation, int32_t condition) const {
  if (species < 0 || species > 11 || condition < 0 || condition > 3) return 0;
  const int32_t rating = getSpeciesRating(species);
  // In arcade mode a rating of 0 does not end here; bonus, presentation and modifier still count.
  if (rating == 0 && getProfileDifficulty() == 1) return 0;
  int32_t x = conditionBonus[condition] + rating;
  if (presentation == 1) x -= 1;
  if (presentation == 2) x -= 2;
  return tackleModifier + x;
}

// The kind is set in the body because the CItem constructor has already put -1 there; the line,
// reel and boat constructors do the same.
CItemRod::CItemRod() : series(0), value1(0), action(0), value3(0.0f) { kind = kItemRod; }

CItemLine::CItemLine() : values{}, value5(0) { kind = kItemLine; }

CItemReel::CItemReel() : reelKind(0), value(0.0f), reelClass(0) { kind = kItemReel; }

CItemBoat::CItemBoat() : values{} { kind = kItemBoat; }
