#pragma once

// Vertex descriptions and vertex types.
//
// A vertex description says where each of up to 22 elements (position,
// normal, texture coordinates, basis vectors, colours, bone data) sits inside
// one vertex and how it is stored. The program knows a fixed catalogue of 27
// descriptions; geometry read from files lists its 22 slots and the loader
// looks the equal catalogue entry up (findVertexDescription).
//
// Beside the catalogue stands the table of 16 vertex types: the device
// declarations the renderer can bind. At start-up every catalogue entry is
// tied to the vertex type whose declaration covers it, or to none (-1); a
// description without a vertex type can be stored and filled but not drawn.
//
// Threads: the catalogue's vertex types are written once on the main thread
// at start-up (resolveVertexTypes) before anything draws; afterwards the
// tables are read-only.

#include <cstdint>

#include "sys/d3d9/device.h"

/// Element slots of a description.
constexpr int32_t kVertexSlotCount = 22;
/// Entries of the description catalogue.
constexpr int32_t kVertexDescriptionCount = 27;
/// Entries of the vertex-type table.
constexpr int32_t kVertexTypeTableSize = 16;
/// Offset of an absent slot.
constexpr uint32_t kVertexSlotAbsent = 0xFFFFFFFFu;

/// Element type codes of a slot.
enum EVertexElementType : uint32_t {
  kElemNone = 0,
  kElemFloat1 = 1,
  kElemFloat2 = 2,
  kElemFloat3 = 3,
  kElemFloat4 = 4,
  kElemHalf2 = 5,
  kElemHalf4 = 6,
  kElemWord = 7,
  kElemShort4 = 8,
  kElemColour = 9,
  kElemPackedVector = 10,
};

/// Slot numbers.
enum EVertexSlot : int32_t {
  kSlotPosition = 0,
  kSlotNormal = 1,
  kSlotUV0 = 2,        ///< 2, 3, 4: UV sets 0-2
  kSlotBasis1 = 5,     ///< 5, 6, 7: first basis vector of UV sets 0-2
  kSlotBasis2 = 8,     ///< 8, 9, 10: second basis vector of UV sets 0-2
  kSlotColour = 11,
  kSlotLightmapUV = 12,
  kSlotFurtherVector = 13,
  kSlotScalar = 14,
  kSlotBoneWord = 15,
  kSlotBoneIndices = 16,
  kSlotBoneWeights = 17,
  kSlotExtraUV = 18,
  kSlotLightingColour1 = 19,  ///< 19, 20, 21: vertex-lighting colours 1-3
};

/// Element mask bits.
enum : uint32_t {
  kMaskPosition = 0x1,
  kMaskSkinnedPosition = 0x2,
  kMaskTransformedPosition = 0x4,
  kMaskNormal = 0x8,
  kMaskUV0 = 0x10,
  kMaskBasis0 = 0x80,
  kMaskLightmapUV = 0x400,
  kMaskColour = 0x800,
  kMaskScalar = 0x2000,
  kMaskBoneIndices = 0x4000,
  kMaskBoneWeights = 0x8000,
  kMaskExtraUV = 0x10000,
  kMaskLightingColours = 0x20000,
};

struct SVertexSlot {
  uint32_t offset;  ///< byte offset inside the vertex; kVertexSlotAbsent when absent
  uint32_t type;    ///< EVertexElementType; 0 when absent
};

struct CVertexDescription {
  uint32_t vertexSize;   ///< bytes per vertex (the stream stride)
  uint32_t elementMask;  ///< bit set of the elements present
  int32_t vertexType;    ///< index into the vertex-type table; -1 none
  SVertexSlot slots[kVertexSlotCount];

  /// Every slot absent, size and mask 0, vertex type -1.
  void clear();
  bool hasSlot(int32_t slot) const { return slots[slot].offset != kVertexSlotAbsent; }
};

/// Vertex types: index (equal to the position in the table), name, element
/// mask and the device declaration's elements (ending with kDeclEnd).
struct SVertexType {
  uint32_t index;
  const char* name;
  uint32_t elementMask;
  SVertexElement elements[17];
};

/// Vertex-type numbers the fixed-type draws use.
enum : int32_t {
  kVertexTypeVertex = 0,
  kVertexTypeBasis = 1,
  kVertexTypeBone = 2,
  kVertexTypeLit = 3,
  kVertexTypeTransformed = 4,
};

/// The catalogue (vertexType filled by resolveVertexTypes).
extern CVertexDescription g_vertexDescriptions[kVertexDescriptionCount];
/// The vertex-type table.
extern const SVertexType g_vertexTypes[kVertexTypeTableSize];

