/*
 * Drives the game's cameras: it picks a camera mode or fishing view, places the camera each frame,
 * adds shake, impact and blur, draws the view's late passes and exposes the controls to scripts.
 * Setters mostly store state such as the mode, targets, resetState and transitionTime, which
 * update then acts on. In update a pause comes first, then a scripted camera, then the normal
 * mode. Shake and impact are laid over the finished pose and taken off again at the start of the
 * next update, so code that places the camera must work between those two points.
 */
#include "core/game_view.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_base.h"
#include "actors/actor_script.h"
#include "base/math/random.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/game_view_math.h"
#include "core/game_view_modes.h"
#include "entity/startup_registrations.h"
#include "gamebase/camera_path.h"
#include "script/script_value.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "sys/d3d9/gpu_profile.h"
#include "view/post_process.h"
#include "view/quad_list.h"
#include "world/water.h"
#include "tools/var_table.h"

// Defined ahead of g_gameViews because each view's constructor reads these through setDefaults,
// and objects in one source file are initialised in the order of their definitions.
SCameraTunables g_cameraTunables;
SCameraOtherTunables g_cameraOtherTunables;
CGameView g_gameViews[kGameViewCount];

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kImpactPitch = 0.0872665f;  // 5 degrees
constexpr int32_t kControlMenuOk = 0;
constexpr int32_t kControlAimPitch = 11;
constexpr int32_t kControlAimHeading = 12;

const SMirtoObjectType kGameViewType = {"CGameView", nullptr};
// Kept at file scope because the script global is declared with this variable's address, which has
// to stay valid after registration returns.
uint32_t g_mainViewRef = 0;

// Takes an offset given along the camera's own axes into the space the orientation is measured in,
// so a sideways shake stays sideways on screen whichever way the camera faces.
CVector turnedBy(const CEulerAngles& orientation, const CVector& v) {
  CMatrix rotation;
  rotation.setEulerAngles(orientation);
  CVector out;
  CMatrix::transformVector(out, rotation, v);
  return out;
}

void setTimeDivisorToNormal() {
  if (CGame* game = getGame()) game->setTimeDivisor(1.0f);
}

// A null actor gives false, so callers can pass an optional actor or target without testing it
// first.
bool isOfClass(CActorBase* actor, const CEntityClassType& type) {
  return actor != nullptr && entityDynamicCast(actor, type.getNameHash()) != nullptr;
}

}  // namespace

CGameView::CGameView() {
  referenceFrame.identity();
  setDefaults();
  timeScaleFactor = 1.0f;
}

void CGameView::setDefaults() {
  CBaseView::setDefaults();
  const SCameraTunables& t = g_cameraTunables;
  baseBlur = 0.0f;
  target = nullptr;
  lookOffset = CEulerAngles(0, 0, 0);
  pushedByCollision = false;
  lookTarget = nullptr;
  fishingSubject = nullptr;
  fishOfInterest = nullptr;
  okPressed = false;
  mode = eCameraStandard;
  scriptedCamera = 0;
  fishingView = 0;
  // The tunable is in degrees and the angles in radians. The copies into localOrientation,
  // previousOrientation, baseOrientation and desiredOrientation below rely on this being set
  // first.
  angles.x = t.standardPitch * kDegrees;
  fieldOfView = kCameraDefaultFov;
  fieldOfViewOverride = 0;
  pivot = CVector(0, 0, 0);
  distance = t.standardDistance;
  referenceFrame.identity();
  localOrientation = angles;
  pivotOffset = CVector(t.standardPivotOffset, t.standardPivotHeight, 0);
  previousPosition = position;
  velocity = CVector(0, 0, 0);
  previousOrientation = angles;
  previousListener = listenerPosition;
  baseOrientation = angles;
  desiredOrientation = angles;
  desiredPivotOffset = pivotOffset;
  desiredDistance = t.standardDistance;
  desiredFov = fieldOfView;
  desiredLookOffset = CEulerAngles(0, 0, 0);
  // A value of 1 lasts for one update, while 2 and 3 are held until transitionTime runs out;
  // update clears them all to 0.
  resetState = 1;
  transitionTime = 0.0f;
  pathActor = nullptr;
  pathSpeed = 1.0f;
  pathTime = 0.0f;
  allowQuickLook = false;
  impactVector = CVector(0, 0, 0);
  impactHitTime = impactRecoveryTime = impactTimeLeft = 0.0f;
  animationShake = {};
  scriptShake = {};
  cinematicControlOverride = false;
  for (SCameraWobble& wobble : wobbles) wobble = {};
  lureGoalFishPosition = CVector(0, 0, 0);
  lureGoalFishValue = 0.0f;
  lureGoalPreviousDistance = 0.0f;
  lureGoalFrames = 0;
  hookSetCloseUp = false;
  blurAmount = 0.0f;
  blurEnabled = false;
  // The views are globals, so this also runs from their constructors during static initialisation,
  // when the effect object may not exist yet.
  if (gPostProcessFx != nullptr) gPostProcessFx->setBlurAmount(0.0f);
  appliedOffset = CVector(0, 0, 0);
  appliedPitch = 0.0f;
  ambient.clear();
}

