// GJK with Johnson's sub-algorithm (determinants cached per subset of the
// four simplex slots), then EPA over a pool of faces queued by their squared
// distance to the origin. Faces that leave the polytope go back to the free
// list once they are out of the queue; the face the result comes from is
// kept until a newer one is taken.

#include "collision/convex_distance.h"

#include <cfloat>
#include <cmath>

#include "collision_records/collision_geometry.h"

namespace {

// Serves several tests of different scale: equal support points, relative progress between steps,
// and triangles too thin to use.
constexpr float kEps = kCollisionEpsilon;

}  // namespace

CConvexDistance::CConvexDistance() {
  m_tolerance[0] = 0.000001f;
  m_tolerance[1] = 1e-12f;
  m_tolerance[2] = 1e-10f;
  m_tolerance[3] = 1e-20f;
  // Entry 4 ends the first phase when the squared distance is tiny compared with the largest
  // squared vertex length in the simplex.
  m_tolerance[4] = 0.000011920929f;
  m_tolerance[5] = 0.000011920929f;
  m_bits = m_last = m_lastBit = m_allBits = 0;
  m_maxNormSq = 0.0f;
  m_pointCount = 0;
  resetFaces();
}

void CConvexDistance::resetFaces() {
  m_queue = nullptr;
  m_free = nullptr;
  // Runs backwards so that the free list hands out face 0 first.
  for (int32_t i = kConvexDistanceMaxFaces - 1; i >= 0; --i) {
    m_faces[i].alive = false;
    m_faces[i].inQueue = false;
    m_faces[i].next = m_free;
    m_free = &m_faces[i];
  }
  m_faceCount = 0;
}

// The queue and the free list share the next link, so a face that is still queued must not be
// freed: that would cut the queue and lead it into the free list.
void CConvexDistance::freeFace(SFace* f) {
  f->alive = false;
  f->inQueue = false;
  f->next = m_free;
  m_free = f;
  --m_faceCount;
}

// Adds the point of A - B that lies furthest along dir, by taking A's support along dir and B's
// against it. There is no bounds check here, so the caller must make sure that a slot is left.
int32_t CConvexDistance::newPoint(const CVector& dir, const IConvexSupport& a, const IConvexSupport& b) {
  const int32_t i = m_pointCount++;
  a.support(dir, m_pA[i]);
  b.support(-dir, m_pB[i]);
  m_y[i] = m_pA[i] - m_pB[i];
  return i;
}

// Looks for the point of A - B furthest against v, that is, towards the origin. False means the
// new point repeats a kept vertex within kEps on each axis, so the simplex cannot improve; the
// slot is then left unwritten.
bool CConvexDistance::addSupportPoint(const CVector& v, int32_t slot, const IConvexSupport& a,
                                      const IConvexSupport& b) {
  CVector p, q;
  a.support(-v, p);
  b.support(v, q);
  const CVector y = p - q;
  for (int32_t i = 0; i < 4; ++i) {
    // Slots outside m_bits may hold vertices dropped in earlier steps and must not count as
    // repeats.
    if (!(m_bits & (1u << i))) continue;
    if (std::fabs(y.x - m_y[i].x) <= kEps && std::fabs(y.y - m_y[i].y) <= kEps &&
        std::fabs(y.z - m_y[i].z) <= kEps) {
      return false;
    }
  }
  m_pA[slot] = p;
  m_pB[slot] = q;
  m_y[slot] = y;
  m_normSq[slot] = y.lengthSquared();
  return true;
}

