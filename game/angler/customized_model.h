#pragma once

// The player's customised angler: a body model whose parts (eyes, hair,
// heads, torsos, pants, shoes) and body materials are chosen in the front end
// and kept in the profile's appearance record (SAnglerAppearance).
// CustomizedDeformableModelInstance shows one part per body location and puts
// the chosen material on each location's material slot.
//
// Where the model comes from depends on the level kind:
// - the outdoor front end (kind 7), where the player edits the appearance:
//   every instance binds one of eight shared, fully loaded body models (one
//   per body type), loaded on the first request and destroyed, under the
//   render lock, when the last instance made there goes;
// - every other level: each instance owns a private copy of its body model
//   (never entered in the model cache) that keeps only the geometry of the
//   packets whose show parts the profile's appearance names.
//
// Body locations index the appearance entries and the instance's slots:
//   0 eyes   part "eyes"   material "eyes"       1 hair part "hair_" cap "haircap"
//   2 head   part "head"   material "skin"       3 torso "torso" / "torso"
//   4 pants  part "pant"   material "pants"      5 shoes "shoe" / "shoes"
//   6 hands  no part       material "hand"       7 hair cards, no part, "haircards"
// A material named "watch" is recognised and left alone.
//
// The appearance is outside input (a profile file): a runtime part handle is
// used only inside the model's parts, at most eight entries are read, names
// must end inside their 42-byte fields and material names must be relative
// content paths; anything else leaves that entry's location unchanged.
//
// Main thread only; the render lock is taken only while the shared models
// are destroyed.

#include <cstdint>

#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

class CMaterialGen3;
class String;
struct SAnglerAppearance;
struct SVariantEntry;

constexpr int32_t kAnglerBodyLocations = 8;
constexpr int32_t kSharedAnglerModelCount = 8;

/// The shared front-end body models, one per body type.
extern const char* const kSharedAnglerModelNames[kSharedAnglerModelCount];

/// The default material of a location; for a location outside 0-7 the text
/// "UH OH! I DON'T KNOW WHAT MATERIAL TO USE FOR THIS BODYLOC", which names
/// no material.
const char* defaultAnglerMaterialName(int32_t location);

/// The level kind the customised models act on: -1 (the default) asks the
/// game object; tests set a kind.
void setAnglerModelLevelKind(int32_t kind);
bool isAnglerFrontEnd();

class CustomizedDeformableModel : public CDeformableModel {
 public:
  CustomizedDeformableModel() = default;
  ~CustomizedDeformableModel() override = default;

  /// In the outdoor front end every packet's data; elsewhere each packet is
  /// read and, unless isPacketSelected, freed again at once (the stream
  /// still moves past its bytes, so later packets read from their place).
  void loadData(CInStream* stream) override;
  /// The owner (an instance or the shared array) keeps the model alive: no
  /// counting.
  void addReference() override {}
  void removeReference(int32_t) override {}
};

class CustomizedDeformableModelInstance : public CDeformableModelInstance {
 public:
  /// In the outdoor front end the instance becomes a user of the shared
  /// models.
  CustomizedDeformableModelInstance();
  /// Unbinds, gives up its use of the shared models when it took one, and
  /// releases the private model.
  ~CustomizedDeformableModelInstance() override;

  /// Outdoor front end: binds the shared model of the instance's model name;
  /// false with a text naming it when none of the eight has that name or it
  /// did not load. Elsewhere: the private model is emptied, opened from the
  /// model name and its resources bound; false with the reason.
  bool reloadModel(uint32_t textureFlags, String& error, uint32_t cacheFlags) override;
  /// The base binding; with a model, the material slots are found and every
  /// part is hidden (the part slots cleared).
  void setModel(CDeformableModel* model) override;

