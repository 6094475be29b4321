#pragma once

// A skinned model stand-in for tests and benchmarks: a skeleton given bone by
// bone (name, parent, default translation) and static animations (one bone
// state per bone), posed and evaluated the way the skinned model does it:
// default pose = identity rotation, unit scale, the bone's bind translation;
// a bone's matrix = its local matrix . its parent's matrix (row vectors).
//
// spineFixture() is the skeleton the soft-body and bone-spring tests work
// out by hand:
//   0 "Bip01"        root, (0, 3, 0)      model (0, 3, 0)
//   1 "Bip01 Spine"  of 0, (0, 1, 0)      model (0, 4, 0)
//   2 "Bip01 Spine1" of 1, (0, 1, 0)      model (0, 5, 0)
//   3 "Bip01 Head"   of 2, (0, 1, 0)      model (0, 6, 0)
//   4 "Bip01 Tail"   of 1, (0, 0, -1)     model (0, 4, -1)   (the branch)
//   5 "Bip01 Tail1"  of 4, (0, 0, -1)     model (0, 4, -2)
// with animations "idle" (the default pose) and "hair_pose" (bone 4 turned
// +90 degrees about x, so the tail points up: bone 5 at (0, 5, -1)).

#include <string>
#include <vector>

#include "anim/skinned_model_access.h"

class CFixtureModel : public IDeformableModelAccess {
 public:
  struct SFixtureBone {
    std::string name;
    int32_t parent;
    CVector translation;
  };
  struct SFixtureAnimation {
    std::string name;
    std::vector<SBoneState> pose;  ///< one state per bone
  };

  CFixtureModel(const std::vector<SFixtureBone>& bones, const char* modelFileName);

  static CFixtureModel* spineFixture();
  /// A straight chain of n bones along -z from (0, 3, 0), one foot apart,
  /// named "Bone0" ... (for benchmarks).
  static CFixtureModel* chainFixture(int32_t n);

  /// Adds an animation whose pose is the default pose with the listed bones
  /// turned; the index.
  int32_t addAnimation(const char* name, const std::vector<std::pair<int32_t, CQuaternion>>& turns);

  int32_t getBoneCount() const override { return static_cast<int32_t>(m_bones.size()); }
  const char* getBoneName(int32_t bone) const override { return m_bones[bone].name.c_str(); }
  int32_t getBoneParent(int32_t bone) const override { return m_bones[bone].parent; }
  int32_t getBoneFirstChild(int32_t bone) const override;
  const CMatrix& getBoneRestRotation(int32_t bone) const override { return m_restRotation; }
  const SBoneState& getBoneBindRecord(int32_t bone) const override { return m_bind[bone]; }
  int32_t findBone(const char* name, char* errorBuffer) const override;
  int32_t findAnimation(const char* name, char* errorBuffer) const override;
  int32_t getAncestorDistance(int32_t bone, int32_t ancestor) const override;

  const CXform& getBoneMatrix(int32_t bone) override;
  CVector getBonePosition(int32_t bone) override;
  void setBoneModelPosition(int32_t bone, const CVector& position) override;
  void setBoneModelRotation(int32_t bone, const CQuaternion& rotation) override;
  void setBoneModelMatrix(int32_t bone, const CMatrix& rotation) override;
  void setBoneRotation(int32_t bone, const CQuaternion& rotation) override;
  void setBonePosition(int32_t bone, const CVector& position) override;
  void getBoneStates(SBoneState* out) override;
  void copyPoseToBones(const SBoneState* pose, int32_t rootBone) override;
  void blendIntoBones(const SBoneState* pose, float weight) override;
  void samplePose(const SPoseSample& sample) override;
  void resetBonesToDefault(int32_t firstBone) override;
  void updateBones() override;
  void playAnimation(int32_t animation, float startFrame, float blendTime, int32_t layer) override;
  const char* getModelFileName() const override { return m_fileName.c_str(); }

  /// True when bone lies in root's subtree (root itself included).
  bool inSubtree(int32_t bone, int32_t root) const { return getAncestorDistance(bone, root) >= 0; }

  std::vector<SBoneState> states;
  int32_t playing = -1;  ///< animation of the last playAnimation
  float playFrame = 0.0f;
  int32_t playCount = 0;
  int32_t updateCount = 0;

 private:
  void computeMatrix(int32_t bone);
  void touch(int32_t bone);
  void touchAll();

  std::vector<SFixtureBone> m_bones;
  std::vector<SBoneState> m_bind;
  std::vector<SFixtureAnimation> m_animations;
  std::vector<CXform> m_matrices;
  std::vector<uint8_t> m_dirty;  ///< per bone: its matrix is out of date
  std::vector<int32_t> m_lastDescendant;  ///< end of each bone's subtree (depth-first order)
  CMatrix m_restRotation;
  std::string m_fileName;
};
