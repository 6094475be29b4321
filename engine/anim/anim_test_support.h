#pragma once

// Shared helpers of the animation tests: fixtures built with the writers in
// tools/anim_writer, loaded from memory, and a guard that leaves both caches
// empty after each test.

#include <gtest/gtest.h>

#include <vector>

#include "anim/anim_cache.h"
#include "anim/skeleton.h"
#include "anim_writer.h"
#include "base/io/memory_stream.h"

/// A bone record for the skeleton writer.
SSkbBone makeBone(const char* name, int32_t parent, int32_t mirror, uint32_t lastDescendant);
/// A 90-degree-turn angle as stored in 16-bit angle keys.
constexpr int16_t kAngle90 = 16384;

/// Loads skeleton bytes from memory; false with the text on refusal.
bool loadSkeletonBytes(CSkeleton& skeleton, const std::vector<uint8_t>& bytes, String& error,
                       const char* name = "test.skb");
bool loadAnimationBytes(CSkeletalAnimationFile& file, const std::vector<uint8_t>& bytes,
                        String& error);

/// A track of vector keys (type 0 or 1): frames and values.
SAniTrack vectorTrack(uint32_t type, const std::vector<std::pair<int32_t, CVector>>& keys);
/// A track of angle keys (types 2-8): frames and one to three angles.
SAniTrack angleTrack(uint32_t type, const std::vector<std::pair<int32_t, std::vector<int16_t>>>& keys);

/// Activates both caches and purges them (and deletes what no one holds)
/// when the test ends; a test must drop its own references.
class CAnimCacheGuard {
 public:
  CAnimCacheGuard();
  ~CAnimCacheGuard();
};
