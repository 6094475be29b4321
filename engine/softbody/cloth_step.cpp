// Bone springs: one step of every sim, collision with the collide capsules,
// limits, the ground, posing the bones, sleeping and sub-steps.

#include <cmath>

#include "base/math/random.h"
#include "softbody/cloth_sim.h"
#include "anim/skinned_model_access.h"

namespace {

CMatrix linearOf(const CXform& x) {
  CMatrix m;
  x.getMatrix(m);
  return m;
}

// The rotation (world = M local) that turns unit vector a onto unit vector b.
CMatrix rotationBetween(const CVector& a, const CVector& b) {
  // The cross product's length is the sine of the angle and the dot product its cosine, so no
  // angle has to be worked out. Both inputs must be unit vectors.
  CMatrix m;
  const CVector axis = a.crossProduct(b);
  const float s = axis.length();
  const float c = a.dot(b);
  if (s < 1e-7f) {
    if (c > 0.0f) {
      m.identity();
      return m;
    }
    // Half a turn about any axis perpendicular to a.
    CVector p = std::fabs(a.x) < 0.9f ? CVector(1, 0, 0) : CVector(0, 1, 0);
    // Taking out the part of p along a leaves a vector at right angles to a, and the loop builds
    // the half turn about it. For a = (0, 0, 1), p is (1, 0, 0), the matrix is diag(1, -1, -1) and
    // a goes to (0, 0, -1).
    p = p - a * a.dot(p);
    p.normalize();
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t k = 0; k < 3; ++k) {
        const float pr = r == 0 ? p.x : r == 1 ? p.y : p.z;
        const float pk = k == 0 ? p.x : k == 1 ? p.y : p.z;
        m.m[r][k] = 2.0f * pr * pk - (r == k ? 1.0f : 0.0f);
      }
    return m;
  }
  const CVector u = axis * (1.0f / s);
  const float t = 1.0f - c;
  m.m[0][0] = c + u.x * u.x * t;
  m.m[0][1] = u.x * u.y * t - u.z * s;
  m.m[0][2] = u.x * u.z * t + u.y * s;
  m.m[1][0] = u.y * u.x * t + u.z * s;
  m.m[1][1] = c + u.y * u.y * t;
  m.m[1][2] = u.y * u.z * t - u.x * s;
  m.m[2][0] = u.z * u.x * t - u.y * s;
  m.m[2][1] = u.z * u.y * t + u.x * s;
  m.m[2][2] = c + u.z * u.z * t;
  return m;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// A link works like a rope: it pulls this tip in when it is too far away and never pushes. With a
// rest distance of 1 and a distance of 1.5 the tip moves 0.5 towards the linked sim, which itself
// stays put.
void SBoneSim::applyLinks(float h, float invH) {
  (void)h;
  for (int32_t i = 0; i < linkCount; ++i) {
    const CVector d = linked[i]->position - position;
    const float distance = d.length();
    if (!(distance > linkRest[i])) continue;
    const CVector move = d * ((distance - linkRest[i]) / distance);
    position += move;
    velocity += move * invH;
  }
}

// Puts the tip at one bone length from the anchor, drawn in or pushed out. It runs after the
// links, so the length wins over them. A tip lying on the anchor has no direction to scale and
// stays there.
void SBoneSim::applyLength(float invH) {
  const CVector d = position - anchor;
  const float distance = d.length();
  const CVector target = distance > 0.0f ? anchor + d * (length / distance) : anchor;
  const CVector correction = target - position;
  position = target;
  velocity += correction * invH;
}

void SBoneSim::applyLimits(const CMatrix& restFrame, float invH) {
  // Directions in the rest frame, measured about the rest tip direction.
  CVector tip = offset;
  tip.normalize();
  if (tip.lengthSquared() == 0.0f) return;
  CXform basis;
  basis.setPosDirection(CVector(0, 0, 0), tip);
  const CVector right = basis.getRow(0), up = basis.getRow(1), along = basis.getRow(2);
  CVector world = position - anchor;
  CVector local;
  CMatrix inverse;
  // The transpose stands in for the inverse, which holds only while restFrame is a pure rotation.
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) inverse.m[r][c] = restFrame.m[c][r];
  inverse.multiplyVector(local, world);
  const float x = local.dot(right), y = local.dot(up), z = local.dot(along);
  // Both angles are zero on the rest tip direction. With yawMax at 0.5, a tip at x = z and y = 0
  // has a yaw of 0.785, is cut to 0.5 and gets the direction 0.479 right + 0.878 along.
  float yaw = std::atan2(x, z);
  float pitch = std::atan2(y, std::sqrt(x * x + z * z));
  const float clampedYaw = clampf(yaw, yawMin, yawMax);
  const float clampedPitch = clampf(pitch, pitchMin, pitchMax);
  if (clampedYaw == yaw && clampedPitch == pitch) return;
  yaw = clampedYaw, pitch = clampedPitch;
  const CVector dirLocal = right * (std::cos(pitch) * std::sin(yaw)) + up * std::sin(pitch) +
                           along * (std::cos(pitch) * std::cos(yaw));
  CVector dir;
  restFrame.multiplyVector(dir, dirLocal);
  const CVector target = anchor + dir * length;
  velocity += (target - position) * (0.5f * invH);
  position = target;
}

