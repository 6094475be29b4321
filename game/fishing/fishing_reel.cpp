/*
 * Finds the tackle item equipped in the player's inventory and turns it into a drawn, skinned reel
 * actor. Setup looks the reel up in the tackle box, loads its model and then seats the actor on
 * the rod if there is one. Each draw builds a fresh palette from the item's skins, so the item
 * held by the reel decides its shape, its look and the figures the getters report. The lookup,
 * palette, loading and drawing helpers are free functions that take any item, so they don't depend
 * on the reel class.
 */
#include "fishing/fishing_reel.h"

#include "base/math/xform.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/item_model_host.h"
#include "render/material.h"
#include "entity/startup_registrations.h"
#include "fishing/fishing_rod.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "scene/model_instance.h"
#include "script/script_vm.h"

namespace {

CEntity* makeReel() { return new CFishingReel(); }

}  // namespace

// Walks from container to category to equipped index, and a negative index at any step means
// nothing is equipped. The final kind check is what lets a caller downcast the result, as setup
// does with kItemReel.
CItem* getEquippedTackle(const char* category, int32_t kind) {
  if (gInventory == nullptr) return nullptr;
  const int32_t box = gInventory->findContainer("Tackle Box");
  if (box < 0) return nullptr;
  const int32_t entry = gInventory->findCategory(box, category);
  if (entry < 0) return nullptr;
  const int32_t equipped = gInventory->getEquippedIndex(box, entry);
  if (equipped < 0) return nullptr;
  CItem* item = gInventory->getItem(box, entry, equipped);
  return item != nullptr && item->kind == kind ? item : nullptr;
}

namespace {

// The item's skin for a material of that name; null when it has none.
CMaterialGen3* itemSkinFor(const CItem& item, const CMaterialGen3* material) {
  if (material == nullptr) return nullptr;
  const int32_t slot = item.findSkinSlot(material->name);
  // A slot that matches by name but holds no material counts as no skin, so the model keeps its
  // own.
  return slot >= 0 && item.skinMaterials[slot] != nullptr ? itemSkinMaterial(item, slot) : nullptr;
}

}  // namespace

// The palette is either complete or empty. With three materials and a skin for the second, it
// holds own, skin, own; with no skins it is cleared and the result is false, so the model draws
// with its own materials.
bool buildItemSkinPalette(const CDeformableModelInstance& model, const CItem* item,
                          std::vector<CMaterialGen3*>& palette) {
  palette.clear();
  if (item == nullptr) return false;
  const int32_t count = model.getMaterialCount();
  CMaterialGen3* const* own = model.getMaterials();
  bool skinned = false;
  for (int32_t i = 0; i < count; ++i) {
    CMaterialGen3* skin = itemSkinFor(*item, own[i]);
    skinned = skinned || skin != nullptr;
    palette.push_back(skin != nullptr ? skin : own[i]);
  }
  if (!skinned) palette.clear();
  return skinned;
}

bool buildRigidSkinPalette(const CModelInstance& model, const CItem* item, std::vector<CMaterialBase*>& palette) {
  palette.clear();
  if (item == nullptr || !model.hasModel()) return false;
  const CModel& shape = *model.getModel();
  bool skinned = false;
  for (int32_t i = 0; i < shape.materialCount; ++i) {
    CMaterialBase* material = shape.materialPalette[i];
    // A null entry finds no skin and is pushed unchanged, which keeps palette index i matched to
    // the model's material i.
    CMaterialGen3* skin = itemSkinFor(*item, material != nullptr ? material->asGen3() : nullptr);
    skinned = skinned || skin != nullptr;
    palette.push_back(skin != nullptr ? skin : material);
  }
  if (!skinned) palette.clear();
  return skinned;
}

int32_t addTackleModelToDisplayList(CDeformableModelInstance& model, const CVector& position,
                                    const CMatrix& orientation, const CItem* item) {
  if (model.getModel() == nullptr) return 0;
  CDisplayList& list = g_displayList;
  // Restoring this depth after the draw drops the pushed matrix, so it doesn't carry over to
  // whatever is drawn next.
  const uint32_t depth = list.depth;
  list.pushMatrix(position, orientation);
  SModelDrawParams params;
  // Declared outside the if because params keeps only a raw pointer into it, which must stay valid
  // through the draw call.
  std::vector<CMaterialGen3*> palette;
  if (buildItemSkinPalette(model, item, palette)) params.palette = palette.data();
  model.addToDisplayList(&list, params);
  list.depth = depth;
  return 1;
}

bool loadTackleModel(CDeformableModelInstance& model, const CItem* item, const char* defaultName,
                     String& error) {
  const char* name = defaultName;
  if (item != nullptr && item->model != nullptr && item->model->name[0] != 0) name = item->model->name;
  return model.loadModel(name, error);
}

CEntityClassType& CFishingReel::s_classType = g_entityClass_CFishingReel;

CFishingReel::CFishingReel() { model.loadModel(kDefaultModel); }

CFishingReel::~CFishingReel() = default;

CEntityClassType* CFishingReel::getClassType() const { return &s_classType; }

void CFishingReel::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeReel);
  setStartupEntityClassSize(s_classType, sizeof(CFishingReel));
  // Inherits only while the member list is empty, so registering again doesn't repeat it.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CFishingReel", "CActor", 0);
}

bool CFishingReel::setup(String& error, CStrList* warnings) {
  reelItem = static_cast<CItemReel*>(getEquippedTackle("Reels", kItemReel));
  if (reelItem == nullptr) {
    error = "CFishingReel::setup - no reel equipped in the tackle box";
    return false;
  }
  if (!loadTackleModel(model, reelItem, kDefaultModel, error)) return false;
  if (!CActor::setup(error, warnings)) return false;
  // A reel without a rod still sets up successfully, just unattached; rod must be assigned before
  // this call for the seating to happen.
  if (rod != nullptr) {
    // Onto the rod's reel seat, then carried with the rod.
    CXform onSeat;
    onSeat.setIdentity();
    rod->moveActorToTag(this, CFishingRod::kReelTagName, onSeat);
    rod->attachActor(this);
  }
  return true;
}

int32_t CFishingReel::addToDisplayList(IDisplayList*) {
  return addTackleModelToDisplayList(model, getPosition(), dirMat, reelItem);
}

// Null leaves the current reel in place.
void CFishingReel::equipReel(CItemReel* item) {
  if (item == nullptr) return;
  reelItem = item;
  String error;
  loadTackleModel(model, item, kDefaultModel, error);
}

// Without a reel this is 0, which the fish-on model counts as no reeling force.
float CFishingReel::getReelFactor() const { return reelItem != nullptr ? reelItem->value : 0.0f; }

int32_t CFishingReel::getReelType() const { return reelItem != nullptr ? reelItem->reelClass : 0; }
