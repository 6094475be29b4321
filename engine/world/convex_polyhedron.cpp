/*
 * Builds closed solids from face, vertex and half-edge records drawn from three fixed pools that
 * all solids share. Each face has a circular loop of half-edges in winding order; a half-edge's
 * twin is the opposite one in the neighbouring face, and the loops share the vertices. Corner
 * tables give the loops, the loops give the planes, and removeDegenerateFaces can fold faces
 * without a usable plane into their neighbours. Each record belongs to one solid until it goes
 * back to its pool.
 */
#include "world/convex_polyhedron.h"

#include <cmath>

#include "base/core/fatal_error.h"
#include "world/convex_polyhedron_pool.h"

uint32_t g_polyPlaneClipCount = 0;

namespace {

SPolyFace g_facePool[kPolyFacePoolSize];
SPolyVertex g_vertexPool[kPolyVertexPoolSize];
SPolyHalfEdge g_edgePool[kPolyHalfEdgePoolSize];
// Heads of the free lists, chained through each record's own next field. They and the counts are
// plain globals without a lock, so solids must not be built, copied or destroyed on two threads at
// once.
SPolyFace* g_freeFaces = nullptr;
SPolyVertex* g_freeVertices = nullptr;
SPolyHalfEdge* g_freeEdges = nullptr;
int32_t g_freeFaceCount = 0;
int32_t g_freeVertexCount = 0;
int32_t g_freeEdgeCount = 0;
bool g_poolsReady = false;

// Hexahedron faces by corner index (bit 0 +x, bit 1 +y, bit 2 +z), wound so
// that the Newell normal points outward for corners of a right-handed box.
const int8_t kHexFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
// Pyramid faces: four sides around the apex (index 4) padded with -1, then the base.
const int8_t kPyramidFaces[5][4] = {
    {4, 0, 2, -1}, {4, 3, 1, -1}, {4, 1, 0, -1}, {4, 2, 3, -1}, {0, 1, 3, 2}};

}  // namespace

// Chains the pools into free lists on the first call and does nothing after that, since chaining
// again would hand out records still in use.
void initPolyPools() {
  if (g_poolsReady) return;
  g_poolsReady = true;
  for (int32_t i = 0; i < kPolyFacePoolSize; ++i) {
    g_facePool[i] = {};
    g_facePool[i].next = i + 1 < kPolyFacePoolSize ? &g_facePool[i + 1] : nullptr;
  }
  for (int32_t i = 0; i < kPolyVertexPoolSize; ++i) {
    g_vertexPool[i] = {};
    g_vertexPool[i].next = i + 1 < kPolyVertexPoolSize ? &g_vertexPool[i + 1] : nullptr;
  }
  for (int32_t i = 0; i < kPolyHalfEdgePoolSize; ++i) {
    g_edgePool[i] = {};
    g_edgePool[i].next = i + 1 < kPolyHalfEdgePoolSize ? &g_edgePool[i + 1] : nullptr;
  }
  g_freeFaces = g_facePool;
  g_freeVertices = g_vertexPool;
  g_freeEdges = g_edgePool;
  g_freeFaceCount = kPolyFacePoolSize;
  g_freeVertexCount = kPolyVertexPoolSize;
  g_freeEdgeCount = kPolyHalfEdgePoolSize;
}

// Pops the head of the free list. The link is read before the record is cleared, because clearing
// wipes next. FATAL_ERROR must not return, as the next line reads through the pointer.
SPolyFace* allocPolyFace() {
  initPolyPools();
  SPolyFace* f = g_freeFaces;
  if (f == nullptr) FATAL_ERROR("Out of convex polyhedra faces.");
  g_freeFaces = f->next;
  --g_freeFaceCount;
  *f = {};
  return f;
}

SPolyVertex* allocPolyVertex() {
  initPolyPools();
  SPolyVertex* v = g_freeVertices;
  if (v == nullptr) FATAL_ERROR("Out of convex polyhedra verts.");
  g_freeVertices = v->next;
  --g_freeVertexCount;
  *v = {};
  return v;
}

