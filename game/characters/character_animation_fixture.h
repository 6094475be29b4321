#pragma once

// The animation and sight tests' fixture: the character course with the
// sample hero's files rewritten for animation control.
//
// Skeleton "hero" (every character of these tests): bone 3 is the head
// "bip01 head" at (0, 6, 0); ranges walkAni, noGravity, dodgeAni and
// noCollision (no hurtAni); "wave" (20 frames) is in noGravity over frames
// 0-10 and in dodgeAni over 0-19 and has the numbered events 903 at frame 5
// (no values), 903 at frame 12 ("strength" 3.0) and 7 at frame 15; "idle"
// is in noCollision throughout; "hug" (31 frames) has the events 903 at
// frames 10, 20 and 28 with strengths 0.2, 0.3 and 0.4 and the root tag
// "sync" at (2, 0, 3).
// Skeleton "hero2" (model "hero2", character info "Hero2.cit"): the same,
// but its "hug" has 32 frames and it adds "solo", which "hero" lacks.
//
// CAnimCharacter is the sample character with the base's animation loading
// and sync stop (the sample class only logs them), a capsule 6.0 long and
// the idle as its animation 0.

#include "characters/character_fixture.h"

/// Animation indices of the rewritten skeletons.
enum EAnimFixtureAnimation : int32_t { kAnimHome, kAnimWalk, kAnimWave, kAnimIdle, kAnimStride, kAnimHug, kAnimSolo };

class CAnimCharacter : public CSampleCharacter {
 public:
  /// A capsule as set-up makes it (the sample class skips that step), so
  /// the bounds centre lies inside the course's room.
  CAnimCharacter() { capsuleLength = 6.0f; }
  CEntityClassType* getClassType() const override { return &s_classType; }
  void loadMotionAnimations() override { CCharacter::loadMotionAnimations(); }
  void stopSyncingAnimation() override { CCharacter::stopSyncingAnimation(); }
  /// The first life's animation is the idle.
  int32_t mapAnimation(int32_t index) override { return index == 0 ? kAnimIdle : index; }
  static CEntityClassType s_classType;
};

/// One shake an animation event asked for.
struct SShake {
  float strength, duration, rampUp, rampDown;
};

class CCharacterAnimationTest : public CCharacterSceneTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A course level with the walkers and the animated characters named
  /// (model "hero", or "hero2" for names beginning with "Two").
  void openWith(int32_t walkers, const std::vector<std::string>& animated);
  CAnimCharacter* animated(const char* name);
  /// Plays the animation on layer 0 at a frame, without blending.
  static void playAt(CCharacter* c, int32_t animation, float frame);

  static std::vector<SShake> shakes;
};
