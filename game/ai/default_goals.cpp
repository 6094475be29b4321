/*
 * Turns commands and patrol paths into a target point, an arrival tolerance and movement flags,
 * and leaves the steering itself to the controller. A goal's enter sets the first target, update
 * refreshes it or reacts to arrival, and exit clears the state the goal leaves behind. For
 * following and going to a point that state is also what getDesirability reads, so clearing it is
 * how those goals end. Patrol differs: setPath gathers its points beforehand and update draws
 * among them at random. Where goalController finds no fitting controller, the steering methods
 * return without effect.
 */
#include "ai/default_goals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/actor_script.h"
#include "ai/ai_controller_base.h"
#include "ai/nav_mesh.h"
#include "ai/path_point.h"
#include "ai/path_point_access.h"
#include "base/core/string_utils.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "platform/markup_font.h"
#include "script/script_value.h"
#include "world/portal_set_queries.h"

namespace {
constexpr float kPi = 3.14159265358979f;
/// A followed point farther than this from the mesh is used unchanged.
constexpr float kFollowSnapRadius = 50.0f;
/// Facing tolerances at or above this mean "any facing".
constexpr float kNoFacing = 1e30f;

// Stops at zero: 0.1 seconds left with a dt of 0.25 gives 0, so a test for a timer above zero is
// enough to see it run out.
float countDown(float value, float dt) { return std::max(value - dt, 0.0f); }

/// Raises "<actor>_reachedRallyPoint(character, destName)" when bound.
void raiseRallyEvent(CCharacter* owner, const char* destName) {
  CCharacterEvent& event = owner->rallyEvent;
  // A state from kConstantFalse up counts as bound even without a function name; below it a
  // non-empty name is required.
  const bool bound = event.getState() >= CEventBase::kConstantFalse ||
                     (event.getFunctionName() != nullptr && event.getFunctionName()[0] != '\0');
  if (!bound) return;
  // Kept in a local through the call, since the block carries only its 32-bit value.
  CMirtoString name{String(destName)};
  uint32_t block[2] = {getActorScriptRef(owner), name.value()};
  event.call(block, sizeof block, nullptr);
}

/// Raises "<actor>_reachedRallyPoint(character, point)" when bound and the
/// destination was a path point.
void raisePathPointEvent(CCharacter* owner, CActorBase* destination) {
  // A null destination, or an actor that is no path point, raises nothing.
  CPathPoint* point = destination != nullptr ? CPathPoint::castFrom(destination) : nullptr;
  if (point == nullptr) return;
  CCharacterEvent& event = owner->rallyPointEvent;
  const bool bound = event.getState() >= CEventBase::kConstantFalse ||
                     (event.getFunctionName() != nullptr && event.getFunctionName()[0] != '\0');
  if (!bound) return;
  uint32_t block[2] = {getActorScriptRef(owner), getActorScriptRef(point)};
  event.call(block, sizeof block, nullptr);
}
}  // namespace

CAiControllerBase* goalController(CCharacter* owner) {
  return owner != nullptr ? dynamic_cast<CAiControllerBase*>(owner->aiController) : nullptr;
}

// ---------------------------------------------------------------- idle

void CIdleGoal::enter() {
  CAiControllerBase* c = goalController(getOwner());
  if (c == nullptr) return;
  c->facePointSet = false;
  c->setHoldPosition(true);
  // The character's own position is the target, so there is nowhere left to steer to from an
  // earlier goal.
  c->setTargetPoint(getOwner()->getPosition());
  c->arrivalTolerance = 1.0f;
}

void CIdleGoal::exit() {
  // Cleared before the controller is looked up, so it is reset even when there is none.
  timer = 0.0f;
  if (CAiControllerBase* c = goalController(getOwner())) c->setHoldPosition(false);
}

void CIdleGoal::tick(float dt) { timer = countDown(timer, dt); }

// ---------------------------------------------------------------- follow actor

void CFollowActorGoal::enter() { getOwner()->followingFlag = true; }

void CFollowActorGoal::exit() {
  getOwner()->followingFlag = false;
  actor = nullptr;
}