SPolyHalfEdge* allocPolyHalfEdge() {
  initPolyPools();
  SPolyHalfEdge* e = g_freeEdges;
  if (e == nullptr) FATAL_ERROR("Out of convex polyhedra edges.");
  g_freeEdges = e->next;
  --g_freeEdgeCount;
  *e = {};
  return e;
}

// Pushes the record on the free list, which overwrites its next; callers must read next and unlink
// the record first.
void freePolyFace(SPolyFace* face) {
  face->next = g_freeFaces;
  g_freeFaces = face;
  ++g_freeFaceCount;
}

void freePolyVertex(SPolyVertex* vertex) {
  vertex->next = g_freeVertices;
  g_freeVertices = vertex;
  ++g_freeVertexCount;
}

void freePolyHalfEdge(SPolyHalfEdge* edge) {
  edge->next = g_freeEdges;
  g_freeEdges = edge;
  ++g_freeEdgeCount;
}

int32_t polyVertexIndex(const SPolyVertex* vertex) {
  return static_cast<int32_t>(vertex - g_vertexPool);
}
int32_t polyHalfEdgeIndex(const SPolyHalfEdge* edge) {
  return static_cast<int32_t>(edge - g_edgePool);
}
int32_t polyFaceIndex(const SPolyFace* face) { return static_cast<int32_t>(face - g_facePool); }

int32_t getFreePolyFaceCount() {
  initPolyPools();
  return g_freeFaceCount;
}
int32_t getFreePolyVertexCount() {
  initPolyPools();
  return g_freeVertexCount;
}
int32_t getFreePolyHalfEdgeCount() {
  initPolyPools();
  return g_freeEdgeCount;
}

// Links a new half-edge in after edge, also when edge is a loop of one. The old successor's prev
// must be set before edge->next changes, or the wrong record is updated. The new twin is left null
// for the caller.
SPolyHalfEdge* insertHalfEdgeAfter(SPolyHalfEdge* edge, SPolyVertex* start) {
  SPolyHalfEdge* e = allocPolyHalfEdge();
  e->face = edge->face;
  e->start = start;
  e->prev = edge;
  e->next = edge->next;
  edge->next->prev = e;
  edge->next = e;
  return e;
}

// The face's first moves on if it pointed here and becomes null with the last half-edge; the empty
// face stays listed until dropUnusedRecords. The twin still points at the freed record, so the
// caller must re-pair or remove it.
void removeHalfEdge(SPolyHalfEdge* edge) {
  SPolyFace* f = edge->face;
  if (edge->next == edge) {
    f->first = nullptr;
  } else {
    edge->prev->next = edge->next;
    edge->next->prev = edge->prev;
    if (f->first == edge) f->first = edge->next;
  }
  freePolyHalfEdge(edge);
}

CConvexPolyhedron::CConvexPolyhedron() { initPolyPools(); }

CConvexPolyhedron::CConvexPolyhedron(const CConvexPolyhedron& other) {
  initPolyPools();
  copyFrom(other);
}

CConvexPolyhedron& CConvexPolyhedron::operator=(const CConvexPolyhedron& other) {
  copyFrom(other);
  return *this;
}

CConvexPolyhedron::~CConvexPolyhedron() { clear(); }

void CConvexPolyhedron::clear() {
  while (faces != nullptr) {
    SPolyFace* f = faces;
    faces = f->next;
    SPolyHalfEdge* e = f->first;
    if (e != nullptr) {
      e->prev->next = nullptr;  // open the loop so the walk ends
      while (e != nullptr) {
        SPolyHalfEdge* n = e->next;
        freePolyHalfEdge(e);
        e = n;
      }
    }
    freePolyFace(f);
  }
  while (vertices != nullptr) {
    SPolyVertex* v = vertices;
    vertices = v->next;
    freePolyVertex(v);
  }
}

