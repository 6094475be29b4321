/*
 * Finds contacts between an oriented box and triangles, at rest or moving. The static test looks
 * for an axis that separates the two, keeps the one of least overlap, then tries contact builders
 * from the most specific feature pair down to a single corner. The swept test asks for the time of
 * first touch and falls back on the static test when the two overlap at the start. Results pass
 * through the query, whose limit and current triangle index are changed along the way.
 */
#include "collision/box_tests.h"

#include <cfloat>
#include <cmath>

#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/sat_tests.h"
#include "collision/shape_records.h"
#include "dynamics/closest_points.h"

namespace {

constexpr float kEps = kCollisionEpsilon;

// The winning separating axis: unit, from the triangle towards the box.
struct SBoxAxis {
  CVector axis;
  float overlap;
  int32_t type;  // 0 triangle normal, 1 box axis, 2 box axis x triangle edge
  // Box axis 0 to 2, or -1 when the triangle normal won; edge is likewise -1 unless an edge pair
  // won.
  int32_t boxAxis;
  int32_t edge;
  bool edgeExposed;
};
constexpr int32_t kAxisFace = 0;
constexpr int32_t kAxisBox = 1;
constexpr int32_t kAxisEdgePair = 2;

// Half the length of the box's shadow on the axis. The axis need not be unit: the result grows
// with its length, as the triangle's projection does, so the two stay comparable.
float boxRadius(const SBox& b, const CVector& axis) {
  return std::fabs(axis.dot(b.axis0)) * b.extent0 + std::fabs(axis.dot(b.axis1)) * b.extent1 +
         std::fabs(axis.dot(b.axis2)) * b.extent2;
}

// Overlaps of the two ways out along an axis: the box moving along +axis
// and along -axis. False when the axis separates them.
bool overlaps(const SBox& box, const STriangle& tri, const CVector& axis, float* plus, float* minus, float* tMin,
              float* tMax) {
  projectTriangle(tri, axis, tMin, tMax);
  const float c = axis.dot(box.centre);
  const float r = boxRadius(box, axis);
  *plus = *tMax - (c - r);
  *minus = (c + r) - *tMin;
  // Mere touching, an overlap of exactly zero, counts as overlap.
  return *plus >= 0.0f && *minus >= 0.0f;
}

bool addContact(CCollision& q, const CVector& p, const CVector& n, float depth, const STriangle& tri) {
  return addContactResultV(q, p, n, depth, &tri, 0.0f, 0.0f, 0);
}

}  // namespace

void boxFacePolygon(SClipPolygon* poly, const SBox& box, int32_t face) {
  // Face 3, for example, gives k = 1 on the plus side, with u = 2 and v = 0.
  const int32_t k = face / 2;
  const int32_t u = (k + 1) % 3, v = (k + 2) % 3;
  const CVector centre = box.centre + box.axis(k) * ((face & 1) ? box.extent(k) : -box.extent(k));
  const CVector U = box.axis(u) * box.extent(u), V = box.axis(v) * box.extent(v);
  poly->vertexCount = 4;
  // Neighbouring corners differ in one sign only, so the four run round the rim; clipping needs
  // that order.
  poly->positions[0] = centre + U + V;
  poly->positions[1] = centre - U + V;
  poly->positions[2] = centre - U - V;
  poly->positions[3] = centre + U - V;
  for (int32_t i = 0; i < 4; ++i) poly->normals[i].clear();
}

bool clipFacePolygonToTriangle(CCollision& q, const SClipPolygon& face, const STriangleEdges& te,
                               const STriangle& tri, float maxDepth) {
  // Clipping works in place, so it is done on a copy and the caller can still use the whole face
  // when this returns false.
  SClipPolygon poly = face;
  for (int32_t k = 0; k < 3 && poly.vertexCount != 0; ++k)
    clipPolygonToPlane(&poly, te.edgeNormals[k], te.edgeOffsets[k]);
  if (poly.vertexCount == 0) return false;
  const CVector n = tri.normal();
  bool any = false;
  for (int32_t i = 0; i < poly.vertexCount; ++i) {
    const CVector& p = poly.positions[i];
    // Positive below the triangle's plane. Each point keeps its own depth, which lets a tilted
    // face report uneven contacts.
    const float depth = n.dot(tri.vertex0 - p);
    if (depth > 0.0f && addContact(q, p, n, depth < maxDepth ? depth : maxDepth, tri)) any = true;
  }
  return any;
}

