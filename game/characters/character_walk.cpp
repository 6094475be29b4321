// The character's walk-to queue and spline following: starting, queueing
// and cancelling walks with their timeouts, and the frame's step along a
// followed spline path in feet.

#include <algorithm>
#include <cmath>

#include "actors/actor_script.h"
#include "characters/ai_spline_key.h"
#include "characters/character.h"
#include "gamebase/spline_path.h"
#include "script/event_command.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"

namespace {

/// Degrees to radians as walk records store facing tolerances.
constexpr float kWalkDegreesToRadians = 0.01745329238474369f;
/// A walk started at once waits at least this long before it is finished by force.
constexpr float kDirectWalkMinTimeout = 10.0f;
// Upper bound of that wait in seconds; at half a second per foot it takes over beyond 120 feet.
constexpr float kWalkMaxTimeout = 60.0f;
/// Longest pull back onto a followed spline, feet.
constexpr float kSplinePullLimit = 5.0f;
/// Look-ahead along a followed spline, feet.
constexpr float kSplineLookAhead = 0.5f;
/// Spline speed, feet per second, that counts as full forward input.
constexpr float kSplineFullSpeed = 15.0f;

}  // namespace

// Stores the walk in the first slot with a null destActor, the mark of a free slot. A full queue
// returns false and changes nothing.
bool CCharacter::enqueueWalk(const SWalkInfo& info) {
  for (int32_t i = 0; i < kCharacterWalkQueueSize; ++i) {
    if (m_walkQueue[i].destActor != nullptr) continue;
    m_walkQueue[i] = info;
    // Converts only the stored copy, so the caller's record stays in degrees and can be queued
    // again: 90 is stored as about 1.5708.
    m_walkQueue[i].facingTol = info.facingTol * kWalkDegreesToRadians;
    // The count is one past the highest slot filled, so filling a gap lower down leaves it
    // unchanged.
    m_walkQueueCount = std::max(m_walkQueueCount, i + 1);
    return true;
  }
  return false;
}

// A null destination cancels walking even when replace is false, and counts as success.
bool CCharacter::addWalkTo(const SWalkInfo& info, bool replace) {
  if (replace) clearWalkQueue();
  if (info.destActor == nullptr) {
    walkState = 0;
    setWalkTimeout(-1.0f);
    clearWalkQueue();
    return true;
  }
  const bool queued = enqueueWalk(info);
  // Only a walk with nothing in slot 1 sets the state and timeout; one queued behind another
  // leaves the running walk's values alone.
  if (!queued || m_walkQueue[1].destActor != nullptr) return queued;
  const SWalkInfo& walk = m_walkQueue[0];
  // Equal tolerances fall to state 2.
  walkState = walk.atDestTol > walk.runDistTol ? 1 : 2;
  if (asCharacter(walk.destActor) != nullptr) {
    setWalkTimeout(-1.0f);
  } else {
    const float distance = (walk.destActor->getPosition() - getPosition()).length();
    // 4 feet gives 2 and is raised to 10, 40 feet gives 20, and 200 feet gives 100, cut to 60.
    setWalkTimeout(std::clamp(distance * 0.5f, kDirectWalkMinTimeout, kWalkMaxTimeout));
  }
  return true;
}

float CCharacter::getLocomotionAmount() const {
  const float amount = std::sqrt(locomotionInput.x * locomotionInput.x + locomotionInput.z * locomotionInput.z);
  // Written as a negated test so that a NaN length also returns 0.
  if (!(amount > 0.0f)) return 0.0f;
  return std::min(amount, 1.0f);
}

void CCharacter::fireStringEvent(CEventCommand& event, const char* text) {
  const int32_t state = event.getState();
  // An unresolved event counts as bound once it names a function; in other states only the nothing
  // and constant-false ones are skipped.
  const bool bound = state == CEventBase::kUnresolved ? event.getFunctionName()[0] != '\0'
                                                      : state != CEventBase::kNothing && state != CEventBase::kConstantFalse;
  if (!bound) return;
  const CMirtoString value{String(text != nullptr ? text : "")};
  uint32_t block[2] = {getActorScriptRef(this), value.value()};
  event.call(block, sizeof block, nullptr);
}

// ---------------------------------------------------------------- spline following

bool CCharacter::followSpline(const SWalkInfo& info, bool shouldWalk) {
  // A null destination ends following and succeeds. A destination that is no spline also drops the
  // current path, but returns false and leaves walkState as it was.
  if (info.destActor == nullptr) {
    splinePath = nullptr;
    walkState = 4;
    return true;
  }
  CSplinePath* path = asSplinePath(info.destActor);
  if (path == nullptr) {
    splinePath = nullptr;
    return false;
  }
  splinePath = path;
  walkState = shouldWalk ? 1 : 2;
  SSplineKey start;
  path->evaluate(0.0f, start, nullptr);
  path->keyToWorld(start);
  warpToEuler(start.position, start.orient);
  return true;
}

bool CCharacter::followSplineStep(float dt) {
  if (splinePath == nullptr) return false;
  const CSplinePath& path = *splinePath;
  // The path is evaluated by time while this step works in feet, so each distance is converted
  // first.
  auto pointAt = [&path](float distance) { return path.getWorldPosAtTime(splineDistanceToTime(path, distance)); };

  const CVector here = getPosition();
  const float total = splinePathLength(path);
  const float s = splineTimeToDistance(path, path.findClosestTimeToPoint(here));
  const CVector onPath = pointAt(s);
  CVector pull = onPath - here;
  const float pullLength = pull.length();
  if (pullLength > kSplinePullLimit) pull = pull * (kSplinePullLimit / pullLength);

  const float ahead = std::clamp(s < total ? s + kSplineLookAhead : s - kSplineLookAhead, 0.0f, total);
  const CVector tangent = pointAt(ahead) - onPath;
  // A zero frame time gives zero velocity instead of a division by zero.
  const CVector v = dt > 0.0f ? tangent * (1.0f / dt) : CVector(0, 0, 0);
  const float ratio = std::clamp(v.length() / kSplineFullSpeed, 1e-30f, 1.0f);
  locomotionInput.z = ratio;

  // The velocity is scaled by ratio a second time: half a foot over one second has ratio 1/30 and
  // asks for only 1/60 foot. Height is dropped, and body space makes the angle below a turn
  // relative to the current heading.
  CVector desired = inertialToBody(CVector(v.x * ratio + pull.x, 0.0f, v.z * ratio + pull.z));
  float length = desired.length();
  CDeformableModelInstance* instance = getModelInstanceOf();
  CVector root(0, 0, 0);
  if (instance != nullptr) {
    root = instance->getRootTranslation();
    instance->clearRootMotion();
  }
  // Root motion decides how far the legs carry the character this frame.
  length = std::min(length, root.length());

  // The move follows the limited yaw, not the desired direction, so a sharp correction is spread
  // over several frames.
  const float yaw = std::clamp(wrapPi(std::atan2(desired.x, desired.z)), -maxTurnStep, maxTurnStep);
  turnRate = yaw;
  moveRequest = CVector(std::sin(yaw) * length, 0.0f, std::cos(yaw) * length);
  if (walkState == 1) motionFlags |= 2;
  return true;
}
