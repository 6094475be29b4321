// The narrow phase of the collision query: entry points that test a query
// against one triangle, a triangle list, a box, a sphere, a capsule and a
// tree, their dispatch by kind, and the tests whose rules belong to the query
// itself (segment and parabola against a triangle, static and moving meshes
// against a triangle, a segment against a capsule's round body).
//
// Every recording test takes its record from newHit (the identity block of
// `current` copied in first). Nearest-hit tests call calcBounds with their
// parameter before recording, which empties the results and shrinks `limit`
// and the bounds, so later candidates must be nearer.

#include <cfloat>
#include <cmath>

#include "collision/collision_query.h"
#include "collision/cylinder_queries.h"
#include "collision/sat_tests.h"

namespace {

// Barycentric inside test of a point in the triangle's plane, projected onto
// the plane of the two axes other than the normal's largest component.
// Borders count as inside; a degenerate projection never does.
bool pointInTriangle(const STriangle& t, const CVector& p) {
  // Dropping the axis where the normal is largest keeps the projected triangle as large as
  // possible and its determinant away from zero. On a tie y is dropped first, then z.
  const float ax = std::fabs(t.normalX);
  const float ay = std::fabs(t.normalY);
  const float az = std::fabs(t.normalZ);
  int32_t u = 1, v = 2;  // drop x
  if (ay >= ax && ay >= az) {
    u = 0, v = 2;
  } else if (az >= ax && az >= ay) {
    u = 0, v = 1;
  }
  // Indexing from x relies on x, y and z being consecutive floats in the vector.
  const float* a = &t.vertex0.x;
  const float* b = &t.vertex1.x;
  const float* c = &t.vertex2.x;
  const float* q = &p.x;
  const float e1u = b[u] - a[u], e1v = b[v] - a[v];
  const float e2u = c[u] - a[u], e2v = c[v] - a[v];
  const float wu = q[u] - a[u], wv = q[v] - a[v];
  // Cramer's rule for w = b1 * e1 + b2 * e2. Dividing by the signed determinant makes the test
  // independent of winding. For corners (0,0), (2,0), (0,2) and the point (1,1), det is 4 and b1 =
  // b2 = 0.5; the sum is exactly 1, so this border point is inside. The point (1.5,1) sums to 1.25
  // and is outside.
  const float det = e1u * e2v - e1v * e2u;
  if (det == 0.0f) return false;
  const float b1 = (wu * e2v - wv * e2u) / det;
  const float b2 = (e1u * wv - e1v * wu) / det;
  return b1 >= 0.0f && b2 >= 0.0f && b1 + b2 <= 1.0f;
}

// Stores a copy of the triangle together with the caller's address. The address is meaningful only
// while the caller's triangle lives, but its being non-null also tells mergeInstancedResults to
// convert the copy.
void copyTriangle(SCollisionResult* r, const STriangle& t) {
  r->triangle = t;
  r->triangleExtra = 0;
  r->triangleSource = &t;
}

SMeshTriangle meshTriangleOf(const STriangle& t) {
  SMeshTriangle m;
  static_cast<STriangle&>(m) = t;
  m.calcEdges();
  return m;
}

// Rejects when all three vertices lie on or beyond the same face of the box. With the box spanning
// x 0 to 1, vertices at x 1, 2 and 3 are rejected, while 0.9, 2 and 3 pass. Passing does not prove
// an overlap, so an exact test must follow.
bool boxRejects(const CBoundingBox& b, const STriangle& t) {
  const float* lo = &b.min.x;
  const float* hi = &b.max.x;
  const float* p0 = &t.vertex0.x;
  const float* p1 = &t.vertex1.x;
  const float* p2 = &t.vertex2.x;
  for (int32_t k = 0; k < 3; ++k) {
    if (p0[k] <= lo[k] && p1[k] <= lo[k] && p2[k] <= lo[k]) return true;
    if (p0[k] >= hi[k] && p1[k] >= hi[k] && p2[k] >= hi[k]) return true;
  }
  return false;
}

CVector centroidOf(const STriangle& t) { return (t.vertex0 + t.vertex1 + t.vertex2) * (1.0f / 3.0f); }

// Compared with squared distances: points closer than about 0.001 count as one contact.
constexpr float kSamePointSq = 1.0000001e-6f;

}  // namespace

