#pragma once

// Contact feature builders for the separating-axis tests of triangles
// against triangles and segments: once the axis is known they say which
// feature of a shape touches (a point, an edge or a face), as a clip
// polygon (SClipPolygon: count, points, a normal per point) that the
// caller then clips against the other shape.
//
// No state, no allocation; any thread.

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision_records/collision_result.h"

/// The other triangle's feature nearest along the reference normal: its
/// whole face clipped to the reference triangle's edge planes when the two
/// are parallel, else its deepest vertex, edge or face.
void buildTriangleFeature(SClipPolygon* feature, const STriangle& reference, const STriangle& other);
/// The other triangle's vertices with the smallest projection on the
/// reference normal: one vertex (normal -nA), an edge or the face.
void buildDeepestVertexFeature(SClipPolygon* feature, const STriangle& reference, const STriangle& other);
/// A segment (start, vector) against a triangle: the parallel form when
/// vector . n is (nearly) 0, else the crossing form with vector x n.
void buildSegmentFeature(SClipPolygon* feature, const CVector& start, const CVector& vector,
                         const STriangle& triangle);
/// Both segment ends clipped to the slab between the triangle's plane and
/// the plane |n|^2 above it.
void buildParallelSegmentFeature(SClipPolygon* feature, const CVector& start, const CVector& vector,
                                 const STriangle& triangle);
/// The point where the segment's line meets the plane through vertex 0 that
/// holds the triangle normal and the cross direction; empty when the line
/// runs parallel to that plane.
void buildCrossingSegmentFeature(SClipPolygon* feature, const CVector& start, const CVector& vector,
                                 const STriangle& triangle, const CVector& cross);