void CGameView::reset() {
  setDefaults();
  resetState = 1;
}

void CGameView::reset(CActorBase* newTarget) {
  reset();
  target = newTarget;
}

// Ignored during a cinematic while the override is on. The pose given here contains no shake, so
// the record of the applied offset and pitch is cleared; otherwise the next update would subtract
// a shake that is no longer in the position.
void CGameView::setCamera(const CVector& newPosition, const CEulerAngles& newOrientation) {
  if (cinematic && cinematicControlOverride) return;
  CBaseView::setCamera(newPosition, newOrientation);
  appliedOffset = CVector(0, 0, 0);
  appliedPitch = 0.0f;
}

void CGameView::collectScene(CDisplayList& list) {
  CBaseView::collectScene(list);
  collectDebugDraw(list);
}

// The order decides what covers what: quads are drawn before the blur and post-processing so those
// act on them too, queued callbacks come after the effects, and the menu and dialog go last.
void CGameView::render(CDisplayList& list) {
  CBaseView::render(list);
  {
    const CGpuProfilePass profiled("quad lists");
    getQuadListManager().renderAll(this);
  }
  applyUnderwaterBlur();
  if (list.passFlags.postProcessing != 0 && gPostProcessFx != nullptr) {
    const CGpuProfilePass profiled("post-processing");
    gPostProcessFx->render();
  }
  {
    const CGpuProfilePass profiled("queued callbacks");
    runQueuedCallbacks(list);
  }
  // The pause menu and the dialog on their plane in front of this view's camera,
  // over the scene.
  const CGpuProfilePass profiled("in-game menu and dialog");
  const float cameraPosition[3] = {position.x, position.y, position.z};
  const float cameraAngles[3] = {angles.x, angles.y, angles.z};
  gameSeams().inGameMenu->draw(cameraPosition, cameraAngles);
  gameSeams().dialog->draw(cameraPosition, cameraAngles);
}

// The field of view returns to its default even when the mode does not change. Mode 1 is treated
// as the standard mode, so asking for it while already there leaves the time divisor and look
// offsets alone.
void CGameView::setCameraMode(int32_t newMode) {
  fieldOfView = kCameraDefaultFov;
  if (newMode == 1) newMode = eCameraStandard;
  if (newMode == mode) return;
  setTimeDivisorToNormal();
  lookOffset = CEulerAngles(0, 0, 0);
  desiredLookOffset = CEulerAngles(0, 0, 0);
  mode = newMode;
}

// Does nothing if the fishing camera is already running or the view is not 3, 4 or 5, so a second
// call cannot restart the transition.
void CGameView::enterFishingCamera(CActorBase* subject, int32_t view, float transition) {
  if (mode == eCameraFishing || (view != 3 && view != 4 && view != 5)) return;
  transitionTime = transitionTotal = transition;
  lookTarget = fishingSubject = subject;
  fishOfInterest = nullptr;
  pathActor = nullptr;
  resetState = transition > 0.0f ? 2 : 1;
  // Set before setFishingSubMode, which compares against the current view. A 16 left from an
  // earlier session would make it restore normal time, and a 16 or 17 would keep it from updating
  // previousFishingView.
  fishingView = 3;
  hookSetCloseUp = false;
  mode = eCameraFishing;
  setFishingSubMode(view, nullptr, -1.0f);
}

void CGameView::requestSubMode(int32_t view, CActorBase* actor, float value, int32_t arg) {
  if (mode != eCameraFishing || view == fishingView) return;
  // In the angler's view only the hook set and a jump get through; the jump
  // is queued as 17 with 14 remembered by setFishingSubMode.
  if (fishingView == 14 && view != 15 && view != 16) {
    // The request is kept rather than dropped: asking for 10 while in 14 leaves 14 on screen, and
    // leaveAnglerView then goes to 10.
    previousFishingView = view;
    return;
  }
  fishingViewArg = arg;
  setFishingSubMode(view, actor, value);
}

