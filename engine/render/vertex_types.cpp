/*
 * Keeps the tables that say how vertices are laid out in memory and reads or writes single
 * elements of a vertex through them. A static builder expands the compact rows of kCatalogue into
 * g_vertexDescriptions; resolveVertexTypes later matches each entry against g_vertexTypes, stores
 * the number found and passes the declarations to g_renderer. The public accessors take a raw
 * vertex and its description, and mostly go through shared helpers that check the slot and its
 * storage type, then copy or convert. Resolving has to come after the builder has run, because
 * clear() leaves every vertexType at -1. The colour functions at the end work on packed words and
 * need none of the tables.
 */
#include "render/vertex_types.h"

#include <cmath>
#include <cstring>

#include "base/math/scalar_math.h"
#include "render/render_device.h"

namespace {

// The order follows a Direct3D 9 vertex element: stream, offset, type, method, usage, usage index.
// The method stays 0, the default, and the narrowing casts are explicit because braces reject an
// implicit narrowing.
constexpr SVertexElement element(uint16_t offset, EDeclType type, EDeclUsage usage,
                                 uint8_t index = 0, uint16_t stream = 0) {
  return {stream, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
}

// Sizes to respect when laying out offsets in g_vertexTypes: F1 to F4 take 4 to 16 bytes, H2 and
// CL take 4, H4 and S4 take 8. An element at 24 of kind H2 therefore leaves 28 as the next free
// offset.
constexpr EDeclType F1 = kDeclFloat1;
constexpr EDeclType F2 = kDeclFloat2;
constexpr EDeclType F3 = kDeclFloat3;
constexpr EDeclType F4 = kDeclFloat4;
constexpr EDeclType H2 = kDeclFloat16x2;
constexpr EDeclType H4 = kDeclFloat16x4;
constexpr EDeclType S4 = kDeclShort4;
constexpr EDeclType CL = kDeclColor;
constexpr EDeclUsage POS = kUsagePosition;
constexpr EDeclUsage NRM = kUsageNormal;
constexpr EDeclUsage TC = kUsageTexCoord;
constexpr EDeclUsage BIN = kUsageBinormal;
constexpr EDeclUsage COL = kUsageColor;
constexpr EDeclUsage BW = kUsageBlendWeight;
constexpr EDeclUsage BI = kUsageBlendIndices;

// One catalogue row: size, mask and its used slots as (slot, offset, type).
struct SCatalogueSlot {
  int32_t slot;
  uint32_t offset;
  uint32_t type;
};
struct SCatalogueRow {
  uint32_t size;
  uint32_t mask;
  // One place more than there are slots, so that even a row using all 22 has room for the
  // terminator.
  SCatalogueSlot slots[kVertexSlotCount + 1];  // ends with slot -1
};

// Every row needs this at its end. Places left out of a row's braces are zero-filled, and a zero
// entry reads as slot 0, so a loop without the terminator would overwrite the position slot.
constexpr SCatalogueSlot END = {-1, 0, 0};

// Row order is part of the contract: the vertexDesc...() functions return entries 0-7 by number.
// Entries in a row go by slot, not by offset, as in row 2 where slot 15 sits at offset 0. Row 0
// adds up as 12 + 12 + 8 = 32 bytes. Rows 9-17 and 18-26 use the same masks and slots in the same
// order; the first group stores normals and basis vectors packed (type 10), the second as three
// floats (type 3).
const SCatalogueRow kCatalogue[kVertexDescriptionCount] = {
    {32, 0x19, {{0, 0, 3}, {1, 12, 3}, {2, 24, 2}, END}},
    {32, 0x811, {{0, 0, 3}, {2, 24, 2}, {11, 16, 9}, END}},
    {92, 0x1C09A,
     {{0, 4, 3}, {1, 32, 3}, {2, 52, 2}, {5, 60, 3}, {8, 72, 3}, {15, 0, 7}, {16, 44, 8},
      {17, 16, 4}, {18, 84, 2}, END}},
    {108, 0x1C0FA,
     {{0, 4, 3}, {1, 16, 3}, {2, 28, 2}, {3, 36, 2}, {4, 44, 2}, {5, 52, 3}, {8, 64, 3},
      {15, 0, 7}, {16, 76, 8}, {17, 84, 4}, {18, 100, 2}, END}},
    {32, 0x814, {{0, 0, 4}, {2, 24, 2}, {11, 16, 9}, END}},
    {12, 0x1, {{0, 0, 3}, END}},
    {68, 0xC99,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 2}, {5, 32, 3}, {8, 44, 3}, {11, 64, 9}, {12, 56, 2}, END}},
    {148, 0x20FF9,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 2}, {3, 32, 2}, {4, 40, 2}, {5, 48, 3}, {6, 72, 3},
      {7, 96, 3}, {8, 60, 3}, {9, 84, 3}, {10, 108, 3}, {11, 128, 9}, {12, 120, 2},
      {19, 132, 9}, {20, 136, 9}, {21, 140, 9}, END}},
    {4, 0x2000, {{14, 0, 1}, END}},
    {36, 0xC99,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {5, 20, 10}, {8, 24, 10}, {11, 32, 9}, {12, 28, 5},
      END}},
    {40, 0xCB9,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {3, 20, 5}, {5, 24, 10}, {8, 28, 10}, {11, 36, 9},
      {12, 32, 5}, END}},
    {44, 0xCF9,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {3, 20, 5}, {4, 24, 5}, {5, 28, 10}, {8, 32, 10},
      {11, 40, 9}, {12, 36, 5}, END}},
    {44, 0x20899,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {5, 20, 10}, {8, 24, 10}, {11, 28, 9}, {19, 32, 9},
      {20, 36, 9}, {21, 40, 9}, END}},
    {48, 0x208B9,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {3, 20, 5}, {5, 24, 10}, {8, 28, 10}, {11, 32, 9},
      {19, 36, 9}, {20, 40, 9}, {21, 44, 9}, END}},
    {52, 0x208F9,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {3, 20, 5}, {4, 24, 5}, {5, 28, 10}, {8, 32, 10},
      {11, 36, 9}, {19, 40, 9}, {20, 44, 9}, {21, 48, 9}, END}},
    {44, 0xC09A,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {5, 20, 10}, {8, 24, 10}, {16, 28, 8}, {17, 36, 6},
      END}},
    {48, 0xC0BA,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {3, 20, 5}, {5, 24, 10}, {8, 28, 10}, {16, 32, 8},
      {17, 40, 6}, END}},
    {52, 0xC0FA,
     {{0, 0, 3}, {1, 12, 10}, {2, 16, 5}, {3, 20, 5}, {4, 24, 5}, {5, 28, 10}, {8, 32, 10},
      {16, 36, 8}, {17, 44, 6}, END}},
    {60, 0xC99,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {5, 28, 3}, {8, 40, 3}, {11, 56, 9}, {12, 52, 5}, END}},
    {64, 0xCB9,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {3, 28, 5}, {5, 32, 3}, {8, 44, 3}, {11, 60, 9},
      {12, 56, 5}, END}},
    {68, 0xCF9,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {3, 28, 5}, {4, 32, 5}, {5, 36, 3}, {8, 48, 3},
      {11, 64, 9}, {12, 60, 5}, END}},
    {68, 0x20899,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {5, 28, 3}, {8, 40, 3}, {11, 52, 9}, {19, 56, 9},
      {20, 60, 9}, {21, 64, 9}, END}},
    {72, 0x208B9,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {3, 28, 5}, {5, 32, 3}, {8, 44, 3}, {11, 56, 9},
      {19, 60, 9}, {20, 64, 9}, {21, 68, 9}, END}},
    {76, 0x208F9,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {3, 28, 5}, {4, 32, 5}, {5, 36, 3}, {8, 48, 3},
      {11, 60, 9}, {19, 64, 9}, {20, 68, 9}, {21, 72, 9}, END}},
    {72, 0xC09A,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {5, 32, 3}, {8, 44, 3}, {16, 56, 8}, {17, 64, 6},
      END}},
    {76, 0xC0BA,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {3, 28, 5}, {5, 36, 3}, {8, 48, 3}, {16, 60, 8},
      {17, 68, 6}, END}},
    {80, 0xC0FA,
     {{0, 0, 3}, {1, 12, 3}, {2, 24, 5}, {3, 28, 5}, {4, 32, 5}, {5, 40, 3}, {8, 52, 3},
      {16, 64, 8}, {17, 72, 6}, END}},
};

