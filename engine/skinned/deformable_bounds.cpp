// Part visibility, bounds, hit tests and the skeleton queries of a skinned
// model instance, and its view for the actor layer.
//
// Bounds are cached: they follow the bones (any bone change marks them) and
// the part visibility (only a real change marks them), and are recomputed
// from the posed bones when next asked for.

#include <cstring>

#include "anim/skeleton.h"
#include "base/core/fatal_error.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

// ----------------------------------------------------------------- parts

uint8_t CDeformableModelInstance::getPartStatus(int32_t part) const {
  // Both limits matter: the visibility array holds kMaxInstanceParts entries, and the part count
  // is 0 while no model is bound, so every index then reads as hidden instead of failing.
  if (part < 0 || part >= kMaxInstanceParts || part >= getPartCount()) return 0;
  return m_partVisible[part];
}

// The two ends are treated differently. A negative index, such as the -1 that
// CDeformableModel::findPart returns for an unknown name, is ignored, while an index past the
// model's parts is fatal.
void CDeformableModelInstance::setPartStatus(int32_t part, bool shown) {
  if (part < 0) return;
  if (part >= kMaxInstanceParts || part >= getPartCount())
    fatalError("CDeformableModel::setPartStatus - bogus part number %d for model %s", part, m_modelName);
  const uint8_t value = shown ? 1 : 0;
  if (m_partVisible[part] == value) return;
  m_partVisible[part] = value;
  m_boundsDirty = true;
}

int32_t CDeformableModelInstance::getPartCount() const {
  return m_model != nullptr ? m_model->getPartCount() : 0;
}

int32_t CDeformableModelInstance::getMemoryUsage() const {
  // Only the instance itself and a fixed 144 bytes per bone are counted; the bound model reports
  // its own size through CDeformableModel::getMemoryUsage.
  return m_boneCount * 144 + int32_t(sizeof(CDeformableModelInstance));
}

// ---------------------------------------------------------------- bounds

const CBoundingBox& CDeformableModelInstance::getBoundingBox() {
  // Without a model or bone states the old box is returned and the flag stays set, so a later call
  // can still compute the bounds. The result is a reference to the cached member: a box kept by
  // the caller changes with the next recomputation.
  if (m_boundsDirty && m_model != nullptr && m_boneStates != nullptr) {
    // The matrices must be brought up to date first, because computeBounds places each part by
    // them; the two queries below depend on the same order.
    updateBoneMatrices();
    m_model->computeBounds(m_bounds, m_boneMatrices, m_partVisible);
    m_boundsDirty = false;
  }
  return m_bounds;
}

float CDeformableModelInstance::intersectSegment(const CVector& start, const CVector& delta) {
  // The value is the one the model gives for a miss. It lies just past 1, so callers need only
  // test for a fraction of at most 1.
  if (m_model == nullptr || m_boneStates == nullptr) return 1.01f;
  updateBoneMatrices();
  return m_model->intersectSegment(start, delta, m_boneMatrices, m_partVisible);
}

float CDeformableModelInstance::closestPart(const CVector& point, CVector* outPoint) {
  // This matches the model's answer when no part is visible, the square root of its starting 1e30.
  // outPoint is left untouched.
  if (m_model == nullptr || m_boneStates == nullptr) return 1e15f;
  updateBoneMatrices();
  return m_model->closestPart(point, m_boneMatrices, m_partVisible, outPoint);
}

// ------------------------------------------------------ skeleton queries

const char* CDeformableModelInstance::getBoneName(int32_t bone) const {
  return getSkeletonPtr()->getBone(bone).name;
}

