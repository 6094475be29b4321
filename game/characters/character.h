#pragma once

// CCharacter: the base of every animated being (people, animals, fish). It
// adds to the game actor a character-info file and variant that choose the
// skinned model, hit points with a death state and a death event, motion
// state for the capsule and body, a walk-to queue, carry slots, head look,
// synchronised animations, talking and the pointer to the AI controller.
//
// The class is abstract: a derived class holds the skinned model instance
// (it hands it over with setModelInstance and answers
// getDeformableModelInstance), chooses the animations and creates the
// controller. The character poses its instance's layers through
// IDeformableModelPoser, its second base.
//
// Frame order: the game base calls think (the character part runs first in
// every derived class: clearing the frame's motion, the death step, contact
// upkeep, a pending ragdoll) and then process (move with collision, turn,
// bones, overlay timers).
//
// Operations that the capsule, animation control, walking, carrying, sight
// and cloth code fill in answer false or 0 here and do nothing.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>

#include "actors/actor_base.h"
#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "base/math/vector.h"
#include "entity/property_members.h"
#include "gamebase/game_actor.h"
#include "script/event_command.h"
#include "skinned/deformable_pose.h"
#include "sound/sound_handle.h"

class IAiController;
class CAINode;
class CSplinePath;
class CBaseView;
class CCharacterInfo;
class CCharacterInfoVariant;
class CClothSim;
class CDeformableModelInstance;
class CSoftBodySim;
class IContactSet;
class COutStream;
class CInStream;
class CStrList;
struct SAnimEvent;
struct SAnimRequest;
class ICollisionQuery;
class IDeformableModelAccess;
class CMatrix;
struct rbxBody;
struct rbxGeom;
struct rbxJoint;
struct SCollisionResult;
struct SDamageInfo;
struct SHitInfo;

/// A walk-to request as the character keeps it (the script structure
/// SScriptWalkInfo is its 48-byte script form, converted at the script
/// boundary).
struct SWalkInfo {
  CVector wDest = {0, 0, 0};         ///< destination, feet
  CEulerAngles orient = {0, 0, 0};   ///< orientation at the destination
  CActorBase* destActor = nullptr;   ///< destination actor, or null
  float atDestTol = 3.0f;            ///< arrival tolerance, feet
  float runDistTol = 1e30f;          ///< running distance tolerance, feet
  float facingTol = 1e30f;           ///< facing tolerance
  uint32_t eventFunction = 0;        ///< script function called on arrival, 0 none
  bool cancelScriptControl = false;  ///< release script control on arrival
};

/// Bytes of the script structure SScriptWalkInfo.
constexpr int32_t kScriptWalkInfoSize = 48;
/// The script form (48 bytes, 32-bit references) to the native record and
/// back, field by field.
SWalkInfo walkInfoFromScript(const uint8_t* record);
void walkInfoToScript(const SWalkInfo& info, uint8_t* record);

/// One carry slot.
struct SCarrySlot {
  CActorBase* actor = nullptr;  ///< carried actor, or null
  String tagName;               ///< tag of the character's model the actor sits at
  String objectTagName;         ///< tag of the carried actor put on tagName; empty: its origin
  int32_t requiredPart = -1;    ///< model part that must be shown for the slot to take an actor; -1 none
};

/// An event a character fires, editable as a property.
class CCharacterEvent : public CEventCommand, public IPropertyEventBinding {
 public:
  CCharacterEvent(const char* prototype, int32_t frameSize) : CEventCommand(prototype, frameSize) {}
  void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
  const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
};

/// Indexes of the sixteen animation ranges.
enum ECharacterRange : int32_t {
  eRangeStand,
  eRangeWalk,
  eRangeTurn,
  eRangeDodge,
  eRangeJump,
  eRangeNoGravity,
  eRangeNoCollision,
  eRangeHurt,
  eRangeBigHurt,
  eRangeProne,
  eRangeGetup,
  eRangeFiring,
  eRangeRecoil,
  eRangeAimed,
  eRangeLockedTrans,
  eRangeNoCodeLookAt,
  eRangeCount
};
extern const char* const g_characterRangeNames[eRangeCount];

