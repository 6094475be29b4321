#include "ai/ai_steering.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_controller_base.h"
#include "ai/ai_goal.h"
#include "ai/obstacle_avoidance.h"
#include "base/math/angles.h"
#include "characters/character.h"
#include "skinned/deformable_model_instance.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kQuarterPi = kPi * 0.25f;
constexpr float kHalfPi = kPi * 0.5f;
/// A goal moved farther than this (squared feet) invalidates the path.
constexpr float kGoalMovedSquared = 25.0f;
constexpr float kNoTurnStep = 9999.9f;
constexpr uint32_t kWaterMask = 2;

/// Speed factor of a turn of `a` radians this frame: full speed below 45
/// degrees, falling to 0 at 90.
float turnSpeedFactor(float a) {
  if (a < kQuarterPi) return 1.0f;
  if (a <= kHalfPi) return std::clamp(1.0f - (a - kQuarterPi) / kQuarterPi, 0.0f, 1.0f);
  return 0.0f;
}
}  // namespace

void CAiControllerBase::steer(float dt) { steerToTarget(dt); }

void CAiControllerBase::setTargetPoint(const CVector& point) {
  targetPoint = point;
  arrivalState = kArrivalUnknown;
}

void CAiControllerBase::setFacePoint(const CVector& point) {
  facePoint = point;
  facePointSet = true;
}

void CAiControllerBase::steerToTarget(float dt) {
  if (holdPosition) {
    if (path.pointCount >= 2) {
      const CVector d = path.points[1] - path.points[0];
      const CEulerAngles& o = owner->getOrient();
      const CEulerAngles angles(-atan2Safe(d.y, std::sqrt(d.x * d.x + d.z * d.z)), o.y, o.z);
      owner->moveToEuler(nullptr, &angles);
    }
    return;
  }
  SAiSteerRequest request;
  request.owner = owner;
  request.target = targetPoint;
  request.tolerance = arrivalTolerance;
  request.strafe = (owner->motionFlags & kMotionStrafe) != 0;
  request.volumeMode = waterMover;
  // Arrival is measured in 3D: the target's own height takes no part.
  if ((owner->getPosition() - targetPoint).length() < arrivalTolerance) {
    steerPoint = targetPoint;
    arrivalState = kArrivalArrived;
    return;
  }
  arrivalState = computePathStep(request);
  if (arrivalState == kArrivalNoPath) {
    if (CAIGoal* current = getCurrentGoal()) current->handlePathFailure(owner, static_cast<int32_t>(path.status));
    return;
  }
  steerPoint = request.result;
  targetPoint = request.target;
}

int32_t CAiControllerBase::computePathStep(SAiSteerRequest& request) {
  if ((lastPathGoal - request.target).lengthSquared() > kGoalMovedSquared) pathValid = false;
  const CVector position = owner->getPosition();
  if (pathValid) {
    // Near the next corner: use it this frame, rebuild from there next.
    const CVector v = path.points[1] - position;
    if (std::fabs(v.y) < 1.0f && std::fabs(v.x) < 1.0f && std::fabs(v.z) < 1.0f) pathValid = false;
  } else {
    path = SNavPath();
    for (CVector& p : path.points) p = CVector(0, 0, 0);
    path.kind = 0;
    if (waterMover) {
      path.query.terrainMask = kWaterMask;
      path.query.volumeMode = true;
    } else {
      path.query.terrainMask = terrainMask;
      path.query.volumeMode = request.volumeMode;
    }
    path.start = position;
    path.goal = request.target;
    const float radius = owner->getCapsuleRadius();
    path.agentRadius = radius;
    path.clearance = 1.5f * radius;
    navMesh().findPath(path, &pathCorridor);
    if (path.status != 0) return kArrivalNoPath;
    // A path of one point (or two equal ones) means the goal is here.
    if (path.pointCount < 2 || path.points[0] == path.points[1]) {
      request.result = request.target;
      return kArrivalArrived;
    }
    // A second point within a foot of the first is skipped, unless it is
    // the goal itself.
    if (path.pointCount > 2 && (path.points[1] - path.points[0]).lengthSquared() < 1.0f) {
      for (int32_t i = 1; i + 1 < path.pointCount; ++i) path.points[i] = path.points[i + 1];
      --path.pointCount;
    }
    pathValid = true;
  }
  request.result = path.points[1];
  lastPathGoal = request.target;
  if (avoidObstacles) {
    SAvoidanceQuery query;
    // The avoider plans from where the owner stands now: the path's own
    // start lies behind it once it has moved along the path.
    query.setStart(position, 4.0f, 1.5f);
    query.setGoal(path.goal, 0.5f, 0.5f);
    query.point = request.result;
    query.owner = owner;
    query.flags = kAvoidPlanOnGrid;
    const CVector avoided = obstacleAvoidance().avoid(query);
    if ((query.flags & kAvoidFailed) == 0) request.result = avoided;
  }
  return kArrivalMoving;
}

