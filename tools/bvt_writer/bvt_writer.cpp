/*
 * Turns a triangle soup into the bytes of a bounding-volume tree. One writer object carries the
 * output, the running counts and the first-leaf flag through a recursion in which a node writes
 * its box and then either a leaf or its two halves. The size field comes before the tree but
 * depends on its counts, so it is filled in after the recursion. Deliberate damage is applied at
 * the point each option concerns, while the returned statistics keep the true figures.
 */
#include "bvt_writer/bvt_writer.h"

#include <algorithm>
#include <cstring>

namespace {

struct SWriter {
  const std::vector<SBvtSoupTriangle>& soup;
  const SBvtWriteOptions& options;
  SBvtWriteStats stats;
  std::vector<uint8_t> out;
  bool firstLeafDone = false;

  // Least significant byte first whatever the host's byte order; floats pass through here as their
  // bit pattern.
  void u32(uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i16(int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void vec(const CVector& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }

  // Keeps vertices in the order first met, which becomes the leaf's index order. The list may be
  // null when only the count is wanted.
  static int32_t distinctVertices(const std::vector<const SBvtSoupTriangle*>& tris,
                                  std::vector<CVector>* list) {
    std::vector<CVector> found;
    for (const SBvtSoupTriangle* t : tris) {
      for (const CVector& v : t->v) {
        if (std::find(found.begin(), found.end(), v) == found.end()) found.push_back(v);
      }
    }
    if (list != nullptr) *list = found;
    return static_cast<int32_t>(found.size());
  }

  // Takes the list by value because it sorts it. The pointers refer into the caller's soup, which
  // must stay unchanged until writing ends.
  void node(std::vector<const SBvtSoupTriangle*> tris) {
    ++stats.nodes;
    CVector lo(1e37f, 1e37f, 1e37f);
    CVector hi(-1e37f, -1e37f, -1e37f);
    for (const SBvtSoupTriangle* t : tris) {
      for (const CVector& v : t->v) {
        lo.set(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi.set(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
      }
    }
    vec(lo);
    vec(hi);
    // A corner index has five bits, hence at most 32 vertices. Eleven triangles sharing none have
    // 33, so they are split although their number is within the limit.
    const bool fits = static_cast<int32_t>(tris.size()) <= options.leafTriangleLimit &&
                      distinctVertices(tris, nullptr) <= 32;
    if (fits) {
      u32(0);
      leaf(tris);
      return;
    }
    u32(1);
    const CVector extent = hi - lo;
    const int32_t axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    auto key = [axis](const SBvtSoupTriangle* t) {
      const CVector c = (t->v[0] + t->v[1] + t->v[2]) * (1.0f / 3.0f);
      return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    };
    // Stable, so triangles with equal centroids keep their soup order and the same input gives the
    // same bytes.
    std::stable_sort(tris.begin(), tris.end(),
                     [&key](const SBvtSoupTriangle* a, const SBvtSoupTriangle* b) { return key(a) < key(b); });
    // Cutting by count shrinks both halves even when all centroids coincide: 17 triangles become 8
    // and 9. The limit must be at least 1, so that a lone triangle ends the recursion.
    const size_t half = tris.size() / 2;
    node(std::vector<const SBvtSoupTriangle*>(tris.begin(), tris.begin() + half));
    node(std::vector<const SBvtSoupTriangle*>(tris.begin() + half, tris.end()));
  }

  void leaf(const std::vector<const SBvtSoupTriangle*>& tris) {
    ++stats.leaves;
    std::vector<CVector> verts;
    const int32_t vc = distinctVertices(tris, &verts);
    stats.vertices += vc;
    stats.triangles += static_cast<int32_t>(tris.size());
    const bool first = !firstLeafDone;
    firstLeafDone = true;
    i16(static_cast<int16_t>(vc));
    // Only the count field is altered; the triangles still follow in full.
    i16(first && options.negativeCount ? int16_t{-1} : static_cast<int16_t>(tris.size()));
    for (const CVector& v : verts) vec(v);
    for (size_t i = 0; i < tris.size(); ++i) {
      uint32_t packed = 0;
      for (int32_t c = 0; c < 3; ++c) {
        uint32_t index = static_cast<uint32_t>(std::find(verts.begin(), verts.end(), tris[i]->v[c]) - verts.begin());
        if (first && i == 0 && c == 2 && options.indexPastVertices) index = static_cast<uint32_t>(vc);
        // Corners fill bits 0 to 14, flags 15 to 20, the part 21 to 31. Corners 1, 2, 3 with flags
        // 1 and part 2 pack to 1 + 64 + 3072 + 32768 + 4194304 = 4230209.
        packed |= (index & 31u) << (5 * c);
      }
      packed |= (tris[i]->flags & 63u) << 15;
      packed |= (tris[i]->part & 2047u) << 21;
      u32(packed);
    }
  }
};

}  // namespace

std::vector<uint8_t> writeBvtBlock(const std::vector<SBvtSoupTriangle>& soup,
                                   const SBvtWriteOptions& options, SBvtWriteStats* stats) {
  SWriter w{soup, options, {}, {}};
  w.u32(options.version);
  w.u32(0);  // memory size, patched below
  if (!soup.empty()) {
    std::vector<const SBvtSoupTriangle*> all;
    for (const SBvtSoupTriangle& t : soup) all.push_back(&t);
    w.node(all);
  }
  SBvtWriteStats& s = w.stats;
  // This is the size in memory, not the bytes written: one triangle in one leaf counts 40 + 12 +
  // 36 + 4 = 92. An empty soup leaves just the 8-byte header with size 0.
  s.memorySize = soup.empty() ? 0u
                              : static_cast<uint32_t>(40 * s.nodes + 12 * s.leaves + 12 * s.vertices +
                                                      4 * s.triangles);
  const uint32_t stored = static_cast<uint32_t>(static_cast<int64_t>(s.memorySize) + options.sizeDelta);
  for (int32_t i = 0; i < 4; ++i) w.out[4 + i] = static_cast<uint8_t>(stored >> (8 * i));
  // Cut last, after the size is patched, so the header still states the full tree. The cut must
  // not exceed the block's length.
  if (options.truncateBy > 0) w.out.resize(w.out.size() - static_cast<size_t>(options.truncateBy));
  if (stats != nullptr) *stats = s;
  return w.out;
}