/// Named catalogue entries 0-7.
CVertexDescription* vertexDescVertex();        ///< 0 "Vertex"
CVertexDescription* vertexDescLit();           ///< 1 "D3DLVertex"
CVertexDescription* vertexDescBone();          ///< 2 "BoneVertex"
CVertexDescription* vertexDescBoneUV3();       ///< 3 skinned, three UV sets
CVertexDescription* vertexDescTransformed();   ///< 4 "D3DTLVertex"
CVertexDescription* vertexDescStencil();       ///< 5 "VertexStencil"
CVertexDescription* vertexDescBasis();         ///< 6 "VertexBasis"
CVertexDescription* vertexDescFull();          ///< 7 the full 148-byte layout

/// The catalogue entry whose 22 slots equal the given description's (size,
/// mask and vertex type not compared), first match in catalogue order; null
/// when none.
CVertexDescription* findVertexDescription(const CVertexDescription& description);
/// The vertex type whose declaration covers the description; -1 when none.
int32_t resolveVertexType(const CVertexDescription& description);
/// Stores every catalogue entry's vertex type and hands the renderer the 16
/// declarations' element lists. Main thread, once at start-up (repeating it
/// does no harm).
void resolveVertexTypes();
/// Gives g_renderer.vertexDeclarations[] the element lists of the table.
void installVertexTypeDeclarations();

/// Packed unit vector (11:11:10 signed): components clamped to [-1, 1].
uint32_t encodePackedVector(float x, float y, float z);
void decodePackedVector(uint32_t word, float* xyz);

// Element accessors: vertex points at the vertex's first byte. A slot whose
// type is not one the accessor handles (or an absent slot) is left alone: a
// read leaves the output unchanged.
void getVertexPosition(const void* vertex, const CVertexDescription& d, float* xyz);
void setVertexPosition(void* vertex, const CVertexDescription& d, const float* xyz);
void getVertexNormal(const void* vertex, const CVertexDescription& d, float* xyz);
void setVertexNormal(void* vertex, const CVertexDescription& d, const float* xyz);
void getVertexUV(const void* vertex, const CVertexDescription& d, int32_t set, float* uv);
void setVertexUV(void* vertex, const CVertexDescription& d, int32_t set, const float* uv);
void getVertexBasis1(const void* vertex, const CVertexDescription& d, int32_t set, float* xyz);
void setVertexBasis1(void* vertex, const CVertexDescription& d, int32_t set, const float* xyz);
void getVertexBasis2(const void* vertex, const CVertexDescription& d, int32_t set, float* xyz);
void setVertexBasis2(void* vertex, const CVertexDescription& d, int32_t set, const float* xyz);
void getVertexColour(const void* vertex, const CVertexDescription& d, uint32_t* colour);
void setVertexColour(void* vertex, const CVertexDescription& d, uint32_t colour);
void getVertexLightmapUV(const void* vertex, const CVertexDescription& d, float* uv);
void setVertexLightmapUV(void* vertex, const CVertexDescription& d, const float* uv);
void getVertexFurtherVector(const void* vertex, const CVertexDescription& d, float* xyz);
void setVertexFurtherVector(void* vertex, const CVertexDescription& d, const float* xyz);
void getVertexScalar(const void* vertex, const CVertexDescription& d, float* value);
void setVertexScalar(void* vertex, const CVertexDescription& d, float value);
void getVertexBoneWord(const void* vertex, const CVertexDescription& d, uint32_t* word);
void getVertexBoneIndices(const void* vertex, const CVertexDescription& d, int16_t* indices);
void setVertexBoneIndices(void* vertex, const CVertexDescription& d, const int16_t* indices);
void getVertexBoneWeights(const void* vertex, const CVertexDescription& d, float* weights);
void setVertexBoneWeights(void* vertex, const CVertexDescription& d, const float* weights);
void getVertexFirstBoneWeights(const void* vertex, const CVertexDescription& d, float* weights);
void setVertexFirstBoneWeights(void* vertex, const CVertexDescription& d, const float* weights);
void getVertexLightingColour(const void* vertex, const CVertexDescription& d, int32_t i,
                             uint32_t* colour);
void setVertexLightingColour(void* vertex, const CVertexDescription& d, int32_t i,
                             uint32_t colour);

/// Per channel of two packed 0xAARRGGBB colours: trunc(from + (to - from) t)
/// clamped to 0-255.
uint32_t lerpColour(uint32_t from, uint32_t to, float t);
/// Per channel: trunc(colour + delta) (add) or trunc(colour - delta), clamped.
uint32_t offsetColour(uint32_t colour, float delta, bool add);
