/*
 * Keeps curves as cubic polynomials a t^3 + b t^2 + c t + d, one per axis, and converts Hermite,
 * Bezier, quadratic and linear input into those coefficients. Converting back to Bezier control
 * values gives bounds, since a Bezier curve stays within the hull of its control points. Arc
 * length, the parameter at a length and the closest point all come from halving the control points
 * recursively with splitHalf. The spline weights and the easing function at the end stand apart
 * from the curve classes.
 */
#include "base/math/cubic_curve.h"

#include <cmath>

#include "base/math/angles.h"

namespace {

constexpr float kOneThird = 0.3333333432674408f;
constexpr float kTwoThirds = 0.6666666865348816f;

// Solves for the cubic with values p0 and p1 and slopes m0 and m1 at t = 0 and 1. The slopes sit
// between the two values in the argument list. With values 0 and 1 and both slopes 1, a and b
// cancel and the result is plain t.
void hermite(CCubic& out, float p0, float m0, float m1, float p1) {
  out.a = 2.0f * p0 + m0 + m1 - 2.0f * p1;
  out.b = 3.0f * p1 - 3.0f * p0 - 2.0f * m0 - m1;
  out.c = m0;
  out.d = p0;
}

// Expands the Bernstein form into powers of t: control values 0, 1, 2, 3 give a = b = 0 and c = 3,
// that is 3t.
void bezier(CCubic& out, float p0, float p1, float p2, float p3) {
  out.a = 3.0f * p1 - p0 - 3.0f * p2 + p3;
  out.b = 3.0f * p0 - 6.0f * p1 + 3.0f * p2;
  out.c = 3.0f * p1 - 3.0f * p0;
  out.d = p0;
}

void linear(CCubic& out, float p0, float p1) {
  out.a = 0.0f;
  out.b = 0.0f;
  out.c = p1 - p0;
  out.d = p0;
}

// The inverse of bezier(): 3t gives back 0, 1, 2, 3. The last value is the polynomial at t = 1.
void bezierValues(const CCubic& k, float v[4]) {
  v[0] = k.d;
  v[1] = k.d + k.c * kOneThird;
  v[2] = k.d + k.c * kTwoThirds + k.b * kOneThird;
  v[3] = k.a + k.b + k.c + k.d;
}

// de Casteljau at 0.5: left (p0, l1, l2, m), right (m, r1, r2, p3).
struct SBezierSplit {
  CVector l1, l2, m, r1, r2;
};

// Writes the repeated midpoints out as direct sums. For values 0, 2, 4, 2 this gives l1 = 1, l2 =
// 2, m = 2.5, r1 = 3, r2 = 3.
SBezierSplit splitHalf(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3) {
  SBezierSplit s;
  s.l1 = (p0 + p1) * 0.5f;
  s.l2 = (p0 + p1 * 2.0f + p2) * 0.25f;
  s.m = (p0 + p1 * 3.0f + p2 * 3.0f + p3) * 0.125f;
  s.r1 = (p1 + p2 * 2.0f + p3) * 0.25f;
  s.r2 = (p2 + p3) * 0.5f;
  return s;
}

// The arc length lies between these two: no curve is shorter than its chord, and a Bezier curve is
// no longer than its control polygon.
void chordAndPolygon(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                     float& chord, float& polygon) {
  chord = distance(p0, p3);
  polygon = distance(p0, p1) + distance(p1, p2) + distance(p2, p3);
}

CBoundingBox boxOf(const CVector& a, const CVector& b, const CVector& c, const CVector& d) {
  CBoundingBox box;
  box.setPoint(a);
  box.includePoint(b);
  box.includePoint(c);
  box.includePoint(d);
  return box;
}

// Brings a within pi of reference by one turn.
float nearAngle(float a, float reference) {
  // A single turn is enough only if a starts within three pi of reference. With reference 3.0, an
  // angle of -3.0 becomes about 3.283.
  if (a < reference - kMathPi) return a + kMathTwoPi;
  if (a > reference + kMathPi) return a - kMathTwoPi;
  return a;
}

}  // namespace

