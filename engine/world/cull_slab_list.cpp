/*
 * Represents a convex volume as pairs of parallel planes and tests axis-aligned boxes against it.
 * The list is filled as empty, from a box, or from a polyhedron's faces and vertices; the last two
 * fall back on setEmpty when there is no volume to describe. classifyBox then works from the list
 * alone, projecting the box onto each slab normal.
 */
#include "world/cull_slab_list.h"

#include <cfloat>
#include <cmath>

#include "world/convex_polyhedron.h"

void SCullSlabList::setEmpty() {
  count = 1;
  slabs[0].normal.set(1.0f, 0.0f, 0.0f);
  slabs[0].min = FLT_MAX;
  slabs[0].max = FLT_MIN;
}

void SCullSlabList::setFromBox(const CBoundingBox& box) {
  // The comparison is strict, so a flat box (min equal to max on an axis) still gets its three
  // slabs, one of zero width.
  if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z) {
    setEmpty();
    return;
  }
  count = 3;
  slabs[0] = {CVector(1.0f, 0.0f, 0.0f), box.min.x, box.max.x};
  slabs[1] = {CVector(0.0f, 1.0f, 0.0f), box.min.y, box.max.y};
  slabs[2] = {CVector(0.0f, 0.0f, 1.0f), box.min.z, box.max.z};
}

bool SCullSlabList::build(const CConvexPolyhedron& polyhedron) {
  constexpr int32_t kMaxCandidates = 48;
  if (polyhedron.faces == nullptr) {
    setEmpty();
    return false;
  }
  SCullSlab candidates[kMaxCandidates];
  int32_t n = 0;
  for (const SPolyFace* f = polyhedron.faces; f != nullptr && n < kMaxCandidates; f = f->next) {
    bool parallel = false;
    for (int32_t k = 0; k < n && !parallel; ++k) {
      // The absolute value makes opposite faces count as one direction, since a slab already
      // bounds both sides: a box's six faces leave three candidates.
      parallel = std::fabs(f->normal.dot(candidates[k].normal)) > 0.98f;
    }
    if (parallel) continue;
    SCullSlab& c = candidates[n++];
    c.normal = f->normal;
    c.min = 1e30f;
    c.max = -1e30f;
    for (const SPolyVertex* v = polyhedron.vertices; v != nullptr; v = v->next) {
      const float q = c.normal.dot(v->position);
      if (q < c.min) c.min = q;
      if (q > c.max) c.max = q;
    }
    // Still inverted means no vertex was visited, so the faces have no extent to measure.
    if (c.max < c.min) {
      setEmpty();
      return false;
    }
  }
  int32_t best = 0;
  for (int32_t j = 1; j < n; ++j) {
    if (candidates[j].max - candidates[j].min < candidates[best].max - candidates[best].min) best = j;
  }
  count = 0;
  slabs[count++] = candidates[best];
  // The last candidate fills the gap, so the remaining ones change order, which matters only for
  // ties.
  candidates[best] = candidates[--n];
  while (n > 0 && count < kCullSlabCapacity) {
    float bestCost = 0.0f;
    best = -1;
    for (int32_t j = 0; j < n; ++j) {
      float alignment = 2.0f;
      for (uint32_t k = 0; k < count; ++k) {
        const float c = slabs[k].normal.dot(candidates[j].normal);
        alignment += c * c;
      }
      // Thickness is weighted by alignment with the slabs already taken. After an x slab, a z
      // candidate of extent 2 costs 52 * 2 = 104, while a diagonal at 45 degrees with extent 2.12
      // costs 52.12 * 2.5 = 130.3, so z goes first. Dividing by count scales all candidates of a
      // round alike and does not alter the choice.
      const float cost = (candidates[j].max - candidates[j].min + 50.0f) * alignment /
                         static_cast<float>(count);
      if (best < 0 || cost < bestCost) {
        bestCost = cost;
        best = j;
      }
    }
    slabs[count++] = candidates[best];
    candidates[best] = candidates[--n];
  }
  return true;
}

int32_t classifyBox(const SCullSlabList& list, const CBoundingBox& box) {
  bool inside = true;
  const uint32_t count = list.count < kCullSlabCapacity ? list.count : kCullSlabCapacity;
  for (uint32_t i = 0; i < count; ++i) {
    const SCullSlab& s = list.slabs[i];
    const CVector& n = s.normal;
    // The corners with the smallest and largest projection pick min or max
    // per axis by the sign of the normal's component.
    const float dmin = n.x * (n.x >= 0.0f ? box.min.x : box.max.x) +
                       n.y * (n.y >= 0.0f ? box.min.y : box.max.y) +
                       n.z * (n.z >= 0.0f ? box.min.z : box.max.z);
    const float dmax = n.x * (n.x >= 0.0f ? box.max.x : box.min.x) +
                       n.y * (n.y >= 0.0f ? box.max.y : box.min.y) +
                       n.z * (n.z >= 0.0f ? box.max.z : box.min.z);
    // Touching counts as outside, and one such slab settles the answer even if earlier slabs were
    // straddled.
    if (dmin >= s.max || s.min >= dmax) return -1;
    if (dmin < s.min || dmax > s.max) inside = false;
  }
  return inside ? 1 : 0;
}