// Switches the fishing view and does the one-time work of the new one. A case that breaks reaches
// the shared end, which sets resetState and records the views; a case that returns skips it, so a
// refused 6 or 7 leaves fishingView as it was.
void CGameView::setFishingSubMode(int32_t view, CActorBase* actor, float value) {
  if (fishingView == 16 && view != 16) {
    timeScaleFactor = 1.0f;
    setTimeDivisorToNormal();
  }
  const bool isFish = isOfClass(actor, g_entityClass_CFish);
  if (isFish) fishOfInterest = actor;
  CGame* game = getGame();
  const bool castingLevel = game != nullptr && game->getLevelKind() == eLevelKind_Casting;
  switch (view) {
    case 6:
      if (castingLevel) return;
      // Coming from 3 or 4 the move takes one second; from any other view it is zero, which makes
      // resetState 1 below, a cut instead of a blend.
      transitionTime = fishingView == 3 || fishingView == 4 ? 1.0f : 0.0f;
      break;
    case 7:
      if (castingLevel) return;
      break;
    case 8:
      wobbles[1] = {2.5f, 3.0f, -0.2f, 0.2f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, true, 0.0f, 0.0f, 0.0f};
      wobbles[2] = {2.5f, 3.0f, -0.3f, 0.3f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, true, 0.0f, 0.0f, 0.0f};
      // Underwater, behind the lure on the line from the angler.
      if (fishingSubject != nullptr && target != nullptr) {
        const CVector& subject = fishingSubject->getPosition();
        CVector spot = subject + CVector(0, 0.5f, 0) - camera_math::levelWayTo(target->getPosition(), subject) * 2.0f;
        float water = 0.0f;
        // Keeps the camera at least half a unit under the surface: with water at 10 a spot at 11
        // drops to 9.5, while one at 8 stays. Where no water is found the height is left alone.
        if (cameraWorld().waterHeight(spot, &water)) spot.y = std::min(spot.y, water - 0.5f);
        placeLookingAtSubject(spot);
      }
      break;
    case 9:
      // Above the water, behind the lure.
      if (fishingSubject != nullptr && target != nullptr) {
        const CVector& subject = fishingSubject->getPosition();
        CVector spot = subject + CVector(0, 2.0f, 0) - camera_math::levelWayTo(target->getPosition(), subject) * 3.0f;
        float water = 0.0f;
        // The reverse of case 8: with water at 10, a spot at 9 is raised to 10.5 so the camera
        // stays clear of the surface.
        if (cameraWorld().waterHeight(spot, &water)) spot.y = std::max(spot.y, water + 0.5f);
        placeLookingAtSubject(spot);
      }
      break;
    case 10:
      // A request for 10 made from 9 turns into 11; from other views 10 is kept. Since view itself
      // changes, the shared end stores 11.
      if (fishingView == 9) view = 11;
      break;
    case 13:
      fishCamTimer = 0.0f;
      break;
    case 15:
      lookOffset = CEulerAngles(0, 0, 0);
      desiredDistance = 2.0f * g_cameraTunables.standardDistance;
      break;
    case 16:
      // View 17 only marks that a jump came up while in 14. Returning here keeps resetState and
      // lookTarget as they are, and leaveAnglerView turns 17 back into 14.
      if (fishingView == 14) {
        fishingView = 17;
        previousFishingView = 14;
        return;
      }
      if (isFish) {
        lookTarget = actor;
        if (target != nullptr) localOrientation = orientationInFrame(referenceFrame, target->getOrient());
        const CVector& fish = actor->getPosition();
        // Starts at the fish's own height so the sum below has a defined value before the water is
        // looked up.
        float water = fish.y;
        cameraWorld().waterHeight(fish, &water);
        CVector forward;
        orientToDelta(forward, localOrientation);
        CVector forwardWorld;
        CMatrix::transformVector(forwardWorld, referenceFrame, forward);
        // Steps back from a point 3 units above the water along the viewing direction, so the
        // fish's spot lies ahead of the camera at the standard distance.
        position = CVector(fish.x, water + 3.0f, fish.z) - forwardWorld * g_cameraTunables.standardDistance;
        // Slow motion needs both a high random draw and a positive value, so callers passing -1
        // never get it. A value of 2 sets slowMotionTime to 0.8.
        if (randomUnit() > 0.8f && value > 0.0f) {
          timeScaleFactor = 1.0f;
          setTimeDivisorToNormal();
          slowMotionTime = 0.4f * value;
          slowMotionStep = 0.05f;
        } else {
          slowMotionTime = 0.0f;
          slowMotionStep = 0.0f;
        }
      } else {
        slowMotionTime = 0.0f;
        slowMotionStep = 0.0f;
      }
      break;
    default:
      break;
  }
  resetState = transitionTime > 0.0f ? 2 : 1;
  // Views 16 and 17 are not recorded as the view to go back to. Going from 10 to 16 stores 10, and
  // moving on from 16 to 11 leaves that 10 in place.
  if (view != 17 && fishingView != 16 && fishingView != 17) previousFishingView = fishingView;
  fishingView = view;
}