/// The contact a character's ragdoll records: where a bone of its own soft
/// body moved into a contact (at most one each 0.25 s, see onRagdollContact).
///
/// Its normal points from the other party into the bone, the direction in
/// which a bone velocity with velocity . normal <= 0 moves into the contact.
/// A hit record (SHitInfo) of the actor base points the other way, from its
/// actor towards the other party, and contact impulses are built from that
/// direction. This record is therefore no hit record and converts to none,
/// and its normal is named for the way it points: a caller that wants an
/// impulse from it builds a hit record with the normal reversed.
struct SRagdollContact {
  bool recorded = false;               ///< set on recording, cleared by the next think
  CVector point = {0, 0, 0};           ///< world
  CVector normalIntoBone = {0, 0, 0};  ///< unit, from the other party into the own bone
  CVector boneVelocity = {0, 0, 0};    ///< the bone body's velocity, feet per second
  uint32_t word = 0;                   ///< the contact's word (its surface material)
};

/// A skinned-model part that a cloth simulation moves apart from the body:
/// the part, its link value and the variant's two further values.
struct SDetachedPart {
  int32_t part = -1;
  int32_t link = -1;
  int32_t extra1 = 0;
  int32_t extra2 = 0;
};

constexpr int32_t kCharacterWalkQueueSize = 32;
constexpr int32_t kCharacterOverlapCapacity = 8;
constexpr int32_t kCharacterContactCapacity = 5;
constexpr int32_t kCharacterDetachedParts = 200;
/// Physics material of character geometry.
constexpr int32_t kCharacterMaterial = 12;
/// Process radius restored when talking stops, feet.
constexpr float kCharacterProcessRadius = 250.0f;

class CCharacter : public CActor, public IDeformableModelPoser {
 public:
  /// The model history of the "modelNetData" property: four 48-byte records.
  class CmodelNetData_NetHistory : public CNetworkHistory {
   public:
    static constexpr int32_t kRecordSize = 48;
    CmodelNetData_NetHistory() : CNetworkHistory(kRecordSize) {}
    uint8_t* getHistory() override;
    uint8_t* getEntry() override;

   private:
    uint8_t m_entries[kEntryCount][kRecordSize] = {};
  };
  /// The replicated model record (twelve 32-bit words).
  struct SModelNetData {
    uint32_t words[12] = {};
  };

  CCharacter();
  ~CCharacter() override;

  // ------------------------------------------------ CActorBase / CActor overrides

  CEntityClassType* getClassType() const override;
  uint32_t getClassSize() const override;
  bool writeProperties(CWriter* writer, String& error) override;
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  void setEnabled(bool enable) override;
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  bool warpTo(const CVector& position, const CMatrix& rotation) override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// The character part of the frame's first call (see the file comment).
  void think(float frameTime) override;
  void activate() override;
  void deactivate(int32_t reason) override;
  void freeze() override;
  void unfreeze() override;
  void updateBounds() override;
  int32_t getPlayerIndex() override { return m_playerIndex; }
  void setPlayerIndex(int32_t index) override { m_playerIndex = index; }
  int32_t addToDisplayList(IDisplayList* list) override;
  float findFloorHeight() override;
  bool collidesWith(ICollisionQuery* query) override;
  /// The character test with the query's flag word forced to 16 for the
  /// call and cleared to 0 afterwards, whatever it held before and whether
  /// or not the test ran (people and animals answer queries this way).
  bool collidesWithFlagged(ICollisionQuery* query);
  bool getHurt(SDamageInfo* damage) override;
  bool isCarryable() override;
  void onWorldChanged(const CVector& centre, float radius) override;
  void attachNotify() override;
  void stopResting() override;
  void applyMoveCommand(const SMoveCommand& command) override;
  /// A hero: CActorBase's state and 4 bytes of hit points; others 0.
  int32_t getStateSize() override;
  bool saveState(COutStream* output) override;
  bool loadState(CInStream* input, String& error) override;
  IActorBody* getBody(int32_t part) override;
  void getCenterOfMass(CVector& out) override { out = m_centerOfMassOffset; }
  void getPos(CVector& out) override;
  /// A living character: the centre of its local box raised by 1.0, in the
  /// character's frame; 1 point. Otherwise 0.
  int32_t getTagCount(CVector* positions, int32_t capacity) override;
  void getBoundsCenter(CVector& out) override;
  IActorModel* getDeformableModelInstance() override = 0;
  void detachMe() override;
  void getInertialVelocity(CVector& out) override;
  /// 2 when the actor is not created, else the death state.
  int32_t getDeathState() override;
  bool isSpawnable() override;
  void respawnAt(const CVector& position, const CEulerAngles& angles) override;

