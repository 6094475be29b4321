/*
 * Steps one rod's lure through flight, retrieve, a hooked fish or a snag, turning the player's
 * input into lure movement, line updates, HUD figures and rumble. A cast begins with startCast,
 * which ties in the angler and puts the lure at the rod tip; the owner then moves it on with
 * setState, because update itself does not change the state but leaves results to be polled. Each
 * update clears the lure's forces, runs the step of the current state and places the lure model.
 * Distances, tugs and steering share the horizontal axes forward and side, which stay fixed during
 * a retrieve and are renewed each frame during a fish fight.
 */
#include "fishing/cast_reel_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/game.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "core/wind_water.h"
#include "fishing/cast_verdict.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "hud/hud_sources.h"
#include "platform/rumble.h"

namespace {

// Reel input has to be strictly above this to count; at or below it the lure floats or sinks by
// itself and the reel ratio is 0.
constexpr float kReelingLevel = 0.1f;
constexpr float kShallowDepth = 2.5f;
constexpr float kBottomClearance = 0.5f;
constexpr float kDropShotClearance = 1.5f;
constexpr float kOnBottomMargin = 0.05f;
constexpr float kReelImpulse = 25.0f;
constexpr float kMovingSpeed = 0.01f;
constexpr float kHeadingGain = 2.5f;
constexpr float kHopHeadingGain = 10.0f;
constexpr float kNoseDown = -2.5f;
constexpr float kHopLift = 5.0f;
constexpr float kBackTugPull = 10.0f;
constexpr float kSteepBottom = 0.2f;
constexpr float kGlideMinAction = 0.1f;
constexpr float kGlideSpring = 100.0f;
constexpr float kGlideHeadingGain = 100.0f;
constexpr float kSnagPush = 0.2f;
constexpr float kHangStep = 0.1f;
constexpr float kHangPoint = 0.5f;
constexpr float kPi = std::numbers::pi_v<float>;

/// (outer low, inner low, inner high, outer high).
struct SGradeWindow {
  float outerLow, innerLow, innerHigh, outerHigh;
};

// Difficulty 0 widens the inner band from 0.1 to 0.15 and leaves the outer limits alone. An error
// of 0.08 is graded 0 there, but 1 on the other difficulties.
SGradeWindow sideWindow() {
  return getProfileDifficulty() == 0 ? SGradeWindow{0.0f, 0.075f, 0.225f, 0.3f} : SGradeWindow{0.0f, 0.1f, 0.2f, 0.3f};
}

SGradeWindow distanceWindow() {
  return getProfileDifficulty() == 0 ? SGradeWindow{0.7f, 0.775f, 0.925f, 1.0f}
                                     : SGradeWindow{0.7f, 0.8f, 0.9f, 1.0f};
}

CVector horizontal(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

}  // namespace

int32_t roundHalfAway(float v) { return static_cast<int32_t>(std::round(v)); }

void SLureMotion::copyFrom(const CItemLure& item) {
  floatForce = item.motion[0];
  floatLevel = item.motion[1];
  diveSpeed = item.motion[2];
  diveDepthSlow = item.motion[3];
  diveDepthFast = item.motion[4];
  directPullRange = item.motion[5];
  sideTugSpeed = item.motion[6];
  tugPull = item.motion[7];
  actionDecay = item.motion[8];
  motion9 = item.motion[9];
  // The size is that of the destination, so the item's flag array must be at least as long.
  std::memcpy(flags, item.specialFlags, sizeof flags);
}

// Only the tug filter is owned and deleted here; the nodes and the line are borrowed. The line may
// be null, the two nodes may not.
CCastReelController::CCastReelController(LureNode* lure, PhysicsNode* tip, CLine* rodLine)
    : lureNode(lure), tipNode(tip), tugFilter(new TugFilter()), line(rodLine) {}

CCastReelController::~CCastReelController() { delete tugFilter; }

void CCastReelController::setInput(const SCastInput& in) {
  input = in;
  // Input marked raw bypasses the tug filter; otherwise the filter is handed the stored copy.
  if (!input.raw) tugFilter->filter(input);
}

// Ends the cast but keeps the angler and the motion figures of the last one.
void CCastReelController::reset() {
  lureHome = false;
  lureNode->reset();
  tipNode->reset();
  state = kIdle;
  action.clear();
  input = SCastInput();
  previousInput = SCastInput();
  fishOn.reset();
}

// Enters the phases that follow a cast. Idle and flight are refused with false and leave the state
// as it was, since reset and startCast are their entries.
bool CCastReelController::setState(int32_t s) {
  switch (s) {
    case kRetrieve:
      state = s;
      // Fixes forward and side for the whole retrieve, so distance and steering are measured
      // against one line even while the lure swings aside.
      updateRetrieveFrame();
      tension = 0.0f;
      retrieveGrace = kRetrieveGrace;
      lureNode->heading = directionToRod(lureNode->position);
      rumble(0.5f, 0.5f, 0.1f);
      return true;
    case kFishOn:
      state = s;
      return true;
    case kSnagged:
      state = s;
      // 0 means undecided; the wiggle later sets 1 after enough reversals or -1 when it runs past
      // either end.
      snagResult = 0;
      snagWait = kSnagWait;
      snagReversals = kSnagReversals;
      snagPosition = 0.0f;
      snagSpeed = 0.0f;
      return true;
    default:
      return false;
  }
}

void CCastReelController::startCast(ICastHolder* holder, const CVector& launchVelocity) {
  angler = holder;
  CLure* lure = lureNode->owner;
  if (lure != nullptr) lure->setHolder(holder);
  CItemLure* item = lure != nullptr ? lure->getLureItem() : nullptr;
  if (item != nullptr) motion.copyFrom(*item);
  // The slower steering is chosen by a case-sensitive piece of the item's name, so renaming such
  // an item changes how it steers.
  steeringGain = item != nullptr && std::strstr(item->name, kSlowSteeringLure) != nullptr ? kSlowSteeringGain
                                                                                         : kSteeringGain;
  lureNode->position = tipNode->position;
  lureNode->velocity = launchVelocity;
  state = kFlight;
  if (line != nullptr) line->restartCast();
  // Comes last because placement reads the new position, the drop-shot flag in motion and, for a
  // drop-shot lure, the nodes of the restarted line.
  placeLure(true);
}

void CCastReelController::setFish(IHookedFish* hooked) {
  fishOn.setFish(hooked, getRodTarget(), angler != nullptr ? angler->getDragSetting() : 1);
}

// ---------------------------------------------------------------- queries

float CCastReelController::getTension() const {
  float t = 0.0f;
  switch (state) {
    case kRetrieve:
      t = tension;
      break;
    case kFishOn:
      t = fishOn.getHudTension();
      break;
    case kSnagged:
      t = snagPosition;
      break;
    default:
      break;
  }
  return std::clamp(t, -1.0f, 1.0f);
}

int32_t CCastReelController::getLossResult() const {
  if (state == kFishOn) return fishOn.getLossResult();
  if (state == kSnagged) return snagResult;
  return 0;
}

float CCastReelController::getLureDistance() const {
  if (angler == nullptr) return 0.0f;
  const CVector offset = lureNode->position - angler->getHolderPosition();
  // A hooked fish may swim far to the side, so its full horizontal distance counts. Otherwise it
  // is the part along forward: a lure 30 ft ahead and 3 ft aside counts as 30 before the reach is
  // taken off.
  const float d = state == kFishOn ? horizontal(offset).length() : offset.dot(forward);
  return std::max(d - kReach, 0.0f);
}

int32_t CCastReelController::getLureDistanceFeet() const { return roundHalfAway(getLureDistance()); }

// Judges the depth of the water at the lure's place, not how deep the lure hangs in it.
bool CCastReelController::isLureInShallowWater() const {
  const CVector& p = lureNode->position;
  const float surface = lineWaterHeight(p);
  return surface - lineBottomHeight(p.x, p.z, surface) <= kShallowDepth;
}

bool CCastReelController::canLandFish() const {
  return state == kFishOn && fishOn.canLandFish(getLureDistanceFeet());
}

// Unsigned: 0 inside the inner band, 1 in the margin around it, 2 outside. A value exactly on an
// edge gets the better grade.
int32_t CCastReelController::gradeSideError(float t) {
  const SGradeWindow w = sideWindow();
  if (t < w.outerLow || t > w.outerHigh) return 2;
  if (t < w.innerLow || t > w.innerHigh) return 1;
  return 0;
}

// Signed, negative for too short and positive for too far. The outer limits are tested first
// because a value beyond them also fails the inner tests.
int32_t CCastReelController::gradeDistanceError(float t) {
  const SGradeWindow w = distanceWindow();
  if (t < w.outerLow) return -2;
  if (t > w.outerHigh) return 2;
  if (t < w.innerLow) return -1;
  if (t > w.innerHigh) return 1;
  return 0;
}

// Writes the side window, then the distance window, each from outer low to outer high. Both come
// from the functions used for grading, so the edges agree with the grades; the caller provides
// room for eight floats.
void CCastReelController::timingWindowEdges(float edges[8]) {
  const SGradeWindow side = sideWindow();
  const SGradeWindow distance = distanceWindow();
  const float all[8] = {side.outerLow,     side.innerLow,     side.innerHigh,     side.outerHigh,
                        distance.outerLow, distance.innerLow, distance.innerHigh, distance.outerHigh};
  for (int32_t i = 0; i < 8; ++i) edges[i] = all[i];
}

// ---------------------------------------------------------------- frame and helpers

void CCastReelController::updateRetrieveFrame() {
  if (angler == nullptr) return;
  const CVector toLure = horizontal(lureNode->position - angler->getHolderPosition());
  const float len = toLure.length();
  // With the lure straight above or below the angler there is no direction, and the previous axes
  // stay. The negated test also catches NaN.
  if (!(len > 0.0f)) return;
  // Divided, not multiplied by the reciprocal: a lure straight ahead gives
  // exactly (0, 0, 1), and a landing distance of 54.5 ft stays 54.5.
  forward = CVector(toLure.x / len, 0.0f, toLure.z / len);
  // A quarter turn of forward in the horizontal plane: (0, 0, 1) gives (1, 0, 0).
  side = CVector(forward.z, 0.0f, -forward.x);
}

CVector CCastReelController::getRodTarget() const {
  if (angler == nullptr) return tipNode->position;
  return angler->getHolderPosition() + angler->getHolderFacing() * kRodTargetAhead;
}

CVector CCastReelController::directionToRod(const CVector& from) const {
  CVector d = getRodTarget() - from;
  d.normalize();
  return d;
}

// The share of a sideways push that is allowed. It fades from 1 on the centre line to 0 at 2 ft
// out on the side being pushed to, while the way back is unrestricted. At 1 ft towards side, a
// positive s gives 0.5 and a negative one 1.
float CCastReelController::steeringRoom(float s) const {
  const float p = angler != nullptr ? (lureNode->position - angler->getHolderPosition()).dot(side) : 0.0f;
  return s >= 0.0f ? 1.0f - std::clamp(p / 2.0f, 0.0f, 1.0f) : 1.0f - std::clamp(-p / 2.0f, 0.0f, 1.0f);
}

// For dir of 1 or -1 this is the rise of the bottom over one foot to that side; positive means it
// climbs.
float CCastReelController::getBottomSlope(float dir) const {
  const CVector& p = lureNode->position;
  const CVector q = p + side * dir;
  const float here = lineBottomHeight(p.x, p.z, lineWaterHeight(p));
  const float there = lineBottomHeight(q.x, q.z, lineWaterHeight(q));
  return there - here;
}

float CCastReelController::getReelRatio() const {
  // A reel factor of 0 or less would divide by zero and spread NaN through
  // the lure and the line: such a reel gives no reeling ratio.
  if (!(input.reel > kReelingLevel) || !(reelFactor > 0.0f)) return 0.0f;
  return input.reel / reelFactor;
}

void CCastReelController::approachTension(float target, float dt) {
  const float step = kTensionRate * dt;
  // The step is limited both ways and lands on the target without overshooting: with a step of
  // 0.05, going from 0 to 0.12 gives 0.05, 0.10, 0.12.
  tension = tension + std::clamp(target - tension, -step, step);
}

void CCastReelController::rumble(float left, float right, float seconds) const {
  if (angler != nullptr && angler->isHeroHolder()) startRumble(angler->getPadSlot(), left, right, seconds);
}

// ---------------------------------------------------------------- the step

void CCastReelController::update(float dt) {
  tugFilter->update(dt);
  // Has to precede the step, which adds this frame's forces; old ones would otherwise be
  // integrated again.
  lureNode->clearForces();
  switch (state) {
    case kFlight:
      updateFlight(dt);
      break;
    case kRetrieve:
      updateRetrieve(dt);
      break;
    case kFishOn:
      updateFishOn(dt);
      break;
    case kSnagged:
      updateSnagWiggle(dt);
      break;
    default:
      break;
  }
  // Flight is left out because a cast starts at the rod, where the distance is already 0. The
  // rounded value is below 1 when less than half a foot remains, and the flag then holds until
  // reset.
  if (state != kFlight && getLureDistanceFeet() < 1) lureHome = true;
  const CVector& p = lureNode->position;
  // The HUD's lure stats panel reads these two; while a fish is on the lure
  // rides in its mouth, so they follow the fish. The distance is the
  // player's, from the angler as the cast's word and the cast's distance
  // give it (the line's own counts from the rod's reach, 7 ft less: the
  // panel said 43 under "Perfect cast! 50 feet"). Only the player's own
  // line: every rod's controller steps each frame, a rival's or one held by
  // no one too, and the panel shows the player's lure alone.
  if (angler == nullptr || !angler->isHeroHolder()) return;
  gLureDepth = roundHalfAway(lineWaterHeight(p) - p.y);
  gLureDistance = feetFromAngler(angler->getHolderPosition(), p);
}

void CCastReelController::updateFlight(float dt) {
  lureNode->heading = lureNode->velocity;
  lureNode->addForce(0.0f, -kGravity, 0.0f);
  CGame* game = getGame();
  // Wind acts at half strength, and only on difficulty 1 or on a casting level.
  const bool windy = getProfileDifficulty() == 1 || (game != nullptr && game->getLevelKind() == eLevelKind_Casting);
  if (windy) {
    const CVector wind = g_windSim.getWindVector() * 0.5f;
    lureNode->addForce(wind.x, wind.y, wind.z);
  }
  lureNode->integrate(dt);
  if (line != nullptr) line->updateFlight(dt);
  placeLure(false);
  rumble(0.1f, 0.1f, 0.1f);
}

// action is a velocity in the lure's own axes: x along side, y up, z along forward, so a negative
// z moves it towards the angler. Tugs raise it up to fixed limits and it fades between them.
void CCastReelController::updateTugAction(float dt) {
  const bool hop = motion.hop();
  auto hopUp = [&] {
    // Repeated hops do not add up: from 0 or more the lift becomes 5, from -2 it becomes 3.
    if (hop) action.y = std::min(action.y + kHopLift, kHopLift);
  };
  if (input.tugLeft || input.tugRight) {
    const float dir = input.tugLeft ? -1.0f : 1.0f;
    // A lure lying on the bottom is not tugged sideways into a bank rising more than 0.2 ft per
    // foot; the hop and the pull towards the angler still apply.
    const bool blocked = onBottom && getBottomSlope(dir) > kSteepBottom;
    if (!blocked) {
      const float room = steeringRoom(dir);
      // With a tug speed of 4 and room 0.5, one tug from rest gives 2, and further ones stop at 4.
      action.x = input.tugLeft ? std::max(action.x - motion.sideTugSpeed * room, -motion.sideTugSpeed)
                               : std::min(action.x + motion.sideTugSpeed * room, motion.sideTugSpeed);
    }
    hopUp();
    action.z = std::max(action.z - motion.tugPull, -motion.tugPull);
  } else if (input.tugForward) {
  } else if (input.tugBack) {
    hopUp();
    action.z = std::max(action.z - kBackTugPull, -kBackTugPull);
  } else {
    // A forward tug has its own empty branch above, so the action neither grows nor fades in that
    // frame.
    decayAction(action, motion.actionDecay, dt);
  }
}

// Swings the direction of the action from side to side like a pendulum while keeping its
// horizontal speed. The angle is 0 straight towards the angler: x 3, z -4 gives speed 5 and about
// 0.64 rad, which turn back into the same pair.
void CCastReelController::updateGlideAction(float dt) {
  if (!(action.length() > kGlideMinAction)) {
    glideAngularVelocity = 0.0f;
    return;
  }
  float angle = std::atan2(action.x, -action.z);
  const float h = std::sqrt(action.x * action.x + action.z * action.z);
  if (std::fabs(angle) < 0.01f && std::fabs(glideAngularVelocity) < 0.1f) {
    const float p = angler != nullptr ? (lureNode->position - angler->getHolderPosition()).dot(side) : 0.0f;
    // At rest in the middle the spring would have nothing to pull on, so the swing is started at
    // 45 degrees, towards the centre line.
    angle = p > 0.0f ? -kPi / 4.0f : kPi / 4.0f;
  }
  const float a = -kGlideSpring * angle;
  angle += glideAngularVelocity * dt + a * dt * dt / 2.0f;
  glideAngularVelocity += a * dt;
  angle = std::clamp(angle, -kPi / 2.0f, kPi / 2.0f);
  action.x = h * std::sin(angle);
  action.z = -h * std::cos(angle);
  const CVector turn = (forward * action.z + side * action.x) * kGlideHeadingGain;
  lureNode->addHeadingForce(turn.x, turn.y, turn.z);
}

void CCastReelController::clampToWaterAndBottom() {
  CVector& p = lureNode->position;
  CVector& v = lureNode->velocity;
  const float surface = lineWaterHeight(p);
  // The floor is where the lure rides, not the bottom itself: half a foot above it, or 2 ft for a
  // drop-shot lure with its sinker below.
  float floor = lineBottomHeight(p.x, p.z, surface) + kBottomClearance;
  if (motion.dropShot()) floor += kDropShotClearance;
  // In water shallower than the clearance the floor lies above the surface, and lifting the lure
  // there would take it out of the water. With surface 0 and bottom -0.3 the floor is 0.2, so no
  // lift is made.
  if (p.y < floor && floor < surface) {
    p.y = floor;
    if (v.y < 0.0f) v.y = 0.0f;
  }
  // The margin keeps a lure resting on the floor counted as on the bottom; the next frame's side
  // tug reads this.
  onBottom = p.y < floor + kOnBottomMargin;
  if (p.y > surface) {
    p.y = surface;
    if (v.y > 0.0f) v.y = 0.0f;
  }
  if (CLure* owner = lureNode->owner) {
    owner->heldAtSurface = !(p.y < surface);
    owner->heldSurface = surface;
  }
}

// Rebuilds the velocity from nothing each frame: vertical drift first, then tugs, then reeling and
// steering. Integration, collision and the water limits follow in that order, so the limits have
// the last word on the position.
void CCastReelController::updateRetrieve(float dt) {
  const bool reeling = input.reel > kReelingLevel;
  const float k = getReelRatio();
  const CVector lure = lureNode->position;
  if (!lastLurePositionSet) {
    lastLurePosition = lure;
    lastLurePositionSet = true;
  }
  // Height relative to the surface, negative under water, as are the depths it is compared with.
  const float d = lure.y - lineWaterHeight(lure);

  float vy;
  if (reeling) {
    // Faster reeling shifts the depth aimed for: -2 slow and -6 fast at ratio 0.5 give -4. Within
    // the last foot the speed shrinks with the gap, so the lure settles instead of bouncing around
    // the target.
    const float target = motion.diveDepthSlow + (motion.diveDepthFast - motion.diveDepthSlow) * k;
    const float e = std::min(std::fabs(d - target), 1.0f);
    vy = d > target ? -motion.diveSpeed * e : motion.diveSpeed * e;
  } else if (motion.floatForce > 0.0f) {
    // A floating lure rises towards its level, easing in over the last foot, and drops back at
    // half the force when above it. One without a positive force just keeps that vertical speed.
    vy = d > motion.floatLevel ? -0.5f * motion.floatForce
                               : motion.floatForce * std::min(motion.floatLevel - d, 1.0f);
  } else {
    vy = motion.floatForce;
  }

  updateTugAction(dt);

  CVector v = forward * action.z + side * action.x + CVector(0.0f, vy, 0.0f);
  // While a hop lasts, its lift replaces the floating or diving speed instead of adding to it.
  if (motion.hop() && action.y > 0.1f) v.y = action.y;

  CVector pullDir;
  if (reeling) {
    const int32_t n = getLureDistanceFeet();
    pullDir = directionToRod(lure);
    if (float(n) <= motion.directPullRange && !motion.noDirectPull()) {
      // Close in, the pull replaces everything so far, tugs and diving included, and leads
      // straight to the rod, upwards too.
      v = pullDir * input.reel;
    } else {
      // Flattened but not brought back to length 1, so a steep line pulls less: a direction with
      // 0.6 up and 0.8 along adds 0.8 of the reel speed.
      pullDir.y = 0.0f;
      v += pullDir * input.reel;
    }
    const float s = input.stickX * steeringGain * input.reel;
    v += side * (s * steeringRoom(s));
    if (!motion.glide()) {
      const CVector impulse = pullDir * (kReelImpulse * input.reel);
      lureNode->addHeadingForce(impulse.x, impulse.y, impulse.z);
    }
  }

  if (dt > 0.0f) {
    if (retrieveGrace > 0.0f) {
      retrieveGrace -= dt;
    } else {
      // The movement really made since the last frame, after collision and limits, so the lure
      // turns the way it went rather than the way it was asked to go. The check on dt above
      // protects this division.
      const CVector measured = (lure - lastLurePosition) * (1.0f / dt);
      CVector turn;
      if (measured.length() > kMovingSpeed) {
        turn = measured * (motion.hop() ? kHopHeadingGain : kHeadingGain);
      } else if (motion.dropShot() || motion.hop()) {
        turn = forward * 0.01f + CVector(0.0f, kNoseDown, 0.0f);
      } else {
        turn = directionToRod(lure);
      }
      lureNode->addHeadingForce(turn.x, turn.y, turn.z);
    }
  }

  // Runs after v was built, so the swung action moves the lure from the next frame on; only the
  // heading force acts in this one.
  if (motion.glide()) updateGlideAction(dt);

  // Stored before integrating: it is both the start of the collision move below and the reference
  // for the next frame's measured speed.
  lastLurePosition = lure;
  lureNode->velocity = v;
  lureNode->integrate(dt);
  if (CLure* owner = lureNode->owner) lureNode->position = owner->moveWithCollision(lastLurePosition, lureNode->position);
  clampToWaterAndBottom();
  approachTension(k, dt);
  if (line != nullptr)
    line->updateRetrieve(horizontal(lureNode->position - tipNode->position).length(), getTension(), dt);
  placeLure(false);
}

void CCastReelController::updateSnagWiggle(float dt) {
  if (line != nullptr)
    line->updateRetrieve(horizontal(lureNode->position - tipNode->position).length(), getTension(), dt);
  // The line is still updated above after the outcome is settled; only the wiggle stops.
  if (snagResult != 0) return;
  if (snagWait > 0.0f) {
    snagWait -= dt;
    return;
  }
  const float y = input.stickY;
  if (snagSpeed == 0.0f) {
    // The wiggle starts against the stick, so the player has to push the other way to turn it
    // back.
    if (y < -kSnagPush) snagSpeed = kSnagPushSpeed;
    if (y > kSnagPush) snagSpeed = -kSnagPushSpeed;
  } else if (snagSpeed * y > 0.0f) {
    // Pushing the way the wiggle moves turns it back, faster.
    snagSpeed = snagSpeed > 0.0f ? -(snagSpeed + kSnagPushSpeed) : -(snagSpeed - kSnagPushSpeed);
    --snagReversals;
  }
  if (snagReversals <= 0) {
    snagResult = 1;
    return;
  }
  snagPosition += snagSpeed * dt;
  if (snagPosition < -1.0f || snagPosition > 1.0f) snagResult = -1;
}

void CCastReelController::updateFishOn(float dt) {
  // The fish can swim around the angler, so the axes are renewed before they are copied into the
  // frame.
  updateRetrieveFrame();
  SFishOnFrame frame;
  frame.dt = dt;
  frame.reel = input.reel;
  frame.stickX = input.stickX;
  frame.stickY = input.stickY;
  frame.tugLeft = input.tugLeft;
  frame.tugRight = input.tugRight;
  frame.tugBack = input.tugBack;
  frame.forward = forward;
  frame.side = side;
  frame.rodTarget = getRodTarget();
  frame.tipNode = tipNode;
  frame.lureNode = lureNode;
  frame.dragSetting = angler != nullptr ? angler->getDragSetting() : 1;
  frame.reelFactor = reelFactor;
  frame.lineStrength = line != nullptr ? float(line->getStrength()) : 1.0f;
  // A slot of -1 stands for no pad, so a line that is not the player's names none to rumble.
  frame.rumbleSlot = angler != nullptr && angler->isHeroHolder() ? angler->getPadSlot() : -1;
  fishOn.step(frame);
  if (line != nullptr)
    line->updateRetrieve(horizontal(lureNode->position - tipNode->position).length(), getTension(), dt);
  placeLure(false);
  previousInput = input;
}

// ---------------------------------------------------------------- placement

void CCastReelController::placeLure(bool skipChecks) {
  CLure* lure = lureNode->owner;
  if (lure == nullptr) return;
  if (!motion.dropShot()) {
    lure->placeAt(lureNode->position, lureNode->heading, skipChecks);
    return;
  }
  const CVector& p = lureNode->position;
  if (state == kRetrieve) {
    // The sinker trails the lure's motion and sinks.
    hangOffset -= (forward * action.z + side * action.x) * kHangStep + directionToRod(p) * (kHangStep * input.reel) +
                  CVector(0.0f, kHangStep, 0.0f);
  } else {
    // The line point half a foot from the lure: walk from the lure through
    // the nodes, last to first, on to the tip.
    float left = kHangPoint;
    CVector from = p;
    // The fallback when the whole line is shorter than half a foot.
    CVector point = tipNode->position;
    const int32_t count = line != nullptr ? line->getNodeCount() : 0;
    // Index 0 stands for the tip, which also makes the walk work without a line.
    for (int32_t i = count; i >= 0; --i) {
      const CVector& to = i > 0 ? line->getNodePosition(i - 1) : tipNode->position;
      const float len = (to - from).length();
      if (len > 0.0f && len >= left) {
        // With pieces of 0.3 and 0.4 ft, 0.2 is left after the first, so the point lies halfway
        // along the second.
        point = from + (to - from) * (left / len);
        break;
      }
      left -= len;
      from = to;
    }
    // Points from the line through the lure and on, so the sinker hangs as a continuation of the
    // line.
    hangOffset = p - point;
  }
  hangOffset.setLength(kHangLength);
  lure->placeWithSinker(p, p + hangOffset, lureNode->heading, skipChecks);
}