bool CCollision::rejectsTriangle(const STriangle& t) const { return boxRejects(bounds, t); }

// ---------------------------------------------------------------- dispatch

bool CCollision::collideTriangle(const STriangle& t) {
  // The kinds without a rejectsTriangle call here either test the bounds themselves, as the moving
  // mesh does, or go straight to their own test. For the others the cheap box check runs first and
  // short-circuits the exact test.
  const SCollisionTestTable& tests = collisionTests();
  switch (kind) {
    case kQuerySegment: return collideSegmentTriangle(t);
    case kQuerySweptSphere: return tests.sweptSphereTriangle(*this, t);
    case kQueryParabola: return collideParabolaTriangle(t);
    case kQuerySweptCapsule: return !rejectsTriangle(t) && tests.sweptCapsuleTriangle(*this, t);
    case kQueryMesh: return !rejectsTriangle(t) && collideMeshTriangle(t);
    case kQueryMovingMesh: return collideMovingMeshTriangle(t);
    case kQueryBox: return !rejectsTriangle(t) && tests.boxTriangle(*this, t);
    case kQuerySphere: return !rejectsTriangle(t) && tests.sphereTriangle(*this, t);
    case kQueryCapsule: return !rejectsTriangle(t) && tests.capsuleTriangle(*this, t);
    case kQueryCylinder: return !rejectsTriangle(t) && tests.cylinderTriangle(*this, t);
    case kQueryConvex: return !rejectsTriangle(t) && tests.convexTriangle(*this, t);
    default: return false;
  }
}

bool CCollision::collideTriangleList(const STriangle* triangles, int32_t count) {
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    // Set before the test because newHit copies `current` into the record; set later, a hit would
    // carry the previous triangle's index.
    current.triangleIndex = i;
    const bool hit = collideTriangle(triangles[i]);
    any = any || hit;
    // Without firstHitOnly the whole list is visited, since a later triangle may still be nearer.
    if (hit && firstHitOnly) break;
  }
  return any;
}

bool CCollision::collideTriangleListSolid(const STriangle* triangles, int32_t count) {
  const SCollisionTestTable& tests = collisionTests();
  // The test is chosen once, outside the loop, for the five solid kinds; other kinds return false
  // with no triangle tested. Unlike collideTriangleList, this loop does not stop at firstHitOnly.
  bool (*test)(CCollision&, const STriangle&) = nullptr;
  switch (kind) {
    case kQueryBox: test = tests.boxTriangle; break;
    case kQuerySphere: test = tests.sphereTriangle; break;
    case kQueryCapsule: test = tests.capsuleTriangle; break;
    case kQueryCylinder: test = tests.cylinderTriangle; break;
    case kQueryConvex: test = tests.convexTriangle; break;
    default: return false;
  }
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    if (rejectsTriangle(triangles[i])) continue;
    current.triangleIndex = i;
    if (test(*this, triangles[i])) any = true;
  }
  return any;
}

bool CCollision::collideCorners(const CVector& a, const CVector& b, const CVector& c) {
  STriangle t;
  t.vertex0 = a;
  t.vertex1 = b;
  t.vertex2 = c;
  t.extraWord = 0;
  // The triangle tests read the stored normal, so it must be computed first. The order of a, b and
  // c sets which side is the front.
  t.calcNormal();
  return collideTriangle(t);
}