bool addEdgePairContact(CCollision& q, const CVector& s1, const CVector& v1, const CVector& s2, const CVector& v2,
                        const CVector& normal, float depth, const STriangle& tri) {
  return addEdgePairContact(q, s1, v1, s2, v2, normal, depth, &tri);
}

bool addEdgePairContact(CCollision& q, const CVector& s1, const CVector& v1, const CVector& s2, const CVector& v2,
                        const CVector& normal, float depth, const STriangle* tri) {
  float a = 0.0f, b = 0.0f;
  const float d2 = segmentSegmentDistanceSq(&s1.x, &v1.x, &s2.x, &v2.x, &a, &b);
  // The closest-point call returns a and b as fractions along the two edge vectors.
  const CVector c1 = s1 + v1 * a, c2 = s2 + v2 * b;
  // At a depth of 0.05 the tolerance is 0.105, so edges up to 0.155 apart are accepted. Beyond it
  // the closest points do not belong to the overlap that was measured.
  if (std::fabs(std::sqrt(d2 > 0.0f ? d2 : 0.0f) - depth) > 0.1f * depth + 0.1f) return false;
  return addContactResultV(q, (c1 + c2) * 0.5f, normal, depth, tri, 0.0f, 0.0f, 0);
}

bool clipSegmentToTriangle(CCollision& q, const CVector& start, const CVector& end, const STriangle& tri,
                           const CVector& normal, float maxDepth) {
  STriangleEdges te;
  te.triangle = tri;
  prepareTriangleEdges(te);
  // The segment is handled as a polygon of two vertices, so the face clipper serves here too.
  SClipPolygon seg;
  seg.vertexCount = 2;
  seg.positions[0] = start;
  seg.positions[1] = end;
  for (int32_t k = 0; k < 3 && seg.vertexCount != 0; ++k)
    clipPolygonToPlane(&seg, te.edgeNormals[k], te.edgeOffsets[k]);
  const CVector n = tri.normal();
  const float plane = n.dot(tri.vertex0);
  bool any = false;
  for (int32_t i = 0; i < seg.vertexCount; ++i) {
    // Depth is measured along the triangle's own normal, though the contact is recorded with the
    // normal passed in.
    const float depth = plane - n.dot(seg.positions[i]);
    if (depth > 0.0f && addContact(q, seg.positions[i], normal, depth < maxDepth ? depth : maxDepth, tri)) any = true;
  }
  return any;
}