  // ------------------------------------------------ added operations, slot order

  virtual void resetMotion();
  virtual void animate(float dt);
  virtual void updateCameraFrame();
  virtual void disableSim();
  virtual void enableSim();
  virtual void updateBones();
  virtual void updateLookAt(float dt);
  virtual void render();
  virtual void renderExtra();
  virtual void renderPass(int32_t pass);
  virtual bool isVisibleTo(CActorBase* viewer);
  /// The query's shape against the character's capsule; true on a hit.
  virtual bool testCapsule(ICollisionQuery* query);
  /// The body (or, without one, the collision geometry) to the character's
  /// place and turn: at its position plus the turned centre-of-mass offset.
  virtual void syncPhysicsBody();
  virtual void syncFromPhysicsBody();
  virtual bool usesGravity();
  virtual void validateCapsule(CStrList* warnings);
  virtual bool getCapsule(CVector& bottom, CVector& top, float& radius);
  virtual bool wantsNoCollision();
  virtual void moveWithCollision(float dt, bool gravity);
  /// Moves the character by d (feet, character frame) this frame: the
  /// motors' targets with a body, else the capsule sweep.
  virtual bool CollisionDetection(const CVector& d);
  /// Empties the contact records (count 0, surface words -1, vectors zero):
  /// every collision step records only what it meets itself.
  void clearContacts();
  virtual bool isPlayingNoCollisionAni();
  virtual float getCapsuleRadius();
  /// Half the capsule's length: the body sits at the capsule's middle, so
  /// the feet lie this far below it (0 before the capsule is validated).
  float getFootOffset() const { return capsuleLength > 0.0f ? capsuleLength * 0.5f : 0.0f; }
  virtual void resetCenterOfMass();
  virtual bool createPhysics();
  virtual bool createCollisionGeom();
  virtual void createExtraGeom();
  virtual void setCollisionEnabled(bool on);
  virtual void updatePhysicsEnabled();
  virtual const char* getVoiceFolder();
  virtual int32_t getAnimationCategory(int32_t part);
  virtual int32_t getPartBone(int32_t part);
  virtual void loadAnimations();
  virtual int32_t mapAnimation(int32_t index);
  virtual void resetModelInstance();
  virtual void loadMotionAnimations();
  virtual void setSimMode(int32_t mode);
  virtual int32_t getClothSimKind();
  virtual void startRagdoll(const CVector* point, const CVector* impulse, int32_t bone);
  /// A dead body whose soft body is not running goes limp where it lies
  /// (animals and people call it when they are activated).
  void resumeLimpBodyIfDead();
  /// A contact of the character's geometry, as the physics step reports it
  /// (on a physics job): queues it for the main thread (the game base hands
  /// the queue to processContacts after the step) when it is with another
  /// character or closes at 4 feet per second or more; takes a platform's
  /// turn and velocity.
  virtual void onCollision(const SHitInfo& contact);
  virtual void onAnimationNotify(int32_t a, int32_t b);
  /// Contacts of the soft body's bone geoms: records a bone moving into a
  /// contact (at most one per 0.25 s) and takes the ragdoll damage once
  /// from a body striking faster than contactStepLimit / 6 feet per second.
  virtual void onRagdollContact(const IContactSet& contacts);
  /// The queued contacts, on the main thread after the physics step: the
  /// ragdoll's blows (queued by onRagdollContact) hurt the character; the
  /// other records go to the actor base's handling.
  void processContacts(int32_t count, SHitInfo* records) override;
  /// The first flag byte of a queued ragdoll blow (a physics contact's is 1).
  static constexpr uint8_t kRagdollBlowKind = 2;
  virtual int32_t onFootstep(int32_t eventType, int32_t bone);
  virtual float getSpeedScale();
  virtual void advanceAnimation(float dt);
  virtual void handleAnimationEvent(const SAnimEvent* event);
  virtual int32_t getGroundMode();
  virtual int32_t getRootBone();
  virtual float getSteeringScale();
  virtual void setDeathState(int32_t state);
  /// Hit points 0, then the death event.
  virtual void kill();
  /// Stores value, or 0 when it is not above 0.
  virtual void setHitPoints(float value);
  virtual void onTargetSeen(CActorBase* target);
  virtual void onTargetLost(CActorBase* target);
  virtual void getAimPoint(CVector& out);
  virtual bool canSeeActor(CActorBase* actor, float fieldOfView);
  virtual bool canSeePoint(const CVector& point);
  /// 1 for the attacker the controller remembers, else 2.
  virtual int32_t getRelationTo(CActorBase* actor);
  virtual float getAimSpread();
  virtual const char* getHandTagName();
  virtual void onCarryUpdate();
  virtual bool getMotionDisplacement(float dt, CVector& out);
  virtual void updateMovement();
  virtual bool isPlayingDodgeAni();
  virtual void dropCarriedSlot(int32_t index, const CVector* velocity);
  virtual void dropCarriedActor(CActorBase* actor, const CVector* velocity);
  virtual void positionCarriedActors();
  virtual void positionCarriedSlot(int32_t index);
  virtual void releaseCarriedSlot(int32_t index);
  virtual void setWalkTimeout(float seconds);
  virtual bool canRespawn();
  virtual int32_t getMovementState(float dt);
  virtual void updateMotionControl(float dt);
  virtual bool steerWalk(float dt);
  /// Counts the character's timers down by dt, none below 0.
  virtual void updateTimers(float dt);
  virtual void removeFromGame();
  virtual bool startSyncingAnimation(CCharacter* host, const char* name, String& error);
  virtual void stopSyncingAnimation();
  virtual void onLevelEnd();
  // Declared after the added operations: an override of the poser's
  // operation takes a place in this class's own table.
  /// Events the model instance reaches go to handleAnimationEvent.
  void onAnimationEvent(const SAnimEvent& event) override;