bool CCollision::collideBox(const CBoundingBox& box) {
  if (kind == kQuerySegment) {
    const SSegment& s = shape.segment;
    CVector normal;
    const float t = box.intersectSegment(s.start, s.delta, &normal);
    // Written as a negated conjunction so that a NaN parameter is rejected as well. An equal
    // parameter does not replace an earlier hit.
    if (!(t >= 0.0f && t <= 1.0f && t < limit)) return false;
    calcBounds(t);
    SCollisionResult* r = newHit();
    r->point = s.start + s.delta * limit;
    r->normal = normal;
    return true;
  }
  if (kind == kQuerySphere) {
    CVector nearest;
    box.clampPoint(nearest, shape.sphere.centre);
    const float d2 = (nearest - shape.sphere.centre).lengthSquared();
    // An overlap test that writes no record. The distance from the centre to the box is measured
    // as a fraction of the radius: with radius 2 and the nearest point 1 away, the hit counts if
    // 0.5 < limit. A centre inside the box gives 0.
    if (!(d2 <= shape.sphere.radiusSq)) return false;
    return std::sqrt(d2) / shape.sphere.radius < limit;
  }
  if (missesBox(box)) return false;
  CVector corners[8];
  for (int32_t k = 0; k < 8; ++k) box.getCorner(corners[k], k);
  bool any = false;
  // The remaining kinds see the box as 12 triangles, three indices apiece. The loop goes on after
  // a hit so that a nearer face can still win. triangleIndex is not changed here, so records keep
  // whatever the caller put in `current`.
  for (int32_t f = 0; f < 12; ++f) {
    const uint16_t* idx = &kBoxMeshIndices[3 * f];
    if (collideCorners(corners[idx[0]], corners[idx[1]], corners[idx[2]])) any = true;
  }
  return any;
}

bool CCollision::collideSphere(const CVector& centre, float radius) {
  const SCollisionTestTable& tests = collisionTests();
  switch (kind) {
    case kQuerySegment: {
      const SSegment& s = shape.segment;
      const CVector toCentre = centre - s.start;
      // Positive when the segment starts inside the sphere. That is a hit at parameter 0, and with
      // no surface point to take a normal from, the reversed direction is used.
      const float inside = radius * radius - toCentre.lengthSquared();
      if (inside > 0.0f) {
        calcBounds(0.0f);
        SCollisionResult* r = newHit();
        r->point = s.start;
        r->normal = -s.direction;
        return true;
      }
      const float p = toCentre.dot(s.direction);
      // A quarter of the usual discriminant, for a unit direction; negative means the line passes
      // the sphere by. Starting at the origin along x towards a sphere of radius 2 centred at x =
      // 5, inside = -21, p = 5 and e = 4, so the entry distance is 5 - 2 = 3. On a segment of
      // length 10 that becomes parameter 0.3.
      const float e = p * p + inside;
      if (p < 0.0f || e < 0.0f) return false;
      const float distance = p - std::sqrt(e);
      if (distance < 0.0f || !(distance < limit * s.length)) return false;
      calcBounds(distance / s.length);
      SCollisionResult* r = newHit();
      r->point = s.start + s.delta * limit;
      r->normal = r->point - centre;
      normalizeRobust(r->normal);
      return true;
    }
    case kQuerySphere: return tests.sphereSphere(*this, centre, radius);
    case kQuerySweptSphere: return tests.sweptSphereSphere(*this, shape.sphere, centre, radius);
    case kQuerySweptCapsule: {
      if (missesSphere(centre, radius)) return false;
      const SCapsule& c = shape.capsule;
      SSphere end;
      buildSphere(end, c.base, c.radius);
      // Both end spheres and the body between them are tested even after a hit, since any of the
      // three may give the nearest contact.
      bool hit = tests.sweptSphereSphere(*this, end, centre, radius);
      buildSphere(end, c.base + c.axis, c.radius);
      if (tests.sweptSphereSphere(*this, end, centre, radius)) hit = true;
      if (tests.sweptCapsuleSphere(*this, centre, radius)) hit = true;
      return hit;
    }
    default: return false;
  }
}

