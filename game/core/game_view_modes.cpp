// The game camera's placement: what each mode and scripted camera computes
// in one update (the fishing views are in game_view_fishing.cpp). The modes
// share a handful of steps (frame alignment, the pivot, orientation,
// look-offset, distance and field-of-view steps, the look input and the
// collision step); each mode composes them in its own order. While
// resetState is 1 every smoothed value takes its goal at once.
//
// The camera reads the person it follows through ICameraSubject and the
// level through SCameraWorld, so this file knows neither the angler, the
// fish nor the portal set.

#include "core/game_view_modes.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_base.h"
#include "base/math/random.h"
#include "base/math/scalar_math.h"
#include "collision/collision_query.h"
#include "core/camera_subject.h"
#include "core/game.h"
#include "core/game_view.h"
#include "core/game_view_math.h"
#include "entity/startup_registrations.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "gamebase/camera_path.h"
#include "world/portal_set.h"
#include "world/water.h"

using namespace camera_math;

namespace {

// Both defaults look up gPortalSet at the call, not when they are installed, so a portal set
// replaced later is picked up. One must exist before the first camera query.
bool portalCollide(CCollisionInfo& query) { return gPortalSet->collide(query); }
float portalGroundHeight(float x, float y, float z) { return gPortalSet->getGroundHeight(x, y, z); }

SCameraWorld g_world = {portalCollide, portalGroundHeight, getWaterHeight};

bool isOfClass(CActorBase* actor, const CEntityClassType& type) {
  return actor != nullptr && entityDynamicCast(actor, type.getNameHash()) != nullptr;
}

// Expects w.minPeriod and w.maxPeriod to be filled in. The sign of the last amplitude is the only
// memory between cycles, and a fresh zero counts as not positive, so the first bob goes up.
void startWobbleCycle(SCameraWobble& w) {
  w.time = 0.0f;
  w.value = 0.0f;
  w.period = fRand(w.minPeriod, w.maxPeriod);
  // Each cycle bobs the other way from the last.
  const float size = std::fabs(fRand(w.minAmplitude, w.maxAmplitude));
  // Halved because evaluateWobble swings from 0 to twice the amplitude: a drawn size of 0.4 is
  // stored as 0.2 and peaks at 0.4.
  w.amplitude = (w.amplitude > 0.0f ? -size : size) * 0.5f;
}

}  // namespace

// Each null entry puts the portal set or water default back, so g_world has no empty callback and
// the steps below call through it unchecked.
void setCameraWorld(const SCameraWorld& world) {
  g_world.collide = world.collide != nullptr ? world.collide : portalCollide;
  g_world.groundHeight = world.groundHeight != nullptr ? world.groundHeight : portalGroundHeight;
  g_world.waterHeight = world.waterHeight != nullptr ? world.waterHeight : getWaterHeight;
}

const SCameraWorld& cameraWorld() { return g_world; }

// Multiplies the transposed frame by the world rotation. The transpose stands in for the inverse,
// which holds as long as the frame's axes are perpendicular and of unit length. orientationToWorld
// undoes it with the frame itself.
CEulerAngles orientationInFrame(const CMatrix& frame, const CEulerAngles& world) {
  CMatrix w;
  w.setEulerAngles(world);
  CMatrix local;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      local.m[r][c] = frame.m[0][r] * w.m[0][c] + frame.m[1][r] * w.m[1][c] + frame.m[2][r] * w.m[2][c];
  CEulerAngles out;
  local.getEulerAngles(out);
  return out;
}

CEulerAngles orientationToWorld(const CMatrix& frame, const CEulerAngles& local) {
  CMatrix l;
  l.setEulerAngles(local);
  CMatrix world;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      world.m[r][c] = frame.m[r][0] * l.m[0][c] + frame.m[r][1] * l.m[1][c] + frame.m[r][2] * l.m[2][c];
  CEulerAngles out;
  world.getEulerAngles(out);
  return out;
}

