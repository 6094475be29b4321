/*
 * Runs the line between rod and hooked fish one frame at a time. setFish starts a fight; step then
 * compares how far the fish moved with how much was reeled, and takes one of four paths: slack,
 * reeling, maxed or drag. The chosen path may move the fish and sets lineForce, which tension
 * follows at a limited rate, and tension drives the roll for losing the fish. A negative lineForce
 * or tension means loose line, a positive one a taut line.
 */
#include "fishing/fish_on.h"

#include <algorithm>
#include <cmath>

#include "base/math/random.h"
#include "fishing/line.h"
#include "fishing/point_mass.h"
#include "platform/rumble.h"

const char* const kFishAnimationNames[eFishAnimCount] = {
    "SlowSwim", "FastSwim", "TurnL_Fast",  "TurnR_Fast",       "FightSwim",        "JumpFight_01",
    "Fight",    "Fight_02", "Strike_01",   "Escape_Hook",      "Slow_Glide",       "Fast_Glide",
    "Jump_01_FastSwim",     "Jump_02_FastSwim", "Jump_03",     "Feed_Surface"};

namespace {

// How much a stick pull adds to the line force, pounds per unit of pull.
constexpr float kRodPullForce = 4.0f;
// A fish whose top is this close to the surface is reeled horizontally.
constexpr float kSurfaceBand = 1.0f;
// Within this horizontal distance of the rod target the line holds the fish.
constexpr float kLineHeldReach = 0.5f;
// Slack line force per foot of loose line, as tension.
constexpr float kSlackTensionScale = 0.02f;
// Loss roll: no roll below this |tension|; the chance grows over the band.
constexpr float kLossThreshold = 0.7f;
constexpr float kLossBand = 0.3f;

CVector unitToward(const CVector& from, const CVector& to) {
  CVector d = to - from;
  d.normalize();
  return d;
}

}  // namespace

void CFishOnModel::reset() {
  *this = CFishOnModel();
}

// A null fish only ends the fight: tension, slack and lossResult keep their last values.
void CFishOnModel::setFish(IHookedFish* hooked, const CVector& rodTarget, int32_t dragSetting) {
  fish = hooked;
  if (fish == nullptr) return;
  slackLine = 0.0f;
  isSlack = false;
  lineForce = 0.0f;
  tension = 0.0f;
  // Gives the first step a position to measure the fish's movement from.
  lastFishPos = fish->getPosition();
  lossResult = 0;
  lossTimer = 0.0f;
  fishPull = CVector(fish->getWeight(), 0.0f, 0.0f);
  SFishLinePull pull;
  pull.mode = SFishLinePull::kDrag;
  pull.pull = unitToward(lastFishPos, rodTarget) * (2.0f * static_cast<float>(dragSetting));
  fish->setLinePull(pull);
}

// The part of the stick's push that points from the fish to the rod target; negative when the
// stick pushes away from it.
float CFishOnModel::getRodPull(const SFishOnFrame& frame) const {
  if (fish == nullptr) return 0.0f;
  const CVector stick = frame.forward * frame.stickY + frame.side * frame.stickX;
  return stick.dot(unitToward(fish->getPosition(), frame.rodTarget));
}

void CFishOnModel::rumble(const SFishOnFrame& frame, float strength, float seconds) const {
  if (frame.rumbleSlot >= 0) startRumble(frame.rumbleSlot, strength, strength, seconds);
}

void CFishOnModel::reelFishIn(const SFishOnFrame& frame, float amount) {
  if (fish->isLanded()) return;
  const CVector at = fish->getPosition();
  CVector dir = frame.rodTarget - at;
  // A fish at the surface is drawn across it, never lifted out.
  if (fish->getTopHeight() >= lineWaterHeight(at) - kSurfaceBand) dir.y = 0.0f;
  // Normalized after y is dropped, so a fish at the surface still moves the full amount.
  dir.normalize();
  const float dx = frame.rodTarget.x - at.x;
  const float dz = frame.rodTarget.z - at.z;
  if (dx * dx + dz * dz <= kLineHeldReach * kLineHeldReach) fish->setLineHeld(true);
  fish->moveKeepingOrientation(at + dir * amount);
}

