// The fishing camera (mode 10): the common part and each fishing view. The
// views frame the angler, the lure in flight, the lure under or on the water
// with the fish that comes to it, the fight, the hook set and the jump; the
// shared steps and the collision step are in game_view_modes.cpp.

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
#include "core/game_view_modes.h"

using namespace camera_math;

namespace {

// The directions of the fish-on view, made unit length once.
struct SFishCamDirections {
  // Unit vectors in the fish's own frame: viewFishOn turns the chosen one by the fish's heading
  // and scales it by its reach, so the raw lengths above set only the direction, not the distance.
  CVector direction[6];
  SFishCamDirections() {
    const CVector raw[6] = {{1.0f, -0.7f, 0.4f}, {-1.0f, 0.2f, -0.6f}, {1.0f, 0.4f, -0.3f},
                            {-1.0f, 0.8f, 0.2f}, {1.0f, -1.5f, 0.6f}, {-1.0f, 0.3f, 0.9f}};
    for (int32_t i = 0; i < 6; ++i) direction[i] = unitOrZero(raw[i]);
  }
};
const SFishCamDirections kFishCamDirections;

}  // namespace

// Runs the view's own step first, then the field of view, the collision step and the bottom check,
// each working on the position the one before left. Nothing moves when the target has no player
// index or there is no look target, which collideFishingView dereferences.
void CGameView::updateFishing(float step) {
  if (target->getPlayerIndex() < 0 || lookTarget == nullptr) return;
  // Set again on each update, before the view's step, because viewHookSet clears it for its own
  // view; set later, it would undo that choice.
  collisionCountsLookTarget = true;
  alignFrame();
  // A view that hands over to another (6 and 7) ends this update as itself.
  const int32_t view = fishingView;
  const float fishLength = updateFishingView(step);
  // These views end here: no field-of-view step, collision or bottom check, and pushedByCollision
  // keeps its last value. View 14 shares viewBehindAngler with 0 and 3 but goes on through the
  // rest.
  if (view == 0 || view == 3 || view == 6 || view == 7) return;
  // viewFromHead has already derived its own goal from the distance to the lure, so view 17 is
  // left out of the reset.
  if (view != 17) desiredFov = kCameraDefaultFov;
  stepFov(step);
  collisionCountsBoat = view >= 8 && view <= 13;
  // While a transition runs the view's pose stands as computed; the bottom check below still
  // applies to it.
  if (transitionTime == 0.0f) collideFishingView(view, fishLength);
  keepOffTheBottom();
}

// Views not named here (4, 5, 14 to 17) keep a zero probe, which collisionStep takes as the plain
// test from the look target.
void CGameView::collideFishingView(int32_t view, float fishLength) {
  CVector probe(0.0f, 0.0f, 0.0f);
  if (view == 8 || view == 10 || view == 12) probe.y = -5.0f;
  if (view == 9 || view == 11) probe.y = 5.0f;
  if (view == 13 && fishingSubject != nullptr) {
    float water = 0.0f;
    const CVector& lure = fishingSubject->getPosition();
    // With the surface at 100, a lure at 97 is above 95 and probes downwards, one at 90 probes
    // upwards. No water at the lure counts as shallow.
    const bool shallow = !waterSurface(lure, water) || lure.y > water - 5.0f;
    probe.y = shallow ? -5.0f : 5.0f;
  }
  // The result outlives this update: viewUnderwater and viewSurface read it on the next one to
  // decide between easing and jumping to their goal.
  pushedByCollision = collisionStep(lookTarget->getPosition(), &probe);
  // viewFishOn answers -1 without a hooked fish, which the length test keeps out of the stand-off.
  if (view == 13 && pushedByCollision && fishLength >= 0.0f && position.distanceTo(pivot) < fishLength) {
    // Pushed in too close to the fish: stand off behind the lure as seen
    // from the angler for a while.
    const float d = fishLength + 2.0f;
    // The direction runs from the angler to the lure and is then subtracted, so a 3-foot fish puts
    // the camera 5 feet from the lure on the angler's side, looking on towards the lure.
    fishCamDirection = unitOrZero(pivot - target->getPosition());
    position = pivot - fishCamDirection * d;
    angles = lookAlong(pivot - position);
    distance = d;
    fishCamTimer = fRand(2.5f, 5.0f);
    // Without this flag viewFishOn would see a direction pointing away from the angler and add it,
    // swinging the camera to the other side of the lure. It holds until the timer picks a new
    // direction.
    fishCamDirectionFixed = true;
  }
}

