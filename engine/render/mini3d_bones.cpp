// The skinning palette the vertex shaders read, and debug lines along
// vertex normals and tangent frames.

#include <cstring>

#include "base/core/fatal_error.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/shader_constants.h"
#include "render/vertex_types.h"

namespace {

// Builds the array of bone matrices that skinning reads and hands it to the renderer, and
// separately draws coloured debug lines from a mesh's vertices. The palette path compacts the
// bones a mesh names into consecutive slots of one shared array, then uploads just those slots;
// without a list the caller's matrices go up directly. The debug path checks the vertex layout
// first, then reads positions and vectors through that layout and writes line pairs into the
// shared immediate vertex buffer, flushing as it fills.
float g_bonePalette[kBonePaletteEntries][16];
const float* g_paletteBones = nullptr;
int32_t g_paletteBoneCount = 0;
const uint32_t* g_paletteBoneList = nullptr;

// Palette slot of the renderer table.
void uploadPalette(const float* matrices, int32_t count) {
  if (g_mini3d.deviceReady == 1 && g_rendererTable.APIDLLsetVertexShaderConstants != nullptr) {
    g_rendererTable.APIDLLsetVertexShaderConstants(matrices, count);
  }
}

// A "D3DLVertex".
struct SLineVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
// The immediate vertex buffer is reinterpreted as an array of this struct, so the field order and
// the 32 bytes must stay as they are.
static_assert(sizeof(SLineVertex) == 32);

// Fails unless the slot exists, holds three floats and ends inside the vertex. In a 32-byte
// vertex, offset 20 passes (20 + 12 = 32) and 24 does not.
bool readFloat3(const CVertexDescription* d, int32_t slot, const uint8_t* vertex, float* out) {
  const SVertexSlot& s = d->slots[slot];
  if (s.offset == kVertexSlotAbsent || s.type != kElemFloat3 || s.offset + 12 > d->vertexSize) {
    return false;
  }
  std::memcpy(out, vertex + s.offset, 12);
  return true;
}

bool hasFloat3(const CVertexDescription* d, int32_t slot) {
  const SVertexSlot& s = d->slots[slot];
  return s.offset != kVertexSlotAbsent && s.type == kElemFloat3 && s.offset + 12 <= d->vertexSize;
}

// Draws lines from each vertex along one or two of its vectors, in batches
// that fit the immediate vertex buffer.
struct SVertexLine {
  int32_t slot;
  uint32_t fromColour;
  uint32_t toColour;
};

// The caller must have checked position and each line slot with hasFloat3, because the results of
// readFloat3 are ignored here and a failed read would leave p or dir unset.
void drawVertexLines(const CVertexDescription* d, const void* data, int32_t count, float length,
                     const SVertexLine* lines, int32_t lineCount, int32_t flushAt) {
  auto* out = reinterpret_cast<SLineVertex*>(g_mini3d.immediateVertices);
  if (out == nullptr) {
    return;
  }
  // The stock white texture into stage 0, the other stages reset.
  mini3d_services::selectWhiteTexture();
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t pending = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Tested once per vertex, before its 2 * lineCount entries are added, so a batch can pass
    // flushAt slightly but a line's two ends are never split.
    if (pending >= flushAt) {
      CMini3D::lineList(out, pending, 0);
      pending = 0;
    }
    const uint8_t* vertex = bytes + static_cast<size_t>(i) * d->vertexSize;
    float p[3];
    readFloat3(d, kSlotPosition, vertex, p);
    for (int32_t s = 0; s < lineCount; ++s) {
      float dir[3];
      readFloat3(d, lines[s].slot, vertex, dir);
      out[pending++] = {p[0], p[1], p[2], 0, lines[s].fromColour, 0, 0, 0};
      out[pending++] = {p[0] + dir[0] * length, p[1] + dir[1] * length, p[2] + dir[2] * length, 0,
                        lines[s].toColour, 0, 0, 0};
    }
  }
  if (pending > 0) {
    CMini3D::lineList(out, pending, 0);
  }
}

}  // namespace

// When present, list[0] is the number of bones and the indices follow. With {2, 7, 3}, slot 0
// takes bone 7 and slot 1 takes bone 3, so vertex indices must refer to slots, not to bones.
void CMini3D::setBonePalette(const float* bones, int32_t count, const uint32_t* list,
                             const float* offsets) {
  if (list != nullptr) {
    const uint32_t n = list[0];
    if (n > static_cast<uint32_t>(kMaxShaderBones)) {
      FATAL_ERROR("CMini3D::setBonePalette - %d bones listed, the shaders hold %d",
                  static_cast<int32_t>(n), kMaxShaderBones);
    }
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t b = list[1 + k];
      if (b >= static_cast<uint32_t>(count)) {
        FATAL_ERROR("CMini3D::setBonePalette - bone index %d past the bone count %d",
                    static_cast<int32_t>(b), count);
      }
      const float* B = bones + 16 * b;
      const float* o = offsets + 3 * b;
      float* P = g_bonePalette[k];
      for (int32_t r = 0; r < 3; ++r) {
        P[4 * r + 0] = B[4 * r + 0];
        P[4 * r + 1] = B[4 * r + 1];
        P[4 * r + 2] = B[4 * r + 2];
        P[4 * r + 3] = 0.0f;
      }
      for (int32_t j = 0; j < 3; ++j) {
        // Folds the bone's offset into the translation, so v x P equals (v - o) x B. With no
        // rotation, offset z 2 and bone z 5, the stored z is 3 and a vertex at z 2 lands on 5.
        P[12 + j] = B[12 + j] - (o[0] * B[0 + j] + o[1] * B[4 + j] + o[2] * B[8 + j]);
      }
      P[15] = 1.0f;
    }
    uploadPalette(&g_bonePalette[0][0], static_cast<int32_t>(n));
  } else {
    // Without a list the offsets are not read and g_bonePalette is left untouched.
    uploadPalette(bones, count);
  }
  g_paletteBones = bones;
  g_paletteBoneCount = count;
  g_paletteBoneList = list;
}

const float* CMini3D::getBonePalette() { return &g_bonePalette[0][0]; }

void CMini3D::drawVertexNormals(const CVertexDescription* description, const void* vertices,
                                int32_t count, float length) {
  // Written as !(length > 0) so that a NaN length is rejected too.
  if (description == nullptr || vertices == nullptr || count < 1 || !(length > 0.0f) ||
      !hasFloat3(description, kSlotPosition) || !hasFloat3(description, kSlotNormal)) {
    return;
  }
  const SVertexLine normalLine[1] = {{kSlotNormal, 0xFF000032, 0xFF6464FF}};
  // One line adds two entries per vertex, so the largest batch is 65534.
  drawVertexLines(description, vertices, count, length, normalLine, 1, 65533);
}

void CMini3D::drawVertexTangents(const CVertexDescription* description, const void* vertices,
                                 int32_t count, float length) {
  if (description == nullptr || vertices == nullptr || count < 1 || !(length > 0.0f) ||
      !hasFloat3(description, kSlotPosition) || !hasFloat3(description, kSlotNormal) ||
      !hasFloat3(description, kSlotBasis1) || !hasFloat3(description, kSlotBasis2)) {
    return;
  }
  const SVertexLine tangentLines[2] = {{kSlotBasis1, 0xFF320000, 0xFFFF6464},
                              {kSlotBasis2, 0xFF003200, 0xFF64FF64}};
  // Two lines add four entries per vertex: the count reaches 65532, passes 65531 and is flushed.
  drawVertexLines(description, vertices, count, length, tangentLines, 2, 65531);
}
