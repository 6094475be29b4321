/*
 * Lets actors, chunks and effects, and physics debug drawing add to a CDisplayList through their
 * own narrow interfaces. Adding a primitive packs the caller's callback or object pointer into a
 * small arena record and pairs it with a static draw function here. When the entry is drawn, that
 * function takes the record from currentItem and forwards the call. Fades and depth biases are
 * wrapped round an existing entry, so they must be applied after it is added and before it is
 * drawn. The debug shapes are instead turned into primitive records for addWorldPrim.
 */
#include "scene/display_list_adapters.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/core/seam_registry.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "scene/display_prims.h"

namespace {

// While this is null, drawChunkPart draws nothing. It is looked up at draw time, so a drawer set
// after the parts were recorded still serves them.
ChunkPartDrawFn g_chunkPartDrawer = nullptr;

CBoundingBox boxFromFloats(const float box[6]) {
  CBoundingBox b;
  b.min.set(box[0], box[1], box[2]);
  b.max.set(box[3], box[4], box[5]);
  return b;
}

// An actor primitive: the callback with its actor and data.
struct SActorPrim {
  ActorPrimitiveCallback callback;
  CActorBase* actor;
  const void* userData;
};

void drawActorPrim(SRenderContext* ctx) {
  const auto* prim = static_cast<const SActorPrim*>(ctx->currentItem->userData);
  prim->callback(prim->actor, ctx, const_cast<void*>(prim->userData));
}

// Holds the model's address, not a copy, so the model must outlive the drawing of the entry.
struct SChunkPart {
  const CChunkModel* model;
  int32_t part;
};

void drawChunkPart(SRenderContext* ctx) {
  const auto* prim = static_cast<const SChunkPart*>(ctx->currentItem->userData);
  if (g_chunkPartDrawer != nullptr) {
    g_chunkPartDrawer(ctx, *prim->model, prim->part);
  }
}

// Chained wrappers: the saved draw and data, then the wrapper's value.
struct SFadeBlock {
  DisplayListDrawFn draw;
  void* userData;
  float opacity;
};

void drawFaded(SRenderContext* ctx) {
  auto* block = static_cast<SFadeBlock*>(ctx->currentItem->userData);
  const float alpha = g_mini3d.colourA;
  // Scales the current alpha rather than replacing it, so an alpha of 0.8 with opacity 0.5 draws
  // at 0.4. The old value is put back so that later entries are not faded.
  CMini3D::setAlpha(alpha * block->opacity);
  CDisplayList::callChained(block, ctx);
  CMini3D::setAlpha(alpha);
}

struct SBiasBlock {
  DisplayListDrawFn draw;
  void* userData;
  float bias;
};

void drawBiased(SRenderContext* ctx) {
  auto* block = static_cast<SBiasBlock*>(ctx->currentItem->userData);
  const float bias = g_mini3d.depthBias;
  // Replaces the current bias instead of adding to it. If an entry is wrapped twice, the wrapper
  // applied first is the innermost and sets its value last, so that one takes effect.
  CMini3D::setDepthBias(block->bias);
  CDisplayList::callChained(block, ctx);
  CMini3D::setDepthBias(bias);
}

// A copied record drawn by its callback; the record follows the header.
struct SRecordPrim {
  CChunkDisplayList::RecordCallback callback;
  int64_t size;
};

void drawRecordPrim(SRenderContext* ctx) {
  const auto* prim = static_cast<const SRecordPrim*>(ctx->currentItem->userData);
  // prim + 1 is the first byte after the header, where addRecordPrimitive placed the copied
  // record.
  prim->callback(ctx, prim + 1);
}

// Rows (row-vector form) of a CMatrix: its columns.
void rowsOf(const CMatrix& m, CVector rows[3]) {
  for (int32_t i = 0; i < 3; ++i) rows[i] = m.getColumn(i);
}

// A 3 x 4 rotation (three rows of four floats, world = R local) as a CMatrix.
CMatrix matrixOf3x4(const float* r) {
  CMatrix m;
  for (int32_t i = 0; i < 3; ++i) {
    // Each row takes four floats and the fourth is skipped, so row 1 comes from r[4], r[5] and
    // r[6].
    for (int32_t j = 0; j < 3; ++j) m.m[i][j] = r[4 * i + j];
  }
  return m;
}

// With world = R local, column c is the local axis c expressed in world space; the capsule and
// cylinder use it to find their direction.
CVector column(const float* r, int32_t c) { return CVector(r[c], r[4 + c], r[8 + c]); }

}  // namespace