bool CCollision::collideCapsule(const CVector& from, const CVector& to, float radius) {
  CBoundingBox box;
  box.setPoint(from);
  box.includePoint(to);
  box.expand(radius);
  if (missesBox(box)) return false;
  SCapsule capsule;
  buildCapsule(capsule, from, to, radius);
  const SCollisionTestTable& tests = collisionTests();
  if (kind == kQuerySphere) return tests.sphereCapsule(*this, capsule);
  // The capsule is split into two end spheres and an open cylinder body, tested in turn so that a
  // nearer part can replace an earlier hit. Kinds handled neither by collideSphere nor by the
  // switch below end up false.
  bool hit = collideSphere(from, radius);
  if (collideSphere(to, radius)) hit = true;
  bool body = false;
  switch (kind) {
    case kQuerySegment: body = collideSegmentCapsuleBody(capsule); break;
    case kQuerySweptSphere: body = tests.sweptSphereCapsuleBody(*this, capsule); break;
    case kQuerySweptCapsule: body = tests.sweptCapsuleCapsuleBody(*this, capsule); break;
    default: break;
  }
  return hit || body;
}

bool CCollision::collideTree(ICollisionTree* tree) {
  if (tree == nullptr) return false;
  // Segments, swept spheres and parabolas have walks of their own; the other kinds visit the
  // leaves that meet their bounds, so those bounds must be current before the call.
  switch (kind) {
    case kQuerySegment: return tree->walkSegment(*this, shape.segment.start, shape.segment.delta, limit);
    case kQuerySweptSphere: return tree->walkSweptSphere(*this, shape.sphere.radius, motion);
    case kQueryParabola: return tree->walkQueryShape(*this);
    default: return tree->walkLeavesInBox(*this, bounds);
  }
}

// This and the collideGeom functions after it serve mesh and convex queries, and any other kind
// gets false. Convex against convex is narrower still: a mesh query gets false there too.
bool CCollision::collideGeomSphere(const CVector& centre, float radius) {
  if (kind == kQueryMesh) return collisionTests().meshSphere(*this, centre, radius);
  if (kind == kQueryConvex) return collisionTests().convexSphere(*this, centre, radius);
  return false;
}

bool CCollision::collideGeomPlane(const CVector& normal, float distance) {
  if (kind == kQueryMesh) return collisionTests().meshPlane(*this, normal, distance);
  if (kind == kQueryConvex) return collisionTests().convexPlane(*this, normal, distance);
  return false;
}

bool CCollision::collideGeomBox(const SBox& box) {
  if (kind == kQueryMesh) return collisionTests().meshBox(*this, box);
  if (kind == kQueryConvex) return collisionTests().convexBox(*this, box);
  return false;
}

bool CCollision::collideGeomCapsule(const SCapsule& capsule) {
  if (kind == kQueryMesh) return collisionTests().meshCapsule(*this, capsule);
  if (kind == kQueryConvex) return collisionTests().convexCapsule(*this, capsule);
  return false;
}

bool CCollision::collideGeomConvex(const SConvexHull& convex) {
  if (kind == kQueryConvex) return collisionTests().convexConvex(*this, convex);
  return false;
}

// ---------------------------------------------------------------- own tests

bool CCollision::collideSegmentTriangle(const STriangle& t) {
  const SSegment& s = shape.segment;
  const CVector n = t.normal();
  // Change in height above the plane per unit of parameter; zero or more means parallel to the
  // face or leaving it.
  const float dn = s.delta.dot(n);
  if (dn >= 0.0f) return false;  // only front faces
  const float num = n.dot(t.vertex0) - n.dot(s.start);
  if (num > 0.0f) return false;  // the start lies behind the plane
  // Checks param < limit without dividing; the comparison is turned round because dn is negative.
  // Starting 5 above the plane with delta -10 along the normal gives dn = -10 and num = -5: at
  // limit 1, -10 < -5 passes and param is 0.5. At limit 0.5 the sides are equal and the triangle
  // is refused, so the first of two tied triangles stays.
  if (!(limit * dn < num)) return false;
  const float param = num / dn;
  const CVector p = s.start + s.delta * param;
  if (!pointInTriangle(t, p)) return false;
  calcBounds(param);
  SCollisionResult* r = newHit();
  r->point = p;
  r->normal = n;
  copyTriangle(r, t);
  return true;
}

