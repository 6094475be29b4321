/*
 * Turns water contact, steering and throttle into forces and torques on a boat body, using four
 * sprung points under the hull in a front and a rear pair. setOwner links the points, placePoints
 * positions them, and init then derives the centroid and springs from those positions. update
 * smooths the control targets, and step applies the forces: yaw first, then buoyancy, then grip,
 * drive and drag, and last the rate limits. Buoyancy leaves each point's load, surface normal and
 * current position for the later stages to read.
 */
#include "vehicles/hull_model.h"

#include <algorithm>
#include <cmath>

#include "base/math/angles.h"
#include "base/math/scalar_math.h"
#include "vehicles/boat_def.h"
#include "vehicles/vehicle_base.h"
#include "vehicles/vehicle_state.h"

namespace {

constexpr float kControlRate = 30.0f;
constexpr float kLockBlendRate = 10.0f;
constexpr float kPointDrop = 1.5f;       // below the bounds' bottom
constexpr float kPointEndInset = 2.0f;   // from the bow and stern
constexpr float kQueryDrop = 0.25f;      // the water query's point below the attachment
constexpr float kOffWaterExtraDepth = 2.0f;
constexpr float kSpringDampingRatio = 0.5f;
constexpr float kSpringErrorLimit = 10.0f;
constexpr float kFrontGrip = 0.9f;
constexpr float kRearGrip = 0.95f;
constexpr float kLiftSpeedMph = 10.0f;
constexpr float kLiftMinShare = 0.15f;
constexpr float kLiftScale = 0.25f;
constexpr float kTurnRate = 2.094395f;  // 120 degrees per second at full lock
// Under power a turned outboard swings the stern however slowly the hull
// moves: below 10 ft/s the turn keeps at least this share of the full rate
// per unit of throttle, so a boat nosed into the bank pivots away from it.
constexpr float kPivotShare = 0.4f;
constexpr float kReverseSteerFactor = -0.6f;
constexpr float kYawGain = 5.0f;
constexpr float kRollTorqueScale = 3000.0f;
constexpr float kSideDamping = -25.0f;
constexpr float kSideSpeedLimit = 5.0f;
constexpr float kGripSlowLengthwise = 30.0f;
constexpr float kGripTorqueShare = 0.25f;
constexpr float kDriveTorqueShare = 0.25f;
constexpr float kTrollForward = 50.0f;
constexpr float kTrollReverse = 300.0f;
constexpr float kTrollYawTorque = 400.0f;
constexpr float kDragFast = -25.0f;
constexpr float kDragSlow = -75.0f;
constexpr float kDragSlowMph = 2.5f;
constexpr float kFullThrottle = 0.9f;
constexpr float kPitchRateLimit = 90.0f;  // degrees per second
constexpr float kRollRateLimit = 10.0f;
constexpr float kYawRateLimit = 90.0f;
constexpr float kRateGain = 5.0f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kGripCubicEnd = 1.009341f;  // the cubic's value at 30 degrees

float scaledMass(const SVehicleState& s) { return s.mass * 0.01f; }

float signOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Correction opposing the part of rate beyond +-bound.
float excessCorrection(float rate, float bound, float gain) {
  // A rate of 100 against a bound of 90 with gain 5 gives -50, and a rate of -100 gives +50.
  if (rate > bound) return -(rate - bound) * gain;
  if (rate < -bound) return -(rate + bound) * gain;
  return 0.0f;
}

}  // namespace

// Takes radians and ignores the sign. Angles past 90 degrees fold back, so 150 counts as 30. The
// cubic gives about 0.54 at 10 degrees and peaks near 30; from there a straight line eases down to
// exactly 1 at 90, joining the cubic without a jump.
float gripCurve(float driftAngle) {
  float d = std::fabs(driftAngle) * kRadToDeg;
  if (d > 90.0f) d = 180.0f - d;
  if (d <= 30.0f) return 0.066f * d - 0.001312f * d * d + 0.000007783f * d * d * d;
  return kGripCubicEnd + (d - 30.0f) / 60.0f * (1.0f - kGripCubicEnd);
}

// ------------------------------------------------------------------ points