// Builds the live catalogue from the rows before anything can read it.
struct SCatalogueBuilder {
  // kCatalogue holds only constants, so it is ready before this constructor runs.
  SCatalogueBuilder() {
    for (int32_t i = 0; i < kVertexDescriptionCount; ++i) {
      CVertexDescription& d = g_vertexDescriptions[i];
      // Must come first: the loop below touches only the slots a row lists, and the others have to
      // read as absent, not as offset 0.
      d.clear();
      d.vertexSize = kCatalogue[i].size;
      d.elementMask = kCatalogue[i].mask;
      for (const SCatalogueSlot* s = kCatalogue[i].slots; s->slot >= 0; ++s) {
        d.slots[s->slot] = {s->offset, s->type};
      }
    }
  }
};

// The device type a slot's type code corresponds to; -1 for none.
int32_t codeForDeclType(uint8_t type) {
  switch (type) {
    case kDeclFloat1: return kElemFloat1;
    case kDeclFloat2: return kElemFloat2;
    case kDeclFloat3: return kElemFloat3;
    case kDeclFloat4: return kElemFloat4;
    case kDeclColor: return kElemColour;
    case kDeclShort4: return kElemShort4;
    case kDeclFloat16x2: return kElemHalf2;
    case kDeclFloat16x4: return kElemHalf4;
    default: return -1;
  }
}