bool CCollision::collideParabolaTriangle(const STriangle& t) {
  const SParabola& pb = shape.parabola;
  const CVector n = t.normal();
  const float pn = n.dot(pb.position);
  const float vn = n.dot(pb.velocity);
  const float an = n.dot(pb.acceleration);
  const float d = n.dot(t.vertex0);
  float param;
  // With no acceleration along the normal the equation is linear and the quadratic formula would
  // divide by zero. The conditions are those of the segment test: approaching, starting in front,
  // and strictly within limit.
  if (an == 0.0f) {
    if (vn >= 0.0f || d - pn > 0.0f || !(d - pn > limit * vn)) return false;
    param = (d - pn) / vn;
  } else {
    // Solves (pn - d) + vn * t + an * t * t / 2 = 0 for the crossing times. With pn = 5, d = 0, vn
    // = 0 and an = -10, disc is 100 and root is 10, giving t1 = 1 and t2 = -1.
    const float disc = vn * vn - 2.0f * an * (pn - d);
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    // A crossing counts if it falls in range and moves against the normal. In exact arithmetic the
    // speed along n is -root at t1 and +root at t2, so t1 is the front-face crossing whatever the
    // sign of an; a path that just grazes the plane has speed 0 and is refused. A time equal to
    // limit is accepted, unlike in the linear case.
    auto accepts = [&](float time) {
      return time >= 0.0f && time <= limit && n.dot(pb.velocity + pb.acceleration * time) < 0.0f;
    };
    const float t1 = (-vn - root) / an;
    const float t2 = (root - vn) / an;
    if (accepts(t1)) {
      param = t1;
    } else if (accepts(t2)) {
      param = t2;
    } else {
      return false;
    }
  }
  const CVector p = pb.at(param);
  if (!pointInTriangle(t, p)) return false;
  calcBounds(param);
  SCollisionResult* r = newHit();
  r->point = p;
  r->normal = n;
  copyTriangle(r, t);
  return true;
}

bool CCollision::collideMeshTriangle(const STriangle& t) {
  const SMeshTriangle world = meshTriangleOf(t);
  const CVector* wv[3] = {&t.vertex0, &t.vertex1, &t.vertex2};
  bool wrote = false;
  for (int32_t i = 0; i < shape.mesh.triangleCount; ++i) {
    const SMeshTriangle& q = shape.mesh.triangles[i];
    // Overlap decides whether there is a hit; the distance below merely ranks overlapping pairs.
    // It is the smallest of the nine vertex-to-vertex distances.
    if (!testTrianglesOverlap(q, world)) continue;
    float best = FLT_MAX;
    for (int32_t a = 0; a < 3; ++a)
      for (int32_t b = 0; b < 3; ++b) {
        const float d2 = (q.vertex(a) - *wv[b]).lengthSquared();
        if (d2 < best) best = d2;
      }
    // limit holds a distance here, not a fraction of a path. With limit 2, a best of 4.00005
    // passes and 4.001 is skipped.
    if (best > limit * limit + 0.0001f) continue;
    // Nearer by more than the tolerance or within it: either way the bounds
    // update below empties the list, so the last pair visited at the
    // nearest distance is the one kept.
    calcBounds(std::sqrt(best));
    SCollisionResult* r = newHit();
    r->queryElement = i;
    // The record describes the tested triangle as a whole, by its centroid and face normal, and is
    // not an exact contact point.
    r->point = centroidOf(t);
    r->normal = t.normal();
    copyTriangle(r, t);
    wrote = true;
  }
  return wrote;
}