void CFollowActorGoal::update(float dt) {
  CCharacter* owner = getOwner();
  CAiControllerBase* c = goalController(owner);
  if (c == nullptr) return;
  // With no actor to follow, the owner's own position stays the target and it stops where it is.
  CVector destination = owner->getPosition();
  if (actor != nullptr) {
    // Recomputed on every update, so the spot turns with the actor: at (10, 0, 45) facing +x, a
    // zOffset of -5 gives (5, 0, 45).
    destination = actor->bodyToWorld(CVector(xOffset, 0.0f, zOffset));
    CVector snapped = destination;
    CNavMesh& mesh = navMesh();
    if (SNavPoly* poly = mesh.findNearestPoly(destination, kFollowSnapRadius, -1, c->terrainMask, false, &snapped)) {
      CVector inside = snapped;
      // The snapped point can lie on the polygon's very edge; this moves it inward by the capsule
      // radius so the body has room there.
      mesh.limitPointToPoly(inside, snapped, *poly, owner->getCapsuleRadius(), false);
      destination = inside;
    }
  }
  c->setTargetPoint(destination);
  c->arrivalTolerance = 1.0f;
  if (!run) owner->motionFlags |= kMotionWalk;
}

// ---------------------------------------------------------------- go to point

void CGoToPointGoal::configure(CActorBase* actor, const CVector& point, const CEulerAngles& orient, float atDestTol,
                               float facingTolDegrees, float runDist, int32_t commandPosture) {
  destActor = actor;
  if (actor != nullptr) {
    // A copy taken at command time: if the actor moves later, the destination does not follow.
    // destActor is kept for the events raised on arrival.
    destPoint = actor->getPosition();
    destOrient = actor->getOrient();
  } else {
    destPoint = point;
    destOrient = orient;
  }
  atDestTolerance = atDestTol;
  // 90 degrees become about 1.57. 1e30 degrees become about 1.7e28, which no wrapped angle
  // exceeds, so any facing is accepted.
  facingTolerance = facingTolDegrees * (kPi / 180.0f);
  runDistance = runDist;
  posture = commandPosture;
}

void CGoToPointGoal::enter() {
  CAiControllerBase* c = goalController(getOwner());
  if (c == nullptr) return;
  c->setTargetPoint(destPoint);
  c->arrivalTolerance = atDestTolerance;
  // Without an actor this flag alone keeps the desirability at 3 until the goal finishes or exits.
  if (destActor == nullptr) commandPending = true;
}

void CGoToPointGoal::exit() {
  destActor = nullptr;
  commandPending = false;
}

void CGoToPointGoal::onEvent(int32_t kind) {
  if (kind != kEventStop) return;
  CAiControllerBase* c = goalController(getOwner());
  if (c == nullptr) return;
  // Only the steering target changes. destActor and commandPending stay, so update can still
  // complete the command once the controller reports arrival.
  c->setTargetPoint(getOwner()->getPosition());
  c->arrivalTolerance = 1.0f;
}

void CGoToPointGoal::update(float dt) {
  CCharacter* owner = getOwner();
  CAiControllerBase* c = goalController(owner);
  if (c == nullptr) return;
  if (c->isAtTarget()) {
    bool turning = false;
    if (facingTolerance < kNoFacing) {
      // The wrapped difference gives the signed turn the shorter way round.
      const float d = wrapPi(destOrient.y - owner->getOrient().y);
      if (std::fabs(d) > facingTolerance) {
        const float t = owner->maxTurnStep;
        // No turn step is left this frame, so the facing waits for a later one; the division by t
        // below also needs it positive.
        if (!(t > 0.0f)) return;
        // With d = 1.0 and t = 0.2 the turn is 0.2 and the input 1; with d = 0.1 they are 0.1 and
        // 0.5.
        owner->turnRate = std::clamp(d, -t, t);
        owner->locomotionInput.x = std::clamp(owner->turnRate / t, -1.0f, 1.0f);
        // The frame's turn is spent, so later code that clamps to maxTurnStep adds none.
        owner->maxTurnStep = 0.0f;
        turning = true;
      }
    }
    if (!turning) {
      // The command's state is cleared before the events go out, so a command given by their
      // scripts is not wiped afterwards.
      c->commandLevel = 0;
      // The name is copied before the actor is dropped.
      char name[32] = {};
      if (destActor != nullptr) snprintf(name, sizeof name, "%s", destActor->getName());
      const SEntityHandle destination = destActor != nullptr ? destActor->getHandle() : SEntityHandle();
      destActor = nullptr;
      commandPending = false;
      raiseRallyEvent(owner, name);
      // A path point reached is also passed as itself (the event that
      // carries a path point), looked up again: the named event's script
      // may have removed it.
      raisePathPointEvent(owner, dynamic_cast<CActorBase*>(destination.get()));
      return;
    }
  }
  if (c->target != nullptr && c->targetMode == 1) {
    CVector aim;
    c->getTargetPos(aim);
    owner->turnTowardPoint(aim);
    owner->motionFlags |= kMotionStrafe | kMotionAiming;
  }
  // Strictly nearer: with a run distance of 20 feet it walks at 19.9 and still runs at 20. A run
  // distance of 0 never makes it walk.
  if ((owner->getPosition() - destPoint).lengthSquared() < runDistance * runDistance) {
    owner->motionFlags |= kMotionWalk;
  }
}

