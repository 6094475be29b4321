#pragma once

// Catalogue items: every piece of equipment the player can buy, win, own and
// use (lures, rods, reels, lines, boats) is one CItem of the matching kind,
// made once from the equipment catalogue "tarvo.inb" and owned by the
// inventory (inventory.h). Each item also names a display model with up to
// four skins for the store, tackle box and garage carousels; items naming the
// same model share one SItemModel record.
//
// Models and materials come from the render and character areas through the
// narrow IItemModelHost below, so the catalogue loads and is tested without a
// device. Main thread only.

#include <cstdint>

constexpr int32_t kItemNameSize = 128;
constexpr int32_t kItemDescriptionSize = 512;
constexpr int32_t kItemSkinNameSize = 512;
constexpr int32_t kItemModelNameSize = 512;
constexpr int32_t kItemSkins = 4;
constexpr int32_t kLureSpecies = 12;
constexpr int32_t kLureConditions = 4;

/// Item kinds: the record kind in the catalogue file.
enum : int32_t {
  kItemLure = 0,
  kItemRod = 1,
  kItemLine = 2,
  kItemReel = 3,
  kItemBoat = 4,
};

/// What items need from the model and material caches. Handles are opaque to
/// the items; a host answers null where it has nothing.
class IItemModelHost {
 public:
  virtual ~IItemModelHost() = default;
  /// A model instance bound to the named model, not loaded yet (skinned
  /// through the character area, rigid through the scene renderer).
  virtual void* bindModelInstance(const char* modelName, bool skinned) = 0;
  /// Loads the bound instance; false when the model cannot be loaded.
  virtual bool loadModel(void* instance, bool skinned) = 0;
  /// Releases what loadModel loaded; the instance stays bound.
  virtual void releaseModel(void* instance, bool skinned) = 0;
  /// Frees the instance itself (the model record goes away).
  virtual void destroyModelInstance(void* instance, bool skinned) = 0;
  virtual int32_t getAnimationCount(void* instance) = 0;
  virtual int32_t getAnimation(void* instance) = 0;
  virtual void setAnimation(void* instance, int32_t animation) = 0;
  /// A referenced material by name (through the material cache), or null.
  virtual void* findMaterial(const char* name) = 0;
  virtual void releaseMaterial(void* material) = 0;
  /// Puts the material on the model's skin slot.
  virtual void applySkin(void* instance, int32_t skin, void* material) = 0;
};

/// The host items use; a do-nothing host (every load succeeds) until the game
/// installs its own. Null puts the do-nothing host back.
void setItemModelHost(IItemModelHost* host);
IItemModelHost& getItemModelHost();

/// The shared display model record, one per distinct model name.
struct SItemModel {
  char name[kItemModelNameSize];
  void* instance;  ///< skinned or rigid model instance (IItemModelHost)
  uint8_t skinned;
  uint32_t catalogueWord;  ///< 0; carried from the catalogue's record
  int32_t skinCount;       ///< 0 to 4
  /// Skin names with their last 3 characters cut.
  char skinNames[kItemSkins][kItemSkinNameSize];
  uint8_t bound;  ///< the model has been loaded and its skins applied
};

class CItem {
 public:
  CItem();
  /// Releases the skin materials.
  virtual ~CItem();
  CItem(const CItem&) = delete;
  CItem& operator=(const CItem&) = delete;

  /// Binds each non-empty skin name to a material and applies it; then,
  /// unless the model is bound already and force is false, loads the shared
  /// model and marks it bound (a skinned model with two or more animations is
  /// set to animation 1). False only when loading the model fails.
  bool bindModel(bool force);
  /// Releases the skin materials and the display model (items not owned on
  /// lake levels).
  void releaseModel();
  /// Index of the model's skin name that occurs in materialName, the longest
  /// such name winning; -1 when none or when the model has no skins.
  int32_t findSkinSlot(const char* materialName) const;
  /// Moves the generic fields (name, price, description, skins, model) from
  /// other, which keeps no material references.
  void takeCommonFields(CItem& other);
  void releaseSkinMaterials();

  int32_t kind;  ///< kItem*; -1 for a generic item not yet typed
  void* skinMaterials[kItemSkins];
  char name[kItemNameSize];
  double price;  ///< dollars
  char description[kItemDescriptionSize];
  char skinNames[kItemSkins][kItemSkinNameSize];
  SItemModel* model;
};

class CItemLure : public CItem {
 public:
  CItemLure();

  /// The stored rating in the second game mode; in arcade mode 0 stays 0,
  /// 1-3 become 3 and anything above 3 becomes 5.
  int32_t getSpeciesRating(int32_t species) const;
  /// Rod action (0-2) and reel class (0-1) select from the two modifier
  /// tables by lure category; the first two arguments are not used.
  void setTackleModifier(int32_t, int32_t, int32_t rodAction, int32_t reelClass);
  /// How much a fish of the species wants this lure under the presentation
  /// (0-3) and condition (0-3); 0 for species above 11 or condition above 3.
  int32_t getBiteRating(int32_t species, int32_t presentation, int32_t condition) const;

  int32_t speciesRatings[kLureSpecies];
  int32_t category;  ///< 0 or 1
  int32_t tuning1[3];
  int32_t conditionBonus[kLureConditions];
  int32_t tuning2[5];
  int32_t tuning3;
  int32_t tackleModifier;
  int32_t tuning4;
  float motion[10];
  uint8_t specialFlags[4];
};

class CItemRod : public CItem {
 public:
  CItemRod();
  int32_t series;  ///< 0, 1 ("Kelvane ZQN") or 2 (the signature series)
  int32_t value1;
  int32_t action;  ///< 0-2
  float value3;
};

class CItemLine : public CItem {
 public:
  CItemLine();
  int32_t values[4];
  int32_t value5;
};

class CItemReel : public CItem {
 public:
  CItemReel();
  int32_t reelKind;  ///< 1 baitcast or trigger, 2 spinning
  float value;
  int32_t reelClass;  ///< 0 or 1
};

class CItemBoat : public CItem {
 public:
  CItemBoat();
  float values[4];  ///< the third is the top speed
};

/// Rod series from the rod's name: 1 for "Kelvane ZQN" (tested first), 2 for
/// the signature series, else 0.
int32_t rodSeriesFromName(const char* name);
/// The four lure flags from the lure's name (product names of the catalogue).
void lureFlagsFromName(const char* name, uint8_t flags[4]);
/// Motion value 9: slower for the catalogue's buzzbait.
float lureMotion9FromName(const char* name);

/// The signature-series rod name and the buzzbait's name, for writers.
extern const char* const kSignatureRodSeriesName;
extern const char* const kBuzzbaitName;

/// The running profile's difficulty (0 arcade, 1 the second game mode);
/// 0 without a profile.
int32_t getProfileDifficulty();
