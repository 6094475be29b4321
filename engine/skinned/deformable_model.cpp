// The deformable model's rest data, queries, bounds and hit tests, memory
// estimate and device buffers. Loading is in deformable_model_load.cpp,
// drawing in deformable_model_draw.cpp.

#include "skinned/deformable_model.h"

#include <cmath>
#include <cstring>

#include "anim/anim_cache.h"
#include "anim/pose_commands.h"
#include "anim/skeleton.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "render/material_cache.h"

namespace {

// One record serves all models. Each intersectSegment or closestPart call overwrites it, and
// getLastHit returns a reference to it, so a caller that needs a hit for longer must copy it.
SDeformableHit g_lastHit;

// The part's frame in model space: its bone's rest orientation, then the
// bone's matrix (row vectors: the rest orientation acts first).
void partFrame(CXform& out, const CSkeleton* skeleton, int32_t bone, const CXform& boneMatrix) {
  // The rest frame stays the identity when there is no skeleton or the bone is out of range; the
  // part is then placed by the bone matrix alone.
  CXform rest;
  rest.setIdentity();
  if (skeleton != nullptr && bone >= 0 && bone < skeleton->getBoneCount()) {
    const SBone& b = skeleton->getBone(bone);
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) {
        rest.m[r][c] = b.orientation[r][c];
      }
    }
  }
  CXform::concatenate(out, rest, boneMatrix);
}

bool partShown(const uint8_t* partVisible, int32_t part) {
  // A null array means that every part is shown.
  return partVisible == nullptr || partVisible[part] != 0;
}

}  // namespace

CBonePacket::CBonePacket() {
  packet.init();
  material = 0;
  showCount = 0;
  hideCount = 0;
  std::memset(showParts, 0, sizeof showParts);
  std::memset(hideParts, 0, sizeof hideParts);
  palette = -1;
}

// A packet is drawn when at least one of its show parts is visible and none of its hide parts is.
// With show parts 0 and 2 and hide part 3, part 2 alone is enough, but turning part 3 on removes
// the packet. An empty show list gives false.
bool CBonePacket::isShown(const uint8_t* partVisible) const {
  bool shown = false;
  for (int32_t i = 0; i < showCount && !shown; ++i) {
    const int32_t part = showParts[i];
    // Part numbers at or above kDeformableMaxParts are skipped before the visibility array is
    // indexed with them.
    shown = part < kDeformableMaxParts && partShown(partVisible, part);
  }
  if (!shown) {
    return false;
  }
  for (int32_t i = 0; i < hideCount; ++i) {
    const int32_t part = hideParts[i];
    if (part < kDeformableMaxParts && partShown(partVisible, part)) {
      return false;
    }
  }
  return true;
}

// The constructor uses release() to set the empty state, which relies on the pointer members
// already being null when its body runs.
CDeformableModel::CDeformableModel() { release(); }

CDeformableModel::~CDeformableModel() { release(); }

// Returns the model to its empty state and gives up everything it owns. Each pointer is cleared
// after its delete, so the call can be repeated, as happens when a released model is destroyed.
void CDeformableModel::release() {
  for (int32_t l = 0; l < kDeformableMaxLods; ++l) {
    if (m_lods[l].packets != nullptr) {
      for (int32_t p = 0; p < m_lods[l].packetCount; ++p) {
        m_lods[l].packets[p].packet.free();
      }
      delete[] m_lods[l].packets;
    }
    m_lods[l] = {};
    // This follows the reset of the whole level, which would otherwise wipe the value.
    m_lods[l].words[0] = 1;
  }
  m_lodCount = 0;
  delete[] m_palettes;
  m_palettes = nullptr;
  m_paletteCount = 0;
  if (m_materials != nullptr) {
    for (int32_t i = 0; i < m_materialCount; ++i) {
      // Materials are shared through the cache, so the model hands back its reference to each one
      // and deletes only its own array of pointers.
      CMaterialCache::removeReference(m_materials[i]);
    }
    delete[] m_materials;
    m_materials = nullptr;
  }
  m_materialCount = 0;
  delete[] m_morphNames;
  delete[] m_morphBlock;
  m_morphNames = nullptr;
  m_morphBlock = nullptr;
  m_morphCount = 0;
  delete[] m_tags;
  m_tags = nullptr;
  m_tagCount = 0;
  if (m_skeleton != nullptr) {
    // The member is cleared before the reference is dropped, so the model never points at a
    // skeleton that this call may have destroyed.
    CSkeleton* skeleton = m_skeleton;
    m_skeleton = nullptr;
    skeleton->removeReference();
  }
  m_partCount = 0;
  std::memset(static_cast<void*>(m_parts), 0, sizeof m_parts);
  for (int32_t b = 0; b < kDeformableMaxBones; ++b) {
    m_boneOffsets[b].set(0.0f, 0.0f, 0.0f);
    m_bonePositions[b].set(0.0f, 0.0f, 0.0f);
    m_boneBounds[b].setEmpty();
    m_boneWords[b] = 0;
    m_childBones[b] = -1;
  }
  m_boneCount = 0;
  std::memset(m_skeletonName, 0, sizeof m_skeletonName);
  std::memset(m_name, 0, sizeof m_name);
  m_headerSize = 0;
  m_headerOnly = 0;
}

