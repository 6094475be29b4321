/*
 * Turns a part index of the shared index space into names, boxes, materials, collision meshes and
 * transforms, and samples the stored key frames. Lookups for one kind of part offset the index by
 * the counts of the kinds before it, so the counts must agree with the arrays. Whole-model queries
 * build on the per-part ones: computeAllPartToWorld loops over computePartToWorld, which hands the
 * end frames to getPartToWorldMatrix, and unionPartBounds loops over getPartBounds. The chunk view
 * uses the same lookups but answers a bad index with null or a zero link, where the model's own
 * box and material lookups are fatal.
 */
#include "scene/model.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "render/material.h"
#include "render/mesh.h"
#include "world/bounding_volume_tree.h"

namespace {

// Sets the translation row and keeps the rotation.
void placeAt(CXform& x, const CVector& t) {
  x.m[3][0] = t.x;
  x.m[3][1] = t.y;
  x.m[3][2] = t.z;
}

}  // namespace

CCollisionMesh::~CCollisionMesh() { freeMemory(); }

// Pointers go to null and counts to 0, so a second call, such as the destructor's after an
// explicit one, finds nothing left to free. bounds and surfaceCode keep their values.
void CCollisionMesh::freeMemory() {
  delete tree;
  tree = nullptr;
  delete[] vertices;
  vertices = nullptr;
  delete[] faces;
  faces = nullptr;
  delete[] faceFlags;
  faceFlags = nullptr;
  vertexCount = 0;
  faceCount = 0;
}

int32_t CCollisionMesh::getMemorySize() const {
  // A face takes 7 bytes, three 2-byte indices and a flag byte, and a vertex 12, three floats: 100
  // faces and 60 vertices add 700 + 720 = 1420.
  return static_cast<int32_t>(sizeof(CCollisionMesh)) + 7 * faceCount + 12 * vertexCount;
}

CModel::CModel() { parts.setMaximumCount(kMaxModelRenderParts); }

CModel::~CModel() { freeMemory(); }

const char* CModel::getPartName(int32_t part) const {
  // Bad indices and nameless models give an empty string, so the result is never null for them.
  if (partNames == nullptr || part < 0 || part >= getTotalPartCount()) {
    return "";
  }
  return partNames[part];
}

int32_t CModel::findCollisionPart(const char* partName) const {
  if (partNames == nullptr) {
    return -1;
  }
  // Starting past the render parts keeps a render part of the same name from being found. With 3
  // render and 2 collision parts, indices 3 and 4 are compared.
  const int32_t first = parts.count();
  for (int32_t i = first; i < first + collisionPartCount; ++i) {
    if (strcmpNoCase(partNames[i], partName) == 0) {
      return i;
    }
  }
  return -1;
}

int32_t CModel::findTagPart(const char* partName) const {
  if (partNames == nullptr) {
    return -1;
  }
  // With 3 render, 2 collision and 4 tag parts this scans 5 to 8.
  const int32_t first = parts.count() + collisionPartCount;
  for (int32_t i = first; i < first + tagPartCount; ++i) {
    if (strcmpNoCase(partNames[i], partName) == 0) {
      return i;
    }
  }
  return -1;
}

void CModel::getPartBounds(CBoundingBox& out, int32_t part) const {
  if (part >= 0 && part < parts.count()) {
    const CMesh* mesh = parts[part].mesh;
    out.min.set(mesh->boxMin[0], mesh->boxMin[1], mesh->boxMin[2]);
    out.max.set(mesh->boxMax[0], mesh->boxMax[1], mesh->boxMax[2]);
    return;
  }
  const int32_t index = part - parts.count();
  if (index >= 0 && index < collisionPartCount) {
    out = collisionMeshes[index]->bounds;
    return;
  }
  // Tag parts have no geometry, so their indices end here together with negative and too large
  // ones.
  FATAL_ERROR("CModel::getPartBounds - invalid partIndex %d", part);
}

CMaterialBase* CModel::getPartMaterial(int32_t part) const {
  if (part < 0 || part >= parts.count()) {
    FATAL_ERROR("CModel::getPartMaterial - invalid partIndex %d", part);
  }
  const int32_t index = parts[part].materialIndex;
  // A part can still carry -1, the index of a new part, so callers have to be ready for null.
  if (index < 0 || index >= materialCount) {
    return nullptr;
  }
  return materialPalette[index];
}

CCollisionMesh* CModel::getCollisionMesh(int32_t part) const {
  // Tested first, so a model without collision parts answers null for any index, even one that
  // would otherwise be fatal, and the -1 case below can rely on entry 0.
  if (collisionPartCount == 0) {
    return nullptr;
  }
  if (part == -1) {
    return collisionMeshes[0];
  }
  const int32_t index = part - parts.count();
  if (index < 0 || index >= collisionPartCount) {
    FATAL_ERROR("CModel::getCollisionMesh - invalid partIndex %d", part);
  }
  return collisionMeshes[index];
}

void CModel::getPartToWorldMatrix(CXform& out, int32_t part, int32_t frame) const {
  // Comes before the range checks because a model that is not animated has no transform tables to
  // index.
  if (part < 0 || !isAnimated()) {
    out.setIdentity();
    return;
  }
  if (part >= getTotalPartCount()) {
    FATAL_ERROR("CModel::getPartToWorldMatrix - invalid partIndex %d", part);
  }
  if (frame < 0 || frame >= frameCount) {
    FATAL_ERROR("CModel::getPartToWorldMatrix - invalid frameNumber %d", frame);
  }
  CXform::fromQuaternion(out, partToWorldQuats[frame][part]);
  placeAt(out, partToWorldVectors[frame][part]);
}

