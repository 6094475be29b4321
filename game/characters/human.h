#pragma once

// CHuman: the person character, base of the angler. It adds hands and a
// stow slot, the body-part and named-bone indices a subclass fills, the
// animation state tables with sets chosen by what the hands hold, a stance
// with a timer, getting up from the limp pose (lying, waiting for room,
// rising), the movement dispatch by movement state and the walk-run
// locomotion of human_locomotion.h.
//
// Abstract: no factory; a subclass answers getDeformableModelInstance,
// validateModel and findNamedBones. Feet, radians, seconds. Main thread only.

#include <cstdint>

#include "characters/animation_state_table.h"
#include "characters/character.h"

/// Roles of the named bones.
enum EHumanBone : int32_t {
  eHumanBoneRoot = 0,
  eHumanBoneTorso = 1,
  eHumanBoneSight = 2,
  eHumanBoneAim = 4,
  eHumanBoneNeck = 5,
  eHumanBoneDeathPushA = 6,
  eHumanBoneDeathPushB = 7,
  eHumanBoneCount = 12,
};
constexpr int32_t kHumanBodyParts = 13;
constexpr int32_t kHumanActions = 7;
constexpr int32_t kHumanHands = 2;
constexpr int32_t kHumanDirections = 6;
constexpr int32_t kHumanLocomotionAnimations = 3 * kHumanActions * kHumanHands * kHumanDirections;  // 252
/// Squared distance within which another living character blocks a rise.
constexpr float kHumanGetUpRoomSq = 9.0f;

/// One entry of the game's character list as the get-up wait reads it.
struct SGetUpNeighbour {
  const void* who = nullptr;
  CVector position = {0, 0, 0};
  bool alive = false;
  bool gettingUp = false;
};
/// True when someone blocks self's rise: a living other character within
/// 3.0, unless it comes later in the list than self and is getting up too.
bool humanGetUpBlocked(const SGetUpNeighbour* list, int32_t count, const void* self, const CVector& position);

class CHuman : public CCharacter {
 public:
  CHuman();
  ~CHuman() override;

  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void think(float frameTime) override;
  void activate() override;
  void freeze() override;
  void unfreeze() override;
  bool getHurt(SDamageInfo* damage) override;
  /// Up to four points in the actor's own frame.
  int32_t getTagCount(CVector* positions, int32_t capacity) override;
  void respawnAt(const CVector& position, const CEulerAngles& angles) override;
  void updateBones() override;
  bool getCapsule(CVector& bottom, CVector& top, float& radius) override;
  bool wantsNoCollision() override { return false; }
  int32_t getAnimationCategory(int32_t part) override;
  void loadAnimations() override;
  int32_t mapAnimation(int32_t index) override;
  void resetModelInstance() override;
  void loadMotionAnimations() override;
  void startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) override;
  float getSpeedScale() override { return animSpeedScale * speedScale; }
  void handleAnimationEvent(const SAnimEvent* event) override;
  int32_t getGroundMode() override;
  int32_t getRootBone() override { return namedBones[eHumanBoneRoot]; }
  void kill() override;
  void getAimPoint(CVector& out) override;
  bool canRespawn() override { return false; }
  bool getMotionDisplacement(float dt, CVector& out) override;
  void updateMotionControl(float dt) override;
  bool steerWalk(float dt) override;
  void updateTimers(float dt) override;
  const char* getVoiceFolder() override { return "none"; }
  const char* getHandTagName() override { return "R_hand"; }

  /// Routes each sample: gait animations through the walk-run blend, the
  /// idle through the lean; anything else (and a dead person) by default.
  void getPoseFrame(CDeformableModelInstance& instance, const SPoseSample& sample) override;

  // Added operations (the angler overrides most of them).
  virtual bool validateModel(String& error) { return false; }
  virtual bool findNamedBones(String& error) { return false; }
  virtual void tryGetUp();
  virtual void getSoftBodyFileName(String& out);
  virtual void getGaitWeightTargets(float& walkTarget, float& runTarget);
  virtual void controlPlayer(float dt, bool allowed) {}
  virtual void walkStep(float dt) {}
  virtual bool swapCarriedSlots(bool flag);
  virtual int32_t getMoveAnimation();
  /// The walk-run blend: the sample, then its run (or walk) partner at the
  /// phase-matched frame blended over it by the run weight; false (nothing
  /// posed) while the run weight is 0 or the partner is missing.
  virtual bool poseLocomotion(CDeformableModelInstance& instance, const SPoseSample& sample);
  virtual bool poseFreeDirection(CDeformableModelInstance& instance, const SPoseSample& sample) { return false; }
  /// The idle lean toward the head-look yaw; false when it does not apply.
  virtual bool poseIdle(CDeformableModelInstance& instance, const SPoseSample& sample);
  virtual int32_t getHandState() { return 0; }
  virtual int32_t getActionState() { return 0; }

  /// Sets the stance and its time; a changed stance refills the table.
  void setStance(int32_t value, float time);
  /// The forward speed of the vehicle the person sits in, in the vehicle's
  /// frame; 0 until the angler has a vehicle.
  float getVehicleSpeed() const { return 0.0f; }
  /// The movement dispatch by movement state (0 AI, 1 player, 2 walk-to,
  /// 3 none, 4 frozen, 5 synchronised, 6 spline).
  void movementDispatch(float dt);
  /// The part step of set-up and spawn: detached-part records and
  /// validateModel.
  bool partStep(String& error);
  /// Hand tags "R_hand" and "L_hand" and the slots' required parts.
  void setHandTags();
  /// True when the previous table applies to animation a (a blend still
  /// running into it from the table as it was before the last reload).
  bool previousTableApplies(int32_t animation) const;
  /// Not the applicable table's idle but one of its entries 1-12.
  bool isGaitAnimation(int32_t animation) const;
  /// The seeded death push bone: named bone 6 on a true draw, else 7.
  int32_t deathPushBone(bool draw) const { return namedBones[draw ? eHumanBoneDeathPushA : eHumanBoneDeathPushB]; }

  int32_t bodyParts[kHumanBodyParts];
  int32_t namedBones[eHumanBoneCount];
  int32_t anglerIndices[3] = {-1, -1, -1};
  CCharacterStateTable stateTable;
  CCharacterStateTable previousStateTable;
  bool freeDirectionActive = false;
  int32_t stance = 0;
  float stanceTime = 0.0f;
  CVector anglerVector = {0, 0, 0};
  float walkWeight = 0.0f;
  float runWeight = 0.0f;
  float animSpeedScale = 1.0f;
  IAiController* aiControllerRef = nullptr;  ///< the subclass's; not owned
  int16_t locomotionAnimations[kHumanLocomotionAnimations];
  int16_t idleAnimations[kHumanActions * kHumanHands];
  CVector forwardDirection = {0, 0, 1};

  static void registerClass();
  static CEntityClassType& s_classType;

 protected:
  /// The AI step of the movement dispatch.
  void aiStep(float dt);
  /// The soft-body step of the movement dispatch.
  void softBodyStep(float dt);
};

/// Index of a locomotion animation: move 0 walk, 1 run, 2 turn.
inline int32_t humanLocomotionIndex(int32_t move, int32_t action, int32_t hand, int32_t direction) {
  return ((move * kHumanActions + action) * kHumanHands + hand) * kHumanDirections + direction;
}