// Updates the subsets that contain the new vertex. Those made of older vertices keep their values
// from earlier steps, which is why a vertex has to stay in its slot while it is in use. At this
// point m_bits does not yet include the new vertex.
void CConvexDistance::computeDeterminants() {
  const uint32_t last = m_last;
  for (uint32_t i = 0; i < 4; ++i) {
    if (m_bits & (1u << i)) m_dot[i][last] = m_dot[last][i] = m_y[i].dot(m_y[last]);
  }
  m_dot[last][last] = m_y[last].dot(m_y[last]);
  m_det[m_lastBit][last] = 1.0f;
  for (uint32_t j = 0, sj = 1; j < 4; ++j, sj <<= 1) {
    if (!(m_bits & sj)) continue;
    const uint32_t s2 = sj | m_lastBit;
    // Weights for a pair. With y[j] = -1 and y[last] = 3 on one axis they are 9 + 3 = 12 and 1 + 3
    // = 4, so the closest point is (12 * -1 + 4 * 3) / 16 = 0, the origin.
    m_det[s2][j] = m_dot[last][last] - m_dot[last][j];
    m_det[s2][last] = m_dot[j][j] - m_dot[j][last];
    // k stays below j, so each triple is worked out once, after both of its pairs with the new
    // vertex are ready.
    for (uint32_t k = 0, sk = 1; k < j; ++k, sk <<= 1) {
      if (!(m_bits & sk)) continue;
      const uint32_t s3 = sk | s2;
      m_det[s3][k] = m_det[s2][j] * (m_dot[j][j] - m_dot[j][k]) + m_det[s2][last] * (m_dot[last][j] - m_dot[last][k]);
      m_det[s3][j] = m_det[sk | m_lastBit][k] * (m_dot[k][k] - m_dot[k][j]) +
                     m_det[sk | m_lastBit][last] * (m_dot[last][k] - m_dot[last][j]);
      // The pair of k and j does not contain the new vertex, so its weights come from the cache.
      m_det[s3][last] = m_det[sk | sj][k] * (m_dot[k][k] - m_dot[k][last]) +
                        m_det[sk | sj][j] * (m_dot[j][k] - m_dot[j][last]);
    }
  }
  // Each weight is built from the three vertices that remain without it: mask 14 leaves out slot
  // 0, 13 slot 1, 11 slot 2 and 7 slot 3.
  if (m_allBits == 15) {
    m_det[15][0] = m_det[14][1] * (m_dot[1][1] - m_dot[1][0]) + m_det[14][2] * (m_dot[2][1] - m_dot[2][0]) +
                   m_det[14][3] * (m_dot[3][1] - m_dot[3][0]);
    m_det[15][1] = m_det[13][0] * (m_dot[0][0] - m_dot[0][1]) + m_det[13][2] * (m_dot[2][0] - m_dot[2][1]) +
                   m_det[13][3] * (m_dot[3][0] - m_dot[3][1]);
    m_det[15][2] = m_det[11][0] * (m_dot[0][0] - m_dot[0][2]) + m_det[11][1] * (m_dot[1][0] - m_dot[1][2]) +
                   m_det[11][3] * (m_dot[3][0] - m_dot[3][2]);
    m_det[15][3] = m_det[7][0] * (m_dot[0][0] - m_dot[0][3]) + m_det[7][1] * (m_dot[1][0] - m_dot[1][3]) +
                   m_det[7][2] * (m_dot[2][0] - m_dot[2][3]);
  }
}

// A subset holds the closest point when its own weights are all positive and no other current
// vertex would get a positive weight by joining it. Slots outside m_allBits are skipped, as their
// determinants are stale.
bool CConvexDistance::isValidSubset(uint32_t s) const {
  for (uint32_t i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (!(m_allBits & bit)) continue;
    if (s & bit) {
      if (m_det[s][i] <= 0.0f) return false;
    } else if (m_det[s | bit][i] > 0.0f) {
      return false;
    }
  }
  return true;
}

void CConvexDistance::subsetVector(uint32_t s, CVector& v) const {
  float sum = 0.0f;
  v.clear();
  for (uint32_t i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (!(s & bit)) continue;
    sum += m_det[s][i];
    v += m_y[i] * m_det[s][i];
  }
  // The sum cannot be zero for a subset that passed isValidSubset, because each weight in it is
  // positive.
  v *= 1.0f / sum;
}

