/*
 * Records what a frame may draw into fixed tables and a bump arena, and supplies the culling tests
 * that decide what is recorded. Callers push a transform, pass a local box and a draw function,
 * and get back an entry holding world-space bounds, flags and a user data pointer. At draw time
 * that function finds its entry through the render context's currentItem and reads the data back.
 * All of this shares the arena offset and the transform stack, and reset rewinds both, so entries
 * and arena pointers are good only until the next reset. The two culling volumes must be filled
 * before boxes are classified, because an empty volume rejects nothing.
 */
#include "scene/display_list.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "render/material.h"

CDisplayList g_displayList;

// Sets only the fields named here; the constructor zeroes the whole record first so that the
// others also start from a known value.
void SViewPass::init() {
  kind = 0;
  owner = nullptr;
  light = nullptr;
  mirror = nullptr;
  renderTarget = nullptr;
  cubeFace = -1;
  itemCount = 0;
  cameraInOutdoorRoom = 0;
}

namespace {

void clearLightRecord(SDisplayListLight& light) {
  light.volume.setEmpty();
  light.casterVolume.setEmpty();
  light.shadowSlot = 0;
}

}  // namespace

CDisplayList::CDisplayList() {
  for (SDisplayListLight& light : lights) {
    clearLightRecord(light);
  }
  for (SDisplayListLight& light : directionalLights) {
    clearLightRecord(light);
  }
  viewpointVolume.setEmpty();
  sceneVolume.setEmpty();
  // The pass records and the arena are large; they live apart from the list
  // and are taken once, before any frame is built.
  passes = new SViewPass[kDisplayListPasses];
  for (uint32_t i = 0; i < kDisplayListPasses; ++i) {
    std::memset(static_cast<void*>(&passes[i]), 0, sizeof(SViewPass));
    passes[i].init();
  }
  // The arena is allocated with an explicit alignment, so the destructor must release it through
  // the operator delete that takes the same alignment.
  userData = static_cast<uint8_t*>(::operator new(kDisplayListArenaBytes, std::align_val_t(16)));
  passFlags.setDefaults();
  // Must come after the passes are allocated, because reset runs init on every one of them.
  reset();
}

CDisplayList::~CDisplayList() {
  // Runs while the pass records still exist, since reset writes to them; deleting passes first
  // would leave it writing to freed memory.
  reset();
  sceneHull.clear();
  for (SDisplayListLight& light : directionalLights) {
    light.info.clearTextures();
  }
  // Covers all slots rather than the first lightCount, because reset only zeroes the count and
  // leaves the records of earlier frames in place.
  for (SDisplayListLight& light : lights) {
    light.info.clearTextures();
  }
  delete[] passes;
  ::operator delete(userData, std::align_val_t(16));
}

// Forgets the frame by zeroing counts and offsets; the entry, callback and positional light
// records keep their old bytes until overwritten. The two directional lights have no count to hide
// them, so they are reset one by one. currentView, passOrder and sceneHull are not touched.
void CDisplayList::reset() {
  passFlags.setDefaults();
  entryCount = 0;
  callbackCount = 0;
  lightCount = 0;
  renderTargetPassCount = 0;
  passCount = 0;
  userDataUsed = 0;
  depth = 0;
  stack[0].setIdentity();
  for (SDisplayListLight& light : directionalLights) {
    light.info = CBasicLightInfo();
    // Dark until the set's frame lighting gives a sun or moon: a set
    // without them lights and shadows nothing through these records.
    light.info.color = 0;
    light.shadowSlot = 0;
  }
  collectingRooms = 0;
  outdoorVisible = 0;
  viewFlag = 0;
  // With no slabs the outside tests never find a separating side, so until a view fills the
  // volumes everything counts as visible.
  viewpointVolume.count = 0;
  sceneVolume.count = 0;
  for (uint32_t i = 0; i < kDisplayListPasses; ++i) {
    passes[i].init();
  }
  std::memset(roomMarks, 0, sizeof(roomMarks));
}