bool CAiControllerBase::isAtTarget() {
  if (moveMode == kMoveModeHorizontal && (owner->getPosition() - targetPoint).length() < arrivalTolerance) {
    return true;
  }
  switch (arrivalState) {
    case kArrivalArrived:
      return true;
    case kArrivalUnknown:
      return targetPoint == owner->getPosition();
    default:
      return false;
  }
}

bool CAiControllerBase::canReach(const CVector& point) {
  SAiSteerRequest request;
  request.owner = owner;
  request.target = point;
  request.tolerance = 1.0f;
  return computePathStep(request) != kArrivalNoPath;
}

void CAiControllerBase::updateMovement(float dt) {
  if (moveMode == kMoveModeHorizontal) {
    if (arrivalState == kArrivalMoving) moveHorizontal(dt);
    return;
  }
  if (arrivalState == kArrivalMoving) {
    moveDirect(dt, (owner->motionFlags & kMotionStrafe) != 0);
  } else {
    owner->updateMotionControl(dt);
  }
}

namespace {

/// The frame's displacement: the character's own, else its model's root
/// motion; the root motion is consumed either way.
CVector takeDisplacement(CCharacter* owner, float dt) {
  CVector displacement(0, 0, 0);
  CDeformableModelInstance* instance = owner->getModelInstanceOf();
  if (!owner->getMotionDisplacement(dt, displacement)) {
    displacement = instance != nullptr ? instance->getRootTranslation() : CVector(0, 0, 0);
  }
  if (instance != nullptr) instance->clearRootMotion();
  return displacement;
}

/// The turn toward local (character frame) limited by the owner's turn step,
/// which is consumed; answers the speed factor.
float turnToward(CCharacter* owner, const CVector& local) {
  const float t = owner->maxTurnStep;
  owner->maxTurnStep = 0.0f;
  float a = kNoTurnStep;
  if (t > 0.0f) {
    const float yaw = wrapPi(atan2Safe(local.x, local.z));
    const float step = std::clamp(yaw, -t, t);
    owner->turnRate = step;
    owner->locomotionInput.x = step / t;
    a = std::fabs(step);
  }
  return turnSpeedFactor(a);
}

}  // namespace

void CAiControllerBase::moveDirect(float dt, bool strafe) {
  CVector local = owner->worldToBody(steerPoint);
  const float len = local.length();
  float factor = 1.0f;
  if (strafe) {
    if (len > 0.0f) {
      owner->locomotionInput = CVector(local.x / len, local.y, local.z / len);
    }
  } else {
    factor = turnToward(owner, local);
    owner->locomotionInput.z = factor;
    owner->locomotionInput.y = factor;
  }
  owner->updateMotionControl(dt);
  const float m = takeDisplacement(owner, dt).length();
  if (m > 0.0f && len > 0.0f) {
    // Never past the steer point: a step longer than the distance lands on it.
    if (m < len) {
      local.x *= m / len;
      local.z *= m / len;
    }
    owner->moveRequest = owner->moveRequest + local * factor;
  }
}

void CAiControllerBase::moveHorizontal(float dt) {
  CVector local = owner->worldToBody(steerPoint);
  local.y = 0.0f;
  const float len = local.length();
  const float factor = turnToward(owner, local);
  owner->locomotionInput.z = factor;
  owner->updateMotionControl(dt);
  const float m = takeDisplacement(owner, dt).length();
  if (m > 0.0f && len > 0.0f) {
    if (m < len) local = local * (m / len);
    owner->moveRequest = owner->moveRequest + local * factor;
  }
}