// The slot must be present. An absent slot's offset is 0xFFFFFFFF, which would give a pointer far
// outside the vertex, so callers test hasSlot first.
const uint8_t* at(const void* vertex, const CVertexDescription& d, int32_t slot) {
  return static_cast<const uint8_t*>(vertex) + d.slots[slot].offset;
}
uint8_t* at(void* vertex, const CVertexDescription& d, int32_t slot) {
  return static_cast<uint8_t*>(vertex) + d.slots[slot].offset;
}

// hasSlot indexes the array without a range check, so this test has to stand to the left of it in
// each condition.
bool validSlot(int32_t slot) { return slot >= 0 && slot < kVertexSlotCount; }

// Leaves xyz as it was when the slot is absent or stored in another form, so a caller can preset a
// default. The normal, both basis vectors and the further vector all come through here.
void getVector(const void* vertex, const CVertexDescription& d, int32_t slot, float* xyz) {
  if (!validSlot(slot) || !d.hasSlot(slot)) {
    return;
  }
  if (d.slots[slot].type == kElemFloat3) {
    // memcpy is used because a vertex address plus a byte offset need not be aligned for a float.
    std::memcpy(xyz, at(vertex, d, slot), 12);
  } else if (d.slots[slot].type == kElemPackedVector) {
    uint32_t word;
    std::memcpy(&word, at(vertex, d, slot), 4);
    decodePackedVector(word, xyz);
  }
}

// Three floats are stored exactly, while the packed form loses precision: 0.5 in x becomes 511 of
// 1023 and reads back as about 0.4995.
void setVector(void* vertex, const CVertexDescription& d, int32_t slot, const float* xyz) {
  if (!validSlot(slot) || !d.hasSlot(slot)) {
    return;
  }
  if (d.slots[slot].type == kElemFloat3) {
    std::memcpy(at(vertex, d, slot), xyz, 12);
  } else if (d.slots[slot].type == kElemPackedVector) {
    const uint32_t word = encodePackedVector(xyz[0], xyz[1], xyz[2]);
    std::memcpy(at(vertex, d, slot), &word, 4);
  }
}

// Always hands back full floats, whether the slot holds two floats (8 bytes) or two halves (4
// bytes), so callers need not know the storage.
void getPair(const void* vertex, const CVertexDescription& d, int32_t slot, float* uv) {
  if (!validSlot(slot) || !d.hasSlot(slot)) {
    return;
  }
  if (d.slots[slot].type == kElemFloat2) {
    std::memcpy(uv, at(vertex, d, slot), 8);
  } else if (d.slots[slot].type == kElemHalf2) {
    uint16_t halves[2];
    std::memcpy(halves, at(vertex, d, slot), 4);
    uv[0] = halfToFloat(halves[0]);
    uv[1] = halfToFloat(halves[1]);
  }
}