void CFishOnModel::updateSlackLine(const SFishOnFrame& frame, float a, float x, float p) {
  if (isSlack) {
    // Pulling the rod back while reeling takes slack in faster.
    if (a < 0.0f && p > 0.0f) x += 4.0f * a * p;
    slackLine += x;
    if (slackLine < 0.0f) {
      slackLine = 0.0f;
      isSlack = false;
      rumble(frame, 0.8f, 0.2f);
    }
  } else if (x > 0.0f) {
    slackLine = x;
    isSlack = true;
  }
  lineForce = -slackLine * (1.0f - 0.25f * p);
}

void CFishOnModel::updateReeling(const SFishOnFrame& frame, float reelIn, float gain, float p) {
  // A reel factor of 0 or less gives no reeling force rather than a NaN.
  const float k = frame.reelFactor > 0.0f ? frame.reel / frame.reelFactor : 0.0f;
  const float weight = fish->getWeight();
  const float pull = fishPull.length();
  // The fish is running against the reel. Up to k = 0.5 the reel only cancels part of the run;
  // above that it also gains line. At k = 0.75, a is 1 and b is 0.5: the run is undone and half
  // the reeled length won. A fish out of stamina gets both in full.
  if (gain > 0.0f) {
    float a = std::min(2.0f * k, 1.0f);
    float b = std::max(2.0f * k - 1.0f, 0.0f);
    if (fish->getStamina() <= 0.0f) a = b = 1.0f;
    lineForce = a * pull + 0.5f * b * weight;
    reelFishIn(frame, a * gain + b * reelIn);
  } else {
    reelFishIn(frame, reelIn + gain);
    // The net closing speed: 0.1 ft reeled while the fish comes 0.04 ft nearer in 0.02 s is 3
    // ft/s, which adds 1.5 times the weight to the force.
    const float v = frame.dt > 0.0f ? (reelIn + std::min(gain, 0.0f)) / frame.dt : 0.0f;
    lineForce = pull + 0.5f * weight * v + kRodPullForce * p;
  }
}

// A drag setting of 5 holds 10 pounds. A fish pulling 8 is moved back and loads the line with 8;
// one pulling 12 keeps the line it took, and the force stops at 10 before the rod's share.
void CFishOnModel::updateDrag(const SFishOnFrame& frame, float amount, float p) {
  const float drag = 2.0f * static_cast<float>(frame.dragSetting);
  const float pull = fishPull.length();
  if (drag > pull) {
    // The drag holds: the fish loses what it gained.
    reelFishIn(frame, amount);
    lineForce = pull;
    rumble(frame, 0.3f, 0.3f);
  } else {
    lineForce = drag;
  }
  lineForce += kRodPullForce * p;
}

void CFishOnModel::updateMaxed(const SFishOnFrame& frame, float excess, float p) {
  reelFishIn(frame, excess);
  lineForce = fishPull.length() + kRodPullForce * p;
}

// 10 ft of slack with no rod pull gives -0.2; 12 pounds on a 20 pound line gives 0.6. A line
// without strength counts as fully loaded.
float CFishOnModel::getTargetTension(float lineStrength) const {
  if (lineForce < 0.0f) return lineForce * kSlackTensionScale;
  return lineStrength > 0.0f ? lineForce / lineStrength : 1.0f;
}

