#pragma once

// The scene's display list as physics objects draw through it: each part
// record is one entry of the list drawing the object's model parts (their
// meshes with their own materials) under the object's transform, in the
// passes its flags name; a fade hook scales the layer's opacity while the
// entry draws. installPhysicsPartDrawing makes the scene's actor display
// list offer it, so a placed or broken-off object is seen.
//
// Main thread only.

#include "physobj/physics_object_hooks.h"

class CDisplayList;

class CScenePhysicsPartList final : public IPhysicsPartDisplayList {
 public:
  explicit CScenePhysicsPartList(CDisplayList& list) : list_(&list) {}
  void bind(CDisplayList& list) { list_ = &list; }

  void pushMatrix(const CVector& position, const CMatrix& rotation) override;
  void popMatrix() override;
  uint32_t classifyBounds(const CBoundingBox& box, uint32_t flags) override;
  /// One entry over the union of the parts' boxes, flagged as the list
  /// classifies that box; null when it is seen in no pass, the parts hold no
  /// mesh or the list is full. At most kMaxParts parts are drawn.
  void* addPartRecord(const SPhysicsPartDraw* parts, int32_t count, uint32_t flags) override;
  /// Nothing: each record is an entry of its own, the blended one drawn with
  /// the list's other translucent entries after the opaque ones.
  void linkRecords(void* opaque, void* blended) override {}
  void addFadeHook(void* record, float alpha) override;

  static constexpr int32_t kMaxParts = 64;

 private:
  CDisplayList* list_;
};

/// Makes the scene's actor display list (CActorDisplayList) offer physics
/// objects the part list above; uninstallPhysicsPartDrawing takes it away.
void installPhysicsPartDrawing();
void uninstallPhysicsPartDrawing();
