// Posing, bone evaluation, the bone matrix cache and tags of a skinned model
// instance.
//
// updateBones records every pose operation of every active layer into a
// command buffer on the stack and runs the list once at the end, so all
// scratch poses share one workspace. Outside updateBones the same
// operations run at once, their scratch poses coming from the thread's pose
// arena.
//
// Bone matrices are cached with a three-way state: all dirty, partly dirty
// (per-bone bytes say which) or clean. A bone setter marks only its subtree,
// and getBoneMatrix recomputes only the dirty bones on the way to the root,
// so reading one hand after moving one arm costs a few products rather than
// the whole skeleton.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "anim/pose_commands.h"
#include "base/core/fatal_error.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

namespace {

// Turns the animation layers of a model instance into parent-relative bone states, and those into
// model-space matrices and tags on request. updateBones starts from the rest pose and lets the
// poser lay the active layers over it in their order, blending or adding each by its weight. A
// layer that is fading mixes its current animation with a previous one or with a frozen pose,
// which comes from the table below that all instances share. Code that changes bone states must
// invalidate the matrices afterwards, since readers trust the cache. Matrix products take the
// child first and keep the translation in row 3.
SBones* s_savedPoses[kSavedPoseCount] = {};
bool s_savedPoseUsed[kSavedPoseCount] = {};

// One object can serve many instances, because its methods receive the instance as an argument.
IDeformableModelPoser s_defaultPoser;

/// out = a then b as rotations: the Hamilton product b a.
CQuaternion hamiltonProduct(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion out;
  b.multiply(out, a);
  return out;
}

// Builds the parent-relative matrix by scaling rotation row r by scale component r. The scale thus
// acts along the bone's own axes before the rotation: (2, 1, 1) doubles the first row alone. The
// translation is written afterwards and stays unscaled.
void localMatrix(CXform& out, const SBoneState& state) {
  out.setRotationQuat(state.rotation);
  const float scale[3] = {state.scale.x, state.scale.y, state.scale.z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] *= scale[r];
    out.m[r][3] = 0.0f;
  }
  out.m[3][0] = state.translation.x;
  out.m[3][1] = state.translation.y;
  out.m[3][2] = state.translation.z;
  out.m[3][3] = 1.0f;
}

void restOrientation(CXform& out, const SBone& bone) {
  // Only the 3x3 part is copied below, so the identity supplies the zero translation and the last
  // column.
  out.setIdentity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = bone.orientation[r][c];
}

// Gives the root's movement from frame 0 up to the given frame as one matrix, which lets
// computeTagMatrix carry a tag into a common space and back.
void rootMotionTransform(CXform& out, const SAnimation& animation, float frame,
                         const CSkeleton& skeleton) {
  CVector translation(0.0f, 0.0f, 0.0f);
  CQuaternion rotation(1.0f, 0.0f, 0.0f, 0.0f);
  // Passing the record's own mirrored bit cancels its mirroring.
  animation.getRootMotion(0.0f, frame, translation, rotation,
                          (animation.flags & kAnimMirrored) != 0, nullptr, skeleton);
  CXform::fromQuaternion(out, rotation);
  out.m[3][0] = translation.x;
  out.m[3][1] = translation.y;
  out.m[3][2] = translation.z;
}

}  // namespace

// ------------------------------------------------------------ saved poses

SBones* allocSavedPose() {
  for (int32_t i = 0; i < kSavedPoseCount; ++i) {
    if (s_savedPoseUsed[i]) continue;
    // A pose is allocated the first time its slot is needed and then kept, so later uses of the
    // slot cost no allocation.
    if (s_savedPoses[i] == nullptr) {
      s_savedPoses[i] = new (std::nothrow) SBones;
      if (s_savedPoses[i] == nullptr) fatalError("allocSavedPose - Out of memory");
    }
    s_savedPoseUsed[i] = true;
    return s_savedPoses[i];
  }
  // A full table is an ordinary result, not an error. captureBlendPose checks the number in use
  // beforehand so that it doesn't receive this null.
  return nullptr;
}

// Gives the slot back without freeing its memory. Null is accepted, while a pointer from elsewhere
// is fatal. The caller must drop its pointer, because the next allocation can hand out the same
// pose.
void freeSavedPose(SBones* pose) {
  if (pose == nullptr) return;
  for (int32_t i = 0; i < kSavedPoseCount; ++i)
    if (s_savedPoses[i] == pose) {
      s_savedPoseUsed[i] = false;
      return;
    }
  fatalError("freeSavedPose - pose not from the saved-pose table");
}

