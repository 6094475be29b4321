#pragma once

// Closest points, segment distances and polynomial roots shared by the
// colliders and the collision utilities. No state, no allocation, no errors:
// degenerate input is handled by thresholds (parallel lines give zero
// parameters, coincident sphere centres a fixed normal, a vanishing leading
// coefficient a lower degree). Vectors are three floats; a segment is given
// by its two ends or by an origin S and a vector D (points S + t D, t in
// [0, 1]). Optional outputs are written only when not null. Any thread.

#include <cstdint>

struct rbGeomContact;

/// 1 with the contact written (position, normal from sphere 2 towards sphere
/// 1, depth) when the spheres touch (distance <= r1 + r2), else 0.
int32_t sphereSphereContact(const float* c1, float r1, const float* c2, float r2,
                            rbGeomContact* contact);
/// Parameters of the mutually closest points pa + alpha ua and pb + beta ub of
/// two lines with unit directions; both 0 for nearly parallel lines.
void closestApproachOfLines(const float* pa, const float* ua, const float* pb, const float* ub,
                            float* alpha, float* beta);
/// A pair of closest points of segments a1-a2 and b1-b2.
void closestSegmentPoints(const float* a1, const float* a2, const float* b1, const float* b2,
                          float* onA, float* onB);
/// A pair of closest points between segment p1-p2 and a box (centre, 3x4
/// rotation whose columns are the box axes, full side lengths). A segment
/// that reaches the box gives two equal points: its first point inside it.
void closestSegmentBoxPoints(const float* p1, const float* p2, const float* centre,
                             const float* R, const float* sides, float* onSegment, float* inBox);
/// Squared distance between segments p0-p1 and q0-q1; s and t locate the
/// closest points p0 + s (p1 - p0) and q0 + t (q1 - q0).
float segmentEndsDistanceSq(const float* p0, const float* p1, const float* q0, const float* q1,
                            float* s, float* t);
/// Squared distance between S0 + s D0 and S1 + t D1 over s, t in [0, 1].
float segmentSegmentDistanceSq(const float* S0, const float* D0, const float* S1,
                               const float* D1, float* s, float* t);
/// True when the squared distance of the two segments is below the threshold.
bool segmentsWithinDistance(const float* S0, const float* D0, const float* S1, const float* D1,
                            float thresholdSq);
/// Squared distance from P to segment S + t D; t of the closest point.
float pointSegmentDistanceSq(const float* S, const float* D, const float* P, float* t);
/// Number of parameters t (0 to 2, increasing) where |O + t d - Q| = r.
int32_t lineSphereIntersections(const float* O, const float* d, const float* Q, float r,
                                float* t);
/// Real roots of c2 x^2 + c1 x + c0 (a lower degree when |c2| <= tolerance).
void solveQuadratic(float* roots, int32_t* count, float c0, float c1, float c2, float tolerance);
/// Real roots of c3 x^3 + c2 x^2 + c1 x + c0 by Cardano's method.
void solveCubic(float* roots, int32_t* count, float c0, float c1, float c2, float c3,
                float tolerance);
/// Real roots of the quartic by Ferrari's method; true when any was found.
bool solveQuartic(float* roots, int32_t* count, float c0, float c1, float c2, float c3, float c4,
                  float tolerance);