// Copies vertices, then faces with their loops, then twins, because a twin may sit in a face that
// has no copy yet. Only the table slots of the source's own records are filled, so its starts and
// twins must not lead into another solid.
void CConvexPolyhedron::copyFrom(const CConvexPolyhedron& other) {
  if (&other == this) return;
  clear();
  // Copies are found through tables indexed by pool slot; the source keeps
  // its scratch fields untouched.
  SPolyVertex* vertexCopy[kPolyVertexPoolSize];
  SPolyHalfEdge* edgeCopy[kPolyHalfEdgePoolSize];
  SPolyVertex** vertexTail = &vertices;
  for (const SPolyVertex* v = other.vertices; v != nullptr; v = v->next) {
    SPolyVertex* c = allocPolyVertex();
    c->position = v->position;
    c->mark = v->mark;
    c->distance = v->distance;
    *vertexTail = c;
    vertexTail = &c->next;
    vertexCopy[polyVertexIndex(v)] = c;
  }
  SPolyFace** faceTail = &faces;
  for (const SPolyFace* f = other.faces; f != nullptr; f = f->next) {
    SPolyFace* c = allocPolyFace();
    c->normal = f->normal;
    c->distance = f->distance;
    c->area = f->area;
    c->mark = f->mark;
    *faceTail = c;
    faceTail = &c->next;
    const SPolyHalfEdge* e = f->first;
    if (e == nullptr) continue;
    SPolyHalfEdge* last = nullptr;
    do {
      SPolyHalfEdge* ce = allocPolyHalfEdge();
      ce->face = c;
      ce->start = vertexCopy[polyVertexIndex(e->start)];
      ce->mark = e->mark;
      if (last == nullptr) {
        c->first = ce;
      } else {
        last->next = ce;
        ce->prev = last;
      }
      last = ce;
      edgeCopy[polyHalfEdgeIndex(e)] = ce;
      e = e->next;
    } while (e != f->first);
    last->next = c->first;
    c->first->prev = last;
  }
  for (const SPolyFace* f = other.faces; f != nullptr; f = f->next) {
    const SPolyHalfEdge* e = f->first;
    if (e == nullptr) continue;
    do {
      if (e->twin != nullptr) edgeCopy[polyHalfEdgeIndex(e)]->twin = edgeCopy[polyHalfEdgeIndex(e->twin)];
      e = e->next;
    } while (e != f->first);
  }
}

// Sums Newell's terms over the loop, which gives a normal whose length is twice the area. For the
// square (0,0,0), (1,0,0), (1,1,0), (0,1,0) the sum is (0, 0, 2): area 1, normal +z, distance 0. A
// reversed loop flips the normal.
void CConvexPolyhedron::computeFacePlane(SPolyFace* face) {
  CVector n(0.0f, 0.0f, 0.0f);
  CVector sum(0.0f, 0.0f, 0.0f);
  int32_t count = 0;
  const SPolyHalfEdge* e = face->first;
  if (e != nullptr) {
    do {
      const CVector& a = e->start->position;
      const CVector& b = e->next->start->position;
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
      sum += a;
      ++count;
      e = e->next;
    } while (e != face->first);
  }
  if (count < 3) {
    face->normal.clear();
    face->distance = 0.0f;
    face->area = 0.0f;
    return;
  }
  const float len = n.length();
  face->area = 0.5f * len;
  if (len >= 0.001f) {
    face->normal = n * (1.0f / len);
    face->distance = face->normal.dot(sum * (1.0f / static_cast<float>(count)));
  } else {
    // A length under 0.001, an area under 0.0005, gives no usable direction. The zero normal is
    // how removeDegenerateFaces finds such faces.
    face->normal.clear();
    face->distance = 0.0f;
  }
}

