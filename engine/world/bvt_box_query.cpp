// Tree against tree: which parts of a query tree (a placed model's
// collision tree, its leaves one part each) touch triangles of a world tree.
//
// Pairs of nodes are entered while their boxes overlap (separating axes of
// an axis-aligned world box against the query box placed by the stored
// transform); at two leaves the world leaf's triangles are moved into the
// query's frame and tested against the query leaf's box. Every part is
// reported once. The state is per thread, like the rest of a query.

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "world/bvt_query.h"

namespace {

constexpr int32_t kPartTableSize = 2048;  // the whole 11-bit part field

struct SBoxQueryState {
  CVector position;
  CMatrix orientation;  ///< columns: the query's axes in world space
  float absolute[3][3];
  int32_t* output;
  int32_t capacity;
  int32_t count;
  uint8_t reported[kPartTableSize];
  int32_t boxCalls;
  CVector lastCentre;  ///< query box centre (query frame) of the last box test
  CVector lastHalf;
  int32_t edgeSeparations;
  int32_t leafPairs;
};

thread_local SBoxQueryState t_box;

float axisOf(const CVector& v, int32_t i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// World box A against the query box B (query frame); the edge axes only on
// the first call of a query.
bool boxesOverlap(const CBoundingBox& a, const CBoundingBox& b) {
  SBoxQueryState& s = t_box;
  CVector cb;
  b.getCenter(cb);
  const CVector hb = (b.max - b.min) * 0.5f;
  s.lastCentre = cb;
  s.lastHalf = hb;
  const bool edges = s.boxCalls == 0;
  ++s.boxCalls;
  CVector ca;
  a.getCenter(ca);
  const CVector ha = (a.max - a.min) * 0.5f;
  CVector cbWorld;
  s.orientation.multiplyVector(cbWorld, cb);
  const CVector t = s.position + cbWorld - ca;
  const float (*r)[3] = s.orientation.m;
  const float (*ar)[3] = s.absolute;
  for (int32_t i = 0; i < 3; ++i) {
    const float rb = axisOf(hb, 0) * ar[i][0] + axisOf(hb, 1) * ar[i][1] + axisOf(hb, 2) * ar[i][2];
    if (std::fabs(axisOf(t, i)) > axisOf(ha, i) + rb) return false;
  }
  for (int32_t j = 0; j < 3; ++j) {
    const float tj = t.x * r[0][j] + t.y * r[1][j] + t.z * r[2][j];
    const float ra = ha.x * ar[0][j] + ha.y * ar[1][j] + ha.z * ar[2][j];
    if (std::fabs(tj) > ra + axisOf(hb, j)) return false;
  }
  if (!edges) return true;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t i1 = (i + 1) % 3;
    const int32_t i2 = (i + 2) % 3;
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t j1 = (j + 1) % 3;
      const int32_t j2 = (j + 2) % 3;
      const float dist = std::fabs(axisOf(t, i2) * r[i1][j] - axisOf(t, i1) * r[i2][j]);
      const float ra = axisOf(ha, i1) * ar[i2][j] + axisOf(ha, i2) * ar[i1][j];
      const float rb = axisOf(hb, j1) * ar[i][j2] + axisOf(hb, j2) * ar[i][j1];
      if (dist > ra + rb) {
        ++s.edgeSeparations;
        return false;
      }
    }
  }
  return true;
}

bool leafPair(const SBvtNode* a, const SBvtNode* b, CCollision& query) {
  SBoxQueryState& s = t_box;
  ++s.leafPairs;
  const SBvtLeaf* bl = b->getLeaf();
  if (bl->triangleCount < 1) return false;
  const uint32_t part = bvtTrianglePart(bl->triangles[0]);
  if (s.reported[part] != 0) return false;
  int32_t count;
  const STriangle* tris = CBoundingVolumeTree::getLeafTriangles(a->getLeaf(), query, &count, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    CVector local[3];
    const CVector* world[3] = {&tris[i].vertex0, &tris[i].vertex1, &tris[i].vertex2};
    for (int32_t k = 0; k < 3; ++k) {
      const CVector d = *world[k] - s.position;
      local[k] = CVector(d.dot(s.orientation.getColumn(0)), d.dot(s.orientation.getColumn(1)),
                         d.dot(s.orientation.getColumn(2)));
    }
    if (!CBoundingVolumeTree::triangleBoxOverlap(local[0], local[1], local[2], s.lastCentre, s.lastHalf)) continue;
    if (s.count >= s.capacity) FATAL_ERROR("Too many boxes");
    s.output[s.count++] = static_cast<int32_t>(part);
    s.reported[part] = 1;
    return true;
  }
  return false;
}