// Reads fishingSubject without a test, so callers check it for null first. The position is set
// here directly, with no easing.
void CGameView::placeLookingAtSubject(const CVector& spot) {
  position = spot;
  deltaToOrient(angles, fishingSubject->getPosition() - spot);
}

// Works from views 8 to 13 and from 14, and does nothing elsewhere. Pressed in 9 it stores 9 and
// shows 14; pressed again it goes back through setFishingSubMode, which runs the placement for 9
// afresh.
void CGameView::toggleAnglerView() {
  if (fishingView >= 8 && fishingView <= 13) {
    previousFishingView = fishingView;
    fishingView = 14;
    resetState = transitionTime > 0.0f ? 2 : 1;
  } else if (fishingView == 14) {
    setFishingSubMode(previousFishingView, nullptr, -1.0f);
  }
}

// From 17 this goes back to 14 rather than to previousFishingView, which holds 14 at that point.
void CGameView::leaveAnglerView() {
  if (fishingView != 17) {
    setFishingSubMode(previousFishingView, nullptr, -1.0f);
  } else {
    fishingView = 14;
  }
}

void CGameView::setMenuCameraObject(CActorBase* menuActor) {
  scriptedCamera = eCameraMenuObject;
  menuCameraActor = menuActor;
}

void CGameView::setLureGoalFocus(float x, float y, float z, float value) {
  lureGoalFishPosition = CVector(x, y, z);
  lureGoalFishValue = value;
}

// Ends a scripted camera, by default with a cut. A blend needs a positive time, a target and a
// camera near enough: with a distance of 10 and a time of 2, a camera 6 units away eases over 2
// seconds, while one 12 units away cuts.
void CGameView::setCameraModeNormal(float transitionDistance, float transition) {
  setTimeDivisorToNormal();
  transitionTime = 0.0f;
  scriptedCamera = 0;
  resetState = 1;
  fieldOfView = kCameraDefaultFov;
  lookTarget = nullptr;
  if (transition > 0.0f && target != nullptr) {
    const CVector d = position - target->getPosition();
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < transitionDistance) {
      resetState = 0;
      transitionTime = transition;
    }
  }
}

// A null target leaves the current camera running. The target height is scaled here by the top of
// its bounds, so 0.5 on an actor whose max.y is 4 looks at height 2; the camera height is stored
// as given.
void CGameView::setCameraModeOrbit(CActorBase* followTarget, float radius, float rps, float targetHeightPct,
                                   float cameraHeightPct, float initialAngle) {
  if (followTarget == nullptr) return;
  lookTarget = followTarget;
  orbitRadius = radius;
  orbitRevolutionsPerSecond = rps;
  orbitTargetHeight = targetHeightPct * followTarget->getBounds().max.y;
  orbitCameraHeight = cameraHeightPct;
  orbitAngle = initialAngle;
  orbitTimeLeft = -1.0f;
  scriptedCamera = eCameraOrbit;
}

// Saves the pose of this moment as the start of the blend, so it must run before anything moves
// the camera. With no time to blend, resetState 1 makes the next update cut to the path.
void CGameView::startPathTransition(float transition) {
  if (transition > 0.0f) {
    resetState = 3;
    transitionTime = transition;
    pathBlendPosition = position;
    pathBlendAngles = angles;
    pathBlendTotal = transition;
  } else {
    resetState = 1;
    transitionTime = 0.0f;
    pathBlendTotal = 0.0f;
  }
}

void CGameView::setCameraModeFixed(CCameraPathActor* path, CActorBase* followTarget, float transition) {
  if (path == nullptr || followTarget == nullptr) return;
  pathActor = path;
  pathTime = 0.0f;
  pathSpeed = 1.0f;
  scriptedCamera = eCameraFixedPath;
  lookTarget = followTarget;
  startPathTransition(transition);
}

void CGameView::setCameraPathActor(CCameraPathActor* path, float transition, float startTime, bool quickLook,
                                   float speed) {
  pathActor = path;
  pathTime = startTime;
  pathSpeed = speed;
  scriptedCamera = eCameraPath;
  allowQuickLook = quickLook;
  startPathTransition(transition);
}

