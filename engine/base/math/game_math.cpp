/*
 * Solves throws, floating-body forces, box inertia and oriented box fits in closed form or by
 * bounded search. The pitch search calls the fixed-time solver for one flight time after another
 * and narrows a bracket by the resulting elevation. The only shared state is the pair of water
 * query pointers, which must be installed before waterSurfaceHeightAt or computeFloatForces can
 * find water.
 */
#include "base/math/game_math.h"

#include <cmath>

#include "base/math/angles.h"
#include "base/math/pd_controller.h"

namespace {

SWaterQueries g_waterQueries = {nullptr, nullptr};

// pi/180 as the single-precision constant: the one-degree width below which
// the launch search never widens its bracket.
constexpr float kOneDegree = 0.01745329238474369f;

// The horizontal length is never negative, so the angle stays within +-pi/2; (30, 16, 0) gives
// about 0.49.
float elevationOf(const CVector& v) { return atan2Safe(v.y, std::sqrt(v.x * v.x + v.z * v.z)); }

}  // namespace

void setWaterQueries(const SWaterQueries& queries) { g_waterQueries = queries; }

bool waterSurfaceHeightAt(const CVector& point, float& heightOut) {
  return g_waterQueries.getWaterHeight != nullptr && g_waterQueries.getWaterHeight(point, heightOut);
}

void calcLaunchVelocityTime(CVector& out, const CVector& from, const CVector& to, float time,
                            float gravity) {
  // from and to are read only here, before out is written, which is what lets out alias either of
  // them.
  const CVector d = to - from;
  const float len = d.length();
  CVector n = d;
  n.normalize();
  if (time <= 0.0f) {
    out = n;
    return;
  }
  const float rise = n.y * len;
  const float hx = n.x * len;
  const float hz = n.z * len;
  const float sum = hx * hx + hz * hz;
  const float horizontal = sum > 0.0f ? std::sqrt(sum) : 0.0f;
  // Normalised again without y, because n.x and n.z shrink as the target gets steeper and would
  // make the throw fall short.
  CVector heading(n.x, 0.0f, n.z);
  heading.normalize();
  const float speed = horizontal / time;
  // Solves rise = v t - g t^2 / 2 for v: a rise of 10 in 1 s under 32 needs 16 + 10 = 26.
  const float vertical = gravity * 0.5f * time + rise / time;
  out.set(heading.x * speed, vertical, heading.z * speed);
}

void calcLaunchVelocityPitch(CVector& out, const CVector& from, const CVector& to, float minPitch,
                             float maxPitch) {
  float t = 1.0f;
  float lo = 1.0f;
  float hi = 10.0f;
  const bool wide = maxPitch - minPitch > kOneDegree;
  for (int step = 0; step < 100; ++step) {
    calcLaunchVelocityTime(out, from, to, t, kGameGravity);
    const float e = elevationOf(out);
    if (e < minPitch) {
      // Too flat: a longer flight arcs higher.
      lo = t;
      // Without this the search could only creep towards the old upper end. For example, at t =
      // 9.71875 with hi = 10, hi becomes 19.71875 and the next try is 14.71875.
      if (hi - t <= 0.5f && wide) hi = t + 10.0f;
      t = t + (hi - t) * 0.5f;
    } else if (e > maxPitch) {
      hi = t;
      // The first try, t = 1, sits on lo, so a throw that is too steep there opens the bracket to
      // 0 and tries 0.5 next.
      if (t - lo <= 0.5f && wide) lo = 0.0f;
      t = t - (t - lo) * 0.5f;
    } else {
      // Within the window: keep trying flatter, faster throws until the
      // bracket is narrow.
      if (hi - lo <= 0.5f) break;
      hi = t;
      // Taken before t moves: once t has reached lo, halving would only repeat the same time. out
      // still holds the velocity just accepted.
      const bool last = t <= lo;
      t = t - (t - lo) * 0.5f;
      if (last) break;
    }
  }
}

