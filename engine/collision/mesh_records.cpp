/*
 * Builds, transforms and queries triangle meshes and convex hulls for collision. A mesh owns its
 * triangle arrays: allocate sizes them, build, copyFrom or toLocal fills them, and release frees
 * them. A hull either borrows its points through fill or owns a transformed copy made by toLocal,
 * and ownsPoints records which, so that borrowed points aren't freed. Face planes are made on
 * first need: replacing the points clears planesReady, and the queries that read planes call
 * makePlanes when it is clear.
 */
#include "collision/mesh_records.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"

// Two triangles per box side, wound so that the normals point outwards. For 0, 2, 3 the first edge
// goes up y and the second along x, so their cross product points to -z, out of the low z side.
const uint16_t kBoxMeshIndices[36] = {0, 2, 3, 0, 3, 1, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5,
                                      0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 5, 7, 6, 5, 6, 4};

void SMeshShape::init() {
  meshType = kMeshTypeEmpty;
  meshMotion.clear();
  centroid.clear();
  spare[0] = spare[1] = spare[2] = 0.0f;
  triangleCount = 0;
  triangles = nullptr;
  triangleMotion = nullptr;
}

void SMeshShape::release() {
  delete[] triangles;
  delete[] triangleMotion;
  init();
}

// Reuses the arrays when they are long enough and the presence of motion records matches.
// Otherwise both are replaced and the old contents are lost, so callers fill them afterwards.
void SMeshShape::allocate(int32_t n, bool withMotion) {
  if (triangles != nullptr && n <= triangleCount && (triangleMotion != nullptr) == withMotion) return;
  delete[] triangles;
  delete[] triangleMotion;
  triangles = new SMeshTriangle[n];
  triangleMotion = withMotion ? new SMeshTriangleMotion[n] : nullptr;
  triangleCount = n;
}

// Needs triangles allocated for mesh.triangleCount entries beforehand, and at least one triangle,
// because the centroid divides by the count.
void SMeshShape::build(const SMeshDescription& mesh, const CMatrix& rotation, const CVector& position) {
  CVector sum(0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < mesh.triangleCount; ++i) {
    SMeshTriangle& t = triangles[i];
    CVector* v[3] = {&t.vertex0, &t.vertex1, &t.vertex2};
    for (int32_t k = 0; k < 3; ++k) {
      rotation.multiplyVector(*v[k], mesh.vertices[mesh.indices[3 * i + k]]);
      *v[k] += position;
      sum += *v[k];
    }
    t.calcEdges();
    CVector n = t.edge0.crossProduct(t.edge1);
    normalizeRobust(n);
    t.setNormal(n);
  }
  // The mean of the triangles' corners, so a vertex shared by several triangles counts once for
  // each. Two triangles give six corners and a factor of 1/6.
  centroid = sum * (1.0f / (3.0f * static_cast<float>(mesh.triangleCount)));
}

void SMeshShape::bounds(CBoundingBox& out, float t) {
  if (meshType < kMeshTypeStatic || meshType > kMeshTypeDeforming) FATAL_ERROR("Unknown mesh type");
  out.setEmpty();
  const CVector move = meshMotion * t;
  for (int32_t i = 0; i < triangleCount; ++i) {
    SMeshTriangle& tri = triangles[i];
    CBoundingBox& b = tri.triangleBounds;
    b.setPoint(tri.vertex0);
    b.includePoint(tri.vertex1);
    b.includePoint(tri.vertex2);
    if (meshType == kMeshTypeMoving) {
      const float* m = &move.x;
      float* lo = &b.min.x;
      float* hi = &b.max.x;
      for (int32_t k = 0; k < 3; ++k) {
        // Stretches the box only towards the motion: a range of 1 to 3 with a move of -2 becomes
        // -1 to 3, covering both start and end.
        if (m[k] < 0.0f) lo[k] += m[k];
        if (m[k] > 0.0f) hi[k] += m[k];
      }
    }
    b.expand(kShapeBoundsMargin);
    out.includeBox(b);
  }
}

bool SMeshShape::triangleAt(STriangle& out, int32_t i, float t) const {
  const SMeshTriangle& tri = triangles[i];
  const CVector move = meshMotion * t;
  out = tri;
  out.vertex0 += move;
  out.vertex1 += move;
  out.vertex2 += move;
  return out.calcNormal();
}

