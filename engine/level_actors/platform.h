#pragma once

// CPlatform: a moving platform. A rigid model travels back and forth along a
// camera path (named by the "Path" property, kept as an entity handle and
// looked up at each use) under a small state machine whose decisions come
// from three script conditions (functions of the level program). It plays
// start, stop and moving sounds, fires script events on arrival and while
// moving, and carries a kinematic-like physics body driven by a linear and
// an angular motor towards the path, so that physical objects ride on it.
// Attached to another platform whose model has a "female" tag, a platform
// whose model has a "male" tag slides along its own path until the tags
// meet.
//
// `param` is a time along the path (seconds of path time); the movement
// rate is path time per second of frame time.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>
#include <memory>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "physics/actor_physics.h"
#include "physobj/geom_container.h"
#include "scene/model_actor.h"
#include "scene/model_instance.h"
#include "script/event_command.h"
#include "sound/sound_handle.h"

struct rbxBody;
struct rbxJoint;
class CCameraPathActor;

/// States of a platform.
constexpr int32_t kPlatformAtStart = 0;
constexpr int32_t kPlatformAtEnd = 1;
constexpr int32_t kPlatformStopped = 2;
constexpr int32_t kPlatformToEnd = 3;
constexpr int32_t kPlatformToStart = 4;

/// Platform physics: geom categories, weight (pounds), motor force.
constexpr uint32_t kPlatformGeomCategory = 0x1000;
constexpr uint32_t kPlatformGeomCollide = 0x56;
constexpr float kPlatformWeight = 200.0f;
constexpr float kPlatformMotorForce = 10000.0f;
/// Processing priority of platforms (actors run lowest first).
constexpr int32_t kPlatformPriority = 50;
/// Process radius set at set-up (feet).
constexpr float kPlatformProcessRadius = 900.0f;
/// The tag search along the path: most steps and the smallest step.
constexpr int32_t kPlatformTagSearchSteps = 100;
constexpr float kPlatformTagSearchEpsilon = 0.0001f;

class CPlatform : public CActor {
 public:
  /// A condition property (type 10): asked with the 8-byte block {result,
  /// platform}, the level program's calling convention for a function
  /// "bool f(@CPlatform)".
  class CCondition : public CEventCondition, public IPropertyEventBinding {
   public:
    explicit CCondition(const char* prototype) : CEventCondition(prototype, 8) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
  };
  /// A command property (type 9), fired with the platform as its 4-byte block.
  class CCommand : public CEventCommand, public IPropertyEventBinding {
   public:
    explicit CCommand(const char* prototype) : CEventCommand(prototype, 4) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
  };