// Advances the generator by step and returns the offset to add now. With a period of 2 and an
// amplitude of 0.2 it gives 0.2 at time 0.5, 0.4 at time 1 and is back to 0 at time 2, so cycles
// join without a jump.
float evaluateWobble(SCameraWobble& w, float step, float speed) {
  if (!w.active) return 0.0f;
  w.time += step;
  // During a pause w.time counts the pause itself, not a cycle. The update that ends it still
  // returns 0, and the new cycle moves from the next call on.
  if (w.delayLeft > 0.0f) {
    // The pause between cycles runs from the end of the last one.
    if (w.time > w.delayLeft) {
      w.delayLeft = 0.0f;
      startWobbleCycle(w);
    }
    return 0.0f;
  }
  // A generator switched on with no period yet starts its first cycle here
  // rather than dividing by the empty period.
  w.value = w.period > 0.0f ? w.amplitude * std::cos(kMathTwoPi * w.time / w.period - kMathPi) + w.amplitude : 0.0f;
  if (w.time < w.period) return w.value;
  // Speed is tested just at the end of a cycle, so a bob under way finishes and the camera comes
  // to rest at its unshifted height.
  if (speed >= w.stopThreshold) {
    w.active = false;
  } else if (w.maxDelay <= 0.0f) {
    startWobbleCycle(w);
  } else {
    w.delayLeft = fRand(w.minDelay, w.maxDelay);
    w.time = 0.0f;
  }
  return 0.0f;
}

// ---------------------------------------------------------------- shared steps

ICameraSubject* CGameView::subject() const { return dynamic_cast<ICameraSubject*>(target); }

// The one place where plain values honour the reset: in state 1 the goal is returned untouched,
// otherwise the value eases towards it. Steps that do not go through here or smoothAngle test
// resetState themselves.
float CGameView::smooth(float goal, float rate, float current, float step) const {
  return resetState == 1 ? goal : blendTowards(goal, rate, current, step);
}

float CGameView::smoothAngle(float goal, float rate, float current, float step) const {
  return resetState == 1 ? wrapPi(goal) : blendAngleTowards(goal, rate, current, step);
}

CVector CGameView::frameApply(const CVector& v) const {
  CVector out;
  referenceFrame.multiplyVector(out, v);
  return out;
}

// The reverse of frameApply: the dot products with the three axes are the transposed matrix
// applied to v, which again needs a frame with perpendicular unit axes.
CVector CGameView::intoFrame(const CVector& v) const {
  return CVector(referenceFrame.getColumn(0).dot(v), referenceFrame.getColumn(1).dot(v),
                 referenceFrame.getColumn(2).dot(v));
}

bool CGameView::waterSurface(const CVector& at, float& height) const {
  return g_world.waterHeight(at, &height);
}

// Makes the frame's up axis the world's, then restates the camera's current world angles in that
// frame. Modes call it before they read localOrientation, since whatever last wrote angles, a
// collision or another mode included, is the pose they ease from.
void CGameView::alignFrame() {
  const CVector worldUp(0.0f, 1.0f, 0.0f);
  CVector right = referenceFrame.getColumn(0);
  CVector forward = referenceFrame.getColumn(2);
  if (!(referenceFrame.getColumn(1) == worldUp)) {
    // The axis least aligned with up is rebuilt from the other and up, then
    // the other from the two; a degenerate cross product keeps the axis.
    if (std::fabs(right.dot(worldUp)) < std::fabs(forward.dot(worldUp))) {
      // Up x forward gives right and right x up gives forward. Keeping this operand order keeps
      // the frame's handedness; swapping one would mirror the view.
      const CVector rebuilt = unitOrZero(worldUp.crossProduct(forward));
      if (rebuilt.lengthSquared() > 0.0f) right = rebuilt;
      forward = unitOrZero(right.crossProduct(worldUp));
    } else {
      const CVector rebuilt = unitOrZero(right.crossProduct(worldUp));
      if (rebuilt.lengthSquared() > 0.0f) forward = rebuilt;
      right = unitOrZero(worldUp.crossProduct(forward));
    }
    for (int r = 0; r < 3; ++r) {
      referenceFrame.m[r][0] = (&right.x)[r];
      referenceFrame.m[r][1] = (&worldUp.x)[r];
      referenceFrame.m[r][2] = (&forward.x)[r];
    }
  }
  // Done even when the frame was upright already, because angles may have changed since the last
  // update.
  localOrientation = orientationInFrame(referenceFrame, angles);
}

// Sideways and height ease at separate rates. Depth is held at 0, so the pivot is never shifted
// along the view; that is left to distance.
void CGameView::stepPivotOffset(float offsetRate, float heightRate, float step) {
  pivotOffset.x = smooth(desiredPivotOffset.x, offsetRate, pivotOffset.x, step);
  pivotOffset.y = smooth(desiredPivotOffset.y, heightRate, pivotOffset.y, step);
  pivotOffset.z = 0.0f;
}