// The number of bytes written depends on the slot's type. Writing 8 bytes into a half pair would
// overrun the next element, such as the second UV set at 28 after the first at 24.
void setPair(void* vertex, const CVertexDescription& d, int32_t slot, const float* uv) {
  if (!validSlot(slot) || !d.hasSlot(slot)) {
    return;
  }
  if (d.slots[slot].type == kElemFloat2) {
    std::memcpy(at(vertex, d, slot), uv, 8);
  } else if (d.slots[slot].type == kElemHalf2) {
    const uint16_t halves[2] = {floatToHalf(uv[0]), floatToHalf(uv[1])};
    std::memcpy(at(vertex, d, slot), halves, 4);
  }
}

// The caller names the type it expects, so a bone word or packed vector, which also take 4 bytes,
// is not mistaken for a colour.
void getWord(const void* vertex, const CVertexDescription& d, int32_t slot, uint32_t type,
             uint32_t* word) {
  if (validSlot(slot) && d.hasSlot(slot) && d.slots[slot].type == type) {
    std::memcpy(word, at(vertex, d, slot), 4);
  }
}

void setWord(void* vertex, const CVertexDescription& d, int32_t slot, uint32_t type,
             uint32_t word) {
  if (validSlot(slot) && d.hasSlot(slot) && d.slots[slot].type == type) {
    std::memcpy(at(vertex, d, slot), &word, 4);
  }
}

// Flipping the sign bit and subtracting it again maps the upper half of the range to negatives.
// With 11 bits, 0x401 is 1025; 1025 ^ 1024 = 1, and 1 - 1024 = -1023. The value must have no bits
// set above the given width.
int32_t signExtend(uint32_t value, int32_t bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

float clampUnit(float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

// The fraction is dropped before clamping: 127.5 gives 127, -4.5 gives -4 and then 0, 260 gives
// 255.
uint32_t clampChannel(float v) {
  const int32_t t = static_cast<int32_t>(v);
  return t < 0 ? 0u : t > 255 ? 255u : static_cast<uint32_t>(t);
}

}  // namespace

CVertexDescription g_vertexDescriptions[kVertexDescriptionCount];
// Exists only for its constructor, which fills the array above during static initialisation.
static const SCatalogueBuilder g_catalogueBuilder;

// Each index must equal the entry's position, since resolveVertexType returns the index and
// installVertexTypeDeclarations fills the renderer's array by position. Usage indices tell like
// elements apart: BIN 0 and 1 are the two basis vectors, TC 3 is the lightmap UV, COL 0 is the
// vertex colour and COL 1-3 are the lighting colours. Type 15 is type 2 plus one float read from
// stream 1, which is why two of its elements can be at offset 0. Types 12-14 leave four unused
// bytes after the last UV set.
const SVertexType g_vertexTypes[kVertexTypeTableSize] = {
    {0, "Vertex", 0x19,
     {element(0, F3, POS), element(12, F3, NRM), element(24, F2, TC), kDeclEnd}},
    {1, "VertexBasis", 0xC99,
     {element(0, F3, POS), element(12, F3, NRM), element(24, F2, TC), element(32, F3, BIN, 0),
      element(44, F3, BIN, 1), element(56, F2, TC, 3), element(64, CL, COL), kDeclEnd}},
    {2, "BoneVertex", 0x1C09A,
     {element(4, F3, POS), element(16, F4, BW), element(32, F3, NRM), element(44, S4, BI),
      element(52, F2, TC), element(60, F3, BIN, 0), element(72, F3, BIN, 1),
      element(84, F2, TC, 2), kDeclEnd}},
    {3, "D3DLVertex", 0x811,
     {element(0, F3, POS), element(16, CL, COL), element(24, F2, TC), kDeclEnd}},
    {4, "D3DTLVertex", 0x814,
     {element(0, F4, POS), element(16, CL, COL), element(24, F2, TC), kDeclEnd}},
    {5, "VertexStencil", 0x1, {element(0, F3, POS), kDeclEnd}},
    {6, "Vertex_Basis1_UV1_LM_Cmp", 0xC99,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, F3, BIN, 0),
      element(40, F3, BIN, 1), element(52, H2, TC, 3), element(56, CL, COL), kDeclEnd}},
    {7, "Vertex_Basis1_UV2_LM_Cmp", 0xCB9,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, H2, TC, 1),
      element(32, F3, BIN, 0), element(44, F3, BIN, 1), element(56, H2, TC, 3),
      element(60, CL, COL), kDeclEnd}},
    {8, "Vertex_Basis1_UV3_LM_Cmp", 0xCF9,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, H2, TC, 1),
      element(32, H2, TC, 2), element(36, F3, BIN, 0), element(48, F3, BIN, 1),
      element(60, H2, TC, 3), element(64, CL, COL), kDeclEnd}},
    {9, "Vertex_Basis1_UV1_VL_Cmp", 0x20899,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, F3, BIN, 0),
      element(40, F3, BIN, 1), element(52, CL, COL, 0), element(56, CL, COL, 1),
      element(60, CL, COL, 2), element(64, CL, COL, 3), kDeclEnd}},
    {10, "Vertex_Basis1_UV2_VL_Cmp", 0x208B9,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, H2, TC, 1),
      element(32, F3, BIN, 0), element(44, F3, BIN, 1), element(56, CL, COL, 0),
      element(60, CL, COL, 1), element(64, CL, COL, 2), element(68, CL, COL, 3), kDeclEnd}},
    {11, "Vertex_Basis1_UV3_VL_Cmp", 0x208F9,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, H2, TC, 1),
      element(32, H2, TC, 2), element(36, F3, BIN, 0), element(48, F3, BIN, 1),
      element(60, CL, COL, 0), element(64, CL, COL, 1), element(68, CL, COL, 2),
      element(72, CL, COL, 3), kDeclEnd}},
    {12, "Vertex_Bone_Basis1_UV1_Cmp", 0xC09A,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(32, F3, BIN, 0),
      element(44, F3, BIN, 1), element(56, S4, BI), element(64, H4, BW), kDeclEnd}},
    {13, "Vertex_Bone_Basis1_UV2_Cmp", 0xC0BA,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, H2, TC, 1),
      element(36, F3, BIN, 0), element(48, F3, BIN, 1), element(60, S4, BI), element(68, H4, BW),
      kDeclEnd}},
    {14, "Vertex_Bone_Basis1_UV3_Cmp", 0xC0FA,
     {element(0, F3, POS), element(12, F3, NRM), element(24, H2, TC), element(28, H2, TC, 1),
      element(32, H2, TC, 2), element(40, F3, BIN, 0), element(52, F3, BIN, 1),
      element(64, S4, BI), element(72, H4, BW), kDeclEnd}},
    {15, "BoneVertex_Scalar", 0x1E09A,
     {element(4, F3, POS), element(16, F4, BW), element(32, F3, NRM), element(44, S4, BI),
      element(52, F2, TC), element(60, F3, BIN, 0), element(72, F3, BIN, 1),
      element(84, F2, TC, 2), element(0, F1, COL, 1, 1), kDeclEnd}},
};

