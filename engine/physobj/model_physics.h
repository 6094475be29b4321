#pragma once

// The model cache as the physics objects see it: models by name with a
// reference, part boxes, and collision parts (meshes, names and surface
// codes) named by their part index. Installed once at start-up.

#include "physobj/physics_object_def.h"

class CModelPhysicsSource : public IPhysicsModelSource {
 public:
  CModel* findModel(const char* name, String& error) override;
  void releaseModel(CModel* model) override;
  /// Parts with boxes: render and collision parts.
  int32_t getPartCount(const CModel* model) override;
  void getPartBounds(const CModel* model, int32_t part, CBoundingBox& out) override;
  int32_t getFirstCollisionPart(const CModel* model) override;
  int32_t getCollisionPartCount(const CModel* model) override;
  void getCollisionMesh(const CModel* model, int32_t handle, SCollisionMesh& out) override;
  const char* getCollisionPartName(const CModel* model, int32_t handle) override;
  /// The collision mesh's surface code.
  uint32_t getCollisionPartValue(const CModel* model, int32_t handle) override;
  const CChunkModel* getChunkModel(const CModel* model) override;
  /// The tag part's transform at frame 0.
  bool findTag(const CModel* model, const char* tagName, CXform& out) override;
  /// Render parts only; a part without a gen-3 material is skipped.
  void precachePartTextures(const CModel* model, int32_t part) override;
  void setPartTextureCacheState(const CModel* model, int32_t part, int32_t value) override;
};

/// Installs one CModelPhysicsSource as the physics objects' model source.
void installModelPhysicsSource();