// Takes at most 8 points and 6 faces, the sizes of made and built. The lists are filled from the
// front and run backwards; the arrays keep the table's order.
void CConvexPolyhedron::buildFromTable(const CVector* points, int32_t pointCount,
                                       const int8_t (*table)[4], int32_t faceCount) {
  clear();
  SPolyVertex* made[8];
  for (int32_t i = 0; i < pointCount; ++i) {
    SPolyVertex* v = allocPolyVertex();
    v->position = points[i];
    v->next = vertices;
    vertices = v;
    made[i] = v;
  }
  SPolyFace* built[6];
  for (int32_t f = 0; f < faceCount; ++f) {
    SPolyFace* face = allocPolyFace();
    face->next = faces;
    faces = face;
    built[f] = face;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t index = table[f][k];
      if (index < 0) continue;
      if (face->first == nullptr) {
        SPolyHalfEdge* e = allocPolyHalfEdge();
        e->face = face;
        e->start = made[index];
        e->next = e->prev = e;
        face->first = e;
      } else {
        insertHalfEdgeAfter(face->first->prev, made[index]);
      }
    }
    computeFacePlane(face);
  }
  // Twin pairing by comparing every pair: only ever used on these fixed
  // five- and six-face shapes.
  for (int32_t a = 0; a < faceCount; ++a) {
    for (int32_t b = a + 1; b < faceCount; ++b) {
      SPolyHalfEdge* e = built[a]->first;
      do {
        SPolyHalfEdge* g = built[b]->first;
        do {
          // Twins run the same edge in opposite directions. In the box, face 0 has 0 -> 4 and face
          // 2 wraps round with 4 -> 0. Vertex records are compared, not positions, so coinciding
          // corners stay apart.
          if (e->start == g->next->start && e->next->start == g->start) {
            e->twin = g;
            g->twin = e;
          }
          g = g->next;
        } while (g != built[b]->first);
        e = e->next;
      } while (e != built[a]->first);
    }
  }
}

void CConvexPolyhedron::setFromCorners(const CVector corners[8]) {
  buildFromTable(corners, 8, kHexFaces, 6);
}

void CConvexPolyhedron::setFromPyramid(const CVector points[5]) {
  buildFromTable(points, 5, kPyramidFaces, 5);
}

void CConvexPolyhedron::setFromBox(const CBoundingBox& box) {
  CVector corners[8];
  // getCorner's index must follow the same axis bits as kHexFaces, or the faces come out wound
  // wrongly.
  for (int32_t i = 0; i < 8; ++i) box.getCorner(corners[i], i);
  setFromCorners(corners);
}

// Frees faces with an empty loop and vertices that no loop starts from. Vertex marks are used as
// scratch and left at 0, so a caller's marks do not survive. Walking by the address of the link
// lets a record drop out without tracking its predecessor.
void CConvexPolyhedron::dropUnusedRecords() {
  for (SPolyVertex* v = vertices; v != nullptr; v = v->next) v->mark = 0;
  SPolyFace** link = &faces;
  while (*link != nullptr) {
    SPolyFace* f = *link;
    if (f->first == nullptr) {
      *link = f->next;
      freePolyFace(f);
      continue;
    }
    SPolyHalfEdge* e = f->first;
    do {
      e->start->mark = 1;
      e = e->next;
    } while (e != f->first);
    link = &f->next;
  }
  SPolyVertex** vlink = &vertices;
  while (*vlink != nullptr) {
    SPolyVertex* v = *vlink;
    if (v->mark == 0) {
      *vlink = v->next;
      freePolyVertex(v);
      continue;
    }
    v->mark = 0;
    vlink = &v->next;
  }
}

namespace {

int32_t loopLength(const SPolyFace* f) {
  int32_t n = 0;
  const SPolyHalfEdge* e = f->first;
  if (e == nullptr) return 0;
  do {
    ++n;
    e = e->next;
  } while (e != f->first);
  return n;
}

// Removes spurs: two consecutive half-edges of a loop that are each other's
// twins (a -> b -> a). Left behind when two faces sharing more than one edge
// are joined.
void removeSpurs(SPolyFace* f) {
  bool changed = true;
  while (changed && f->first != nullptr) {
    changed = false;
    SPolyHalfEdge* e = f->first;
    do {
      if (e->next != e && e->twin == e->next) {
        SPolyHalfEdge* n = e->next;
        removeHalfEdge(e);
        removeHalfEdge(n);
        changed = true;
        // e is back in the pool, so the scan starts over. One removal can expose another spur: in
        // a -> b -> c -> b -> a, taking out b -> c -> b leaves a -> b -> a.
        break;
      }
      e = e->next;
    } while (e != f->first);
  }
}

}  // namespace