void* CDisplayList::allocUserData(int32_t size) {
  // Adding 7 and masking the low three bits rounds up to a multiple of 8: 13 becomes 20, then 16,
  // while 8 stays 8. A negative size counts as 0 and yields the current arena position without
  // using any bytes.
  const uint32_t rounded = (static_cast<uint32_t>(size < 0 ? 0 : size) + 7u) & ~7u;
  // Compares with the space left instead of adding to the offset, so a huge request cannot wrap
  // round. The subtraction cannot go below zero because userDataUsed never passes the capacity.
  if (rounded > kDisplayListArenaBytes - userDataUsed) {
    FATAL_ERROR("CDisplayList::allocUserData - Can't allocate %d more bytes", static_cast<int32_t>(rounded));
  }
  void* block = userData + userDataUsed;
  userDataUsed += rounded;
  return block;
}

void CDisplayList::pushTransform(const CXform& xform) {
  // The result goes into the slot above the current top, and depth moves only afterwards. Slot 0
  // is the identity, so the four slots hold at most three nested pushes.
  CXform::concatenate(stack[depth + 1], xform, stack[depth]);
  ++depth;
}

void CDisplayList::pushMatrix(const CVector& position, const CMatrix& rotation) {
  CXform xform;
  xform.setPosMatrix(position, rotation);
  pushTransform(xform);
}

void CDisplayList::pushTranslation(const CVector& position) {
  CXform xform;
  xform.setTranslation(position);
  pushTransform(xform);
}

SDisplayListEntry* CDisplayList::addPrimitive(const CBoundingBox& box, DisplayListDrawFn draw,
                                              uint32_t flags, int32_t dataSize, const void* data) {
  // Tested before the arena is touched, so a full table costs no user data space.
  if (entryCount >= kDisplayListEntries) {
    return nullptr;
  }
  void* stored = const_cast<void*>(data);
  if (dataSize > 0) {
    stored = allocUserData(dataSize);
    // A positive size with null data reserves the block without filling it; the caller can write
    // it through the returned entry's userData.
    if (data != nullptr) {
      std::memcpy(stored, data, static_cast<size_t>(dataSize));
    }
  }
  SDisplayListEntry& entry = entries[entryCount++];
  CVector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                 (box.min.z + box.max.z) * 0.5f);
  if (depth == 0) {
    entry.origin[0] = entry.origin[1] = entry.origin[2] = 0.0f;
    for (int32_t i = 0; i < 9; ++i) {
      // Indices 0, 4 and 8 are the diagonal of a 3 x 3 matrix, so this writes the identity.
      entry.rotation[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
    entry.centre = centre;
    flags |= kEntryIdentity;
  } else {
    const CXform& top = stack[depth];
    entry.origin[0] = top.m[3][0];
    entry.origin[1] = top.m[3][1];
    entry.origin[2] = top.m[3][2];
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) {
        // The stack keeps row-vector matrices with the translation in row 3, while the entry wants
        // world = M local, hence the swapped indices.
        entry.rotation[r * 3 + c] = top.m[c][r];
      }
    }
    CXform::transformPoint(entry.centre, centre, top);
  }
  entry.halfExtents.set((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f,
                        (box.max.z - box.min.z) * 0.5f);
  // Half the box diagonal, which rotation does not change: a 2 x 4 x 4 box has half extents 1, 2,
  // 2 and radius 3. It is measured in local units, so it bounds the world box only if the
  // transform does not scale it up.
  entry.radius = std::sqrt(entry.halfExtents.x * entry.halfExtents.x +
                           entry.halfExtents.y * entry.halfExtents.y +
                           entry.halfExtents.z * entry.halfExtents.z);
  entry.flags = flags;
  entry.sortBias = 0.0f;
  entry.nearestLight = 0;
  entry.room = -1;
  entry.draw = draw;
  entry.id = 0;
  entry.userData = stored;
  return &entry;
}

// Culls in two steps. A shadow caster is first tested as a sphere against the viewpoint volume,
// and failing that loses every flag. Then the eight world corners are tested against the scene
// volume; failing there removes only the two drawing bits, so an off-screen caster can still throw
// a shadow into view. For example 0x5 becomes 0x4, while a purely translucent 0x2 becomes 0.
uint32_t CDisplayList::classifyBounds(const CBoundingBox& box, uint32_t flags) const {
  const CXform& top = stack[depth];
  if ((flags & kEntryCastsShadows) != 0) {
    CVector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                   (box.min.z + box.max.z) * 0.5f);
    CVector world;
    CXform::transformPoint(world, centre, top);
    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    const float dz = box.max.z - box.min.z;
    const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    if (sphereOutside(viewpointVolume, world, radius)) {
      return 0;
    }
  }
  CVector corners[8];
  for (int32_t i = 0; i < 8; ++i) {
    CVector local;
    box.getCorner(local, i);
    CXform::transformPoint(corners[i], local, top);
  }
  if (pointsOutside(sceneVolume, 8, corners)) {
    return flags & ~(kEntryOpaque | kEntryTranslucent);
  }
  return flags;
}

