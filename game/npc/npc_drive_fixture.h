#pragma once

// The boat drive tests' fixture: the fish lake (water at height 0) opened by
// the game object (a CGame in place of the character tests' game, so the
// level kind and the fishing and count-down flags are the game's own) with
// fishing spots, a small NPC angler of the "CAngler" entry that owns a
// CNPCAiController, a hero angler of the same entry, kinematic recording
// boats and the NPC tests' anglers seam.
//
// The kinematic boat moves itself: each step turns its yaw toward the last
// steer input by at most turnRate * dt and drives it forward at
// throttle x topSpeed, so a goal that steers right reaches its spot.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fish/fish_test_fixture.h"
#include "npc/npc_ai_controller.h"
#include "npc/npc_test_fixture.h"
#include "core/game.h"

class CAINode;
class CDriveGoal;

/// A recording boat that moves by its inputs.
class CKinematicBoat : public CRecordingBoat {
 public:
  /// Neutral inputs: the boat coasts to a stop at the next step.
  void stopControls() override;
  void stopMotion() override;
  /// Moves the boat by the last inputs over dt seconds; the signed speed
  /// becomes throttle x topSpeed unless speedOverride holds it.
  void step(float dt);
  /// The log without the per-frame entries (controls, steering, motor
  /// state).
  std::vector<std::string> events() const;

  float topSpeed = 30.0f;  ///< feet per second at throttle 1
  float turnRate = 3.0f;   ///< radians per second
  bool speedOverride = false;
};

/// The NPC angler: a small person of the "CAngler" entry with an NPC
/// controller and no model. Its controller's table holds 100 + entry, so
/// every animation is told apart without a skeleton.
class CTestNpcAngler : public CCharacter {
 public:
  CTestNpcAngler();
  ~CTestNpcAngler() override;
  CEntityClassType* getClassType() const override;
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  float getCapsuleRadius() override { return capsuleRadius; }
  bool setup(String& error, CStrList* warnings) override;
  CNPCAiController& controller() { return *m_controller; }
  /// Places the angler at position, facing +z.
  void place(const CVector& position) { warpToEuler(position, CEulerAngles(0.0f, 0.0f, 0.0f)); }

 private:
  std::unique_ptr<CNPCAiController> m_controller;
};

class CNpcDriveTest : public CFishLakeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Opens the lake with the NPC "Npc" at its boat, the hero "Hero" at
  /// (500, 0, 500) in its own boat, and the spots named (type 0x10, idle
  /// time 0), plus the extra actors.
  void openWithSpots(const std::vector<std::pair<std::string, CVector>>& spots,
                     std::vector<SLevelActor> extra = {});
  CAINode* spot(const char* name);
  CActorBase* levelActor(const char* name);
  /// The level kind and the game's fishing and count-down flags.
  void setLevel(int32_t kind, bool fishing, bool countDownFinished);
  /// The drive goal made by the NPC controller's factory (owned by the test).
  CDriveGoal& goal();
  /// One frame of the goal alone: tick, update, then the boats move.
  void goalFrame(float dt);
  /// One frame through the controller: timers, update, then the boats move.
  void controllerFrame(float dt);
  /// The test's animation-end stand-in: an animation stands at its end once
  /// the NPC's controller has kept it for kAnimationQueries queries.
  static bool animationAtEnd(CCharacter* character);
  static constexpr int32_t kAnimationQueries = 12;

  /// When set, the level kind the lake is given once opened (with fishing
  /// off for a race and the count-down finished).
  int32_t openKind = -1;
  std::optional<CGame> cgame;
  CTestNpcSeam seam;
  CKinematicBoat npcBoat;
  CKinematicBoat heroBoat;
  CTestNpcAngler* npc = nullptr;
  CTestNpcAngler* hero = nullptr;
  std::unique_ptr<CDriveGoal> m_goal;
  static int32_t s_lastAnimation;
  static int32_t s_animationQueries;
};
