/*
 * Serialises a tree description to little-endian binary and wind settings to text, and makes
 * deliberately damaged variants of both. writeAll() lays the tree out in a fixed order and notes
 * the offsets of a few fields as it passes them. writeDamagedTree() runs the same writer and then
 * alters bytes at those offsets, so a damaged file differs from the good one in a single respect.
 * A change to the layout must keep the noted offsets on the right fields. The wind variants leave
 * out the header or append one bad line.
 */
#include "treekit_writer/treekit_writer.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace treekit_writer {
namespace {

// The growing output and the offsets that writeDamagedTree() patches. An offset of 0 can mean
// "none" because the file's magic occupies that position.
struct SOut {
  std::vector<uint8_t> bytes;
  size_t materialAt = 0;
  size_t firstNameAt = 0;
  size_t cardCountAt = 0;
  size_t firstIndexAt = 0;  // first strip index (literal) or mesh index; 0 when none

  void u8(uint8_t v) { bytes.push_back(v); }
  // Low byte first through shifts, so the result does not depend on the host's byte order.
  void u32(uint32_t v) {
    for (int32_t shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  // Copies the bit pattern, so the value is stored exactly, without rounding.
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void floats(const float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) f32(v[i]);
  }
  // A 16-bit length, then the characters without a terminator. Names are cut at 255 characters, so
  // the high length byte written here is 0.
  void name(const std::string& s) {
    const size_t n = s.size() > 255 ? 255 : s.size();
    bytes.push_back(static_cast<uint8_t>(n));
    bytes.push_back(static_cast<uint8_t>(n >> 8));
    bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Overwrites four bytes already written, low byte first; at + 3 must lie inside the buffer.
  void patch32(size_t at, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

void writeIndexed(SOut& out, const SIndexed& part) {
  out.u32(static_cast<uint32_t>(part.vertices.size()));
  // This flag sets the vertex size for the whole part: 74 bytes without the self-shadow pair, 82
  // with it. A reader needs it before the first vertex.
  out.u8(part.selfShadow ? 1 : 0);
  for (const SVertex& v : part.vertices) {
    out.floats(v.position, 3);
    out.floats(v.normal, 3);
    out.floats(v.tangent, 3);
    out.f32(v.scalar);
    out.floats(v.tex0, 2);
    out.floats(v.tex1, 2);
    out.floats(v.tex2, 2);
    if (part.selfShadow) out.floats(v.selfShadow, 2);
    out.u8(v.wind[0]);
    out.u8(v.wind[1]);
    out.floats(v.weights, 2);
  }
  out.f32(part.lodFade);
  out.u32(static_cast<uint32_t>(part.lods.size()));
  for (const auto& strips : part.lods) {
    out.u32(static_cast<uint32_t>(strips.size()));
    for (const auto& strip : strips) {
      out.u32(static_cast<uint32_t>(strip.size()));
      for (const uint32_t index : strip) {
        // Keeps the first index met across calls. Branches are written before fronds, so a frond
        // index is noted just when the branches have none.
        if (out.firstIndexAt == 0) out.firstIndexAt = out.bytes.size();
        out.u32(index);
      }
    }
  }
}

SOut writeAll(const STreeFile& tree) {
  SOut out;
  out.bytes.insert(out.bytes.end(), {'A', 'K', 'T', 'R'});
  out.u32(1);
  out.u32(tree.kind);
  out.firstNameAt = out.bytes.size();
  for (const std::string& name : tree.branchMaps) out.name(name);
  for (const std::string& name : tree.compositeMaps) out.name(name);
  out.materialAt = out.bytes.size();
  for (const SArborMaterial& m : tree.materials) {
    out.floats(m.diffuse, 3);
    out.floats(m.ambient, 3);
    out.floats(m.specular, 3);
    out.floats(m.emissive, 3);
    out.f32(m.shininess);
  }
  out.floats(tree.lightScalars, 8);
  out.f32(tree.leafLightingAdjust);
  out.u32(static_cast<uint32_t>(tree.collisions.size()));
  for (const SArborCollisionObject& c : tree.collisions) {
    out.i32(c.kind);
    out.floats(c.position, 3);
    out.floats(c.dimensions, 3);
    out.floats(c.angles, 3);
  }
  // Held apart from out.firstIndexAt because meshes come earlier in the file than strips; storing
  // it there at once would hide the first strip index.
  size_t firstMeshIndexAt = 0;
  out.u32(static_cast<uint32_t>(tree.meshes.size()));
  for (const SMesh& mesh : tree.meshes) {
    // Eleven floats make a vertex, and a partial one at the end is dropped: 25 floats give a count
    // of 2 and 22 floats written. Count and data must use the same rounding.
    out.u32(static_cast<uint32_t>(mesh.vertices.size() / 11));
    out.floats(mesh.vertices.data(), static_cast<int32_t>(mesh.vertices.size() / 11 * 11));
    out.u32(static_cast<uint32_t>(mesh.indices.size()));
    for (const uint32_t index : mesh.indices) {
      if (firstMeshIndexAt == 0) firstMeshIndexAt = out.bytes.size();
      out.u32(index);
    }
  }
  out.cardCountAt = out.bytes.size();
  out.u32(static_cast<uint32_t>(tree.cards.size()));
  for (const SArborLeafCard& card : tree.cards) {
    out.f32(card.width);
    out.f32(card.height);
    out.floats(card.pivot, 2);
    out.floats(card.angles, 2);
    out.floats(card.texCoords, 8);
    out.i32(card.meshIndex);
  }
  // Eight floats per image, with the same rounding down: 20 floats give 2 images and 16 floats.
  out.u32(static_cast<uint32_t>(tree.billboardImages.size() / 8));
  out.floats(tree.billboardImages.data(), static_cast<int32_t>(tree.billboardImages.size() / 8 * 8));
  out.f32(tree.billboardThird);
  out.floats(tree.leafAngleScalars, 2);
  // Kind 0 stores the numbers a tree is generated from; any other kind stores the finished
  // geometry instead. The file holds one or the other, and the kind written near the start tells
  // which follows.
  if (tree.kind == 0) {
    const STreeGenerator& g = tree.generator;
    out.u32(g.seed);
    out.f32(g.height);
    out.f32(g.trunkRadius);
    out.i32(g.trunkSides);
    out.i32(g.trunkRings);
    out.i32(g.limbCount);
    out.i32(g.limbRings);
    out.f32(g.limbStart);
    out.f32(g.limbLength);
    out.f32(g.limbElevation);
    out.i32(g.branchLods);
    out.i32(g.frondsPerLimb);
    out.f32(g.frondWidth);
    out.floats(g.frondTexRect, 4);
    out.i32(g.frondLods);
    out.i32(g.leavesPerLimb);
    out.f32(g.leafSpread);
    out.i32(g.leafLods);
  } else {
    writeIndexed(out, tree.branches);
    writeIndexed(out, tree.fronds);
    out.u32(static_cast<uint32_t>(tree.leaves.size()));
    for (const SLeaf& leaf : tree.leaves) {
      out.floats(leaf.position, 3);
      out.i32(leaf.card);
      out.floats(leaf.normals, 12);
      out.floats(leaf.tangents, 12);
      out.f32(leaf.dimming);
      out.floats(leaf.orientation, 9);
      out.u8(leaf.wind[0]);
      out.u8(leaf.wind[1]);
      out.floats(leaf.weights, 2);
    }
    out.u32(static_cast<uint32_t>(tree.leafLods.size()));
    for (const auto& lod : tree.leafLods) {
      out.u32(static_cast<uint32_t>(lod.size()));
      for (const uint32_t leaf : lod) out.u32(leaf);
    }
  }
  // With no strip index, which includes every kind 0 tree, the first mesh index is used; it is 0
  // when there is none either.
  if (out.firstIndexAt == 0) out.firstIndexAt = firstMeshIndexAt;
  return out;
}

}  // namespace

std::vector<uint8_t> writeTree(const STreeFile& tree) { return writeAll(tree).bytes; }

std::vector<uint8_t> writeDamagedTree(const STreeFile& tree, ETreeDamage damage) {
  SOut out = writeAll(tree);
  std::vector<uint8_t>& b = out.bytes;
  switch (damage) {
    case ETreeDamage::eBadMagic: b[3] = 'X'; break;
    // The version follows the four magic bytes; 1 becomes 2.
    case ETreeDamage::eBadVersion: out.patch32(4, 2); break;
    case ETreeDamage::eTruncated: b.pop_back(); break;
    case ETreeDamage::eTrailingByte: b.push_back(0); break;
    // Raises the count without adding a card, so three cards are announced as four and the bytes
    // after the third would be taken for another.
    case ETreeDamage::eCountTooLarge: out.patch32(out.cardCountAt, static_cast<uint32_t>(tree.cards.size() + 1)); break;
    case ETreeDamage::eIndexPastTable: {
      // The table the first index refers to: the first branch strip's
      // vertices, or the first mesh's.
      const uint32_t size = tree.kind == 1 && !tree.branches.lods.empty()
                                ? static_cast<uint32_t>(tree.branches.vertices.size())
                                : static_cast<uint32_t>(tree.meshes.empty() ? 0 : tree.meshes[0].vertices.size() / 11);
      // Valid indices run from 0 to size - 1, so size is the first one outside. A five-vertex
      // cluster mesh gets 5 in place of its first index. With no index in the file, the bytes stay
      // as they were.
      if (out.firstIndexAt != 0) out.patch32(out.firstIndexAt, size);
      break;
    }
    case ETreeDamage::eNotFinite: {
      const float nan = std::numeric_limits<float>::quiet_NaN();
      uint32_t bits;
      std::memcpy(&bits, &nan, 4);
      // The float at this offset is the first diffuse component of the first material.
      out.patch32(out.materialAt, bits);
      break;
    }
    case ETreeDamage::eLongName:
      // Sets the length to 300, stored as 44 and 1, above the 255 that name() allows. The
      // characters themselves are not extended.
      b[out.firstNameAt] = 300 & 0xFF;
      b[out.firstNameAt + 1] = 300 >> 8;
      break;
  }
  return b;
}

namespace {

std::string windLines(const SWindFile& w) {
  std::string text;
  // Integers travel as double, which holds each int32_t exactly, and are cast back for %d.
  const auto line = [&text](const char* key, double value, bool integer) {
    char buffer[96];
    if (integer) {
      std::snprintf(buffer, sizeof buffer, "%s %d\n", key, static_cast<int32_t>(value));
    } else {
      std::snprintf(buffer, sizeof buffer, "%s %.9g\n", key, value);
    }
    text += buffer;
  };
  line("NumWindMatrices", w.numWindMatrices, true);
  line("NumLeafAngles", w.numLeafAngles, true);
  line("BendAngle", w.bendAngle, false);
  line("BendFrequency", w.bendFrequency, false);
  line("GustAngle", w.gustAngle, false);
  line("GustFrequency", w.gustFrequency, false);
  line("LeafRockAngle", w.leafRockAngle, false);
  line("LeafRockFrequency", w.leafRockFrequency, false);
  line("LeafRustleAngle", w.leafRustleAngle, false);
  line("LeafRustleFrequency", w.leafRustleFrequency, false);
  return text;
}

}  // namespace

std::string writeWind(const SWindFile& wind) { return "# Forest wind\nArborWind 1\n" + windLines(wind); }

std::string writeDamagedWind(const SWindFile& wind, EWindDamage damage) {
  switch (damage) {
    // Drops the whole header, both the comment line and the ArborWind line.
    case EWindDamage::eNoVersion: return windLines(wind);
    case EWindDamage::eUnknownKey: return writeWind(wind) + "Breeze 3\n";
    // The key is then present twice: the good line from the settings comes first, the appended one
    // last. The malformed case below works the same way.
    case EWindDamage::eOutOfRange: return writeWind(wind) + "NumWindMatrices 17\n";
    case EWindDamage::eMalformed: return writeWind(wind) + "NumLeafAngles 8x\n";
  }
  return {};
}

}  // namespace treekit_writer
