// Models in the frame's display list and through render contexts. A model
// becomes one entry whose user data is a part list in the list's arena:
// the kept parts' meshes, their materials and (for animated models) their
// transforms, drawn by renderModelPartsCallback.

#include <cstring>

#include "render/material.h"
#include "scene/display_list.h"
#include "scene/model.h"
#include "scene/model_instance.h"
#include "scene/render_context.h"

namespace {

// Turns a model's render parts into draws along two routes. For the display list, addToDisplayList
// first culls by the bounds, then has the parts filtered and packed into one arena block, copies
// in the transforms and hangs the block on a new entry that is drawn later. For a render context,
// renderWithContext gathers meshes, materials and transforms in file-wide arrays and draws them at
// once, so each call overwrites what the last one left. The CModelInstance methods bring their
// part matrices up to date and pass them with their visibility to the model.
constexpr int32_t kTransformFloats = 16;

// The shared arrays of context drawing: a model never has more render parts.
CMesh* g_drawMeshes[kMaxModelRenderParts];
CMaterialGen3* g_drawMaterials[kMaxModelRenderParts];
float g_drawTransforms[kMaxModelRenderParts * kTransformFloats];

// Rounds up to a multiple of 8 and leaves multiples alone: 12 + 7 = 19 becomes 16, and 16 + 7 = 23
// becomes 16.
int32_t roundUp8(int32_t bytes) { return (bytes + 7) & ~7; }

CMaterialGen3* gen3(CMaterialBase* material) {
  return material != nullptr ? material->asGen3() : nullptr;
}

}  // namespace

CMaterialGen3* CModel::getPaletteMaterial(int32_t index) const {
  if (index < 0 || index >= materialCount) {
    return nullptr;
  }
  return gen3(materialPalette[index]);
}

// Fills the scratch array m_gen3Palette although the method is const, so two calls on one model
// must not overlap. The whole palette counts, even materials whose parts are hidden.
uint32_t CModel::getMaterialRenderFlags() const {
  m_gen3Palette.setCount(materialCount);
  for (int32_t i = 0; i < materialCount; ++i) {
    m_gen3Palette[i] = gen3(materialPalette[i]);
  }
  return CDisplayList::getMaterialRenderFlags(materialCount, m_gen3Palette.data());
}

// Walks the parts twice with the same test, first to size the block and then to fill it. With
// withTransforms the transform array is only reserved, and the caller must fill it. Returns null,
// with nothing allocated, when no part is kept.
SModelPartList* CModel::buildPartList(CDisplayList& list, const uint8_t* visible, bool withTransforms,
                                      const SModelRenderFlags& flags) const {
  CMaterialBase* const* palette = flags.materialOverride != nullptr ? flags.materialOverride : materialPalette;
  // A part without a valid index reaches the filter as a null material. The filter sees the
  // override when there is one, whereas renderWithContext filters by the model's own material.
  auto kept = [&](int32_t i) {
    if (visible != nullptr && visible[i] == 0) {
      return false;
    }
    const int32_t index = parts[i].materialIndex;
    CMaterialBase* material = index >= 0 && index < materialCount ? palette[index] : nullptr;
    return passesModelFilter(material, flags);
  };
  int32_t count = 0;
  for (int32_t i = 0; i < parts.count(); ++i) {
    count += kept(i) ? 1 : 0;
  }
  if (count == 0) {
    return nullptr;
  }
  // Laid out field by field: the record, the mesh pointers, the material
  // pointers, then 16 floats per transform.
  const int32_t headBytes = roundUp8(static_cast<int32_t>(sizeof(SModelPartList)));
  // Rounding starts the next array on a multiple of 8 from the block's start: 3 pointers of 4
  // bytes take 12 bytes and are padded to 16.
  const int32_t meshBytes = roundUp8(count * static_cast<int32_t>(sizeof(CMesh*)));
  const int32_t materialBytes = roundUp8(count * static_cast<int32_t>(sizeof(CMaterialGen3*)));
  const int32_t transformBytes = withTransforms ? count * kTransformFloats * 4 : 0;
  uint8_t* block = static_cast<uint8_t*>(
      list.allocUserData(headBytes + meshBytes + materialBytes + transformBytes));
  SModelPartList* partList = reinterpret_cast<SModelPartList*>(block);
  partList->count = static_cast<uint32_t>(count);
  partList->meshes = reinterpret_cast<CMesh**>(block + headBytes);
  partList->materials = reinterpret_cast<CMaterialGen3**>(block + headBytes + meshBytes);
  partList->transforms =
      withTransforms ? reinterpret_cast<float*>(block + headBytes + meshBytes + materialBytes) : nullptr;
  partList->word = 0;
  int32_t at = 0;
  for (int32_t i = 0; i < parts.count(); ++i) {
    if (!kept(i)) {
      continue;
    }
    const int32_t index = parts[i].materialIndex;
    partList->meshes[at] = parts[i].mesh;
    partList->materials[at] = index >= 0 && index < materialCount ? gen3(palette[index]) : nullptr;
    ++at;
  }
  return partList;
}