void SBoneSim::applyGround(int32_t mode, float floorHeight, const CMatrix* upFrame, const CVector* groundPoint,
                           float invH) {
  // Mode 1 is a level floor, mode 2 a plane through groundPoint; with other modes there is no
  // ground. With the floor at 0, tipRadius 0.1 and y at 0.05, the tip rises 0.05, and
  // groundFriction then scales the whole velocity, the upward part included.
  if (mode == 1) {
    if (position.y - tipRadius < floorHeight) {
      const float rise = floorHeight + tipRadius - position.y;
      position.y += rise;
      velocity.y += rise * invH;
      velocity *= groundFriction;
    }
  } else if (mode == 2 && upFrame && groundPoint) {
    const CVector up = upFrame->getRow(1);
    const float height = (position - *groundPoint).dot(up);
    if (height - tipRadius < 0.0f) {
      const float rise = tipRadius - height;
      position += up * rise;
      velocity += up * (rise * invH);
      velocity *= groundFriction;
    }
  }
}

CVector SCollideBone::pushOut(CVector& point, float radius) const {
  CVector q;
  // The test runs in the capsule's own space, where the axis goes from 0 to length along z, so
  // process must have refreshed both frames first.
  CXform::transformPoint(q, point, worldInverse);
  const CVector before = q;
  if (q.z >= 0.0f && q.z <= length) {
    const float a = radius1 + radius, b = radius2 + radius;
    // e is below 1 inside the ellipse, and dividing by its root moves the point out onto the edge.
    // With a = 2, b = 1 and q at (1, 0), e is 0.25 and x doubles to 2. A point on the axis has no
    // outward direction and goes along x.
    const float e = (q.x / a) * (q.x / a) + (q.y / b) * (q.y / b);
    if (e < 1.0f) {
      if (e > 0.0f) {
        const float s = 1.0f / std::sqrt(e);
        q.x *= s, q.y *= s;
      } else {
        q.x = a;
      }
    }
  } else {
    const CVector centre(0, 0, q.z < 0.0f ? 0.0f : length);
    const CVector d = q - centre;
    const float r = meanRadius + radius;
    const float distance = d.length();
    if (distance < r) q = distance > 0.0f ? centre + d * (r / distance) : centre + CVector(0, 0, q.z < 0 ? -r : r);
  }
  if (q == before) return CVector(0, 0, 0);
  CVector moved;
  CXform::transformPoint(moved, q, worldFrame);
  const CVector push = moved - point;
  point = moved;
  return push;
}