float CCubic::evaluate(float t) const {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return a * t3 + b * t2 + c * t + d;
}

float CCubic::slope(float t) const {
  const float t2 = t * t;
  return 3.0f * a * t2 + 2.0f * b * t + c;
}

void CCubic::setQuadratic(float f0, float f1, float f2) {
  a = 0.0f;
  // f1 is a control value that the curve generally does not reach: at t = 0.5 the result is (f0 +
  // 2 f1 + f2) / 4.
  b = f0 - 2.0f * f1 + f2;
  c = 2.0f * f1 - 2.0f * f0;
  d = f0;
}

void CCubic::getSubCurve(float t0, float t1, CCubic& out) const {
  const float delta = t1 - t0;
  // An empty or reversed interval collapses to the constant value at t0; the curve is not run
  // backwards.
  if (delta <= 0.0f) {
    const float p = evaluate(t0);
    hermite(out, p, 0.0f, 0.0f, p);
    return;
  }
  const float p0 = evaluate(t0);
  const float p1 = evaluate(t1);
  // The new parameter covers the interval in one unit, so slopes scale by its width: a slope of 4
  // over 0.25..0.75 becomes 2.
  const float m0 = slope(t0) * delta;
  const float m1 = slope(t1) * delta;
  hermite(out, p0, m0, m1, p1);
}

void CCubic::getBounds(float& min, float& max) const {
  float v[4];
  // Encloses the values on 0..1 but can be loose: control values 0, 1, 1, 0 give 0..1, although
  // the curve peaks at 0.75.
  bezierValues(*this, v);
  min = max = v[0];
  for (int i = 1; i < 4; ++i) {
    if (v[i] < min) min = v[i];
    if (v[i] > max) max = v[i];
  }
}

CVector CCubicCurve::evaluate(float t) const {
  return CVector(x.evaluate(t), y.evaluate(t), z.evaluate(t));
}

float CCubicCurve::evaluateScalar(int32_t axis, float t) const {
  return axis == 0 ? x.evaluate(t) : (axis == 1 ? y.evaluate(t) : z.evaluate(t));
}

// The derivative with respect to t, not normalised.
CVector CCubicCurve::getTangent(float t) const {
  return CVector(x.slope(t), y.slope(t), z.slope(t));
}

void CCubicCurve::setHermite(const CVector& p0, const CVector& t0, const CVector& t1,
                             const CVector& p1) {
  hermite(x, p0.x, t0.x, t1.x, p1.x);
  hermite(y, p0.y, t0.y, t1.y, p1.y);
  hermite(z, p0.z, t0.z, t1.z, p1.z);
}

void CCubicCurve::setBezier(const CVector& p0, const CVector& p1, const CVector& p2,
                            const CVector& p3) {
  bezier(x, p0.x, p1.x, p2.x, p3.x);
  bezier(y, p0.y, p1.y, p2.y, p3.y);
  bezier(z, p0.z, p1.z, p2.z, p3.z);
}

void CCubicCurve::setQuadratic(const CVector& p0, const CVector& p1, const CVector& p2) {
  x.setQuadratic(p0.x, p1.x, p2.x);
  y.setQuadratic(p0.y, p1.y, p2.y);
  z.setQuadratic(p0.z, p1.z, p2.z);
}

void CCubicCurve::setLinear(const CVector& p0, const CVector& p1) {
  linear(x, p0.x, p1.x);
  linear(y, p0.y, p1.y);
  linear(z, p0.z, p1.z);
}

