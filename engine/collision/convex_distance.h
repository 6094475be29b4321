#pragma once

// CConvexDistance measures how deeply two convex shapes interpenetrate: a GJK
// intersection test on their Minkowski difference, then, when they
// intersect, the expanding polytope algorithm (EPA), which returns the
// penetration vector and a contact point on each shape. Shapes are reached
// only through their support operation, so any convex shape can take part.
//
// Fixed-size record with pooled faces: no heap. One record per caller;
// records are independent, so collision jobs on several workers may each use
// their own.

#include <cstdint>

#include "base/math/vector.h"

/// A convex shape as the solver sees it.
class IConvexSupport {
 public:
  /// The shape's farthest point along direction (need not be unit length).
  virtual void support(const CVector& direction, CVector& out) const = 0;

 protected:
  ~IConvexSupport() = default;
};

constexpr int32_t kConvexDistanceMaxPoints = 100;
constexpr int32_t kConvexDistanceMaxFaces = 100;

class CConvexDistance {
 public:
  CConvexDistance();

  /// True with the three outputs when A and B interpenetrate and the depth
  /// was found; false when they are separated, only touch, or the case is
  /// degenerate. On entry penetration holds the first search direction (the
  /// negated offset from A to B does well); on success it is the point of
  /// the Minkowski difference A - B nearest the origin on its boundary:
  /// moving B by it (or A by its negation) separates the shapes. The points
  /// are the matching points on A's and B's surfaces.
  bool solve(CVector& penetration, CVector& pointOnA, CVector& pointOnB, const IConvexSupport& a,
             const IConvexSupport& b);

  // Statistics of the last solve, for benchmarks.
  int32_t lastIterations = 0;     ///< GJK steps plus EPA expansions
  int32_t lastSupportPoints = 0;  ///< support points made
  /// The EPA stopped at its point cap or ran out of pooled faces (a closed
  /// polytope of F faces has F / 2 + 2 vertices, so the 100-face pool runs
  /// out near 52 points, before the 100-point cap).
  bool lastHitCap = false;

 private:
  struct SFace {
    int32_t vertex[3];
    float distanceSq;
    float det;
    float weight1;
    float weight2;
    CVector closest;
    int32_t edgeIndex[3];  ///< which edge of the neighbour meets each edge
    SFace* neighbour[3];
    bool alive;
    bool inQueue;  ///< still linked in the queue (recycled only once out)
    SFace* next;
  };
  struct SHorizonEdge {
    SFace* face;
    int32_t edge;
  };

  void resetFaces();
  void freeFace(SFace* f);
  bool addSupportPoint(const CVector& v, int32_t slot, const IConvexSupport& a, const IConvexSupport& b);
  void computeDeterminants();
  bool isValidSubset(uint32_t s) const;
  bool closestSubset(CVector& v);
  void subsetVector(uint32_t s, CVector& v) const;
  SFace* makeFace(int32_t a, int32_t b, int32_t c, float lower, float upper);
  void enqueue(SFace* f);
  SFace* popNearest();
  void silhouette(SFace* f, int32_t edge, const CVector& w, SHorizonEdge* horizon, int32_t* count);
  bool containsOrigin(int32_t a, int32_t b, int32_t c, int32_t d) const;
  int32_t newPoint(const CVector& dir, const IConvexSupport& a, const IConvexSupport& b);

  float m_det[16][4];
  float m_dot[4][4];
  CVector m_pA[kConvexDistanceMaxPoints];
  CVector m_pB[kConvexDistanceMaxPoints];
  CVector m_y[kConvexDistanceMaxPoints];
  float m_normSq[4];
  float m_maxNormSq;
  uint32_t m_bits;
  uint32_t m_last;
  uint32_t m_lastBit;
  uint32_t m_allBits;
  float m_tolerance[6];
  SFace* m_queue;
  SFace* m_free;
  SFace m_faces[kConvexDistanceMaxFaces];
  int32_t m_faceCount;
  int32_t m_pointCount;
};