bool CConvexDistance::closestSubset(CVector& v) {
  computeDeterminants();
  // Counting down and skipping values with foreign bits visits the non-empty subsets of m_bits:
  // for 5 it tries 5, 4 and 1. The new vertex is added to each, since progress has to involve it.
  for (uint32_t s = m_bits; s != 0; --s) {
    if ((s & m_bits) != s) continue;
    if (isValidSubset(s | m_lastBit)) {
      m_bits = s | m_lastBit;
      subsetVector(m_bits, v);
      return true;
    }
  }
  if (isValidSubset(m_lastBit)) {
    m_bits = m_lastBit;
    v = m_y[m_last];
    return true;
  }
  // Rounding can leave no subset that passes, and solve then gives up.
  return false;
}

// Builds a triangle and the point of its plane closest to the origin. Null means an empty pool or
// a triangle too thin to use. Callers tell the two apart by looking at m_free.
CConvexDistance::SFace* CConvexDistance::makeFace(int32_t a, int32_t b, int32_t c, float lower, float upper) {
  if (m_free == nullptr) return nullptr;
  const CVector e1 = m_y[b] - m_y[a];
  const CVector e2 = m_y[c] - m_y[a];
  const CVector n = e1.crossProduct(e2);
  if (n.length() <= kEps) return nullptr;
  const float e11 = e1.dot(e1), e22 = e2.dot(e2), e12 = e1.dot(e2);
  const float det = e11 * e22 - e12 * e12;
  if (det <= kEps) return nullptr;
  SFace* f = m_free;
  m_free = f->next;
  ++m_faceCount;
  f->vertex[0] = a, f->vertex[1] = b, f->vertex[2] = c;
  const float a1 = -m_y[a].dot(e1);
  const float a2 = -m_y[a].dot(e2);
  // The weights are left multiplied by det. For a = (-1, -1, 1) with edges (4, 0, 0) and (0, 4,
  // 0), det is 256 and both weights are 64, so closest is a + (1, 1, 0) = (0, 0, 1).
  f->weight1 = e22 * a1 - e12 * a2;
  f->weight2 = e11 * a2 - e12 * a1;
  f->det = det;
  f->closest = m_y[a] + (e1 * f->weight1 + e2 * f->weight2) * (1.0f / det);
  f->distanceSq = f->closest.lengthSquared();
  f->alive = true;
  f->inQueue = false;
  f->next = nullptr;
  for (int32_t i = 0; i < 3; ++i) f->neighbour[i] = nullptr, f->edgeIndex[i] = 0;
  // A face is queued when its closest point lies inside the triangle and its distance is within
  // the bounds. Any other face stays alive unqueued, because the silhouette walk still has to
  // cross it.
  if (f->weight1 >= 0.0f && f->weight2 >= 0.0f && f->weight1 + f->weight2 <= det && f->distanceSq >= lower &&
      f->distanceSq <= upper) {
    enqueue(f);
  }
  return f;
}

// Keeps the queue in ascending distance. Faces at equal distance go behind those already there.
void CConvexDistance::enqueue(SFace* f) {
  SFace** at = &m_queue;
  while (*at != nullptr && (*at)->distanceSq <= f->distanceSq) at = &(*at)->next;
  f->next = *at;
  *at = f;
  f->inQueue = true;
}

// The queue must not be empty, as its head is read without a check.
CConvexDistance::SFace* CConvexDistance::popNearest() {
  SFace* f = m_queue;
  m_queue = f->next;
  f->next = nullptr;
  f->inQueue = false;
  return f;
}

