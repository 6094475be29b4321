/*
 * Keeps a small skeleton in memory and evaluates it lazily. Each bone has a local state, and each
 * edit of a state marks the matrices that depend on it as out of date; getBoneMatrix then rebuilds
 * just the ones it needs, parents first. Setters that take model-space values turn them into local
 * ones through the parent's matrix. Animations are single fixed poses: playAnimation only records
 * the choice, and updateBones puts it into the states. Bones must be listed depth first, parents
 * before children, because subtrees are handled as runs of indices.
 */
#include "softbody/skinned_model_fixture.h"

#include <cmath>
#include <cstdio>

#include "anim/skeleton.h"
#include "base/core/string_utils.h"

CFixtureModel::CFixtureModel(const std::vector<SFixtureBone>& bones, const char* modelFileName)
    : m_bones(bones), m_fileName(modelFileName) {
  m_restRotation.identity();
  m_bind.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    m_bind[i].setRest();
    m_bind[i].translation = bones[i].translation;
  }
  states = m_bind;
  m_matrices.resize(bones.size());
  m_dirty.assign(bones.size(), 1);
  m_lastDescendant.resize(bones.size());
  // Finds the last index of each bone's subtree by walking on while the next bone still descends
  // from it. In spineFixture bone 1 runs to 5, while bone 2 stops at 3 because bone 4 hangs from
  // bone 1.
  for (int32_t i = 0; i < getBoneCount(); ++i) {
    m_lastDescendant[i] = i;
    while (m_lastDescendant[i] + 1 < getBoneCount() && inSubtree(m_lastDescendant[i] + 1, i)) ++m_lastDescendant[i];
  }
}

// The caller owns the returned model. Animation indices follow the order of the calls, so "idle"
// is 0 and "hair_pose" is 1.
CFixtureModel* CFixtureModel::spineFixture() {
  auto* model = new CFixtureModel({{"Bip01", -1, CVector(0, 3, 0)},
                                   {"Bip01 Spine", 0, CVector(0, 1, 0)},
                                   {"Bip01 Spine1", 1, CVector(0, 1, 0)},
                                   {"Bip01 Head", 2, CVector(0, 1, 0)},
                                   {"Bip01 Tail", 1, CVector(0, 0, -1)},
                                   {"Bip01 Tail1", 4, CVector(0, 0, -1)}},
                                  "models\\people\\Hero.dfm");
  model->addAnimation("idle", {});
  CQuaternion q;
  CQuaternion::fromAxisAngle(q, 1.5707964f, CVector(1, 0, 0));
  model->addAnimation("hair_pose", {{4, q}});
  return model;
}

CFixtureModel* CFixtureModel::chainFixture(int32_t n) {
  std::vector<SFixtureBone> bones;
  for (int32_t i = 0; i < n; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "Bone%d", i);
    bones.push_back({name, i - 1, i == 0 ? CVector(0, 3, 0) : CVector(0, 0, -1)});
  }
  auto* model = new CFixtureModel(bones, "models\\chain.dfm");
  model->addAnimation("idle", {});
  return model;
}

int32_t CFixtureModel::addAnimation(const char* name,
                                    const std::vector<std::pair<int32_t, CQuaternion>>& turns) {
  SFixtureAnimation a{name, m_bind};
  // A turn replaces the bone's local rotation and leaves its translation and scale at the default.
  // The bone index is not checked.
  for (const auto& t : turns) a.pose[t.first].rotation = t.second;
  m_animations.push_back(a);
  return static_cast<int32_t>(m_animations.size()) - 1;
}

int32_t CFixtureModel::getBoneFirstChild(int32_t bone) const {
  // The search can start after the bone itself because children come later in the list.
  for (int32_t i = bone + 1; i < getBoneCount(); ++i)
    if (m_bones[i].parent == bone) return i;
  return -1;
}

int32_t CFixtureModel::findBone(const char* name, char* errorBuffer) const {
  for (int32_t i = 0; i < getBoneCount(); ++i)
    if (strcmpNoCase(m_bones[i].name.c_str(), name) == 0) return i;
  if (errorBuffer) std::sprintf(errorBuffer, "Can't find bone %s in skeleton %s!", name, "fixture");
  return -1;
}

int32_t CFixtureModel::findAnimation(const char* name, char* errorBuffer) const {
  for (size_t i = 0; i < m_animations.size(); ++i)
    if (strcmpNoCase(m_animations[i].name.c_str(), name) == 0) return static_cast<int32_t>(i);
  if (errorBuffer) std::sprintf(errorBuffer, "Can't find animation \"%s\" in skeleton \"%s\"", name, "fixture");
  return -1;
}

int32_t CFixtureModel::getAncestorDistance(int32_t bone, int32_t ancestor) const {
  int32_t steps = 0;
  for (int32_t b = bone; b >= 0; b = m_bones[b].parent, ++steps)
    if (b == ancestor) return steps;
  // A negative ancestor stands for the level above the roots and matches every bone. From bone 4
  // of spineFixture the walk goes 4, 1, 0 and gives 3, so inSubtree with a root of -1 is true.
  return ancestor < 0 ? steps : -1;
}