void SMeshShape::copyFrom(const SMeshShape& s) {
  allocate(s.triangleCount, s.meshType == kMeshTypeDeforming);
  meshType = s.meshType;
  meshMotion = s.meshMotion;
  centroid = s.centroid;
  std::memcpy(spare, s.spare, sizeof(spare));
  for (int32_t i = 0; i < s.triangleCount; ++i) triangles[i] = s.triangles[i];
  if (s.triangleMotion != nullptr && triangleMotion != nullptr) {
    for (int32_t i = 0; i < s.triangleCount; ++i) triangleMotion[i] = s.triangleMotion[i];
  }
}

void SMeshShape::toLocal(const SMeshShape& s, const SCollisionFrame& f) {
  allocate(s.triangleCount, s.meshType == kMeshTypeDeforming);
  meshType = s.meshType;
  meshMotion = f.vectorToLocal(s.meshMotion);
  centroid = f.vectorToLocal(s.centroid);
  const CVector sp = f.vectorToLocal(CVector(s.spare[0], s.spare[1], s.spare[2]));
  spare[0] = sp.x, spare[1] = sp.y, spare[2] = sp.z;
  for (int32_t i = 0; i < s.triangleCount; ++i) {
    const SMeshTriangle& in = s.triangles[i];
    SMeshTriangle& out = triangles[i];
    out = in;
    out.vertex0 = f.pointToLocal(in.vertex0);
    out.vertex1 = f.pointToLocal(in.vertex1);
    out.vertex2 = f.pointToLocal(in.vertex2);
    out.setNormal(f.vectorToLocal(in.normal()));
    out.calcEdges();
  }
  if (s.triangleMotion != nullptr && triangleMotion != nullptr) {
    for (int32_t i = 0; i < s.triangleCount; ++i) {
      const SMeshTriangleMotion& in = s.triangleMotion[i];
      SMeshTriangleMotion& out = triangleMotion[i];
      out = in;
      out.vertex0 = f.pointToLocal(in.vertex0);
      out.vertex1 = f.pointToLocal(in.vertex1);
      out.vertex2 = f.pointToLocal(in.vertex2);
      out.setNormal(f.vectorToLocal(in.normal()));
      out.edge0 = out.vertex1 - out.vertex0;
      out.edge1 = out.vertex2 - out.vertex1;
      out.edge2 = out.vertex0 - out.vertex2;
      // Converts in place what out = in has copied, so that copy must stay ahead of this loop.
      for (CVector& d : out.displacement) d = f.vectorToLocal(d);
      out.meanDisplacement = f.vectorToLocal(in.meanDisplacement);
    }
  }
}

void SMeshShape::supportPoint(const CVector* direction, CVector* out) const {
  if (direction == nullptr || out == nullptr || triangleCount <= 0 || triangles == nullptr) return;
  const CVector* best = &triangles[0].vertex0;
  float bestDot = best->dot(*direction);
  for (int32_t i = 0; i < triangleCount; ++i) {
    const CVector* v[3] = {&triangles[i].vertex0, &triangles[i].vertex1, &triangles[i].vertex2};
    for (const CVector* p : v) {
      const float d = p->dot(*direction);
      if (d > bestDot) {
        bestDot = d;
        best = p;
      }
    }
  }
  *out = *best;
}

