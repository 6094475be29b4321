/*
 * Builds a convex polyhedron from a triangle list and keeps it in local and world space. setParams
 * merges triangles into flat faces, orders each face's boundary into a vertex loop, groups edges
 * by direction, and derives face planes and an inner centre with its radius. computeAABB then
 * brings the vertices and the centre into the world with the current pose. The getters hand out
 * pointers into the geom's own storage, which last until the next setParams or the destructor; the
 * world values are meaningful only after computeAABB has run.
 */
#include "dynamics/convex_geom.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "dynamics/rbx_math.h"

namespace {

// Cosine of about 0.23 degrees; directions closer than this count as equal.
constexpr float kSameNormal = 0.999992f;

// A face while it is being assembled: the plane n . x = d and the boundary edges found so far,
// each kept in the winding of its triangle.
struct SFace {
  float n[3];
  float d;
  int32_t edgeCount;
  uint8_t edge[kConvexMaxFaceEdges][2];
};

// Edges that are parallel within kSameNormal, with the normalised running mean of their
// directions.
struct SDirection {
  float dir[3];
  int32_t count;
  uint8_t edge[kConvexMaxDirectionEdges][2];
};

bool sameEdge(const uint8_t* e, int a, int b) {
  return (e[0] == a && e[1] == b) || (e[0] == b && e[1] == a);
}

// Toggles an edge of the face. An edge shared by two triangles of one face lies inside it, so its
// second appearance removes it. Triangles 0 1 2 and 0 2 3 add 0-1, 1-2 and 2-0, then cancel 2-0
// and add 2-3 and 3-0, which leaves the outline of the quad.
void faceAddEdge(SFace& f, int a, int b) {
  for (int32_t i = 0; i < f.edgeCount; ++i) {
    if (sameEdge(f.edge[i], a, b)) {
      for (int32_t j = i + 1; j < f.edgeCount; ++j) {
        f.edge[j - 1][0] = f.edge[j][0];
        f.edge[j - 1][1] = f.edge[j][1];
      }
      --f.edgeCount;
      return;
    }
  }
  if (f.edgeCount >= kConvexMaxFaceEdges)
    FATAL_ERROR("rbxConvex::setParams - more than %d boundary edges in a face",
                kConvexMaxFaceEdges);
  f.edge[f.edgeCount][0] = static_cast<uint8_t>(a);
  f.edge[f.edgeCount][1] = static_cast<uint8_t>(b);
  ++f.edgeCount;
}

// Positive while c is on the inner side of the face, since normals point outwards.
float faceDistance(const SFace& f, const float* c) { return f.d - rbDot3(f.n, c); }

// Moves c towards the middle of the polyhedron, pushing it away from the
// nearest face plane and towards a point where several face planes are at
// equal distance; returns the smallest distance to any face plane.
float findCentre(const SFace* faces, int32_t faceCount, float* c, float innerRadius) {
  float prev[3] = {0.0f, 0.0f, 0.0f};
  bool radiusFound = false;
  // The limit ends a search that keeps moving without settling.
  for (int round = 0; round < 5000; ++round) {
    int A = 0;
    for (int32_t i = 1; i < faceCount; ++i)
      if (faceDistance(faces[i], c) < faceDistance(faces[A], c)) A = i;
    // B is the nearest face whose normal points against that of A, so moving away from A brings c
    // closer to it.
    int B = -1;
    for (int32_t i = 0; i < faceCount; ++i) {
      if (rbDot3(faces[i].n, faces[A].n) >= 0.0f) continue;
      if (B < 0 || faceDistance(faces[i], c) < faceDistance(faces[B], c)) B = i;
    }
    // Without an opposing face there is no middle to find, and the caller's radius is returned
    // unchanged.
    if (B < 0) return innerRadius;
    radiusFound = true;
    const float* nA = faces[A].n;
    const float* nB = faces[B].n;
    const float dA = faceDistance(faces[A], c);
    const float gap = faceDistance(faces[B], c) - dA;
    // For almost parallel opposite faces one move settles it: at distances 1 and 3 the gap is 2,
    // and moving 1 away from A makes both 2.
    if (rbDot3(nA, nB) < -0.999f) {
      for (int k = 0; k < 3; ++k) c[k] -= gap * 0.5f * nA[k];
      break;
    }
    // Slanted faces do not balance in one move, so the nearest faces are chosen afresh.
    if (gap > 0.01f) {
      for (int k = 0; k < 3; ++k) c[k] -= gap * 0.5f * nA[k];
      continue;
    }
    // A and B are now nearly level, so the next nearest face T decides which way c can still go.
    int T = -1;
    for (int32_t i = 0; i < faceCount; ++i) {
      if (i == A || i == B) continue;
      if (T < 0 || faceDistance(faces[i], c) < faceDistance(faces[T], c)) T = i;
    }
    if (T < 0) break;
    const float gapT = faceDistance(faces[T], c) - dA;
    float m[3] = {nA[0] + nB[0], nA[1] + nB[1], nA[2] + nB[2]};
    rbNormalize3(m);
    // T faces against the mean normal m, so moving away from A and B closes in on T. Once its
    // distance is within 0.01 of A's, c is held from all sides.
    if (rbDot3(m, faces[T].n) <= 0.0f) {
      if (gapT < 0.01f) break;
      for (int k = 0; k < 3; ++k) c[k] -= gapT * 0.5f * m[k];
      continue;
    }
    // Otherwise c creeps away from all three faces. The clamp and the halving keep a step between
    // 0.0025 and 0.005: a gap of 0.2 gives 0.005.
    float s = gapT < 0.005f ? 0.005f : (gapT > 0.01f ? 0.01f : gapT);
    s *= 0.5f;
    float step[3] = {faces[T].n[0] + m[0], faces[T].n[1] + m[1], faces[T].n[2] + m[2]};
    rbNormalize3(step);
    for (float& v : step) v *= s;
    // The dot product equals -(s * s) when this step undoes the previous one, which would repeat
    // for ever.
    if (rbDot3(step, prev) == -(s * s)) break;
    for (int k = 0; k < 3; ++k) {
      c[k] -= step[k];
      prev[k] = step[k];
    }
  }
  if (!radiusFound) return innerRadius;
  // The distances are taken again because c may have moved since the faces were last compared.
  float r = faceDistance(faces[0], c);
  for (int32_t i = 1; i < faceCount; ++i) {
    const float d = faceDistance(faces[i], c);
    if (d < r) r = d;
  }
  return r;
}

}  // namespace

