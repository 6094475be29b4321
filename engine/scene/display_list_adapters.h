#pragma once

// The display list as the narrow interfaces lower layers draw through:
// actors (IDisplayList), chunk lists and effects (CChunkDisplayList) and the
// physics debug drawing (IPhysicsDisplayList). Each adapter records into one
// CDisplayList; the records live in the list's arena, so they last for the
// frame the list is building.
//
// Main thread only.

#include <cstdint>

#include "actors/actor_collision.h"
#include "base/jobs/chunk_list.h"
#include "physics/physics_debug_draw.h"

class CDisplayList;
struct SDisplayListEntry;
struct SRenderContext;

/// Draws one part of a chunked model with the render context; installed by
/// the model code (chunk entries draw nothing without it).
using ChunkPartDrawFn = void (*)(SRenderContext* ctx, const CChunkModel& model, int32_t part);
void setChunkPartDrawer(ChunkPartDrawFn drawer);
ChunkPartDrawFn getChunkPartDrawer();

/// Wraps the entry's drawing so the layer's global opacity is multiplied by
/// opacity (clamped to 0..1) while it draws and set back afterwards. False,
/// the entry left unfaded, for no entry or when the list's arena is full.
bool fadeDisplayListEntry(CDisplayList& list, SDisplayListEntry* entry, float opacity);

class CActorDisplayList final : public IDisplayList {
 public:
  explicit CActorDisplayList(CDisplayList& list) : list_(list) {}
  void pushMatrix(const CVector& position, const CMatrix& rotation) override;
  void popMatrix() override;
  /// The entry's number plus one, 0 when refused.
  int32_t addBoxPrimitive(const CBoundingBox& box, uint32_t flags, ActorPrimitiveCallback callback,
                          CActorBase* actor, const void* userData, int32_t dataSize) override;
  /// A box primitive in the colour value.
  void addBoxMesh(const CBoundingBox& box, const CVector& position, const CMatrix& rotation,
                  uint32_t value) override;
  /// The placed box is not wholly outside the scene volume.
  bool isVisible(const CBoundingBox& box, const CVector& position, const CMatrix& rotation) const override;
  /// The list's pass flags' mode.
  uint32_t passMode() const override;
  /// The entry's sortBias; an id that names no entry changes nothing.
  void setPrimitiveSortValue(int32_t id, float value) override;
  /// The list the adapter records into (for drawing interfaces of higher
  /// areas that actors reach through this adapter).
  CDisplayList& displayList() const { return list_; }

 private:
  CDisplayList& list_;
};

class CSceneChunkDisplayList final : public CChunkDisplayList {
 public:
  explicit CSceneChunkDisplayList(CDisplayList& list) : list_(list) {}
  void pushMatrix(const CVector& translation, const CMatrix& rotation) override;
  void popMatrix() override;
  uint32_t classifyBounds(const float box[6], uint32_t flags) override;
  void* addPartPrimitive(const CChunkModel& model, int32_t part, const float box[6],
                         uint32_t visibility) override;
  bool fadePrimitive(void* primitive, float opacity) override;
  void* addRecordPrimitive(const float box[6], RecordCallback callback, uint32_t flags,
                           const void* record, int32_t recordSize) override;
  void setPrimitiveDepthBias(void* primitive, float depthBias) override;
  bool isSphereVisible(const CVector& centre, float radius, uint32_t flags) override;
  void getCameraPosition(CVector& out) const override;

 private:
  CDisplayList& list_;
};

class CPhysicsDisplayList final : public IPhysicsDisplayList {
 public:
  explicit CPhysicsDisplayList(CDisplayList& list) : list_(list) {}
  void addSphere(const float* position, float radius, uint32_t colour) override;
  void addBox(const float* position, const float* rotation, const float* sides, uint32_t colour) override;
  /// A cylinder with a sphere at each end.
  void addCapsule(const float* position, const float* rotation, float radius, float length,
                  uint32_t colour) override;
  void addCylinder(const float* position, const float* rotation, float radius, float length,
                   uint32_t colour) override;
  /// At most 100 points (the simple mesh's room); more are fanned in pieces.
  void addPolygon(const float* points, int32_t count, uint32_t colour) override;

 private:
  CDisplayList& list_;
};