void boxMeshDescription(const CBoundingBox& box, CVector corners[8], SMeshDescription& out) {
  for (int32_t k = 0; k < 8; ++k) {
    // Corner 5 is binary 101, which gives max x, min y and max z. The description keeps a pointer
    // to corners, so the caller's array must outlive its use.
    corners[k].set((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                   (k & 4) ? box.max.z : box.min.z);
  }
  out.vertices = corners;
  out.vertexCount = 8;
  out.indices = kBoxMeshIndices;
  out.triangleCount = 12;
}

// Edges under about 0.0417 fail first. The area test catches what passes: legs of 0.05 at a right
// angle are long enough but enclose 0.00125, below the limit. The last test reads the stored
// normal, which must therefore be computed beforehand.
bool isTriangleBad(const STriangle& t) {
  constexpr float kMinEdgeSq = 0.0017361112f;
  constexpr float kMinArea = 0.0034722222f;
  const CVector e0 = t.vertex1 - t.vertex0;
  const CVector e1 = t.vertex2 - t.vertex1;
  const CVector e2 = t.vertex0 - t.vertex2;
  if (e0.lengthSquared() < kMinEdgeSq || e1.lengthSquared() < kMinEdgeSq || e2.lengthSquared() < kMinEdgeSq) {
    return true;
  }
  if (0.5f * e0.crossProduct(e1).length() < kMinArea) return true;
  return std::fabs(t.normal().lengthSquared() - 1.0f) >= 0.1f;
}

// ---------------------------------------------------------------- convex record

void SConvexHull::init() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void SConvexHull::release() {
  delete[] facePlanes;
  if (ownsPoints) delete[] points;
  init();
}

// Borrows all three arrays, which must outlive the hull's use of them. An owned point array is
// freed first, so p must not point into it. The plane storage is kept for reuse.
void SConvexHull::fill(const CVector* p, int32_t count, const uint8_t* faces, int32_t faceCountIn,
                       const uint8_t* edgeList, int32_t edgeCountIn, const CVector& centre) {
  if (ownsPoints) delete[] points;
  points = p;
  pointCount = count;
  faceVertices = faces;
  faceCount = faceCountIn;
  edges = edgeList;
  edgeCount = edgeCountIn;
  convexCentre = centre;
  ownsPoints = false;
  planesReady = false;
}

// Only the points are copied; faces and edges are indices, hold in any frame and stay shared with
// s. The old points are freed before s is read, so s must be another hull.
void SConvexHull::toLocal(const SConvexHull& s, const SCollisionFrame& f) {
  if (ownsPoints) delete[] points;
  pointCount = s.pointCount;
  edgeCount = s.edgeCount;
  faceCount = s.faceCount;
  edges = s.edges;
  faceVertices = s.faceVertices;
  CVector* copy = new CVector[s.pointCount > 0 ? s.pointCount : 1];
  for (int32_t i = 0; i < s.pointCount; ++i) copy[i] = f.pointToLocal(s.points[i]);
  points = copy;
  ownsPoints = true;
  convexCentre = f.pointToLocal(s.convexCentre);
  planesReady = false;
}

void SConvexHull::bounds(CBoundingBox& out) const {
  out.setEmpty();
  for (int32_t i = 0; i < pointCount; ++i) out.includePoint(points[i]);
}

// A loop has up to 16 entries and ends early at 255, so a full 16-vertex face has no end mark and
// 255 can't be a vertex number.
int32_t SConvexHull::faceVertexCount(int32_t f) const {
  const uint8_t* loop = face(f);
  int32_t n = 0;
  while (n < 16 && loop[n] != 255) ++n;
  return n;
}

void SConvexHull::makePlanes() {
  if (faceCount > planeCapacity) {
    delete[] facePlanes;
    facePlanes = new SConvexFacePlane[faceCount];
    planeCapacity = faceCount;
  }
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t n = faceVertexCount(f);
    const uint8_t* loop = face(f);
    CVector normal(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
      // Summing previous x current around the loop gives twice the face's area vector, wherever
      // the origin is. For the unit square (0,0), (1,0), (1,1), (0,1) the terms are 0, 0, 1 and 1,
      // so the sum points to +z.
      normal += points[loop[(i + n - 1) % n]].crossProduct(points[loop[i]]);
    }
    normalizeRobust(normal);
    facePlanes[f].normal = normal;
    facePlanes[f].d = n > 0 ? normal.dot(points[loop[n - 1]]) : 0.0f;
    facePlanes[f].vertexCount = n;
  }
  planesReady = true;
}

// Returns 1 outside, 0 on the surface within tol and -1 inside. One face with p in front settles
// it as outside, but a near face counts only after the whole loop, since p can be close to one
// plane and still beyond another. The tolerance grows with the distance from the origin.
int32_t SConvexHull::classifyPoint(const CVector& p) {
  if (!planesReady) makePlanes();
  float tol = 2.0f * (p.length() * kCollisionEpsilon + 0.0001f);
  if (tol < 0.01f) tol = 0.01f;
  bool nearFace = false;
  for (int32_t f = 0; f < faceCount; ++f) {
    const float s = facePlanes[f].normal.dot(p) - facePlanes[f].d;
    if (s > tol) return 1;
    if (std::fabs(s) <= tol) nearFace = true;
  }
  return nearFace ? 0 : -1;
}

bool SConvexHull::pointInFace(int32_t f, const CVector& p) {
  if (!planesReady) makePlanes();
  const SConvexFacePlane& plane = facePlanes[f];
  if (std::fabs(plane.normal.dot(p) - plane.d) > 0.01f) return false;
  const uint8_t* loop = face(f);
  const int32_t n = plane.vertexCount;
  for (int32_t i = 0; i < n; ++i) {
    const CVector& prev = points[loop[(i + n - 1) % n]];
    const CVector& cur = points[loop[i]];
    // The cross product points into the face and keeps the edge's length, so the slack as a
    // distance is 0.01 divided by that length: 0.005 for an edge of 2.
    if ((p - cur).dot(plane.normal.crossProduct(cur - prev)) < -0.01f) return false;
  }
  return true;
}

