#pragma once

// The boat drive tests' fixture: the fish lake (water at height 0) with
// fishing spots, a small NPC angler of the "CAngler" entry that owns a
// CNPCAiController, a hero angler of the same entry, kinematic recording
// boats, and the anglers' seam of the tests (each angler's boat, the
// vehicle entry, and the rod and permission calls, recorded).
//
// The recording boat moves itself: each step turns its yaw toward the last
// steer input by at most turnRate * dt and drives it forward at
// throttle x topSpeed, so a goal that steers right reaches its spot.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/fish_test_fixture.h"
#include "ai/npc_ai_controller.h"
#include "ai/npc_angler_seam.h"

class CDriveGoal;

/// A kinematic boat that records what the drive goal asks of it.
class CRecordingBoat : public INpcBoat {
 public:
  CActorBase* getActor() override { return nullptr; }
  CVector getPosition() override { return position; }
  CEulerAngles getAngles() override { return CEulerAngles(0.0f, yaw, 0.0f); }
  float getExtentX() override { return extentX; }
  int32_t getBoatType() override { return boatType; }
  void setDriver(CActorBase* actor, int32_t state) override;
  void attachAtTag(int32_t tagIndex) override { log.push_back("attachAtTag " + std::to_string(tagIndex)); }
  void stopControls() override;
  void setMotorState(int32_t state) override { motorState = state; }
  int32_t getMotorState() override { return motorState; }
  void stopMotion() override;
  float getSignedSpeed() override { return speedOverride ? fixedSpeed : speed; }
  bool getBoost() override { return boost; }
  void setBoost(bool on) override { boost = on; }
  void setControls(float throttle, float brake, float dt) override;
  void setSteeringInput(float steer, float dt) override;

  /// Moves the boat by the last inputs over dt seconds.
  void step(float dt);

  CVector position{0, 0, 0};
  float yaw = 0.0f;  ///< radians; forward is (sin yaw, 0, cos yaw)
  float extentX = 6.0f;
  int32_t boatType = 0;
  int32_t motorState = eBoatMotorNoDriver;
  bool boost = false;
  float speed = 0.0f;        ///< feet per second, from the last throttle
  bool speedOverride = false;
  float fixedSpeed = 0.0f;   ///< the signed speed while speedOverride is set
  float topSpeed = 30.0f;    ///< feet per second at throttle 1
  float turnRate = 3.0f;     ///< radians per second
  float lastThrottle = 0.0f, lastBrake = 0.0f, lastSteer = 0.0f;
  int32_t controlCalls = 0;
  CActorBase* driver = nullptr;
  std::vector<std::string> log;  ///< setDriver, attachAtTag, stopControls, stopMotion
};

/// The NPC angler: a small person of the "CAngler" entry with an NPC
/// controller and no model.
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

/// The anglers' seam of the tests.
class CTestNpcSeam : public INpcAnglerSeam {
 public:
  INpcBoat* getBoat(CActorBase* angler) override;
  int32_t getAnglerState(CActorBase* angler) override { return heroState; }
  /// Boards entryBoat when one is given.
  bool enterBoat(CActorBase* angler) override;
  void stowRod(CActorBase* angler, bool stow) override { log.push_back(stow ? "stowRod" : "rodOut"); }
  void setRodPermission(CActorBase* angler, uint8_t permission) override {
    log.push_back("rodPermission " + std::to_string(permission));
  }
  std::map<const CActorBase*, INpcBoat*> boats;
  INpcBoat* entryBoat = nullptr;
  int32_t enterCalls = 0;
  int32_t heroState = eAnglerStateDriving;
  std::vector<std::string> log;
};

class CNpcDriveTest : public CFishLakeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Opens the lake with the NPC "Npc" at its boat, the hero "Hero" at
  /// (900, 0, 900) in its own boat, and the spots named (type 0x10, at
  /// height 0, idle time 0), plus the extra actors.
  void openWithSpots(const std::vector<std::pair<std::string, CVector>>& spots,
                     std::vector<SLevelActor> extra = {});
  CAINode* spot(const char* name);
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

  CTestNpcSeam seam;
  CRecordingBoat npcBoat;
  CRecordingBoat heroBoat;
  CTestNpcAngler* npc = nullptr;
  CTestNpcAngler* hero = nullptr;
  std::unique_ptr<CDriveGoal> m_goal;
  static int32_t s_lastAnimation;
  static int32_t s_animationQueries;
};
