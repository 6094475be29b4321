#pragma once

// How close a point or a segment comes to a triangle or a parallelogram, and
// how close a parallelogram comes to a triangle. Distance routines return a
// squared distance and the parameters of a closest pair; "within" routines
// answer whether a squared-distance threshold is undercut and return as
// early as they can. Triangle parameters (u, v) denote V0 + u (V1 - V0) +
// v (V2 - V0); parallelogram parameters (a, b) denote P + a A + b B; segment
// parameters t denote S + t D. Optional outputs are written only when not
// null. Single precision, no state, no allocation; any thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_result.h"

/// Returned by the triangle routines for a degenerate triangle.
constexpr float kDegenerateTriangleDistance = -3.4028235e+38f;

/// A triangle with its edge vectors and edge planes (unit normal and offset;
/// a point lies on the inner side of edge k when normal . X - offset > 0).
struct SEdgePlaneTriangle {
  STriangle triangle;
  float edges[3][4];   ///< V1 - V0, V2 - V1, V0 - V2 (fourth word unused)
  float planes[3][4];  ///< unit normal, offset
};
void buildEdgePlaneTriangle(SEdgePlaneTriangle& out, const STriangle& triangle);

/// Precomputed parallelogram data: the unit normal n = unit(A x B), n x A and
/// B x n.
struct SParallelogramFrame {
  CVector normal;
  CVector normalCrossA;
  CVector bCrossNormal;
};
void buildParallelogramFrame(SParallelogramFrame& out, const CVector& A, const CVector& B);

float pointTriangleDistanceSq(const STriangle& triangle, const CVector& X, float* u, float* v);
float segmentTriangleDistanceSq(const STriangle& triangle, const CVector& S, const CVector& D, float* u, float* v,
                                float* t);
/// A degenerate triangle is never within reach.
bool segmentTriangleWithin(const SEdgePlaneTriangle& triangle, float thresholdSq, const CVector& S,
                           const CVector& D);
bool pointInParallelogram(const CVector& P, const CVector& A, const CVector& B, const SParallelogramFrame* frame,
                          const CVector& X);
float parallelogramSegmentDistanceSq(const CVector& P, const CVector& A, const CVector& B,
                                     const SParallelogramFrame* frame, const CVector& S, const CVector& D, float* a,
                                     float* b, float* t);
bool parallelogramSegmentWithin(const CVector& P, const CVector& A, const CVector& B,
                                const SParallelogramFrame& frame, const CVector& S, const CVector& D,
                                float thresholdSq);
/// Never negative: a degenerate triangle gives the largest float.
float parallelogramTriangleDistanceSq(const CVector& P, const CVector& A, const CVector& B,
                                      const SParallelogramFrame* frame, const STriangle& triangle, float* a,
                                      float* b, float* u, float* v);