void CVertexDescription::clear() {
  vertexSize = 0;
  elementMask = 0;
  vertexType = -1;
  for (SVertexSlot& slot : slots) {
    // Offset 0 is a real position inside a vertex, so absence needs its own marker.
    slot = {kVertexSlotAbsent, kElemNone};
  }
}

// These numbers are catalogue positions, not vertex types. Entry 1 resolves to type 3, entry 6 to
// type 1, and entry 3 to -1 because no type has its mask.
CVertexDescription* vertexDescVertex() { return &g_vertexDescriptions[0]; }
CVertexDescription* vertexDescLit() { return &g_vertexDescriptions[1]; }
CVertexDescription* vertexDescBone() { return &g_vertexDescriptions[2]; }
CVertexDescription* vertexDescBoneUV3() { return &g_vertexDescriptions[3]; }
CVertexDescription* vertexDescTransformed() { return &g_vertexDescriptions[4]; }
CVertexDescription* vertexDescStencil() { return &g_vertexDescriptions[5]; }
CVertexDescription* vertexDescBasis() { return &g_vertexDescriptions[6]; }
CVertexDescription* vertexDescFull() { return &g_vertexDescriptions[7]; }

// Absent slots are compared too, so the caller must mark them as clear() does, with
// kVertexSlotAbsent and kElemNone. The result points into the shared catalogue, not to a copy.
CVertexDescription* findVertexDescription(const CVertexDescription& description) {
  for (CVertexDescription& entry : g_vertexDescriptions) {
    bool equal = true;
    for (int32_t s = 0; s < kVertexSlotCount && equal; ++s) {
      equal = entry.slots[s].offset == description.slots[s].offset &&
              entry.slots[s].type == description.slots[s].type;
    }
    if (equal) {
      return &entry;
    }
  }
  return nullptr;
}