void setChunkPartDrawer(ChunkPartDrawFn drawer) { g_chunkPartDrawer = drawer; }
ChunkPartDrawFn getChunkPartDrawer() { return g_chunkPartDrawer; }

// The lambda reads the pointer whenever it is called, so it reports the state at that moment and
// not the one at static initialisation.
const CSeamRegistration kChunkPartDrawerSeam("the chunk lists' part drawer",
                                             [] { return g_chunkPartDrawer != nullptr; });

bool fadeDisplayListEntry(CDisplayList& list, SDisplayListEntry* entry, float opacity) {
  // allocUserData treats a full arena as fatal, so the room is checked first; the extra 8 bytes
  // cover its rounding. On false the entry is unchanged and still draws without the fade.
  if (entry == nullptr || list.userDataUsed + sizeof(SFadeBlock) + 8 > kDisplayListArenaBytes) return false;
  auto* block = static_cast<SFadeBlock*>(list.chainCallback(entry, drawFaded, sizeof(SFadeBlock)));
  block->opacity = std::clamp(opacity, 0.0f, 1.0f);
  return true;
}

// ---- Actors ----

void CActorDisplayList::pushMatrix(const CVector& position, const CMatrix& rotation) {
  list_.pushMatrix(position, rotation);
}

void CActorDisplayList::popMatrix() {
  // The guard keeps the identity in slot 0 as the floor, so a surplus pop does nothing.
  if (list_.depth > 0) --list_.depth;
}

// Returns the entry's index plus one, leaving 0 free to mean that nothing was added. The table,
// callback and visibility checks all come before any copying, so a rejected primitive uses no
// arena space.
int32_t CActorDisplayList::addBoxPrimitive(const CBoundingBox& box, uint32_t flags,
                                           ActorPrimitiveCallback callback, CActorBase* actor,
                                           const void* userData, int32_t dataSize) {
  if (list_.entryCount >= kDisplayListEntries || callback == nullptr) {
    return 0;
  }
  if ((list_.classifyBounds(box, flags) & kEntryVisibleMask) == 0) {
    return 0;
  }
  // This local is copied into the arena by addPrimitive. The user data gets a separate copy only
  // when a size is given; otherwise the caller's pointer is kept and must stay valid until
  // drawing.
  SActorPrim prim = {callback, actor, userData};
  if (dataSize > 0 && userData != nullptr) {
    void* copy = list_.allocUserData(dataSize);
    std::memcpy(copy, userData, static_cast<size_t>(dataSize));
    prim.userData = copy;
  }
  SDisplayListEntry* entry =
      list_.addPrimitive(box, drawActorPrim, list_.classifyBounds(box, flags), sizeof(prim), &prim);
  return entry != nullptr ? static_cast<int32_t>(entry - list_.entries) + 1 : 0;
}

uint32_t CActorDisplayList::passMode() const { return list_.passFlags.mode; }

void CActorDisplayList::setPrimitiveSortValue(int32_t id, float value) {
  // Id 1 is entries[0]. The 0 from a failed add is ignored here, so callers need not test it
  // first. Ids start again after a reset, so one kept from an earlier frame may name a different
  // entry.
  if (id < 1 || id > static_cast<int32_t>(list_.entryCount) || id > static_cast<int32_t>(kDisplayListEntries)) return;
  list_.entries[id - 1].sortBias = value;
}