SModelPartList* CModel::buildPartListWithMatrices(CDisplayList& list, const uint8_t* visible,
                                                  const CXform* transforms,
                                                  const SModelRenderFlags& flags) const {
  SModelPartList* partList = buildPartList(list, visible, transforms != nullptr, flags);
  if (partList == nullptr || transforms == nullptr) {
    return partList;
  }
  // The kept parts are the shown ones whose meshes the list holds, in part
  // order: walk both together.
  uint32_t at = 0;
  for (int32_t i = 0; i < parts.count() && at < partList->count; ++i) {
    if (partList->meshes[at] == parts[i].mesh) {
      // Source and target advance at different paces: with three distinct meshes and part 1
      // hidden, transform 2 goes to place 1, at float 16.
      std::memcpy(partList->transforms + at * kTransformFloats, &transforms[i].m[0][0],
                  kTransformFloats * sizeof(float));
      ++at;
    }
  }
  return partList;
}

SDisplayListEntry* CModel::addToDisplayList(CDisplayList& list, const uint8_t* visible,
                                            const CXform* transforms, const CBoundingBox& box,
                                            const SModelRenderFlags& flags) const {
  // Culling comes first, so an invisible model takes no arena space.
  uint32_t entryFlags = list.classifyBounds(box, getMaterialRenderFlags());
  if ((entryFlags & kEntryVisibleMask) == 0) {
    return nullptr;
  }
  if (flags.drawOpaque == 0) {
    entryFlags &= ~kEntryOpaque;
  }
  if (flags.drawTranslucent == 0) {
    entryFlags &= ~kEntryTranslucent;
  }
  // Built before the entry is added, so that a model with no kept part leaves no empty entry in
  // the list.
  SModelPartList* partList = buildPartListWithMatrices(list, visible, transforms, flags);
  if (partList == nullptr) {
    return nullptr;
  }
  SDisplayListEntry* entry = list.addPrimitive(box, renderModelPartsCallback, entryFlags, 0, nullptr);
  if (entry == nullptr) {
    return nullptr;
  }
  entry->userData = partList;
  return entry;
}

SDisplayListEntry* CModel::addStaticToDisplayList(CDisplayList& list, const uint8_t* visible,
                                                  const SModelRenderFlags& flags) const {
  if (!isAnimated()) {
    return addToDisplayList(list, visible, nullptr, bounds, flags);
  }
  CXform* transforms = new CXform[static_cast<size_t>(getTotalPartCount())];
  // A static entry of an animated model shows its pose at time 0.
  computeAllPartToWorld(0.0f, transforms);
  SDisplayListEntry* entry = addToDisplayList(list, visible, transforms, bounds, flags);
  // The transforms were copied into the part list, so the entry does not need this array any more.
  delete[] transforms;
  return entry;
}

