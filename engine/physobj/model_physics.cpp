/*
 * Answers the physics objects' questions about models by forwarding them to the model cache and
 * the model itself, with no state of its own. A model found here carries a reference until
 * releaseModel, and the mesh pointers handed out are the model's own, not copies. Part indices run
 * over the render parts first and the collision parts after them.
 */
#include "physobj/model_physics.h"

#include "base/core/str_list.h"
#include "scene/model.h"
#include "render/material.h"
#include "scene/model_cache.h"

static_assert(sizeof(CVector) == 3 * sizeof(float), "collision vertices are handed on as float triples");

CModel* CModelPhysicsSource::findModel(const char* name, String& error) {
  // Warnings are collected and dropped; the caller hears about errors alone.
  CStrList warnings;
  return CModelCache::findModel(name, &error, &warnings);
}

void CModelPhysicsSource::releaseModel(CModel* model) { CModelCache::removeReference(model); }

int32_t CModelPhysicsSource::getPartCount(const CModel* model) {
  // With 5 render and 2 collision parts this is 7, and the collision parts are indices 5 and 6.
  return model->getPartCount() + model->collisionPartCount;
}

void CModelPhysicsSource::getPartBounds(const CModel* model, int32_t part, CBoundingBox& out) {
  model->getPartBounds(out, part);
}

int32_t CModelPhysicsSource::getFirstCollisionPart(const CModel* model) { return model->getPartCount(); }

int32_t CModelPhysicsSource::getCollisionPartCount(const CModel* model) { return model->collisionPartCount; }

void CModelPhysicsSource::getCollisionMesh(const CModel* model, int32_t handle, SCollisionMesh& out) {
  const CCollisionMesh* mesh = model->getCollisionMesh(handle);
  // Reset first, so a handle without a mesh gives a default record rather than the previous mesh.
  out = SCollisionMesh{};
  if (mesh == nullptr) {
    return;
  }
  out.vertexCount = mesh->vertexCount;
  out.vertices = reinterpret_cast<const float*>(mesh->vertices);
  out.triangleCount = mesh->faceCount;
  out.indices = mesh->faces;
}

const char* CModelPhysicsSource::getCollisionPartName(const CModel* model, int32_t handle) {
  return model->getPartName(handle);
}

uint32_t CModelPhysicsSource::getCollisionPartValue(const CModel* model, int32_t handle) {
  const CCollisionMesh* mesh = model->getCollisionMesh(handle);
  return mesh != nullptr ? mesh->surfaceCode : 0;
}

const CChunkModel* CModelPhysicsSource::getChunkModel(const CModel* model) { return &model->getChunkModel(); }

bool CModelPhysicsSource::findTag(const CModel* model, const char* tagName, CXform& out) {
  const int32_t part = model->findTagPart(tagName);
  // A negative index means no such tag; out is then left untouched.
  if (part < 0) {
    return false;
  }
  model->computePartToWorld(out, part, 0.0f);
  return true;
}

namespace {

CMaterialGen3* renderPartMaterial(const CModel* model, int32_t part) {
  // Collision part indices start at getPartCount(), so they fail this range test and get no
  // material.
  if (model == nullptr || part < 0 || part >= model->getPartCount()) {
    return nullptr;
  }
  CMaterialBase* material = model->getPartMaterial(part);
  return material != nullptr ? material->asGen3() : nullptr;
}

}  // namespace

void CModelPhysicsSource::precachePartTextures(const CModel* model, int32_t part) {
  if (CMaterialGen3* material = renderPartMaterial(model, part)) {
    material->areTexturesLoaded();
  }
}

void CModelPhysicsSource::setPartTextureCacheState(const CModel* model, int32_t part, int32_t value) {
  if (CMaterialGen3* material = renderPartMaterial(model, part)) {
    material->setTextureCacheState(value);
  }
}

void installModelPhysicsSource() {
  // Static because setPhysicsModelSource is given its address, which has to outlive this call.
  static CModelPhysicsSource source;
  setPhysicsModelSource(&source);
}
