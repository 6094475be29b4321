#pragma once

// The three record pools behind every CConvexPolyhedron, for the polyhedron's
// own sources and its tests. Allocation pops the head of a free list and
// clears the record's links; freeing pushes the record back at the head.
// An empty pool is fatal.

#include <cstdint>

#include "world/convex_polyhedron.h"

void initPolyPools();
SPolyFace* allocPolyFace();
SPolyVertex* allocPolyVertex();
SPolyHalfEdge* allocPolyHalfEdge();
void freePolyFace(SPolyFace* face);
void freePolyVertex(SPolyVertex* vertex);
void freePolyHalfEdge(SPolyHalfEdge* edge);

/// Pool indices, for scratch tables indexed by record.
int32_t polyVertexIndex(const SPolyVertex* vertex);
int32_t polyHalfEdgeIndex(const SPolyHalfEdge* edge);
int32_t polyFaceIndex(const SPolyFace* face);

/// Inserts a new half-edge starting at start into edge's loop, right after edge.
SPolyHalfEdge* insertHalfEdgeAfter(SPolyHalfEdge* edge, SPolyVertex* start);
/// Unlinks edge from its loop (the face's first half-edge moves on, or
/// becomes null when the loop empties) and frees it.
void removeHalfEdge(SPolyHalfEdge* edge);
/// Tolerance band of a plane at distance d: 0.001 |d| + 0.01.
inline float planeTolerance(float d) { return 0.001f * (d < 0.0f ? -d : d) + 0.01f; }
