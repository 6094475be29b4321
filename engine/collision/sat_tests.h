#pragma once

// Separating-axis tests between triangles, and between a moving oriented box
// and a triangle. Two convex shapes are disjoint exactly when their
// projections on some axis are; for shapes moving at constant velocity each
// axis gives the time interval during which the projections overlap, and the
// shapes first touch at the latest first-overlap time over all axes, unless
// it passes the earliest last-overlap time. The "find" forms also record how
// the shapes meet on the deciding axis (which vertex, edge or face of each is
// outermost) and build a contact set from it with the clipping routines.
// Axes are never normalised. No allocation; any thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"

/// How a shape projects on one axis. Triangles: kind 2 all three vertices
/// together, 3 two at the minimum and one at the maximum, 4 one at the
/// minimum and two at the maximum, 5 three apart; slots 0-2 hold the vertex
/// indices by rising projection. Boxes: kind 6 a face at each end (slots 0-3
/// and 4-7, each in loop order), 7 an edge (slots 0-1 and 6-7), 8 a vertex
/// (slots 0 and 7).
struct SSatConfig {
  int32_t configKind;
  int32_t configIndex[8];
  float configMin;
  float configMid;
  float configMax;
};

/// The state of a find: the configurations on the deciding axis, the side
/// (1 when shape 0 lay below shape 1, 0 when above, 2 when no axis raised
/// the first time), the time interval and the axis.
struct SSatFirstContact {
  SSatConfig firstConfig0;
  SSatConfig firstConfig1;
  int32_t side;
  float tFirst;
  float tLast;
  CVector firstAxis;
  const void* shape0;
  const void* shape1;
};

/// Projections closer than this count as one (units of the unnormalised axis).
constexpr float kSatConfigTolerance = 0.0078125f;

void projectTriangleConfig(SSatConfig* out, const STriangle& triangle, const CVector& axis);
void projectBoxConfig(SSatConfig* out, const SBox& box, const CVector& axis);
/// False when the axis separates the shapes within [0, tMax]; velocity is
/// that of shape 1 relative to shape 0.
bool satIntervalStep(float* tFirst, float* tLast, const CVector& axis, const CVector& velocity, float min0,
                     float max0, float min1, float max1, float tMax);
bool satConfigStep(SSatFirstContact* state, const SSatConfig& config0, const SSatConfig& config1,
                   const CVector& axis, const CVector& velocity, float tMax);
/// Static test of one axis (touching projections separate; a zero axis
/// never does).
bool satTriangleAxisSeparates(const CVector& axis, const SMeshTriangle& a, const SMeshTriangle& b);
bool testTrianglesOverlap(const SMeshTriangle& a, const SMeshTriangle& b);
/// A moves by v; true when they meet within [0, tMax].
bool testMovingTriangles(const SMeshTriangle& a, const SMeshTriangle& b, const CVector& v, float tMax,
                         float* tFirst, float* tLast);
/// As above, with the contact set where they meet at tFirst (A moved there).
bool findMovingTriangles(const SMeshTriangle& a, const SMeshTriangle& b, const CVector& v, float tMax,
                         float* tFirst, float* tLast, SClipPolygon* contacts);
/// The box moves by v: 0 no meeting within [0, tMax]; 1 first touch at
/// tFirst >= 0 (contact set built, normals from the triangle towards the
/// box); 2 overlapping already (no contact set).
int32_t findMovingBoxTriangle(const SMeshTriangle& triangle, const SBox& box, const CVector& v, float tMax,
                              float* tFirst, float* tLast, SClipPolygon* contacts);
