// Path refinement: portals between corridor polygons, a funnel over them in
// x/z (and through the polygons' height bands for swimmers), smoothing of the
// first stretch away from walls, and the side widths recomputed near parts
// that scripts changed.

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "ai/nav_mesh.h"

namespace {

constexpr float kResampleStep = 2.0f;
constexpr int32_t kSmoothIterations = 10;
constexpr int32_t kResampleCount = 20;
// Most samples of one side in a width rebuild: two per foot up to sides of
// 4,096 feet, then spread wider. A longer side (or a length that is not
// finite) would otherwise ask for a count beyond any integer, or a rebuild
// that never ends.
constexpr int32_t kMaxSideSamples = 8193;

// Nearest point of segment a-b to p in x/z, y interpolated alike.
CVector nearestOnSegment(const CVector& a, const CVector& b, const CVector& p) {
  const float ex = b.x - a.x, ez = b.z - a.z;
  const float ee = ex * ex + ez * ez;
  if (ee < 0.00001f) return (a + b) * 0.5f;
  const float t = ((p.x - a.x) * ex + (p.z - a.z) * ez) / ee;
  if (t >= 1.0f) return b;
  if (t <= 0.0f) return a;
  return a + (b - a) * t;
}

// Crossing of p0-p1 with q0-q1 in x/z, both within [0, 1]; the point lies on q.
// Segments on one line meet along the stretch they share, and the point is
// the middle of it: a string that runs along a side between two corridor
// polygons, from one end of it to the other, does pass that portal.
bool crossSegments(const CVector& p0, const CVector& p1, const CVector& q0, const CVector& q1, CVector& out) {
  const float rx = p1.x - p0.x, rz = p1.z - p0.z, sx = q1.x - q0.x, sz = q1.z - q0.z;
  const float denom = rx * sz - rz * sx;
  if (denom == 0.0f) {
    const float ss = sx * sx + sz * sz;
    const float ox = p0.x - q0.x, oz = p0.z - q0.z;
    if (ss == 0.0f || ox * sz - oz * sx != 0.0f) return false;  // apart, side by side
    float u0 = (ox * sx + oz * sz) / ss;
    float u1 = ((p1.x - q0.x) * sx + (p1.z - q0.z) * sz) / ss;
    if (u0 > u1) std::swap(u0, u1);
    u0 = std::fmax(u0, 0.0f);
    u1 = std::fmin(u1, 1.0f);
    if (u0 > u1) return false;
    out = q0 + (q1 - q0) * ((u0 + u1) * 0.5f);
    return true;
  }
  const float qx = q0.x - p0.x, qz = q0.z - p0.z;
  const float t = (qx * sz - qz * sx) / denom;
  const float u = (qx * rz - qz * rx) / denom;
  if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return false;
  out = q0 + (q1 - q0) * u;
  return true;
}

// Slab test in x/z, then the height range at the entry and exit parameters.
bool segmentMeetsBox(const CVector& a, const CVector& b, const CVector& lo, const CVector& hi) {
  float t0 = 0.0f, t1 = 1.0f;
  const float start[2] = {a.x, a.z}, dir[2] = {b.x - a.x, b.z - a.z};
  const float mn[2] = {lo.x, lo.z}, mx[2] = {hi.x, hi.z};
  for (int k = 0; k < 2; ++k) {
    if (dir[k] == 0.0f) {
      if (start[k] < mn[k] || start[k] > mx[k]) return false;
      continue;
    }
    float ta = (mn[k] - start[k]) / dir[k], tb = (mx[k] - start[k]) / dir[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::fmax(t0, ta);
    t1 = std::fmin(t1, tb);
    if (t0 > t1) return false;
  }
  const float y0 = a.y + (b.y - a.y) * t0, y1 = a.y + (b.y - a.y) * t1;
  return std::fmax(y0, y1) >= lo.y && std::fmin(y0, y1) <= hi.y;
}

float planeHeight(const CVector& n, float d, float x, float z) { return (d - n.x * x - n.z * z) / n.y; }

// One portal of the funnel: its two ends after the clearance shrink.
void portalEnds(const SNavPath& path, int32_t i, CVector& a, CVector& b) {
  if (i == path.corridorCount - 1) {
    a = b = path.snappedGoal;
  } else {
    a = path.portals[i][0];
    b = path.portals[i][1];
  }
  const float c = path.clearance;
  if (c != 0.0f) {
    const float len = a.distanceTo(b);
    if (len >= 2.0f * c) {
      const CVector dir = (b - a) * (1.0f / len);
      a += dir * c;
      b -= dir * c;
    } else {
      a = b = (a + b) * 0.5f;
    }
  }
}

struct SFunnelCorner {
  CVector point;
  int32_t portal;
};

// The x/z funnel. Corners go to out (the snapped start first, the snapped
// goal last unless the length or point limit stopped it).
void runFunnel(const SNavPath& path, float maxLength, std::vector<SFunnelCorner>& out) {
  out.clear();
  out.push_back({path.snappedStart, -1});
  CVector apex = path.snappedStart;
  float length = 0.0f;
  bool open = false;
  CVector L, R;
  int32_t lPortal = 0, rPortal = 0;
  auto cross = [&](const CVector& u, const CVector& v) {
    return (u.x - apex.x) * (v.z - apex.z) - (v.x - apex.x) * (u.z - apex.z);
  };
  int32_t i = 0;
  while (i < path.corridorCount) {
    if (int32_t(out.size()) >= kNavPathMax) return;
    CVector a, b;
    portalEnds(path, i, a, b);
    // A portal with the apex as one end is passed already: it is a side of
    // the next polygon, so the apex lies on that convex polygon and every
    // line from it into the polygon stays inside. This is the normal case at
    // a bend, where the corner is one end of a portal and the next portal
    // round the same vertex shares it. Opened on such a portal, the funnel
    // would have a side on the apex whose cross products are all 0: that side
    // would never narrow, and a later bend the other way would place no
    // corner. So the funnel opens on the portal after it, keeping nothing of
    // the portals before, which that polygon already answers for.
    if (a == apex || b == apex) {
      open = false;
      ++i;
      continue;
    }
    if (cross(a, b) > 0.0f) std::swap(a, b);
    if (!open) {
      L = a, R = b, lPortal = rPortal = i, open = true;
      ++i;
      continue;
    }
    const float cb1 = cross(L, b), cb2 = cross(R, b);
    bool corner = false;
    CVector cornerPoint;
    int32_t cornerPortal = 0;
    if (cross(L, a) < 0.0f) {
      if (cross(R, a) > 0.0f) {
        L = a, lPortal = i;
      } else {
        corner = true, cornerPoint = R, cornerPortal = rPortal;
      }
    }
    if (!corner && cb2 > 0.0f) {
      if (cb1 >= 0.0f) {
        corner = true, cornerPoint = L, cornerPortal = lPortal;
      } else {
        R = b, rPortal = i;
      }
    }
    if (!corner) {
      ++i;
      continue;
    }
    out.push_back({cornerPoint, cornerPortal});
    length += cornerPoint.distanceTo(apex);
    apex = cornerPoint;
    open = false;
    i = cornerPortal + 1;
    if (length > maxLength) return;
  }
  if (int32_t(out.size()) < kNavPathMax) out.push_back({path.snappedGoal, path.corridorCount - 1});
}

}  // namespace

bool CNavMesh::computePortals(SNavPath& path) {
  for (int32_t k = 0; k + 1 < path.corridorCount; ++k) {
    const SNavPoly* p = path.corridor[k];
    int32_t side = -1;
    for (int32_t i = 0; i < p->vertexCount && side < 0; ++i)
      if (p->neighbours[i] == path.corridor[k + 1]) side = i;
    if (side < 0) return false;
    path.portals[k][0] = corner(*p, side);
    path.portals[k][1] = corner(*p, side + 1);
  }
  return true;
}

bool CNavMesh::pullStringFlat(SNavPath& path) {
  std::vector<SFunnelCorner> corners;
  runFunnel(path, path.maxPathLength, corners);
  path.pointCount = int32_t(corners.size());
  for (size_t k = 0; k < corners.size(); ++k) path.points[k] = corners[k].point;
  return true;
}

bool CNavMesh::pullStringVolume(SNavPath& path) {
  std::vector<SFunnelCorner> corners;
  runFunnel(path, FLT_MAX, corners);
  const int32_t n = path.corridorCount;  // portal points 0 to n-1, the last is the goal
  // Portal points: corners where the funnel placed them, else where the line
  // between the neighbouring corners crosses the portal.
  std::vector<CVector> point(size_t(n) + 1);
  std::vector<bool> isCorner(size_t(n) + 1, false), fixed(size_t(n) + 1, false);
  point[0] = path.snappedStart;  // index 0 is the start; portal i is index i + 1
  isCorner[0] = fixed[0] = true;
  int32_t lastPortal = -1;
  for (size_t k = 1; k < corners.size(); ++k) {
    const int32_t slot = corners[k].portal + 1;
    point[size_t(slot)] = corners[k].point;
    isCorner[size_t(slot)] = true;
    lastPortal = corners[k].portal;
  }
  const int32_t count = lastPortal + 2;  // points walked: the start and portals up to the last corner
  int32_t prev = 0;
  for (int32_t s = 1; s < count; ++s) {
    if (isCorner[size_t(s)]) {
      prev = s;
      continue;
    }
    int32_t next = s + 1;
    while (!isCorner[size_t(next)]) ++next;
    CVector a, b;
    portalEnds(path, s - 1, a, b);
    if (a == b) {
      point[size_t(s)] = a;
    } else if (!crossSegments(point[size_t(prev)], point[size_t(next)], a, b, point[size_t(s)])) {
      return false;
    }
  }
  // Heights: walk from each apex, keeping the bottom and top slopes of the
  // band cone; where the cone closes, the bounding point becomes fixed.
  const float c = path.clearance;
  std::vector<float> height(size_t(count), 0.0f);
  height[0] = path.snappedStart.y;
  int32_t apex = 0;
  while (apex < count - 1) {
    float d = 0.0f;
    float keptBottom = 0, keptTop = 0;
    int32_t bottomAt = -1, topAt = -1;
    float bottomBound = 0, topBound = 0;
    int32_t newApex = -1;
    for (int32_t s = apex + 1; s < count && newApex < 0; ++s) {
      d += std::sqrt(distanceSquaredXZ(point[size_t(s)], point[size_t(s - 1)]));
      float lo, hi;
      if (s == count - 1 && lastPortal == n - 1) {
        lo = hi = path.snappedGoal.y;
      } else {
        const SNavPoly* p = path.corridor[s - 1];
        const SNavPoly* q = path.corridor[s];
        const float x = point[size_t(s)].x, z = point[size_t(s)].z;
        lo = std::fmax(planeHeight(p->bottomNormal, p->bottomConstant, x, z),
                       planeHeight(q->bottomNormal, q->bottomConstant, x, z));
        hi = std::fmin(planeHeight(p->topNormal, p->topConstant, x, z),
                       planeHeight(q->topNormal, q->topConstant, x, z));
      }
      if (hi < lo) return false;
      if (hi - lo >= 2.0f * c) {
        lo += c, hi -= c;
      } else {
        lo = hi = (lo + hi) * 0.5f;
      }
      const float apexHeight = height[size_t(apex)];
      const float sb = d == 0.0f ? -FLT_MAX : (lo - apexHeight) / d;
      const float st = d == 0.0f ? FLT_MAX : (hi - apexHeight) / d;
      if (bottomAt < 0) {
        keptBottom = sb, keptTop = st, bottomAt = topAt = s, bottomBound = lo, topBound = hi;
      } else {
        if (sb > keptBottom) {
          if (sb >= keptTop) {
            newApex = topAt, height[size_t(topAt)] = topBound;
          } else {
            keptBottom = sb, bottomAt = s, bottomBound = lo;
          }
        }
        if (newApex < 0 && st < keptTop) {
          if (st <= keptBottom) {
            newApex = bottomAt, height[size_t(bottomAt)] = bottomBound;
          } else {
            keptTop = st, topAt = s, topBound = hi;
          }
        }
      }
      if (newApex < 0 && s == count - 1) newApex = s, height[size_t(s)] = lo;
    }
    if (newApex < 0) return false;
    fixed[size_t(newApex)] = true;
    apex = newApex;
  }
  // Heights of the points between fixed ones, by x/z distance.
  for (int32_t s = 1; s < count; ++s) {
    if (fixed[size_t(s)]) continue;
    int32_t from = s - 1;
    while (!fixed[size_t(from)]) --from;
    int32_t to = s + 1;
    while (to < count && !fixed[size_t(to)]) ++to;
    if (to >= count) return false;
    float before = 0.0f, after = 0.0f;
    for (int32_t k = from + 1; k <= s; ++k) before += std::sqrt(distanceSquaredXZ(point[size_t(k)], point[size_t(k - 1)]));
    for (int32_t k = s + 1; k <= to; ++k) after += std::sqrt(distanceSquaredXZ(point[size_t(k)], point[size_t(k - 1)]));
    const float total = before + after;
    const float h0 = height[size_t(from)], h1 = height[size_t(to)];
    height[size_t(s)] = total == 0.0f ? (h0 + h1) * 0.5f : h0 + (h1 - h0) * (before / total);
  }
  path.pointCount = 0;
  for (int32_t s = 0; s < count && path.pointCount < kNavPathMax; ++s) {
    if (!isCorner[size_t(s)] && !fixed[size_t(s)]) continue;
    CVector p = point[size_t(s)];
    p.y = height[size_t(s)];
    path.points[path.pointCount++] = p;
  }
  return true;
}

bool CNavMesh::buildPath(SNavPath& path) {
  if (!computePortals(path)) return false;
  if (!(path.query.volumeMode ? pullStringVolume(path) : pullStringFlat(path))) return false;
  if (path.clearance == 0.0f) {
    if (path.start != path.snappedStart) {
      const int32_t keep = path.pointCount < kNavPathMax ? path.pointCount : kNavPathMax - 1;
      for (int32_t k = keep; k > 0; --k) path.points[k] = path.points[k - 1];
      path.points[0] = path.start;
      path.pointCount = keep + 1;
    }
    if (path.goal != path.snappedGoal && path.pointCount < kNavPathMax) path.points[path.pointCount++] = path.goal;
    return true;
  }
  // Resample the first stretch.
  std::vector<CVector> list;
  CVector boxMin(FLT_MAX, FLT_MAX, FLT_MAX), boxMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  auto addSample = [&](const CVector& s) {
    list.push_back(s);
    boxMin = CVector(std::fmin(boxMin.x, s.x), std::fmin(boxMin.y, s.y), std::fmin(boxMin.z, s.z));
    boxMax = CVector(std::fmax(boxMax.x, s.x), std::fmax(boxMax.y, s.y), std::fmax(boxMax.z, s.z));
  };
  addSample(path.points[0]);
  float carry = 0.0f;  // distance already walked towards the next sample
  int32_t segment = 0;
  bool ended = true;
  for (; segment + 1 < path.pointCount; ++segment) {
    const CVector a = path.points[segment], b = path.points[segment + 1];
    const float len = a.distanceTo(b);
    float at = kResampleStep - carry;
    while (at <= len && int32_t(list.size()) < kResampleCount) {
      addSample(a + (b - a) * (at / len));
      at += kResampleStep;
    }
    if (int32_t(list.size()) >= kResampleCount) {
      ended = false;
      break;
    }
    carry = len - (at - kResampleStep);
  }
  if (ended && path.pointCount > 1 && list.back() != path.points[path.pointCount - 1])
    addSample(path.points[path.pointCount - 1]);
  const int32_t sampleCount = int32_t(list.size());
  if (!ended)
    for (int32_t k = segment + 1; k < path.pointCount && int32_t(list.size()) < kNavPathMax; ++k)
      list.push_back(path.points[k]);
  const float c = path.clearance;
  SNavWallQuery walls;
  const float grow = float(kSmoothIterations) * 0.3f + c;
  walls.boxMin = boxMin - CVector(grow, grow, grow);
  walls.boxMax = boxMax + CVector(grow, grow, grow);
  walls.terrainMask = path.query.terrainMask;
  findWallsInBox(walls);
  const int32_t total = int32_t(list.size());
  // Each wall's x/z box grown by the clearance: a point outside it has no
  // point of that wall within the clearance, so the nearest-wall search of
  // the point passes it by and finds what a search of every wall finds.
  // The growth is a little more than c, so that no rounding of the distance
  // can keep a wall the box left out.
  const float reach = std::fabs(c) + 1e-3f;
  m_wallBoxes.clear();
  for (const SNavWallHit& w : walls.results) {
    const float slack = (std::fabs(w.sideStart.x) + std::fabs(w.sideStart.z)) * 1e-6f + reach;
    const float x0 = std::fmin(w.sideStart.x, w.sideEnd.x), x1 = std::fmax(w.sideStart.x, w.sideEnd.x);
    const float z0 = std::fmin(w.sideStart.z, w.sideEnd.z), z1 = std::fmax(w.sideStart.z, w.sideEnd.z);
    m_wallBoxes.push_back({x0 - slack, x1 + slack, z0 - slack, z1 + slack});
  }
  auto nearestWall = [&](const CVector& point, CVector& out, float& outDistanceSquared) {
    float best = FLT_MAX;
    bool found = false;
    for (size_t k = 0; k < walls.results.size(); ++k) {
      const SWallBox& box = m_wallBoxes[k];
      if (point.x < box.minX || point.x > box.maxX || point.z < box.minZ || point.z > box.maxZ) continue;
      const SNavWallHit& w = walls.results[k];
      const CVector np = nearestOnSegment(w.sideStart, w.sideEnd, point);
      const float d = distanceSquaredXZ(np, point);
      if (d <= c * c && d <= best) best = d, out = np, found = true;
    }
    if (found) outDistanceSquared = best;
    return found;
  };
  for (int32_t it = 0; it < kSmoothIterations; ++it) {
    for (int32_t k = 1; k + 1 < sampleCount; ++k) {
      const CVector offset = (list[size_t(k - 1)] + list[size_t(k + 1)]) * 0.5f - list[size_t(k)];
      const float l2 = offset.lengthSquared();
      list[size_t(k)] += l2 <= 0.01f ? offset : offset * (0.1f / std::sqrt(l2));
    }
    for (int32_t k = 1; k + 1 < total; ++k) {
      CVector wall;
      float d;
      if (!nearestWall(list[size_t(k)], wall, d) || !(d > 0.0f)) continue;
      const float s = 0.2f / std::sqrt(d);
      list[size_t(k)].x += (list[size_t(k)].x - wall.x) * s;
      list[size_t(k)].z += (list[size_t(k)].z - wall.z) * s;
    }
  }
  path.pointCount = 0;
  if (path.start != path.snappedStart) path.points[path.pointCount++] = path.start;
  for (const CVector& p : list) {
    if (path.pointCount >= kNavPathMax) break;
    path.points[path.pointCount++] = p;
  }
  if (path.goal != path.snappedGoal && path.pointCount < kNavPathMax) path.points[path.pointCount++] = path.goal;
  return true;
}

bool CNavMesh::isWall(const SNavPoly& p, int32_t side, uint32_t mask) const {
  const SNavPoly* nb = p.neighbours[side];
  if (!nb) return true;
  const SNavPart& part = m_parts[size_t(nb->part)];
  return !part.enabled || !(part.currentMask & mask);
}

void CNavMesh::findNearestWall(SNavWallQuery& q) {
  q.results.clear();
  const float r = q.radius > 0.0f ? q.radius : 0.0f;
  if (q.radius < FLT_MAX && gatherPolys(q.point.x - r, q.point.x + r, q.point.z - r, q.point.z + r, m_boxPolys)) {
    for (int32_t i : m_boxPolys) nearestWallOfPoly(m_polys[size_t(i)], q);
    return;
  }
  for (const SNavPoly& p : m_polys) nearestWallOfPoly(p, q);
}

// One polygon's part of the nearest-wall query: the first of equal distances
// stays, so polygons must come in index order.
void CNavMesh::nearestWallOfPoly(const SNavPoly& p, SNavWallQuery& q) const {
  const float r = q.radius;
  const SNavPart& part = m_parts[size_t(p.part)];
  if (!part.enabled || !(part.currentMask & q.terrainMask)) return;
  if (q.point.x < p.bounds[0] - r || q.point.x > p.bounds[1] + r || q.point.z < p.bounds[2] - r ||
      q.point.z > p.bounds[3] + r || q.point.y < p.bounds[4] - 4.0f || q.point.y > p.bounds[5] + 4.0f)
    return;
  for (int32_t i = 0; i < p.vertexCount; ++i) {
    if (!isWall(p, i, q.terrainMask)) continue;
    const CVector a = corner(p, i), b = corner(p, i + 1);
    const CVector np = nearestOnSegment(a, b, q.point);
    const float d = distanceSquaredXZ(np, q.point);
    if (d > r * r) continue;
    if (q.results.empty()) q.results.push_back({a, b, np, d});
    else if (d < q.results[0].distanceSquared) q.results[0] = {a, b, np, d};
  }
}

void CNavMesh::findWallsInBox(SNavWallQuery& q) {
  q.results.clear();
  const bool boxed = m_polyBoxes.size() == m_polys.size();
  const bool gathered = gatherPolys(q.boxMin.x, q.boxMax.x, q.boxMin.z, q.boxMax.z, m_boxPolys);
  const size_t count = gathered ? m_boxPolys.size() : m_polys.size();
  for (size_t n = 0; n < count; ++n) {
    const size_t k = gathered ? size_t(m_boxPolys[n]) : n;
    const float* bounds = boxed ? m_polyBoxes[k].bounds : m_polys[k].bounds;
    if (bounds[1] < q.boxMin.x || bounds[0] > q.boxMax.x || bounds[3] < q.boxMin.z || bounds[2] > q.boxMax.z ||
        bounds[5] + 4.0f < q.boxMin.y || bounds[4] - 4.0f > q.boxMax.y)
      continue;
    const SNavPoly& p = m_polys[k];
    const SNavPart& part = m_parts[size_t(p.part)];
    if (!part.enabled || !(part.currentMask & q.terrainMask)) continue;
    for (int32_t i = 0; i < p.vertexCount; ++i) {
      if (!isWall(p, i, q.terrainMask)) continue;
      const CVector a = corner(p, i), b = corner(p, i + 1);
      if (segmentMeetsBox(a, b, q.boxMin, q.boxMax)) q.results.push_back({a, b, CVector(0, 0, 0), 0.0f});
    }
  }
}

bool CNavMesh::nearestWallPoint(const std::vector<SNavWallHit>& walls, const CVector& point, float radius,
                                CVector& out, float& outDistanceSquared) {
  float best = FLT_MAX;
  bool found = false;
  for (const SNavWallHit& w : walls) {
    const CVector np = nearestOnSegment(w.sideStart, w.sideEnd, point);
    const float d = distanceSquaredXZ(np, point);
    if (d <= radius * radius && d <= best) best = d, out = np, found = true;
  }
  if (found) outDistanceSquared = best;
  return found;
}

void CNavMesh::computeEdgeClearances(const CVector& a, const CVector& b, SNavEdge& edge) {
  const float twice = a.distanceTo(b) * 2.0f;
  // Written so that NaN, like an infinite length, takes the bound.
  int32_t n = twice < float(kMaxSideSamples - 1) ? int32_t(std::ceil(twice)) + 1 : kMaxSideSamples;
  if (n % 2 == 0) ++n;
  constexpr float r = 10.0f;
  // Only polygons near the side can hold a wall within the radius of one of
  // its samples; gather them once, in index order, for all masks and samples.
  m_wallCandidates.clear();
  const float lo[3] = {std::fmin(a.x, b.x) - r, std::fmin(a.y, b.y) - 4.0f, std::fmin(a.z, b.z) - r};
  const float hi[3] = {std::fmax(a.x, b.x) + r, std::fmax(a.y, b.y) + 4.0f, std::fmax(a.z, b.z) + r};
  auto consider = [&](const SNavPoly& p) {
    if (p.bounds[1] >= lo[0] && p.bounds[0] <= hi[0] && p.bounds[3] >= lo[2] && p.bounds[2] <= hi[2] &&
        p.bounds[5] >= lo[1] && p.bounds[4] <= hi[1])
      m_wallCandidates.push_back(&p);
  };
  if (gatherPolys(lo[0], hi[0], lo[2], hi[2], m_boxPolys)) {
    for (int32_t i : m_boxPolys) consider(m_polys[size_t(i)]);
  } else {
    for (const SNavPoly& p : m_polys) consider(p);
  }
  // Their sides that are walls for some mask, each with the masks it is a
  // wall for: a sample measures each side once for all seven masks instead
  // of once per mask (the nearest-wall query's tests, mask by mask).
  struct SWallSide {
    const float* bounds;
    CVector start, end;
    uint8_t masks;  // bit m - 1 for mask m
  };
  static thread_local std::vector<SWallSide> walls;
  walls.clear();
  for (const SNavPoly* p : m_wallCandidates) {
    const SNavPart& part = m_parts[size_t(p->part)];
    if (!part.enabled) continue;
    for (int32_t i = 0; i < p->vertexCount; ++i) {
      uint8_t masks = 0;
      for (uint32_t m = 1; m <= 7; ++m)
        if ((part.currentMask & m) && isWall(*p, i, m)) masks |= uint8_t(1u << (m - 1));
      if (masks != 0) walls.push_back({p->bounds, corner(*p, i), corner(*p, i + 1), masks});
    }
  }
  float largest[7] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  for (int32_t k = 0; k < n && !walls.empty(); ++k) {
    const CVector point = a + (b - a) * (float(k) / float(n - 1));
    float nearest[7];
    bool found[7] = {};
    for (const SWallSide& w : walls) {
      const float* bounds = w.bounds;
      if (point.x < bounds[0] - r || point.x > bounds[1] + r || point.z < bounds[2] - r ||
          point.z > bounds[3] + r || point.y < bounds[4] - 4.0f || point.y > bounds[5] + 4.0f)
        continue;
      const float d = distanceSquaredXZ(nearestOnSegment(w.start, w.end, point), point);
      if (d > r * r) continue;
      for (int32_t m = 0; m < 7; ++m) {
        if (!(w.masks & (1u << m))) continue;
        if (!found[m] || d < nearest[m]) nearest[m] = d, found[m] = true;
      }
    }
    for (int32_t m = 0; m < 7; ++m)
      if (found[m]) largest[m] = std::fmax(largest[m], nearest[m]);
  }
  for (int32_t m = 0; m < 7; ++m) edge.current[m] = largest[m] < 0.0f ? 0.0f : std::sqrt(largest[m]);
}

void CNavMesh::rebuildChangedParts() {
  // Each polygon near any changed part once: a polygon near several (or a
  // part changed twice) would otherwise have its sides measured again for
  // each, and a side's widths depend on the parts alone.
  std::vector<uint8_t> seen(m_polys.size(), 0);
  std::vector<int32_t> near;
  for (int32_t c = 0; c < m_changedCount; ++c) {
    const CVector lo = m_changed[c]->boundsMin - CVector(10, 10, 10);
    const CVector hi = m_changed[c]->boundsMax + CVector(10, 10, 10);
    // Its own list: the side measuring below gathers polygons too.
    near.clear();
    const bool gathered = gatherPolys(lo.x, hi.x, lo.z, hi.z, near);
    const size_t count = gathered ? near.size() : m_polys.size();
    for (size_t n = 0; n < count; ++n) {
      const size_t pi = gathered ? size_t(near[n]) : n;
      SNavPoly& p = m_polys[pi];
      if (seen[pi] || p.bounds[1] < lo.x || p.bounds[0] > hi.x || p.bounds[3] < lo.z || p.bounds[2] > hi.z ||
          p.bounds[5] < lo.y || p.bounds[4] > hi.y)
        continue;
      seen[pi] = 1;
      for (int32_t i = 0; i < p.vertexCount; ++i) {
        const SNavPoly* nb = p.neighbours[i];
        if (!nb || nb < &p) continue;
        computeEdgeClearances(corner(p, i), corner(p, i + 1), m_edges[size_t(p.sideRecords[i])]);
      }
    }
  }
  m_changedCount = 0;
  m_dirty = false;
}