  // ------------------------------------------------ animation control (character_animation.cpp)

  /// Range queries on the layer-0 animation's current frame; false without
  /// animations or when the skeleton lacks the range.
  bool isPlayingRange(int32_t range);
  bool isPlayingJumpAni() { return isPlayingRange(eRangeJump); }
  bool isPlayingTurnAni() { return isPlayingRange(eRangeTurn); }
  /// Layer 0, or layer 1 while it is active.
  bool isPlayingHurtAni();
  bool isPlayingBigHurtAni() { return isPlayingRange(eRangeBigHurt); }
  bool isPlayingProneAni() { return isPlayingRange(eRangeProne); }
  bool isPlayingGetupAni() { return isPlayingRange(eRangeGetup); }
  bool isPlayingLockedTransAni() { return isPlayingRange(eRangeLockedTrans); }
  /// Stores the request's animation as animationState (negative: 0) and
  /// restarts the request on its layer.
  void requestAnimation(const SAnimRequest& request);
  /// Stores state; stops the animation sound when layer 0 plays another
  /// animation than max(state, 0); then requests max(state, 0).
  void setAnimationState(int32_t state, float startFrame, float blendTime, int32_t layer);
  /// Requests index from frame 0 with a 0.5 s blend unless the layer plays it.
  void playAnimationOnLayer(int32_t index, int32_t layer);
  /// Requests a ready request unless its layer plays its animation.
  void playAnimationOnLayer(const SAnimRequest& request);
  /// The script lock: the animation becomes the locked animation (exit flag
  /// as given) and plays on layer 0.
  void lockAnimation(int32_t index, bool exitFlag);
  /// The AI's turn toward a world point, limited by maxTurnStep (consumed).
  void turnTowardPoint(const CVector& point);
  /// Directional locomotion code of locomotionInput for a mode (0-3):
  /// 0 none, 1/2 sidestep left/right, 3 forward, 4 forward-right, 5 right,
  /// 6 back-right, 7 back, 8 back-left, 9 left, 10 forward-left.
  int32_t getLocomotionCode(int32_t mode);
  /// The slave's step of a synchronised animation (movement state 5).
  void followSyncHost();
  /// Warps this character to the host's "sync" tag of the named animation at
  /// frame 0; false with a text.
  bool warpToStartPosAndOrientForSyncing(CCharacter* host, const char* name, String& error);
  /// Finishes the walk in progress after its timeout ran out.
  void checkWalkTimeout();
  /// Finishes walk record 0 and starts the next one.
  void popWalk();