void CGameView::keepOffTheBottom() {
  // The collision step stops the camera short of the bottom along its line
  // to the lure, and a line that grazes a sloping bottom leaves it a hand's
  // breadth over it, where the near plane cuts into the ground: under the
  // water it keeps its radius over the bottom at its own place, looking at
  // the pivot from there (in water too shallow for that it rises to the
  // surface or above rather than into the ground).
  float water = 0.0f;
  // Does nothing without water at the camera's place, or with the camera at or above the surface.
  if (!waterSurface(position, water) || position.y >= water) return;
  const float lowest = cameraWorld().groundHeight(position.x, water + 1.0f, position.z) + kCameraRadius;
  if (position.y >= lowest) return;
  // Only the height changes. The listener, angles and distance are derived from the position, so
  // they are worked out again to agree with it.
  position.y = lowest;
  listenerPosition = position;
  angles = lookAlong(pivot - position);
  distance = position.distanceTo(pivot);
}

float CGameView::updateFishingView(float step) {
  switch (fishingView) {
    case 0:
    case 3:
    case 14: viewBehindAngler(step); break;
    case 4: viewLureChase(step); break;
    case 5: viewLureApproach(step); break;
    case 6:
    case 7:
      // Views 6 and 7 compute no pose of their own; they wait for the transition to run out and
      // then ask for 8 or 9.
      if (transitionTime <= 0.0f) setFishingSubMode(fishingView == 6 ? 8 : 9, nullptr, -1.0f);
      break;
    case 8:
    case 10:
    case 12: viewUnderwater(step); break;
    case 9:
    case 11: viewSurface(step); break;
    case 13: return viewFishOn(step);
    case kViewFacingTheAngler: viewHookSet(step); break;
    case 16: viewFishJump(step); break;
    case 17: viewFromHead(step); break;
    default: break;
  }
  return -1.0f;
}

void CGameView::viewBehindAngler(float step) {
  const SCameraTunables& t = g_cameraTunables;
  const bool anglerView = fishingView == 14;
  ICameraSubject* person = subject();
  lookTarget = target;
  // The look offset is taken off again, so that the player's glance does not build up in the base
  // orientation from update to update.
  baseOrientation = CEulerAngles(localOrientation.x - lookOffset.x, localOrientation.y - lookOffset.y,
                                 localOrientation.z - lookOffset.z);
  applyLookInput();
  bool turned = false;
  const float extra = standardExtraDistance(person != nullptr ? person->getVehicleForwardSpeed() : 0.0f, turned);
  const float heading = orientationInFrame(referenceFrame, target->getOrient()).y;
  desiredOrientation = CEulerAngles(t.standardPitch * kDegrees, heading, 0.0f);
  desiredDistance = t.standardDistance + extra;
  desiredPivotOffset = CVector(t.standardPivotOffset, t.standardPivotHeight, 0.0f);
  if (anglerView) {
    float aimPitch = 0.0f;
    float aimHeading = 0.0f;
    if (person != nullptr) person->getAimAngles(aimPitch, aimHeading);
    aimPitch *= kDegrees;
    aimHeading *= kDegrees;
    // The camera turns by a fifth of the aim: aiming 20 degrees aside turns the goal heading by 4
    // degrees.
    desiredOrientation.y = wrapPi(heading - aimHeading / 5.0f);
    desiredOrientation.x = t.standardPitch * kDegrees - aimPitch / 5.0f;
    desiredDistance = t.standardDistance;
    desiredPivotOffset.y = t.standardPivotHeight - aimPitch;
    // The aim heading in radians is used directly as feet, weighted by half again on the negative
    // side: with the default offset of 1, an aim of 0.4 gives 1.4 and one of -0.4 gives 0.4.
    desiredPivotOffset.x = t.standardPivotOffset + (aimHeading < 0.0f ? aimHeading * 1.5f : aimHeading);
  }
  stepPivotOffset(3.0f, 3.0f, step);
  stepOrientation(lagFactor(kHeadingLag, step), lagFactor(t.standardPitchLag, step));
  localOrientation = baseOrientation;
  pivot = target->getPosition() + frameApply(turnedByHeading(localOrientation.y, pivotOffset));
  position = pivot - frameApply(forwardOf(localOrientation) * desiredDistance);
  if (anglerView) angles = orientationToWorld(referenceFrame, localOrientation);
}