// Takes finished factors, not rates: 1 lands on the goal, which is why callers cap them with
// lagFactor.
void CGameView::stepOrientation(float headingFactor, float pitchFactor) {
  if (resetState == 1) {
    baseOrientation = CEulerAngles(desiredOrientation.x, desiredOrientation.y, 0.0f);
  } else {
    // Wrapping the difference turns the short way round. From 170 to -170 degrees the raw
    // difference of -340 becomes 20, so a factor of 0.5 gives 180 and not 0.
    baseOrientation.y += wrapPi(desiredOrientation.y - baseOrientation.y) * headingFactor;
    baseOrientation.x += wrapPi(desiredOrientation.x - baseOrientation.x) * pitchFactor;
    baseOrientation.z = 0.0f;
  }
  baseOrientation.wrapToPi();
}

void CGameView::stepLookOffset(float step) {
  if (resetState == 1) {
    lookOffset = CEulerAngles(desiredLookOffset.x, desiredLookOffset.y, 0.0f);
  } else {
    lookOffset.x = blendAngleTowards(desiredLookOffset.x, kLookOffsetLag, lookOffset.x, step);
    lookOffset.y = blendAngleTowards(desiredLookOffset.y, kLookOffsetLag, lookOffset.y, step);
    lookOffset.z = 0.0f;
  }
}

// Eases from the camera's real distance to the pivot, not from the stored one, so a camera pulled
// in by a collision moves out again gradually. Call it after the new pivot is set and before
// position is overwritten.
void CGameView::stepDistance(float rate, float step) {
  distance = smooth(desiredDistance, rate, position.distanceTo(pivot), step);
}

void CGameView::stepFov(float step) {
  if (fieldOfViewOverride != 0) return;
  fieldOfView = smooth(desiredFov, kFovLag, fieldOfView, step);
}

// Sets only the goal; stepLookOffset does the easing. For a target that is not a player's
// character the earlier goal stays in place.
void CGameView::applyLookInput() {
  ICameraSubject* person = subject();
  if (person == nullptr || !isOfClass(target, g_entityClass_CCharacter) || target->getPlayerIndex() < 0) return;
  // The limit covers the extra pitch alone; the pitch input is added to it afterwards. The heading
  // input is a share of 60 degrees, so 0.5 looks 30 degrees aside.
  const float extra = std::clamp(person->getCameraPitchExtra(), -kLookPitchLimit, kLookPitchLimit);
  float pitch = 0.0f;
  float heading = 0.0f;
  person->getLookInput(pitch, heading);
  desiredLookOffset = CEulerAngles(pitch + extra, kLookHeadingLimit * heading, 0.0f);
}

// Call it after the query's shape is set. The look target and the person's boat are skipped unless
// the mode asked for them, otherwise the camera would collide with the very things it is framing.
void CGameView::prepareQuery(CCollisionInfo& query, bool countLookTarget) const {
  query.collisionClass = kCollisionClassLineOfSight;
  if (!countLookTarget && lookTarget != nullptr) query.ignoreActor(lookTarget);
  if (ICameraSubject* person = subject(); person != nullptr && !collisionCountsBoat) {
    if (CActorBase* boat = person->getVehicle()) query.ignoreActor(boat);
  }
}

// On a hit, fraction is the share of the way from "from" to "to", 0 to 1. On a miss it is left
// unwritten, so read it only after true.
bool CGameView::segmentHit(const CVector& from, const CVector& to, bool countLookTarget, float& fraction) const {
  CCollisionInfo query;
  query.setSegment(from, to);
  prepareQuery(query, countLookTarget);
  if (!g_world.collide(query)) return false;
  fraction = std::clamp(query.limit, 0.0f, 1.0f);
  return true;
}

// Pulls the camera in along the line from start when something lies between them. It leaves angles
// alone; only the probe branch of collisionStep turns the camera.
bool CGameView::collideWithoutProbe(const CVector& start) {
  const CVector toCamera = position - start;
  // The segment runs one radius past the camera, so a surface just behind it counts too. With the
  // camera 10 feet out the length is 10.75; a hit at 0.8 gives a reach of 8.6 and puts the camera
  // at 7.85.
  const float length = toCamera.length() + kCameraRadius;
  const CVector unit = unitOrZero(toCamera);
  // A camera standing on start has no direction to search in.
  if (unit.lengthSquared() == 0.0f) return false;
  float t = 0.0f;
  if (!segmentHit(start, start + unit * length, collisionCountsLookTarget, t)) return false;
  const float reach = t * length;
  position = start + unit * std::max(reach - kCameraRadius, 0.0f);
  // The listener stays a little nearer than the camera.
  const float listenerReach = reach - kCameraRadius - 0.1f;
  if (listenerReach < (listenerPosition - start).length()) listenerPosition = start + unit * listenerReach;
  distance = position.distanceTo(pivot);
  return true;
}

