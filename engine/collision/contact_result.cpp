/*
 * Takes one hit at a time and appends it, merges it into a record, writes it over one, or drops
 * it. Validity checks and the duplicate search come first, and the first two distinct hits are
 * appended while there is room. Later hits are grouped with records of similar normal; a group of
 * three or more is flattened onto its mean plane, where the entries worth keeping are marked.
 * Whole records are written through store, which refuses an index outside the array.
 */
#include "collision/contact_result.h"

#include <cfloat>
#include <cmath>

#include "collision_records/collision_geometry.h"
#include "collision/collision_query.h"

namespace {

constexpr int32_t kNewHit = -1;  // record index of the entry for the new hit

struct SHitEntry {
  int32_t record;  // index into results, or kNewHit
  CVector point;
  CVector normal;
  float depth;
  // Filled in once the group has at least three entries; smaller groups are settled without it.
  CVector projected;
  bool keep;
};

struct SNewHit {
  CVector point;
  CVector normal;
  float depth;
  const STriangle* triangle;
  float intervalStart;
  float intervalEnd;
};

bool store(CCollision& q, int32_t index, const SNewHit& h) {
  if (index < 0 || index >= q.resultCapacity) return false;
  SCollisionResult& r = q.results[index];
  // Clearing comes first so that the values set below survive it.
  r.clear();
  r.identity() = q.current;
  if (h.triangle != nullptr) {
    r.triangle = *h.triangle;
    r.triangleExtra = 0;
    // Keeps the caller's pointer beside the copy, so it is valid just as long as the caller's
    // triangle is.
    r.triangleSource = h.triangle;
  } else {
    // Without a source triangle the stored one is zeroed, but its extraWord is carried across.
    const uint32_t extra = r.triangle.extraWord;
    r.triangle = STriangle{};
    r.triangle.extraWord = extra;
  }
  r.point = h.point;
  r.normal = h.normal;
  r.depth = h.depth;
  r.intervalStart = h.intervalStart;
  r.intervalEnd = h.intervalEnd;
  return true;
}

bool storeNext(CCollision& q, const SNewHit& h) {
  if (!store(q, q.resultCount, h)) return false;
  q.resultCount += 1;
  return true;
}

// The closest pair of records (first pair on ties).
void closestRecords(const CCollision& q, int32_t* a, int32_t* b) {
  float best = FLT_MAX;
  *a = 0;
  *b = 1;
  for (int32_t i = 0; i < q.resultCount; ++i)
    for (int32_t j = i + 1; j < q.resultCount; ++j) {
      const float d = (q.results[i].point - q.results[j].point).lengthSquared();
      if (d < best) {
        best = d;
        *a = i;
        *b = j;
      }
    }
}

}  // namespace

bool addContactResultV(CCollision& q, const CVector& p, const CVector& n, float depth, const STriangle* triangle,
                       float intervalStart, float intervalEnd, uint32_t word) {
  return addContactResult(q, p.x, p.y, p.z, n.x, n.y, n.z, depth, triangle, intervalStart, intervalEnd, word);
}