void CCubicCurve::getBezierPoints(CVector& p0, CVector& p1, CVector& p2, CVector& p3) const {
  float vx[4], vy[4], vz[4];
  bezierValues(x, vx);
  bezierValues(y, vy);
  bezierValues(z, vz);
  p0.set(vx[0], vy[0], vz[0]);
  p1.set(vx[1], vy[1], vz[1]);
  p2.set(vx[2], vy[2], vz[2]);
  p3.set(vx[3], vy[3], vz[3]);
}

void CCubicCurve::getSubCurveBounds(float t0, float t1, CBoundingBox& box) const {
  CCubic sub;
  x.getSubCurve(t0, t1, sub);
  // Overwrites the box axis by axis, so its earlier contents do not matter.
  sub.getBounds(box.min.x, box.max.x);
  y.getSubCurve(t0, t1, sub);
  sub.getBounds(box.min.y, box.max.y);
  z.getSubCurve(t0, t1, sub);
  sub.getBounds(box.min.z, box.max.z);
}

float CCubicCurve::getLength(float tolerance) const {
  CVector p0, p1, p2, p3;
  getBezierPoints(p0, p1, p2, p3);
  return bezierArcLength(p0, p1, p2, p3, tolerance);
}

float bezierArcLength(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                      float tolerance) {
  float chord;
  float polygon;
  chordAndPolygon(p0, p1, p2, p3, chord, polygon);
  // Flat enough: take the mean of the lower and upper bound. tolerance must be positive, because a
  // straight piece with polygon equal to chord fails the strict test otherwise. It applies to each
  // piece undivided, so errors can add up over the pieces.
  if (polygon < chord + tolerance) return (chord + polygon) * 0.5f;
  const SBezierSplit s = splitHalf(p0, p1, p2, p3);
  return bezierArcLength(p0, s.l1, s.l2, s.m, tolerance) +
         bezierArcLength(s.m, s.r1, s.r2, p3, tolerance);
}

// out has two meanings. On true it is the parameter within this piece, 0..1 for a length that is
// not negative; on false the piece is too short and out is its whole length, which the caller
// subtracts before searching the next piece.
bool bezierParameterAtLength(const CVector& p0, const CVector& p1, const CVector& p2,
                             const CVector& p3, float length, float& out, float tolerance) {
  float chord;
  float polygon;
  chordAndPolygon(p0, p1, p2, p3, chord, polygon);
  if (polygon < chord + tolerance) {
    const float flat = (chord + polygon) * 0.5f;
    if (length > flat) {
      out = flat;
      return false;
    }
    // Treats the flat piece as run at constant speed; a piece of zero length answers 0 instead of
    // dividing by it.
    out = flat <= 0.0f ? 0.0f : length / flat;
    return true;
  }
  const SBezierSplit s = splitHalf(p0, p1, p2, p3);
  float u;
  if (bezierParameterAtLength(p0, s.l1, s.l2, s.m, length, u, tolerance)) {
    out = u * 0.5f;
    return true;
  }
  const float leftLength = u;
  // If 5 is wanted and the left half measures 3, the right half is searched for 2. A local answer
  // of 0.5 there maps to 0.75 here.
  if (bezierParameterAtLength(s.m, s.r1, s.r2, p3, length - leftLength, u, tolerance)) {
    out = u * 0.5f + 0.5f;
    return true;
  }
  out = leftLength + u;
  return false;
}

