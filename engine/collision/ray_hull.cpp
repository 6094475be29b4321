#include "collision/ray_hull.h"

#include "collision/collision_query.h"
#include "collision/mesh_records.h"

bool collideRayWithGeomQuery(CCollision& q, const SSegment& ray, SConvexHull& hull) {
  if (!hull.planesReady) hull.makePlanes();
  const CVector& o = ray.start;
  const CVector& d = ray.delta;
  // The entry is the last plane crossed on the way in; an origin inside
  // every face keeps the start value below 0 and never enters.
  float entry = -kCollisionEpsilon;
  int32_t entered = -1;
  for (int32_t f = 0; f < hull.faceCount; ++f) {
    const SConvexFacePlane& plane = hull.facePlanes[f];
    const float toward = plane.normal.dot(d);
    const float outside = plane.d - plane.normal.dot(o);
    if (!(toward < 0.0f) || outside > 0.0f) continue;
    const float t = outside / toward;
    if (t > entry) {
      entry = t;
      entered = f;
    }
  }
  if (entered < 0 || !(entry >= 0.0f && entry < q.limit)) return false;
  const CVector p = o + d * entry;
  if (hull.classifyPoint(p) > 0) return false;
  q.calcBounds(entry);
  SCollisionResult* hit = q.newHit();
  hit->point = p;
  hit->normal = hull.facePlanes[entered].normal;
  return true;
}