SDisplayListEntry* CDisplayList::addIfVisible(const CBoundingBox& box, DisplayListDrawFn draw,
                                              uint32_t flags, int32_t dataSize, const void* data) {
  const uint32_t classified = classifyBounds(box, flags);
  // Other bits may survive culling, such as 0x40, but they only describe how to draw, so the mask
  // decides whether anything is left to record.
  if ((classified & kEntryVisibleMask) == 0) {
    return nullptr;
  }
  return addPrimitive(box, draw, classified, dataSize, data);
}

SDisplayListCallback* CDisplayList::queueCallback(DisplayListCallbackFn draw, int32_t dataSize,
                                                  const void* data) {
  if (callbackCount >= kDisplayListCallbacks) {
    return nullptr;
  }
  void* stored = const_cast<void*>(data);
  // Unlike addPrimitive, a size given with null data reserves nothing and the record simply keeps
  // the null pointer.
  if (dataSize > 0 && data != nullptr) {
    stored = allocUserData(dataSize);
    std::memcpy(stored, data, static_cast<size_t>(dataSize));
  }
  SDisplayListCallback& record = callbacks[callbackCount++];
  record.draw = draw;
  record.userData = stored;
  return &record;
}

namespace {

// The block chainCallback puts in front of an entry's drawing.
struct SChainHead {
  DisplayListDrawFn draw;
  void* userData;
};

}  // namespace

void* CDisplayList::chainCallback(SDisplayListEntry* entry, DisplayListDrawFn draw, int32_t size) {
  const int32_t room = size < static_cast<int32_t>(sizeof(SChainHead))
                           ? static_cast<int32_t>(sizeof(SChainHead))
                           : size;
  auto* head = static_cast<SChainHead*>(allocUserData(room));
  // The old pair has to be saved before the entry is redirected. Wrapping again nests: the wrapper
  // added last runs first, and each callChained goes one layer inward.
  head->draw = entry->draw;
  head->userData = entry->userData;
  entry->draw = draw;
  entry->userData = head;
  return head;
}

void CDisplayList::callChained(void* block, SRenderContext* ctx) {
  auto* head = static_cast<SChainHead*>(block);
  SDisplayListEntry* entry = ctx->currentItem;
  void* saved = entry->userData;
  // The inner function reads its data from the entry, so it must see its own pointer during the
  // call. Putting the block back afterwards lets the same entry be drawn again in another pass.
  entry->userData = head->userData;
  if (head->draw != nullptr) {
    head->draw(ctx);
  }
  entry->userData = saved;
}

SDisplayListEntry* CDisplayList::addMeshList(CMesh* const* meshes, CMaterialGen3* const* materials,
                                             int32_t count, const CBoundingBox& box,
                                             uint32_t flags) {
  if (count < 0) {
    count = 0;
  }
  // One block: the list record, then the mesh pointers, then the materials.
  const size_t head = (sizeof(SModelPartList) + 7u) & ~size_t{7};
  const size_t bytes = head + 2 * sizeof(void*) * static_cast<size_t>(count);
  // Checked at full width, because narrowing a very large size to int32_t could turn it into a
  // small or negative one that allocUserData would accept.
  if (bytes > kDisplayListArenaBytes) {
    FATAL_ERROR("CDisplayList::allocUserData - Can't allocate %d more bytes", static_cast<int32_t>(bytes));
  }
  auto* block = static_cast<uint8_t*>(allocUserData(static_cast<int32_t>(bytes)));
  auto* list = reinterpret_cast<SModelPartList*>(block);
  list->count = static_cast<uint32_t>(count);
  list->meshes = reinterpret_cast<CMesh**>(block + head);
  list->materials = reinterpret_cast<CMaterialGen3**>(block + head + sizeof(void*) * count);
  list->transforms = nullptr;
  list->word = 0;
  for (int32_t i = 0; i < count; ++i) {
    list->meshes[i] = meshes[i];
    list->materials[i] = materials[i];
  }
  // Size 0 makes the entry point at the list already in the arena instead of copying it. Only the
  // pointer arrays were copied, so the meshes and materials must stay alive until the entry has
  // been drawn.
  return addPrimitive(box, renderModelPartsCallback, flags, 0, list);
}

