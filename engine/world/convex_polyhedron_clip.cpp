// Clipping a convex polyhedron by planes.
//
// A single-plane clip works in four steps: classify the vertices against the
// tolerance band; split every edge that runs from outside to inside at a new
// vertex exactly on the plane; cut the outside runs out of every loop (a loop
// with no vertex inside goes entirely, a loop with both keeps its inside part
// and closes each gap with one half-edge); then close the hole with one cap
// face whose loop runs backwards along the half-edges left without a twin.
// Because the split vertices and the band vertices are the only ones on the
// plane, the cap's boundary runs through exactly those.

#include <cmath>

#include "world/convex_polyhedron.h"
#include "world/convex_polyhedron_pool.h"
#include "world/cull_slab_list.h"

namespace {

enum : int32_t { kInside = -1, kOnPlane = 0, kOutside = 1 };
enum : int32_t { kClipEmptied = 0, kClipKept = 1, kClipFailed = -1 };

int32_t classOf(const SPolyVertex* v) { return v->mark; }

// Collects a face's loop into edges (at most capacity); returns the count.
int32_t collectLoop(SPolyFace* f, SPolyHalfEdge** edges, int32_t capacity) {
  int32_t n = 0;
  SPolyHalfEdge* e = f->first;
  if (e == nullptr) return 0;
  do {
    if (n < capacity) edges[n] = e;
    ++n;
    e = e->next;
  } while (e != f->first);
  return n < capacity ? n : capacity;
}

SPolyHalfEdge* g_loopScratch[kPolyHalfEdgePoolSize];
SPolyHalfEdge* g_capFrom[kPolyVertexPoolSize];
SPolyHalfEdge* g_capEdges[kPolyHalfEdgePoolSize];

}  // namespace

int32_t CConvexPolyhedron::clipByPlaneOnce(const CVector& normal, float d, float t) {
  int32_t inside = 0;
  int32_t outside = 0;
  for (SPolyVertex* v = vertices; v != nullptr; v = v->next) {
    const float s = normal.dot(v->position) - d;
    v->distance = s;
    if (s > t) {
      v->mark = kOutside;
      ++outside;
    } else if (s < -t) {
      v->mark = kInside;
      ++inside;
    } else {
      v->mark = kOnPlane;
    }
  }
  if (inside == 0) {
    clear();
    return kClipEmptied;
  }
  if (outside == 0) return kClipKept;

  // Split crossing edges; both half-edges of an edge share the new vertex.
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    SPolyHalfEdge* e = f->first;
    do {
      const SPolyVertex* a = e->start;
      const SPolyVertex* b = e->next->start;
      if (classOf(a) * classOf(b) == -1) {
        const float sa = a->distance;
        const float sb = b->distance;
        const CVector p = (b->position * sa - a->position * sb) * (1.0f / (sa - sb));
        SPolyVertex* v = allocPolyVertex();
        v->position = p;
        v->mark = kOnPlane;
        v->distance = 0.0f;
        v->next = vertices;
        vertices = v;
        SPolyHalfEdge* tw = e->twin;
        SPolyHalfEdge* e2 = insertHalfEdgeAfter(e, v);
        SPolyHalfEdge* t2 = insertHalfEdgeAfter(tw, v);
        e->twin = t2;
        t2->twin = e;
        e2->twin = tw;
        tw->twin = e2;
      }
      e = e->next;
    } while (e != f->first);
  }

  // Mark the half-edges that go: every one of a loop without an inside
  // vertex, and every one starting outside. face->mark: 1 loop goes, 2 cut.
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    bool hasIn = false;
    bool hasOut = false;
    SPolyHalfEdge* e = f->first;
    do {
      hasIn |= classOf(e->start) == kInside;
      hasOut |= classOf(e->start) == kOutside;
      e = e->next;
    } while (e != f->first);
    f->mark = !hasIn ? 1 : (hasOut ? 2 : 0);
    e = f->first;
    do {
      e->mark = (f->mark == 1 || classOf(e->start) == kOutside) ? 1 : 0;
      e = e->next;
    } while (e != f->first);
  }
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    if (f->mark == 1) continue;
    SPolyHalfEdge* e = f->first;
    do {
      if (e->mark == 0 && e->twin != nullptr && e->twin->mark == 1) e->twin = nullptr;
      e = e->next;
    } while (e != f->first);
  }
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    if (f->mark == 0) continue;
    const int32_t n = collectLoop(f, g_loopScratch, kPolyHalfEdgePoolSize);
    for (int32_t i = 0; i < n; ++i) {
      if (g_loopScratch[i]->mark == 1) removeHalfEdge(g_loopScratch[i]);
    }
  }

  // The cap: one half-edge against every half-edge left without a twin,
  // chained end to start. Each vertex on the plane must start at most one
  // and the chain must close through all of them; a cut that grazes vertices
  // in the band can pinch the rim instead, which the caller resolves.
  for (SPolyVertex* v = vertices; v != nullptr; v = v->next) g_capFrom[polyVertexIndex(v)] = nullptr;
  SPolyFace* cap = nullptr;
  int32_t capCount = 0;
  bool pinched = false;
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    SPolyHalfEdge* e = f->first;
    if (e == nullptr) continue;
    do {
      if (e->twin == nullptr) {
        if (cap == nullptr) cap = allocPolyFace();
        SPolyHalfEdge* c = allocPolyHalfEdge();
        c->face = cap;
        c->start = e->next->start;
        c->twin = e;
        e->twin = c;
        pinched |= g_capFrom[polyVertexIndex(c->start)] != nullptr;
        g_capFrom[polyVertexIndex(c->start)] = c;
        g_capEdges[capCount++] = c;
        cap->first = c;
      }
      e = e->next;
    } while (e != f->first);
  }
  if (cap != nullptr && !pinched) {
    for (int32_t i = 0; i < capCount; ++i) {
      SPolyHalfEdge* c = g_capEdges[i];
      SPolyHalfEdge* n = g_capFrom[polyVertexIndex(c->twin->start)];
      if (n == nullptr || n->prev != nullptr) {
        pinched = true;
        break;
      }
      c->next = n;
      n->prev = c;
    }
    if (!pinched) {
      int32_t steps = 0;
      SPolyHalfEdge* c = cap->first;
      do {
        c = c->next;
        ++steps;
      } while (c != cap->first && steps <= capCount);
      pinched = steps != capCount;
    }
  }
  if (pinched) {
    for (int32_t i = 0; i < capCount; ++i) {
      g_capEdges[i]->twin->twin = nullptr;
      freePolyHalfEdge(g_capEdges[i]);
    }
    freePolyFace(cap);
    // Every loop is still closed; twinless half-edges are fine for clear.
    clear();
    return kClipFailed;
  }
  if (cap != nullptr) {
    cap->next = faces;
    faces = cap;
  }
  bool degenerate = false;
  if (cap != nullptr) {
    computeFacePlane(cap);
    degenerate = cap->normal.lengthSquared() < 0.7f;
  }
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    if (f->mark == 2 && f->first != nullptr) {
      computeFacePlane(f);
      degenerate |= f->normal.lengthSquared() < 0.7f;
    }
    f->mark = 0;
  }
  if (degenerate) {
    removeDegenerateFaces();
  } else {
    dropUnusedRecords();
  }
  if (faces == nullptr) {
    clear();
    return kClipEmptied;
  }
  return kClipKept;
}

