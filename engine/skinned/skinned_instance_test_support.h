#pragma once

// Fixtures of the model instance tests: skeletons and animation files
// written by tools/anim_writer and delivered to the caches as package chunks
// do, and a model filled in memory with bone offsets, parts and tags.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "anim_writer.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

SSkbBone makeSkinBone(const char* name, int32_t parent, uint32_t lastDescendant);
/// A record bound by hand through the cache (packaged flag set).
SSkbAnimation makeRecord(const char* name, int32_t frames, int32_t next = -1, uint32_t flags = 0);
/// A track of vector keys (type 0 or 1).
SAniTrack vectorKeys(uint32_t type, const std::vector<std::pair<int32_t, CVector>>& keys);
/// A track of angle keys (types 2-8).
SAniTrack angleKeys(uint32_t type, const std::vector<std::pair<int32_t, std::vector<int16_t>>>& keys);
/// A 90-degree turn in a 16-bit angle key.
constexpr int16_t kQuarterTurn = 16384;

/// Delivers an ".ani" as an "_ani" chunk.
void deliverAnimation(const char* name, const SAniFile& file);
/// Loads a skeleton as an "_skl" chunk and takes one reference.
CSkeletonCacheEntry* loadSkeleton(const SSkbFile& file, const char* name);

/// A model filled in memory: bone offsets, parts and tags, no geometry.
class CTestDeformableModel : public CDeformableModel {
 public:
  void build(CSkeleton* skeleton, const std::vector<CVector>& offsets,
             const std::vector<SDeformablePart>& parts, const std::vector<SModelTag>& tags);
};

SDeformablePart makePart(const char* name, int32_t bone, const CVector& lo, const CVector& hi);
SModelTag makeTag(const char* name, int32_t bone, const CVector& offset);

/// Activates the animation caches and empties them when the test ends.
class CSkinnedCacheGuard {
 public:
  CSkinnedCacheGuard();
  ~CSkinnedCacheGuard();
};

/// A poser that counts events and may rewrite chained requests.
class CRecordingPoser : public IDeformableModelPoser {
 public:
  void onAnimationEvent(const SAnimEvent& event) override;
  void onAnimationChain(SAnimRequest& request) override;
  CDeformableModelInstance* instance = nullptr;
  std::vector<int32_t> events;          ///< event numbers in order
  std::vector<float> eventFrames;       ///< layer 0's frame at each event
  int32_t chains = 0;
  float chainStartFrame = -1.0f;        ///< when 0 or more, written into chained requests
};

/// A skeleton of `boneCount` bones where bone i's parent is (i - 1) / 2
/// (a binary tree, bones depth first) and `layout` animations; used by the
/// benchmark as well.
SSkbFile treeSkeleton(int32_t boneCount);
