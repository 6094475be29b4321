#pragma once

// CBoneSimActorBase: an actor made of a skinned model whose bones are
// simulated, as cloth (a spring-linked bone list read from a ".jug" file
// beside the model and blown by wind), as a soft body (one physics body per
// bone read from a ".sbs" file, falling, colliding and taking pushes), or
// both. A soft body can be towed along a path actor by one of its bones.
// Flags, weeds and hanging nets in levels are such actors; the game's
// CBoneSimActor (animals and people made limp) derives from this class.
//
// Operations it overrides, in slot order, and what a derived class may rely
// on when it overrides them in turn:
//   getClassType;
//   the destructor: releases both simulations and both model instances;
//   setEnabled: the base's only;
//   moveTo: the base's, then the cloth's blend back to 1;
//   setup: models, cloth, soft body, wind limits zeroed (see setup below);
//   process: towing, cloth in wind, soft body, attached actors;
//   activate: the base's, then the soft body started from the current pose;
//   deactivate: the base's, then the soft body disabled;
//   precacheTextures, setTextureCacheState: forwarded to the main model;
//   addToDisplayList: main model, and the shadow model into shadow passes;
//   collidesWith: purposes 1, 4, 12 refused; the soft body's bones or the
//     skinned model answer;
//   getHurt: pushes the cloth and the soft body; always true;
//   getMass: the soft body's mass, 0 without one;
//   getInertialVelocity: the first soft-body bone's velocity, else zero.
// The bone body nearest a point is answered by getSoftBodyNear (the actor
// base's getBody takes a part index, not a point). It adds no virtual
// operations and saves no state beyond the base's.
//
// Units: feet, seconds, pounds. Main thread only, between physics steps.

#include <cstdint>

#include "base/core/engine_string.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "skinned/deformable_model_instance.h"

class CClothSim;
class CSoftBodySim;
class CSplinePath;
struct rbxBody;

/// Pushes of a hit: above kBoneSimStrongHit strength the strong push.
constexpr float kBoneSimStrongHit = 10.0f;
constexpr float kBoneSimStrongPush = 10.0f;
constexpr float kBoneSimStrongRadius = 2.0f;
constexpr float kBoneSimWeakPush = 5.0f;
constexpr float kBoneSimWeakRadius = 1.0f;

/// The level's wind at a point (feet per second); false when the level has
/// none. The wind actors install the answer; without one there is no wind.
using BoneSimWindSource = bool (*)(const CVector& point, CVector& wind);
void setBoneSimWindSource(BoneSimWindSource source);

/// The cloth file of a model: its file name with the extension ".jug".
String boneSimClothFileName(const char* modelFileName);
/// The soft-body file of a model: its file name without a leading
/// "skeletal" folder, with the extension ".sbs".
String boneSimSoftBodyFileName(const char* modelFileName);

class CBoneSimActorBase : public CActor {
 public:
  CBoneSimActorBase();
  ~CBoneSimActorBase() override;
  CBoneSimActorBase(const CBoneSimActorBase&) = delete;
  CBoneSimActorBase& operator=(const CBoneSimActorBase&) = delete;

  CEntityClassType* getClassType() const override;
  void setEnabled(bool enable) override;
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// Caches the main model (and the shadow model, which takes the main
  /// model's name when it has none) and plays animation 1; loads and binds
  /// the cloth ("<model>.jug") when hasClothSim and the soft body
  /// ("<model without a leading skeletal folder>.sbs") when hasSoftBodySim;
  /// a missing soft body clears hasSoftBodySim and fails. Then collidable,
  /// wind limits zero, bounds from the model, the camera path resolved.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  void activate() override;
  void deactivate(int32_t reason) override;
  void precacheTextures(uint8_t flag) override;
  void setTextureCacheState(int32_t value) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  bool getHurt(SDamageInfo* damage) override;
  float getMass() override;
  void getInertialVelocity(CVector& out) override;

  /// The soft-body bone body nearest the world point; null without a soft
  /// body or a point.
  rbxBody* getSoftBodyNear(const CVector* point) const;
  /// Starts towing the soft body by boneIndex along the camera path. Only
  /// with a path, not already following, with a soft body and a bone index
  /// within its bones; otherwise nothing.
  void followCameraPath(int32_t boneIndex);
  /// One towing step (part of process).
  void towAlongPath(float frameTime);

  /// The entry under CActor, the editable properties and the script class
  /// with setMaxWind, setMinWind and followCameraPath. Levels can place the
  /// class once start-up has called it.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// The path actor to tow along: the one behind hCameraPath when the
  /// handle is set (none once that actor is gone), else cameraPath as set.
  CSplinePath* currentPath();

  CDeformableModelInstance modelInstance;
  /// Drawn only into shadow passes; the main model's file when unnamed.
  CDeformableModelInstance shadowModelInstance;
  CClothSim* clothSim = nullptr;        ///< owned; made at set-up when needed
  CSoftBodySim* softBodySim = nullptr;  ///< owned; made at set-up when needed
  int32_t hasClothSim = 0;
  int32_t hasSoftBodySim = 1;
  CVector maxWind{0, 0, 0};  ///< feet per second; zero after every set-up
  CVector minWind{0, 0, 0};
  bool collideWithActors = false;
  bool rendersShadow = true;
  bool selfCollision = false;
  SEntityHandle hCameraPath;
  CSplinePath* cameraPath = nullptr;  ///< resolved at set-up from hCameraPath
  bool deleteAtEndOfPath = true;
  int32_t followBone = 0;
  float followTime = 0.0f;  ///< seconds along the path
  bool following = false;
};

/// The actor as a CBoneSimActorBase when its class derives from it.
CBoneSimActorBase* asBoneSimActor(CActorBase* actor);
