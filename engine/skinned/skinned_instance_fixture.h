#pragma once

// The shared fixture of the instance tests: a four-bone skeleton (root; a
// under root; b under a; c under root) with offsets (0,0,0), (0,1,0),
// (0,1,0), (1,0,0), parts on a and c, a model tag on b, and these records:
//   0 home (no file)            6 eased: a moved to (1,0,0), eased blends
//   1 walk: 31 frames, events    7 still: full-length flag (32)
//     #7 at 0 and #8 at 15, a    8 loopev: loops, event #9 at 0
//     mark of range 1 ("jump")
//     over frames 5..10, root
//     (0,0,0)->(6,0,30)          9 pose: a at (1,2,3)
//   2 loop: 11 frames, loops,   10 rootrel: root turns 90 degrees about Y
//     root (0,0,0)->(10,0,0)        over 10 frames; root-relative tag
//   3 chainA -> 4, start 2          "rtag" (0,0,0)->(10,0,0)
//   4 chainB: 21 frames             11 tween: TweenX of chainB and walk by
//                                      the variable "speed" (0..1)
//   5 turn: a turns 90 degrees about Y over 10 frames; tag "hand" on b
//     moves from (0,0,2) to (0,0,4)
// Every record runs at 30 frames per second with a 0.2 s blend time.

#include "skinned_instance_test_support.h"

enum ETestAnim : int32_t {
  kHome = 0, kWalk, kLoop, kChainA, kChainB, kTurn, kEased, kStill, kLoopEv, kPose, kRootRel, kTween
};

class SkinnedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CSkinnedCacheGuard guard;
  CSkeletonCacheEntry* skeleton = nullptr;
  CTestDeformableModel model;
  CDeformableModelInstance instance;
  CRecordingPoser poser;
};