void CDeformableModel::setName(const char* name) {
  // Clearing the whole buffer and copying at most one byte less than its size keeps the name
  // terminated. Longer names are cut, and null gives an empty name.
  std::memset(m_name, 0, sizeof m_name);
  if (name != nullptr) {
    std::strncpy(m_name, name, sizeof m_name - 1);
  }
}

void CDeformableModel::setSkeleton(CSkeleton* skeleton) {
  if (skeleton == nullptr) {
    FATAL_ERROR("Tried to do something with the skeleton, but skeleton ptr not set!");
    return;
  }
  // The new reference is taken before the old one is dropped, so setting the same skeleton again
  // cannot bring its count to zero in between.
  skeleton->addReference();
  if (m_skeleton != nullptr) {
    m_skeleton->removeReference();
  }
  m_skeleton = skeleton;
  const int32_t bones = skeleton->getBoneCount();
  for (int32_t b = 0; b < bones && b < kDeformableMaxBones; ++b) {
    const int32_t parent = skeleton->getBone(b).parent;
    // Model-space rest positions are summed in one pass, which works because a parent's entry is
    // finished before its children. If bone 1 has offset (0,1,0) and its child 2 has (0,2,0), bone
    // 2 ends at (0,3,0). The offsets must be filled in before this call; a parent not stored
    // earlier is treated as none.
    m_bonePositions[b] = m_boneOffsets[b];
    if (parent >= 0 && parent < b) {
      m_bonePositions[b] += m_bonePositions[parent];
    }
  }
}

CSkeleton* CDeformableModel::getSkeleton() const {
  if (m_skeleton == nullptr) {
    FATAL_ERROR("Tried to do something with the skeleton, but skeleton ptr not set!");
  }
  return m_skeleton;
}

// The search ignores case and the first match wins. The error text is written only on failure, and
// callers may pass null for it.
int32_t CDeformableModel::findPart(const char* name, String* error) const {
  for (int32_t i = 0; i < m_partCount; ++i) {
    if (strcmpNoCase(m_parts[i].name, name) == 0) {
      return i;
    }
  }
  if (error != nullptr) {
    error->sprintf("Can't find part %s in model %s", name, m_name);
  }
  return -1;
}