void CModel::renderWithContext(const uint8_t* visible, const CXform* transforms,
                               const SRenderContext* context, const SModelRenderFlags& flags) const {
  int32_t count = 0;
  for (int32_t i = 0; i < parts.count(); ++i) {
    if (visible != nullptr && visible[i] == 0) {
      continue;
    }
    // The filter reads the model's own material; the override only
    // replaces what is drawn.
    const int32_t index = parts[i].materialIndex;
    CMaterialBase* own = index >= 0 && index < materialCount ? materialPalette[index] : nullptr;
    // A part without a material skips the filter and is kept whatever the flags say.
    if (own != nullptr && !passesModelFilter(own, flags)) {
      continue;
    }
    g_drawMeshes[count] = parts[i].mesh;
    CMaterialBase* drawn = flags.materialOverride != nullptr && index >= 0 ? flags.materialOverride[index] : own;
    g_drawMaterials[count] = gen3(drawn);
    if (transforms != nullptr) {
      std::memcpy(g_drawTransforms + count * kTransformFloats, &transforms[i].m[0][0],
                  kTransformFloats * sizeof(float));
    }
    ++count;
  }
  // Passes null when there are no transforms, because the shared array may still hold those of an
  // earlier draw.
  renderMeshWithContext(context, g_drawMeshes, g_drawMaterials, count,
                        transforms != nullptr ? g_drawTransforms : nullptr);
}

const CModel* CModel::fromChunkModel(const CChunkModel& chunk) {
  // The cast gives null for a chunk model that is not a CChunkView; otherwise the pointer returned
  // is borrowed from the view.
  const auto* view = dynamic_cast<const CChunkView*>(&chunk);
  return view != nullptr ? &view->model() : nullptr;
}

void CModel::drawChunkPart(SRenderContext* ctx, const CChunkModel& chunk, int32_t part) {
  const CModel* model = fromChunkModel(chunk);
  // A foreign chunk model or a part out of range draws nothing. Visibility and filter flags play
  // no role here, and the part gets no transform.
  if (model == nullptr || part < 0 || part >= model->parts.count()) {
    return;
  }
  CMesh* meshes[1] = {model->parts[part].mesh};
  CMaterialGen3* materials[1] = {gen3(model->getPartMaterial(part))};
  renderMeshWithContext(ctx, meshes, materials, 1, nullptr);
}

uint32_t CModelInstance::getRenderFlags() const {
  return getModel()->getMaterialRenderFlags();
}

SDisplayListEntry* CModelInstance::addToDisplayList(CDisplayList& list, const SModelRenderFlags& flags) {
  CModel* model = getModel();
  // Without part matrices there is nothing to update and null is passed on, so the parts are drawn
  // without transforms. The update must come first because the matrices are copied during the call
  // below.
  if (partMatrices != nullptr) {
    updatePartMatrices();
  }
  return model->addToDisplayList(list, partVisible, partMatrices, getBounds(), flags);
}

// Uses the caller's entry flags as they are: nothing is culled here, and drawOpaque and
// drawTranslucent do not change them.
SDisplayListEntry* CModelInstance::addToDisplayListWithFlags(CDisplayList& list, uint32_t entryFlags,
                                                             const SModelRenderFlags& flags) {
  CModel* model = getModel();
  updatePartMatrices();
  SModelPartList* partList = model->buildPartListWithMatrices(list, partVisible, partMatrices, flags);
  if (partList == nullptr) {
    return nullptr;
  }
  SDisplayListEntry* entry = list.addPrimitive(getBounds(), renderModelPartsCallback, entryFlags, 0, nullptr);
  if (entry != nullptr) {
    entry->userData = partList;
  }
  return entry;
}

void CModelInstance::renderWithContext(const SRenderContext* context, const SModelRenderFlags& flags) {
  CModel* model = getModel();
  if (partMatrices != nullptr) {
    updatePartMatrices();
  }
  model->renderWithContext(partVisible, partMatrices, context, flags);
}
