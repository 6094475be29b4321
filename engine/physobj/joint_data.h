#pragma once

// SJointData: one joint request, shared by every actor that builds joints
// (physics objects, box actors) and by scripts, which see it as the script
// class "SJointData" with the enumeration EPhysicsJointType as its kind.
//
// The record is script memory as well as native memory: a script's
// SJointData lives in script data and natives read it in place, so the
// layout below is the script layout (48 bytes, checked). The other actor is
// held as its script reference, which resolves to nothing once the actor is
// gone, so a request kept across frames never points at a dead actor.
//
// Units: feet, and degrees or radians for stops as each joint kind says.
// Main thread only.

#include <cstdint>

#include "base/math/vector.h"

class CActorBase;

enum EPhysicsJointType : int32_t {
  ePhysicsJointBasic = 0,
  ePhysicsJointUniversal = 1,
  ePhysicsJointBall = 2,
  ePhysicsJointHinge = 3,
  ePhysicsJointSlider = 4,
  ePhysicsJointFixed = 5,
  ePhysicsJointHinge2 = 6,
  ePhysicsJointMax = 7,
};

struct SJointData {
  int32_t type = ePhysicsJointBasic;  ///< EPhysicsJointType
  CVector axis{0, 0, 0};              ///< hinge or slider axis in the owner's local frame
  float loStop = 0.0f;
  float hiStop = 0.0f;
  float stopERP = 0.8f;
  float stopCFM = 0.2f;
  CVector wPos{0, 0, 0};  ///< anchor point, world coordinates
  uint32_t actor = 0;     ///< script reference of the other actor; 0: the world

  /// The other actor, null for none or one that is gone.
  CActorBase* getActor() const;
  void setActor(CActorBase* other);
};

/// Script offsets of the members.
constexpr int32_t kJointDataTypeOffset = 0;
constexpr int32_t kJointDataAxisOffset = 4;
constexpr int32_t kJointDataLoStopOffset = 16;
constexpr int32_t kJointDataHiStopOffset = 20;
constexpr int32_t kJointDataStopERPOffset = 24;
constexpr int32_t kJointDataStopCFMOffset = 28;
constexpr int32_t kJointDataWPosOffset = 32;
constexpr int32_t kJointDataActorOffset = 44;
constexpr int32_t kJointDataSize = 48;

/// The script type of a joint handle ("Joint"): scripts hold joints only as
/// opaque references.
struct SMirtoObjectType;
extern const SMirtoObjectType g_jointScriptType;

/// Declares EPhysicsJointType, the class "SJointData" with its members,
/// constructor, destructor and "bool setPosFromTag(@CActor actor, string
/// tagName)", and the opaque class "Joint". Once per script machine, before
/// any class whose natives name these types.
void registerJointDataScriptTypes();

struct rbxJoint;
struct rbxWorld;

/// A new joint of the request's kind in the world, unattached; none when
/// the dynamics library cannot make one. Kinds past the last named one make
/// a hinge-2 joint.
rbxJoint* createJointOfKind(rbxWorld* world, int32_t type);

/// Gives a joint made by createJointOfKind the request's anchor (wPos),
/// axes and stops: basic and universal joints take axis1 and axis2 (the
/// caller's frame around the bar between the bodies; only a universal joint
/// takes the stops, as given), a hinge the world axis with its stops in
/// degrees, a slider the world axis with its stops as given, a fixed joint
/// the stop ERP and CFM, a hinge-2 joint the anchor.
void configureJoint(rbxJoint* joint, const SJointData& data, const CVector& worldAxis, const CVector& axis1,
                    const CVector& axis2);