void CActorDisplayList::addBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation,
                                   uint32_t value) {
  CDisplayListPrim_Box prim;
  prim.boxMin = box.min;
  prim.boxMax = box.max;
  prim.position = position;
  prim.rotation = rotation;
  prim.colour = value;
  list_.addWorldPrim(&prim);
}

bool CActorDisplayList::isVisible(const CBoundingBox& box, const CVector& position,
                                  const CMatrix& rotation) const {
  CVector rows[3];
  rowsOf(rotation, rows);
  // Position and rotation are taken as world placement and the transform stack is not applied.
  // Only the scene volume is tested, so a box that merely casts a shadow into view counts as not
  // visible.
  return !CDisplayList::orientedBoxOutside(list_.sceneVolume, position, rows, box);
}

// ---- Chunks and effects ----

void CSceneChunkDisplayList::pushMatrix(const CVector& translation, const CMatrix& rotation) {
  list_.pushMatrix(translation, rotation);
}

void CSceneChunkDisplayList::popMatrix() {
  if (list_.depth > 0) --list_.depth;
}

uint32_t CSceneChunkDisplayList::classifyBounds(const float box[6], uint32_t flags) {
  return list_.classifyBounds(boxFromFloats(box), flags);
}

// Does no culling: visibility becomes the entry's flags as given, so callers pass what
// classifyBounds returned. The result is the entry itself, or null when the table is full, and
// serves as the handle for fadePrimitive and setPrimitiveDepthBias.
void* CSceneChunkDisplayList::addPartPrimitive(const CChunkModel& model, int32_t part, const float box[6],
                                               uint32_t visibility) {
  const SChunkPart prim = {&model, part};
  return list_.addPrimitive(boxFromFloats(box), drawChunkPart, visibility, sizeof(prim), &prim);
}

bool CSceneChunkDisplayList::fadePrimitive(void* primitive, float opacity) {
  return fadeDisplayListEntry(list_, static_cast<SDisplayListEntry*>(primitive), opacity);
}

void* CSceneChunkDisplayList::addRecordPrimitive(const float box[6], RecordCallback callback, uint32_t flags,
                                                 const void* record, int32_t recordSize) {
  if (list_.entryCount >= kDisplayListEntries || callback == nullptr || recordSize < 0) {
    return nullptr;
  }
  // Header and record share one block, so a single pointer reaches both. With a 16-byte header, a
  // 20-byte record asks for 36 bytes and takes 40 after rounding.
  const int32_t bytes = static_cast<int32_t>(sizeof(SRecordPrim)) + recordSize;
  auto* prim = static_cast<SRecordPrim*>(list_.allocUserData(bytes));
  prim->callback = callback;
  prim->size = recordSize;
  if (recordSize > 0 && record != nullptr) {
    std::memcpy(prim + 1, record, static_cast<size_t>(recordSize));
  }
  // Size 0 because the block is already in the arena; a positive size would copy it a second time.
  return list_.addPrimitive(boxFromFloats(box), drawRecordPrim, flags, 0, prim);
}

void CSceneChunkDisplayList::setPrimitiveDepthBias(void* primitive, float depthBias) {
  // Accepts the null that an add returns when the table is full, so the calls can be chained
  // without a test.
  if (primitive == nullptr) return;
  auto* block = static_cast<SBiasBlock*>(
      list_.chainCallback(static_cast<SDisplayListEntry*>(primitive), drawBiased, sizeof(SBiasBlock)));
  block->bias = depthBias;
}

bool CSceneChunkDisplayList::isSphereVisible(const CVector& centre, float radius, uint32_t flags) {
  if (!CDisplayList::sphereOutside(list_.sceneVolume, centre, radius)) {
    return true;
  }
  // Outside the scene volume a sphere still matters if it casts shadows and lies within the
  // viewpoint volume, which is the rule classifyBounds applies to boxes. The centre must be in
  // world space, as the stack is not used.
  return (flags & kEntryCastsShadows) != 0 && !CDisplayList::sphereOutside(list_.viewpointVolume, centre, radius);
}