// Replaces a script shake already running. The ramps are kept only if both fit: 0.3 and 0.5 within
// a duration of 1 are used, but 0.6 and 0.6 are both dropped and the shake runs at full strength
// throughout.
void CGameView::shakeCamera(float strength, float duration, float rampUpTime, float rampDownTime) {
  scriptShake.strength = strength;
  scriptShake.duration = duration;
  scriptShake.timeLeft = duration;
  const bool ramps = duration >= rampUpTime + rampDownTime;
  scriptShake.rampUp = ramps ? rampUpTime : 0.0f;
  scriptShake.rampDown = ramps ? rampDownTime : 0.0f;
}

// The ramp down is as long as the shake, so it starts near full strength and fades in a straight
// line over one second. It has its own slot, so a script shake can run at the same time.
void CGameView::startAnimationShake(float strength) {
  animationShake.strength = std::clamp(strength, 0.0f, 1.0f);
  animationShake.duration = 1.0f;
  animationShake.timeLeft = 1.0f;
  animationShake.rampUp = 0.0f;
  animationShake.rampDown = 1.0f;
}

void CGameView::impactCamera(const CVector& dirMag, float hitDuration, float recoveryDuration) {
  impactVector = dirMag;
  impactHitTime = hitDuration;
  impactRecoveryTime = recoveryDuration;
  impactTimeLeft = hitDuration + recoveryDuration;
}

// Rises from 0 to 1 during the hit, then falls to 0 by the end. With a hit of 0.1 and a recovery
// of 0.3, it is 0.5 at 0.05 seconds, 0.75 at 0.1 and 0.5 at 0.2. A hit time of zero takes the
// second branch, so nothing is divided by it.
float CGameView::impactFactor(float hitTime, float recoveryTime, float timeLeft) {
  const float total = hitTime + recoveryTime;
  if (total <= 0.0f) return 0.0f;
  const float elapsed = total - timeLeft;
  // The recovery falls over the whole impact's time, not the recovery's.
  return elapsed < hitTime ? elapsed / hitTime : 1.0f - elapsed / total;
}

void CGameView::runShake(SCameraShake& shake, float step) {
  // Exactly zero means idle. Both ways of stopping store a plain 0 and clear the offset, since
  // update adds the offsets of idle shakes too.
  if (shake.timeLeft == 0.0f) return;
  shake.timeLeft -= step;
  if (shake.timeLeft <= 0.0f) {
    shake.strength = shake.duration = shake.timeLeft = 0.0f;
    shake.offset = CVector(0, 0, 0);
    return;
  }
  float amplitude = shake.strength;
  const float elapsed = shake.duration - shake.timeLeft;
  // A strength of 2 with a rampUp of 0.5 gives an amplitude of 1 after 0.25 seconds. Each ramp is
  // tested for being above zero, which also guards its division.
  if (shake.rampUp > 0.0f && elapsed < shake.rampUp) {
    amplitude *= elapsed / shake.rampUp;
  } else if (shake.rampDown > 0.0f && shake.timeLeft < shake.rampDown) {
    amplitude *= shake.timeLeft / shake.rampDown;
  }
  // The two axes swing at 30 and 37 cycles per second, so the motion does not settle into one
  // repeated line. There is no depth part, so the view never lurches forward.
  const CVector local(amplitude * std::sin(shake.timeLeft * kTwoPi * 30.0f),
                      amplitude * std::cos(shake.timeLeft * kTwoPi * 37.0f), 0.0f);
  shake.offset = turnedBy(angles, local);
}