bool CCollision::collideMovingMeshTriangle(const STriangle& t) {
  if (rejectsTriangle(t)) return false;
  const SMeshTriangle world = meshTriangleOf(t);
  // Clearing the list can leave fewer records than at entry, so the count alone cannot show a hit;
  // newNearest covers that case in the return value.
  const int32_t countBefore = resultCount;
  bool newNearest = false;
  for (int32_t i = 0; i < shape.mesh.triangleCount; ++i) {
    const SMeshTriangle& q = shape.mesh.triangles[i];
    if (boxRejects(q.triangleBounds, t)) continue;
    SClipPolygon contacts;
    float tFirst = 0.0f, tLast = 0.0f;
    // Searches slightly past limit so that contacts tied with the current nearest are still found
    // and can join the list.
    const bool found = findMovingTriangles(q, world, motion, limit + 0.00001f, &tFirst, &tLast, &contacts);
    hitParameter = found ? tFirst : 0.0f;
    if (!found || contacts.vertexCount <= 0) continue;
    int32_t k = 0;
    auto addRecord = [&](int32_t c) {
      SCollisionResult* r = newHit();
      r->point = contacts.positions[c];
      r->normal = contacts.normals[c];
      r->queryElement = i;
      r->queryWord = static_cast<uint32_t>(contacts.vertexCount);
      r->triangle = t;
      r->triangleExtra = 0;
    };
    // A pair earlier by more than the tolerance replaces the list. With limit 0.5, a first contact
    // at 0.4 clears it, while one at 0.500005 adds to it. Contact 0 can be written without a
    // search because the list has just been emptied; the later ones are checked against it.
    if (hitParameter < limit - 0.00001f) {
      clearResults();
      limit = hitParameter;
      newNearest = true;
      addRecord(0);
      // A tied pair that finds the list full is skipped whole, so it does not improve existing
      // records either.
      k = 1;
    } else if (resultCount >= resultCapacity) {
      continue;
    }
    for (; k < contacts.vertexCount; ++k) {
      const CVector& p = contacts.positions[k];
      int32_t match = -1;
      for (int32_t m = 0; m < resultCount; ++m) {
        if ((results[m].point - p).lengthSquared() < kSamePointSq) {
          match = m;
          break;
        }
      }
      // A point not seen before takes a new slot while there is room. Both breaks end this pair's
      // contacts only; the next mesh triangle may still bring a nearer hit.
      if (match < 0) {
        if (resultCount >= resultCapacity) break;
        addRecord(k);
        if (resultCount >= resultCapacity) break;
        continue;
      }
      SCollisionResult& rec = results[match];
      const bool recOnCurrent = rec.triangleIndex == current.triangleIndex;
      // On a match the record's earlier pair competes with the current one. Its world triangle is
      // read from the record's own copy unless it is the triangle being tested now.
      const STriangle& recWorld = recOnCurrent ? t : rec.triangle;
      const SMeshTriangle& recQuery = shape.mesh.triangles[rec.queryElement >= 0 ? rec.queryElement : i];
      // Near a vertex of either triangle the point says nothing certain about a shared edge, so
      // such contacts go to the ranking below.
      bool farFromVertices = true;
      for (int32_t v = 0; v < 3 && farFromVertices; ++v) {
        if ((rec.point - world.vertex(v)).lengthSquared() <= kSamePointSq) farFromVertices = false;
        if ((rec.point - q.vertex(v)).lengthSquared() <= kSamePointSq) farFromVertices = false;
      }
      // A dot product above 0.999 means the two faces differ by less than about 2.6 degrees, that
      // is, they are nearly coplanar.
      if (recWorld.normal().dot(t.normal()) > 0.999f && !recOnCurrent && farFromVertices) {
        // The point lies on an edge the two world triangles share: the
        // contact belongs to neither face alone.
        const CVector* rv[3] = {&recWorld.vertex0, &recWorld.vertex1, &recWorld.vertex2};
        int32_t shared = 0;
        for (int32_t a = 0; a < 3; ++a)
          for (int32_t b = 0; b < 3; ++b)
            if (world.vertex(a) == *rv[b]) ++shared;
        // Two common vertices make a common edge. The record is marked invalid but keeps its slot
        // and still counts in resultCount, so readers have to check valid.
        if (shared >= 2) rec.valid = 0;
        continue;
      }
      // Keep the pairing whose triangles lie nearest along the motion.
      const CVector cRecWorld = centroidOf(recWorld);
      const CVector cRecQuery = centroidOf(recQuery);
      const CVector cWorld = centroidOf(t);
      const CVector cQuery = centroidOf(q);
      // Bit 0 of the index picks the new world triangle and bit 1 the new mesh triangle. With
      // centroids along the motion at 4 for the old world, 1 for the old mesh, 3 for the new world
      // and 2 for the new mesh, the ranks are 3, 2, 2 and 1, so index 3 wins and both sides are
      // replaced. On equal ranks the lower index stays, which favours the old pair.
      const float rank[4] = {motionDir.dot(cRecWorld - cRecQuery), motionDir.dot(cWorld - cRecQuery),
                             motionDir.dot(cRecWorld - cQuery), motionDir.dot(cWorld - cQuery)};
      int32_t win = 0;
      for (int32_t r = 1; r < 4; ++r)
        if (rank[r] < rank[win]) win = r;
      if (win == 1 || win == 3) {
        rec.triangle = t;
        rec.triangleExtra = 0;
        rec.triangleIndex = current.triangleIndex;
      }
      if (win == 2 || win == 3) rec.queryElement = i;
      // This normal belongs to the pair (t, q), so it is stored only when the record now names
      // exactly that pair.
      if (rec.triangleIndex == current.triangleIndex && rec.queryElement == i) rec.normal = contacts.normals[k];
    }
  }
  // The loop lowers limit directly without touching the bounds, so they are rebuilt once here,
  // before the next triangle is checked against them.
  if (newNearest) recomputeShapeBounds(limit);
  return newNearest || resultCount > countBefore;
}

