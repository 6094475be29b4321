#pragma once

// SCullSlabList: a convex volume as up to 16 slabs, each the region
// min <= normal . p <= max. Views keep their view volume and the volume of
// their visible region in it; the display list culls against two of them.
// A list with count 1, normal (1, 0, 0), min FLT_MAX and max FLT_MIN is the
// empty volume: every point lies below its minimum.
//
// Stored as a record (count, then 16 slabs of normal, min, max); copy it
// with plain assignment. Main thread only, like its users.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

class CConvexPolyhedron;

constexpr uint32_t kCullSlabCapacity = 16;

struct SCullSlab {
  CVector normal;  ///< unit direction
  float min;
  float max;
};
static_assert(sizeof(SCullSlab) == 20);

struct SCullSlabList {
  uint32_t count;
  SCullSlab slabs[kCullSlabCapacity];

  /// The empty volume.
  void setEmpty();
  /// Three slabs along x, y and z with the box's extents; a box inverted on
  /// any axis gives the empty volume.
  void setFromBox(const CBoundingBox& box);
  /// Slabs around a polyhedron: candidate directions are its face normals
  /// (skipping any within |cos| > 0.98 of an earlier one, at most 48), the
  /// thinnest first, then greedily the thin ones at large angles to those
  /// taken, 16 at most. False, and the empty volume, for an empty polyhedron.
  bool build(const CConvexPolyhedron& polyhedron);
};
static_assert(sizeof(SCullSlabList) == 4 + 16 * 20);

/// -1 when the box lies outside some slab (its smallest projection at or
/// above max, or its largest at or below min), 1 when it lies inside every
/// slab, else 0. A list with count 0 answers 1.
int32_t classifyBox(const SCullSlabList& list, const CBoundingBox& box);
