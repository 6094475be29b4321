/*
 * Builds model files in one growing byte buffer and hands them back as bytes, package chunks or a
 * file on disk. writeModel and writeModelHeader share the same header routine, so a header chunk
 * holds the same bytes as the start of an uncut file; writeModel then appends the render parts'
 * vertex and face data and cuts the end last. The order of the calls is the order of the fields,
 * and padding is worked out from the buffer's length so far. Count overrides change only the
 * stored words, not how many records follow them.
 */
#include "model_writer/model_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "package_writer.h"
#include "render_fixtures/packet_writer.h"

namespace model_writer {

namespace {

using render_fixtures::CMaterialWriter;
using render_fixtures::CPacketWriter;
using render_fixtures::SLayout;
using render_fixtures::SValue;

constexpr size_t kNameField = 48;

// A slot pairs a byte offset with a float count: 12 follows three floats, 24 follows six, and 24 +
// 2 * 4 gives the 32-byte size. The slot numbers must agree with the values renderPartData fills.
SLayout vertexLayout() {
  SLayout layout;
  layout.vertexSize = 32;
  layout.slots[0] = {0, 3};
  layout.slots[1] = {12, 3};
  layout.slots[2] = {24, 2};
  return layout;
}

uint32_t totalParts(const SModelDesc& m) {
  return static_cast<uint32_t>(m.renderParts.size() + m.collisionParts.size() + m.tagParts.size());
}

void collisionMesh(CMaterialWriter& w, const SCollisionPartDesc& c) {
  w.u32(c.version);
  w.u32(c.surfaceCode);
  w.u32(c.vertexCountOverride.value_or(static_cast<uint32_t>(c.vertices.size())));
  // Rounds down, while the index loop below writes the whole list: seven indices give a count of 2
  // but seven stored words.
  const size_t faceCount = c.faces.size() / 3;
  w.u32(c.faceCountOverride.value_or(static_cast<uint32_t>(faceCount)));
  for (const CVector& v : c.vertices) {
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
  }
  for (uint16_t index : c.faces) {
    w.u16(index);
  }
  // A flag list that is not empty must hold at least faceCount entries, as it is indexed by face
  // here and again for the tree.
  for (size_t f = 0; f < faceCount; ++f) {
    w.u8(c.faceFlags.empty() ? 0x3F : c.faceFlags[f]);
  }
  // A mesh without vertices or without one whole face ends after its flags, with no tree block.
  if (!c.vertices.empty() && faceCount > 0) {
    std::vector<SBvtSoupTriangle> soup;
    for (size_t f = 0; f < faceCount; ++f) {
      SBvtSoupTriangle t{};
      for (int32_t k = 0; k < 3; ++k) {
        const uint16_t index = c.faces[3 * f + k];
        // The index list above keeps a bad index as given, but the tree needs a point to build
        // from: with 8 vertices, index 9 becomes the origin here.
        t.v[k] = index < c.vertices.size() ? c.vertices[index] : CVector(0, 0, 0);
      }
      t.flags = c.faceFlags.empty() ? 0x3F : c.faceFlags[f];
      t.part = 0;
      soup.push_back(t);
    }
    w.raw(writeBvtBlock(soup, c.treeOptions));
  }
}

void renderPartHeader(CMaterialWriter& w, const SRenderPartDesc& p) {
  w.fixedText(p.name, kNameField);
  w.u32(p.materialIndex);
  // Starting inverted lets the first vertex set both corners. A part with neither vertices nor a
  // box of its own stores these inverted limits.
  CVector lo(1e37f, 1e37f, 1e37f), hi(-1e37f, -1e37f, -1e37f);
  if (p.box) {
    lo = p.box->first;
    hi = p.box->second;
  } else {
    for (const SModelVertex& v : p.vertices) {
      lo.set(std::min(lo.x, v.position[0]), std::min(lo.y, v.position[1]), std::min(lo.z, v.position[2]));
      hi.set(std::max(hi.x, v.position[0]), std::max(hi.y, v.position[1]), std::max(hi.z, v.position[2]));
    }
  }
  CPacketWriter packet;
  packet.u32(p.meshVersion);
  const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  for (float f : box) {
    packet.f32(f);
  }
  const SLayout layout = vertexLayout();
  const int32_t vertexCount = static_cast<int32_t>(p.vertices.size());
  const int32_t faceCount = static_cast<int32_t>(p.faces.size() / 3);
  // The byte size announces what renderPartData writes later, 32 per vertex and three 16-bit
  // indices per face: a quad gives 4 * 32 + 2 * 6 = 140. The 9 is fixed and does not follow
  // SModelDesc::packetVersion.
  packet.packetHeader(layout, 9, static_cast<uint32_t>(vertexCount * 32 + faceCount * 6),
                      vertexCount, faceCount, 0, {});
  w.raw(packet.bytes);
}

void renderPartData(CMaterialWriter& w, const SRenderPartDesc& p) {
  CPacketWriter packet;
  const SLayout layout = vertexLayout();
  for (const SModelVertex& v : p.vertices) {
    SValue values[render_fixtures::kSlots];
    for (int32_t i = 0; i < 3; ++i) {
      values[0].f[i] = v.position[i];
      values[1].f[i] = v.normal[i];
    }
    values[2].f[0] = v.uv[0];
    values[2].f[1] = v.uv[1];
    packet.vertex(layout, values);
  }
  packet.faces(p.faces);
  w.raw(packet.bytes);
}

// Fields 1 to 20; stats receive the header's byte count and the padding.
void header(CMaterialWriter& w, const SModelDesc& m, SModelWriteStats* stats) {
  w.u32(m.smbVersion);
  w.u32(m.materialVersion);
  w.u32(m.meshVersion);
  w.u32(m.packetVersion);
  w.u32(m.collisionVersion);
  w.dependencyList(m.dependencies);
  w.u32(m.partCountOverride.value_or(static_cast<uint32_t>(m.renderParts.size())));
  w.u32(m.collisionCountOverride.value_or(static_cast<uint32_t>(m.collisionParts.size())));
  w.u32(m.tagCountOverride.value_or(static_cast<uint32_t>(m.tagParts.size())));
  w.u32(m.materialCountOverride.value_or(static_cast<uint32_t>(m.materials.size())));
  w.u32(m.frameCountOverride.value_or(m.frameCount));
  w.f32(m.frameRate);
  for (const SModelMaterial& material : m.materials) {
    if (material.embedded) {
      w.u32(0);
      w.file(*material.embedded);
    } else {
      for (char c : material.name) {
        w.u8(static_cast<uint8_t>(c));
      }
      w.u8(0);
      // Alignment counts from the start of the buffer, not of the name: a five-letter name begun
      // at byte 100 reaches 106 with its terminator, and two more zeros bring the next field to
      // 108.
      while (w.bytes.size() % 4 != 0) {
        w.u8(0);
      }
    }
  }
  for (const SCollisionPartDesc& c : m.collisionParts) {
    w.fixedText(c.name, kNameField);
    collisionMesh(w, c);
  }
  for (const std::string& tag : m.tagParts) {
    w.fixedText(tag, kNameField);
  }
  for (float f : {m.boundsMin.x, m.boundsMin.y, m.boundsMin.z, m.boundsMax.x, m.boundsMax.y,
                  m.boundsMax.z}) {
    w.f32(f);
  }
  for (const SRenderPartDesc& p : m.renderParts) {
    renderPartHeader(w, p);
  }
  // This test and the loops use the real part lists and frameCount, so an overridden count neither
  // adds nor removes tree entries or frames.
  if (isAnimated(m)) {
    const uint32_t total = totalParts(m);
    for (uint32_t i = 0; i < total; ++i) {
      w.u16(i < m.partTree.size() ? m.partTree[i] : 0xFFFF);
    }
    for (uint32_t f = 0; f < m.frameCount; ++f) {
      for (uint32_t i = 0; i < total; ++i) {
        SPartFrame frame;
        if (f < m.frames.size() && i < m.frames[f].size()) {
          frame = m.frames[f][i];
        }
        w.f32(frame.rotation.w);
        w.f32(frame.rotation.x);
        w.f32(frame.rotation.y);
        w.f32(frame.rotation.z);
        w.f32(frame.translation.x);
        w.f32(frame.translation.y);
        w.f32(frame.translation.z);
      }
    }
  }
  int32_t padding = 0;
  // Render data must start on a 16-byte boundary, which takes 0 to 15 filler bytes. They count
  // towards headerSize: 100 bytes get 12 more and are reported as 112.
  while (w.bytes.size() % 16 != 0) {
    w.u8(0xCD);
    ++padding;
  }
  if (stats != nullptr) {
    stats->headerSize = static_cast<int32_t>(w.bytes.size());
    stats->alignmentBytes = padding;
  }
}

}  // namespace

bool isAnimated(const SModelDesc& m) { return m.frameCount > 1 || !m.tagParts.empty(); }

std::vector<uint8_t> writeModel(const SModelDesc& m, SModelWriteStats* stats) {
  CMaterialWriter w;
  header(w, m, stats);
  for (const SRenderPartDesc& p : m.renderParts) {
    renderPartData(w, p);
  }
  // A negative truncateBy cuts nothing, and one larger than the file leaves it empty. The stats
  // were taken before this, so headerSize can exceed the returned size.
  const size_t cut = std::min(w.bytes.size(), static_cast<size_t>(std::max(m.truncateBy, 0)));
  w.bytes.resize(w.bytes.size() - cut);
  return w.bytes;
}

std::vector<uint8_t> writeModelHeader(const SModelDesc& m) {
  CMaterialWriter w;
  header(w, m, nullptr);
  return w.bytes;
}

void addModelChunk(CPackageWriter& package, const std::string& name, const SModelDesc& m) {
  package.addChunk("_smf", name, writeModel(m));
}

void addModelHeaderChunk(CPackageWriter& package, const std::string& name, const SModelDesc& m) {
  package.addChunk("ssmf", name, writeModelHeader(m));
}

bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    // With the error code a folder that cannot be made does not throw; it shows up as a failed
    // fopen below.
    std::filesystem::create_directories(parent, ec);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its own failure, such
  // as a last flush to a full disk, also gives false.
  return std::fclose(f) == 0 && ok;
}

SRenderPartDesc quadPart(const std::string& name, uint32_t materialIndex, float x0, float y0,
                         float x1, float y1, float z0) {
  SRenderPartDesc p;
  p.name = name;
  p.materialIndex = materialIndex;
  // The v coordinate runs downwards, so uv (0, 0) lies at (x0, y1). With x0 < x1 and y0 < y1, both
  // triangles' edge cross products point to -z, like the stored normals.
  p.vertices = {{{x0, y0, z0}, {0, 0, -1}, {0, 1}},
                {{x0, y1, z0}, {0, 0, -1}, {0, 0}},
                {{x1, y1, z0}, {0, 0, -1}, {1, 0}},
                {{x1, y0, z0}, {0, 0, -1}, {1, 1}}};
  p.faces = {0, 1, 2, 0, 2, 3};
  return p;
}

}  // namespace model_writer