rbxConvex::rbxConvex(rbxGeom* space) : rbxGeom(space, true) { geomClass = kGeomClassConvex; }

rbxConvex::~rbxConvex() {
  std::free(localVertices);
  std::free(worldVertices);
  std::free(localPlanes);
  localPlanes = nullptr;
  localVertices = nullptr;
  worldVertices = nullptr;
  // The loops and edges lie inside the block of worldVertices, so they are cleared but not freed
  // on their own.
  faceLoops = nullptr;
  edges = nullptr;
  vertexCount = faceCount = edgeCount = 0;
}

// Replaces the whole shape. The old arrays are freed before the input is read, so vertices must
// not point into this geom. Triangles must wind counter-clockwise seen from outside, or the
// normals point inwards. World vertices are left unset until computeAABB.
void rbxConvex::setParams(const float* vertices, int32_t count, const uint16_t* triangles,
                          int32_t triangleCount, char* message, int32_t* warning) {
  std::free(localVertices);
  std::free(worldVertices);
  std::free(localPlanes);
  localVertices = worldVertices = localPlanes = nullptr;
  faceLoops = edges = nullptr;
  vertexCount = faceCount = edgeCount = 0;
  if (count <= 0 || count > kConvexMaxVertices)
    FATAL_ERROR("rbxConvex::setParams - %d verts, must be 1 to %d", count, kConvexMaxVertices);
  if (triangleCount < 0) triangleCount = 0;
  for (int32_t i = 0; i < 3 * triangleCount; ++i)
    if (triangles[i] >= count)
      FATAL_ERROR("rbxConvex::setParams - index %d beyond %d verts", triangles[i], count);

  localVertices = static_cast<float*>(std::malloc(sizeof(float) * 3 * count));
  if (!localVertices) FATAL_ERROR("rbxConvex::setParams - Can't alloc %d verts", count);
  std::memcpy(localVertices, vertices, sizeof(float) * 3 * count);
  vertexCount = count;

  SFace faces[kConvexMaxFaces];
  int32_t nf = 0;
  for (int32_t t = 0; t < triangleCount; ++t) {
    const int i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
    const float* p0 = vertices + 3 * i0;
    const float* p1 = vertices + 3 * i1;
    const float* p2 = vertices + 3 * i2;
    const float e0[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e1[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    float n[3];
    rbCross3(n, e0, e1);
    rbNormalize3(n);
    int32_t f = -1;
    // Comparing normals is enough: on a convex surface, two faces with the same outward normal lie
    // in the same plane.
    for (int32_t i = 0; i < nf; ++i) {
      if (rbDot3(n, faces[i].n) > kSameNormal) {
        f = i;
        break;
      }
    }
    if (f < 0) {
      if (nf >= kConvexMaxFaces)
        FATAL_ERROR("rbxConvex::setParams - more than %d faces", kConvexMaxFaces);
      f = nf++;
      SFace& face = faces[f];
      for (int k = 0; k < 3; ++k) face.n[k] = n[k];
      face.d = rbDot3(n, p0);
      face.edgeCount = 0;
    }
    faceAddEdge(faces[f], i0, i1);
    faceAddEdge(faces[f], i1, i2);
    faceAddEdge(faces[f], i2, i0);
  }
  if (nf == 0)
    FATAL_ERROR("rbxConvex::setParams - ConvexHull with no faces, and %d tri faces",
                triangleCount);

  SDirection dirs[kConvexMaxDirections];
  int32_t nd = 0;
  for (int32_t f = 0; f < nf; ++f) {
    for (int32_t e = 0; e < faces[f].edgeCount; ++e) {
      const int a = faces[f].edge[e][0], b = faces[f].edge[e][1];
      bool known = false;
      // An edge normally turns up in the two faces that meet there; the second time it is skipped
      // so that it counts once.
      for (int32_t g = 0; g < nd && !known; ++g)
        for (int32_t m = 0; m < dirs[g].count && !known; ++m)
          known = sameEdge(dirs[g].edge[m], a, b);
      if (known) continue;
      float dir[3] = {localVertices[3 * b] - localVertices[3 * a],
                      localVertices[3 * b + 1] - localVertices[3 * a + 1],
                      localVertices[3 * b + 2] - localVertices[3 * a + 2]};
      if (rbDot3(dir, dir) > 0.0f) rbNormalize3(dir);
      int32_t g = 0;
      // The sign of an edge's direction depends on its vertex order, so opposite directions match
      // as well. A box's 12 edges end up in 3 groups.
      for (; g < nd; ++g)
        if (std::fabs(rbDot3(dir, dirs[g].dir)) > kSameNormal) break;
      if (g < nd) {
        SDirection& group = dirs[g];
        if (group.count >= kConvexMaxDirectionEdges)
          FATAL_ERROR("rbxConvex::setParams - more than %d edges in one direction",
                      kConvexMaxDirectionEdges);
        // The edge is turned to the group's side first, otherwise opposite directions would cancel
        // in the mean.
        if (rbDot3(dir, group.dir) <= 0.0f)
          for (float& v : dir) v = -v;
        const float k = static_cast<float>(group.count);
        // The old mean counts once per edge already in the group: with 3 edges it is weighted by 3
        // before the fourth is added.
        for (int i = 0; i < 3; ++i) group.dir[i] = group.dir[i] * k + dir[i];
        rbNormalize3(group.dir);
        group.edge[group.count][0] = static_cast<uint8_t>(a);
        group.edge[group.count][1] = static_cast<uint8_t>(b);
        ++group.count;
      } else {
        if (nd >= kConvexMaxDirections)
          FATAL_ERROR("rbxConvex::setParams - more than %d edge directions",
                      kConvexMaxDirections);
        SDirection& group = dirs[nd++];
        for (int i = 0; i < 3; ++i) group.dir[i] = dir[i];
        group.count = 1;
        group.edge[0][0] = static_cast<uint8_t>(a);
        group.edge[0][1] = static_cast<uint8_t>(b);
      }
    }
  }
  // nd counts directions, not edges; a box passes with exactly 3, while a flat rectangle has 2.
  if (nd < 3) FATAL_ERROR("rbxConvex::setParams - ConvexHull not at least 3 edges, %d edges", nd);

  // One block holds three arrays: 12 bytes per vertex, then the face loops, then two vertex
  // indices per direction. The floats go first so that they are aligned.
  const int32_t bytes = count * 12 + nf * kConvexMaxLoop + nd * 2;
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  if (!block) FATAL_ERROR("rbxConvex::setParams - Can't alloc %d bytes", bytes);
  worldVertices = reinterpret_cast<float*>(block);
  faceLoops = block + count * 12;
  edges = faceLoops + nf * kConvexMaxLoop;
  // The first edge found stands for its whole direction.
  for (int32_t g = 0; g < nd; ++g) {
    edges[2 * g] = dirs[g].edge[0][0];
    edges[2 * g + 1] = dirs[g].edge[0][1];
  }
  faceCount = nf;
  edgeCount = nd;

  for (int32_t f = 0; f < nf; ++f) {
    const SFace& face = faces[f];
    uint8_t* loop = faceLoops + f * kConvexMaxLoop;
    if (face.edgeCount > kConvexMaxLoop)
      FATAL_ERROR("rbxConvex::setParams - more than %d vertices in a face loop", kConvexMaxLoop);
    // Fewer than three edges remain when triangles of a face cancel each other's outline.
    if (face.edgeCount < 3)
      FATAL_ERROR("rbxConvex::setParams - face %d is not closed, %d edges", f, face.edgeCount);
    loop[0] = face.edge[0][0];
    loop[1] = face.edge[0][1];
    // Follows the outline by finding the edge that starts at the last vertex, which works because
    // the edges kept their winding. Edges 0-1, 2-3, 3-0 and 1-2 give the loop 0, 1, 2, 3.
    for (int32_t k = 2; k < face.edgeCount; ++k) {
      int32_t e = 0;
      while (e < face.edgeCount && face.edge[e][0] != loop[k - 1]) ++e;
      if (e == face.edgeCount)
        FATAL_ERROR("rbxConvex::setParams - face %d boundary is not one loop", f);
      loop[k] = face.edge[e][1];
    }
    // Unused slots carry the end mark, so a reader can stop there without knowing the vertex
    // count.
    for (int32_t k = face.edgeCount; k < kConvexMaxLoop; ++k) loop[k] = kConvexLoopEnd;
  }

  localPlanes = static_cast<float*>(std::malloc(sizeof(float) * 4 * nf));
  if (!localPlanes) FATAL_ERROR("rbxConvex::setParams - Can't alloc %d planes", nf);
  for (int32_t f = 0; f < nf; ++f) {
    const uint8_t* loop = faceLoops + f * kConvexMaxLoop;
    const int32_t n = faces[f].edgeCount;
    float* plane = localPlanes + 4 * f;
    plane[0] = plane[1] = plane[2] = 0.0f;
    // The cross products of neighbouring vertices add up to the normal times twice the face's
    // area. Using the whole outline evens out small differences between the merged triangles,
    // where the earlier face normal came from the first one alone.
    for (int32_t k = 0; k < n; ++k) {
      float c[3];
      rbCross3(c, localVertices + 3 * loop[(k + n - 1) % n], localVertices + 3 * loop[k]);
      for (int i = 0; i < 3; ++i) plane[i] += c[i];
    }
    rbNormalize3(plane);
    plane[3] = rbDot3(plane, localVertices + 3 * loop[n - 1]);
  }

  // Looks for corners where the outline runs almost straight on. This does not reject the shape;
  // it only reports.
  for (int32_t f = 0; f < nf; ++f) {
    const uint8_t* loop = faceLoops + f * kConvexMaxLoop;
    const int32_t n = faces[f].edgeCount;
    for (int32_t k = 0; k < n; ++k) {
      const float* prev = localVertices + 3 * loop[(k + n - 1) % n];
      const float* cur = localVertices + 3 * loop[k];
      const float* nxt = localVertices + 3 * loop[(k + 1) % n];
      const float a[3] = {cur[0] - prev[0], cur[1] - prev[1], cur[2] - prev[2]};
      const float b[3] = {nxt[0] - cur[0], nxt[1] - cur[1], nxt[2] - cur[2]};
      const float la = std::sqrt(rbDot3(a, a)), lb = std::sqrt(rbDot3(b, b));
      const float ab = std::fabs(rbDot3(a, b));
      // Compares the cosine without dividing, so an edge of length zero raises no report.
      if (ab > 0.9999918f * la * lb) {
        if (message) {
          const float limit = 180.0f - std::acos(0.999992f) * 57.2958f;
          float cosine = la * lb > 0.0f ? ab / (la * lb) : 1.0f;
          if (cosine > 1.0f) cosine = 1.0f;
          // The message buffer must hold 128 bytes. A later corner overwrites an earlier one's
          // text.
          std::snprintf(message, 128,
                        "Two edges are nearly co-linear, must be less than %6.2f deg, is %6.2f\n",
                        limit, 180.0f - std::acos(cosine) * 57.2958f);
        }
        // The flag is set here but not cleared anywhere in this function, so the caller must start
        // it at 0.
        if (warning) *warning = 1;
      }
    }
  }

  localCentre[0] = localCentre[1] = localCentre[2] = 0.0f;
  // The search starts from the local origin and uses the assembled face planes, not localPlanes.
  innerRadius = findCentre(faces, nf, localCentre, innerRadius);
}

// Refreshes the world vertices and the centre along with the box, so it must run after a change of
// pose before the world data is used.
void rbxConvex::computeAABB() {
  if (offset) rbGeomComputePosr(this);
  // The box grows from the geom's position, so it contains that point even when the vertices all
  // lie to one side.
  float lo[3] = {pos[0], pos[1], pos[2]};
  float hi[3] = {pos[0], pos[1], pos[2]};
  for (int32_t v = 0; v < vertexCount; ++v) {
    float* w = worldVertices + 3 * v;
    rbMultiply0_331(w, R, localVertices + 3 * v);
    for (int i = 0; i < 3; ++i) {
      w[i] += pos[i];
      if (w[i] < lo[i]) lo[i] = w[i];
      if (w[i] > hi[i]) hi[i] = w[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    aabb[2 * i] = lo[i];
    aabb[2 * i + 1] = hi[i];
  }
  rbMultiply0_331(worldCentre, R, localCentre);
  for (int i = 0; i < 3; ++i) worldCentre[i] += pos[i];
}

rbxGeom* rbCreateConvex(rbxGeom* space, const float* vertices, int32_t vertexCount,
                        const uint16_t* triangles, int32_t triangleCount, char* message,
                        int32_t* warning) {
  // The non-throwing form returns null on failure, which lets the fatal error below report it.
  void* memory = ::operator new(sizeof(rbxConvex), std::nothrow);
  if (!memory) FATAL_ERROR("rbCreateConvex - Unable to allocate memory for geom");
  auto* g = new (memory) rbxConvex(space);
  g->setParams(vertices, vertexCount, triangles, triangleCount, message, warning);
  return g;
}

// Gives the shape in world space. Faces and edges are vertex indices, so they are the same arrays
// the local variant returns. The geom must be a convex one, as the cast is not checked.
void rbGeomConvexGetParams(rbxGeom* geom, const float** vertices, int32_t* vertexCount,
                           const uint8_t** faces, int32_t* faceCount, const uint8_t** edges,
                           int32_t* edgeCount, const float** centre) {
  auto* c = static_cast<rbxConvex*>(geom);
  *vertices = c->worldVertices;
  *vertexCount = c->vertexCount;
  *faces = c->faceLoops;
  *faceCount = c->faceCount;
  *edges = c->edges;
  *edgeCount = c->edgeCount;
  *centre = c->worldCentre;
}

void rbGeomConvexGetLocalParams(rbxGeom* geom, const float** vertices, int32_t* vertexCount,
                                const uint8_t** faces, int32_t* faceCount, const uint8_t** edges,
                                int32_t* edgeCount, const float** centre) {
  auto* c = static_cast<rbxConvex*>(geom);
  *vertices = c->localVertices;
  *vertexCount = c->vertexCount;
  *faces = c->faceLoops;
  *faceCount = c->faceCount;
  *edges = c->edges;
  *edgeCount = c->edgeCount;
  *centre = c->localCentre;
}

float rbGeomConvexGetInnerRadius(const rbxGeom* geom) {
  return static_cast<const rbxConvex*>(geom)->innerRadius;
}

// Four floats per face, the outward unit normal and then its offset, in the same order as the face
// loops.
const float* rbGeomConvexGetLocalPlanes(const rbxGeom* geom) {
  return static_cast<const rbxConvex*>(geom)->localPlanes;
}