void SHullPoint::applyBuoyancy(SVehicleState& state) {
  CBoatDef* def = hull->owner;
  // Model space to the body's frame about its origin, then to world.
  const CVector queryLocal = attachment - CVector(0, kQueryDrop, 0) - hull->bodyOrigin;
  contact.queryPoint = state.position + state.toWorld(queryLocal);
  def->queryWaterContact(contact);
  localNormal = state.toBody(contact.normal);
  float depth = contact.depth;
  if (contact.surfaceCode != kSurfaceWater) depth += kOffWaterExtraDepth;
  // Half the travel is added so that the spring is already half compressed when the depth is zero,
  // which lets it push less as well as more around that level.
  const float c = depth + travel * 0.5f;
  compression = c;
  if (c <= 0.0f) return;
  // The point rides up and down by at most half the travel around its attachment, and this moved
  // position is the lever arm for the torques.
  current = attachment + CVector(0, std::fmin(c, travel) - travel * 0.5f, 0);
  const CVector pointVelocity = state.getLocalPointVelocity(rest - hull->bodyOrigin);
  float f = spring.compute(c, localNormal.dot(pointVelocity));
  // The load is taken before the lift shaping below, so bow lift does not change when applyDrive
  // sees the point as overloaded.
  load = std::fabs(f);

  // Lift while driving: the bow rises with speed, the stern settles.
  const float t = def->m_throttle;
  const float topFps = def->getTopSpeed() * kMphToFps;
  const float speedMph = state.localVelocity.length() * kFpsToMph;
  float e = 0.0f;
  if (t > 0.0f && speedMph > kLiftSpeedMph) {
    // With a top speed of 40 mph, running straight at 20 mph gives 0.5 * 0.25 = 0.125, so front
    // springs push 1.125 times and rear ones 0.875 times as hard. The effect shrinks towards top
    // speed but never below 0.15 * 0.25 = 0.0375. In reverse only the rear changes, to 0.75.
    e = topFps != 0.0f ? (topFps - state.localVelocity.z) / topFps : 0.0f;
    if (e < kLiftMinShare) e = kLiftMinShare;
    e *= kLiftScale;
  } else if (t < 0.0f && !hull->trolling) {
    e = kLiftScale;
  }
  if (isFront()) {
    if (t > 0.0f) f *= 1.0f + e;
  } else {
    f *= 1.0f - e;
  }

  // Vertical in world space: along the world's up axis seen from the boat.
  // Turning it about the forward axis alone would leave a pitched hull's
  // springs pushing backwards, which would hold a running boat below the
  // speed at which its thrust meets the drag.
  const CVector force = hull->worldUp * f;
  state.addLocalForce(force);
  state.addLocalTorque((current - hull->centroid).crossProduct(force));
}

// Runs before applyDrive within a step, so spinRatio and locked are those left by an earlier drive
// pass.
void SHullPoint::applyGrip(SVehicleState& state) {
  const float f = limit(0.0f, spinRatio, 1.0f);
  const CVector v = state.getLocalPointVelocity(attachment - hull->bodyOrigin);
  const float a = v.x;
  float b = v.z;
  // Near standstill the true drift angle would jump to 90 degrees at the slightest sideways
  // motion. With 30 in its place, a sideways speed of 1 gives about 2 degrees, and the grip fades
  // in gently.
  if (std::fabs(b) < 1.0f) b = b < 0.0f ? -kGripSlowLengthwise : kGripSlowLengthwise;
  const float grip = gripCurve(atan2Safe(a, b));
  float side = -signOf(a) * grip * axle->gripFactor * state.mass * 100.0f * 0.01f;
  // A locked point drops from 0.9 to 0.65 of its grip as lockBlend rises to 1; an unlocked one
  // loses at most a tenth.
  side *= locked ? 0.9f - 0.25f * lockBlend : 1.0f - 0.1f * f;
  side *= localNormal.y > 0.8f ? localNormal.y : 0.01f;
  const CVector force(side, 0, 0);
  state.addLocalForce(force);
  CVector torque = (current - hull->centroid).crossProduct(force) * kGripTorqueShare;
  // Without this the sideways force, acting away from the centroid's height, would also roll the
  // hull.
  torque.z = 0.0f;
  state.addLocalTorque(torque);
}

// A point whose spring load is smaller than its drive force counts as locked and delivers half.
// The ratio uses the halved force: a drive of 100 on a load of 80 gives 50 / 80 = 0.625.
void SHullPoint::applyDrive(SVehicleState& state) {
  float f = driveShare * scaledMass(state);
  if (load < std::fabs(f)) {
    locked = true;
    f *= 0.5f;
  } else {
    locked = false;
  }
  spinRatio = load > 0.0f ? limit(-1.0f, std::fabs(f) / load, 1.0f) : 0.0f;
  state.addLocalForce(CVector(0, 0, f));
  // The moment of the reversed force, as the hull has always steered.
  state.addLocalTorque((current - hull->centroid).crossProduct(CVector(0, 0, -f)) * kDriveTorqueShare);
}