int32_t getSavedPosesInUse() {
  int32_t used = 0;
  for (bool u : s_savedPoseUsed) used += u ? 1 : 0;
  return used;
}

// Shapes a linear fade into sin squared of b * pi / 2, which is flat at both ends: 0.25 becomes
// about 0.146, 0.5 stays 0.5 and 1 stays 1. Without the flag b passes through unchanged, and it is
// not clamped.
float easedBlendFactor(float b, uint32_t flags) {
  if ((flags & kAnimEasedBlend) == 0) return b;
  const float s = std::sin(b * 1.57079632679f);
  return s * s;
}

IDeformableModelPoser& getDefaultPoser() { return s_defaultPoser; }

// ------------------------------------------------------------------ poser

void IDeformableModelPoser::getPoseFrame(CDeformableModelInstance& instance, const SPoseSample& sample) {
  // This must go to modelPoseFrame. The instance's own getPoseFrame calls the poser, so using it
  // here would recurse without end.
  instance.modelPoseFrame(sample);
}

void IDeformableModelPoser::poseLayer(CDeformableModelInstance& instance, int32_t index) {
  const SAnimLayer& layer = instance.getLayer(index);
  const int32_t boneCount = instance.getBoneCount();
  SBoneState* pose = beginScratchPose(boneCount);
  // At weight 0 the scratch pose may not have been written at all. Both calls below return early
  // for such a weight, so it is not read.
  const float weight = computeLayerPose(instance, pose, index);
  if (layer.kind == kLayerAdditive)
    instance.applyAdditive(pose, weight, &layer.boneSet);
  else
    instance.blendIntoBones(pose, weight, &layer.boneSet);
  endScratchPose(pose, boneCount);
}

// Writes the layer's mixed pose into pose and returns how strongly it applies. The fade factor w
// is the share of the outgoing source: with w = 0.25, a layer weight of 1 and a previous weight of
// 0.5, the result is 0.75 + 0.125 = 0.875. A layer without a current animation ends up with the
// outgoing share alone, so it fades out.
float IDeformableModelPoser::computeLayerPose(CDeformableModelInstance& instance, SBoneState* pose,
                                              int32_t index) {
  const SAnimLayer& layer = instance.getLayer(index);
  const float b = layer.blendFactor;
  // Animation indices below 1 mean that the layer plays nothing. With no fade left either, pose
  // stays untouched.
  if (layer.animation < 1 && b <= 0.0f) return 0.0f;
  const float w = easedBlendFactor(b, layer.flags);
  const bool additive = layer.kind == kLayerAdditive;
  float weight = 0.0f;
  if (layer.animation >= 1) {
    if (additive) {
      // A negative second animation makes the layer its own reference, so the delta is the change
      // between two frames of the same animation.
      const int32_t reference = layer.secondAnimation < 0 ? layer.animation : layer.secondAnimation;
      instance.sampleAdditive(pose, reference, layer.secondFrame, layer.animation, layer.frame,
                              &layer.boneSet, layer.mirror != 0, layer.mirror != 0, &layer.variables);
    } else {
      SPoseSample sample;
      sample.animation = layer.animation;
      sample.frame = layer.frame;
      sample.mirror = layer.mirror;
      sample.boneSet = &layer.boneSet;
      sample.output = pose;
      sample.layer = index;
      sample.variables = &layer.variables;
      instance.getPoseFrame(sample);
    }
    weight = (1.0f - w) * layer.weight;
  }
  if (b > 0.001f) {
    // A frozen pose takes precedence over the previous animation, whose fields are then ignored.
    if (layer.savedPose != nullptr) {
      // A weight of 0 means that pose holds no current animation that counts, perhaps nothing at
      // all, so the outgoing pose replaces it instead of being blended in.
      if (weight <= 0.0f)
        instance.copyPose(pose, layer.savedPose->bones, &layer.boneSet);
      else
        instance.blendPose(pose, layer.savedPose->bones, w, &layer.boneSet);
      weight += layer.previousWeight * w;
    } else if (layer.previousAnimation >= 1) {
      const bool mirror = layer.previousMirror != 0;
      if (additive) {
        const int32_t reference =
            layer.previousSecondAnimation < 0 ? layer.previousAnimation : layer.previousSecondAnimation;
        if (weight <= 0.0f) {
          instance.sampleAdditive(pose, reference, layer.previousSecondFrame, layer.previousAnimation,
                                  layer.previousFrame, &layer.boneSet, mirror, mirror,
                                  &layer.previousVariables);
        } else {
          const int32_t boneCount = instance.getBoneCount();
          // The outgoing delta needs a pose of its own, since pose already holds the current delta
          // that it is blended into.
          SBoneState* delta = beginScratchPose(boneCount);
          instance.sampleAdditive(delta, reference, layer.previousSecondFrame, layer.previousAnimation,
                                  layer.previousFrame, &layer.boneSet, mirror, mirror,
                                  &layer.previousVariables);
          instance.blendPose(pose, delta, w, &layer.boneSet);
          endScratchPose(delta, boneCount);
        }
      } else {
        SPoseSample sample;
        sample.animation = layer.previousAnimation;
        sample.frame = layer.previousFrame;
        sample.mirror = layer.previousMirror;
        sample.boneSet = &layer.boneSet;
        sample.output = pose;
        sample.layer = index;
        sample.variables = &layer.previousVariables;
        // The same rule as for the saved pose: sample straight into pose when nothing in it
        // counts, blend otherwise.
        if (weight <= 0.0f)
          instance.getPoseFrame(sample);
        else
          instance.blendSamplePose(sample, w);
      }
      weight += layer.previousWeight * w;
    }
  }
  // Snapping near the ends absorbs rounding in the sums above and lets callers skip or copy
  // instead of blending. It also limits sums over 1 to 1.
  if (weight < 0.001f) return 0.0f;
  if (weight > 0.999f) return 1.0f;
  return weight;
}

