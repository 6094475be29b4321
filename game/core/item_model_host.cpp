/*
 * Puts display models and skin materials behind the item host interface, so that items hold them
 * as untyped pointers. A model instance is created by bindModelInstance, loaded and released by
 * separate calls, and freed by destroyModelInstance, with the caller passing the skinned flag
 * along each time. Uninstalling walks the inventory first, giving back materials and instances
 * through the host still in place, and only then removes that host.
 */
#include "core/item_model_host.h"

#include "base/core/engine_string.h"
#include "core/inventory.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "scene/model_instance.h"
#include "skinned/deformable_model_instance.h"
#include "anim/skeleton.h"

namespace {

// The pointer carries no type tag, so the flag that chose the class at creation must choose the
// same cast in every later call; a mismatch is undefined behaviour. A null pointer stays null
// through the cast.
CDeformableModelInstance* skinnedOf(void* instance) { return static_cast<CDeformableModelInstance*>(instance); }
CModelInstance* rigidOf(void* instance) { return static_cast<CModelInstance*>(instance); }

class CGameItemModelHost final : public IItemModelHost {
 public:
  // The caller owns the returned instance until destroyModelInstance. The rigid branch only
  // records the name here; its cache call comes later, in loadModel.
  void* bindModelInstance(const char* modelName, bool skinned) override {
    if (skinned) {
      auto* model = new CDeformableModelInstance();
      model->loadModel(modelName);
      return model;
    }
    auto* model = new CModelInstance();
    model->setModelName(modelName);
    return model;
  }

  bool loadModel(void* instance, bool skinned) override {
    if (instance == nullptr) return false;
    String error;
    if (skinned) return skinnedOf(instance)->reloadModel(1, error, 0);
    return rigidOf(instance)->cache(&error, nullptr, 0);
  }

  void releaseModel(void* instance, bool skinned) override {
    if (instance == nullptr) return;
    if (skinned) {
      skinnedOf(instance)->release();
    } else {
      rigidOf(instance)->releaseModel();
    }
  }

  // Null needs no check, since deleting a null pointer does nothing.
  void destroyModelInstance(void* instance, bool skinned) override {
    if (skinned) {
      delete skinnedOf(instance);
    } else {
      delete rigidOf(instance);
    }
  }

  int32_t getAnimationCount(void* instance) override {
    CDeformableModelInstance* model = skinnedOf(instance);
    if (model == nullptr || model->getModel() == nullptr) return 0;
    return model->getSkeletonPtr()->getAnimationCount();
  }

  // Returns -1 when there is no layer to ask, which keeps 0 free as a real animation index.
  int32_t getAnimation(void* instance) override {
    CDeformableModelInstance* model = skinnedOf(instance);
    if (model == nullptr || model->getLayerCount() == 0) return -1;
    return model->getLayer(0).animation;
  }

  void setAnimation(void* instance, int32_t animation) override {
    CDeformableModelInstance* model = skinnedOf(instance);
    if (model == nullptr || model->getModel() == nullptr) return;
    model->playAnimation(animation, 0.0f, 0.0f, 0);
  }

  void* findMaterial(const char* name) override {
    char reason[1024] = {};
    CMaterialGen3* material = CMaterialCache::getMaterialByName(name, 0, reason);
    // A null result, for a name the cache can't supply, goes back to the caller unchanged, and
    // releaseMaterial accepts it.
    if (material != nullptr) material->cacheOrReport();
    return material;
  }

  void releaseMaterial(void* material) override {
    if (material != nullptr) CMaterialCache::removeReference(static_cast<CMaterialGen3*>(material));
  }

  // The display model keeps its own materials: whoever draws an item puts
  // the item's skins in place of the slots that name them (drawing takes a
  // palette), so items sharing one model keep their own skins.
  void applySkin(void*, int32_t, void*) override {}
};

}  // namespace

IItemModelHost& gameItemModelHost() {
  static CGameItemModelHost* host = new CGameItemModelHost();
  return *host;
}

void installGameItemModelHost() { setItemModelHost(&gameItemModelHost()); }

void uninstallGameItemModelHost() {
  if (gInventory != nullptr) {
    // Fetched before the host is replaced below, because the releases must go through the host
    // that is still installed.
    IItemModelHost& host = getItemModelHost();
    for (int32_t i = 0; i < gInventory->catalogue.count(); ++i) gInventory->catalogue[i]->releaseSkinMaterials();
    for (int32_t i = 0; i < gInventory->models.count(); ++i) {
      SItemModel* model = gInventory->models[i];
      // Only a bound model is released, but an instance is destroyed whether bound or not.
      // Clearing both fields keeps a second pass from releasing or deleting it again.
      if (model->bound != 0) host.releaseModel(model->instance, model->skinned != 0);
      model->bound = 0;
      // The inventory outlives this host, and only the host that made an
      // instance can destroy it: it goes now, not with the inventory.
      if (model->instance != nullptr) host.destroyModelInstance(model->instance, model->skinned != 0);
      model->instance = nullptr;
    }
  }
  setItemModelHost(nullptr);
}