int32_t CDeformableModelInstance::getBoneFirstChild(int32_t bone) const {
  // The model's child table is asked first. If it has no entry, the skeleton is tried, but only
  // the bone stored directly after this one is examined: bone 2 followed by a bone 3 whose parent
  // is 0 gives -1.
  if (m_model != nullptr && bone >= 0 && bone < m_model->getBoneCount()) {
    const int32_t child = m_model->getChildBone(bone);
    if (child >= 0) return child;
  }
  const CSkeleton* skeleton = getSkeletonPtr();
  if (bone + 1 < skeleton->getBoneCount() && skeleton->getBone(bone + 1).parent == bone) return bone + 1;
  return -1;
}

const CMatrix& CDeformableModelInstance::getBoneRestRotation(int32_t bone) const {
  // A bone's rest orientation is nine floats row by row, the layout of CMatrix.
  static_assert(sizeof(SBone::orientation) == sizeof(CMatrix));
  // The reference points into the skeleton's own bone record, so it is valid only as long as the
  // skeleton is.
  return *reinterpret_cast<const CMatrix*>(getSkeletonPtr()->getBone(bone).orientation);
}

const SBoneState& CDeformableModelInstance::getBoneBindRecord(int32_t bone) const {
  // A reference has to be returned, so there is no value that could stand for "none"; a missing
  // record array or a bad index ends in a fatal error instead.
  if (m_bindRecords == nullptr || bone < 0 || bone >= m_boneCount)
    fatalError("CDeformableModelInstance::getBoneBindRecord - bogus bone %d (%d bones)", bone, m_boneCount);
  return m_bindRecords[bone];
}

int32_t CDeformableModelInstance::findBone(const char* name, char* errorBuffer) const {
  return getSkeletonPtr()->findBone(name, errorBuffer);
}

int32_t CDeformableModelInstance::findAnimation(const char* name, char* errorBuffer) const {
  return getSkeletonPtr()->findAnimation(name, errorBuffer);
}

int32_t CDeformableModelInstance::getAncestorDistance(int32_t bone, int32_t ancestor) const {
  return getSkeletonPtr()->getAncestorDistance(bone, ancestor);
}

// ------------------------------------------------------- actor layer view

bool CDeformableActorModel::findTag(const char* tagName, CXform& out) const {
  return m_instance.getTagMatrix(tagName, out, nullptr);
}

int32_t CDeformableActorModel::getTagPartCount() const { return m_instance.getPartCount(); }

bool CDeformableActorModel::isTagPartVisible(int32_t part) const { return m_instance.getPartStatus(part) != 0; }

void CDeformableActorModel::getTagPartBox(int32_t part, CBoundingBox& out) const {
  // This is the model's stored box in the part's own space, so it does not follow the pose;
  // getTagPartTransform gives the matching placement. A model must be bound, since getModel() is
  // dereferenced directly.
  out = m_instance.getModel()->getPart(part).box;
}

void CDeformableActorModel::getTagPartTransform(int32_t part, CXform& out) const {
  m_instance.getBoneSkinMatrix(m_instance.getModel()->getPart(part).bone, out);
}

bool CDeformableActorModel::collidePartTree(int32_t part, ICollisionQuery& query, CActorBase* actor,
                                            const CXform& partToWorld) const {
  // The part is tested as its single box. The box stays in part space and the caller's transform
  // is handed on with it.
  CBoundingBox box;
  getTagPartBox(part, box);
  return query.collideBox(actor, box, partToWorld);
}

void CDeformableActorModel::getBounds(CBoundingBox& out) const { out = m_instance.getBoundingBox(); }

bool CDeformableActorModel::collideSegment(const CVector& start, const CVector& delta, float& fraction,
                                           int32_t& part) const {
  const float t = m_instance.intersectSegment(start, delta);
  // Written as a negated comparison so that a NaN fraction counts as a miss along with 1.01. On a
  // miss neither output is written.
  if (!(t <= 1.0f)) return false;
  fraction = t;
  // The hit record is shared by all models and rewritten by each segment or nearest-part query, so
  // it has to be read before another query runs.
  part = CDeformableModel::getLastHit().part;
  return true;
}