// ---------------------------------------------------------------- posing

const CBoneSet& CDeformableModelInstance::resolveSet(const CBoneSet* boneSet) const {
  // Null stands for the whole skeleton throughout the posing methods.
  return boneSet != nullptr ? *boneSet : getSkeletonPtr()->getAllBones();
}

// Fills the unset fields in a copy before calling the poser, so a poser receives a complete
// sample. Matrices are not invalidated here; samplePose does that for callers that write into the
// bones.
void CDeformableModelInstance::getPoseFrame(const SPoseSample& sample) {
  SPoseSample filled = sample;
  if (filled.variables == nullptr) filled.variables = &m_variables;
  if (filled.boneSet == nullptr) filled.boneSet = &getSkeletonPtr()->getAllBones();
  if (filled.output == nullptr) filled.output = m_boneStates;
  m_poser->getPoseFrame(*this, filled);
}

void CDeformableModelInstance::samplePose(const SPoseSample& sample) {
  SPoseSample filled = sample;
  // Decided from the caller's sample, as both null and the bone array itself mean the live bones.
  const bool intoBones = filled.output == nullptr || filled.output == m_boneStates;
  filled.output = intoBones ? m_boneStates : filled.output;
  getPoseFrame(filled);
  // Comes after the sampling and covers the same bone set, where null means all bones.
  if (intoBones) invalidateBones(filled.boneSet);
}

void CDeformableModelInstance::modelPoseFrame(const SPoseSample& sample) {
  if (m_model == nullptr) fatalError("CDeformableModelInstance::modelPoseFrame - no model");
  // The defaults are filled again because sampleAdditive comes here directly, without passing
  // through getPoseFrame.
  SPoseSample filled = sample;
  if (filled.variables == nullptr) filled.variables = &m_variables;
  if (filled.boneSet == nullptr) filled.boneSet = &getSkeletonPtr()->getAllBones();
  if (filled.output == nullptr) filled.output = m_boneStates;
  m_model->getPoseFrame(filled);
}

void CDeformableModelInstance::updateBones() {
  if (m_model == nullptr || m_boneStates == nullptr) return;
  const CSkeleton& skeleton = *getSkeletonPtr();
  SPoseCommandBuffer buffer;
  // The buffer must be in place and filled in before recording is switched on, as the recorded
  // operations find it through this pointer.
  setPoseCommandBuffer(&buffer);
  buffer.reset();
  buffer.boneCount = m_boneCount;
  buffer.boneOffsets = m_model->getBoneOffsets();
  buffer.target = m_boneStates;
  buffer.allBones = skeleton.getAllBones();
  setPoseRecording(true);
  // The first command sets every bone to rest, so bones that no layer touches have a defined state
  // and partial weights blend towards the rest pose.
  resetBonesToDefault(nullptr);
  for (int32_t i = 0; i < m_layerCount; ++i) {
    const int32_t index = m_layerOrder[i];
    if (isLayerActive(index)) m_poser->poseLayer(*this, index);
  }
  // Recording ends before the list runs, so that pose operations take effect at once again.
  setPoseRecording(false);
  executePoseCommands(&buffer);
  // Set by hand, because invalidateBones does nothing while recording and so none of the layers
  // has marked the matrices.
  m_matrixState = -1;
  m_boundsDirty = true;
  // The buffer is local, so the pointer to it must be cleared before this method returns.
  setPoseCommandBuffer(nullptr);
}

