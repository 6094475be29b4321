/*
 * Serialises an SBfmFile in one forward pass. writeBfmFile stores the counts first, then the
 * tables they describe, then the packet headers and, after padding, the packets' vertices and
 * faces. Headers and data come from two separate loops over the same packets, so both loops must
 * keep the same order. An override changes just the stored count; the loops still write what the
 * vectors and lodCount hold.
 */
#include "bfm_writer/bfm_writer.h"

namespace bfm_writer {

namespace {

using render_fixtures::CMaterialWriter;
using render_fixtures::CPacketWriter;
using render_fixtures::SLayout;
using render_fixtures::SValue;

constexpr uint32_t kBoneVertexBytes = 92;

// Lets a per-bone table be shorter than boneCount: an index past its end gives the fallback. With
// two offsets and five bones, bones 2 to 4 get the fallback.
template <typename T>
T entry(const std::vector<T>& values, size_t i, T fallback) {
  return i < values.size() ? values[i] : fallback;
}

void packetHeader(CMaterialWriter& w, const SBfmFile& f, const SBfmPacket& p) {
  w.u32(p.version);
  w.u32(p.material);
  w.u32(p.palette);
  w.u32(p.showCountOverride.value_or(static_cast<uint32_t>(p.showParts.size())));
  for (uint16_t part : p.showParts) w.u16(part);
  w.u32(static_cast<uint32_t>(p.hideParts.size()));
  for (uint16_t part : p.hideParts) w.u16(part);
  CPacketWriter packet;
  const int32_t vertices = static_cast<int32_t>(p.vertices.size());
  const int32_t faces = static_cast<int32_t>(p.faces.size() / 3);
  // A face is three 16-bit indices, 6 bytes. A two-sided triangle, three vertices and two faces,
  // gives 3 * 92 + 2 * 6 = 288. The size has to match what packetData writes later for the same
  // packet.
  packet.packetHeader(boneVertexLayout(), f.packetVersion,
                      static_cast<uint32_t>(vertices) * kBoneVertexBytes + faces * 6u, vertices,
                      faces, 0, {});
  w.raw(packet.bytes);
}

void packetData(CMaterialWriter& w, const SBfmPacket& p) {
  CPacketWriter packet;
  const SLayout layout = boneVertexLayout();
  for (const SBfmVertex& v : p.vertices) {
    SValue values[render_fixtures::kSlots];
    for (int32_t i = 0; i < 3; ++i) {
      values[0].f[i] = v.position[i];
      values[1].f[i] = v.normal[i];
    }
    values[2].f[0] = v.uv[0];
    values[2].f[1] = v.uv[1];
    values[5].f[0] = 1.0f;  // first basis vector along x
    values[8].f[1] = 1.0f;  // second along y
    for (int32_t i = 0; i < 4; ++i) {
      values[16].shorts[i] = v.indices[i];
      values[17].f[i] = v.weights[i];
    }
    packet.vertex(layout, values);
  }
  packet.faces(p.faces);
  w.raw(packet.bytes);
}

}  // namespace

// The offsets fill the 92 bytes without a gap: bone word at 0, position at 4, weights at 16,
// normal at 32, palette entries at 44, UV at 52, and on to the second UV at 84, which ends at 92.
// Resizing one slot moves those behind it and changes kBoneVertexBytes.
SLayout boneVertexLayout() {
  SLayout layout;
  layout.vertexSize = kBoneVertexBytes;
  layout.slots[0] = {4, 3};    // position
  layout.slots[1] = {32, 3};   // normal
  layout.slots[2] = {52, 2};   // UV
  layout.slots[5] = {60, 3};   // first basis vector
  layout.slots[8] = {72, 3};   // second basis vector
  layout.slots[15] = {0, 7};   // bone word
  layout.slots[16] = {44, 8};  // palette entries
  layout.slots[17] = {16, 4};  // weights
  layout.slots[18] = {84, 2};  // second UV
  return layout;
}

render_fixtures::SMaterialDesc skinnedMaterial(int32_t blendMode, uint32_t flags) {
  render_fixtures::SMaterialDesc m;
  m.blendMode = blendMode;
  m.flags = flags;
  m.geometryTypes = 2;
  m.shaderSets = render_fixtures::shaderSetBlockCovering(2);
  return m;
}

std::vector<uint8_t> writeBfmFile(const SBfmFile& f, SBfmStats* stats) {
  CMaterialWriter w;
  w.u32(f.modelVersion);
  w.u32(f.materialVersion);
  w.u32(f.packetVersion);
  w.u32(f.bonePacketVersion);
  w.dependencyList(f.dependencies);
  w.u32(f.lodCountOverride.value_or(f.lodCount));
  w.u32(f.partCountOverride.value_or(static_cast<uint32_t>(f.parts.size())));
  w.u32(f.boneCount);
  w.u32(f.materialCountOverride.value_or(static_cast<uint32_t>(f.materials.size())));
  w.u32(static_cast<uint32_t>(f.tags.size()));
  w.u32(f.paletteCountOverride.value_or(static_cast<uint32_t>(f.palettes.size())));
  w.u32(static_cast<uint32_t>(f.morphNames.size()));
  for (uint32_t l = 0; l < f.lodCount; ++l) {
    w.u32(f.lodWords[0]);
    w.u32(f.lodWords[1]);
  }
  w.fixedText(f.skeletonName, 128);
  for (const SBfmPart& part : f.parts) {
    w.fixedText(part.name, 30);
    w.u32(static_cast<uint32_t>(part.bone));
    for (float v : part.box) w.f32(v);
  }
  for (const SBfmTag& tag : f.tags) {
    w.fixedText(tag.name, 24);
    w.u32(static_cast<uint32_t>(tag.bone));
    for (float v : tag.transform) w.f32(v);
  }
  for (const SBfmMaterial& material : f.materials) {
    if (material.embedded) {
      w.u32(0);
      w.file(*material.embedded);
    } else {
      // The name field is padded to a multiple of 4 of its own length.
      for (char c : material.name) w.u8(static_cast<uint8_t>(c));
      // The first round runs even when the length is already a multiple of 4, so a terminating
      // zero is there: 9 characters get 3 zeros and 8 characters get 4, both ending at 12.
      for (size_t n = material.name.size(); n == material.name.size() || n % 4 != 0; ++n) w.u8(0);
    }
  }
  for (uint32_t b = 0; b < f.boneCount; ++b) {
    for (float v : entry(f.boneOffsets, b, std::array<float, 3>{0, 0, 0})) w.f32(v);
  }
  for (uint32_t b = 0; b < f.boneCount; ++b) {
    // With its minimum above its maximum the box holds nothing, and growing it by a first point
    // yields just that point.
    const std::array<float, 6> empty = {1e37f, 1e37f, 1e37f, -1e37f, -1e37f, -1e37f};
    for (float v : entry(f.boneBounds, b, empty)) w.f32(v);
  }
  for (uint32_t b = 0; b < f.boneCount; ++b) w.u32(entry(f.boneWords, b, 0u));
  for (uint32_t b = 0; b < f.boneCount; ++b) {
    w.u32(static_cast<uint32_t>(entry(f.childBones, b, -1)));
  }
  for (const std::vector<uint32_t>& palette : f.palettes) {
    w.u32(static_cast<uint32_t>(palette.size()));
    for (uint32_t bone : palette) w.u32(bone);
  }
  for (const std::string& morph : f.morphNames) w.fixedText(morph, 64);
  for (uint32_t l = 0; l < f.lodCount; ++l) {
    w.u32(static_cast<uint32_t>(f.packets.size()));
    for (const SBfmPacket& p : f.packets) packetHeader(w, f, p);
  }
  // Taken before the padding, which counts from the start of the file: a header of 1001 bytes
  // grows to 1008, one of 1008 stays.
  const size_t unpadded = w.bytes.size();
  while (w.bytes.size() % 16 != 0) w.u8(0);
  if (stats != nullptr) {
    stats->unpaddedHeader = unpadded;
    stats->header = w.bytes.size();
  }
  for (uint32_t l = 0; l < f.lodCount; ++l) {
    for (const SBfmPacket& p : f.packets) packetData(w, p);
  }
  return w.bytes;
}

}  // namespace bfm_writer