// Runs one frame of the camera: take off the old shake, place the camera, then add the new shake
// and settle the transition state. The early returns leave the rest of the state as it stands.
void CGameView::update(float step) {
  // The decals age once a frame, with the first view (a second player's
  // view shares them).
  if (this == &g_gameViews[0]) getQuadListManager().updateAll(step);
  if (target == nullptr) return;
  if (cinematic && !cinematicControlOverride) return;
  // Measured before the camera moves, so it covers the movement made since the previous update
  // began, shake included. Very small steps give zero instead of a huge quotient.
  velocity = step > 0.0001f ? (position - previousPosition) * (1.0f / step) : CVector(0, 0, 0);
  previousPosition = position;
  previousOrientation = angles;
  previousListener = listenerPosition;
  transitionTime = std::max(0.0f, transitionTime - step);
  CGame* game = getGame();
  SControlMap* controls = game != nullptr ? &game->getPlayerControls() : nullptr;
  // The front-end menu hero reads latched presses, so a press between two
  // menu updates is not lost.
  if (controls == nullptr) {
    okPressed = false;
  } else if (isOfClass(target, g_entityClass_CMenuHero)) {
    okPressed = controls->consumePress(kControlMenuOk);
  } else {
    okPressed = controls->wasJustPressed(kControlMenuOk);
  }

  // Last update's shake and impact come off before the camera is placed.
  position = position - appliedOffset;
  // Added because the impact below subtracts its pitch. Without this pair of lines each frame's
  // shake would stay in the pose and the camera would drift away.
  angles.x += appliedPitch;
  appliedOffset = CVector(0, 0, 0);
  appliedPitch = 0.0f;

  if (game != nullptr && game->pauseFlags[0]) {
    // The world stands still: a free camera at the target the aim axes turn.
    referenceFrame.identity();
    if (controls != nullptr) {
      const CVector& at = target->getPosition();
      position = CVector(at.x + g_cameraTunables.aimPivotOffset, at.y + g_cameraTunables.aimPivotHeight,
                         at.z + g_cameraTunables.standardDistance);
      // A full axis turns the view by 2 radians a second: a value of 1 over a step of 0.02 is 0.04
      // radians.
      angles.x -= 2.0f * controls->getValue(kControlAimPitch) * step;
      angles.y += 2.0f * controls->getValue(kControlAimHeading) * step;
      angles.z = 0.0f;
    }
  } else if (scriptedCamera != 0 && !cinematicControlOverride) {
    referenceFrame.identity();
    // A false result ends the update before the listener, shake, blur and resetState are touched.
    // The applied offset is already zero by then, so the next update has nothing to take off.
    if (!runScriptedCamera(step)) return;
    // With an identity reference frame the local and world orientations are the same, so a normal
    // mode that takes over later finds a matching one.
    localOrientation = angles;
  } else {
    runMode(step);
  }

  // Taken before the shake is added, so the point sounds are heard from does not tremble with the
  // picture.
  listenerPosition = position;
  const CVector d = position - pivot;
  distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);

  runShake(scriptShake, step);
  runShake(animationShake, step);
  appliedOffset = scriptShake.offset + animationShake.offset;
  if (impactTimeLeft > 0.0f) {
    impactTimeLeft = std::max(0.0f, impactTimeLeft - step);
    const float f = impactFactor(impactHitTime, impactRecoveryTime, impactTimeLeft);
    // The push is turned by the angles before the impact's pitch is taken from them, so its
    // direction does not depend on that pitch.
    appliedOffset = appliedOffset + turnedBy(angles, impactVector * f);
    appliedPitch = f * kImpactPitch;
    angles.x -= appliedPitch;
    // While an impact lasts its blur replaces baseBlur instead of adding to it: at a factor of
    // 0.5, half the tunable amount is used.
    blurAmount = f * g_cameraTunables.impactBlurAmount;
  } else {
    blurAmount = baseBlur;
  }
  position = position + appliedOffset;
  // The camera proper places position directly; the frame's first pass
  // looks from passPosition and finds its room there.
  passPosition = position;
  blurEnabled = blurAmount > 0.0f;
  if (gPostProcessFx != nullptr) gPostProcessFx->setBlurAmount(blurAmount);

  if (resetState == 2 || resetState == 3) {
    if (transitionTime <= 0.0f) resetState = 0;
  } else {
    resetState = 0;
  }
  okPressed = false;
  float water = 0.0f;
  // waterSurface has to run first, as it fills in the height the comparison reads; with no water
  // there the camera counts as above the surface.
  ambient.update(step, position, angles.y, waterSurface(position, water) && position.y < water);
}

// ---------------------------------------------------------------- scripts

namespace {

// Returns null after raising a script error, so each native does its work only inside the if that
// tests the result.
CGameView* viewOf(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* view = static_cast<CGameView*>(args.getObject(offset, &kGameViewType));
  if (view == nullptr) {
    String text;
    text.sprintf("CGameView::%s - called on NULL object", method);
    setNativeError(text.c_str(), kMirtoNativeErrorCode);
  }
  return view;
}

CActorBase* actorArg(CMirtoArgs& args, int32_t offset) { return getActorFromScriptRef(args.getRaw(offset)); }

// In these natives the view's reference sits at byte 0 and the declared parameters follow from
// byte 4 in order, four bytes for each plain value.
void nativeSetCameraModeNormal(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setCameraModeNormal")) view->setCameraModeNormal(args.getFloat(4), args.getFloat(8));
}

void nativeSetCameraModeOrbit(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setCameraModeOrbit")) {
    // The starting angle is the eighth declared parameter, hence offset 32.
    view->setCameraModeOrbit(actorArg(args, 4), args.getFloat(8), args.getFloat(12), args.getFloat(16),
                             args.getFloat(20), args.getFloat(32));
  }
}

