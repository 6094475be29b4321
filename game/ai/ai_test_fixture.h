#pragma once

// The AI tests' fixture: a walker character with a CAiControllerBase (no
// model; its root motion is `speed` feet per second straight ahead and its
// turn step `turnSpeed` radians per second), a movable box the obstacle
// avoidance steers around, path points of the "CPathPoint" entry with
// their type flags, and the fixture lake: a portal set of two 700-foot
// rooms whose navigation mesh (10-foot cells from x, z = 0 to 100) is
//   an L-shaped corridor: x 0..20 for z 0..100, and z 80..100 for x 0..100;
//   a pond x 50..100, z 0..80, joined to the corridor's top leg, with an
//   island (no mesh) at x 70..80, z 30..50.
// Between them (x 20..50, z 0..80) there is no mesh. Everything lies at
// height 0.

#include <memory>
#include <vector>

#include "ai/ai_controller_base.h"
#include "characters/character_fixture.h"

/// A character that moves kinematically: each aiFrame ages the avoider's
/// answers (the game's navigation step), gives it its turn step, runs the
/// controller's timers and frame, then applies moveRequest (character
/// frame; the height stays 0, the ground's) and turnRate.
class CAiWalker : public CCharacter {
 public:
  CAiWalker();
  ~CAiWalker() override;
  CEntityClassType* getClassType() const override { return &s_classType; }
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  float getCapsuleRadius() override { return capsuleRadius; }
  bool getMotionDisplacement(float dt, CVector& out) override;
  void updateMotionControl(float dt) override { ++motionControlCalls; }

  /// One AI frame of dt seconds.
  void aiFrame(float dt);
  /// Places the walker at position with yaw (radians).
  void place(const CVector& position, float yaw = 0.0f);
  CAiControllerBase& ai() { return *m_controller; }

  float speed = 10.0f;     ///< feet per second of root motion
  float turnSpeed = 6.0f;  ///< radians per second
  /// When set, the displacement of every frame regardless of dt.
  bool fixedDisplacement = false;
  CVector displacement = {0, 0, 0};
  int32_t motionControlCalls = 0;
  static CEntityClassType s_classType;

 private:
  std::unique_ptr<CAiControllerBase> m_controller;
};

/// A carryable box (the avoider's obstacles are carryable actors) of
/// 4 x 4 x 4 feet around its position.
class CAiTestBox : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  bool isCarryable() override { return true; }
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }
  bool setup(String& error, CStrList* warnings) override;
  static CEntityClassType s_classType;
};

/// A path point of the "CPathPoint" entry with the type flags a test gives.
class CAiTestPathPoint : public CActor {
 public:
  CEntityClassType* getClassType() const override;
  uint32_t typeFlags = 0;
};

class CAiLakeTest : public CCharacterGameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Opens a level on the lake with the walkers "Walker0"... and the extra
  /// actors; every actor is set up.
  void openLake(int32_t walkers, std::vector<SLevelActor> extra = {});
  CAiWalker* walker(int32_t index = 0);
  CActorBase* actor(const char* name);
  /// Whether a point lies on the lake's mesh (within 0.01 feet).
  static bool onMesh(const CVector& point);
};
