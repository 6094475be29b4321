#pragma once

// Animation variables, the three pose operations that blended animations
// build on, and the per-thread scratch poses they sample into.
//
// Pose operations act only on the bones in the blocks of the bone set they
// are given (never null: the skeleton's all-bones set covers every bone).

#include <cstdint>

#include "anim/skeleton.h"

/// Per-instance animation variable values: up to 32 (definition, value)
/// pairs; lookups fall back to the parent chain, then the definition's
/// default value.
struct SAnimVariables {
  struct SPair {
    const SAnimVariableDef* def;
    float value;
  };
  const SAnimVariables* parent = nullptr;
  int32_t count = 0;
  SPair pairs[kMaxAnimVariables] = {};

  float getValue(const SAnimVariableDef* def) const;
  /// (value - minimum) / (maximum - minimum).
  float getNormalized(const SAnimVariableDef* def) const;
  /// Replaces or appends the pair, clamping to the definition's range. A
  /// 33rd variable is fatal.
  void set(const SAnimVariableDef* def, float value);
};

/// dst moves toward src by weight: translation and scale linearly, rotation
/// by slerp.
void blendPoses(SBoneState* dst, const SBoneState* src, float weight, const CBoneSet* boneSet);
/// out = the change from a to b: translation b - a, rotation b (x) a', scale
/// b / a (a' = a with w negated).
void poseDifference(SBoneState* out, const SBoneState* a, const SBoneState* b,
                    const CBoneSet* boneSet);
/// out = a with delta applied by weight.
void applyAdditive(SBoneState* out, const SBoneState* a, const SBoneState* delta, float weight,
                   const CBoneSet* boneSet);

/// Scratch poses from the calling thread's arena (reserved once per thread,
/// kScratchArenaBytes), or, while the thread records pose commands, scratch
/// handles of the command buffer. Scopes nest; end them in reverse order
/// with the same bone count. Running out is fatal, naming the size.
constexpr int32_t kScratchArenaBytes = 1 << 20;
SBoneState* beginScratchPose(int32_t boneCount);
void endScratchPose(SBoneState* pose, int32_t boneCount);