  // ------------------------------------------------ look-at, sight, talking (character_sight.cpp)

  /// The anglers' head look: weight 0..1, yaw and pitch in radians relative
  /// to the head bone's pose.
  void setHeadLookAngles(float weight, float yaw, float pitch);
  /// The automatic head look: looks at the script target, a point, an actor
  /// or the best nearby character; lookingOff fades the look out.
  void updateHeadLook(float dt, const CVector* point, CActorBase* actor, bool lookingOff = false);
  void setLookAtTarget(CActorBase* actor) { scriptLookAtTarget = actor; }
  /// Turns the head bone toward the look angles by the look weight.
  void applyLookAt();
  /// The head look's score of a candidate at distance feet.
  static float headLookScore(float distance, bool currentLook);
  /// Plays a talk sound that follows the character; the talk time (the
  /// sample's length), 0 for a character that is dead or not created.
  float startTalk(const HSound& sound);
  /// Counts the talk down by dt while the sound plays; its end restores the
  /// process radius.
  void talkStep(float dt);
  /// Stops the talk sound at once.
  void stopTalk();

  // ------------------------------------------------ helpers

  /// Hit-points death step: true when the character died in this call.
  bool deathStep();
  /// Hit points 0, dead, then the death event (animals).
  void killNow();
  /// The footstep notification: onFootstep for event types 1, 31 (bone1)
  /// and 7, 37 (bone3) while near the floor.
  void notifyFootstep(int32_t eventType, int32_t bone1, int32_t bone2, int32_t bone3, int32_t bone4);
  /// The actor bounds from the model or the capsule.
  void applyBoundsRule();
  /// The gravity step the people and animal classes run after their
  /// animation: unless the layer-0 animation is in its "noCollision" range,
  /// velocity.y falls by the game's gravity times factorA times factorB.
  void applyGravityStep(float factorA, float factorB);

  // Capsule and collision helpers (character_motion.cpp, character_body.cpp).
  /// In simMode 1: less than 0.01 above the floor; otherwise always.
  bool isOnGround();
  /// Near enough to pass through: see the pair rules in the source.
  bool isOverlapping(CCharacter* other);
  bool shouldCollideWith(CCharacter* other);
  void addOverlap(CCharacter* other);
  /// The no-collision toggle: on empties the overlap list; turning it off
  /// lists every active character that overlaps this one.
  void setNoCollision(bool on);
  /// The frame's contact upkeep: geometry bits and the overlap list.
  void contactUpkeep();
  /// Sweeps the capsule by d (world) with at most iterations tries.
  void sweepCapsule(const CVector& d, int32_t iterations);
  /// Frees the body, its motors and the geometry (set-up and destruction).
  void destroyPhysics();
  /// The physics contact callback of the character's geometry (data: the
  /// character).
  static void geomContactCallback(void* data, rbxGeom* geom, void* block);
  /// Hands every contact of a block to the character's onCollision as a hit
  /// record whose normal points away from the character, towards the other
  /// geom, whichever of the block's two geoms is the character's.
  static void handleContactSet(CCharacter* self, const IContactSet& contacts);
  /// The ragdoll damage, once per ragdoll (its damage id), from a blow at
  /// point.
  void takeRagdollBlow(const CVector& point);
  /// The motors' velocity targets back to 0.
  void clearMotorTargets();
  /// The body's linear and angular velocities back to 0.
  void stopBody();
  /// The simulated path: the linear motor's targets and forces for d.
  void driveBody(const CVector& d);
  /// The simulated turn: the angular motor's first target gains turnRate.
  void turnBody();
  /// Collide and category bits of the geometry for this frame.
  void updateGeomBits();

  /// Floor probes asked for and those answered from the cache (benchmark).
  static int64_t s_floorProbes;
  static int64_t s_floorCacheHits;

  /// The game object's impact routine: a sweep that strikes an actor
  /// reports the hit, the velocity of the whole sweep (feet per second) and
  /// the inverse of the character's physics mass. Null: nothing reported.
  using ImpactRoutine = void (*)(const SCollisionResult& hit, const CVector& velocity, float inverseMass);
  static void setImpactRoutine(ImpactRoutine routine);