// ---------------------------------------------------------------- patrol

bool CPatrolGoal::setPath(const char* pattern) {
  // The name is kept even when no point matches, so the goal then wants to run with nothing to
  // visit. A null or empty pattern brings its desirability to 0.
  snprintf(pathName, sizeof pathName, "%s", pattern != nullptr ? pattern : "");
  pointCount = 0;
  CActorBase* found[kSearchCapacity] = {};
  const int32_t count = findEntitiesInSphere(getOwner()->getPosition(), kSearchRadius, found, kSearchCapacity,
                                             "CPathPoint", 0xFFFFFFFFu);
  int32_t taken = 0;
  for (int32_t i = 0; i < count && taken < kMaxPoints; ++i) {
    CActorBase* point = found[i];
    if (point == nullptr || !point->isCreated()) continue;
    if ((getPathPointTypeFlags(point) & kPatrolPointFlag) == 0) continue;
    // Counts flagged points before their names are compared, so flagged points of other paths use
    // up the ten places too. It also keeps pointCount within the points array.
    ++taken;
    // The position is copied, so patrolling does not depend on the path point actor staying alive.
    if (simplePatternMatch(pathName, point->getName(), false)) points[pointCount++] = point->getPosition();
  }
  return pointCount > 0;
}

void CPatrolGoal::enter() {
  CAiControllerBase* c = goalController(getOwner());
  if (c == nullptr) return;
  // Starting from its own spot makes the owner count as arrived, which lets update draw the first
  // point.
  c->setTargetPoint(getOwner()->getPosition());
  c->arrivalTolerance = patrolTolerance;
}

void CPatrolGoal::update(float dt) {
  CAiControllerBase* c = goalController(getOwner());
  if (c == nullptr) return;
  if (c->isAtTarget()) {
    // Arrival takes one update and the next draw another: the first clears the timer and marks
    // kAtPoint, a later one chooses once the timer is at zero. kNoPoint goes straight to the
    // choice.
    if (status == kEnRoute) {
      ambientTimer = 0.0f;
      status = kAtPoint;
    } else if (!(ambientTimer > 0.0f) && pointCount > 0) {
      // Both bounds are included, so the same point can come up twice in a row. The pointCount
      // test above keeps the range from being empty.
      currentPoint = iRand(0, pointCount - 1);
      c->setTargetPoint(points[currentPoint]);
      c->arrivalTolerance = patrolTolerance;
      status = kEnRoute;
    }
  }
  getOwner()->motionFlags |= kMotionWalk;
}

void CPatrolGoal::tick(float dt) { ambientTimer = countDown(ambientTimer, dt); }

void CPatrolGoal::drawDebugText(IMarkupFont* font, float cursor[2]) {
  drawNameLine(font, cursor);
  static const char* const kStatus[] = {"Status - NO POINT\n", "Status - EnRoute\n", "Status - At Point\n"};
  // The clamp keeps the index inside the three-entry table whatever status holds.
  drawLine(font, cursor, kStatus[std::clamp(status, 0, 2)]);
  if (status == kAtPoint) {
    char line[64];
    snprintf(line, sizeof line, "Ambient Timer - %f\n", static_cast<double>(ambientTimer));
    drawLine(font, cursor, line);
  }
}