  CPlatform();
  /// Releases geoms, body, motors, the sound handles (the moving loop is
  /// left to end by itself) and the model.
  ~CPlatform() override;
  CPlatform(const CPlatform&) = delete;
  CPlatform& operator=(const CPlatform&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base, then the geoms follow the enabled state.
  void setEnabled(bool enable) override;
  /// The base move; with a body, the body follows (position + comOffset in
  /// world axes, the rotation).
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  /// Slides along the own path to the parent's "female" tag when both tags
  /// exist; otherwise the base behaviour.
  void positionAttached(const CXform& parentTransform) override;
  /// A warp only snaps back onto the path.
  void applyMoveCommand(const SMoveCommand& command) override;
  /// The path velocity times the rate while moving (feet per second).
  void getInertialVelocity(CVector& out) override;
  IActorBody* getBody(int32_t part) override;
  IActorModel* getModelInstance() override;

  /// 0 always.
  virtual int32_t getPlatformQuery();
  /// The model's tag transform in the model's frame; false without it.
  virtual bool getTagTransform(const char* name, CXform& out);
  /// Builds body, geoms and motors (nothing with geomType 0); false with
  /// the geom builder's text.
  virtual bool createPhysics(String& error);

  // ------------------------------------------------ movement

  /// Clamps goal to the path, picks the direction, the rate (>0 taken, <0
  /// the configured one, 0 kept), plays the start sound.
  void startMoving(float goal, float rate);
  void stopMoving();
  void moveToStart();
  void moveToEnd();
  void moveToKey(int32_t index, float rate);
  void moveToNextKey(float rate);
  void moveToPrevKey(float rate);
  /// Sets param; at an end the platform becomes stopped; then placed.
  void setParameter(float value);
  /// Places the actor (warp, or without a body) or drives the motors
  /// towards the path pose at param.
  void syncToPath(bool warp);
  /// The path's total time, 0 without a path.
  float getPathLength() const;
  /// The path named by the handle, or null (no path, gone, not a path).
  CCameraPathActor* getPath() const;
  /// Shows or hides the matching model parts; the number matched.
  int32_t enableParts(const char* pattern, bool show);

  rbxBody* getRigidBody() const { return body; }
  rbxJoint* getLinearMotor() const { return linearMotor; }
  rbxJoint* getAngularMotor() const { return angularMotor; }

  /// Enters the class (factory, size, properties) and its script class and
  /// methods. Once at start-up, after CActor.
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ properties and state

  CModelInstance modelInstance;
  int32_t state = kPlatformAtStart;
  int32_t groundType = 0;
  float param = 0.0f;
  float goalParam = 0.0f;
  float movementRate = 0.0f;
  float forwardMovementRate = 1.0f;
  float backwardMovementRate = 1.0f;
  SEntityHandle hPathActor;
  CCondition toStartCondition{"bool <actor>_shouldMoveToStart(@CPlatform platform)"};
  CCondition toEndCondition{"bool <actor>_shouldMoveToEnd(@CPlatform platform)"};
  CCondition stopCondition{"bool <actor>_shouldStop(@CPlatform platform)"};
  CCommand arriveAtEndEvent{"void <actor>_onArriveAtEnd(@CPlatform platform)"};
  CCommand arriveAtStartEvent{"void <actor>_onArriveAtStart(@CPlatform platform)"};
  String startSound;
  String stopSound;
  String activeSound;
  HSound startSoundHandle;
  HSound stopSoundHandle;
  HSound activeSoundHandle;
  uint32_t activeInstance = 0;  ///< the moving loop's instance, 0 none
  int32_t oneShot = 0;
  int32_t plotAsBoxInShadow = 0;
  int32_t plotInShadowFlag = 1;
  CCommand movingEvent{"void <actor>_onMoving(@CPlatform platform)"};
  bool alwaysVisible = false;
  bool processPlatformAllTime = false;
  bool pushCamera = true;
  int32_t loop = 0;
  int32_t damageStyle = 0;
  int32_t damageType = 100;
  CVector lastPathPosition{0, 0, 0};
  float damageTimer = 0.0f;
  int32_t damageId = 0;
  CGeomContainer geoms;
  int32_t geomType = 1;
  int32_t geomMaterial = 0;
  CVector comOffset{0, 0, 0};
  rbxBody* body = nullptr;
  rbxJoint* angularMotor = nullptr;
  rbxJoint* linearMotor = nullptr;
  int32_t modelType = 0;

 private:
  /// The condition's answer; an unbound, failing (-1) or missing function
  /// is false.
  bool ask(CCondition& condition);
  void releasePhysics();
  /// Geoms at the world centre of mass with the actor's rotation.
  void placeGeoms();
  /// The path pose at a time in world space.
  void poseAt(const CCameraPathActor& path, float time, CVector& position, CEulerAngles& orient) const;
  void searchTagAlignment(CPlatform& parent);
  void prepareCrushQuery();
  void stopActiveLoop();

  CPhysicsBodyView m_bodyView{nullptr};
  std::unique_ptr<CRigidActorModel> m_actorModel;
};

/// The actor as a CPlatform when its class derives from it.
CPlatform* asPlatform(CActorBase* actor);