// Walks outwards over the faces that w can see, entering f through the given edge. Visible faces
// die; at the first face that w cannot see, the shared edge is recorded as part of the horizon.
void CConvexDistance::silhouette(SFace* f, int32_t edge, const CVector& w, SHorizonEdge* horizon, int32_t* count) {
  if (f == nullptr || !f->alive) return;
  if (f->closest.dot(w) < f->distanceSq) {
    if (*count < kConvexDistanceMaxFaces) horizon[(*count)++] = {f, edge};
    return;
  }
  // Marked before the recursion, so that a face reached again by another way is not walked twice.
  f->alive = false;
  const int32_t e1 = (edge + 1) % 3;
  const int32_t e2 = (edge + 2) % 3;
  // The neighbours are read before the face can go back to the pool. A face still in the queue is
  // not freed here but by solve, when it is popped.
  SFace* n1 = f->neighbour[e1];
  const int32_t i1 = f->edgeIndex[e1];
  SFace* n2 = f->neighbour[e2];
  const int32_t i2 = f->edgeIndex[e2];
  if (!f->inQueue) freeFace(f);
  // Visiting the two other edges in winding order yields the horizon as a consecutive ring, which
  // the joining in solve depends on.
  silhouette(n1, i1, w, horizon, count);
  silhouette(n2, i2, w, horizon, count);
}

// The origin must be on the same side of each face as the remaining vertex, the fourth entry of
// each row. A product of zero passes, so an origin on a face counts as inside.
bool CConvexDistance::containsOrigin(int32_t a, int32_t b, int32_t c, int32_t d) const {
  const int32_t faces[4][4] = {{a, b, c, d}, {a, b, d, c}, {a, c, d, b}, {b, c, d, a}};
  for (const auto& f : faces) {
    const CVector n = (m_y[f[1]] - m_y[f[0]]).crossProduct(m_y[f[2]] - m_y[f[0]]);
    const float origin = -n.dot(m_y[f[0]]);
    const float opposite = n.dot(m_y[f[3]] - m_y[f[0]]);
    if (origin * opposite < 0.0f) return false;
  }
  return true;
}