void CDeformableModelInstance::resetBonesToDefault(const CBoneSet* boneSet) {
  const CBoneSet& set = resolveSet(boneSet);
  // While recording, the work and the choice of bones go into the command list, and the
  // invalidation is left to updateBones.
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordCommand(kPoseRest, m_boneStates, &set, nullptr, nullptr, 0.0f);
    return;
  }
  const CVector* offsets = m_model != nullptr ? m_model->getBoneOffsets() : nullptr;
  // Blocks are inclusive ranges of bone indices. The extra limit keeps a set that reaches further
  // than this instance's bones inside the array.
  for (int32_t b = 0; b < set.blockCount; ++b)
    for (int32_t i = set.blocks[b].first; i <= set.blocks[b].last && i < m_boneCount; ++i) {
      // The order matters: the model's offset replaces the translation that setRest leaves.
      m_boneStates[i].setRest();
      if (offsets != nullptr) m_boneStates[i].translation = offsets[i];
    }
  invalidateBones(&set);
}

void CDeformableModelInstance::resetBonesToDefault(int32_t firstBone) {
  // Zero counts as the whole skeleton here, unlike in copyPoseToBones, where only negative values
  // do.
  if (firstBone <= 0) {
    resetBonesToDefault(static_cast<const CBoneSet*>(nullptr));
    return;
  }
  CBoneSet set;
  set.init(getSkeletonPtr(), firstBone);
  resetBonesToDefault(&set);
}

void CDeformableModelInstance::copyPose(SBoneState* destination, const SBoneState* source,
                                        const CBoneSet* boneSet) {
  const CBoneSet& set = resolveSet(boneSet);
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordCommand(kPoseCopy, destination, &set, source, nullptr, 0.0f);
    return;
  }
  // One block copy serves the full skeleton. For a smaller set, the bones outside it keep what
  // destination held before.
  if (set.isAllBones()) {
    std::memcpy(destination, source, sizeof(SBoneState) * size_t(m_boneCount));
    return;
  }
  for (int32_t b = 0; b < set.blockCount; ++b)
    for (int32_t i = set.blocks[b].first; i <= set.blocks[b].last && i < m_boneCount; ++i)
      destination[i] = source[i];
}

// Moves destination towards source by weight. Up to 0.001 it leaves destination alone, and above
// 0.999 it copies, which skips the blending arithmetic and reaches the source exactly.
void CDeformableModelInstance::blendPose(SBoneState* destination, const SBoneState* source, float weight,
                                         const CBoneSet* boneSet) {
  if (weight <= 0.001f) return;
  if (weight > 0.999f) {
    copyPose(destination, source, boneSet);
    return;
  }
  blendPoses(destination, source, weight, &resolveSet(boneSet));
}

void CDeformableModelInstance::addWeightedPose(SBoneState* destination, const SBoneState* base,
                                               const SBoneState* delta, float weight,
                                               const CBoneSet* boneSet) {
  // The absolute value lets negative weights through, which take a delta away. Even when the delta
  // is negligible, destination must still receive the base pose unless the two are the same array.
  if (std::fabs(weight) <= 0.001f) {
    if (destination != base) copyPose(destination, base, boneSet);
    return;
  }
  ::applyAdditive(destination, base, delta, weight, &resolveSet(boneSet));
}

// Computes the difference between two samples, reference and animated, for later adding on top of
// another pose. Both are sampled through modelPoseFrame, so a custom poser's getPoseFrame has no
// part in them. Null variables fall back to the instance's own.
void CDeformableModelInstance::sampleAdditive(SBoneState* destination, int32_t referenceAnimation,
                                              float referenceFrame, int32_t animation, float frame,
                                              const CBoneSet* boneSet, bool referenceMirror, bool mirror,
                                              const SAnimVariables* variables) {
  const CBoneSet& set = resolveSet(boneSet);
  SBoneState* reference = beginScratchPose(m_boneCount);
  SBoneState* animated = beginScratchPose(m_boneCount);
  SPoseSample sample;
  sample.boneSet = &set;
  sample.variables = variables;
  sample.animation = referenceAnimation;
  sample.frame = referenceFrame;
  sample.mirror = referenceMirror ? 1 : 0;
  sample.output = reference;
  modelPoseFrame(sample);
  // The same sample is reused: bone set and variables stay, and the fields that differ are
  // overwritten.
  sample.animation = animation;
  sample.frame = frame;
  sample.mirror = mirror ? 1 : 0;
  sample.output = animated;
  modelPoseFrame(sample);
  poseDifference(destination, reference, animated, &set);
  // Scratch poses are ended in the reverse order of their start, so their use stays nested.
  endScratchPose(animated, m_boneCount);
  endScratchPose(reference, m_boneCount);
}