void nativeSetCameraModeFixed(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setCameraModeFixed")) {
    view->setCameraModeFixed(asCameraPath(actorArg(args, 4)), actorArg(args, 8), args.getFloat(12));
  }
}

void nativeSetCameraPathActor(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setCameraPathActor")) {
    // Scripts have no parameter for the speed, so it comes from the C++ default argument.
    view->setCameraPathActor(asCameraPath(actorArg(args, 4)), args.getFloat(8), args.getFloat(12), args.getInt(16) != 0);
  }
}

void nativeShakeCamera(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "shakeCamera")) {
    view->shakeCamera(args.getFloat(4), args.getFloat(8), args.getFloat(12), args.getFloat(16));
  }
}

void nativeImpactCamera(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "impactCamera")) {
    // The vector fills 12 bytes from offset 4, so the first duration comes at 16.
    view->impactCamera(args.getVector(4), args.getFloat(16), args.getFloat(20));
  }
}

void nativeResetCamera(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "resetCamera")) view->resetCamera();
}

void nativeSetCinematControlOverride(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setCinematControlOverride")) view->cinematicControlOverride = args.getBool(4);
}

void nativeEnableAmbientSounds(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "enableAmbientSounds")) view->ambient.ambientEnabled = args.getBool(4);
}

void nativeAddAmbientSound(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "addAmbientSound")) {
    view->ambient.addSound(args.getString(4), args.getFloat(8), false);
  }
}

void nativeAddAmbientUnderwaterSound(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "addAmbientUnderwaterSound")) {
    view->ambient.addSound(args.getString(4), args.getFloat(8), true);
  }
}

void nativeSetRandomDelay(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setRandomDelay")) {
    view->ambient.ambientDelayMin = args.getFloat(4);
    view->ambient.ambientDelayMax = args.getFloat(8);
  }
}

void nativeSetRandomDistance(CMirtoArgs& args) {
  if (CGameView* view = viewOf(args, 0, "setRandomDistance")) {
    view->ambient.ambientDistanceMin = args.getFloat(4);
    view->ambient.ambientDistanceMax = args.getFloat(8);
  }
}

}  // namespace

// Entry i is bound to entry i of kFunctions below, so the two lists must be changed together and
// kept in the same order. The parameter lists here also fix the offsets the natives read.
const char* const kGameViewMethods[] = {
    "void setCameraModeNormal(float transitionDistance = 0.0, float transitionTime = 0.0)",
    "void setCameraModeOrbit(@CActor followTarget, float radius, float rps, float targetHeightPct, float "
    "cameraHeightPct, float maxTransitionDistance = -1.0f, float transitionTime = 0.0f, float initialAngle = 0.0f)",
    "void setCameraModeFixed(@CCameraPathActor path, @CActor followTarget = NULL, float transitionTime = 0.0)",
    "void setCameraPathActor(@CCameraPathActor path, float transitionTime, float startTime, int allowQuickLook = 0)",
    "void shakeCamera(float strength, float duration,\tfloat rampUpTime = 0.0, float rampDownTime = 0.0)",
    "void impactCamera(Vector dirMag, float hitDuration, float recoveryDuration)",
    "void resetCamera()",
    "void setCinematControlOverride(bool flag)",
    "void enableAmbientSounds(bool enable)",
    "void addAmbientSound(String soundName, float volume = -1.0)",
    "void addAmbientUnderwaterSound(String soundName, float volume = -1.0)",
    "void setRandomDelay(float min, float max)",
    "void setRandomDistance(float min, float max)",
};