// p0..p3 must be the control points of curve over t0..t1. bestDistanceSquared goes in as the limit
// to beat and comes out as the best found; the result is -1 if nothing came closer, so parameters
// must not be negative.
float closestPointOnCurve(const CCubicCurve& curve, const CVector& point,
                          float& bestDistanceSquared, const CVector& p0, const CVector& p1,
                          const CVector& p2, const CVector& p3, float t0, float t1) {
  float result = -1.0f;
  const float tm = (t0 + t1) * 0.5f;
  const CVector q = curve.evaluate(tm);
  const float dq = (point - q).lengthSquared();
  if (dq < bestDistanceSquared) {
    bestDistanceSquared = dq;
    result = tm;
  }
  // Starting from 0..1, the interval falls below this width after 14 halvings, which bounds the
  // recursion.
  if (t1 - t0 < 1e-4f) return result;

  const SBezierSplit s = splitHalf(p0, p1, p2, p3);
  struct SHalf {
    CVector a, b, c, d;
    float t0, t1;
    CBoundingBox box;
    bool worth;
    float centreDistance;
  };
  // Both halves use the evaluated point q as their common end, in place of the split's own m.
  SHalf halves[2] = {{p0, s.l1, s.l2, q, t0, tm, {}, false, 0.0f},
                     {q, s.r1, s.r2, p3, tm, t1, {}, false, 0.0f}};
  for (SHalf& h : halves) {
    h.box = boxOf(h.a, h.b, h.c, h.d);
    // Halves whose box diagonal is 0.01 or less are not searched further.
    h.worth = (h.box.max - h.box.min).lengthSquared() > 1e-4f;
    CVector centre;
    h.box.getCenter(centre);
    h.centreDistance = (point - centre).lengthSquared();
  }
  // Nearer box first so that its result tightens best before the other is
  // tested; on a tie the right half goes first.
  const int first = halves[0].centreDistance < halves[1].centreDistance ? 0 : 1;
  for (int k = 0; k < 2; ++k) {
    const SHalf& h = halves[k == 0 ? first : 1 - first];
    // The box distance is a lower bound for its piece of curve, so a half that cannot beat the
    // best is skipped. The limit is shared by reference, so the second half is tested against what
    // the first one found.
    if (!h.worth || !(h.box.distanceSquaredTo(point) < bestDistanceSquared)) continue;
    const float r =
        closestPointOnCurve(curve, point, bestDistanceSquared, h.a, h.b, h.c, h.d, h.t0, h.t1);
    // A non-negative answer means the best distance has just improved, so the later one may
    // replace the earlier.
    if (r >= 0.0f) result = r;
  }
  return result;
}

// w[0..3] weight the four points and sum to 1; w[4..7] are their derivatives in t and sum to 0. At
// t = 0 only w[1] is non-zero and at t = 1 only w[2], so the curve passes through the middle two
// points. Tension 0 gives s = 0.5, tension 1 gives s = 0.
void CSplineWeights::setCardinal(float t, float tension) {
  const float s = (1.0f - tension) * 0.5f;
  const float t2 = t * t;
  const float t3 = t2 * t;
  w[0] = 2.0f * s * t2 - s * t3 - s * t;
  w[1] = (s - 3.0f) * t2 + (2.0f - s) * t3 + 1.0f;
  w[2] = (3.0f - 2.0f * s) * t2 + (s - 2.0f) * t3 + s * t;
  w[3] = s * t3 - s * t2;
  w[4] = 4.0f * s * t - 3.0f * s * t2 - s;
  w[5] = 3.0f * (2.0f - s) * t2 + 2.0f * (s - 3.0f) * t;
  w[6] = s + 2.0f * (3.0f - 2.0f * s) * t + 3.0f * (s - 2.0f) * t2;
  w[7] = 3.0f * s * t2 - 2.0f * s * t;
}

float CSplineWeights::blendAngles(float a0, float a1, float a2, float a3) const {
  const float b0 = nearAngle(a0, a1);
  const float b2 = nearAngle(a2, a1);
  // a3 is matched to the already shifted b2, not to a1, so the four angles form a continuous
  // chain. The blended result is not wrapped back into a range.
  const float b3 = nearAngle(a3, b2);
  return w[0] * b0 + w[1] * a1 + w[2] * b2 + w[3] * b3;
}

// Rises from 0 to 1 with zero slope at both ends. t is not clamped: past 1 the value falls again,
// reaching 0.5 at t = 1.5.
float easeInOut(float t) { return (std::sin(t * kMathPi - kMathHalfPi) + 1.0f) * 0.5f; }