// Samples an animation and blends it into the sample's output. It doesn't invalidate matrices, so
// a caller that lets it write into the live bones has to do so.
void CDeformableModelInstance::blendSamplePose(const SPoseSample& sample, float weight) {
  if (weight <= 0.001f) return;
  SPoseSample filled = sample;
  if (filled.output == nullptr) filled.output = m_boneStates;
  if (weight > 0.999f) {
    getPoseFrame(filled);
    return;
  }
  SBoneState* scratch = beginScratchPose(m_boneCount);
  // Remembered here because the sample's output is about to be redirected to the scratch pose, and
  // the result belongs in the original one.
  SBoneState* output = filled.output;
  filled.output = scratch;
  getPoseFrame(filled);
  blendPose(output, scratch, weight, filled.boneSet);
  endScratchPose(scratch, m_boneCount);
}

void CDeformableModelInstance::blendIntoBones(const SBoneState* pose, float weight, const CBoneSet* boneSet) {
  // Written as a negated comparison so that a NaN weight is turned away too.
  if (!(weight > 0.001f)) return;
  blendPose(m_boneStates, pose, weight, boneSet);
  invalidateBones(boneSet);
}

void CDeformableModelInstance::applyAdditive(const SBoneState* pose, float weight, const CBoneSet* boneSet) {
  if (!(std::fabs(weight) > 0.001f)) return;
  // The bones are both base and destination, so the delta is added in place.
  addWeightedPose(m_boneStates, m_boneStates, pose, weight, boneSet);
  invalidateBones(boneSet);
}

// Freezes what the layer shows at this moment into a saved pose, so that a fade can start from it.
// Mode 2 does nothing, mode 0 acts only while a fade is running, and other modes act regardless.
void CDeformableModelInstance::captureBlendPose(int32_t index, int32_t mode) {
  SAnimLayer& layer = m_layers[index];
  if (mode == 2) return;
  if (mode == 0 && !(layer.blendFactor > 0.0f)) return;
  // A layer that already owns a saved pose reuses it, so a full table stops just those that would
  // need a new slot.
  if (layer.savedPose == nullptr && getSavedPosesInUse() >= kSavedPoseCount) return;
  // The mix goes to scratch first because computeLayerPose may read the layer's existing saved
  // pose, which is overwritten below.
  SBoneState* scratch = beginScratchPose(m_boneCount);
  const float weight = m_poser->computeLayerPose(*this, scratch, index);
  if (weight > 0.0f) {
    if (layer.savedPose == nullptr) layer.savedPose = allocSavedPose();
    copyPose(layer.savedPose->bones, scratch, &layer.boneSet);
    // The combined weight of current and outgoing source is kept with the frozen pose, so a layer
    // caught in mid-fade records the strength it had.
    layer.weight = weight;
  }
  endScratchPose(scratch, m_boneCount);
}

// ---------------------------------------------------- bones and matrices

int32_t CDeformableModelInstance::getBoneParent(int32_t bone) const {
  return getSkeletonPtr()->getBone(bone).parent;
}

// Copies the parent-relative states; out must have room for as many states as the instance has
// bones.
void CDeformableModelInstance::getBoneStates(SBoneState* out) {
  std::memcpy(out, m_boneStates, sizeof(SBoneState) * size_t(m_boneCount));
}

// Descendants have to be marked with the bone, since their matrices are products that contain its
// matrix.
void CDeformableModelInstance::invalidateSubtree(int32_t bone) {
  CBoneSet set;
  set.init(getSkeletonPtr(), bone);
  invalidateBones(&set);
}

// Like the two setters below, this writes the parent-relative state directly. The value lasts
// until the next updateBones, which starts again from the rest pose. The bone index is not
// checked.
void CDeformableModelInstance::setBoneScale(int32_t bone, const CVector& scale) {
  m_boneStates[bone].scale = scale;
  invalidateSubtree(bone);
}

void CDeformableModelInstance::setBoneRotation(int32_t bone, const CQuaternion& rotation) {
  m_boneStates[bone].rotation = rotation;
  invalidateSubtree(bone);
}

