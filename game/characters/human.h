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

/// Radius of the sensor sphere that travels with a person, feet.
constexpr float kHumanSensorRadius = 3.0f;

/// What a person's animation events need of the AI node it uses; the AI
/// library installs it (the node classes live above the characters).
struct SHumanNodeEvents {
  /// The node's next chosen animation, -1 when it has none.
  int32_t (*nextAnimation)(CAINode* node) = nullptr;
  /// Raises the node's animation signal with the text, for the person.
  void (*signal)(CAINode* node, CCharacter* person, const char* text) = nullptr;
  /// The person leaves its node, raising the node's completion event.
  void (*leave)(CCharacter* person) = nullptr;
};
void setHumanNodeEvents(const SHumanNodeEvents& events);

/// The aim grid entry for a position in a 3 x 3 grid around centre:
/// column -1 left, 0 middle, 1 right; row -1 low, 0 mid, 1 high. Rows lie
/// three entries apart, high first (centre 55: 51 is high left, 59 low right).
inline int32_t humanAimGridEntry(int32_t centre, int32_t column, int32_t row) { return centre - 3 * row + column; }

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
  bool collidesWith(ICollisionQuery* query) override { return collidesWithFlagged(query); }
  /// The sensor sphere: radius 3.0, character material, masks 0.
  void createExtraGeom() override;
  /// The variant's cloth word, 0 without a variant.
  int32_t getClothSimKind() override;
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
  /// Poses an aimed, recoil or firing animation from its 3 x 3 grid at the
  /// place getAimWeights reports, blended over the sample's own pose by the
  /// reported weight; false (nothing posed) when no weights are reported.
  virtual bool poseAimedAnimation(CDeformableModelInstance& instance, const SPoseSample& sample);
  /// Where to pose in the aim grid: horizontal and vertical in [-1, 1]
  /// (right and up positive), the grid's weight over the animation's own
  /// pose in [0, 1], and the grid phase in [0, 1] (negative: the sample's
  /// phase). False: no aim; the angler fills it.
  virtual bool getAimWeights(float& horizontal, float& vertical, float& weight, float& phase) { return false; }
  virtual int32_t getHandState() { return 0; }
  virtual int32_t getActionState() { return 0; }
  /// Each frame before the movement: the stance and animation set for the
  /// person's footing. A plain person keeps its stance.
  virtual void updateStance(float dt) {}
  /// The name of the actor in the first carry slot, "none" when empty.
  virtual const char* getCarriedActorName();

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
  /// The cloth step of set-up: with a variant whose cloth word is set, the
  /// simulation is made once and loads "<model>.jug", then binds to the
  /// instance. False with the loader's text.
  bool loadCloth(String& error);
  /// The model file name without folder and extension.
  void getModelStem(String& out);
  /// Hand tags "R_hand" and "L_hand" and the slots' required parts.
  void setHandTags();
  /// True when the previous table applies to animation a (a blend still
  /// running into it from the table as it was before the last reload).
  bool previousTableApplies(int32_t animation) const;
  /// Not the applicable table's idle but one of its entries 1-12.
  bool isGaitAnimation(int32_t animation) const;
  /// The aim grid's centre entry (55 aimed, 64 recoil, 73 firing) for a
  /// sample in one of those groups at its frame; -1 otherwise.
  int32_t aimGridCentre(CDeformableModelInstance& instance, const SPoseSample& sample) const;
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
  rbxGeom* sensorGeom = nullptr;  ///< owned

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