bool CCollision::collideSegmentCapsuleBody(const SCapsule& c) {
  // A capsule this thin or short has no usable body; collideCapsule has already tested its end
  // spheres.
  if (c.radius < kCollisionEpsilon || c.halfLength < kCollisionEpsilon) return false;
  const SSegment& s = shape.segment;
  float t0, t1;
  if (!intersectLineWithCylinder(c, 0.0f, s.start, s.delta, &t0, &t1)) return false;
  if (t0 < 0.0f && t1 < 0.0f) return false;
  // Falls back to the second crossing when the first comes before minParameter. A true exit moves
  // outward and is then turned away by the facing test below.
  const float param = t0 < minParameter ? t1 : t0;
  if (!(param >= minParameter && param <= 1.0f && param <= limit)) return false;
  const CVector k = s.start + s.delta * param;
  const CVector w = k - c.base;
  const float h = w.dot(c.axisDir);
  // The cylinder test treats the body as endless, so points beyond either end are dropped here and
  // left to the end spheres. With the base at the origin, the axis along z and halfLength 2, a hit
  // at height 3 stays and one at height 5 goes.
  if (h < 0.0f || h > 2.0f * c.halfLength) return false;
  CVector normal = w - c.axisDir * h;
  normalizeRobust(normal);
  if (s.delta.dot(normal) > 0.0f) return false;
  calcBounds(param);
  SCollisionResult* r = newHit();
  r->point = k;
  r->normal = normal;
  const float rest = 1.0f - param > 0.0f ? 1.0f - param : 0.0f;
  // How far the rest of the segment would sink past the surface along the normal. Starting at x =
  // 5 with delta -10 against a surface at x = 1, param is 0.4, the rest is 0.6 and the depth is 6,
  // matching an end point at x = -5.
  r->depth = rest * -s.delta.dot(normal);
  r->intervalStart = limit;
  r->intervalEnd = FLT_MAX;
  // When the caller has set currentTriangle, the hit is reported against that triangle; otherwise
  // the record's triangle is zeroed so that no stale data remains.
  if (currentTriangle != nullptr) {
    r->triangle = *currentTriangle;
    r->triangleExtra = 0;
    r->triangleSource = currentTriangle;
  } else {
    r->triangle = STriangle{};
  }
  return true;
}