// Searches along the probe for a clear place near the camera, instead of pulling it towards the
// subject. Position and listener change only when it returns true.
bool CGameView::collideWithProbe(const CVector& probe) {
  float water = 0.0f;
  const bool hasWater = waterSurface(position, water);
  if (probe.y > 0.0f) {
    // Upwards a sphere comes down onto the camera; where it stops is clear.
    CCollisionInfo sweep;
    sweep.setSweptSphere(position + probe, kCameraRadius, -probe);
    prepareQuery(sweep, collisionCountsLookTarget);
    sweep.addClassFilter("CTerritoryNode");
    if (!g_world.collide(sweep)) return false;
    // The limit is the share of the descent made before contact. With a probe 10 feet up and a
    // limit of 0.7 the camera ends 3 feet above its old place.
    position = position + probe - probe * std::clamp(sweep.limit, 0.0f, 1.0f);
    listenerPosition = position;
    return true;
  }
  // The segment runs from the probe's far end back to the camera, so the hit is the outermost
  // surface. A probe of length 4 hit at 0.25 meets it 3 feet from the camera, and the candidate
  // lies 0.75 beyond that, at 3.75.
  const CVector camera = position;
  auto candidateFrom = [&](const CVector& p, CVector& candidate) {
    float t = 0.0f;
    if (!segmentHit(camera + p, camera, collisionCountsLookTarget, t)) return false;
    const CVector hit = camera + p - p * t;
    candidate = hit + unitOrZero(p) * kCameraRadius;
    return true;
  };
  CVector candidate;
  if (candidateFrom(probe, candidate)) {
    const float surface = hasWater ? water : candidate.y;
    // The ground is looked up from a foot above the water, or above the candidate where there is
    // no water. The candidate must clear it by more than the camera radius.
    if (g_world.groundHeight(candidate.x, surface + 1.0f, candidate.z) + kCameraRadius < candidate.y) {
      position = listenerPosition = candidate;
      return true;
    }
    // The opposite side is tried only after a first candidate was found and rejected, and it
    // counts only when it is under water by more than the camera radius.
    if (candidateFrom(-probe, candidate) && hasWater && candidate.y < water - kCameraRadius) {
      position = listenerPosition = candidate;
      return true;
    }
  }
  return false;
}

// Expects position and pivot to be final for this update, and returns whether the camera was
// moved. A level or downward probe that finds no place falls back to the pull along the line from
// start.
bool CGameView::collisionStep(const CVector& start, const CVector* probe) {
  // Set before the early returns, so the listener follows the camera when no collision is handled.
  listenerPosition = position;
  if (resetState == 3) return false;
  if (probe != nullptr && (probe->x != 0.0f || probe->y != 0.0f || probe->z != 0.0f)) {
    if (collideWithProbe(*probe)) {
      // The probe moves the camera off its line of sight, so it has to be aimed at the pivot
      // again.
      angles = lookAlong(pivot - position);
      distance = position.distanceTo(pivot);
      return true;
    }
    // An upward sweep that meets nothing leaves the camera where it is.
    if (probe->y > 0.0f) return false;
  }
  return collideWithoutProbe(start);
}

// Moves the camera only if two lines are blocked: the one from the cast target, and the level one
// from the point at camera height over or under it. Something low that hides just the target does
// not push it. The move follows the level line, so a heading already aimed at the target still
// holds.
void CGameView::occludeCastTarget(const CVector& castTarget) {
  pushedByCollision = false;
  float t = 0.0f;
  if (!segmentHit(castTarget, position, false, t)) return;
  const CVector level(castTarget.x, position.y, castTarget.z);
  if (!segmentHit(level, position, false, t)) return;
  position = listenerPosition = level + (position - level) * t;
  pushedByCollision = true;
}

// ---------------------------------------------------------------- dispatch