  // Physics objects (owned; null until createPhysics / createCollisionGeom).
  rbxBody* rigidBody = nullptr;
  rbxJoint* linearMotor = nullptr;
  rbxJoint* angularMotor = nullptr;
  rbxGeom* collisionGeom = nullptr;
  bool isBoneAxisUp();
  CVector getBoneWorldPoint(int32_t bone);

  /// The skinned model instance the derived class holds (or null).
  CDeformableModelInstance* getModelInstanceOf() const { return m_modelInstance; }
  /// True when the instance has a skeleton (animations).
  bool hasAnimatedModel() const;

  /// Puts actor into carry slot `slot` (dropping what the slot held) and
  /// places it at the slot's tags; objectTag (may be null) names the
  /// carried actor's own tag that lands on the hand. A slot outside the
  /// table is fatal; a hidden required part leaves the slot empty.
  void pickupObjectNow(int32_t slot, CActorBase* actor, const char* objectTag);
  /// The cloth step of the frame (kind from getClothSimKind); dt seconds.
  void processClothSim(float dt);
  /// 1 while a soft body runs, else 0 (also without one).
  int32_t getSoftBodyState() const;

  /// Allocates count empty carry slots (fatal "Out of memory").
  void allocCarrySlots(int32_t count);
  int32_t getCarrySlotCount() const { return m_carrySlotCount; }
  SCarrySlot& getCarrySlot(int32_t i) { return m_carrySlots[i]; }

  /// Replaces the walk queue with one walk / appends one (a full queue
  /// drops the new walk); both through addWalkTo.
  void beginWalkTo(const SWalkInfo& info);
  void queueWalkTo(const SWalkInfo& info);

  // ------------------------------------------------ walk queue, spline following (character_walk.cpp)

  /// Starts or queues a walk (replace empties the queue first). A walk
  /// without destination actor cancels walking (true); a full queue refuses
  /// the walk (false). A walk that starts at once gets its timeout: none
  /// toward a character, else half the distance within [10, 60] seconds.
  bool addWalkTo(const SWalkInfo& info, bool replace);
  /// Copies info into the first free record, facingTol from degrees to
  /// radians; false when all records are in use.
  bool enqueueWalk(const SWalkInfo& info);
  /// Follows the spline path info.destActor from its start (walking when
  /// shouldWalk); no actor stops following (true), an actor that is no
  /// spline path stops following and answers false.
  bool followSpline(const SWalkInfo& info, bool shouldWalk);
  /// One frame along the followed spline, in feet: sets the forward input,
  /// turnRate and moveRequest from the path ahead, capped by this frame's
  /// root motion (which it takes). False without a spline.
  bool followSplineStep(float dt);
  /// Length of the (x, z) part of locomotionInput within [0, 1].
  float getLocomotionAmount() const;
  /// Calls event with (character, text) when it is bound.
  void fireStringEvent(CEventCommand& event, const char* text);

  // ------------------------------------------------ AI nodes (game/ai/character_node_use.cpp)

  /// Takes node: the node learns its user, the node timer starts at 60 s and
  /// the node state at 0 (approach).
  void useAINode(CAINode* node);
  /// Lets the node go (completion event when raiseEvent); 0 without a node.
  int32_t leaveAINode(bool raiseEvent);
  /// The frame of node use (approach, settle, perform); false once no node
  /// is in use.
  bool updateAINodeUse(float dt);
  int32_t getWalkQueueCount() const { return m_walkQueueCount; }
  const SWalkInfo& getWalk(int32_t i) const { return m_walkQueue[i]; }

  // Fields other code reads and writes.
  String charInfoFilename;
  String charInfoVariantName = "Random";
  CCharacterInfo* characterInfo = nullptr;
  CCharacterInfoVariant* variant = nullptr;
  int32_t animationState = -1;

  float turnRate = 0.0f;
  float turnFromPlatform = 0.0f;
  CVector moveRequest = {0, 0, 0};
  CVector pushDisplacement = {0, 0, 0};
  CVector velocity = {0, 0, 0};
  CVector platformVelocity = {0, 0, 0};
  int32_t velocityFrozen = 0;
  bool ignoreCharacterCollisions = false;
  int32_t overlapCount = 0;
  CCharacter* overlaps[kCharacterOverlapCapacity] = {};
  int32_t contactCount = 0;
  uint32_t contactSurface[kCharacterContactCapacity] = {};
  CVector contactNormal[kCharacterContactCapacity];
  CVector contactTriangle[kCharacterContactCapacity][3];
  CVector contactAttempt[kCharacterContactCapacity];