int32_t CDeformableModel::findTag(const char* name) const {
  for (int32_t i = 0; i < m_tagCount; ++i) {
    if (strcmpNoCase(m_tags[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

int32_t CDeformableModel::findMorph(const char* name) const {
  for (int32_t i = 0; i < m_morphCount; ++i) {
    if (strcmpNoCase(m_morphNames[i], name) == 0) {
      return i;
    }
  }
  return -1;
}

void CDeformableModel::getPoseFrame(const SPoseSample& sample) const {
  const CSkeleton* skeleton = getSkeleton();
  skeleton->getPoseFrame(sample);
  // A sample without a bone set covers the whole skeleton.
  const CBoneSet* set = sample.boneSet != nullptr ? sample.boneSet : &skeleton->getAllBones();
  // During recording the addition is queued for the same output and bone set, after the skeleton's
  // own call, and the output is not touched here.
  if (isPoseRecording()) {
    getPoseCommandBuffer()->recordCommand(kPoseAddOffsets, sample.output, set, nullptr, nullptr,
                                          0.0f);
    return;
  }
  for (int32_t k = 0; k < set->blockCount; ++k) {
    // Blocks include both their first and last bone. The output is indexed by bone number and not
    // packed, so it must reach the highest bone in the set.
    for (int32_t b = set->blocks[k].first; b <= set->blocks[k].last; ++b) {
      sample.output[b].translation += m_boneOffsets[b];
    }
  }
}

void CDeformableModel::computeBounds(CBoundingBox& box, BoneMatrices bones,
                                     const uint8_t* partVisible) const {
  box.setEmpty();
  bool any = false;
  for (int32_t i = 0; i < m_partCount; ++i) {
    if (!partShown(partVisible, i)) {
      continue;
    }
    CXform frame;
    partFrame(frame, m_skeleton, m_parts[i].bone, bones[m_parts[i].bone]);
    CBoundingBox moved;
    moved.setTransformed(m_parts[i].box, frame);
    box.includeBox(moved);
    any = true;
  }
  // With no part visible the box would remain empty, so callers get a box from -1 to 1 on each
  // axis instead.
  if (!any) {
    box.min.set(-1.0f, -1.0f, -1.0f);
    box.max.set(1.0f, 1.0f, 1.0f);
  }
}

float CDeformableModel::intersectSegment(const CVector& start, const CVector& delta,
                                         BoneMatrices bones, const uint8_t* partVisible) const {
  // Starting just past the end of the segment makes the untouched value the miss result.
  float best = 1.01f;
  // The record is cleared before the loop, so a miss leaves part -1 and not an earlier hit.
  g_lastHit.part = -1;
  g_lastHit.normal.set(0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < m_partCount; ++i) {
    if (!partShown(partVisible, i)) {
      continue;
    }
    CXform frame, inverse;
    partFrame(frame, m_skeleton, m_parts[i].bone, bones[m_parts[i].bone]);
    // The segment is carried into the part's space so that the stored box can be tested as it is.
    // The start moves as a point, while delta is a direction and takes no translation.
    CXform::inverse(inverse, frame);
    CVector localStart, localDelta, normal;
    CXform::transformPoint(localStart, start, inverse);
    inverse.rotateVector(localDelta, delta);
    const float t = m_parts[i].box.intersectSegment(localStart, localDelta, &normal);
    // Fractions along the segment are the same in model and part space, so hits on different parts
    // compare directly. The nearest wins, and on a tie the lower part index stays.
    if (t >= 0.0f && t <= 1.0f && t < best) {
      best = t;
      g_lastHit.part = i;
      // The normal comes back in part space. It is turned into model space and normalized, since
      // the frame may change its length.
      frame.rotateVector(g_lastHit.normal, normal);
      g_lastHit.normal.normalize();
    }
  }
  return best;
}

float CDeformableModel::closestPart(const CVector& point, BoneMatrices bones,
                                    const uint8_t* partVisible, CVector* outPoint) const {
  float bestSquared = 1e30f;
  // Only the part is recorded by this query; the record's normal is left from the last segment
  // test.
  g_lastHit.part = -1;
  for (int32_t i = 0; i < m_partCount; ++i) {
    if (!partShown(partVisible, i)) {
      continue;
    }
    CXform frame, inverse;
    partFrame(frame, m_skeleton, m_parts[i].bone, bones[m_parts[i].bone]);
    CXform::inverse(inverse, frame);
    CVector local, clamped, back;
    CXform::transformPoint(local, point, inverse);
    m_parts[i].box.clampPoint(clamped, local);
    CXform::transformPoint(back, clamped, frame);
    // The distance is measured after the clamped point returns to model space, so any scale in the
    // frame is included. Squares are enough for the comparison, and one root is taken at the end.
    const float squared = (back - point).dot(back - point);
    if (squared < bestSquared) {
      bestSquared = squared;
      g_lastHit.part = i;
      if (outPoint != nullptr) {
        *outPoint = back;
      }
    }
  }
  return std::sqrt(bestSquared);
}

const SDeformableHit& CDeformableModel::getLastHit() { return g_lastHit; }

int32_t CDeformableModel::getMemoryUsage(bool deviceToo) const {
  // The sum is kept in 64 bits and limited to INT32_MAX on return, so a huge model cannot wrap to
  // a negative size.
  int64_t bytes = static_cast<int64_t>(sizeof(CDeformableModel)) + 60 * int64_t{m_partCount};
  for (int32_t l = 0; l < m_lodCount; ++l) {
    for (int32_t p = 0; p < m_lods[l].packetCount; ++p) {
      const CRenderPacket& packet = m_lods[l].packets[p].packet;
      uint32_t record = 0, data = 0;
      packet.getRecordInfo(&record, &data);
      bytes += static_cast<int64_t>(sizeof(CBonePacket)) + data;
      // The same data is counted a second time when it also sits in a device buffer: 1000 bytes
      // add 2000, besides the packet object itself.
      if (deviceToo && packet.vertexBuffer != nullptr) {
        bytes += data;
      }
    }
  }
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

void CDeformableModel::createDeviceBuffers() {
  if (m_lodCount < 1) {
    return;
  }
  for (int32_t p = 0; p < m_lods[0].packetCount; ++p) {
    CRenderPacket& packet = m_lods[0].packets[p].packet;
    // Packets without vertex data, or with a buffer already, are passed over, so a repeated call
    // allocates nothing twice. Only the first level of detail is given buffers here.
    if (packet.vertexData != nullptr && packet.vertexBuffer == nullptr) {
      packet.allocDeviceBuffers();
    }
  }
}

void CDeformableModel::releaseDeviceBuffers() {
  if (m_lodCount < 1) {
    return;
  }
  // This covers the same single level that createDeviceBuffers fills, so the two loops must be
  // changed together.
  for (int32_t p = 0; p < m_lods[0].packetCount; ++p) {
    m_lods[0].packets[p].packet.freeDeviceBuffers();
  }
}