bool collideBoxWithTriangle(CCollision& q, const SBox& box, const STriangle& tri) {
  const CVector n = tri.normal();
  // Triangles are one-sided: a box whose centre lies on or behind the plane gets no contact,
  // however much of it sticks out in front.
  if (!(n.dot(tri.vertex0) < n.dot(box.centre))) return false;

  // The triangle normal.
  const float lowest = n.dot(box.centre) - boxRadius(box, n);
  if (lowest > n.dot(tri.vertex0)) return false;
  const SBoxAxis face{n, n.dot(tri.vertex0) - lowest, kAxisFace, -1, -1, false};
  SBoxAxis best = face;

  // The box axes; a triangle vertex inside the box at the deep end must be
  // exposed for the axis to count.
  for (int32_t k = 0; k < 3; ++k) {
    const CVector& a = box.axis(k);
    float plus, minus, tMin, tMax;
    if (!overlaps(box, tri, a, &plus, &minus, &tMin, &tMax)) return false;
    // The shorter way out decides the sign, so the stored axis points from the triangle towards
    // the box.
    const bool up = plus <= minus;
    const float overlap = up ? plus : minus;
    const float deepest = up ? tMax : tMin;
    bool usable = true;
    for (int32_t v = 0; v < 3 && usable; ++v) {
      const CVector& p = triangleVertex(tri, v);
      // A vertex flagged as not exposed must not supply the normal, so this axis is passed over as
      // a candidate. It has still been tested for separation above.
      if (std::fabs(a.dot(p) - deepest) <= 0.01f && classifyPointAgainstBox(box, p) <= 0 &&
          (tri.extraWord & (kTriangleVertex0 << v)) == 0)
        usable = false;
    }
    // The strict comparison leaves ties with the earlier axis. A level box sunk 0.05 into a level
    // triangle overlaps by 0.05 on both the triangle normal and its own axis, and the triangle
    // normal stays.
    if (usable && overlap < best.overlap) best = {up ? a : -a, overlap, kAxisBox, k, -1, false};
  }

  // Box axis x triangle edge.
  for (int32_t e = 0; e < 3; ++e) {
    const CVector edge = triangleVertex(tri, (e + 1) % 3) - triangleVertex(tri, e);
    // Edges shorter than 0.01 give no dependable direction.
    if (edge.lengthSquared() < 0.0001f) continue;
    for (int32_t k = 0; k < 3; ++k) {
      const CVector L = box.axis(k).crossProduct(edge);
      const float LL = L.lengthSquared();
      // A box axis parallel to the edge has a cross product near zero, which would make the
      // division by its length below meaningless.
      if (LL < 1.4210855e-14f) continue;
      float plus, minus, tMin, tMax;
      if (!overlaps(box, tri, L, &plus, &minus, &tMin, &tMax)) return false;
      const float length = std::sqrt(LL);
      const bool up = plus <= minus;
      // The axis was left unnormalised for the separation test, so the overlap is divided by its
      // length to compare with those of unit axes.
      const float overlap = (up ? plus : minus) / length;
      if (overlap < best.overlap) {
        best = {(up ? L : -L) * (1.0f / length), overlap, kAxisEdgePair, k, e, (tri.extraWord & (1u << e)) != 0};
      }
    }
  }

  // Across an unexposed edge the surface goes on: the triangle normal with
  // the overlap along it, and contacts from the face.
  if (best.type == kAxisEdgePair && !best.edgeExposed) best = face;
  const CVector normal = best.axis;
  const float maxDepth = best.overlap;

  if (best.type == kAxisEdgePair) {
    // Two edges crossing: one contact between them.
    const int32_t k = best.boxAxis;
    // Builds the box edge parallel to axis k that lies farthest against the normal, beginning at
    // its minus end. On the other two axes the side opposing the normal is picked.
    CVector start = box.centre - box.axis(k) * box.extent(k);
    for (int32_t j = 0; j < 3; ++j) {
      if (j == k) continue;
      start += box.axis(j) * (box.axis(j).dot(best.axis) > 0.0f ? -box.extent(j) : box.extent(j));
    }
    const CVector& edgeStart = triangleVertex(tri, best.edge);
    return addEdgePairContact(q, start, box.axis(k) * (2.0f * box.extent(k)), edgeStart,
                              triangleVertex(tri, (best.edge + 1) % 3) - edgeStart, normal, maxDepth, tri);
  }

  // A box face turned against the normal, clipped to the triangle.
  int32_t alignedFace = -1;
  for (int32_t f = 0; f < 6 && alignedFace < 0; ++f) {
    const CVector outward = (f & 1) ? box.axis(f / 2) : -box.axis(f / 2);
    // A cosine of 0.995 allows a tilt of about 5.7 degrees.
    if (-outward.dot(normal) >= 0.995f) alignedFace = f;
  }
  STriangleEdges te;
  te.triangle = tri;
  prepareTriangleEdges(te);
  if (alignedFace >= 0) {
    SClipPolygon face;
    boxFacePolygon(&face, box, alignedFace);
    if (clipFacePolygonToTriangle(q, face, te, tri, maxDepth)) return true;
    // The face overhangs: the triangle edge lying flattest along it.
    int32_t flattest = -1;
    // Only edges within about 5.7 degrees of perpendicular to the normal qualify.
    float flatness = 0.1f;
    for (int32_t e = 0; e < 3; ++e) {
      CVector dir = te.edges[e];
      normalizeRobust(dir);
      const float c = std::fabs(dir.dot(normal));
      if (c < flatness) flatness = c, flattest = e;
    }
    if (flattest >= 0) {
      SClipPolygon seg;
      clipSegmentToRectangle(&seg, triangleVertex(tri, flattest), te.edges[flattest], face.positions[0],
                             face.positions[1], face.positions[2], face.positions[3]);
      const float boxLow = normal.dot(box.centre) - boxRadius(box, normal);
      bool any = false;
      for (int32_t i = 0; i < seg.vertexCount; ++i) {
        // Depth is how far the edge point stands above the box's lowest reach along the normal,
        // capped at the overlap found.
        float depth = normal.dot(seg.positions[i]) - boxLow;
        if (depth > maxDepth) depth = maxDepth;
        if (depth > 0.0f && addContact(q, seg.positions[i], normal, depth, tri)) any = true;
      }
      if (any) return true;
    }
  }
  // A box edge lying along the triangle's plane: the deepest such edge.
  int32_t edgeAxis = -1;
  CVector edgeStart;
  float edgeLow = FLT_MAX;
  for (int32_t k = 0; k < 3; ++k) {
    // Only box axes within about 5.7 degrees of the triangle's plane are considered.
    if (std::fabs(box.axis(k).dot(n)) >= 0.1f) continue;
    CVector start = box.centre - box.axis(k) * box.extent(k);
    for (int32_t j = 0; j < 3; ++j) {
      if (j == k) continue;
      start += box.axis(j) * (box.axis(j).dot(normal) > 0.0f ? -box.extent(j) : box.extent(j));
    }
    // Compared at the middle of the edge, so a slight tilt does not favour one end.
    const float low = normal.dot(start + box.axis(k) * box.extent(k));
    if (low < edgeLow) edgeLow = low, edgeAxis = k, edgeStart = start;
  }
  if (edgeAxis >= 0 &&
      clipSegmentToTriangle(q, edgeStart, edgeStart + box.axis(edgeAxis) * (2.0f * box.extent(edgeAxis)), tri,
                            normal, maxDepth))
    return true;
  if (best.type == kAxisBox) {
    // The triangle vertex reaching deepest into the box.
    int32_t deepest = 0;
    for (int32_t v = 1; v < 3; ++v)
      if (normal.dot(triangleVertex(tri, v)) > normal.dot(triangleVertex(tri, deepest))) deepest = v;
    return addContact(q, triangleVertex(tri, deepest), normal, maxDepth, tri);
  }
  // The triangle normal won and no edge or face lies along it: the box's
  // lowest corner, when it lies over the triangle.
  int32_t corner = 0;
  for (int32_t c = 1; c < 8; ++c)
    if (normal.dot(box.corner(c)) < normal.dot(box.corner(corner))) corner = c;
  const CVector p = box.corner(corner);
  // A lowest corner outside any edge plane gives no contact, so the result can be false even
  // though no axis separated the shapes.
  for (int32_t k = 0; k < 3; ++k)
    if (te.edgeNormals[k].dot(p) < te.edgeOffsets[k]) return false;
  return addContact(q, p, normal, maxDepth, tri);
}

