#pragma once

// Our tree-model file (".akt"), versioned, little-endian, read field by field
// from a memory block. Every count is capped and checked against the bytes
// that remain; every index against its table.
//
//   magic "AKTR", u32 version (1), u32 kind (0 generator, 1 literal)
//   map bank: 7 branch layer names then 5 composite map names, each
//     u16 length (0..255) + bytes
//   3 materials (branch, frond, leaf): diffuse, ambient, specular, emissive
//     (3 f32 each), shininess f32
//   8 light scalars f32, leaf lighting adjustment f32
//   u32 collision object count (0..8); each i32 kind (0..2), position,
//     dimensions, angles (3 f32 each)
//   u32 leaf mesh count (0..64); each u32 vertex count (1..4096), per vertex
//     position, normal, tangent (3 f32 each), u, v; u32 index count (a
//     multiple of 3, 3..12288), u32 indices < vertex count
//   u32 card count (0..256); each width, height, pivot x, y, angle 1, 2
//     (degrees), 8 f32 corner coordinates, i32 mesh index (-1 or < mesh count)
//   billboard: u32 image count (0..64), 8 f32 corners each; third value f32
//   leaf angle scalars 2 f32
//   kind 0: the generator parameters (STreeGenerator, in field order)
//   kind 1: branches and fronds as indexed geometry, then leaves:
//     indexed: u32 vertex count (0..65536), u8 self-shadow flag (0/1); per
//       vertex position, normal, tangent (3 f32 each), scalar, texture
//       pairs 0, 1, 2 (2 f32 each), self-shadow pair (when flagged), 2 u8
//       wind indices, 2 f32 wind weights; f32 LOD fade value; u32 LOD count
//       (0..8); per LOD u32 strip count (0..256); per strip u32 length then
//       u32 indices < vertex count
//     leaves: u32 leaf count (0..65536); per leaf position (3 f32), i32 card
//       (< card count), corner normals (12 f32), corner tangents (12 f32),
//       dimming, orientation (9 f32), 2 u8 wind indices, 2 f32 weights;
//       u32 leaf LOD count (0..8); per LOD u32 count then u32 leaf indices
//   nothing may follow. Every f32 is finite with magnitude at most 1e6.

#include <cstdint>

#include "treekit/geometry_buffer.h"
#include "treekit/tree_geometry.h"

/// Generator parameters (kind 0). Ranges are checked on load.
struct STreeGenerator {
  uint32_t seed = 1;
  float height = 30.0f;          ///< trunk height, (0, 1000]
  float trunkRadius = 0.8f;      ///< (0, 100]
  int32_t trunkSides = 8;        ///< 3..32
  int32_t trunkRings = 6;        ///< 2..64
  int32_t limbCount = 12;        ///< 0..64
  int32_t limbRings = 4;         ///< 2..32
  float limbStart = 0.3f;        ///< fraction of height where limbs begin, 0..1
  float limbLength = 10.0f;      ///< 0..1000
  float limbElevation = 20.0f;   ///< degrees, -89..89
  int32_t branchLods = 3;        ///< 1..4
  int32_t frondsPerLimb = 0;     ///< 0..8
  float frondWidth = 3.0f;       ///< 0..100
  float frondTexRect[4] = {0, 0, 1, 1};  ///< u0, v0, u1, v1 in the composite leaf map
  int32_t frondLods = 2;         ///< 1..4
  int32_t leavesPerLimb = 0;     ///< 0..256 (needs cards)
  float leafSpread = 2.0f;       ///< 0..100
  int32_t leafLods = 3;          ///< 1..4
};

/// Branches or fronds as stored (literal) or computed.
struct SIndexedData {
  KitVector<float> positions, normals, tangents, scalars, tex0, tex1, tex2, selfShadow;
  KitVector<uint8_t> windIndices;
  KitVector<float> windWeights;
  float lodFade = 0.2f;
  KitVector<int32_t> lodFirstStrip, lodStripCount, stripStart, stripLength;
  KitVector<uint32_t> indices;

  int32_t vertexCount() const { return static_cast<int32_t>(positions.size() / 3); }
  void clear();
  SArborIndexedGeometry view() const;
};

/// Leaf table and LOD lists as stored or computed.
struct SLeafData {
  KitVector<float> positions, cornerNormals, cornerTangents, dimming, orientations, windWeights;
  KitVector<int32_t> cards;
  KitVector<uint8_t> windIndices;
  KitVector<int32_t> lodLeaves;   // all LOD lists, one after the other
  KitVector<SArborLeafLod> lods;  // leaves pointers filled by view()
  KitVector<int32_t> lodFirst;

  int32_t leafCount() const { return static_cast<int32_t>(cards.size()); }
  void clear();
};

struct SMeshData {
  KitVector<float> positions, normals, tangents, texCoords;
  KitVector<uint32_t> indices;
};

/// A loaded tree file.
struct STreeDescription {
  int32_t kind = 0;
  SArborMapBank maps;
  SArborMaterial materials[3];
  float lightScalars[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float leafLightingAdjust = 1.0f;
  KitVector<SArborCollisionObject> collisions;
  KitVector<SMeshData> meshes;
  KitVector<SArborLeafCard> cards;
  KitVector<float> billboardImages;
  float billboardThird = 0.0f;
  float leafAngleScalars[2] = {1.0f, 1.0f};
  STreeGenerator generator;
  SIndexedData branches;
  SIndexedData fronds;
  SLeafData leaves;
};

/// Reads a tree file; false with a reason in error (at most errorSize bytes,
/// terminated). May throw std::bad_alloc when the kit allocator fails.
bool readTreeDescription(const uint8_t* data, int32_t size, STreeDescription& out, char* error, int32_t errorSize);