  /// For every instance material, the start of its file name (case ignored)
  /// against "haircap", "haircards", "skin", "hand", "eyes", "torso",
  /// "pants", "shoes" ("watch" ignored), in that order: the first match's
  /// location takes the material's index and the material as its current.
  void findMaterialSlots();
  /// Null loads the location's default. For a location 0-7 with a material
  /// slot and another material: caches its textures (the loading flag
  /// cleared meanwhile), then puts it in the slot. A failed load or cache
  /// leaves the location unchanged.
  void setLocationMaterial(CMaterialGen3* material, int32_t location);
  /// For a location 0-7: hides its current part, shows part (-1: none).
  void setLocationPart(int32_t part, int32_t location);

  /// Slot readings (-1 / null outside 0-7).
  CMaterialGen3* getLocationMaterial(int32_t location) const;
  int32_t getLocationPart(int32_t location) const;
  int32_t getMaterialSlot(int32_t location) const;
  /// The private model (outside the front end).
  const CustomizedDeformableModel& getPrivateModel() const { return m_body; }

  /// Whether the instance dresses a customised body (the default). One that
  /// does not (a non-player angler in a body of its own) loads through the
  /// model cache and binds as a plain instance, keeping every part its
  /// character variant shows.
  void setCustomized(bool customized) { m_customized = customized; }
  bool isCustomized() const { return m_customized; }
  /// After a character variant has shown its parts and put the model's own
  /// materials back: every part hidden and the material slots found anew,
  /// so that an appearance applied next shows one part per location.
  void resetLocations();

 private:
  CustomizedDeformableModel m_body;
  CMaterialGen3* m_locationMaterial[kAnglerBodyLocations] = {};
  int32_t m_locationPart[kAnglerBodyLocations];
  int32_t m_materialSlot[kAnglerBodyLocations];
  /// Whether construction counted this instance as a shared-model user: the
  /// destructor gives back exactly what was taken even if the level kind
  /// changed in between.
  bool m_sharedUser = false;
  bool m_customized = true;
};

/// Applies an appearance to an instance whose model name begins (case
/// ignored) with the appearance's character info name up to and including
/// its '.': for each used entry, the part (cached handle or found by name),
/// the material (reloaded when its name changed; an empty name gives the
/// default) and then both slots. Another character info changes nothing.
void applyAnglerAppearance(SAnglerAppearance& appearance, CustomizedDeformableModelInstance* instance);
/// Unless the profile's appearance is valid, the default appearance.
void ensureAnglerAppearance();
/// Whether an appearance belongs to the instance's body: its model name
/// begins (case ignored) with the character info name up to and including
/// its '.'.
bool isAppearanceOfModel(const SAnglerAppearance& appearance, const CustomizedDeformableModelInstance& instance);
/// Dresses a freshly set-up player's angler in the profile's appearance
/// (made the default first unless valid): when the appearance belongs to
/// the body, every location starts over (resetLocations) and the appearance
/// is applied; true then. Otherwise the body keeps what it shows.
bool dressAnglerFromProfile(CustomizedDeformableModelInstance& instance);

/// Copies every field of an appearance entry, taking a reference to its
/// material (the previous one of `to` dropped).
void copyAnglerAppearanceEntry(SVariantEntry& to, const SVariantEntry& from);

/// True when one of the packet's show parts has the name (case ignored) of
/// an entry's part in the profile's appearance; false without show parts.
bool isPacketSelected(const CDeformableModel& model, const CBonePacket& packet);

/// The shared model of that name (case ignored), loading all eight on first
/// use (failures ignored: such a model stays in the array unbound); null
/// for another name.
CustomizedDeformableModel* getSharedAnglerModel(const char* name);
/// Whether that shared model loaded and bound.
bool isSharedAnglerModelUsable(const CustomizedDeformableModel* model);
/// One user fewer; at zero the loaded models are destroyed under the render
/// lock.
void releaseSharedAnglerModels();
/// Users counted now, and whether the shared models are loaded.
int32_t getSharedAnglerModelUsers();
bool areSharedAnglerModelsLoaded();