bool collideSweptBoxWithTriangle(CCollision& q, const SBox& box, const STriangle& tri) {
  SMeshTriangle mesh;
  // The moving test takes a mesh triangle, whose edge data has to be computed after the plain
  // triangle is copied in.
  static_cast<STriangle&>(mesh) = tri;
  mesh.calcEdges();
  float tFirst = 0.0f, tLast = 0.0f;
  SClipPolygon contacts;
  contacts.vertexCount = 0;
  const int32_t found = findMovingBoxTriangle(mesh, box, q.motion, 1.0f, &tFirst, &tLast, &contacts);
  if (found == 0) return false;
  if (found == 2) {
    const float saved = q.limit;
    // The static contacts are recorded with the limit at the overlap's time, and the caller's
    // limit is put back whether or not there was a hit.
    q.limit = tFirst;
    const bool hit = collideBoxWithTriangle(q, box, tri);
    q.limit = saved;
    return hit;
  }
  if (!(std::fabs(tFirst) >= kEps)) return false;
  bool any = false;
  for (int32_t i = 0; i < contacts.vertexCount; ++i) {
    // The distance travelled against the contact normal before touching: a motion of -2 along z, a
    // normal of +z and a first touch at 0.75 give 1.5. Contacts the box is not approaching come
    // out at zero or below and are dropped.
    const float depth = -tFirst * q.motion.dot(contacts.normals[i]);
    if (depth > 0.0f &&
        addContactResultV(q, contacts.positions[i], contacts.normals[i], depth, &tri, tFirst, tLast, 0))
      any = true;
  }
  return any;
}

bool collideBoxWithTriangleSet(CCollision& q, const STriangle* triangles, int32_t count) {
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    // Set before the test so that the hits carry it. After an early return it still names the
    // triangle that was hit.
    q.current.triangleIndex = i;
    if (collideBoxWithTriangle(q, q.shape.box, triangles[i])) {
      any = true;
      if (q.firstHitOnly) return true;
    }
  }
  return any;
}