bool CConvexPolyhedron::clipByPlane(const CVector& normal, float d) {
  ++g_polyPlaneClipCount;
  const float t = planeTolerance(d);
  // Only a cut grazing vertices inside the band can pinch the cap's rim, so
  // only then is a copy kept to retry with exact signs (no band). If even
  // that fails the solid stays as it was: a larger volume is the safe answer
  // for culling.
  bool grazing = false;
  bool in = false;
  bool out = false;
  for (const SPolyVertex* v = vertices; v != nullptr; v = v->next) {
    const float s = normal.dot(v->position) - d;
    grazing |= s <= t && s >= -t;
    in |= s < -t;
    out |= s > t;
  }
  if (!(grazing && in && out)) return clipByPlaneOnce(normal, d, t) == kClipKept;
  CConvexPolyhedron backup(*this);
  int32_t result = clipByPlaneOnce(normal, d, t);
  if (result == kClipFailed) {
    copyFrom(backup);
    result = clipByPlaneOnce(normal, d, 0.0f);
  }
  if (result == kClipFailed) {
    copyFrom(backup);
    return true;
  }
  return result == kClipKept;
}

bool CConvexPolyhedron::clipToPlanes(const SCullSlabList& slabs) {
  if (faces == nullptr) return false;
  if (slabs.count < 1) return true;
  bool lowerCut[kCullSlabCapacity];
  bool upperCut[kCullSlabCapacity];
  const uint32_t count = slabs.count < kCullSlabCapacity ? slabs.count : kCullSlabCapacity;
  for (uint32_t i = 0; i < count; ++i) {
    const SCullSlab& slab = slabs.slabs[i];
    const float tLo = planeTolerance(slab.min);
    const float tHi = planeTolerance(slab.max);
    int32_t total = 0;
    int32_t atLower = 0;
    int32_t atUpper = 0;
    lowerCut[i] = false;
    upperCut[i] = false;
    for (const SPolyVertex* v = vertices; v != nullptr; v = v->next) {
      const float q = slab.normal.dot(v->position);
      ++total;
      if (q < slab.min + tLo) {
        ++atLower;
        if (q < slab.min - tLo) lowerCut[i] = true;
      } else if (q > slab.max - tHi) {
        ++atUpper;
        if (q > slab.max + tHi) upperCut[i] = true;
      }
    }
    if (total == 0 || atLower == total || atUpper == total) {
      clear();
      return false;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const SCullSlab& slab = slabs.slabs[i];
    if (lowerCut[i] && !clipByPlane(-slab.normal, -slab.min)) return false;
    if (upperCut[i] && !clipByPlane(slab.normal, slab.max)) return false;
  }
  return true;
}

bool CConvexPolyhedron::clipToPlaneList(int32_t count, const CVector* normals,
                                        const float* distances) {
  if (faces == nullptr) return false;
  if (count < 1) return true;
  constexpr int32_t kBatch = 32;
  int32_t batch[kBatch];
  int32_t batched = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float t = planeTolerance(distances[i]);
    bool in = false;
    bool out = false;
    for (const SPolyVertex* v = vertices; v != nullptr && !(in && out); v = v->next) {
      const float s = normals[i].dot(v->position) - distances[i];
      if (s > t) out = true;
      if (s < -t) in = true;
    }
    if (out && !in) {
      clear();
      return false;
    }
    if (out && in) batch[batched++] = i;
    if (batched == kBatch || (i + 1 == count && batched > 0)) {
      for (int32_t k = 0; k < batched; ++k) {
        if (!clipByPlane(normals[batch[k]], distances[batch[k]])) return false;
      }
      batched = 0;
    }
  }
  return true;
}