void CDeformableModelInstance::setBonePosition(int32_t bone, const CVector& position) {
  m_boneStates[bone].translation = position;
  invalidateSubtree(bone);
}

// Takes a point in model space and brings it into the parent's space, where translations are
// stored. With an unrotated, unscaled parent at (0, 3, 0), the point (0, 6, 0) is stored as (0, 3,
// 0). A root bone has no parent, so the point is stored as it is.
void CDeformableModelInstance::setBoneModelPosition(int32_t bone, const CVector& point) {
  const int32_t parent = getBoneParent(bone);
  CVector local = point;
  if (parent >= 0) {
    CXform inverse;
    CXform::inverse(inverse, getBoneMatrix(parent));
    CXform::transformPoint(local, point, inverse);
  }
  m_boneStates[bone].translation = local;
  invalidateSubtree(bone);
}

void CDeformableModelInstance::setBoneModelRotation(int32_t bone, const CQuaternion& rotation) {
  const int32_t parent = getBoneParent(bone);
  CQuaternion local = rotation;
  if (parent >= 0) {
    CQuaternion parentRotation = getBoneModelRotation(parent);
    // Negating w alone gives the negative of the conjugate. For a unit quaternion that stands for
    // the inverse rotation, since q and -q turn alike.
    parentRotation.w = -parentRotation.w;
    local = hamiltonProduct(rotation, parentRotation);
  }
  m_boneStates[bone].rotation = local;
  invalidateSubtree(bone);
}

// Accepts a rotation that includes the bone's rest orientation, takes that orientation out and
// passes the remainder on as a quaternion, by way of Euler angles.
void CDeformableModelInstance::setBoneModelMatrix(int32_t bone, const CMatrix& rotation) {
  const SBone& b = getSkeletonPtr()->getBone(bone);
  CMatrix transposed, restInverse, product;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The argument is read transposed, to match the row layout of CXform. The rest orientation
      // is transposed as well, which inverts it as long as it is a pure rotation.
      transposed.m[r][c] = rotation.m[c][r];
      restInverse.m[r][c] = b.orientation[c][r];
    }
  multiplyMatrix3(product, restInverse, transposed);
  CXform x;
  x.setIdentity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) x.m[r][c] = product.m[r][c];
  CEulerAngles angles;
  x.getEulerAngles(angles);
  CQuaternion q;
  CQuaternion::fromEulerAngles(q, angles);
  setBoneModelRotation(bone, q);
}

void CDeformableModelInstance::copyPoseToBones(const SBoneState* pose, const CBoneSet* boneSet) {
  copyPose(m_boneStates, pose, boneSet);
  invalidateBones(boneSet);
}

void CDeformableModelInstance::copyPoseToBones(const SBoneState* pose, int32_t rootBone) {
  // Only a negative index selects the whole skeleton; 0 builds the set that starts at bone 0.
  if (rootBone < 0) {
    copyPoseToBones(pose, static_cast<const CBoneSet*>(nullptr));
    return;
  }
  CBoneSet set;
  set.init(getSkeletonPtr(), rootBone);
  copyPoseToBones(pose, &set);
}

void CDeformableModelInstance::blendIntoBones(const SBoneState* pose, float weight) {
  blendIntoBones(pose, weight, nullptr);
}

void CDeformableModelInstance::invalidateBones(const CBoneSet* boneSet) {
  // While recording, updateBones marks everything itself at the end. When all matrices are already
  // dirty, there is nothing to add.
  if (isPoseRecording() || m_matrixState == -1) return;
  // Marking single bones is limited to sets of one block, the form a subtree takes. The block must
  // include the descendants of its bones, because computeBoneMatrix returns an unmarked matrix
  // without looking at its parents. Null, full and multi-block sets make everything dirty.
  if (boneSet != nullptr && boneSet->blockCount == 1 && !boneSet->isAllBones()) {
    const int32_t last = std::min<int32_t>(boneSet->blocks[0].last, m_boneCount - 1);
    for (int32_t i = boneSet->blocks[0].first; i <= last; ++i) m_boneDirty[i] = 1;
    m_matrixState = 0;
  } else {
    m_matrixState = -1;
  }
  m_boundsDirty = true;
}

// Brings the whole skeleton up to date in one pass, even if just a few bones are dirty, and marks
// it clean so that getBoneMatrix becomes a plain lookup.
void CDeformableModelInstance::updateBoneMatrices() {
  if (m_matrixState == 1 || m_boneStates == nullptr) return;
  getSkeletonPtr()->computeModelTransforms(m_boneStates, m_boneMatrices);
  std::memset(m_boneDirty, 0, sizeof m_boneDirty);
  m_matrixState = 1;
}