void CFixtureModel::computeMatrix(int32_t i) {
  const int32_t parent = m_bones[i].parent;
  // A bone whose matrix is up to date has ancestors that are too, since touch marks whole
  // subtrees, so the recursion can stop at the first clean parent.
  if (parent >= 0 && m_dirty[parent]) computeMatrix(parent);
  const SBoneState& s = states[i];
  CXform local;
  CXform::fromQuaternion(local, s.rotation);
  // With row vectors, scaling the rows applies the scale along the bone's own axes, before its
  // rotation.
  local.setRow(0, local.getRow(0) * s.scale.x);
  local.setRow(1, local.getRow(1) * s.scale.y);
  local.setRow(2, local.getRow(2) * s.scale.z);
  local.setRow(3, s.translation);
  if (parent < 0)
    m_matrices[i] = local;
  else
    CXform::concatenate(m_matrices[i], local, m_matrices[parent]);
  m_dirty[i] = 0;
}

void CFixtureModel::touch(int32_t bone) {
  // A bone's subtree is the run of bones after it that descend from it.
  for (int32_t i = bone; i <= m_lastDescendant[bone]; ++i) m_dirty[i] = 1;
}

void CFixtureModel::touchAll() { m_dirty.assign(m_bones.size(), 1); }

const CXform& CFixtureModel::getBoneMatrix(int32_t bone) {
  if (m_dirty[bone]) computeMatrix(bone);
  // The reference points into m_matrices: after an edit it shows the old matrix until the bone is
  // asked for again, and then changes in place.
  return m_matrices[bone];
}

CVector CFixtureModel::getBonePosition(int32_t bone) { return getBoneMatrix(bone).getRow(3); }

void CFixtureModel::setBoneModelPosition(int32_t bone, const CVector& position) {
  const int32_t parent = m_bones[bone].parent;
  if (parent < 0) {
    states[bone].translation = position;
  } else {
    CXform inv;
    // With the parent unturned at (0, 3, 0), a model position of (0, 5, 0) is stored as the local
    // translation (0, 2, 0).
    CXform::inverse(inv, getBoneMatrix(parent));
    CXform::transformPoint(states[bone].translation, position, inv);
  }
  touch(bone);
}

void CFixtureModel::setBoneModelRotation(int32_t bone, const CQuaternion& rotation) {
  const int32_t parent = m_bones[bone].parent;
  if (parent < 0) {
    states[bone].rotation = rotation;
  } else {
    // local = model . inverse(parent model), rotations only.
    CXform model, parentRot, inv, local;
    CXform::fromQuaternion(model, rotation);
    parentRot = getBoneMatrix(parent);
    parentRot.clearTranslation();
    CXform::inverse(inv, parentRot);
    CXform::concatenate(local, model, inv);
    CQuaternion::fromXform(states[bone].rotation, local);
  }
  touch(bone);
}

void CFixtureModel::setBoneModelMatrix(int32_t bone, const CMatrix& rotation) {
  CXform x;
  x.setPosMatrix(CVector(0, 0, 0), rotation);
  CQuaternion q;
  CQuaternion::fromXform(q, x);
  setBoneModelRotation(bone, q);
}

void CFixtureModel::setBoneRotation(int32_t bone, const CQuaternion& rotation) {
  states[bone].rotation = rotation;
  touch(bone);
}

void CFixtureModel::setBonePosition(int32_t bone, const CVector& position) {
  states[bone].translation = position;
  touch(bone);
}

void CFixtureModel::getBoneStates(SBoneState* out) {
  for (int32_t i = 0; i < getBoneCount(); ++i) out[i] = states[i];
}

void CFixtureModel::copyPoseToBones(const SBoneState* pose, int32_t rootBone) {
  // pose is indexed by bone number even when only a subtree is copied, so it must hold a state for
  // each bone of the skeleton.
  for (int32_t i = 0; i < getBoneCount(); ++i)
    if (rootBone < 0 || inSubtree(i, rootBone)) states[i] = pose[i];
  touchAll();
}

void CFixtureModel::blendIntoBones(const SBoneState* pose, float weight) {
  // A weight of 0.001 or less, or NaN, leaves the bones and their matrices untouched.
  if (!(weight > 0.001f)) return;
  for (int32_t i = 0; i < getBoneCount(); ++i) {
    SBoneState& s = states[i];
    CQuaternion::slerp(s.rotation, s.rotation, pose[i].rotation, weight);
    s.translation = s.translation + (pose[i].translation - s.translation) * weight;
    s.scale = s.scale + (pose[i].scale - s.scale) * weight;
  }
  touchAll();
}

void CFixtureModel::samplePose(const SPoseSample& sample) {
  const SFixtureAnimation& a = m_animations[sample.animation];
  SBoneState* out = sample.output ? sample.output : states.data();
  for (int32_t i = 0; i < getBoneCount(); ++i) out[i] = a.pose[i];
  if (!sample.output) touchAll();
}

void CFixtureModel::resetBonesToDefault(int32_t firstBone) {
  for (int32_t i = 0; i < getBoneCount(); ++i)
    if (firstBone == 0 || inSubtree(i, firstBone)) states[i] = m_bind[i];
  touchAll();
}

void CFixtureModel::updateBones() {
  ++updateCount;
  // Every edit made to the bones since the last update is dropped. Callers that want to keep a
  // pose must read it out first and blend or copy it back.
  resetBonesToDefault(0);
  if (playing >= 0) states = m_animations[playing].pose;
  touchAll();
}

void CFixtureModel::playAnimation(int32_t animation, float startFrame, float blendTime, int32_t layer) {
  // blendTime and layer have no effect, and the bones do not change until the next updateBones.
  ++playCount;
  playing = animation;
  playFrame = startFrame;
}