// Repeats two steps until neither changes anything, since one can make work for the other:
// two-edge faces are closed up, then faces without a plane are merged across their longest edge.
// Planes must be up to date on entry and are not recomputed here. Each change removes half-edges,
// so the loop ends.
void CConvexPolyhedron::removeDegenerateFaces() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (SPolyFace* f = faces; f != nullptr; f = f->next) {
      if (f->first == nullptr) continue;
      if (loopLength(f) == 2) {
        SPolyHalfEdge* h1 = f->first;
        SPolyHalfEdge* h2 = h1->next;
        SPolyHalfEdge* t1 = h1->twin;
        SPolyHalfEdge* t2 = h2->twin;
        // The two outer twins already run a -> b and b -> a, so they can be paired directly once
        // the face between them goes.
        if (t1 != nullptr) t1->twin = t2;
        if (t2 != nullptr) t2->twin = t1;
        removeHalfEdge(h1);
        removeHalfEdge(h2);
        changed = true;
      }
    }
    for (SPolyFace* f = faces; f != nullptr; f = f->next) {
      // A computed normal has squared length of about 1 and a cleared one 0; 0.7 only tells the
      // two apart.
      if (f->first == nullptr || f->normal.lengthSquared() >= 0.7f) continue;
      // The loop starts at its longest edge: across it lies the neighbour
      // whose plane the sliver hugs, so the joined face stays flat.
      SPolyHalfEdge* longest = f->first;
      float longestLength = -1.0f;
      SPolyHalfEdge* scan = f->first;
      do {
        const float l = (scan->next->start->position - scan->start->position).lengthSquared();
        if (l > longestLength) {
          longestLength = l;
          longest = scan;
        }
        scan = scan->next;
      } while (scan != f->first);
      f->first = longest;
      SPolyHalfEdge* h = f->first;
      SPolyHalfEdge* t = h->twin;
      if (t == nullptr || t->face == f) continue;
      SPolyFace* g = t->face;
      // Splice f's loop into g's in place of the shared edge pair.
      for (SPolyHalfEdge* e = h->next; e != h; e = e->next) e->face = g;
      SPolyHalfEdge* hPrev = h->prev;
      SPolyHalfEdge* hNext = h->next;
      SPolyHalfEdge* tPrev = t->prev;
      SPolyHalfEdge* tNext = t->next;
      if (hNext == h) {
        // A one-edge loop cannot occur in a closed solid; drop the pair.
        f->first = nullptr;
        removeHalfEdge(t);
        freePolyHalfEdge(h);
        changed = true;
        continue;
      }
      // With f's loop h, a, b and g's loop t, c, d, the joined loop is c, d, a, b.
      tPrev->next = hNext;
      hNext->prev = tPrev;
      hPrev->next = tNext;
      tNext->prev = hPrev;
      // g->first may have been t, which is about to be freed. f stays listed but empty, because
      // the outer loop still steps from it.
      g->first = tNext;
      f->first = nullptr;
      freePolyHalfEdge(h);
      freePolyHalfEdge(t);
      removeSpurs(g);
      changed = true;
    }
  }
  dropUnusedRecords();
}

int32_t CConvexPolyhedron::countFaces() const {
  int32_t n = 0;
  for (const SPolyFace* f = faces; f != nullptr; f = f->next) ++n;
  return n;
}

int32_t CConvexPolyhedron::countVertices() const {
  int32_t n = 0;
  for (const SPolyVertex* v = vertices; v != nullptr; v = v->next) ++n;
  return n;
}

// In a closed solid each edge counts twice, once per side: a box gives 6 * 4 = 24 for its 12
// edges.
int32_t CConvexPolyhedron::countHalfEdges() const {
  int32_t n = 0;
  for (const SPolyFace* f = faces; f != nullptr; f = f->next) n += loopLength(f);
  return n;
}