// A type fits when its mask is equal and each used slot has an element with the same offset and
// type. Entry 18 (mask 0xC99) first meets type 1, which fails because it has two full floats at 24
// where the entry has halves; type 6 has the same mask and matches throughout, so the result is 6.
int32_t resolveVertexType(const CVertexDescription& description) {
  int32_t used = 0;
  for (int32_t s = 0; s < kVertexSlotCount; ++s) {
    // The bone word has no device type and could never be matched. Counting it would leave entry
    // 2, which carries one at offset 0, without its type 2.
    if (s != kSlotBoneWord && description.hasSlot(s)) {
      ++used;
    }
  }
  // With no slots to test, the loop below would accept the first type with an equal mask.
  if (used == 0) {
    return -1;
  }
  for (const SVertexType& type : g_vertexTypes) {
    if (type.elementMask != description.elementMask) {
      continue;
    }
    bool covered = true;
    for (int32_t s = 0; s < kVertexSlotCount && covered; ++s) {
      if (s == kSlotBoneWord || !description.hasSlot(s)) {
        continue;
      }
      // Assume a miss until an element matches; the outer loop's condition then stops at the first
      // slot left uncovered.
      covered = false;
      for (const SVertexElement* e = type.elements; e->type != kDeclUnused; ++e) {
        // Usage, usage index and stream are not compared, so the mask alone has to tell apart
        // layouts that differ only in meaning. Elements the description lacks are not rejected
        // either.
        if (e->offset == description.slots[s].offset &&
            codeForDeclType(e->type) == static_cast<int32_t>(description.slots[s].type)) {
          covered = true;
          break;
        }
      }
    }
    if (covered) {
      return static_cast<int32_t>(type.index);
    }
  }
  return -1;
}

// Position i in the table becomes position i in the renderer's array, so a description's
// vertexType can index both.
void installVertexTypeDeclarations() {
  for (int32_t i = 0; i < kVertexTypeTableSize; ++i) {
    g_renderer.vertexDeclarations[i].elements = g_vertexTypes[i].elements;
  }
}

// Entries 9-17 end up with -1 because of their packed vectors, while entries 18-26 get types 6-14
// in order.
void resolveVertexTypes() {
  for (CVertexDescription& entry : g_vertexDescriptions) {
    entry.vertexType = resolveVertexType(entry);
  }
  installVertexTypeDeclarations();
}

// Clamping keeps each component inside its bit field: x and y in 11 bits, z in 10. For (1, 0, -1)
// the integers are 1023, 0 and -511; the low 10 bits of -511 are 0x201, and the word is
// 0x804003FF.
uint32_t encodePackedVector(float x, float y, float z) {
  const int32_t ix = static_cast<int32_t>(clampUnit(x) * 1023.0f);
  const int32_t iy = static_cast<int32_t>(clampUnit(y) * 1023.0f);
  const int32_t iz = static_cast<int32_t>(clampUnit(z) * 511.0f);
  // x and y are masked because the sign bits of a negative value would spill into the fields
  // above. z needs no mask, as the shift by 22 pushes its extra bits out of the word.
  return (static_cast<uint32_t>(ix) & 0x7FFu) | ((static_cast<uint32_t>(iy) & 0x7FFu) << 11) |
         (static_cast<uint32_t>(iz) << 22);
}

// Divides by the scales used for encoding, so -1, 0 and 1 come back exactly. The lowest x or y
// code, -1024, which the encoder doesn't produce, would read as slightly less than -1.
void decodePackedVector(uint32_t word, float* xyz) {
  xyz[0] = static_cast<float>(signExtend(word & 0x7FFu, 11)) / 1023.0f;
  xyz[1] = static_cast<float>(signExtend((word >> 11) & 0x7FFu, 11)) / 1023.0f;
  xyz[2] = static_cast<float>(signExtend(word >> 22, 10)) / 511.0f;
}