  float capsuleRadius = 1.0f;
  float capsuleLength = -999.0f;
  float floorHeightCache = 9999.0f;

  HSound situationSound;
  HSoundInstance talkSound;
  float talkTimeLeft = 0.0f;

  /// The detached-parts table: filled by the people class at set-up and
  /// spawn, cleared by resetMotion, read by the ragdoll start (those parts
  /// do not decide whether a bone is welded).
  SDetachedPart detachedPartRecords[kCharacterDetachedParts];
  int32_t detachedPartCount = 0;
  /// Appends a record; fatal past kCharacterDetachedParts.
  void addDetachedPart(const SDetachedPart& record);
  bool isDetachedPart(int32_t part) const;

  CBaseView* gameCamera = nullptr;  ///< owned; a hero's camera
  CVector facingDirection = {0, 0, 1};
  int32_t carryPositioningSuspended = 0;
  CVector cameraFramePosition = {0, 0, 0};
  CVector cameraFrameForward = {0, 0, 1};

  int32_t ranges[eRangeCount];

  HSoundInstance animationSound;
  CClothSim* clothSim = nullptr;       ///< owned; a derived class loads it
  CSoftBodySim* softBodySim = nullptr; ///< from the soft-body cache on the first ragdoll
  IActorBody* physicsBody = nullptr;
  bool physicsDriven = true;
  int32_t simMode = 0;
  bool bodyLocked = false;
  bool pendingRagdoll = false;
  CVector ragdollLaunch = {0, 0, 0};
  CVector ragdollPoint = {0, 0, 0};
  CVector ragdollImpulse = {0, 0, 0};
  int32_t ragdollBone = -1;
  float ragdollTimer = 0.0f;
  int32_t ragdollDamageId = 0;
  float ragdollDamageStrength = 0.0f;
  int32_t ragdollDamageType = 100;
  int32_t ragdollAmmoType = 0;
  float shortTimer = 0.0f;
  SRagdollContact ragdollContact;  ///< the recorded soft-body contact
  float speedScale = 1.0f;
  CVector previousPosition = {0, 0, 0};
  CEulerAngles previousOrient = {0, 0, 0};
  float contactStepLimit = 4.0f;

  float hitPoints = 100.0f;
  float maxHitPoints = 100.0f;
  int32_t invulnerableFlag = 0;
  int32_t deathState = kDeathStateAlive;
  CCharacterEvent deathEvent{"void <actor>_onDeath(@CCharacter character)", 4};

  float maxTurnStep = 0.0f;
  bool followingFlag = false;

  bool scriptAnimationControl = false;
  float walkTimeout = -1.0f;
  int32_t lockedAnimation = -1;
  int32_t lockedAnimationExit = 0;
  int32_t walkState = 0;
  CActorBase* scriptLookAtTarget = nullptr;
  CSplinePath* splinePath = nullptr;  ///< the spline followed, or null

  CActorBase* lookActor = nullptr;
  float lookYaw = 0.0f;
  float lookPitch = 0.0f;
  float lookWeight = 0.0f;
  int32_t headLookBone = -1;
  float lookRepickTimer = 0.0f;
  int32_t lookModeFlags = 7;

  CVector centerOfMassOffset() const { return m_centerOfMassOffset; }
  CVector locomotionInput = {0, 0, 0};
  CVector secondInput = {0, 0, 0};
  CVector anglerFrameVector = {0, 0, 0};
  int32_t motionFlags = 0;