void CGameView::viewLureChase(float step) {
  if (fishingSubject == nullptr) return;
  const CVector lure = fishingSubject->getPosition();
  pivot = lure;
  // A transition without length counts as finished, which also avoids dividing by zero.
  const float progress = transitionTotal > 0.0f ? (transitionTotal - transitionTime) / transitionTotal : 1.0f;
  // From 7 feet behind the lure to 2 as the transition runs out.
  const CVector point = lure - unitOrZero(lure - position) * ((1.0f - progress) * 5.0f + 2.0f);
  // Level movement is taken at once and only the height is eased, so the lure's vertical jolts
  // reach the camera softened.
  position = CVector(point.x, smooth(point.y, 10.0f, position.y, step), point.z);
  angles = lookAlong(lure - position);
}

void CGameView::viewLureApproach(float step) {
  if (fishingSubject == nullptr) return;
  const CVector lure = fishingSubject->getPosition();
  pivot = lure;
  const float progress = transitionTotal > 0.0f ? (transitionTotal - transitionTime) / transitionTotal : 1.0f;
  const CVector across = unitOrZero(CVector(lure.x - position.x, 0.0f, lure.z - position.z));
  // The blend starts from where the camera is now, not from where the transition began, so
  // progress is a share of the way still left: at 0.25 with 40 feet to go, the goal lies 10 feet
  // ahead. The end point is 20 level feet short of the lure.
  CVector point = position + ((lure - across * 20.0f) - position) * progress;
  // A lure lower than the camera must not pull it down: the goal height is at least the present
  // one.
  point.y = std::max(point.y, position.y);
  position = CVector(smooth(point.x, 10.0f, position.x, step), smooth(point.y, 5.0f, position.y, step),
                     smooth(point.z, 10.0f, position.z, step));
  angles = lookAlong(lure - position);
}

// Each world axis has its own rate, so a view can let the height follow faster or slower than the
// level movement.
void CGameView::followPoint(const CVector& point, const CVector& rates, float step) {
  position = CVector(smooth(point.x, rates.x, position.x, step), smooth(point.y, rates.y, position.y, step),
                     smooth(point.z, rates.z, position.z, step));
}

void CGameView::turnTowards(const CEulerAngles& goal, float headingFactor, float pitchFactor) {
  if (resetState == 1) {
    angles = CEulerAngles(goal.x, goal.y, 0.0f);
    return;
  }
  // The difference is wrapped before it is scaled, so the turn takes the short way: from 3.1 to
  // -3.1 it is about 0.08 radians, not -6.2. The factors are shares of the turn still left.
  angles.y = wrapPi(angles.y + wrapPi(goal.y - angles.y) * headingFactor);
  angles.x = wrapPi(angles.x + wrapPi(goal.x - angles.x) * pitchFactor);
  angles.z = 0.0f;
}