void CSceneChunkDisplayList::getCameraPosition(CVector& out) const {
  float p[3];
  CMini3D::getCameraPosition(p);
  out.set(p[0], p[1], p[2]);
}

// ---- Physics debug shapes ----

void CPhysicsDisplayList::addSphere(const float* position, float radius, uint32_t colour) {
  CDisplayListPrim_Sphere prim;
  prim.position.set(position[0], position[1], position[2]);
  prim.radius = radius;
  prim.colour = colour;
  list_.addWorldPrim(&prim);
}

void CPhysicsDisplayList::addBox(const float* position, const float* rotation, const float* sides,
                                 uint32_t colour) {
  CDisplayListPrim_Box prim;
  prim.position.set(position[0], position[1], position[2]);
  prim.rotation = matrixOf3x4(rotation);
  // sides holds full lengths, so a side of 2 spans -1 to 1 about the position.
  prim.boxMin.set(-0.5f * sides[0], -0.5f * sides[1], -0.5f * sides[2]);
  prim.boxMax.set(0.5f * sides[0], 0.5f * sides[1], 0.5f * sides[2]);
  prim.colour = colour;
  list_.addWorldPrim(&prim);
}

void CPhysicsDisplayList::addCapsule(const float* position, const float* rotation, float radius, float length,
                                     uint32_t colour) {
  const CVector centre(position[0], position[1], position[2]);
  // The capsule lies along its local z axis, and length is the distance between the end sphere
  // centres. With length 4 and radius 1 the centres sit at -2 and 2 and the whole shape reaches
  // from -3 to 3.
  const CVector axis = column(rotation, 2) * (0.5f * length);
  CDisplayListPrim_Cylinder cylinder;
  cylinder.start = centre - axis;
  cylinder.end = centre + axis;
  cylinder.radius = radius;
  cylinder.colour = colour;
  // The spheres added below close the ends, so flat caps would only be hidden inside them.
  cylinder.startCap = 0;
  cylinder.endCap = 0;
  list_.addWorldPrim(&cylinder);
  for (const CVector& end : {cylinder.start, cylinder.end}) {
    const float p[3] = {end.x, end.y, end.z};
    addSphere(p, radius, colour);
  }
}

void CPhysicsDisplayList::addCylinder(const float* position, const float* rotation, float radius, float length,
                                      uint32_t colour) {
  const CVector centre(position[0], position[1], position[2]);
  // Cylinders run along local y, unlike capsules, which use z.
  const CVector axis = column(rotation, 1) * (0.5f * length);
  CDisplayListPrim_Cylinder cylinder;
  cylinder.start = centre - axis;
  cylinder.end = centre + axis;
  cylinder.radius = radius;
  cylinder.colour = colour;
  list_.addWorldPrim(&cylinder);
}

void CPhysicsDisplayList::addPolygon(const float* points, int32_t count, uint32_t colour) {
  // Pieces of at most 100 points sharing the first point, so that a large
  // polygon still fans from one corner.
  for (int32_t first = 1; first + 1 < count; first += kPrimMeshVertices - 2) {
    auto mesh = std::make_unique<CDisplayListPrim_SimpleMesh>();
    const int32_t n = std::min(count - first, kPrimMeshVertices - 1);
    mesh->vertexCount = static_cast<uint32_t>(n + 1);
    mesh->vertices[0].set(points[0], points[1], points[2]);
    for (int32_t i = 0; i < n; ++i) {
      const float* p = points + 3 * (first + i);
      mesh->vertices[i + 1].set(p[0], p[1], p[2]);
    }
    mesh->polygonCount = 1;
    // The polygon array stores the vertex count first and then that many indices, here simply 0 to
    // n.
    mesh->polygons[0] = static_cast<uint32_t>(n + 1);
    for (int32_t i = 0; i <= n; ++i) mesh->polygons[1 + i] = static_cast<uint32_t>(i);
    mesh->colour = colour;
    // The mesh is freed at the end of each iteration, so nothing may hold on to this pointer after
    // the call.
    list_.addWorldPrim(mesh.get());
  }
}