  IAiController* aiController = nullptr;
  uint8_t aiEnabled = 1;
  int32_t requestedAnimation = -1;
  CAINode* aiNode = nullptr;  ///< the AI node in use, or null
  int32_t aiNodeState = 0;
  float aiNodeTimer = 0.0f;
  CCharacterEvent rallyEvent{"void <actor>_reachedRallyPoint(@CCharacter character, String destName)", 8};
  CCharacterEvent rallyPointEvent{"void <actor>_reachedRallyPoint(@CCharacter character, @CPathPoint point)", 8};
  CCharacterEvent completedAttackEvent{"void <actor>_completedAttack(@CCharacter character)", 4};
  CCharacterEvent requestDialogEvent{
      "void <actor>_requestDialogEvent(@CCharacter converser, @CCharacter conversee)", 8};
  float awarenessTimer = 0.0f;
  float peopleTimer = 0.0f;
  float anglerAccumulator = 0.0f;
  float animationHoldTimer = 0.0f;
  int32_t spawnType = 2;
  CCharacter* syncHost = nullptr;
  CCharacter* syncPartner = nullptr;
  int32_t savedUpdateOrder = 0;

  SModelNetData modelNetData;
  CmodelNetData_NetHistory modelNetDataHistory;

  /// Registers the class entry (size, properties), the script class and its
  /// methods; once at start-up, after CActor.
  static void registerClass();
  /// Index of the "modelNetData" property record.
  static int32_t s_modelNetDataMember;
  static CEntityClassType& s_classType;

 protected:
  /// The derived class hands over the instance it holds (null for none).
  void setModelInstance(CDeformableModelInstance* instance) { m_modelInstance = instance; }
  void setCenterOfMassOffset(const CVector& offset) { m_centerOfMassOffset = offset; }

 private:
  friend class CCharacterTestAccess;
  static void registerScriptMethods();
  void clearWalkQueue();
  /// Soft body back to the cache, cloth freed (destructor).
  void releaseRagdollAndCloth();
  /// Stops a soft body (deactivate, respawnAt).
  void disableSoftBody();
  /// A dead character's running soft body starts again from the pose.
  void restartSoftBody();

  CDeformableModelInstance* m_modelInstance = nullptr;
  CVector m_centerOfMassOffset = {0, 0, 0};
  int32_t m_playerIndex = -1;
  int32_t m_carrySlotCount = 0;
  SCarrySlot* m_carrySlots = nullptr;
  SWalkInfo m_walkQueue[kCharacterWalkQueueSize];
  int32_t m_walkQueueCount = 0;
};

/// The shake every player view receives from an animation's shake event:
/// strength 0..1, duration, ramp-up and ramp-down seconds. Installed by the
/// game at start-up; null: events shake nothing.
using CharacterViewShake = void (*)(float strength, float duration, float rampUp, float rampDown);
void setCharacterViewShake(CharacterViewShake shake);
/// The error of a carry slot outside a character's slot table.
constexpr const char* kPickupInvalidHandText = "CCharacter::pickupObjectNow - invalid hand index";

/// The actor as a character when its class derives from "CCharacter".
CCharacter* asCharacter(CActorBase* actor);

/// The physics' contacts of a character body read its foot offset and its
/// horizontal movement request, so contacts above the feet slide and a
/// walking character's feet do not stick. The game installs it at start-up.
void installCharacterContactHooks();

/// What a character's queued contacts do to it, as the game hands them out:
/// heard (the contacts), hurt (the damage, with its damage-filter event) and
/// killed (the death, with its death event).
enum class ECharacterContactEvent { Heard, Hurt, Killed };
/// An observer of those events, called where they happen, on the thread they
/// run on: a run of the game checks that they run on the main thread after
/// the physics step. None by default (nothing is observed).
using CharacterContactObserver = void (*)(const CCharacter& character, ECharacterContactEvent event);
void setCharacterContactObserver(CharacterContactObserver observer);
void notifyCharacterContactEvent(const CCharacter& character, ECharacterContactEvent event);

/// Every character in the game list starting at list lets go of actor,
/// which is about to be destroyed: a carry slot holds a plain pointer, and
/// one left on a destroyed actor would move freed memory the next frame.
void dropFromCarriers(CActorBase* list, CActorBase* actor);

/// One frame of cloth by mode: 1 one step of dt, 2 two steps of dt / 2, 3
/// the sub-stepped routine with two steps; each with the owner's velocity
/// (in its own frame, feet per second), orientation and position. Any other
/// mode is the fatal error "CCharacter::processClothSim - Don't know how to
/// handle cloth sim".
void stepClothByMode(CClothSim& cloth, int32_t mode, float dt, IDeformableModelAccess* instance,
                     const CVector& velocity, const CMatrix& orientation, const CVector& position);