// Takes the starting direction in penetration and returns the penetration vector there. On false,
// all three outputs are as the caller left them, since they are written at the very end.
bool CConvexDistance::solve(CVector& penetration, CVector& pointOnA, CVector& pointOnB, const IConvexSupport& a,
                            const IConvexSupport& b) {
  lastIterations = 0;
  lastSupportPoints = 0;
  lastHitCap = false;
  CVector v = penetration;
  m_bits = 0;
  m_allBits = 0;
  m_maxNormSq = 0.0f;
  float distSq = FLT_MAX;
  for (;;) {
    ++lastIterations;
    uint32_t slot = 0;
    while (m_bits & (1u << slot)) ++slot;
    m_last = slot;
    m_lastBit = 1u << slot;
    if (!addSupportPoint(v, static_cast<int32_t>(slot), a, b)) return false;
    ++lastSupportPoints;
    // The new vertex has the least product with v of all points of A - B. If even that is
    // positive, the origin is outside and the shapes are apart.
    if (v.dot(m_y[slot]) > 0.0f) return false;  // a separating direction
    m_allBits = m_bits | m_lastBit;
    if (!closestSubset(v)) return false;
    m_maxNormSq = 0.0f;
    for (uint32_t i = 0; i < 4; ++i)
      if ((m_bits & (1u << i)) && m_normSq[i] > m_maxNormSq) m_maxNormSq = m_normSq[i];
    const float previous = distSq;
    distSq = v.lengthSquared();
    // Written as a negation so that a NaN also ends the search. The first step passes because
    // previous starts at FLT_MAX.
    if (!(previous - distSq > kEps * previous)) return false;
    // Four vertices enclose the origin; with fewer, v is practically at the origin already.
    // Leaving at four also guarantees a free slot at the top of the loop.
    if (m_bits == 15 || distSq <= m_tolerance[4] * m_maxNormSq) break;
  }

  // The simplex's points into slots 0 onward.
  int32_t n = 0;
  // n never runs ahead of i, so copying down in place overwrites no vertex that is still needed.
  for (int32_t i = 0; i < 4; ++i) {
    if (!(m_bits & (1u << i))) continue;
    m_pA[n] = m_pA[i];
    m_pB[n] = m_pB[i];
    m_y[n] = m_y[i];
    ++n;
  }
  m_pointCount = n;
  // A single vertex at the origin means the shapes just touch, with no volume to expand.
  if (n < 2) return false;
  int32_t t[4] = {0, 1, 2, 3};
  if (n == 2) {
    const CVector d = m_y[1] - m_y[0];
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // The axis on which d is smallest is furthest from parallel to it, so the cross product stays
    // well away from zero: (0.1, 2, 3) picks x.
    const CVector axis = ax <= ay && ax <= az ? CVector(1, 0, 0) : (ay <= az ? CVector(0, 1, 0) : CVector(0, 0, 1));
    CVector e1 = d.crossProduct(axis);
    normalizeRobust(e1);
    CVector dn = d;
    normalizeRobust(dn);
    const CVector e1p = dn.crossProduct(e1);
    constexpr float kCos120 = -0.5f;
    constexpr float kSin120 = 0.8660254f;
    // Three points 120 degrees apart around the segment make two tetrahedra, one for each end of
    // it. The one that holds the origin is the start.
    const int32_t w1 = newPoint(e1, a, b);
    const int32_t w2 = newPoint(e1 * kCos120 + e1p * kSin120, a, b);
    const int32_t w3 = newPoint(e1 * kCos120 - e1p * kSin120, a, b);
    lastSupportPoints += 3;
    if (containsOrigin(0, w1, w2, w3)) {
      t[0] = 0, t[1] = w1, t[2] = w2, t[3] = w3;
    } else if (containsOrigin(1, w1, w2, w3)) {
      t[0] = 1, t[1] = w1, t[2] = w2, t[3] = w3;
    } else {
      return false;
    }
  } else if (n == 3) {
    const CVector normal = (m_y[1] - m_y[0]).crossProduct(m_y[2] - m_y[0]);
    // The origin lies close to the triangle, so the fourth point may be needed on either side of
    // it. Both are fetched and tested.
    const int32_t up = newPoint(normal, a, b);
    const int32_t down = newPoint(-normal, a, b);
    lastSupportPoints += 2;
    if (containsOrigin(0, 1, 2, up)) {
      t[3] = up;
    } else if (containsOrigin(0, 1, 2, down)) {
      t[3] = down;
    } else {
      return false;
    }
  }

  resetFaces();
  float upper = FLT_MAX;
  // The windings are chosen so that two faces sharing an edge run along it in opposite directions,
  // which the joins below and later new faces rely on.
  SFace* f0 = makeFace(t[0], t[1], t[2], 0.0f, upper);
  SFace* f1 = makeFace(t[0], t[3], t[1], 0.0f, upper);
  SFace* f2 = makeFace(t[0], t[2], t[3], 0.0f, upper);
  SFace* f3 = makeFace(t[1], t[3], t[2], 0.0f, upper);
  if (!f0 || !f1 || !f2 || !f3) return false;
  // A face through the origin has no direction to expand in, and its zero length would later be a
  // divisor.
  if (f0->distanceSq == 0.0f || f1->distanceSq == 0.0f || f2->distanceSq == 0.0f || f3->distanceSq == 0.0f) {
    return false;
  }
  if (m_queue == nullptr) return false;
  auto join = [](SFace* p, int32_t pe, SFace* q, int32_t qe) {
    p->neighbour[pe] = q;
    p->edgeIndex[pe] = qe;
    q->neighbour[qe] = p;
    q->edgeIndex[qe] = pe;
  };
  // Edge i runs from vertex i to the next one. Edge 0 of f0 goes from t[0] to t[1], and edge 2 of
  // f1 goes from t[1] back to t[0].
  join(f0, 0, f1, 2);
  join(f0, 1, f3, 2);
  join(f0, 2, f2, 0);
  join(f1, 0, f2, 2);
  join(f1, 1, f3, 0);
  join(f2, 1, f3, 1);

  SFace* last = nullptr;
  SHorizonEdge horizon[kConvexDistanceMaxFaces];
  SFace* made[kConvexDistanceMaxFaces];
  while (m_queue != nullptr) {
    SFace* f = popNearest();
    // Killed by a silhouette walk while still queued. Now that it is out of the queue it can go
    // back to the pool.
    if (!f->alive) {
      if (f != last) freeFace(f);
      continue;
    }
    // The previous result face is released here, once a newer one replaces it, and not earlier: a
    // break further down would still read it.
    if (last != nullptr && !last->alive && !last->inQueue) freeFace(last);
    last = f;
    ++lastIterations;
    if (m_pointCount >= kConvexDistanceMaxPoints) {
      // Running out of points is not a failure: the loop ends with the nearest face so far, and
      // the flag tells the caller that the result was cut short.
      lastHitCap = true;
      break;
    }
    const int32_t wi = newPoint(f->closest, a, b);
    ++lastSupportPoints;
    const CVector& w = m_y[wi];
    const float vv = f->closest.lengthSquared();
    const float vw = f->closest.dot(w);
    // The squared distance of the support plane through w, an upper limit for the squared depth.
    // With closest = (0, 0, 2) and w = (1, 0, 3) it is 6 * 6 / 4 = 9, a plane at distance 3.
    const float bound = vw * vw / vv;
    if (bound < upper) upper = bound;
    if (m_tolerance[5] * vv >= upper) break;
    // The support point is one of the face's own corners, so the face already lies on the boundary
    // and cannot be pushed out.
    if (w == m_y[f->vertex[0]] || w == m_y[f->vertex[1]] || w == m_y[f->vertex[2]]) break;
    // Killed before the walk, so that the silhouette cannot come back through the face it started
    // from.
    f->alive = false;
    int32_t count = 0;
    for (int32_t i = 0; i < 3; ++i) silhouette(f->neighbour[i], f->edgeIndex[i], w, horizon, &count);
    if (count == 0) return false;
    bool ok = true;
    for (int32_t k = 0; k < count; ++k) {
      SFace* g = horizon[k].face;
      const int32_t j = horizon[k].edge;
      // The horizon edge is taken in reverse, so the new face runs against its neighbour g as in
      // the first tetrahedron. The lower bound keeps faces nearer than the one just replaced out
      // of the queue.
      made[k] = makeFace(g->vertex[(j + 1) % 3], g->vertex[j], wi, f->distanceSq, upper);
      if (made[k] == nullptr) {
        if (m_free == nullptr) lastHitCap = true;
        ok = false;
        break;
      }
      join(made[k], 0, g, j);
    }
    if (!ok) break;
    // The new faces close a ring around w: each one's second edge meets the
    // next one's third.
    for (int32_t k = 0; k < count && ok; ++k) {
      SFace* cur = made[k];
      SFace* nxt = made[(k + 1) % count];
      // A mismatch means the horizon is not a single closed ring. The expansion then stops, and
      // the result comes from the last face taken.
      if (cur->vertex[1] != nxt->vertex[0]) ok = false;
      else join(cur, 1, nxt, 2);
    }
    if (!ok) break;
    // Faces beyond the upper limit cannot improve the result.
    if (m_queue == nullptr || m_queue->distanceSq > upper) break;
  }
  if (last == nullptr) return false;
  const int32_t ia = last->vertex[0], ib = last->vertex[1], ic = last->vertex[2];
  const float inv = 1.0f / last->det;
  penetration = last->closest;
  // The same weights are applied to the corners on A and on B, so pointOnA - pointOnB equals
  // penetration up to rounding.
  pointOnA = m_pA[ia] + ((m_pA[ib] - m_pA[ia]) * last->weight1 + (m_pA[ic] - m_pA[ia]) * last->weight2) * inv;
  pointOnB = m_pB[ia] + ((m_pB[ib] - m_pB[ia]) * last->weight1 + (m_pB[ic] - m_pB[ia]) * last->weight2) * inv;
  return true;
}