// Merges the needs of all parts into one set of flags. The no-dynamic-lights bit starts set and a
// single light-taking material clears it for the whole entry: one opaque material that takes light
// plus one blended gives 0x7. Null materials add nothing.
uint32_t CDisplayList::getMaterialRenderFlags(int32_t count, CMaterialGen3* const* materials) {
  uint32_t flags = kEntryNoDynamicLights;
  if (count <= 0 || materials == nullptr) {
    return flags;
  }
  for (int32_t i = 0; i < count; ++i) {
    const CMaterialGen3* material = materials[i];
    if (material == nullptr) {
      continue;
    }
    if (material->blendMode == kBlendBlended) {
      flags |= kEntryTranslucent;
    } else {
      // Every opaque material may cast shadows: kind 1 is always accepted.
      flags |= kEntryOpaque | kEntryCastsShadows;
    }
    if ((material->flags & (kMaterialTakesLightA | kMaterialTakesLightB)) != 0) {
      flags &= ~kEntryNoDynamicLights;
    }
    if ((material->flags & 0x200) != 0) {
      flags |= kEntryProbe;
    }
    if ((material->flags & 0x800) != 0) {
      flags |= kEntryRefractionPrePass;
    }
  }
  return flags;
}

bool CDisplayList::sphereOutside(const SCullSlabList& list, const CVector& centre, float radius) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const SCullSlab& slab = list.slabs[i];
    const float d = slab.normal.x * centre.x + slab.normal.y * centre.y + slab.normal.z * centre.z;
    // A slab is the space between two parallel planes. With limits -1 and 1 and radius 0.5, a
    // centre at distance 1.5 is already outside, so mere touching is rejected. The distances are
    // true lengths only for unit normals.
    if (d >= slab.max + radius || d <= slab.min - radius) {
      return true;
    }
  }
  return false;
}

// Reports outside only when one slab has all points beyond the same side. False therefore does not
// prove an overlap: points that straddle a corner of the volume may pass every slab. Unlike the
// sphere test, a point exactly on a limit counts as inside.
bool CDisplayList::pointsOutside(const SCullSlabList& list, int32_t count, const CVector* points) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const SCullSlab& slab = list.slabs[i];
    bool allBelow = true;
    bool allAbove = true;
    for (int32_t p = 0; p < count && (allBelow || allAbove); ++p) {
      const float d =
          slab.normal.x * points[p].x + slab.normal.y * points[p].y + slab.normal.z * points[p].z;
      if (d >= slab.min) {
        allBelow = false;
      }
      if (d <= slab.max) {
        allAbove = false;
      }
    }
    // With no points both flags would still be true, so the count check keeps an empty set from
    // being reported as outside.
    if (count > 0 && (allBelow || allAbove)) {
      return true;
    }
  }
  return false;
}

int32_t CDisplayList::classifyBox(const SCullSlabList& list, const CBoundingBox& box) {
  // The leading :: selects the free function; without it the method would call itself.
  return ::classifyBox(list, box);
}

bool CDisplayList::orientedBoxOutside(const SCullSlabList& list, const CVector& centre,
                                      const CVector rows[3], const CBoundingBox& box) {
  CVector corners[8];
  for (int32_t i = 0; i < 8; ++i) {
    CVector local;
    box.getCorner(local, i);
    corners[i].set(centre.x + local.x * rows[0].x + local.y * rows[1].x + local.z * rows[2].x,
                   centre.y + local.x * rows[0].y + local.y * rows[1].y + local.z * rows[2].y,
                   centre.z + local.x * rows[0].z + local.y * rows[1].z + local.z * rows[2].z);
  }
  return pointsOutside(list, 8, corners);
}

uint32_t CDisplayList::sphereInViewpoints(const CVector& centre, float radius) const {
  CVector world;
  // The static tests expect world coordinates; this one takes a local centre and moves it by the
  // top transform, leaving the radius as it is.
  CXform::transformPoint(world, centre, stack[depth]);
  return sphereOutside(viewpointVolume, world, radius) ? 0 : 1;
}

void renderModelPartsCallback(SRenderContext* ctx) {
  const auto* list = static_cast<const SModelPartList*>(ctx->currentItem->userData);
  renderMeshWithContext(ctx, list->meshes, list->materials, static_cast<int32_t>(list->count),
                        list->transforms);
}
