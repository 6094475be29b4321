/*
 * Parses a little-endian binary tree file from memory into an STreeDescription and rejects the
 * whole file at the first bad value. One cursor runs through the data in a fixed order: header,
 * map names, materials and scalars, collision objects, leaf meshes, cards, billboard data, then
 * either generator parameters or stored branch, frond and leaf geometry. Counts and cross
 * references are checked as they are read, so meshes must come before the cards that index them,
 * and cards before the leaves. Failure is sticky in the cursor, which lets the read functions run
 * straight on and test it only where a loop or a check depends on it.
 */
#include "treekit/tree_description.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Bound on the magnitude of every float read through f32, in either sign.
constexpr float kLargestValue = 1.0e6f;

// Bounded little-endian cursor; the first failure sticks and names itself.
class CReader {
 public:
  CReader(const uint8_t* data, int32_t size) : m_data(data), m_size(size) {}
  bool ok() const { return m_error == nullptr; }
  const char* error() const { return m_error; }
  int32_t remaining() const { return m_size - m_at; }
  // Keeps only the first message, so follow-on failures cannot hide the cause. The pointer is
  // stored, not copied, so the text must outlive the reader; the callers here pass string
  // literals. Returns false so that bytes can fail and return in one statement.
  bool fail(const char* what) {
    if (m_error == nullptr) m_error = what;
    return false;
  }
  // Copies all count bytes or none: on failure neither out nor the position changes. Callers
  // preset their buffers to zero, which is why a failed u8 or u32 yields 0.
  bool bytes(void* out, int32_t count, const char* what) {
    if (!ok()) return false;
    if (count < 0 || count > remaining()) return fail(what);
    std::memcpy(out, m_data + m_at, static_cast<size_t>(count));
    m_at += count;
    return true;
  }
  uint32_t u32(const char* what) {
    uint8_t b[4] = {};
    bytes(b, 4, what);
    // The top byte is widened to unsigned first because shifting a byte of 128 or more by 24 would
    // reach the sign bit of an int. Bytes 01 02 00 00 give 0x0201 = 513.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  int32_t i32(const char* what) { return static_cast<int32_t>(u32(what)); }
  uint8_t u8(const char* what) {
    uint8_t b = 0;
    bytes(&b, 1, what);
    return b;
  }
  float f32(const char* what) {
    const uint32_t bits = u32(what);
    float value;
    // The bits are copied rather than the pointer cast, which would break the aliasing rules. The
    // range test below is written as a negated <= so that NaN, for which every ordered comparison
    // is false, fails too.
    std::memcpy(&value, &bits, 4);
    // Nothing in a tree is a million feet: the bound keeps every sum of
    // positions and sizes finite.
    if (ok() && !(std::fabs(value) <= kLargestValue)) fail(what);
    return value;
  }
  void floats(float* out, int32_t count, const char* what) {
    for (int32_t i = 0; i < count; ++i) out[i] = f32(what);
  }
  // Pushes count values even after a failure, so the callers' loops test ok() between records to
  // stop growing the arrays.
  template <class V>
  void appendFloats(V& out, int32_t count, const char* what) {
    for (int32_t i = 0; i < count; ++i) out.push_back(f32(what));
  }
  // A count in low..high whose records of at least recordBytes each fit in
  // what remains.
  int32_t count(int32_t low, int32_t high, int32_t recordBytes, const char* what) {
    // Compared as unsigned, so a stored -1 becomes 4294967295 and exceeds high. The product is
    // taken in 64 bits so it cannot wrap. For 1000 vertices of 74 bytes, 74000 bytes must remain;
    // this stops a tiny file from asking for huge arrays. A failure returns 0, so the caller's
    // loop does not run.
    const uint32_t value = u32(what);
    if (!ok()) return 0;
    if (value < static_cast<uint32_t>(low) || value > static_cast<uint32_t>(high) ||
        static_cast<int64_t>(value) * recordBytes > remaining()) {
      fail(what);
      return 0;
    }
    return static_cast<int32_t>(value);
  }
  // Reads a 16-bit length and then that many characters without a terminator. out must hold 256
  // bytes: 255 characters plus the zero written here.
  void name(char* out, const char* what) {
    uint8_t b[2] = {};
    bytes(b, 2, what);
    const int32_t length = b[0] | (b[1] << 8);
    if (!ok()) return;
    if (length > 255) {
      fail(what);
      return;
    }
    bytes(out, length, what);
    // Terminates at 0 when the characters could not be read. The strlen test then rejects names
    // with a zero byte inside, which would otherwise be cut short silently.
    out[ok() ? length : 0] = '\0';
    if (std::strlen(out) != static_cast<size_t>(length)) fail(what);
  }

 private:
  const uint8_t* m_data;
  int32_t m_size;
  int32_t m_at = 0;
  const char* m_error = nullptr;
};

// Both ends are inclusive, and NaN is in no range. The bounds must have the same type as the
// value, since mixing int and float makes the overload ambiguous.
bool inRange(float v, float low, float high) { return v >= low && v <= high; }
bool inRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

void readMaterial(CReader& in, SArborMaterial& m) {
  in.floats(m.diffuse, 3, "material");
  in.floats(m.ambient, 3, "material");
  in.floats(m.specular, 3, "material");
  in.floats(m.emissive, 3, "material");
  m.shininess = in.f32("material");
}

// Reads every parameter before checking any, so the ranges stand together in one test. The
// integers arrive unbounded from i32, and this test is their only limit.
void readGenerator(CReader& in, STreeGenerator& g) {
  g.seed = in.u32("generator seed");
  g.height = in.f32("generator");
  g.trunkRadius = in.f32("generator");
  g.trunkSides = in.i32("generator");
  g.trunkRings = in.i32("generator");
  g.limbCount = in.i32("generator");
  g.limbRings = in.i32("generator");
  g.limbStart = in.f32("generator");
  g.limbLength = in.f32("generator");
  g.limbElevation = in.f32("generator");
  g.branchLods = in.i32("generator");
  g.frondsPerLimb = in.i32("generator");
  g.frondWidth = in.f32("generator");
  in.floats(g.frondTexRect, 4, "generator");
  g.frondLods = in.i32("generator");
  g.leavesPerLimb = in.i32("generator");
  g.leafSpread = in.f32("generator");
  g.leafLods = in.i32("generator");
  if (!in.ok()) return;
  const bool valid = inRange(g.height, 1e-3f, 1000.0f) && inRange(g.trunkRadius, 1e-4f, 100.0f) &&
                     inRange(g.trunkSides, 3, 32) && inRange(g.trunkRings, 2, 64) && inRange(g.limbCount, 0, 64) &&
                     inRange(g.limbRings, 2, 32) && inRange(g.limbStart, 0.0f, 1.0f) &&
                     inRange(g.limbLength, 0.0f, 1000.0f) && inRange(g.limbElevation, -89.0f, 89.0f) &&
                     inRange(g.branchLods, 1, 4) && inRange(g.frondsPerLimb, 0, 8) &&
                     inRange(g.frondWidth, 0.0f, 100.0f) && inRange(g.frondLods, 1, 4) &&
                     inRange(g.leavesPerLimb, 0, 256) && inRange(g.leafSpread, 0.0f, 100.0f) &&
                     inRange(g.leafLods, 1, 4);
  if (!valid) in.fail("generator parameter out of range");
}

// Reads vertices, then strips nested by LOD. Two offset tables flatten the nesting: lodFirstStrip
// points into stripStart and stripLength, and stripStart points into indices. With strips of 5 and
// 4 indices in LOD 0 and one strip in LOD 1, lodFirstStrip is 0, 2 and stripStart is 0, 5, 9.
void readIndexed(CReader& in, SIndexedData& d) {
  // Smallest vertex record: 16 floats and 2 bytes without self-shadow.
  const int32_t vertices = in.count(0, 65536, 4 * 16 + 2 + 8, "vertex count");
  const uint8_t selfShadow = in.u8("self-shadow flag");
  if (selfShadow > 1) in.fail("self-shadow flag");
  if (!in.ok()) return;
  // The count check assumed the smallest record of 74 bytes; self-shadow adds 8, so the data can
  // still run out here and ok() is tested for each vertex.
  for (int32_t v = 0; v < vertices && in.ok(); ++v) {
    in.appendFloats(d.positions, 3, "vertex");
    in.appendFloats(d.normals, 3, "vertex");
    in.appendFloats(d.tangents, 3, "vertex");
    in.appendFloats(d.scalars, 1, "vertex");
    in.appendFloats(d.tex0, 2, "vertex");
    in.appendFloats(d.tex1, 2, "vertex");
    in.appendFloats(d.tex2, 2, "vertex");
    if (selfShadow) in.appendFloats(d.selfShadow, 2, "vertex");
    d.windIndices.push_back(in.u8("vertex"));
    d.windIndices.push_back(in.u8("vertex"));
    in.appendFloats(d.windWeights, 2, "vertex");
  }
  d.lodFade = in.f32("LOD fade value");
  const int32_t lods = in.count(0, 8, 4, "LOD count");
  for (int32_t lod = 0; lod < lods && in.ok(); ++lod) {
    const int32_t strips = in.count(0, 256, 4, "strip count");
    d.lodFirstStrip.push_back(static_cast<int32_t>(d.stripStart.size()));
    d.lodStripCount.push_back(strips);
    for (int32_t s = 0; s < strips && in.ok(); ++s) {
      const int32_t length = in.count(0, 1 << 22, 4, "strip length");
      d.stripStart.push_back(static_cast<int32_t>(d.indices.size()));
      d.stripLength.push_back(length);
      for (int32_t i = 0; i < length && in.ok(); ++i) {
        const uint32_t index = in.u32("strip index");
        // With no vertices every index fails, so such a block can hold only empty strips.
        if (index >= static_cast<uint32_t>(vertices)) in.fail("strip index past the vertices");
        d.indices.push_back(index);
      }
    }
  }
}

// Reads the leaves, then for each LOD a list of leaf numbers. The lists lie end to end in
// lodLeaves with their starts in lodFirst: sizes 10 and 4 give starts 0 and 10. The same leaf may
// appear in several LODs.
void readLeaves(CReader& in, SLeafData& d, int32_t cardCount) {
  // A leaf: 37 floats, its card, two wind bytes and two weights.
  const int32_t leaves = in.count(0, 65536, 4 * 37 + 4 + 2 + 8, "leaf count");
  for (int32_t l = 0; l < leaves && in.ok(); ++l) {
    in.appendFloats(d.positions, 3, "leaf");
    const int32_t card = in.i32("leaf card");
    if (in.ok() && (card < 0 || card >= cardCount)) in.fail("leaf card past the card table");
    d.cards.push_back(card);
    in.appendFloats(d.cornerNormals, 12, "leaf");
    in.appendFloats(d.cornerTangents, 12, "leaf");
    in.appendFloats(d.dimming, 1, "leaf");
    in.appendFloats(d.orientations, 9, "leaf");
    d.windIndices.push_back(in.u8("leaf"));
    d.windIndices.push_back(in.u8("leaf"));
    in.appendFloats(d.windWeights, 2, "leaf");
  }
  const int32_t lods = in.count(0, 8, 4, "leaf LOD count");
  for (int32_t lod = 0; lod < lods && in.ok(); ++lod) {
    const int32_t count = in.count(0, 65536, 4, "leaf LOD size");
    d.lodFirst.push_back(static_cast<int32_t>(d.lodLeaves.size()));
    SArborLeafLod entry;
    entry.leafCount = count;
    d.lods.push_back(entry);
    for (int32_t i = 0; i < count && in.ok(); ++i) {
      const uint32_t leaf = in.u32("leaf LOD entry");
      if (in.ok() && leaf >= static_cast<uint32_t>(leaves)) in.fail("leaf LOD entry past the leaves");
      d.lodLeaves.push_back(static_cast<int32_t>(leaf));
    }
  }
}

}  // namespace

