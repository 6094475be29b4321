/*
 * Turns a known contact direction into a small polygon of touching points, written over whatever
 * the caller's SClipPolygon held. Triangle pairs split on whether their normals are parallel, and
 * segments on whether they run along the triangle's plane. A vertexCount of 0 is a normal outcome
 * and means no feature was found.
 */
#include "collision/contact_features.h"

#include <cmath>

#include "collision/triangle_features.h"

namespace {

constexpr float kEps = kCollisionEpsilon;

}  // namespace

void buildTriangleFeature(SClipPolygon* f, const STriangle& ref, const STriangle& other) {
  const CVector nA = ref.normal();
  const CVector nB = other.normal();
  // The squared cross product equals both squared lengths times the squared sine of the angle, so
  // scaling by the lengths makes this a test of angle alone. A zero normal gives 0 < 0, which is
  // false, and takes the deepest-vertex path.
  if (nA.crossProduct(nB).lengthSquared() < kEps * nA.lengthSquared() * nB.lengthSquared()) {
    f->vertexCount = 3;
    for (int32_t k = 0; k < 3; ++k) {
      f->positions[k] = triangleVertex(other, k);
      f->normals[k] = nB;
    }
    SMeshTriangle prism;
    static_cast<STriangle&>(prism) = ref;
    // The clip works on the edge data of the prism, so it has to be derived from ref's vertices
    // first.
    prism.calcEdges();
    clipPolygonToTrianglePrism(f, prism);
    return;
  }
  buildDeepestVertexFeature(f, ref, other);
}

void buildDeepestVertexFeature(SClipPolygon* f, const STriangle& ref, const STriangle& other) {
  const CVector nA = ref.normal();
  float depth[3];
  // Depths are scaled by the length of nA, which does not affect their order. Depths 0.2, -0.1,
  // -0.1 over a plane at 0 keep vertices 1 and 2 as an edge.
  for (int32_t k = 0; k < 3; ++k) depth[k] = nA.dot(triangleVertex(other, k));
  float lowest = depth[0];
  for (int32_t k = 1; k < 3; ++k)
    if (depth[k] < lowest) lowest = depth[k];
  f->vertexCount = 0;
  // Nothing of the other triangle reaches below the reference plane.
  if (lowest > nA.dot(ref.vertex0)) return;
  // Ties are exact: two equal lowest projections make an edge, three the face.
  for (int32_t k = 0; k < 3; ++k) {
    if (depth[k] != lowest) continue;
    f->positions[f->vertexCount] = triangleVertex(other, k);
    f->normals[f->vertexCount] = -nA;
    ++f->vertexCount;
  }
}

void buildSegmentFeature(SClipPolygon* f, const CVector& start, const CVector& vector, const STriangle& tri) {
  const CVector n = tri.normal();
  // Parallel to the triangle means square to its normal: such a segment can
  // touch along its length, so both ends are kept; any other touches at one
  // point.
  const float along = vector.dot(n);
  // A zero-length segment fails this strict test too; in the crossing form its den is 0 and the
  // feature stays empty.
  if (along * along < kEps * vector.lengthSquared() * n.lengthSquared()) {
    buildParallelSegmentFeature(f, start, vector, tri);
  } else {
    buildCrossingSegmentFeature(f, start, vector, tri, vector.crossProduct(n));
  }
}

void buildParallelSegmentFeature(SClipPolygon* f, const CVector& start, const CVector& vector,
                                 const STriangle& tri) {
  const CVector n = tri.normal();
  f->vertexCount = 2;
  f->positions[0] = start;
  f->positions[1] = start + vector;
  f->normals[0].clear();
  f->normals[1].clear();
  const float plane = n.dot(tri.vertex0);
  clipPolygonToPlane(f, n, plane);
  // The second plane faces the other way and passes through vertex 0 + n. With n = (0, 2, 0) and
  // vertex 0 at y = 1, plane is 2 and the limit is n . p = 6, so the slab runs from y = 1 to y =
  // 3.
  if (f->vertexCount != 0) clipPolygonToPlane(f, -n, -plane - n.lengthSquared());
}

void buildCrossingSegmentFeature(SClipPolygon* f, const CVector& start, const CVector& vector,
                                 const STriangle& tri, const CVector& cross) {
  const CVector planeNormal = tri.normal().crossProduct(cross);
  // With cross = vector x n this equals |cross|^2, so it vanishes as the segment turns parallel to
  // the normal.
  const float den = planeNormal.dot(vector);
  f->vertexCount = 0;
  if (std::fabs(den) < kEps) return;
  // Solves planeNormal . (start + u * vector - vertex0) = 0. u is not clamped to 0..1, so the
  // point may lie beyond the segment's ends.
  const float u = planeNormal.dot(tri.vertex0 - start) / den;
  CVector normal = cross;
  normalizeRobust(normal);
  f->vertexCount = 1;
  f->positions[0] = start + vector * u;
  f->normals[0] = normal;
}
