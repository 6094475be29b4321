#pragma once

// IDeformableModelAccess: what the soft bodies and the bone springs need of
// a skinned model instance and its skeleton, and nothing more. The skinned
// model (CDeformableModelInstance with its CSkeleton) implements it; tests
// use a small fixture skeleton.
//
// Conventions are the skinned model's: bone matrices are model-space CXform
// (row vectors, a bone's matrix = its local matrix . its parent's matrix);
// bone states are local (rotation, scale, translation relative to the
// parent); rotations given as CMatrix act on column vectors (world = M local).
// Bone indices run 0 .. getBoneCount() - 1; a parent precedes its children.
// Units: feet, radians.
//
// Main thread only.

#include <cstdint>

#include "anim/anim_file.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

struct SPoseSample;

class IDeformableModelAccess {
 public:
  IDeformableModelAccess() = default;
  IDeformableModelAccess(const IDeformableModelAccess&) = delete;
  IDeformableModelAccess& operator=(const IDeformableModelAccess&) = delete;
  virtual ~IDeformableModelAccess() = default;

  // ------------------------------------------------------------ skeleton
  virtual int32_t getBoneCount() const = 0;
  virtual const char* getBoneName(int32_t bone) const = 0;
  /// -1 for a root.
  virtual int32_t getBoneParent(int32_t bone) const = 0;
  /// -1 for a bone without children.
  virtual int32_t getBoneFirstChild(int32_t bone) const = 0;
  /// The skeleton's rest orientation of the bone.
  virtual const CMatrix& getBoneRestRotation(int32_t bone) const = 0;
  /// The bone's default state relative to its parent (its bind record).
  virtual const SBoneState& getBoneBindRecord(int32_t bone) const = 0;
  /// Index without regard to case, or -1 with "Can't find bone %s in
  /// skeleton %s!" in the buffer when one is given.
  virtual int32_t findBone(const char* name, char* errorBuffer) const = 0;
  /// Index without regard to case, or -1 with a message in the buffer.
  virtual int32_t findAnimation(const char* name, char* errorBuffer) const = 0;
  /// Parent steps from bone up to ancestor (0 when equal); past the root the
  /// count when ancestor is negative, else -1.
  virtual int32_t getAncestorDistance(int32_t bone, int32_t ancestor) const = 0;

  // ------------------------------------------------------------ instance
  /// Model-space matrix of the bone (brought up to date first).
  virtual const CXform& getBoneMatrix(int32_t bone) = 0;
  /// Translation row of the bone's matrix.
  virtual CVector getBonePosition(int32_t bone) = 0;
  /// Poses the bone from model-space values.
  virtual void setBoneModelPosition(int32_t bone, const CVector& position) = 0;
  virtual void setBoneModelRotation(int32_t bone, const CQuaternion& rotation) = 0;
  virtual void setBoneModelMatrix(int32_t bone, const CMatrix& rotation) = 0;
  /// Local values.
  virtual void setBoneRotation(int32_t bone, const CQuaternion& rotation) = 0;
  virtual void setBonePosition(int32_t bone, const CVector& position) = 0;
  /// Copies getBoneCount() bone states out.
  virtual void getBoneStates(SBoneState* out) = 0;
  /// Copies states in: every bone when rootBone is -1, else the bone's subtree.
  virtual void copyPoseToBones(const SBoneState* pose, int32_t rootBone) = 0;
  /// Blends the pose over the bones by weight (1: the pose itself); a weight
  /// of 0.001 or less changes nothing.
  virtual void blendIntoBones(const SBoneState* pose, float weight) = 0;
  /// Samples an animation into the sample's output, or into the bones when
  /// the output is null.
  virtual void samplePose(const SPoseSample& sample) = 0;
  /// The bone's subtree (every bone when 0) back to the default pose.
  virtual void resetBonesToDefault(int32_t firstBone) = 0;
  /// Evaluates the animation layers into the bones.
  virtual void updateBones() = 0;
  virtual void playAnimation(int32_t animation, float startFrame, float blendTime, int32_t layer) = 0;
  /// Path of the model file ("folder\\name.ext").
  virtual const char* getModelFileName() const = 0;
};

/// The unit quaternion of a rotation given as a CMatrix (world = M local),
/// in the convention of bone states.
inline CQuaternion rotationToQuaternion(const CMatrix& m) {
  CXform x;
  x.setPosMatrix(CVector(0, 0, 0), m);
  CQuaternion q;
  CQuaternion::fromXform(q, x);
  return q;
}