float diagonalSq(const SBvtNode* n) { return (n->box.max - n->box.min).lengthSquared(); }

void pairWalk(const SBvtNode* a, const SBvtNode* b, CCollision& query, bool& hit, bool& stop) {
  if (a == nullptr || b == nullptr || stop) return;
  if (!boxesOverlap(a->box, b->box)) return;
  const bool aLeaf = a->isLeaf();
  const bool bLeaf = b->isLeaf();
  if (aLeaf && bLeaf) {
    if (leafPair(a, b, query)) {
      hit = true;
      stop = query.firstHitOnly;
    }
    return;
  }
  if (aLeaf || (!bLeaf && diagonalSq(b) >= diagonalSq(a))) {
    pairWalk(a, b->child0, query, hit, stop);
    pairWalk(a, b->getChild1(), query, hit, stop);
  } else {
    pairWalk(a->child0, b, query, hit, stop);
    pairWalk(a->getChild1(), b, query, hit, stop);
  }
}

}  // namespace

void CBoundingVolumeTree::setBoxQuery(const CVector& position, const CMatrix& orientation, int32_t* output,
                                      int32_t capacity) {
  SBoxQueryState& s = t_box;
  s.position = position;
  s.orientation = orientation;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) s.absolute[r][c] = std::fabs(orientation.m[r][c]) + 1e-6f;
  s.output = output;
  s.capacity = capacity;
  s.count = 0;
  std::memset(s.reported, 0, sizeof(s.reported));
}

int32_t CBoundingVolumeTree::getBoxQueryCount() { return t_box.count; }

void CBoundingVolumeTree::getBoxQueryStats(int32_t* boxTests, int32_t* edgeSeparations, int32_t* leafPairs) {
  *boxTests = t_box.boxCalls;
  *edgeSeparations = t_box.edgeSeparations;
  *leafPairs = t_box.leafPairs;
}

bool CBoundingVolumeTree::queryBoxes(const SBvtNode* root, CCollision& query, const SBvtNode* queryRoot) {
  if (root == nullptr || queryRoot == nullptr) return false;
  setCurrentRoom(reinterpret_cast<const SBvtRoomRecord*>(
      root->owner == 0 || root->owner == kBvtSetNodeOwner ? 0 : root->owner));
  t_box.boxCalls = 0;
  t_box.edgeSeparations = 0;
  t_box.leafPairs = 0;
  bool hit = false;
  bool stop = false;
  pairWalk(root, queryRoot, query, hit, stop);
  setCurrentRoom(nullptr);
  return hit;
}

bool CBoundingVolumeTree::triangleBoxOverlap(const CVector& p0, const CVector& p1, const CVector& p2,
                                             const CVector& centre, const CVector& half) {
  // Akenine-Moller: the triangle moved to the box's centre; nine axes from
  // edge x box axis, the box's three face axes, then the triangle's plane.
  const CVector v[3] = {p0 - centre, p1 - centre, p2 - centre};
  const CVector e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  const float h[3] = {half.x, half.y, half.z};
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t axis = 0; axis < 3; ++axis) {
      // axis_k x e_i
      CVector a;
      if (axis == 0) a = CVector(0, -e[i].z, e[i].y);
      if (axis == 1) a = CVector(e[i].z, 0, -e[i].x);
      if (axis == 2) a = CVector(-e[i].y, e[i].x, 0);
      const float q0 = a.dot(v[0]);
      const float q1 = a.dot(v[1]);
      const float q2 = a.dot(v[2]);
      const float lo = std::fmin(q0, std::fmin(q1, q2));
      const float hi = std::fmax(q0, std::fmax(q1, q2));
      const float r = h[0] * std::fabs(a.x) + h[1] * std::fabs(a.y) + h[2] * std::fabs(a.z);
      if (lo > r || hi < -r) return false;
    }
  }
  for (int32_t k = 0; k < 3; ++k) {
    const float q0 = axisOf(v[0], k);
    const float q1 = axisOf(v[1], k);
    const float q2 = axisOf(v[2], k);
    if (std::fmin(q0, std::fmin(q1, q2)) > h[k] || std::fmax(q0, std::fmax(q1, q2)) < -h[k]) return false;
  }
  const CVector n = e[0].crossProduct(e[1]);
  const float d = n.dot(v[0]);
  const float r = h[0] * std::fabs(n.x) + h[1] * std::fabs(n.y) + h[2] * std::fabs(n.z);
  return std::fabs(d) <= r;
}