void registerGameViewScriptTypes() {
  // The camera's saved tunables, in the tweak file's "Camera" section. The
  // ranges are wide: they bound the developer menu's steps, not the camera.
  struct STunable {
    const char* label;
    float* value;
    float minimum, maximum, step;
  };
  SCameraTunables& t = g_cameraTunables;
  const STunable kCamera[] = {
      {"Impact Blur Amount", &t.impactBlurAmount, 0.0f, 50.0f, 0.5f},
      {"Standard Distance", &t.standardDistance, 0.0f, 100.0f, 0.25f},
      {"Standard Pitch", &t.standardPitch, -90.0f, 90.0f, 1.0f},
      {"Standard Pivot Height", &t.standardPivotHeight, -20.0f, 50.0f, 0.25f},
      {"Standard Pivot Offset", &t.standardPivotOffset, -20.0f, 20.0f, 0.25f},
      {"Standard Pitch Lag", &t.standardPitchLag, 0.0f, 50.0f, 0.25f},
      {"Standard Dist Lag", &t.standardDistLag, 0.0f, 50.0f, 0.25f},
      {"Standard Pivot Height Lag", &t.standardPivotHeightLag, 0.0f, 50.0f, 0.25f},
      {"Standard Pivot Offset Lag", &t.standardPivotOffsetLag, 0.0f, 50.0f, 0.25f},
      {"Aim Distance", &t.aimDistance, 0.0f, 100.0f, 0.25f},
      {"Aim Pivot Height", &t.aimPivotHeight, -20.0f, 50.0f, 0.25f},
      {"Aim Pivot Offset", &t.aimPivotOffset, -20.0f, 20.0f, 0.25f},
      {"Aim Pivot Heading Offset", &t.aimPivotHeadingOffset, -180.0f, 180.0f, 1.0f},
  };
  for (const STunable& tunable : kCamera)
    gVarTable.addSavedFloat("Camera", tunable.label, tunable.value, tunable.minimum, tunable.maximum, tunable.step);
  // These values are added with addFloat rather than addSavedFloat, so they are kept apart from
  // the saved "Camera" group.
  SCameraOtherTunables& o = g_cameraOtherTunables;
  const STunable kCameraOther[] = {
      {"Big Hurt Dist", &o.bigHurtDist, 0.0f, 100.0f, 0.25f},
      {"Big Hurt Pitch", &o.bigHurtPitch, -90.0f, 90.0f, 1.0f},
      {"Big Hurt Pivot Height", &o.bigHurtPivotHeight, -20.0f, 50.0f, 0.25f},
      {"Rappel Pivot Dist", &o.rappelPivotDist, 0.0f, 100.0f, 0.25f},
      {"Rappel Pivot Height", &o.rappelPivotHeight, -20.0f, 50.0f, 0.25f},
      {"Rappel Aim Pivot Dist", &o.rappelAimPivotDist, 0.0f, 100.0f, 0.25f},
      {"Rappel Aim Pivot Height", &o.rappelAimPivotHeight, -20.0f, 50.0f, 0.25f},
      {"Rail Pivot Dist", &o.railPivotDist, 0.0f, 100.0f, 0.25f},
      {"Rail Pivot X Offset", &o.railPivotXOffset, -20.0f, 20.0f, 0.25f},
      {"Rail Pivot Z Offset", &o.railPivotZOffset, -20.0f, 20.0f, 0.25f},
      {"Rail Pivot Height", &o.railPivotHeight, -20.0f, 50.0f, 0.25f},
      {"Rail Pitch Extent", &o.railPitchExtent, 0.0f, 90.0f, 1.0f},
      {"Rail Heading Extent", &o.railHeadingExtent, 0.0f, 180.0f, 1.0f},
  };
  for (const STunable& tunable : kCameraOther)
    gVarTable.addFloat("Camera - Other", tunable.label, tunable.value, tunable.minimum, tunable.maximum, tunable.step);
  static const MirtoNativeFunction kFunctions[] = {
      nativeSetCameraModeNormal, nativeSetCameraModeOrbit,       nativeSetCameraModeFixed,
      nativeSetCameraPathActor,  nativeShakeCamera,              nativeImpactCamera,
      nativeResetCamera,         nativeSetCinematControlOverride, nativeEnableAmbientSounds,
      nativeAddAmbientSound,     nativeAddAmbientUnderwaterSound, nativeSetRandomDelay,
      nativeSetRandomDistance,
  };
  // Catches a missing or extra entry at compile time, but not two entries swapped, which would
  // bind a script method to the wrong function.
  static_assert(sizeof kFunctions / sizeof kFunctions[0] == sizeof kGameViewMethods / sizeof kGameViewMethods[0]);
  // The class is declared before its methods, and the reference to the main view is made before
  // the global that exposes it to scripts.
  MirtoVirtualMachine::declareClass("CGameView", nullptr, -1);
  for (size_t i = 0; i < sizeof kFunctions / sizeof kFunctions[0]; ++i) {
    MirtoVirtualMachine::declareNative("CGameView", kGameViewMethods[i], kFunctions[i]);
  }
  g_mainViewRef = MirtoVirtualMachine::getObjectRef(&g_gameViews[0], 0, &kGameViewType);
  MirtoVirtualMachine::declareGlobal("@CGameView gMainView", &g_mainViewRef, 4, nullptr, nullptr);
}