void CModel::computePartToWorld(CXform& out, int32_t part, float time) const {
  if (!isAnimated()) {
    out.setIdentity();
    return;
  }
  // Stricter than getPartToWorldMatrix: for an animated model a negative part is fatal here
  // instead of giving the identity.
  if (part < 0 || part >= getTotalPartCount()) {
    FATAL_ERROR("Invalid part index %d", part);
  }
  const float last = static_cast<float>(frameCount - 1);
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0 and never
  // reaches the integer cast below.
  if (!(time > 0.0f)) {
    time = 0.0f;
  }
  if (time > last) {
    time = last;
  }
  if (time < 0.0001f) {
    getPartToWorldMatrix(out, part, 0);
    return;
  }
  const int32_t f = static_cast<int32_t>(std::floor(time));
  // The last frame has no row f + 1 to blend with, so it is returned as stored.
  if (f >= frameCount - 1) {
    getPartToWorldMatrix(out, part, frameCount - 1);
    return;
  }
  // For time 2.25, f is 2 and t is 0.25; an x of 10 in frame 2 and 14 in frame 3 blends to 10 *
  // 0.75 + 14 * 0.25 = 11.
  const float t = time - static_cast<float>(f);
  CQuaternion rotation;
  CQuaternion::slerp(rotation, partToWorldQuats[f][part], partToWorldQuats[f + 1][part], t);
  const CVector& a = partToWorldVectors[f][part];
  const CVector& b = partToWorldVectors[f + 1][part];
  CXform::fromQuaternion(out, rotation);
  placeAt(out, CVector(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t,
                       a.z * (1.0f - t) + b.z * t));
}

void CModel::computeAllPartToWorld(float time, CXform* out) const {
  const int32_t total = getTotalPartCount();
  for (int32_t i = 0; i < total; ++i) {
    computePartToWorld(out[i], i, time);
  }
}

void CModel::unionPartBounds(CBoundingBox& out, const CXform* transforms,
                             const uint8_t* visible) const {
  out.setEmpty();
  // Tag parts stay out, since getPartBounds is fatal for them. Both input arrays are indexed by
  // part over this range.
  const int32_t boxed = parts.count() + collisionPartCount;
  for (int32_t i = 0; i < boxed; ++i) {
    if (visible != nullptr && visible[i] == 0) {
      continue;
    }
    CBoundingBox box;
    getPartBounds(box, i);
    if (transforms != nullptr) {
      box.setTransformed(box, transforms[i]);
    }
    out.includeBox(box);
  }
  // With nothing included the box is still inverted as setEmpty left it; max below min on a single
  // axis is enough to take the default box.
  if (out.max.x < out.min.x || out.max.y < out.min.y || out.max.z < out.min.z) {
    out.min.set(-1, -1, -1);
    out.max.set(1, 1, 1);
  }
}

int32_t CModel::getMemorySize() const {
  int32_t bytes = static_cast<int32_t>(sizeof(CModel));
  for (const SModelPart& part : parts) {
    uint32_t objectBytes = 0, dataBytes = 0;
    part.mesh->getVertexInfo(&objectBytes, &dataBytes);
    bytes += static_cast<int32_t>(objectBytes);
  }
  for (int32_t i = 0; i < collisionPartCount; ++i) {
    bytes += collisionMeshes[i]->getMemorySize();
  }
  bytes += 4 * materialCount;
  const int32_t total = getTotalPartCount();
  if (partTree != nullptr) {
    bytes += 2 * total;
  }
  if (partToWorldQuats != nullptr) {
    // Each frame counts 16 bytes per part and 4 for its row pointer: 10 parts over 5 frames give
    // (160 + 4) * 5 = 820.
    bytes += (16 * total + 4) * frameCount;
  }
  if (partToWorldVectors != nullptr) {
    bytes += (12 * total + 4) * frameCount;
  }
  if (partNames != nullptr) {
    // 48 bytes of name and 4 for the entry in partNames.
    bytes += 52 * total;
  }
  return bytes;
}

const float* CModel::CChunkView::getPartBounds(int32_t part) const {
  // Checked here because the model's own getPartBounds would be fatal for such an index.
  if (part < 0 || part >= m_model.parts.count() + m_model.collisionPartCount) {
    return nullptr;
  }
  CBoundingBox box;
  m_model.getPartBounds(box, part);
  const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  // The result points into this view's single buffer, so the next call overwrites it; copy the six
  // floats before asking for another part.
  std::memcpy(m_box, values, sizeof m_box);
  return m_box;
}

// A chunk draws like its part's material: the blend mode is the kind that
// picks the opaque or the translucent passes, and the material flags ride
// along.
SChunkPartLink CModel::CChunkView::getPartLink(int32_t part) const {
  SChunkPartLink link{0, 0};
  if (part < 0 || part >= m_model.parts.count()) {
    return link;
  }
  CMaterialBase* base = m_model.getPartMaterial(part);
  // Without a palette material, or with one that asGen3 turns into null, the link stays zero.
  CMaterialGen3* material = base != nullptr ? base->asGen3() : nullptr;
  if (material != nullptr) {
    link.kind = material->blendMode;
    link.flags = material->flags;
  }
  return link;
}
