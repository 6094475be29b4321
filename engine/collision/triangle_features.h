#pragma once

// The feature rules every collision test against mesh and level triangles
// follows. Triangles of one mesh share edges and vertices; without these
// rules a shape touching a shared edge would be reported by both triangles,
// with two normals, or with a sideways normal out of a smooth surface.
//
// - Feature flags (the triangle's `extraWord`): a set bit marks an exposed
//   edge or vertex, where the surface really has a crease or a border.
// - Ownership: an unexposed edge belongs to exactly one of its two
//   triangles, the one that runs it from the lexicographically smaller
//   vertex to the larger (neighbours with consistent winding run a shared
//   edge in opposite directions).
// - Classification of a contact by its barycentric position (s, t), where
//   p = V0 + s (V1 - V0) + t (V2 - V0): t = 0 on V0->V1, s = 0 on V2->V0,
//   s + t = 1 on V1->V2.
//
// Plain functions on records; no state, no allocation. Any thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_result.h"

/// Feature flag bits of STriangle::extraWord.
constexpr uint32_t kTriangleEdge01 = 1;
constexpr uint32_t kTriangleEdge12 = 2;
constexpr uint32_t kTriangleEdge20 = 4;
constexpr uint32_t kTriangleVertex0 = 8;
constexpr uint32_t kTriangleVertex1 = 16;
constexpr uint32_t kTriangleVertex2 = 32;
constexpr uint32_t kTriangleAllFeatures = 63;

/// A triangle prepared for in-plane edge tests. A point p lies inside the
/// slab of edge k when edgeNormals[k] . p >= edgeOffsets[k].
struct STriangleEdges {
  STriangle triangle;
  CVector edges[3];        ///< V1 - V0, V2 - V1, V0 - V2 (not normalised)
  CVector edgeNormals[3];  ///< unit inward normals n x edge, in the plane
  float edgeOffsets[3];    ///< edgeNormals[k] . start vertex of edge k
};

/// Inward edge normal n x e / |e| of the edge V0->V1 (V1->V2, V2->V0) into
/// normal; returns the edge length. A zero-length edge gives a zero normal
/// and 0.
float triangleEdgeNormalAB(CVector& normal, const STriangle& triangle);
float triangleEdgeNormalBC(CVector& normal, const STriangle& triangle);
float triangleEdgeNormalCA(CVector& normal, const STriangle& triangle);
/// Edge k in the order V0->V1, V1->V2, V2->V0.
float triangleEdgeNormal(CVector& normal, const STriangle& triangle, int32_t edge);

/// Fills the edges, normals and offsets of a record whose triangle is set.
void prepareTriangleEdges(STriangleEdges& prepared);

/// True when a contact at (s, t) lies on an unexposed edge that the
/// neighbouring triangle owns, so this triangle must not report it.
bool isEdgeOwnedByNeighbour(const STriangle& triangle, float s, float t);
/// True when a contact at (s, t) may carry its own feature normal: inside
/// the face, on an exposed edge, or at an exposed vertex.
bool isFeatureExposed(const STriangle& triangle, float s, float t);

/// Vertex k of a triangle (0 to 2).
inline const CVector& triangleVertex(const STriangle& t, int32_t k) {
  return k == 0 ? t.vertex0 : (k == 1 ? t.vertex1 : t.vertex2);
}

/// The triangle area of a hit: a copy of the triangle and its reference, or
/// a cleared area when there is none.
void setHitTriangle(SCollisionResult* hit, const STriangle* triangle);