void CGameView::viewUnderwater(float step) {
  if (fishingSubject == nullptr) return;
  const float k = lagFactor(g_cameraTunables.standardPitchLag, step);
  const CVector lure = fishingSubject->getPosition();
  lookTarget = fishingSubject;
  pivot = lure;
  const CVector angler = target->getPosition();
  CVector d = levelWayTo(angler, lure);
  float reach = 2.0f;
  if (fishingView == 12) {
    SCameraFish fish;
    ICameraSubject* person = subject();
    if (person != nullptr && person->getHookedFish(fish)) reach += fish.length;
    // Near the angler the fight is watched from the side.
    if (angler.distanceTo(lure) < 30.0f) d = CVector(-d.z, d.y, d.x);
  }
  if (fishingView == 10 && lureGoalFishValue < 10.0f) {
    const CVector toFish = lureGoalFishPosition - lure;
    const CVector fishDirection = unitOrZero(toFish);
    const float fishDistance = toFish.length();
    // The dot product of unit vectors above 0.5 means the fish lies within 60 degrees of the way
    // from angler to lure. It must also have come closer since the last update; one update that
    // fails either test starts the count again.
    if (fishDirection.dot(d) > 0.5f && fishDistance < lureGoalPreviousDistance) {
      ++lureGoalFrames;
      d = fishDirection;  // the camera goes to the far side of the lure from the fish
    } else {
      lureGoalFrames = 0;
    }
    lureGoalPreviousDistance = fishDistance;
  }
  CVector point = lure + CVector(0.0f, 0.5f, 0.0f) - d * reach;
  float water = 0.0f;
  // Keeps the goal at least half a foot under the surface, so the lens does not break through as
  // the lure nears the top.
  if (waterSurface(point, water)) point.y = std::min(point.y, water - 0.5f);
  point.y += evaluateWobble(wobbles[1], step, kWobbleSpeed);
  const CVector side = d.crossProduct(CVector(0.0f, 1.0f, 0.0f));
  point = point + side * evaluateWobble(wobbles[2], step, kWobbleSpeed);
  // After 11 qualifying updates in a row the camera looks along the line to the fish instead of at
  // the lure; the count keeps a brief approach from swinging the view.
  if (fishingView == 10 && lureGoalFrames >= 11) {
    followPoint(point, CVector(5.0f, 3.0f, 5.0f), step);
    const CEulerAngles along = lookAlong(d);
    angles = CEulerAngles(smoothAngle(along.x, 2.0f, angles.x, step), smoothAngle(along.y, 2.0f, angles.y, step), 0.0f);
    return;
  }
  // After a collision the goal is taken at once, instead of easing out from the spot the collision
  // step had pushed the camera to.
  if (pushedByCollision) {
    position = point;
    angles = lookAlong(lure - position);
    return;
  }
  followPoint(point, CVector(5.0f, 10.0f, 3.0f), step);
  turnTowards(lookAlong(lure - position), 2.0f * k, 2.0f * k);
}

void CGameView::viewSurface(float step) {
  if (fishingSubject == nullptr) return;
  const float k = lagFactor(g_cameraTunables.standardPitchLag, step);
  const CVector lure = fishingSubject->getPosition();
  lookTarget = fishingSubject;
  pivot = lure;
  const bool fishNear = fishingView == 11 && lureGoalFishValue < 10.0f;
  const CVector d = fishNear ? unitOrZero(lureGoalFishPosition - lure) : levelWayTo(target->getPosition(), lure);
  // The camera sits 4.5 feet back from the lure and 2 feet above it, and the next step lifts it to
  // half a foot over the water if that is higher.
  CVector point = lure + CVector(0.0f, 2.0f, 0.0f) - d * (1.5f * 3.0f);
  float water = 0.0f;
  if (waterSurface(point, water)) point.y = std::max(point.y, water + 0.5f);
  if (fishNear) {
    followPoint(point, CVector(2.0f, 1.0f, 2.0f), step);
    // The bare frame time is the heading's share: at 60 updates a second, a sixtieth of the
    // remaining turn each time, so a circling fish swings the view gently.
    turnTowards(lookAlong(lure - position), step, k);
    return;
  }
  if (pushedByCollision) {
    position = point;
    angles = lookAlong(lure - position);
    return;
  }
  followPoint(point, CVector(5.0f, 10.0f, 3.0f), step);
  turnTowards(lookAlong(lure - position), 2.0f * k, 2.0f * k);
}