void SHullPoint::applyTrollingDrive(SVehicleState& state) {
  // Reads the target because update clamps the smoothed throttle to 0..1, which would lose
  // reverse.
  const float target = hull->throttleTarget;
  const float k = target < 0.0f ? kTrollReverse : kTrollForward;
  state.addLocalForce(CVector(0, 0, target * state.mass * k * 0.01f));
}

void SHullPoint::applyForwardDrag(SVehicleState& state) {
  const float b = state.getLocalPointVelocity(attachment - hull->bodyOrigin).z;
  // Reverse motion is below the threshold too, so it always gets the stronger drag. The drag fades
  // linearly with throttle: half remains at 0.45 and none from 0.9 up.
  const float k = b * kFpsToMph < kDragSlowMph ? kDragSlow : kDragFast;
  const float t = limit(0.0f, hull->throttle / kFullThrottle, 1.0f);
  state.addLocalForce(CVector(0, 0, b * k * scaledMass(state) * (1.0f - t)));
}

// ------------------------------------------------------------------ hull

SHullModel::SHullModel() {
  axles[0].gripFactor = kFrontGrip;
  axles[1].gripFactor = kRearGrip;
  setOwner(nullptr);
}

// Points 0 and 1 share the front axle, 2 and 3 the rear. The links are raw pointers into this
// object, so it has to stay at its address. A def must be set before step, because applyBuoyancy
// calls through owner.
void SHullModel::setOwner(CBoatDef* boatDef) {
  owner = boatDef;
  for (int32_t i = 0; i < 4; ++i) {
    SHullPoint& p = points[i];
    p.hull = this;
    p.index = i;
    p.axle = &axles[i / 2];
    axles[i / 2].points[i % 2] = &p;
  }
}

void SHullModel::placePoints(const CVector& lo, const CVector& hi) {
  // A hull of (-3, -1, -8)-(3, 1, 8) has an inset of 2.5, which puts the points at x = -0.5 and
  // 0.5, y = -2.5 and z = 6 and -6.
  const float inset = (hi.x - lo.x) * 0.25f + 1.0f;
  const float y = lo.y - kPointDrop;
  points[0].attachment = CVector(lo.x + inset, y, hi.z - kPointEndInset);
  points[1].attachment = CVector(hi.x - inset, y, hi.z - kPointEndInset);
  points[2].attachment = CVector(lo.x + inset, y, lo.z + kPointEndInset);
  points[3].attachment = CVector(hi.x - inset, y, lo.z + kPointEndInset);
  for (SHullPoint& p : points) p.rest = p.current = p.attachment;
}

void SHullModel::init(float mass, float gravity) {
  CVector sum(0, 0, 0);
  float height = 0.0f;
  for (const SHullPoint& p : points) {
    sum = sum + p.rest;
    height += p.attachment.y;
  }
  centroid = sum * 0.25f;
  centroid.y = height * 0.25f - kHullCentroidDrop;
  const float zf = points[0].rest.z - centroid.z;
  const float zr = points[2].rest.z - centroid.z;
  // Splits the mass by lever arm, so the pair nearer the centroid carries more. With z at 6 and -6
  // this is 6 / 12 = 0.5, a quarter of the mass on each point. Equal distances fall back to an
  // even split.
  const float front = zf != zr ? std::fabs(zr) / (zf - zr) : 0.5f;
  for (SHullPoint& p : points) {
    const float share = p.isFront() ? 0.5f * front * mass : 0.5f * (1.0f - front) * mass;
    p.travel = kHullSpringTravel;
    p.spring.reset();
    p.spring.springScale = kHullSpringTravel;
    p.spring.dampingRatio = kSpringDampingRatio;
    p.spring.errorLimit = kSpringErrorLimit;
    p.spring.setFrequency(share, gravity);
  }
}