void SBoneSimList::collideSim(SBoneSim& sim, float invH) {
  for (const SCollideBone& c : collideBones) {
    const CVector push = c.pushOut(sim.position, sim.tipRadius);
    sim.velocity += push * invH;
    if (!sim.segmentCollide) continue;
    // The midpoint test catches a capsule lying between two clear ends. The anchor belongs to the
    // skeleton, so the tip takes the push.
    CVector mid = (sim.position + sim.anchor) * 0.5f;
    CVector moved = c.pushOut(mid, sim.segmentRadius);
    sim.position += moved;
    sim.velocity += moved * invH;
    for (int32_t i = 0; i < sim.linkCount; ++i) {
      mid = (sim.position + sim.linked[i]->position) * 0.5f;
      moved = c.pushOut(mid, sim.segmentRadius);
      sim.position += moved;
      sim.velocity += moved * invH;
    }
  }
}

void SBoneSimList::stepSim(SBoneSim& sim, float h, IDeformableModelAccess* instance, const CVector* ownerVelocity,
                           const CMatrix* upFrame, const CVector* groundPoint, int32_t groundMode) {
  const float invH = h > 0.0f ? 1.0f / h : 0.0f;
  sim.previousPosition = sim.position;
  const CXform& bone = instance->getBoneMatrix(sim.boneIndex);
  sim.velocity *= sim.damping;
  CVector acceleration(0, -sim.gravity, 0);
  if (upFrame) upFrame->multiplyVector(acceleration, acceleration);
  // The division by h cancels against the multiplication below, so the share of owner velocity
  // taken off does not depend on the step: with inertia 0.5 and an owner speed of 4 it is 2.
  if (ownerVelocity) acceleration -= *ownerVelocity * (sim.inertia * invH);
  sim.anchor = bone.getRow(3);
  CVector target;
  CXform::transformPoint(target, sim.offset, bone);
  acceleration += (target - sim.position) * sim.stiffness;
  sim.velocity += acceleration * h;
  sim.position += sim.velocity * h;
  sim.applyLinks(h, invH);
  sim.applyLength(invH);
  if (sim.collide) collideSim(sim, invH);
  if (sim.limit) {
    // The bone's rest frame under its parent as the parent stands now.
    CMatrix restFrame;
    restFrame.identity();
    if (sim.parentBone >= 0) {
      const CMatrix parent = linearOf(instance->getBoneMatrix(sim.parentBone));
      const CMatrix local = linearOf([&] {
        CXform x;
        CXform::fromQuaternion(x, instance->getBoneBindRecord(sim.boneIndex).rotation);
        return x;
      }());
      // The bind rotation is used here, not the bone's present one, so the limits turn with the
      // parent but not with the swing they bound.
      multiplyMatrix3(restFrame, parent, local);
    }
    sim.applyLimits(restFrame, invH);
  }
  sim.applyGround(groundMode, floorHeight, upFrame, groundPoint, invH);

  if (sim.parentBone < 0) {
    instance->setBoneModelPosition(sim.boneIndex, sim.position);
    instance->setBoneModelRotation(sim.boneIndex, sim.rotation);
    return;
  }
  if (sim.length == 0.0f) {
    instance->setBoneModelPosition(sim.boneIndex, sim.position);
    return;
  }
  CVector restTip;
  bone.rotateVector(restTip, sim.offset);
  restTip.normalize();
  CVector wanted = sim.position - sim.anchor;
  wanted.normalize();
  if (restTip.lengthSquared() == 0.0f || wanted.lengthSquared() == 0.0f) return;
  CMatrix turned;
  // Adds the turn from the present tip direction to the wanted one on top of the bone's rotation.
  // Only the rotation is written, so the bone stays at its joint even when collisions have left
  // the tip off its length.
  multiplyMatrix3(turned, rotationBetween(restTip, wanted), linearOf(bone));
  instance->setBoneModelRotation(sim.boneIndex, rotationToQuaternion(turned));
}