// Answers the hooked fish's length for collideFishingView, or -1 when there is no lure, no subject
// or no hooked fish, in which case the camera stays put.
float CGameView::viewFishOn(float step) {
  ICameraSubject* person = subject();
  SCameraFish fish;
  if (fishingSubject == nullptr || person == nullptr || !person->getHookedFish(fish)) return -1.0f;
  const float reach = fish.length + 2.0f;
  const CVector lure = fishingSubject->getPosition();
  pivot = lure;
  bool changed = false;
  fishCamTimer -= step;
  if (fishCamTimer <= 0.0f) {
    fishCamTimer = fRand(2.5f, 5.0f);
    // Drawn again until it differs from the last index, so that each change picks another entry of
    // the table.
    int32_t index = fishCamDirectionIndex;
    while (index == fishCamDirectionIndex) index = iRand(0, 5);
    fishCamDirectionIndex = index;
    fishCamDirection = unitOrZero(turnedByHeading(fish.heading, kFishCamDirections.direction[index]));
    // A side of the fish walled off by the level is swapped for the other.
    CCollisionInfo sweep;
    sweep.setSweptSphere(pivot, kCameraRadius, fishCamDirection * reach);
    sweep.collisionClass = kCollisionClassLevelOnly;
    // The sweep starts at the lure, so the lure and the fish are ignored; otherwise they could
    // count as the wall.
    sweep.ignoreActor(fishingSubject);
    if (fish.actor != nullptr) sweep.ignoreActor(fish.actor);
    if (cameraWorld().collide(sweep)) fishCamDirection = -fishCamDirection;
    fishCamDirectionFixed = false;
    changed = true;
  }
  CVector point;
  // Unless the direction is fixed, the sign is chosen to put the camera beyond the lure as seen
  // from the angler, looking back towards him: a direction pointing at the angler is subtracted,
  // one pointing away is added.
  if (fishCamDirectionFixed || fishCamDirection.dot(unitOrZero(lure - target->getPosition())) < 0.0f) {
    point = pivot - fishCamDirection * reach;
  } else {
    point = pivot + fishCamDirection * reach;
  }
  float water = 0.0f;
  if (waterSurface(point, water)) point.y = std::min(point.y, water - 0.5f);
  // A new direction is a cut: the camera takes the goal at once, without easing or wobble.
  if (changed) {
    position = point;
    angles = lookAlong(pivot - position);
    return fish.length;
  }
  lookOffset = desiredLookOffset = CEulerAngles(0.0f, 0.0f, 0.0f);
  point.y += evaluateWobble(wobbles[1], step, kWobbleSpeed);
  const CVector across(-fishCamDirection.z, 0.0f, fishCamDirection.x);
  point = point + across * evaluateWobble(wobbles[2], step, kWobbleSpeed);
  followPoint(point, CVector(2.0f, 2.0f, 2.0f), step);
  const float fp = lagFactor(g_cameraTunables.standardPitchLag, step);
  turnTowards(lookAlong(pivot - position), fp, fp);
  return fish.length;
}