void SHullModel::update(const SVehicleState&, float dt) {
  brake = limit(0.0f, blendTowards(brakeTarget, kControlRate, brake, dt), 1.0f);
  steering = limit(-1.0f, blendTowards(steeringTarget, kControlRate, steering, dt), 1.0f);
  throttle = limit(0.0f, blendTowards(throttleTarget, kControlRate, throttle, dt), 1.0f);
  // The blend builds up while a point stays locked and falls to zero at once when it frees.
  for (SHullPoint& p : points) p.lockBlend = p.locked ? blendTowards(1.0f, kLockBlendRate, p.lockBlend, dt) : 0.0f;
}

bool SHullModel::isTrolling() const {
  return owner != nullptr && owner->getOwner() != nullptr && owner->getOwner()->isTrollingDrive();
}

void SHullModel::step(SVehicleState& s) {
  state = &s;
  trolling = isTrolling();
  bodyOrigin = owner != nullptr && owner->getOwner() != nullptr ? owner->getOwner()->m_centreOffset : CVector(0, 0, 0);
  // Expressed in the body frame once per step, and needed before the buoyancy pass, which pushes
  // along it.
  worldUp = s.toBody(CVector(0, 1, 0));

  if (trolling)
    applyTrollingYaw(s);
  else
    applyYawModel(s);
  for (SHullPoint& p : points) p.applyBuoyancy(s);
  // True while the hull leans less than 60 degrees from vertical. Past that the drive stops, but
  // grip and drag go on.
  const bool upright = s.orientation.m[1][1] > 0.5f;
  for (SHullPoint& p : points) {
    p.driveShare = driveForce * 0.25f;
    p.applyGrip(s);
    if (upright) {
      if (trolling)
        p.applyTrollingDrive(s);
      else
        p.applyDrive(s);
    }
    p.applyForwardDrag(s);
  }
  limitRates(s);
  state = nullptr;
}

void SHullModel::applyTrollingYaw(SVehicleState& s) { s.addLocalTorque(CVector(0, steeringTarget * kTrollYawTorque, 0)); }

// Steers by torque: the steering sets a wanted yaw rate, and the torque is proportional to the gap
// between it and the present rate. Scaling by inertia makes the response the same for light and
// heavy boats.
void SHullModel::applyYawModel(SVehicleState& s) {
  const float vx = s.localVelocity.x;
  const float vz = s.localVelocity.z;
  const float beta = atan2Safe(vx, vz);
  const float r = limit(-kMathTwoPi, s.localAngularVelocity.y, kMathTwoPi);
  float q = steering;
  if (throttleTarget < 0.0f || vz < 0.0f) q *= kReverseSteerFactor;
  q *= kTurnRate;
  if (vz >= -3.0f) {
    // At full lock and full throttle, 5 ft/s gives 0.5 of the rate, 60 degrees per second; at 2
    // ft/s the pivot share of 0.4 takes over and gives 48. Without throttle the turn fades to
    // nothing at rest.
    if (std::fabs(vz) <= 10.0f) q *= std::max(std::fabs(vz) / 10.0f, kPivotShare * std::fabs(throttleTarget));
  } else {
    q *= 0.5f;
  }
  // The cosine removes the yaw torque as the motion turns fully sideways.
  const float yaw = (q - r) * s.inertia.y * kYawGain * std::fabs(std::cos(beta));
  const float top = owner != nullptr ? owner->getTopSpeed() : 0.0f;
  const float roll = top != 0.0f ? vz / top * (-steeringTarget * kRollTorqueScale) : 0.0f;
  s.addLocalTorque(CVector(0, yaw, roll));
  s.addLocalForce(CVector(limit(-kSideSpeedLimit, vx, kSideSpeedLimit) * kSideDamping * s.mass, 0, 0));
}

void SHullModel::limitRates(SVehicleState& s) {
  const CVector w = s.localAngularVelocity * kRadToDeg;
  const float a = std::fabs(steering);
  // The yaw bound follows the steering. Centred, the bound is 0 and the gain 5, so all yaw is
  // damped; at half lock they are 45 degrees per second and 2.5; at full lock the gain is 0 and
  // yaw is left alone.
  const CVector correction(excessCorrection(w.x, kPitchRateLimit, kRateGain),
                           excessCorrection(w.y, a * kYawRateLimit, (1.0f - a) * kRateGain),
                           excessCorrection(w.z, kRollRateLimit, kRateGain));
  const CVector radians = correction * (1.0f / kRadToDeg);
  s.addLocalTorque(CVector(radians.x * s.inertia.x, radians.y * s.inertia.y, radians.z * s.inertia.z));
}