// Assigning a fresh object also resets plain members such as lodFade, and fields added later are
// covered without a change here.
void SIndexedData::clear() { *this = SIndexedData(); }

void SLeafData::clear() { *this = SLeafData(); }

// The result borrows pointers into this object's arrays and copies no elements, so it must not be
// used after the arrays grow, are cleared or are destroyed. A null selfShadowCoords tells the
// reader that the vertices carry none.
SArborIndexedGeometry SIndexedData::view() const {
  SArborIndexedGeometry g;
  g.vertexCount = vertexCount();
  g.positions = positions.data();
  g.normals = normals.data();
  g.tangents = tangents.data();
  g.scalars = scalars.data();
  g.texCoords0 = tex0.data();
  g.texCoords1 = tex1.data();
  g.texCoords2 = tex2.data();
  g.selfShadowCoords = selfShadow.empty() ? nullptr : selfShadow.data();
  g.windIndices = windIndices.data();
  g.windWeights = windWeights.data();
  g.lodFadeValue = lodFade;
  g.lodCount = static_cast<int32_t>(lodFirstStrip.size());
  g.lodFirstStrip = lodFirstStrip.data();
  g.lodStripCount = lodStripCount.data();
  g.stripStart = stripStart.data();
  g.stripLength = stripLength.data();
  g.indices = indices.data();
  return g;
}