const CXform& CDeformableModelInstance::computeBoneMatrix(int32_t bone) {
  // A clean bone ends the climb towards the root. This is correct because marking a bone also
  // marks its descendants, so a clean bone has clean ancestors.
  if (m_boneDirty[bone] == 0) return m_boneMatrices[bone];
  const int32_t parent = m_skeleton->getBone(bone).parent;
  CXform local;
  localMatrix(local, m_boneStates[bone]);
  if (parent >= 0) {
    // The recursive call brings the parent up to date before the product uses it. Local comes
    // first, so a point goes through the bone's own transform and then the parent's.
    CXform::concatenate(m_boneMatrices[bone], local, computeBoneMatrix(parent));
    // The last column is set to exactly 0, 0, 0, 1, so the matrix stays affine for the bones below
    // it.
    m_boneMatrices[bone].m[0][3] = m_boneMatrices[bone].m[1][3] = m_boneMatrices[bone].m[2][3] = 0.0f;
    m_boneMatrices[bone].m[3][3] = 1.0f;
  } else {
    m_boneMatrices[bone] = local;
  }
  // Only the bone's own mark is cleared. The overall state stays partly dirty, as other branches
  // may still wait.
  m_boneDirty[bone] = 0;
  return m_boneMatrices[bone];
}

// Returns a reference into the cached array, so its contents change when the bone is recomputed;
// copy it to keep a pose. An index outside the skeleton is fatal.
const CXform& CDeformableModelInstance::getBoneMatrix(int32_t bone) {
  if (bone < 0 || bone >= m_boneCount)
    fatalError("CDeformableModelInstance::getBoneMatrix - bogus bone %d (%d bones)", bone, m_boneCount);
  if (m_matrixState == 1) return m_boneMatrices[bone];
  // The all-dirty state doesn't touch the per-bone bytes, so they are set here before
  // computeBoneMatrix relies on them.
  if (m_matrixState == -1) {
    std::memset(m_boneDirty, 1, size_t(m_boneCount));
    m_matrixState = 0;
  }
  // computeBoneMatrix reads m_skeleton directly, so the accessor runs once here before the
  // recursion, and its result is not needed.
  getSkeletonPtr();
  return computeBoneMatrix(bone);
}

CVector CDeformableModelInstance::getBonePosition(int32_t bone) { return getBoneMatrix(bone).getRow(3); }

// Puts the rest orientation in front of the bone's matrix; setBoneModelMatrix takes the same
// orientation out again.
void CDeformableModelInstance::getBoneSkinMatrix(int32_t bone, CXform& out) {
  CXform rest;
  restOrientation(rest, getSkeletonPtr()->getBone(bone));
  CXform::concatenate(out, rest, getBoneMatrix(bone));
}

// Climbs to the root combining rotations alone. It uses neither the matrix cache nor the scales,
// so it works whatever the dirty state is.
CQuaternion CDeformableModelInstance::getBoneModelRotation(int32_t bone) const {
  const int32_t parent = getBoneParent(bone);
  if (parent < 0) return m_boneStates[bone].rotation;
  return hamiltonProduct(getBoneModelRotation(parent), m_boneStates[bone].rotation);
}

// ------------------------------------------------------------------- tags

