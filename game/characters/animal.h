#pragma once

// CAnimal: the base of the lake's non-fish animals (the alligator and the
// mallard). It adds to the character its own skinned model instance, a
// collision cylinder lying along the body, the animal locomotion model (walk
// and run blended by speed; the blend drives the root-motion velocity and
// the playback rate; turns in place; an injured run), the limp fall when the
// animal is more than 10 feet above the floor, impact damage from physics
// contacts with instant death under a vehicle, and an owned AI controller
// that a subclass creates.
//
// Registered without a factory: never placed by itself. Frame order: think
// is the animal's post-process (the character's frame start, then animation,
// timers, the movement step, gravity and root motion), then process.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "characters/animation_state_table.h"
#include "characters/character.h"
#include "skinned/deformable_model_instance.h"

class CTerritoryNode;
struct SHitInfo;

/// Rows and columns of the animal's gait table.
enum EAnimalGait : int32_t { eGaitWalk, eGaitRun, eGaitTurn, eGaitInjuredRun, eGaitCount };
enum EAnimalGaitColumn : int32_t { eGaitStraight, eGaitRight, eGaitLeft, eGaitColumnCount };

/// Collision masks of the animal's cylinder.
constexpr uint32_t kAnimalCollideBits = 0x400bf;
constexpr uint32_t kAnimalCategoryBits = 0x10;
/// Height above the floor beyond which an animal falls limp, feet.
constexpr float kAnimalFallHeight = 10.0f;
/// Closing speed below which contacts hurt nothing, feet per second.
constexpr float kAnimalImpactThreshold = 10.0f;
/// Damage type of contact damage.
constexpr int32_t kAnimalImpactDamageType = 100;
/// The alligator's sinking effect.
constexpr const char* kAnimalSinkEffect = "fx_water_alligator_sink.pyx";

// ---------------------------------------------------------------- locomotion arithmetic

/// Walk and run targets for a locomotion amount s in [0, 1]: walk only at
/// s <= 0.3 or while walking is forced, run only at s >= 10, else the run
/// target (s - 0.3) / 9.7. The divisor keeps a full-stick run target at
/// about 0.072.
void animalGaitWeightTargets(float amount, bool forceWalk, float& walkTarget, float& runTarget);

/// One gait clip's reading: root z displacement over the clip, feet, and
/// its duration (frames - 1) / rate, seconds.
struct SGaitClip {
  float displacement = 0.0f;
  float duration = 0.0f;
  /// |displacement| / duration; 0 for a clip of no duration (a one-frame
  /// clip never divides by zero).
  float speed() const;
};

/// The four clips the root-motion velocity reads: forward walk and run
/// (state entries 1 and 7) and their backward partners (2 and 8).
struct SGaitClips {
  SGaitClip walkForward, runForward, walkBackward, runBackward;
};

/// The blended root-motion speed, feet per second. forward and backward are
/// the input's forward and backward amounts; freeDirection weighs each term
/// by its amount.
float animalGaitSpeed(const SGaitClips& clips, float walkWeight, float runWeight, float forward, float backward,
                      bool freeDirection);
/// The playback-rate factor 1 + run weight x (W / R - 1) with W and R the
/// amount-weighted walk and run durations; 1 when the run weight is not
/// above 0 or R is 0.
float animalPlaybackScale(const SGaitClips& clips, float runWeight, float forward, float backward);
/// The phase-matched start frame of a partner gait clip: the current phase
/// frame / (frames - 1), mirrored onto the target. A one-frame clip has
/// phase 0 and start frame 0.
float gaitPartnerStartFrame(float currentFrame, int32_t currentFrames, int32_t targetFrames);
/// Closing speed of a contact: the length of the relative velocity for a
/// zero normal, otherwise -normal . relative.
float contactClosingSpeed(const CVector& normal, const CVector& relativeVelocity);

class CAnimal : public CCharacter {
 public:
  CAnimal();
  ~CAnimal() override;

  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void think(float frameTime) override;
  void activate() override;
  bool onContacts(int32_t count, SHitInfo* records) override;
  bool collidesWith(ICollisionQuery* query) override { return collidesWithFlagged(query); }
  IActorModel* getDeformableModelInstance() override { return modelInstance.getActorModel(); }
  void respawnAt(const CVector& position, const CEulerAngles& angles) override;

  void updateBones() override;
  void validateCapsule(CStrList* warnings) override {}
  bool getCapsule(CVector& bottom, CVector& top, float& radius) override;
  bool wantsNoCollision() override { return false; }
  bool createCollisionGeom() override;
  void loadAnimations() override;
  int32_t mapAnimation(int32_t index) override;
  void loadMotionAnimations() override;
  void startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) override;
  void handleAnimationEvent(const SAnimEvent* event) override;
  int32_t getGroundMode() override;
  int32_t getRootBone() override { return rootBone; }
  void getAimPoint(CVector& out) override;
  bool getMotionDisplacement(float dt, CVector& out) override;
  void updateMotionControl(float dt) override;
  bool steerWalk(float dt) override;

  // Added operations, slot order.
  virtual bool hasSkeleton();
  virtual int32_t getLocomotionState() { return locomotionState; }
  /// The caller sets both targets to 0 first.
  virtual void getGaitWeightTargets(float& walkTarget, float& runTarget);
  virtual void updateLocomotion();
  virtual int32_t getMoveAnimation();
  virtual void updateLocomotionAnimation();
  virtual void loadLocomotionAnimations();
  virtual void loadIdleAnimation();
  virtual int32_t getIdleVariant() { return 0; }

  /// True when the previous table applies to animation a: layer 0 is still
  /// blending a in and a is the previous table's idle, walk or run entry.
  bool previousTableApplies(int32_t animation) const;
  /// Not the applicable table's idle, but one of its entries 1-3 or 7-9.
  bool isGaitAnimation(int32_t animation) const;
  /// The soft-body step of the movement step.
  void softBodyStep(float dt);
  /// The controller is owned: it is deleted with the animal.
  void setOwnedController(IAiController* controller);

  int32_t alwaysThink = 0;
  CDeformableModelInstance modelInstance;
  int32_t aimBone = -1;
  int32_t rootBone = -1;
  int32_t locomotionState = -1;
  CCharacterStateTable stateTable;
  CCharacterStateTable previousStateTable;
  CTerritoryNode* territoryNode = nullptr;
  IAiController* ownedController = nullptr;  ///< owned; also the character's aiController
  float walkWeight = 0.0f;
  float runWeight = 0.0f;
  float animSpeedScale = 1.0f;
  int16_t gaitAnimations[eGaitCount][eGaitColumnCount];
  int16_t idleAnimations[1] = {-1};
  uint32_t sinkEffect = 0xFFFFFFFFu;
  bool swimming = false;
  bool diving = false;
  bool sinkEffectStarted = false;
  float swimDepth = 0.89f;
  CEulerAngles smoothedAngles = {0, 0, 0};
  CEulerAngles targetAngles = {0, 0, 0};

  static void registerClass();
  static CEntityClassType& s_classType;

 protected:
  /// The gait clip of a state entry read from the skeleton.
  SGaitClip gaitClip(int32_t entry);
  /// Frame count of an animation; 0 for -1 or an index outside the list.
  int32_t frameCountOf(int32_t animation) const;
  /// The AI step of the movement step.
  void aiStep(float dt);
};

/// The animal behind an actor, or null (a safe class test).
CAnimal* asAnimal(CActorBase* actor);