// Returns true only when the whole buffer parsed. On failure out is untouched, and error, if
// given, receives the first failure, cut to errorSize; on success error is not written.
bool readTreeDescription(const uint8_t* data, int32_t size, STreeDescription& out, char* error, int32_t errorSize) {
  // Null data is treated as zero bytes, so the first read fails with "magic" instead of touching
  // the pointer.
  CReader in(data, data == nullptr ? 0 : size);
  char magic[4] = {};
  in.bytes(magic, 4, "magic");
  if (in.ok() && std::memcmp(magic, "AKTR", 4) != 0) in.fail("not a tree file (magic)");
  const uint32_t version = in.u32("version");
  if (in.ok() && version != 1) in.fail("unknown tree file version");
  const uint32_t kind = in.u32("kind");
  if (in.ok() && kind > 1) in.fail("unknown tree kind");
  // Everything is built in this local, so a half-read tree never reaches out.
  STreeDescription d;
  d.kind = static_cast<int32_t>(kind);
  for (int32_t i = 0; i < eBranchLayerCount; ++i) in.name(d.maps.branchMaps[i], "branch map name");
  for (int32_t i = 0; i < eCompositeMapCount; ++i) in.name(d.maps.compositeMaps[i], "composite map name");
  for (SArborMaterial& m : d.materials) readMaterial(in, m);
  in.floats(d.lightScalars, 8, "light scalars");
  d.leafLightingAdjust = in.f32("leaf lighting adjustment");

  // 40 bytes are the kind plus nine floats.
  const int32_t collisions = in.count(0, 8, 40, "collision object count");
  for (int32_t i = 0; i < collisions && in.ok(); ++i) {
    SArborCollisionObject c;
    c.kind = in.i32("collision kind");
    if (in.ok() && (c.kind < 0 || c.kind > 2)) in.fail("collision kind");
    in.floats(c.position, 3, "collision object");
    in.floats(c.dimensions, 3, "collision object");
    in.floats(c.angles, 3, "collision object");
    d.collisions.push_back(c);
  }

  // 8 bytes is the least a mesh can take, its two counts; the vertex and index counts are checked
  // against the remaining data in turn.
  const int32_t meshes = in.count(0, 64, 8, "leaf mesh count");
  for (int32_t m = 0; m < meshes && in.ok(); ++m) {
    SMeshData& mesh = d.meshes.emplace_back();
    const int32_t vertices = in.count(1, 4096, 44, "leaf mesh vertex count");
    for (int32_t v = 0; v < vertices && in.ok(); ++v) {
      in.appendFloats(mesh.positions, 3, "leaf mesh vertex");
      in.appendFloats(mesh.normals, 3, "leaf mesh vertex");
      in.appendFloats(mesh.tangents, 3, "leaf mesh vertex");
      in.appendFloats(mesh.texCoords, 2, "leaf mesh vertex");
    }
    const int32_t indices = in.count(3, 12288, 4, "leaf mesh index count");
    // Indices form separate triangles, so 7 is refused while 6 makes two.
    if (in.ok() && indices % 3 != 0) in.fail("leaf mesh index count");
    for (int32_t i = 0; i < indices && in.ok(); ++i) {
      const uint32_t index = in.u32("leaf mesh index");
      if (in.ok() && index >= static_cast<uint32_t>(vertices)) in.fail("leaf mesh index past the vertices");
      mesh.indices.push_back(index);
    }
  }

  const int32_t cards = in.count(0, 256, 60, "card count");
  for (int32_t c = 0; c < cards && in.ok(); ++c) {
    SArborLeafCard card;
    card.width = in.f32("card");
    card.height = in.f32("card");
    in.floats(card.pivot, 2, "card");
    in.floats(card.angles, 2, "card");
    in.floats(card.texCoords, 8, "card");
    card.meshIndex = in.i32("card mesh index");
    // -1 is allowed and means the card refers to no mesh.
    if (in.ok() && (card.meshIndex < -1 || card.meshIndex >= meshes)) in.fail("card mesh index past the meshes");
    if (in.ok() && (card.width < 0.0f || card.height < 0.0f)) in.fail("card size");
    d.cards.push_back(card);
  }

  const int32_t images = in.count(0, 64, 32, "billboard image count");
  in.appendFloats(d.billboardImages, images * 8, "billboard image");
  d.billboardThird = in.f32("billboard value");
  in.floats(d.leafAngleScalars, 2, "leaf angle scalars");

  // Kind 0 stores only parameters for generated geometry; kind 1, the only other value let through
  // above, stores the arrays themselves.
  if (d.kind == 0) {
    readGenerator(in, d.generator);
    if (in.ok() && d.generator.leavesPerLimb > 0 && cards == 0) in.fail("generated leaves need a card");
  } else {
    readIndexed(in, d.branches);
    readIndexed(in, d.fronds);
    readLeaves(in, d.leaves, cards);
  }
  // Leftover bytes mean the file and this reader disagree about the layout, so they fail the load
  // even though every field parsed.
  if (in.ok() && in.remaining() != 0) in.fail("bytes after the tree");
  if (!in.ok()) {
    if (error != nullptr && errorSize > 0) std::snprintf(error, static_cast<size_t>(errorSize), "bad tree file: %s", in.error());
    return false;
  }
  out = std::move(d);
  return true;
}