void CGameView::runMode(float step) {
  // Cleared before each mode, so a mode that counts the look target or the boat does not pass that
  // on to the next one.
  collisionCountsLookTarget = false;
  collisionCountsBoat = false;
  switch (mode) {
    case eCameraStandard: updateStandard(step); break;
    case eCameraFishing: updateFishing(step); break;
    case eCameraCastOverhead:
    case eCameraCastUnderhand:
    case eCameraCastSide: updateCastAiming(step); break;
    default: break;
  }
}

// The result tells whether a scripted camera is selected, not whether it moved: a path camera with
// no path returns true and leaves the pose as it was.
bool CGameView::runScriptedCamera(float step) {
  collisionCountsLookTarget = false;
  collisionCountsBoat = false;
  switch (scriptedCamera) {
    case eCameraOrbit: updateOrbit(step); return true;
    case eCameraPath: updatePath(step); return true;
    case eCameraFixedPath: updateFixedPath(step); return true;
    case eCameraMenuObject: updateMenuObject(); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- mode 2

void CGameView::updateStandard(float step) {
  if (!isOfClass(target, g_entityClass_CHuman) || target->getPlayerIndex() < 0) return;
  const SCameraTunables& t = g_cameraTunables;
  ICameraSubject* person = subject();
  const float speed = person != nullptr ? person->getVehicleForwardSpeed() : 0.0f;
  bool turned = false;
  const float extra = standardExtraDistance(speed, turned);
  alignFrame();
  lookTarget = target;
  // Takes out the look offset applied last time, so the base heading and pitch ease without it; it
  // is added back below. This must come before stepLookOffset changes the offset.
  baseOrientation = CEulerAngles(localOrientation.x - lookOffset.x, localOrientation.y - lookOffset.y,
                                 localOrientation.z - lookOffset.z);
  applyLookInput();
  float heading = orientationInFrame(referenceFrame, target->getOrient()).y;
  if (turned) heading = wrapPi(heading + kMathPi);
  desiredOrientation = CEulerAngles(t.standardPitch * kDegrees, heading, 0.0f);
  desiredDistance = t.standardDistance + extra;
  desiredPivotOffset = CVector(t.standardPivotOffset, t.standardPivotHeight, 0.0f);
  stepPivotOffset(t.standardPivotOffsetLag, t.standardPivotHeightLag, step);
  stepOrientation(lagFactor(kHeadingLag, step), lagFactor(t.standardPitchLag, step));
  stepLookOffset(step);
  localOrientation = CEulerAngles(baseOrientation.x + lookOffset.x, baseOrientation.y + lookOffset.y, 0.0f);
  localOrientation.wrapToPi();
  // The pivot offset is turned by the heading with the look offset included, so it stays to the
  // same side of the view as the player looks around.
  pivot = target->getPosition() + frameApply(turnedByHeading(localOrientation.y, pivotOffset));
  stepDistance(t.standardDistLag, step);
  position = pivot - frameApply(forwardOf(localOrientation) * distance);
  float water = 0.0f;
  // Raises the camera to half a foot above the water but does not lower it.
  if (waterSurface(position, water)) position.y = std::max(position.y, water + 0.5f);
  desiredFov = kCameraDefaultFov;
  stepFov(step);
  angles = orientationToWorld(referenceFrame, localOrientation);
  const CVector& at = lookTarget->getPosition();
  // Starting over the target at the camera's own height makes the collision line level, so ground
  // that merely rises towards the target's feet does not pull the camera in.
  const CVector start(at.x, position.y, at.z);
  collisionStep(start, nullptr);
}

// Extra feet of distance from the speed: 2 at rest, about 10.1 at 15 and 15.9 at 30. Reversing at
// -15 gives about 4.1. Switching formula at -5 also keeps the logarithm's argument positive in
// both. The step in the result at the switch is smoothed by stepDistance.
float CGameView::standardExtraDistance(float speed, bool& turned) {
  turned = speed < -5.0f;
  // The camera pulls back as the boat speeds up; reversing it looks ahead.
  if (!turned) return 20.0f * std::log((speed / 15.0f + 2.0f) * 0.5f) + 2.0f;
  return 10.0f * std::log((2.0f - speed / 15.0f) * 0.5f);
}

// ---------------------------------------------------------------- modes 11-13

void CGameView::updateCastAiming(float step) {
  ICameraSubject* angler = subject();
  if (angler == nullptr || !isOfClass(target, g_entityClass_CAngler) || target->getPlayerIndex() < 0) return;
  const SCameraTunables& t = g_cameraTunables;
  const CVector castTarget = angler->getCastTarget();
  alignFrame();
  lookTarget = target;
  // These values serve the side cast; the overhead cast changes the lift and the underhand cast
  // both.
  float lift = 18.0f * kDegrees;
  float turn = -15.0f * kDegrees;
  if (mode == eCameraCastOverhead) {
    const float worldHeading = headingOf(castTarget - target->getPosition());
    // The lift shrinks once the cast heads more than 45 degrees off world +z: 18 degrees up to
    // there, 9 at 90 and 4.5 at 180.
    lift = 18.0f * kDegrees / std::max(1.0f, std::fabs(worldHeading) / (45.0f * kDegrees));
  } else if (mode == eCameraCastUnderhand) {
    lift = 0.0f;
    turn = -21.0f * kDegrees;
  }
  // Lift and turn are handled like the standard camera's look offset: removed before the easing
  // and added after it, so they do not pile up from update to update.
  baseOrientation = CEulerAngles(localOrientation.x - lift, localOrientation.y - turn, localOrientation.z);
  desiredOrientation = CEulerAngles(t.standardPitch * kDegrees, headingOf(intoFrame(castTarget - position)), 0.0f);
  desiredDistance = t.standardDistance * (mode == eCameraCastOverhead ? 3.2f : 3.5f);
  desiredPivotOffset = CVector(t.standardPivotOffset, t.standardPivotHeight, 0.0f);
  stepPivotOffset(t.standardPivotOffsetLag, t.standardPivotHeightLag, step);
  stepOrientation(lagFactor(kHeadingLag, step), lagFactor(t.standardPitchLag, step));
  stepLookOffset(step);
  localOrientation = CEulerAngles(baseOrientation.x + lift, baseOrientation.y + turn, 0.0f);
  localOrientation.wrapToPi();
  pivot = target->getPosition() + frameApply(turnedByHeading(localOrientation.y, pivotOffset));
  stepDistance(t.standardDistLag, step);
  position = pivot - frameApply(forwardOf(localOrientation) * distance);
  // Behind the angler over the water, as the standard camera: the pitch and
  // distance it eases from may be a fight's under the water, where behind
  // the deck lies the lake's bottom.
  float water = 0.0f;
  if (waterSurface(position, water)) position.y = std::max(position.y, water + 0.5f);
  // The eased orientation only places the camera. The view itself is aimed straight at the cast
  // target from the new place, after the water has had its say on the height.
  angles = orientationToWorld(referenceFrame, lookAlong(intoFrame(castTarget - position)));
  occludeCastTarget(castTarget);
}

// ---------------------------------------------------------------- scripted

void CGameView::updateOrbit(float step) {
  if (lookTarget == nullptr) return;
  // At 0.25 revolutions per second a step of 0.1 turns the camera 9 degrees. Wrapping keeps the
  // angle small however long the orbit runs.
  orbitAngle = wrapPi(orbitAngle + orbitRevolutionsPerSecond * step * kMathTwoPi);
  pivot = lookTarget->getPosition() + CVector(0.0f, orbitTargetHeight, 0.0f);
  // Rebuilt from the angle each time, so a collision in one update does not shrink the orbit in
  // the next. Angle 0 is on the pivot's +z side.
  position = pivot + CVector(std::sin(orbitAngle) * orbitRadius, orbitCameraHeight, std::cos(orbitAngle) * orbitRadius);
  angles = lookAlong(pivot - position);
  collisionStep(pivot, nullptr);
  // Exactly -1 means no time limit; any other value counts down and returns to the normal camera
  // at zero.
  if (orbitTimeLeft != -1.0f) {
    orbitTimeLeft -= step;
    if (orbitTimeLeft <= 0.0f) setCameraModeNormal(-1.0f, 0.0f);
  }
}

// The path's focal length through the view's lens rule (a zoom of focal / 18,
// a field of view of 18 x zoom): the field of view is the focal length.
void CGameView::takePathPose(float at) {
  // Writes position, angles and field of view for a time on the path. It needs a valid pathActor,
  // which both callers check.
  float focal = kCameraPathDefaultFocalLength;
  pathActor->getPoseAtTime(at, &position, &angles, &focal);
  setFieldOfView(focal / 18.0f, aspectMode);
  // A path set with a transition flies the camera from where it was onto
  // the path: the share of the path pose grows linearly with the time spent.
  if (resetState == 3 && transitionTime > 0.0f && pathBlendTotal > 0.0f) {
    // With 0.5 left of a total of 2 the path pose has a share of 0.75. Each angle blends along its
    // wrapped difference, the short way round.
    const float w = std::clamp(1.0f - transitionTime / pathBlendTotal, 0.0f, 1.0f);
    position = pathBlendPosition + (position - pathBlendPosition) * w;
    angles = CEulerAngles(pathBlendAngles.x + wrapPi(angles.x - pathBlendAngles.x) * w,
                          pathBlendAngles.y + wrapPi(angles.y - pathBlendAngles.y) * w,
                          pathBlendAngles.z + wrapPi(angles.z - pathBlendAngles.z) * w);
    angles.wrapToPi();
  }
}

// The menu station's camera point gives the place, the turn and (through
// the lens rule of the paths) the field of view.
void CGameView::updateMenuObject() {
  CMenuActor* station = asMenuActor(menuCameraActor);
  CMenuCameraPoint* point = station != nullptr ? station->getCameraPoint() : nullptr;
  // Without a camera point the previous pose and field of view stay.
  if (point == nullptr) return;
  position = point->getPosition();
  angles = point->getOrient();
  setFieldOfView(point->focalLength / 18.0f, aspectMode);
}

void CGameView::updatePath(float step) {
  if (pathActor == nullptr) return;
  const float length = pathActor->getTotalTime();
  // OK ends the path for other targets. For a menu hero it jumps to the end, or to the start when
  // the path runs backwards, and the pose is still computed below.
  if (okPressed) {
    if (!isOfClass(target, g_entityClass_CMenuHero)) {
      setCameraModeNormal(-1.0f, 0.0f);
      return;
    }
    pathTime = pathSpeed >= 0.0f ? length : 0.0f;
    // OK skips a front-end flight: the hero arrives at once.
    if (CMenuHero* hero = asMenuHero(g_heroes[0])) hero->finishTravel();
  } else {
    pathTime += pathSpeed * step;
  }
  if (pathTime > length) {
    if (pathActor->loopType == kSplineLoopNone) {
      pathTime = length;
    } else if (pathActor->loopType == kSplineLoopWrap || pathActor->loopType == kSplineLoopPingPong) {
      // The overshoot is kept for an even pace: 10.2 on a path of length 10 becomes 0.2. Ping-pong
      // paths restart here just as wrapped ones do.
      pathTime -= length;
    }
    transitionTime = 0.0f;
  }
  // Running backwards stops at the start whatever the loop type.
  if (pathTime < 0.0f) {
    pathTime = 0.0f;
    transitionTime = 0.0f;
  }
  // Eased: slow away from the start and into the end.
  const float eased = length > 0.0f ? length * (0.5f + 0.5f * std::cos(kMathPi * pathTime / length - kMathPi)) : 0.0f;
  takePathPose(eased);
  if (allowQuickLook) {
    stepLookOffset(step);
    angles = CEulerAngles(angles.x + lookOffset.x, angles.y + lookOffset.y, angles.z + lookOffset.z);
    angles.wrapToPi();
  }
  // The path time is passed as the speed, so the bobbing ends with the first cycle that finishes
  // once that time has reached stopThreshold. The offset does not build up, because takePathPose
  // sets the height afresh.
  if (wobbles[0].active) position.y += evaluateWobble(wobbles[0], step, pathTime);
}

// Unlike updatePath it plays at an even pace, with no easing, OK handling, quick look or bobbing.
void CGameView::updateFixedPath(float step) {
  if (pathActor == nullptr) return;
  const float length = pathActor->getTotalTime();
  pathTime += pathSpeed * step;
  if (pathTime > length) {
    pathTime = pathActor->loopType != kSplineLoopNone ? pathTime - length : length;
    transitionTime = 0.0f;
  }
  if (pathTime < 0.0f) {
    pathTime = 0.0f;
    transitionTime = 0.0f;
  }
  takePathPose(pathTime);
  // A look target overrides the path's own angles, blended ones included; the path then supplies
  // just the place and the field of view. It has to follow takePathPose, which sets the position
  // it aims from.
  if (lookTarget != nullptr) {
    pivot = lookTarget->getBoundsCentre();
    angles = lookAlong(pivot - position);
  }
}