// Of a four-float position only the first three are read; the fourth has no accessor here.
void getVertexPosition(const void* vertex, const CVertexDescription& d, float* xyz) {
  if (d.hasSlot(kSlotPosition) &&
      (d.slots[kSlotPosition].type == kElemFloat3 || d.slots[kSlotPosition].type == kElemFloat4)) {
    std::memcpy(xyz, at(vertex, d, kSlotPosition), 12);
  }
}
// Writes 12 bytes even into a four-float slot, so the fourth component keeps its old value and a
// transformed vertex needs it filled some other way.
void setVertexPosition(void* vertex, const CVertexDescription& d, const float* xyz) {
  if (d.hasSlot(kSlotPosition) &&
      (d.slots[kSlotPosition].type == kElemFloat3 || d.slots[kSlotPosition].type == kElemFloat4)) {
    std::memcpy(at(vertex, d, kSlotPosition), xyz, 12);
  }
}
void getVertexNormal(const void* vertex, const CVertexDescription& d, float* xyz) {
  getVector(vertex, d, kSlotNormal, xyz);
}
void setVertexNormal(void* vertex, const CVertexDescription& d, const float* xyz) {
  setVector(vertex, d, kSlotNormal, xyz);
}
void getVertexUV(const void* vertex, const CVertexDescription& d, int32_t set, float* uv) {
  // The limit keeps the sum inside the UV slots: set 3 would land on slot 5, the first basis
  // vector. The basis accessors below need it for the same reason, as slots 8 and 11 follow their
  // ranges.
  if (set >= 0 && set < 3) getPair(vertex, d, kSlotUV0 + set, uv);
}
void setVertexUV(void* vertex, const CVertexDescription& d, int32_t set, const float* uv) {
  if (set >= 0 && set < 3) setPair(vertex, d, kSlotUV0 + set, uv);
}
void getVertexBasis1(const void* vertex, const CVertexDescription& d, int32_t set, float* xyz) {
  if (set >= 0 && set < 3) getVector(vertex, d, kSlotBasis1 + set, xyz);
}
void setVertexBasis1(void* vertex, const CVertexDescription& d, int32_t set, const float* xyz) {
  if (set >= 0 && set < 3) setVector(vertex, d, kSlotBasis1 + set, xyz);
}
void getVertexBasis2(const void* vertex, const CVertexDescription& d, int32_t set, float* xyz) {
  if (set >= 0 && set < 3) getVector(vertex, d, kSlotBasis2 + set, xyz);
}
void setVertexBasis2(void* vertex, const CVertexDescription& d, int32_t set, const float* xyz) {
  if (set >= 0 && set < 3) setVector(vertex, d, kSlotBasis2 + set, xyz);
}
void getVertexColour(const void* vertex, const CVertexDescription& d, uint32_t* colour) {
  // Reads the word as stored, with no change to channel order.
  getWord(vertex, d, kSlotColour, kElemColour, colour);
}
void setVertexColour(void* vertex, const CVertexDescription& d, uint32_t colour) {
  setWord(vertex, d, kSlotColour, kElemColour, colour);
}
void getVertexLightmapUV(const void* vertex, const CVertexDescription& d, float* uv) {
  getPair(vertex, d, kSlotLightmapUV, uv);
}
void setVertexLightmapUV(void* vertex, const CVertexDescription& d, const float* uv) {
  setPair(vertex, d, kSlotLightmapUV, uv);
}
void getVertexFurtherVector(const void* vertex, const CVertexDescription& d, float* xyz) {
  getVector(vertex, d, kSlotFurtherVector, xyz);
}
void setVertexFurtherVector(void* vertex, const CVertexDescription& d, const float* xyz) {
  setVector(vertex, d, kSlotFurtherVector, xyz);
}
void getVertexScalar(const void* vertex, const CVertexDescription& d, float* value) {
  // The slot number is a constant within range, so no validSlot test is needed here or in the bone
  // accessors.
  if (d.hasSlot(kSlotScalar) && d.slots[kSlotScalar].type == kElemFloat1) {
    std::memcpy(value, at(vertex, d, kSlotScalar), 4);
  }
}
void setVertexScalar(void* vertex, const CVertexDescription& d, float value) {
  if (d.hasSlot(kSlotScalar) && d.slots[kSlotScalar].type == kElemFloat1) {
    std::memcpy(at(vertex, d, kSlotScalar), &value, 4);
  }
}
void getVertexBoneWord(const void* vertex, const CVertexDescription& d, uint32_t* word) {
  getWord(vertex, d, kSlotBoneWord, kElemWord, word);
}
void getVertexBoneIndices(const void* vertex, const CVertexDescription& d, int16_t* indices) {
  if (d.hasSlot(kSlotBoneIndices) && d.slots[kSlotBoneIndices].type == kElemShort4) {
    std::memcpy(indices, at(vertex, d, kSlotBoneIndices), 8);
  }
}
void setVertexBoneIndices(void* vertex, const CVertexDescription& d, const int16_t* indices) {
  if (d.hasSlot(kSlotBoneIndices) && d.slots[kSlotBoneIndices].type == kElemShort4) {
    std::memcpy(at(vertex, d, kSlotBoneIndices), indices, 8);
  }
}
// Fills four floats from either storage form. The array must have room for all four, unlike the
// one for getVertexFirstBoneWeights.
void getVertexBoneWeights(const void* vertex, const CVertexDescription& d, float* weights) {
  if (!d.hasSlot(kSlotBoneWeights)) {
    return;
  }
  if (d.slots[kSlotBoneWeights].type == kElemFloat4) {
    std::memcpy(weights, at(vertex, d, kSlotBoneWeights), 16);
  } else if (d.slots[kSlotBoneWeights].type == kElemHalf4) {
    uint16_t halves[4];
    std::memcpy(halves, at(vertex, d, kSlotBoneWeights), 8);
    for (int32_t i = 0; i < 4; ++i) {
      weights[i] = halfToFloat(halves[i]);
    }
  }
}
// Weights are stored as given: nothing here makes them add up to 1.
void setVertexBoneWeights(void* vertex, const CVertexDescription& d, const float* weights) {
  if (!d.hasSlot(kSlotBoneWeights)) {
    return;
  }
  if (d.slots[kSlotBoneWeights].type == kElemFloat4) {
    std::memcpy(at(vertex, d, kSlotBoneWeights), weights, 16);
  } else if (d.slots[kSlotBoneWeights].type == kElemHalf4) {
    uint16_t halves[4];
    for (int32_t i = 0; i < 4; ++i) {
      halves[i] = floatToHalf(weights[i]);
    }
    std::memcpy(at(vertex, d, kSlotBoneWeights), halves, 8);
  }
}
// Copies two weights (8 bytes) and handles only the four-float form; with half-float weights the
// output stays untouched.
void getVertexFirstBoneWeights(const void* vertex, const CVertexDescription& d, float* weights) {
  if (d.hasSlot(kSlotBoneWeights) && d.slots[kSlotBoneWeights].type == kElemFloat4) {
    std::memcpy(weights, at(vertex, d, kSlotBoneWeights), 8);
  }
}
// The third and fourth weights in the vertex keep their old values.
void setVertexFirstBoneWeights(void* vertex, const CVertexDescription& d, const float* weights) {
  if (d.hasSlot(kSlotBoneWeights) && d.slots[kSlotBoneWeights].type == kElemFloat4) {
    std::memcpy(at(vertex, d, kSlotBoneWeights), weights, 8);
  }
}
void getVertexLightingColour(const void* vertex, const CVertexDescription& d, int32_t i,
                             uint32_t* colour) {
  // i counts from 0, so 0, 1 and 2 reach slots 19, 20 and 21, the last ones in a description.
  if (i >= 0 && i < 3) getWord(vertex, d, kSlotLightingColour1 + i, kElemColour, colour);
}
void setVertexLightingColour(void* vertex, const CVertexDescription& d, int32_t i,
                             uint32_t colour) {
  if (i >= 0 && i < 3) setWord(vertex, d, kSlotLightingColour1 + i, kElemColour, colour);
}

// All four channels, alpha included, are treated alike. From 0 to 255 at t = 0.5 gives 127. A t
// outside 0 to 1 extrapolates until the clamp: from 200 to 100 at t = -1 gives 300, stored as 255.
uint32_t lerpColour(uint32_t from, uint32_t to, float t) {
  uint32_t result = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>((from >> shift) & 0xFF);
    const float b = static_cast<float>((to >> shift) & 0xFF);
    result |= clampChannel(a + (b - a) * t) << shift;
  }
  return result;
}

uint32_t offsetColour(uint32_t colour, float delta, bool add) {
  uint32_t result = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float c = static_cast<float>((colour >> shift) & 0xFF);
    result |= clampChannel(add ? c + delta : c - delta) << shift;
  }
  return result;
}