bool CDeformableModelInstance::computeTagMatrix(const char* name, CXform& matrix, int32_t animationIndex,
                                                float t, bool mirror) {
  const CSkeleton& skeleton = *getSkeletonPtr();
  // An index of -1 or one past the table means no animated tag, which getTagMatrix treats as a
  // reason to try the next source.
  if (animationIndex < 0 || animationIndex >= skeleton.getAnimationCount()) return false;
  const SAnimation& animation = skeleton.getAnimation(animationIndex);
  if (animation.blend != nullptr) return false;  // blend records carry no animated tags
  const CSkeletalAnimationFile* file = animation.file;
  if (file == nullptr) return false;
  const int32_t track = file->findTagTrack(name);
  if (track < 0) return false;
  // The two mirror flags cancel out: a mirrored record played mirrored gives the tag as it was
  // stored.
  const bool m = ((animation.flags & kAnimMirrored) != 0) != mirror;
  const bool reversed = (animation.flags & kAnimReversed) != 0;
  const float last = float(animation.frameCount - 1);
  // Reversed records count from the end: with 31 frames, frame 10 reads key 20.
  auto frameOf = [&](float frame) { return reversed ? last - frame : frame; };
  const SAnimTagTrack& tag = file->getTagTracks()[track];

  if (tag.parentHash != 0) {
    int32_t bone = skeleton.findBoneByHash(tag.parentHash);
    if (bone < 0) return false;
    // A mirrored tag moves to the bone's partner on the other side; a bone without a partner keeps
    // it.
    if (m && skeleton.getBone(bone).mirror >= 0) bone = skeleton.getBone(bone).mirror;
    CXform local;
    file->sampleTag(track, local, frameOf(t), m);
    // The bone's matrix comes from the instance's present pose, not from this animation at frame
    // t, so the tag follows blended and hand-set bones.
    CXform::concatenate(matrix, local, getBoneMatrix(bone));
    return true;
  }
  // This path needs at least two keys for both the root's rotation and the tag's translation, and
  // a frame that lies between keys. Otherwise the direct sample at the end is used.
  if (file->getRootRotation().count >= 2 && tag.translation.count >= 2 && t != std::floor(t)) {
    // Between two keys a root-relative tag follows the root's motion: each
    // neighbouring key is carried by the root motion up to its own frame,
    // the two are interpolated, and the root motion up to t is taken off.
    const float a = std::floor(t);
    const float c = std::ceil(t);
    CXform ta, tc, ra, rc, rt, atA, atC, between, inverse;
    file->sampleTag(track, ta, frameOf(a), m);
    file->sampleTag(track, tc, frameOf(c), m);
    rootMotionTransform(ra, animation, a, skeleton);
    rootMotionTransform(rc, animation, c, skeleton);
    rootMotionTransform(rt, animation, t, skeleton);
    CXform::concatenate(atA, ta, ra);
    CXform::concatenate(atC, tc, rc);
    // For t = 4.25 the neighbours are frames 4 and 5 and the factor is 0.25. Both have been
    // carried by their root motion, so they share one space here.
    CXform::interpolate(between, atA, atC, t - a);
    CXform::inverse(inverse, rt);
    CXform::concatenate(matrix, between, inverse);
    return true;
  }
  file->sampleTag(track, matrix, frameOf(t), m);
  return true;
}

// Finds a tag from layer 0's current animation, its outgoing animation and the model's fixed tag,
// mixing those that have it. Other layers are not consulted. The result is false, with matrix
// unchanged, if no source applies.
bool CDeformableModelInstance::getTagMatrix(const char* name, CXform& matrix, float* outWeight) {
  float share = 0.0f;
  CXform animated;
  if (m_model != nullptr && m_layerCount > 0) {
    const SAnimLayer& layer = m_layers[0];
    const float w = easedBlendFactor(layer.blendFactor, layer.flags);
    if (computeTagMatrix(name, animated, layer.animation, layer.frame, layer.mirror != 0)) {
      // The current animation holds what the fade leaves: with w = 0.25 its share is 0.75.
      share = 1.0f - w;
      if (share > 0.999f) {
        matrix = animated;
        if (outWeight != nullptr) *outWeight = 1.0f;
        return true;
      }
    }
    CXform previous;
    if (w > 0.0f &&
        computeTagMatrix(name, previous, layer.previousAnimation, layer.previousFrame, layer.previousMirror != 0)) {
      if (share > 0.0f) {
        // With the tag in both animations the two shares add up to 1, so the fixed tag isn't
        // needed.
        CXform::interpolate(matrix, animated, previous, w);
        if (outWeight != nullptr) *outWeight = 1.0f;
        return true;
      }
      // Only the outgoing animation contributes, so it stands in as the animated matrix with its
      // own share w.
      animated = previous;
      share = w;
    }
  }
  const int32_t tag = m_model != nullptr ? m_model->findTag(name) : -1;
  if (tag >= 0) {
    const SModelTag& modelTag = m_model->getTag(tag);
    CXform fixed = modelTag.transform;
    // A tag with bone -1 is already in model space and is used as it stands.
    if (modelTag.bone >= 0) CXform::concatenate(fixed, modelTag.transform, getBoneMatrix(modelTag.bone));
    // The fixed tag fills the share that the animations leave: at 0.75 the result lies three
    // quarters of the way from fixed to animated.
    if (share > 0.0f)
      CXform::interpolate(matrix, fixed, animated, share);
    else
      matrix = fixed;
    if (outWeight != nullptr) *outWeight = 1.0f;
    return true;
  }
  // Without a fixed tag there is nothing to blend with, so the animated matrix is returned whole
  // and its share goes to outWeight for the caller to apply.
  if (share > 0.0f) matrix = animated;
  if (outWeight != nullptr) *outWeight = share;
  return share > 0.0f;
}
