/*
 * Presents a model instance to the actor layer as a set of collidable parts numbered from 0,
 * adding the model's render part count wherever the instance or model expects an index of the
 * whole part space. Callers can take a part's visibility, box and transform and pass that
 * transform to collidePartTree, which feeds the placed faces to their query. collideSegment does
 * all of this itself, testing the faces with segmentTriangle and keeping the smallest fraction.
 * The class holds nothing but the instance reference, so every call reads the instance anew.
 */
#include "scene/model_actor.h"

#include <cmath>

#include "scene/model.h"
#include "scene/model_instance.h"

namespace {

// Segment start + t * delta against triangle (a, b, c), both sides; the
// fraction t in [0, 1] of the hit, or a negative value for none.
float segmentTriangle(const CVector& start, const CVector& delta, const CVector& a, const CVector& b,
                      const CVector& c) {
  // Möller-Trumbore test: the cross products p and q yield the barycentric u and v and the
  // fraction t without computing the plane.
  const CVector e1 = b - a;
  const CVector e2 = c - a;
  const CVector p(delta.y * e2.z - delta.z * e2.y, delta.z * e2.x - delta.x * e2.z,
                  delta.x * e2.y - delta.y * e2.x);
  const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
  // A determinant near 0 means the segment runs parallel to the triangle, or one of them has no
  // extent, and the division below would blow up. The absolute value lets both windings through.
  if (std::fabs(det) < 1e-12f) {
    return -1.0f;
  }
  const float inv = 1.0f / det;
  const CVector s = start - a;
  const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
  if (u < 0.0f || u > 1.0f) {
    return -1.0f;
  }
  const CVector q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
  const float v = (delta.x * q.x + delta.y * q.y + delta.z * q.z) * inv;
  if (v < 0.0f || u + v > 1.0f) {
    return -1.0f;
  }
  // For a = (0,0,0), b = (1,0,0), c = (0,1,0), start (0.25,0.25,1) and delta (0,0,-2), det is 2, u
  // and v are 0.25 and t is 0.5.
  const float t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
  return t >= 0.0f && t <= 1.0f ? t : -1.0f;
}

}  // namespace

bool CRigidActorModel::findTag(const char* tagName, CXform& out) const {
  return m_instance.getTagPartMatrix(tagName, out);
}

int32_t CRigidActorModel::getTagPartCount() const { return m_instance.getModel()->collisionPartCount; }

bool CRigidActorModel::isTagPartVisible(int32_t part) const {
  const CModel* model = m_instance.getModel();
  const uint8_t* visible = m_instance.getPartVisibility();
  // No visibility array means all parts are shown. With 3 render parts, part 1 reads entry 4.
  return visible == nullptr || visible[model->getPartCount() + part] != 0;
}

void CRigidActorModel::getTagPartBox(int32_t part, CBoundingBox& out) const {
  const CModel* model = m_instance.getModel();
  model->getPartBounds(out, model->getPartCount() + part);
}

void CRigidActorModel::getTagPartTransform(int32_t part, CXform& out) const {
  const CModel* model = m_instance.getModel();
  if (!m_instance.getPartMatrix(model->getPartCount() + part, out)) {
    out.setIdentity();
  }
}

bool CRigidActorModel::collidePartTree(int32_t part, ICollisionQuery& query, CActorBase* actor,
                                       const CXform& partToWorld) const {
  // Takes the collision index as it is, without the render part offset and without a range check,
  // so part must be below getTagPartCount().
  const CCollisionMesh* mesh = m_instance.getModel()->getCollisionMeshByIndex(part);
  bool hit = false;
  // Goes through the faces in stored order and does not consult mesh->tree, so the cost grows with
  // the face count.
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    CVector corners[3];
    for (int32_t k = 0; k < 3; ++k) {
      CXform::transformPoint(corners[k], mesh->vertices[mesh->faces[3 * f + k]], partToWorld);
    }
    if (query.collideTriangle(actor, corners[0], corners[1], corners[2])) {
      hit = true;
      if (query.wantsFirstHitOnly()) {
        break;
      }
    }
  }
  return hit;
}

void CRigidActorModel::getBounds(CBoundingBox& out) const { out = m_instance.getBounds(); }

bool CRigidActorModel::collideSegment(const CVector& start, const CVector& delta, float& fraction,
                                      int32_t& part) const {
  const CModel* model = m_instance.getModel();
  bool hit = false;
  for (int32_t i = 0; i < model->collisionPartCount; ++i) {
    if (!isTagPartVisible(i)) {
      continue;
    }
    CXform toModel;
    getTagPartTransform(i, toModel);
    const CCollisionMesh* mesh = model->getCollisionMeshByIndex(i);
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
      CVector corners[3];
      for (int32_t k = 0; k < 3; ++k) {
        CXform::transformPoint(corners[k], mesh->vertices[mesh->faces[3 * f + k]], toModel);
      }
      const float t = segmentTriangle(start, delta, corners[0], corners[1], corners[2]);
      // The caller's fraction is not read as a limit, because the first hit is taken whatever it
      // holds. After that only a strictly smaller t wins, so of faces hit at 0.6, 0.4 and 0.4 the
      // second is kept. Without a hit, fraction and part stay untouched.
      if (t >= 0.0f && (!hit || t < fraction)) {
        hit = true;
        fraction = t;
        part = model->getPartCount() + i;
      }
    }
  }
  return hit;
}
