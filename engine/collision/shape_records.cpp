/*
 * Builds the geometric records that collision tests read, encloses them in axis-aligned boxes and
 * carries them into an object's local frame. Builders fill in derived values such as squared
 * radii, unit directions and half extents, and the later functions rely on these agreeing with
 * each other. Points lose the frame's position before being rotated, while directions are only
 * rotated. The capsule builders clear the swept planes, so buildCapsuleSweep has to run after the
 * capsule is built.
 */
#include "collision/shape_records.h"

#include <cmath>

CVector SCollisionFrame::pointToLocal(const CVector& world) const { return vectorToLocal(world - position); }

// Multiplies by the transpose, taking component j from column j of the matrix. This undoes
// vectorToWorld only while the rotation is orthonormal. With rows (0,-1,0), (1,0,0), (0,0,1), the
// world vector (0,1,0) gives (1,0,0).
CVector SCollisionFrame::vectorToLocal(const CVector& v) const {
  const auto& m = rotation.m;
  return CVector(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                 m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
}

CVector SCollisionFrame::pointToWorld(const CVector& local) const { return vectorToWorld(local) + position; }

CVector SCollisionFrame::vectorToWorld(const CVector& v) const {
  CVector out;
  rotation.multiplyVector(out, v);
  return out;
}

namespace {

// Rows are four floats apart, so column 2 reads elements 2, 6 and 10; the fourth float of each row
// is padding here.
CVector column(const float* r12, int32_t c) { return CVector(r12[c], r12[4 + c], r12[8 + c]); }

void expandedBoxOf(CBoundingBox& out, const CVector* points, int32_t count, float pad) {
  out.setEmpty();
  for (int32_t i = 0; i < count; ++i) out.includePoint(points[i]);
  out.expand(pad);
}

// Expects dir, s1 and s2 to be unit vectors, since nothing is normalised here. position is the
// middle but base is one end: with length 4 along z and position z = 10, base lands at z = 8 and
// base + axis at z = 12.
void placeAlong(SCapsule& c, const CVector& position, const CVector& dir, const CVector& s1, const CVector& s2,
                float length, float radius) {
  c.axisDir = dir;
  c.side1 = s1;
  c.side2 = s2;
  c.base = position - dir * (0.5f * length);
  c.axis = dir * length;
  c.halfLength = 0.5f * length;
  c.radius = radius;
  c.radiusSq = radius * radius;
  c.sweepNormal.clear();
  c.sweepEdge1.clear();
  c.sweepEdge2.clear();
}

}  // namespace

void buildSegment(SSegment& s, const CVector& from, const CVector& to) {
  s.start = from;
  s.end = to;
  s.delta = to - from;
  // normalizeRobust works in place and returns the former length, so a copy is normalised and
  // delta keeps its size: delta (3,0,4) gives length 5 and direction (0.6,0,0.8).
  s.direction = s.delta;
  s.length = normalizeRobust(s.direction);
}

void buildSphere(SSphere& s, const CVector& centre, float radius) {
  s.centre = centre;
  s.radius = radius;
  s.radiusSq = radius * radius;
}

void buildParabola(SParabola& p, const CVector& position, const CVector& velocity, const CVector& acceleration) {
  p.position = position;
  p.velocity = velocity;
  p.acceleration = acceleration;
}

void buildCapsule(SCapsule& c, const CVector& from, const CVector& to, float radius) {
  c.base = from;
  c.radius = radius;
  c.axis = to - from;
  c.axisDir = c.axis;
  // Turns axisDir into a unit vector as a side effect, so it has to come before setDirection.
  c.halfLength = 0.5f * normalizeRobust(c.axisDir);
  c.radiusSq = radius * radius;
  CMatrix m;
  m.setDirection(c.axisDir);
  c.side1 = m.getColumn(0);
  c.side2 = m.getColumn(1);
  c.sweepNormal.clear();
  c.sweepEdge1.clear();
  c.sweepEdge2.clear();
}

void buildCapsulePlaced(SCapsule& c, const CVector& position, const float* r12, float length, float radius) {
  placeAlong(c, position, column(r12, 2), column(r12, 0), column(r12, 1), length, radius);
}

void buildCylinderPlaced(SCapsule& c, const CVector& position, const float* r12, float length, float radius) {
  placeAlong(c, position, column(r12, 1), column(r12, 0), column(r12, 2), length, radius);
}

// The normal is perpendicular to both axis and motion. The edge vectors lie in the swept plane,
// the first perpendicular to the axis, the second to the motion, and keep those lengths because
// only n is normalised. Axis (0,0,2) with motion (3,0,0) gives normal (0,1,0) and edges (2,0,0)
// and (0,0,3).
void buildCapsuleSweep(SCapsule& c, const CVector& motion) {
  CVector n = c.axis.crossProduct(motion);
  // The tested length is that of the cross product, so a tiny axis or motion also takes the zero
  // branch.
  if (normalizeRobust(n) > kCollisionEpsilon) {
    c.sweepNormal = n;
    c.sweepEdge1 = n.crossProduct(c.axis);
    c.sweepEdge2 = motion.crossProduct(n);
  } else {
    c.sweepNormal.clear();
    c.sweepEdge1.clear();
    c.sweepEdge2.clear();
  }
}

void buildBox(SBox& b, const CVector& centre, const float* r12, const CVector& size) {
  b.axis0 = column(r12, 0);
  b.axis1 = column(r12, 1);
  b.axis2 = column(r12, 2);
  b.extent0 = 0.5f * size.x;
  b.extent1 = 0.5f * size.y;
  b.extent2 = 0.5f * size.z;
  b.centre = centre;
}

void buildBoxFromMatrix(SBox& b, const CVector& centre, const CMatrix& rotation, const CVector& size) {
  b.axis0 = rotation.getColumn(0);
  b.axis1 = rotation.getColumn(1);
  b.axis2 = rotation.getColumn(2);
  b.extent0 = 0.5f * size.x;
  b.extent1 = 0.5f * size.y;
  b.extent2 = 0.5f * size.z;
  b.centre = centre;
}

void boxCorners(const SBox& b, CVector* corners) {
  for (int32_t k = 0; k < 8; ++k) corners[k] = b.corner(k);
}

// Each axis has its own bit: mask 5 flips axes 0 and 2 but leaves axis 1.
CVector boxEdgeDirection(const SBox& b, int32_t axis, int32_t signMask) {
  const CVector& u = b.axis(axis);
  return ((signMask >> axis) & 1) ? -u : u;
}

void segmentBounds(CBoundingBox& out, const SSegment& s) {
  out.setPoint(s.start);
  out.includePoint(s.end);
}

void sphereBounds(CBoundingBox& out, const SSphere& s) {
  out.setPoint(s.centre);
  out.expand(s.radius + kShapeBoundsMargin);
}

void sweptSphereBounds(CBoundingBox& out, const SSphere& s, const CVector& motion, float t) {
  out.setPoint(s.centre);
  if (t > 0.0f) out.includePoint(s.centre + motion * t);
  out.expand(s.radius + kShapeBoundsMargin);
}

void parabolaBounds(CBoundingBox& out, const SParabola& p, float t) {
  out.setPoint(p.position);
  out.includePoint(p.at(t));
  // Indexing from x needs x, y and z to sit contiguously in CVector.
  const float* v = &p.velocity.x;
  const float* a = &p.acceleration.x;
  float* lo = &out.min.x;
  float* hi = &out.max.x;
  for (int32_t k = 0; k < 3; ++k) {
    // The path turns back on an axis only when velocity and acceleration have opposite signs,
    // which also rules out dividing by zero. From 0 with velocity 10, acceleration -20 and t = 2,
    // the apex is 2.5 at time 0.5 while the end is -20, so the end points alone would miss it.
    if ((v[k] > 0.0f && a[k] < 0.0f) || (v[k] < 0.0f && a[k] > 0.0f)) {
      const float apex = -v[k] / a[k];
      if (apex > 0.0f && apex < t) {
        const float c = (&p.position.x)[k] + v[k] * apex + 0.5f * a[k] * apex * apex;
        if (c < lo[k]) lo[k] = c;
        if (c > hi[k]) hi[k] = c;
      }
    }
  }
}

void capsuleBounds(CBoundingBox& out, const SCapsule& c) {
  out.setPoint(c.base);
  out.includePoint(c.base + c.axis);
  out.expand(c.radius + kShapeBoundsMargin);
}

void sweptCapsuleBounds(CBoundingBox& out, const SCapsule& c, const CVector& motion, float t) {
  const CVector m = motion * t;
  // The moving axis covers a parallelogram, so its four corners bound it, and padding by the
  // radius then covers the body.
  const CVector points[4] = {c.base, c.base + c.axis, c.base + m, c.base + m + c.axis};
  expandedBoxOf(out, points, 4, c.radius + kShapeBoundsMargin);
}

void boxBounds(CBoundingBox& out, const SBox& b) {
  CVector corners[8];
  boxCorners(b, corners);
  expandedBoxOf(out, corners, 8, kShapeBoundsMargin);
}

void segmentToLocal(SSegment& out, const SSegment& in, const SCollisionFrame& f) {
  out.start = f.pointToLocal(in.start);
  out.end = f.pointToLocal(in.end);
  out.delta = f.vectorToLocal(in.delta);
  out.direction = f.vectorToLocal(in.direction);
  out.length = in.length;
}

void sphereToLocal(SSphere& out, const SSphere& in, const SCollisionFrame& f) {
  out = in;
  out.centre = f.pointToLocal(in.centre);
}

void parabolaToLocal(SParabola& out, const SParabola& in, const SCollisionFrame& f) {
  out.position = f.pointToLocal(in.position);
  out.velocity = f.vectorToLocal(in.velocity);
  out.acceleration = f.vectorToLocal(in.acceleration);
}

void capsuleToLocal(SCapsule& out, const SCapsule& in, const SCollisionFrame& f) {
  out = in;
  // base is the only position in the record; the other vectors are offsets or directions, so the
  // frame's position must not be subtracted from them.
  out.base = f.pointToLocal(in.base);
  out.axis = f.vectorToLocal(in.axis);
  out.axisDir = f.vectorToLocal(in.axisDir);
  out.side1 = f.vectorToLocal(in.side1);
  out.side2 = f.vectorToLocal(in.side2);
  out.sweepNormal = f.vectorToLocal(in.sweepNormal);
  out.sweepEdge1 = f.vectorToLocal(in.sweepEdge1);
  out.sweepEdge2 = f.vectorToLocal(in.sweepEdge2);
}

void boxToLocal(SBox& out, const SBox& in, const SCollisionFrame& f) {
  out = in;
  out.centre = f.pointToLocal(in.centre);
  out.axis0 = f.vectorToLocal(in.axis0);
  out.axis1 = f.vectorToLocal(in.axis1);
  out.axis2 = f.vectorToLocal(in.axis2);
}

int32_t classifyPointAgainstBox(const SBox& b, const CVector& point) {
  constexpr float kTolerance = 0.01f;
  bool nearFace = false;
  for (int32_t k = 0; k < 3; ++k) {
    const CVector& u = b.axis(k);
    const float p = point.dot(u);
    const float c = b.centre.dot(u);
    const float hi = c + b.extent(k);
    const float lo = c - b.extent(k);
    // One outside axis settles the result, even after an earlier axis set nearFace. With centre 0
    // and extent 1, p = 1.02 returns 1, while 1.005 only counts as near the face.
    if (p > hi + kTolerance || p < lo - kTolerance) return 1;
    if (std::fabs(p - hi) <= kTolerance || std::fabs(p - lo) <= kTolerance) nearFace = true;
  }
  return nearFace ? 0 : -1;
}

int32_t boxFaceMostOpposed(const SBox& b, const CVector& direction, float* value, CVector* normal) {
  int32_t best = 0;
  float bestValue = 0.0f;
  CVector bestNormal = b.axis0;
  for (int32_t k = 0; k < 3; ++k) {
    const CVector& u = b.axis(k);
    const float d = direction.dot(u);
    const bool positive = d < 0.0f;
    // v is direction dotted with the outward normal of the opposing face on this axis, so lower
    // means more opposed. With world-aligned axes, direction (0,0.6,-0.8) first picks face 2 at
    // -0.6, then face 5 at -0.8 with normal +axis2. Ties keep the lower axis.
    const float v = positive ? d : -d;
    if (v < 0.0f && v < bestValue) {
      bestValue = v;
      best = 2 * k + (positive ? 1 : 0);
      bestNormal = positive ? u : -u;
    }
  }
  if (value) *value = bestValue;
  if (normal) *normal = bestNormal;
  return best;
}
