#pragma once

// A ray or segment query against a convex hull (a placed convex geom seen
// through its convex record): where the ray enters the hull. A nearest-hit
// test: the entry must lie below the query's limit, and it lowers the limit
// (and the bounds) before it is recorded. The hull's face planes are made on
// first use. No other state; the query's thread.

#include "collision/shape_records.h"

class CCollision;
struct SConvexHull;

/// Records the entry point and the entered face's outward normal; a ray
/// starting inside the hull, or passing beside it, records nothing.
bool collideRayWithGeomQuery(CCollision& query, const SSegment& ray, SConvexHull& hull);
