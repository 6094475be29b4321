#pragma once

// The posing interface and the saved poses of skinned model instances.
//
// An instance turns its animation layers into bone states through its
// owner's IDeformableModelPoser: the instance asks the poser to sample and
// to pose each layer, and an owner class may replace any of these steps.
// Every pose operation either runs at once or, inside
// CDeformableModelInstance::updateBones, is recorded into the calling
// thread's pose command buffer and runs with the others at the end.
//
// Saved poses are full 256-bone poses from one shared table of ten blocks; a
// layer holds at most one while it blends out a frozen pose.
//
// Main thread only.

#include <cstdint>

#include "anim/anim_file.h"
#include "anim/skeleton.h"

class CDeformableModelInstance;
struct SAnimEvent;
struct SAnimLayer;
struct SAnimRequest;

/// One saved pose: the bone states of a whole skeleton.
struct SBones {
  SBoneState bones[kMaxBones];
};

/// The shared saved-pose table.
constexpr int32_t kSavedPoseCount = 10;
/// A free block, or null when all ten are in use.
SBones* allocSavedPose();
/// Returns a block to the table; null is ignored.
void freeSavedPose(SBones* pose);
/// Blocks in use (for tests and reports).
int32_t getSavedPosesInUse();

/// The posing interface of an instance's owner. The base class is a complete
/// poser: owners derive from it and replace only what they shape.
class IDeformableModelPoser {
 public:
  IDeformableModelPoser() = default;
  IDeformableModelPoser(const IDeformableModelPoser&) = delete;
  IDeformableModelPoser& operator=(const IDeformableModelPoser&) = delete;
  virtual ~IDeformableModelPoser() = default;

  /// Samples a pose; the base asks the instance's model (bone offsets added).
  virtual void getPoseFrame(CDeformableModelInstance& instance, const SPoseSample& sample);
  /// Evaluates one layer into the instance's bones: a scratch pose, the
  /// layer's weight from computeLayerPose, then blended (full layers) or
  /// added (additive layers) over the layer's bone set.
  virtual void poseLayer(CDeformableModelInstance& instance, int32_t layer);
  /// Writes the layer's pose into `pose` and returns its weight: 0 below
  /// 0.001, 1 above 0.999, else as computed.
  virtual float computeLayerPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer);
  /// Called by the advance for each event reached; nothing in the base.
  virtual void onAnimationEvent(const SAnimEvent& event) { (void)event; }
  /// Called with the request built for a chained animation, which the owner
  /// may change before it starts; nothing in the base.
  virtual void onAnimationChain(SAnimRequest& request) { (void)request; }
};

/// The eased share of a blend factor b: sin^2(b pi / 2) with the eased-blend
/// flag (16) set, else b itself.
float easedBlendFactor(float b, uint32_t flags);

/// The poser of instances whose owner sets none.
IDeformableModelPoser& getDefaultPoser();