bool computeFloatForces(const IFloatingBody* body, const CVector& extents, float dampingRatio,
                        float depthOffset, CVector& force, CVector& torque,
                        const CVector& samplePoint) {
  // Cleared before any early return, so each false result leaves both at zero.
  force.clear();
  torque.clear();
  if (!body) return false;
  const CVector position = body->getPosition();
  float waterHeight;
  if (samplePoint.x == 0.0f && samplePoint.y == 0.0f && samplePoint.z == 0.0f) {
    if (!g_waterQueries.getWaterHeight || !g_waterQueries.getWaterHeight(position, waterHeight))
      return false;
  } else {
    if (!g_waterQueries.getHeightAt) return false;
    waterHeight = g_waterQueries.getHeightAt(samplePoint);
  }
  const float depth = waterHeight - position.y + depthOffset;
  // Written as a negation so that a NaN depth also counts as out of the water.
  if (!(depth > 0.0f)) return false;

  const float mass = body->getMass();
  const CVector velocity = body->getLinearVelocity();
  CVector drag = velocity;
  // The negative length turns the vector against the motion, and its size grows with speed
  // squared. Only x and z are used below; vertical damping comes from the lift controller.
  drag.setLength(-0.01f * mass * velocity.lengthSquared());

  // A new controller on every call, so nothing carries over between bodies or frames.
  SPDController lift;
  lift.reset();
  lift.setup(mass, kGameGravity, dampingRatio, 1.0f);
  force.set(drag.x, lift.compute(depth, velocity.y), drag.z);

  const float spin = 0.25f * mass * extents.lengthSquared();
  torque = body->getAngularVelocity() * spin * -0.05f;
  return true;
}

void boxInertia(CVector& out, float mass, const CVector& size) {
  const float k = mass * 0.0833333358168602f;
  const float xx = size.x * size.x;
  const float yy = size.y * size.y;
  const float zz = size.z * size.z;
  out.set(k * (yy + zz), k * (xx + zz), k * (xx + yy));
}

float boxFrontalArea(const CVector& direction, const CVector& size) {
  return std::fabs(direction.y * (size.x * size.z) + direction.x * (size.z * size.y) +
                   direction.z * (size.x * size.y));
}

void fitOrientedBox(int32_t count, const CVector* points, int32_t stride, CBoundingBox& box,
                    CMatrix& matrix) {
  if (count < 1) {
    box.setEmpty();
    matrix.identity();
    return;
  }
  auto pointAt = [&](int32_t i) -> const CVector& {
    // stride counts bytes, so points may sit inside larger records; widening i first keeps the
    // product from overflowing 32 bits on 64-bit targets.
    return *reinterpret_cast<const CVector*>(reinterpret_cast<const char*>(points) +
                                             static_cast<intptr_t>(i) * stride);
  };
  if (count == 1) {
    box.setPoint(pointAt(0));
    matrix.identity();
    return;
  }
  float best = 1e37f;
  // Tries yaw i and pitch j in 15 degree steps from 0 to 165, without roll.
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) {
      const float pitch = static_cast<float>(j) * kMathPi / 12.0f;
      const float yaw = static_cast<float>(i) * kMathPi / 12.0f;
      CMatrix m;
      m.setEulerAngles(CEulerAngles(pitch, yaw, 0.0f));
      const CVector c0 = m.getColumn(0);
      const CVector c1 = m.getColumn(1);
      const CVector c2 = m.getColumn(2);
      CBoundingBox b;
      b.setEmpty();
      for (int32_t k = 0; k < count; ++k) {
        const CVector& p = pointAt(k);
        // Dot products with the columns give the point's coordinates in the rotated frame.
        b.includePoint(CVector(p.dot(c0), p.dot(c1), p.dot(c2)));
      }
      // The 0.1 padding keeps flat or collinear sets from scoring zero volume in many frames
      // alike. Adding pitch favours level boxes among equal volumes, and the strict comparison
      // below then keeps the smaller yaw.
      const float score = (b.max.y - b.min.y + 0.1f) * (b.max.x - b.min.x + 0.1f) *
                              (b.max.z - b.min.z + 0.1f) * 10.0f +
                          pitch;
      if (score < best) {
        best = score;
        box = b;
        matrix = m;
      }
    }
  }
}