int32_t CFishOnModel::rollLineLoss(float dt) {
  if (fish != nullptr && fish->isExhausted()) return 0;
  const float t = std::clamp(tension, -1.0f, 1.0f);
  const float size = std::fabs(t);
  if (size < kLossThreshold) return 0;
  // Time counts only while |tension| is at least 0.7, and a dip below pauses the timer without
  // clearing it.
  lossTimer += dt;
  if (lossTimer < kLossRollPeriod) return 0;
  lossTimer -= kLossRollPeriod;
  const float r = randomUnit();
  // Runs from 0.02 at |tension| 0.7 to 0.04 at 1; 0.85 gives 0.03.
  const float chance = 0.2f * (0.1f + 0.1f * std::clamp((size - kLossThreshold) / kLossBand, 0.0f, 1.0f));
  if (r < chance) return t < 0.0f ? kSpat : kBroke;
  return 0;
}

void CFishOnModel::step(const SFishOnFrame& frame) {
  if (fish == nullptr || frame.tipNode == nullptr) return;
  const float dt = frame.dt;
  // Cleared first because reelFishIn sets it again when the fish is within reach.
  fish->setLineHeld(false);
  const float weight = fish->getWeight();
  fishPull = fish->getSwimDirection() * weight;

  // Works on a copy, so the boost for a tired fish stays out of the caller's frame.
  SFishOnFrame f = frame;
  if (fish->getStamina() <= 0.0f) f.reel *= kStaminaReelBoost;

  const CVector fishPos = fish->getPosition();
  const CVector& tip = f.tipNode->position;
  const float d1 = (fishPos - tip).length();
  // Both distances use the current tip, so moving the rod does not count as the fish gaining line.
  const float d2 = (lastFishPos - tip).length();
  const float gain = d1 - d2;  // how far the fish moved away this frame
  const float reelIn = f.reel * dt;
  // Positive when line comes loose: reeling 0.1 ft while the fish swims 0.3 ft nearer leaves 0.2
  // ft of slack.
  const float x = -reelIn - gain;
  const float p = getRodPull(f);
  const CVector toRod = unitToward(fishPos, f.rodTarget);

  SFishLinePull pull;
  if (isSlack || x >= 0.0f) {
    pull.mode = SFishLinePull::kSlack;
    updateSlackLine(f, -reelIn, x, p);
  } else if (reelIn > 0.0f) {
    pull.mode = SFishLinePull::kReeling;
    pull.pull = toRod;
    updateReeling(f, reelIn, gain, p);
  } else if (d1 > kMaxedDistance) {
    pull.mode = SFishLinePull::kMaxed;
    pull.pull = toRod;
    updateMaxed(f, d1 - kMaxLineOut, p);
    rumble(f, 0.4f, 0.3f);
  } else {
    pull.mode = SFishLinePull::kDrag;
    pull.pull = toRod * (2.0f * static_cast<float>(f.dragSetting));
    updateDrag(f, -x, p);
  }
  pull.tugLeft = f.tugLeft;
  pull.tugRight = f.tugRight;
  pull.tugBack = f.tugBack;
  fish->setLinePull(pull);

  const float target = getTargetTension(f.lineStrength);
  const float most = kTensionRate * dt;
  tension += std::clamp(target - tension, -most, most);

  const int32_t loss = rollLineLoss(dt);
  // A later frame without a loss does not erase an earlier result.
  if (loss != 0) lossResult = loss;

  if (f.lureNode != nullptr) f.lureNode->position = fish->getMouthPosition();
  // Read after the paths above have moved the fish, so reeled distance is not taken for swimming
  // in the next step.
  lastFishPos = fish->getPosition();
  hookedTime += dt;
}

// Shows an exhausted fish at half tension, 0.9 as 0.45, without changing the stored value.
float CFishOnModel::getHudTension() const {
  float t = tension;
  if (fish != nullptr && fish->isExhausted()) t = std::clamp(t * 0.5f, -0.5f, 0.5f);
  return std::clamp(t, -1.0f, 1.0f);
}

// An exhausted fish must be at 0 whole feet; a liftable one can be landed at any distance.
bool CFishOnModel::canLandFish(int32_t lureDistanceFeet) const {
  if (fish == nullptr || fish->isLanded()) return false;
  return (fish->isExhausted() && lureDistanceFeet < 1) || fish->isLiftable();
}