void SBoneSimList::process(float dt, IDeformableModelAccess* instance, const CVector* ownerVelocity,
                           const CMatrix* upFrame, const CVector* groundPoint, int32_t groundMode) {
  const float h = clampf(dt, kBoneSimMinStep, kBoneSimMaxStep);
  lastStep = h;
  if (ownerVelocity && ownerVelocity->length() > 0.0f) awake = 1.0f;
  // A sleeping list returns before it writes any bone, leaving the pose as the caller set it.
  if (awake <= 0.0f) return;
  if (usesHairPose && !hairPose.empty())
    for (const SBoneSim& sim : sims)
      if (!sim.parentSim) instance->copyPoseToBones(hairPose.data(), sim.boneIndex);
  // Capsule frames are worked out once, after the hair pose and before a sim moves a bone, so all
  // sims in this step meet the same capsules.
  for (SCollideBone& c : collideBones) {
    CXform::concatenate(c.worldFrame, c.frame, instance->getBoneMatrix(c.boneIndex));
    CXform::inverse(c.worldInverse, c.worldFrame);
    CXform::transformPoint(c.axisPoints[0], CVector(0, 0, 0), c.worldFrame);
    CXform::transformPoint(c.axisPoints[1], CVector(0, 0, c.length), c.worldFrame);
  }
  bool allStill = true;
  for (SBoneSim& sim : sims) {
    stepSim(sim, h, instance, ownerVelocity, upFrame, groundPoint, groundMode);
    // The negated comparison makes a NaN speed count as moving.
    if (!(sim.velocity.length() < kBoneSimStillSpeed)) allStill = false;
  }
  if (!allStill) {
    awake = 1.0f;
  } else {
    // awake counts down in seconds from 1, and motion refills it: at h = 0.02 about fifty still
    // steps in a row put the list to sleep.
    awake -= h;
    if (awake <= 0.0f) awake = 0.0f;
  }
}

void SBoneSimList::addVelocity(const CVector& v) {
  for (SBoneSim& sim : sims) {
    const CVector jitter(fRand(-0.1f, 0.1f) * std::fabs(v.x), fRand(-0.1f, 0.1f) * std::fabs(v.y),
                         fRand(-0.1f, 0.1f) * std::fabs(v.z));
    // The jitter is up to a tenth of each component. With v = (10, 0, 0) and inertia 0.5, a sim
    // gains between 4.5 and 5.5 along x and nothing on the other axes.
    sim.velocity += (v + jitter) * (1.0f - sim.inertia);
  }
  awake = 1.0f;
}

void SBoneSimList::addImpulseAtNearest(const CVector& point, const CVector& v) {
  SBoneSim* nearest = nullptr;
  float best = 0.0f;
  for (SBoneSim& sim : sims) {
    const float d = (sim.position - point).lengthSquared();
    if (!nearest || d < best) nearest = &sim, best = d;
  }
  if (nearest) nearest->velocity += v * (1.0f - nearest->inertia);
  awake = 1.0f;
}

void CClothSim::processSubsteps(float dt, int32_t n, IDeformableModelAccess* instance, const CVector* ownerVelocity,
                                const CMatrix* upFrame, const CVector* groundPoint, int32_t groundMode) {
  const size_t count = static_cast<size_t>(instance->getBoneCount());
  m_current.resize(count);
  instance->getBoneStates(m_current.data());
  // On the first call, or when the bone count has changed, there is no earlier pose to blend from,
  // so the current one stands in.
  if (lastPose.size() != count) lastPose = m_current;
  if (n < 1) {
    lastPose = m_current;
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    if (i == n) {
      instance->copyPoseToBones(m_current.data(), -1);
    } else {
      // Each sub-step starts again from lastPose because process has written to the bones. With n
      // = 4 the weights are 0.25, 0.5 and 0.75, and the last step takes the current pose itself.
      instance->copyPoseToBones(lastPose.data(), -1);
      instance->blendIntoBones(m_current.data(), static_cast<float>(i) / static_cast<float>(n));
    }
    process(dt / static_cast<float>(n), instance, ownerVelocity, upFrame, groundPoint, groundMode);
  }
  instance->getBoneStates(lastPose.data());
}