void CGameView::viewHookSet(float step) {
  const SCameraTunables& t = g_cameraTunables;
  // The camera keeps clear from the angler it faces, who is left out of its
  // line: kept clear from the lure the views before followed, wherever it
  // was left, a wall between that lure and the angler pulled the camera
  // round behind him, into his back.
  lookTarget = target;
  collisionCountsLookTarget = false;
  const float k = lagFactor(t.standardPitchLag, step);
  const float heading = orientationInFrame(referenceFrame, target->getOrient()).y;
  desiredOrientation = CEulerAngles(t.standardPitch * kDegrees, heading, 0.0f);
  baseOrientation = desiredOrientation;
  pivotOffset = CVector(t.standardPivotOffset, t.standardPivotHeight, 0.0f);
  stepLookOffset(step);
  // Facing the angler: the heading turned half way round.
  localOrientation = CEulerAngles(baseOrientation.x + lookOffset.x, baseOrientation.y + lookOffset.y + kMathPi, 0.0f);
  localOrientation.wrapToPi();
  const CVector anglerPivot =
      target->getPosition() + frameApply(turnedByHeading(localOrientation.y, pivotOffset));
  const bool closeUp = hookSetCloseUp && fishOfInterest != nullptr;
  if (closeUp) {
    pivot = fishOfInterest->getPosition() + CVector(0.0f, fishingViewArg == 2 ? 1.5f : 0.5f, 0.0f);
    // Taken off per update, not per second, so the camera closes in on the fish until the floor
    // below holds it: with the default distance of 5 that is 4 feet, or 5 when the view's argument
    // is 2.
    desiredDistance -= 0.1f;
  } else {
    pivot = anglerPivot;
  }
  stepDistance(t.standardDistLag, step);
  distance = std::max(distance, t.standardDistance - (fishingViewArg == 2 ? 0.0f : 1.0f));
  // The distance is measured from the angler's pivot even in the close-up, where only the point
  // looked at moves to the fish.
  position = anglerPivot - frameApply(forwardOf(localOrientation) * distance);
  if (closeUp) {
    turnTowards(lookAlong(pivot - position), k / 5.0f, k / 5.0f);
  } else {
    angles = lookAlong(pivot - position);
  }
}

// The view never moves the camera; it turns it after the look target and drives the slow motion.
// The factor climbs by steps growing 5 percent per update and falls by shrinking ones: from 1 with
// a step of 0.1 it goes to 1.1, then 1.205. It is clamped to 1..20 and handed to the game as a
// time divisor.
void CGameView::viewFishJump(float step) {
  if (lookTarget != target) angles = lookAlong(lookTarget->getPosition() - position);
  if (slowMotionTime > 0.0f) {
    slowMotionTime -= step;
    timeScaleFactor += slowMotionStep;
    slowMotionStep *= 1.05f;
  } else {
    timeScaleFactor -= slowMotionStep;
    slowMotionStep /= 1.05f;
  }
  timeScaleFactor = std::clamp(timeScaleFactor, 1.0f, 20.0f);
  if (CGame* game = getGame()) game->setTimeDivisor(timeScaleFactor);
}

void CGameView::viewFromHead(float step) {
  if (fishingSubject == nullptr) return;
  const CVector lure = fishingSubject->getPosition();
  lookTarget = target;
  pivotOffset = CVector(0.0f, g_cameraTunables.standardPivotHeight + 1.0f, 0.0f);
  position = target->getPosition() + frameApply(turnedByHeading(localOrientation.y, pivotOffset));
  pivot = lure;
  const CVector toLure = unitOrZero(lure - position);
  // Aimed before the wobble is added, so the wobble shifts the camera without turning it. The
  // one-foot move towards the lure stays on the same line and leaves the angles valid.
  angles = lookAlong(toLure);
  position = position + toLure;
  position.y += evaluateWobble(wobbles[1], step, kWobbleSpeed);
  // The line to the lure is seldom level, which makes its cross product with the up axis shorter
  // than one; the outer call restores the length so the sideways wobble keeps its full size.
  const CVector side = unitOrZero(unitOrZero(lure - position).crossProduct(CVector(0.0f, 1.0f, 0.0f)));
  position = position + side * evaluateWobble(wobbles[2], step, kWobbleSpeed);
  // The view widens with the distance: a lure 20 feet away asks for 23 + 18 = 41 degrees.
  desiredFov = kCameraDefaultFov + 0.9f * position.distanceTo(lure);
  resetState = 2;
}
