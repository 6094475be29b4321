#pragma once

// The plain shape records a collision query keeps in place (segment, sphere,
// parabola, capsule or cylinder, oriented box), how each is built from the
// setters' arguments, the box that encloses it, and how it is carried into an
// object's local frame (world = R local + p, so local = R^T (world - p)).
// The same records, built on the stack, describe the other side of some
// tests. Units are feet. No allocation; any thread.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"

/// Margin every padded shape bound carries so touching candidates survive the
/// cull.
constexpr float kShapeBoundsMargin = 0.05f;

struct SSegment {
  CVector start;
  CVector end;
  CVector delta;      ///< end - start
  CVector direction;  ///< unit vector along delta (zero for a point)
  float length;
};

struct SSphere {
  CVector centre;
  float radius;
  float radiusSq;
};

/// The point at time t is position + velocity t + 0.5 acceleration t^2.
struct SParabola {
  CVector position;
  CVector velocity;
  CVector acceleration;

  CVector at(float t) const { return position + velocity * t + acceleration * (0.5f * t * t); }
};

/// A local frame: world = rotation x local + position.
struct SCollisionFrame {
  CVector position;
  CMatrix rotation;

  CVector pointToLocal(const CVector& world) const;
  CVector vectorToLocal(const CVector& world) const;
  CVector pointToWorld(const CVector& local) const;
  CVector vectorToWorld(const CVector& local) const;
};

// ---------------------------------------------------------------- builders

void buildSegment(SSegment& s, const CVector& from, const CVector& to);
void buildSphere(SSphere& s, const CVector& centre, float radius);
void buildParabola(SParabola& p, const CVector& position, const CVector& velocity, const CVector& acceleration);
/// A capsule or cylinder between two points; sides from CMatrix::setDirection.
void buildCapsule(SCapsule& c, const CVector& from, const CVector& to, float radius);
/// Placed along the third column of a geom rotation (three rows of four
/// floats), centred on the position.
void buildCapsulePlaced(SCapsule& c, const CVector& position, const float* rotation12, float length, float radius);
/// Placed along the second column of the rotation.
void buildCylinderPlaced(SCapsule& c, const CVector& position, const float* rotation12, float length, float radius);
/// The swept planes of a capsule moving by motion (zero when the motion runs
/// along the axis).
void buildCapsuleSweep(SCapsule& c, const CVector& motion);
/// A box from its centre, a geom rotation (columns are the axes) and its full
/// side lengths.
void buildBox(SBox& b, const CVector& centre, const float* rotation12, const CVector& size);
/// The same from a 3x3 rotation.
void buildBoxFromMatrix(SBox& b, const CVector& centre, const CMatrix& rotation, const CVector& size);
/// All eight corners in the order of k.
void boxCorners(const SBox& b, CVector* corners);
/// The unit direction of a box edge along an axis, negated when that axis's
/// bit of the sign mask is set.
CVector boxEdgeDirection(const SBox& b, int32_t axis, int32_t signMask);

// ---------------------------------------------------------------- bounds

void segmentBounds(CBoundingBox& out, const SSegment& s);
void sphereBounds(CBoundingBox& out, const SSphere& s);
/// Sphere swept by t x motion (t <= 0: the sphere alone).
void sweptSphereBounds(CBoundingBox& out, const SSphere& s, const CVector& motion, float t);
/// Parabola over [0, t], apex included; no margin.
void parabolaBounds(CBoundingBox& out, const SParabola& p, float t);
void capsuleBounds(CBoundingBox& out, const SCapsule& c);
void sweptCapsuleBounds(CBoundingBox& out, const SCapsule& c, const CVector& motion, float t);
void boxBounds(CBoundingBox& out, const SBox& b);

// ---------------------------------------------------------------- local frames

void segmentToLocal(SSegment& out, const SSegment& in, const SCollisionFrame& frame);
void sphereToLocal(SSphere& out, const SSphere& in, const SCollisionFrame& frame);
void parabolaToLocal(SParabola& out, const SParabola& in, const SCollisionFrame& frame);
/// The swept-plane vectors are moved as directions too.
void capsuleToLocal(SCapsule& out, const SCapsule& in, const SCollisionFrame& frame);
void boxToLocal(SBox& out, const SBox& in, const SCollisionFrame& frame);

// ---------------------------------------------------------------- classification

/// 1 when the point lies outside the box by more than 0.01 on some axis, 0
/// when within 0.01 of a face, -1 inside.
int32_t classifyPointAgainstBox(const SBox& b, const CVector& point);
/// The face most opposed to direction: 2 x axis (+1 for the positive face),
/// its value (0 when none is below 0) and, when asked, its outward normal.
int32_t boxFaceMostOpposed(const SBox& b, const CVector& direction, float* value, CVector* normal);
