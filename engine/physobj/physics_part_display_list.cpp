/*
 * Lets physics objects draw their parts through the scene's actor display list.
 * installPhysicsPartDrawing registers a resolver that recognises that list by its dynamic type and
 * returns one shared adapter, rebound to the list at hand. The adapter forwards matrix and bounds
 * calls, and addPartRecord merges a batch of parts into a single entry, which addFadeHook can then
 * fade.
 */
#include "physobj/physics_part_display_list.h"

#include "render/material.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"
#include "scene/model.h"

namespace {

IPhysicsPartDisplayList* partListOf(IDisplayList* list) {
  auto* actors = dynamic_cast<CActorDisplayList*>(list);
  if (actors == nullptr) return nullptr;
  static CScenePhysicsPartList s_parts(actors->displayList());
  // The static is constructed on the first call only, so later calls must rebind it; a pointer
  // handed out earlier then draws into the newer list too.
  s_parts.bind(actors->displayList());
  return &s_parts;
}

}  // namespace

void CScenePhysicsPartList::pushMatrix(const CVector& position, const CMatrix& rotation) {
  list_->pushMatrix(position, rotation);
}

void CScenePhysicsPartList::popMatrix() {
  if (list_->depth > 0) --list_->depth;
}

uint32_t CScenePhysicsPartList::classifyBounds(const CBoundingBox& box, uint32_t flags) {
  return list_->classifyBounds(box, flags);
}

void* CScenePhysicsPartList::addPartRecord(const SPhysicsPartDraw* parts, int32_t count, uint32_t flags) {
  if (parts == nullptr || count <= 0 || list_->entryCount >= kDisplayListEntries) return nullptr;
  CMesh* meshes[kMaxParts];
  CMaterialGen3* materials[kMaxParts];
  CBoundingBox box;
  box.setEmpty();
  int32_t kept = 0;
  for (int32_t i = 0; i < count && kept < kMaxParts; ++i) {
    const CModel* model = parts[i].model;
    const int32_t part = parts[i].part;
    // A skipped part takes no slot: with parts 0 and 2 of three usable, kept ends at 2 and both
    // arrays stay dense.
    if (model == nullptr || part < 0 || part >= model->getPartCount() || model->parts[part].mesh == nullptr) continue;
    CBoundingBox partBox;
    model->getPartBounds(partBox, part);
    box.includeBox(partBox);
    meshes[kept] = model->parts[part].mesh;
    CMaterialBase* material = model->getPartMaterial(part);
    materials[kept] = material != nullptr ? material->asGen3() : nullptr;
    ++kept;
  }
  if (kept == 0) return nullptr;
  // Classified only after the loop, since the one entry needs pass flags that hold for the union
  // of all kept boxes.
  const uint32_t visible = list_->classifyBounds(box, flags);
  if ((visible & kEntryVisibleMask) == 0) return nullptr;
  return list_->addMeshList(meshes, materials, kept, box, visible);
}

void CScenePhysicsPartList::addFadeHook(void* record, float alpha) {
  fadeDisplayListEntry(*list_, static_cast<SDisplayListEntry*>(record), alpha);
}

void installPhysicsPartDrawing() { setPhysicsPartDisplayListResolver(partListOf); }

void uninstallPhysicsPartDrawing() { setPhysicsPartDisplayListResolver(nullptr); }