bool SConvexHull::faceHasVertex(int32_t f, int32_t vertex) const {
  const uint8_t* loop = face(f);
  const int32_t n = faceVertexCount(f);
  for (int32_t i = 0; i < n; ++i)
    if (loop[i] == vertex) return true;
  return false;
}

void SConvexHull::extent(const CVector& d, float* min, float* max) const {
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int32_t i = 0; i < pointCount; ++i) {
    const float v = d.dot(points[i]);
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  *min = lo;
  *max = hi;
}

int32_t SConvexHull::farthestPoint(const CVector& d, float* value) const {
  // Ties keep the lowest index, and an empty hull gives index 0 with -FLT_MAX.
  int32_t best = 0;
  float bestValue = -FLT_MAX;
  for (int32_t i = 0; i < pointCount; ++i) {
    const float v = d.dot(points[i]);
    if (v > bestValue) bestValue = v, best = i;
  }
  if (value) *value = bestValue;
  return best;
}

int32_t SConvexHull::nearestPoint(const CVector& d, float* value) const {
  int32_t best = 0;
  float bestValue = FLT_MAX;
  for (int32_t i = 0; i < pointCount; ++i) {
    const float v = d.dot(points[i]);
    if (v < bestValue) bestValue = v, best = i;
  }
  if (value) *value = bestValue;
  return best;
}

int32_t SConvexHull::faceMostOpposed(const CVector& d, float* value, CVector* normal) {
  if (!planesReady) makePlanes();
  int32_t best = 0;
  // Starting from 0 means only faces turned against d can win. If there are none, face 0 comes
  // back with value 0, so callers need the value to tell the two cases apart.
  float bestValue = 0.0f;
  for (int32_t f = 0; f < faceCount; ++f) {
    const float v = facePlanes[f].normal.dot(d);
    if (v < bestValue) bestValue = v, best = f;
  }
  if (value) *value = bestValue;
  if (normal && faceCount > 0) *normal = facePlanes[best].normal;
  return best;
}

namespace {

// Calls visit(other end) for every face edge that touches the vertex; stops
// when visit returns true.
template <typename TVisit>
int32_t forEachEdgeAt(const SConvexHull& h, int32_t vertex, TVisit visit) {
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const uint8_t* loop = h.face(f);
    const int32_t n = h.faceVertexCount(f);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t a = loop[(i + n - 1) % n];
      const int32_t b = loop[i];
      if (a == vertex && visit(b)) return b;
      if (b == vertex && visit(a)) return a;
    }
  }
  return -1;
}

}  // namespace

int32_t SConvexHull::edgeMostParallel(int32_t vertex, const CVector& d) const {
  const float dd = d.lengthSquared();
  return forEachEdgeAt(*this, vertex, [&](int32_t other) {
    const CVector e = points[other] - points[vertex];
    const float c = d.dot(e);
    // The cosine is squared, so either sense along d passes. Angles up to about 0.16 degrees are
    // accepted, and the first match ends the walk even if a later edge is closer; no match gives
    // -1.
    return c * c > 0.999992f * dd * e.lengthSquared();
  });
}

int32_t SConvexHull::edgeLeastParallel(int32_t vertex, const CVector& d) const {
  int32_t best = -1;
  float bestValue = 0.0f;
  forEachEdgeAt(*this, vertex, [&](int32_t other) {
    const CVector e = points[other] - points[vertex];
    const float len = e.lengthSquared();
    if (len > 0.0f) {
      // This is the squared length of d times the squared sine of the angle, so it is largest for
      // the edge most square to d. Returning false below keeps the walk going through all the
      // edges.
      const float v = d.crossProduct(e).lengthSquared() / len;
      if (v > bestValue) bestValue = v, best = other;
    }
    return false;
  });
  return best;
}

// The high byte is the end and the low byte the start: 0x0302 gives point 3 minus point 2.
CVector SConvexHull::packedEdgeVector(uint16_t pair) const { return points[pair >> 8] - points[pair & 0xFF]; }

int32_t SConvexHull::edgeMostParallelToPair(int32_t vertex, uint16_t pair) const {
  return edgeMostParallel(vertex, packedEdgeVector(pair));
}

void SConvexHull::supportPoint(const CVector& direction, CVector* out) const {
  *out = points[farthestPoint(direction, nullptr)];
}