bool addContactResult(CCollision& q, float px, float py, float pz, float nx, float ny, float nz, float depth,
                      const STriangle* triangle, float intervalStart, float intervalEnd, uint32_t) {
  const SNewHit hit = {CVector(px, py, pz), CVector(nx, ny, nz), depth, triangle, intervalStart, intervalEnd};
  // Written as a negated comparison so that a NaN is rejected as well; the world limit test below
  // does the same.
  if (!(std::fabs(hit.normal.lengthSquared() - 1.0f) < 0.001f)) return false;
  constexpr float kWorldLimit = 99999.9f;
  if (!(std::fabs(px) <= kWorldLimit && std::fabs(py) <= kWorldLimit && std::fabs(pz) <= kWorldLimit)) return false;

  if (q.resultCount > q.resultCapacity) q.resultCount = q.resultCapacity;
  for (int32_t i = 0; i < q.resultCount; ++i) {
    SCollisionResult& r = q.results[i];
    // Same contact: points within 0.01 and normals within about 0.23 degrees. The record keeps its
    // own point, normal and triangle, and its depth can rise but not fall.
    if ((hit.point - r.point).lengthSquared() <= 0.0001f && hit.normal.dot(r.normal) >= 0.999992f) {
      if (depth > r.depth) r.depth = depth;
      return true;
    }
  }
  if (q.resultCount < 2 && q.resultCount < q.resultCapacity) return storeNext(q, hit);

  // The group of hits that share the new hit's surface direction.
  SHitEntry list[64];
  int32_t m = 0;
  CVector N = hit.normal;
  CVector P = hit.point;
  // Stopping at 63 leaves the last slot for the new hit, which therefore is always list[m - 1]. N
  // and P start from the new hit, so they sum over all m entries.
  for (int32_t i = 0; i < q.resultCount && m < 63; ++i) {
    const SCollisionResult& r = q.results[i];
    if (hit.normal.dot(r.normal) > 0.95f) {
      list[m++] = {i, r.point, r.normal, r.depth, CVector(0, 0, 0), false};
      N += r.normal;
      P += r.point;
    }
  }
  list[m++] = {kNewHit, hit.point, hit.normal, depth, CVector(0, 0, 0), false};
  normalizeRobust(N);
  P = P * (1.0f / static_cast<float>(m));

  if (m < 3) {
    if (q.resultCount < q.resultCapacity) return storeNext(q, hit);
    // Full array and one record facing the same way: the new hit takes its place if at least as
    // deep.
    if (m == 2) {
      if (depth >= list[0].depth) return store(q, list[0].record, hit);
      return false;
    }
    if (q.resultCount == 1) {
      if (depth > q.results[0].depth) return store(q, 0, hit);
      return false;
    }
    // No record shares the new direction. The shallower of the two closest records gives way,
    // whatever the new hit's depth; on equal depth it is b.
    int32_t a, b;
    closestRecords(q, &a, &b);
    const int32_t target = q.results[a].depth < q.results[b].depth ? a : b;
    return store(q, target, hit);
  }

  // A contact patch: keep the outermost points and the deepest.
  const float np = N.dot(P);
  // Moves each point along N onto the plane through the mean point P. With N = (0, 1, 0) and P at
  // height 1, a point at 1.2 moves down by 0.2.
  for (int32_t i = 0; i < m; ++i) list[i].projected = list[i].point + N * (np - N.dot(list[i].point));
  int32_t A = 0, B = 0;
  float far = -1.0f;
  for (int32_t i = 0; i < m; ++i) {
    const float d = (list[i].projected - P).lengthSquared();
    if (d > far) far = d, A = i;
    // The >= lets a later entry win ties, so the new hit, being last, counts as deepest when
    // depths are equal.
    if (list[i].depth >= list[B].depth) B = i;
  }
  int32_t D = -1;
  for (int32_t i = 0; i < m; ++i) {
    if (i == B) continue;
    if (D < 0 || list[i].depth >= list[D].depth) D = i;
  }
  list[A].keep = true;
  // The deepest entry earns a place by depth only when it leads the runner-up D by more than 0.01:
  // 0.05 against 0.03 does, 0.035 against 0.03 does not.
  if (D >= 0 && list[D].depth + 0.01f < list[B].depth) list[B].keep = true;
  const CVector u = P - list[A].projected;
  // A is the farthest entry, so here all projected points lie within 0.01 of P and have no
  // outline. The new hit then replaces the runner-up if it is deepest, and is dropped otherwise.
  if (u.lengthSquared() < 0.0001f) {
    if (list[B].record == kNewHit && D >= 0) return store(q, list[D].record, hit);
    return true;
  }
  int32_t F = -1;
  // Starting from P's own projection means F must lie past the mean point, on the side away from
  // A.
  float bestU = P.dot(u);
  for (int32_t i = 0; i < m; ++i) {
    const float d = list[i].projected.dot(u);
    if (d > bestU) bestU = d, F = i;
  }
  if (F >= 0) list[F].keep = true;
  // w lies in the patch plane, square to the line from A to F. Normalising it makes the 0.01 band
  // below a distance: G and H must stand farther than that from P on either side.
  CVector w = (list[A].projected - (F >= 0 ? list[F].projected : P)).crossProduct(N);
  normalizeFast(w);
  const float pw = P.dot(w);
  const float lo = pw - 0.01f;
  const float hi = pw + 0.01f;
  int32_t G = -1, H = -1;
  float gBest = hi, hBest = lo;
  for (int32_t i = 0; i < m; ++i) {
    const float d = list[i].projected.dot(w);
    if (d > gBest) gBest = d, G = i;
    if (d < hBest) hBest = d, H = i;
  }
  if (G >= 0) list[G].keep = true;
  if (H >= 0) list[H].keep = true;

  const SHitEntry& fresh = list[m - 1];
  if (!fresh.keep) return true;
  // An unmarked record is overwritten even when the array has room. At most five entries are
  // marked (A, B, F, G, H), so a group of six or more always has one to give up.
  for (int32_t i = 0; i < m - 1; ++i)
    if (!list[i].keep) return store(q, list[i].record, hit);
  if (q.resultCount < q.resultCapacity) return storeNext(q, hit);

  // Everything is an outermost point and the array is full: give up the
  // entry of the closest pair that adds least.
  int32_t X = 0, Y = 1;
  float best = FLT_MAX;
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = i + 1; j < m; ++j) {
      const float d = (list[i].projected - list[j].projected).lengthSquared();
      if (d < best) best = d, X = i, Y = j;
    }
  const float depthB = list[B].depth;
  int32_t replace;
  // A deepest entry over 0.1 and more than twice as deep as its partner is protected: with 0.3
  // against 0.1 the partner goes.
  if (X == B && depthB > 0.1f && 0.5f * depthB > list[Y].depth) {
    replace = Y;
  } else if (Y == B && depthB > 0.1f && list[X].depth < 0.5f * depthB) {
    replace = X;
  } else {
    // Squared distance to the nearest of P and the entries outside the pair. The smaller value
    // adds least to the outline, and a tie gives up Y, the later entry.
    auto spread = [&](int32_t self) {
      float d = (list[self].projected - P).lengthSquared();
      for (int32_t e = 0; e < m; ++e) {
        if (e == X || e == Y) continue;
        const float de = (list[self].projected - list[e].projected).lengthSquared();
        if (de < d) d = de;
      }
      return d;
    };
    replace = spread(Y) <= spread(X) ? Y : X;
  }
  if (list[replace].record == kNewHit) return true;
  return store(q, list[replace].record, hit);
}
