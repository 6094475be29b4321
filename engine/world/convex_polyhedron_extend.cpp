// Growing a convex polyhedron to the hull of itself and a point.
//
// The faces that do not see the point and hang together with the one the
// point lies deepest behind remain; everything else goes, and the hole's
// rim (the horizon: half-edges of removed faces whose twins remain) becomes
// the base of a fan of triangles meeting at the point.

#include <cmath>

#include "world/convex_polyhedron.h"
#include "world/convex_polyhedron_pool.h"

namespace {

enum : int32_t { kFaceRemains = 1, kFaceSees = 2 };

SPolyFace* g_floodStack[kPolyFacePoolSize];
SPolyHalfEdge* g_horizon[kPolyHalfEdgePoolSize];
SPolyFace* g_fanByStart[kPolyVertexPoolSize];
int32_t g_horizonByStart[kPolyVertexPoolSize];

// The fan needs the horizon to be one simple loop: each rim vertex starts
// exactly one horizon half-edge, and following them from any one comes back
// to it through all of them. Faces within the tolerance band can leave the
// removed region pinched or in pieces (several loops, a vertex twice); a fan
// over such a rim would leave half-edges without twins.
bool horizonIsOneLoop(SPolyVertex* vertices, int32_t count) {
  if (count < 3) return false;
  for (SPolyVertex* v = vertices; v != nullptr; v = v->next) g_horizonByStart[polyVertexIndex(v)] = -1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t& slot = g_horizonByStart[polyVertexIndex(g_horizon[i]->start)];
    if (slot >= 0) return false;
    slot = i;
  }
  int32_t at = 0;
  for (int32_t step = 1; step <= count; ++step) {
    at = g_horizonByStart[polyVertexIndex(g_horizon[at]->next->start)];
    if (at < 0) return false;
    if (at == 0) return step == count;
  }
  return false;
}

}  // namespace

// The box of the solid's corners and p: a hull of both, coarser than the
// exact one, for the rare rim the fan cannot close.
void CConvexPolyhedron::extendToBoxWithPoint(const CVector& p) {
  CBoundingBox box;
  box.setPoint(p);
  for (const SPolyVertex* v = vertices; v != nullptr; v = v->next) box.includePoint(v->position);
  clear();
  setFromBox(box);
}

void CConvexPolyhedron::extendToPoint(const CVector& p) {
  const float pLength = p.length();
  float most = 0.0f;
  float deepest = 0.0f;
  SPolyFace* mostSeeing = nullptr;
  SPolyFace* deepestBehind = nullptr;
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    const float s = f->normal.dot(p) - f->distance;
    const float tolerance = 0.001f * std::fabs(f->distance) + 0.001f * pLength + 0.001f;
    if (s > tolerance) {
      f->mark = kFaceSees;
      if (s > most) {
        most = s;
        mostSeeing = f;
      }
    } else {
      f->mark = 0;
      if (s < deepest) {
        deepest = s;
        deepestBehind = f;
      }
    }
  }
  if (most < 0.2f || mostSeeing == nullptr || deepestBehind == nullptr) {
    for (SPolyFace* f = faces; f != nullptr; f = f->next) f->mark = 0;
    return;
  }

  int32_t top = 0;
  deepestBehind->mark = kFaceRemains;
  g_floodStack[top++] = deepestBehind;
  while (top > 0) {
    SPolyFace* f = g_floodStack[--top];
    SPolyHalfEdge* e = f->first;
    do {
      SPolyFace* g = e->twin->face;
      if (g->mark == 0) {
        g->mark = kFaceRemains;
        g_floodStack[top++] = g;
      }
      e = e->next;
    } while (e != f->first);
  }

  int32_t horizonCount = 0;
  for (SPolyFace* f = faces; f != nullptr; f = f->next) {
    if (f->mark == kFaceRemains) continue;
    SPolyHalfEdge* e = f->first;
    do {
      if (e->twin->face->mark == kFaceRemains) g_horizon[horizonCount++] = e;
      e = e->next;
    } while (e != f->first);
  }

  if (!horizonIsOneLoop(vertices, horizonCount)) {
    extendToBoxWithPoint(p);
    return;
  }

  SPolyVertex* apex = allocPolyVertex();
  apex->position = p;
  apex->next = vertices;
  vertices = apex;
  for (SPolyVertex* v = vertices; v != nullptr; v = v->next) g_fanByStart[polyVertexIndex(v)] = nullptr;

  // One triangle (a, b, apex) per horizon half-edge a -> b; its base takes
  // over the horizon half-edge's twin.
  SPolyFace* fanHead = nullptr;
  for (int32_t i = 0; i < horizonCount; ++i) {
    SPolyHalfEdge* h = g_horizon[i];
    SPolyFace* tri = allocPolyFace();
    SPolyHalfEdge* base = allocPolyHalfEdge();
    base->face = tri;
    base->start = h->start;
    base->next = base->prev = base;
    tri->first = base;
    SPolyHalfEdge* up = insertHalfEdgeAfter(base, h->next->start);
    insertHalfEdgeAfter(up, apex);
    // A side edge leads the loop, so a sliver triangle (short base) joins
    // its neighbour in the fan, not the face below its base.
    tri->first = up;
    base->twin = h->twin;
    h->twin->twin = base;
    g_fanByStart[polyVertexIndex(h->start)] = tri;
    tri->next = fanHead;
    fanHead = tri;
  }
  for (SPolyFace* tri = fanHead; tri != nullptr; tri = tri->next) {
    SPolyHalfEdge* up = tri->first;  // b -> apex
    SPolyFace* neighbour = g_fanByStart[polyVertexIndex(up->start)];
    if (neighbour == nullptr) continue;
    SPolyHalfEdge* down = neighbour->first->next;  // apex -> b
    up->twin = down;
    down->twin = up;
  }

  // Drop the removed faces with their loops, then hang the fan in.
  SPolyFace** link = &faces;
  while (*link != nullptr) {
    SPolyFace* f = *link;
    if (f->mark == kFaceRemains) {
      f->mark = 0;
      link = &f->next;
      continue;
    }
    *link = f->next;
    SPolyHalfEdge* e = f->first;
    e->prev->next = nullptr;
    while (e != nullptr) {
      SPolyHalfEdge* n = e->next;
      freePolyHalfEdge(e);
      e = n;
    }
    freePolyFace(f);
  }
  while (fanHead != nullptr) {
    SPolyFace* tri = fanHead;
    fanHead = tri->next;
    computeFacePlane(tri);
    tri->next = faces;
    faces = tri;
  }
  removeDegenerateFaces();
}
