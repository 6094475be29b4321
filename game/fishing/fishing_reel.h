#pragma once

// CFishingReel: the reel actor a rod builds at its set-up and attaches to its
// "Reel" tag. Its item gives the reel factor (how much line one turn of the
// handle takes in) and the reel class that rigs the lure's tackle modifier.
// Main thread only.

#include <cstdint>
#include <vector>

#include "gamebase/game_actor.h"
#include "skinned/deformable_model_instance.h"

class CEntityClassType;
class CFishingRod;
class CItem;
class CItemReel;
class CMaterialBase;
class CMaterialGen3;
class CModelInstance;

/// The equipped item of a category of "Tackle Box" in the inventory when it
/// is of the kind (kItem*); null otherwise.
CItem* getEquippedTackle(const char* category, int32_t kind);
/// Loads an item's model into a skinned instance (the default name when the
/// item names none); false with the reason in error.
bool loadTackleModel(CDeformableModelInstance& model, const CItem* item, const char* defaultName,
                     String& error);
/// The model's materials with the item's skins in place of those naming one
/// of the item's skin slots (the longest name wins); false, palette empty,
/// when the item puts no skin on the model.
bool buildItemSkinPalette(const CDeformableModelInstance& model, const CItem* item,
                          std::vector<CMaterialGen3*>& palette);
/// The same for a rigid model's palette.
bool buildRigidSkinPalette(const CModelInstance& model, const CItem* item, std::vector<CMaterialBase*>& palette);
/// Records a tackle model at an actor's place in the game's display list,
/// wearing the item's skins; 0 when no model is loaded, else 1.
int32_t addTackleModelToDisplayList(CDeformableModelInstance& model, const CVector& position,
                                    const CMatrix& orientation, const CItem* item);

class CFishingReel : public CActor {
 public:
  static constexpr const char* kDefaultModel = "KWD_Kelvane_Baitcast_Reel.dfm";

  CFishingReel();
  ~CFishingReel() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// The equipped entry of "Reels" in "Tackle Box" becomes the reel item;
  /// its model is loaded and the reel hangs on its rod's "Reel" tag. False
  /// without a reel item or when the actor set-up fails.
  bool setup(String& error, CStrList* warnings) override;
  /// The model with the item's skins into the frame's display list.
  int32_t addToDisplayList(IDisplayList* list) override;

  /// Null is ignored; otherwise the item and its model.
  void equipReel(CItemReel* item);
  /// The reel item's value; 0 without an item.
  float getReelFactor() const;
  /// The reel item's reel class (0 or 1); 0 without an item.
  int32_t getReelType() const;

  CFishingRod* rod = nullptr;
  CItemReel* reelItem = nullptr;
  CDeformableModelInstance model;
};
