#pragma once

// What a computed tree hands out: materials, map bank, collision objects and
// the geometry arrays of its branches, fronds, leaves and billboard. The
// arrays belong to the tree and stay valid until the matching Delete call,
// the next Compute or the tree's destruction.
//
// Coordinates: y up, the trunk's foot at the origin (before any transform
// given to Compute); units are those of the model (feet in the game).

#include <cstdint>

#include "treekit/geometry_buffer.h"

/// Branch map layers in the kit's order.
enum EArborBranchLayer : int32_t {
  eLayerDiffuse = 0,
  eLayerDetail,
  eLayerNormal,
  eLayerHeight,
  eLayerSpecular,
  eLayerUser1,
  eLayerUser2,
  eBranchLayerCount,
};

/// Composite maps shared by a forest, in the kit's order.
enum EArborCompositeMap : int32_t {
  eMapLeafDiffuse = 0,
  eMapLeafNormal,
  eMapBillboardDiffuse,
  eMapBillboardNormal,
  eMapSelfShadow,
  eCompositeMapCount,
};

/// File names (as given in the tree file; the forest takes their file part).
struct SArborMapBank {
  char branchMaps[eBranchLayerCount][256] = {};
  char compositeMaps[eCompositeMapCount][256] = {};
};

/// A material as the kit gives it: colours of three floats, shininess.
struct SArborMaterial {
  float diffuse[3] = {1, 1, 1};
  float ambient[3] = {1, 1, 1};
  float specular[3] = {1, 1, 1};
  float emissive[3] = {0, 0, 0};
  float shininess = 5.0f;
};

/// Collision object kinds: 0 sphere (d0 radius), 1 capsule (d0 radius, d1
/// height), 2 box (d0, d1, d2 extents).
struct SArborCollisionObject {
  int32_t kind = 0;
  float position[3] = {};
  float dimensions[3] = {};
  float angles[3] = {};
};

/// A leaf card entry: a textured card, or a reference to a leaf mesh
/// (meshIndex >= 0). Angles in degrees; texCoords four corners of (u, v) in
/// corner order 0 to 3.
struct SArborLeafCard {
  float width = 1.0f;
  float height = 1.0f;
  float pivot[2] = {0.5f, 0.5f};
  float angles[2] = {};
  float texCoords[8] = {};
  int32_t meshIndex = -1;
};

/// A leaf mesh: vertices in the leaf's frame, triangle list indices.
struct SArborLeafMesh {
  int32_t vertexCount = 0;
  const float* positions = nullptr;  ///< 3 a vertex
  const float* normals = nullptr;    ///< 3 a vertex
  const float* tangents = nullptr;   ///< 3 a vertex
  const float* texCoords = nullptr;  ///< 2 a vertex
  int32_t indexCount = 0;
  const uint32_t* indices = nullptr;
};

/// Branches or fronds: one vertex array shared by every LOD, strips per LOD.
struct SArborIndexedGeometry {
  int32_t vertexCount = 0;
  const float* positions = nullptr;   ///< 3 a vertex
  const float* normals = nullptr;     ///< 3
  const float* tangents = nullptr;    ///< 3
  const float* scalars = nullptr;     ///< 1: the per-vertex scalar (ambient occlusion, 0..1)
  const float* texCoords0 = nullptr;  ///< 2: diffuse
  const float* texCoords1 = nullptr;  ///< 2: detail (fronds: zeros)
  const float* texCoords2 = nullptr;  ///< 2: normal map (fronds: zeros)
  const float* selfShadowCoords = nullptr;  ///< 2, or null when the tree has none
  const uint8_t* windIndices = nullptr;     ///< 2 a vertex: wind matrix indices
  const float* windWeights = nullptr;       ///< 2 a vertex, 0..1
  float lodFadeValue = 0.2f;
  int32_t lodCount = 0;
  const int32_t* lodFirstStrip = nullptr;  ///< per LOD: its first strip
  const int32_t* lodStripCount = nullptr;  ///< per LOD: its number of strips
  const int32_t* stripStart = nullptr;     ///< per strip: first index in indices
  const int32_t* stripLength = nullptr;    ///< per strip: index count
  const uint32_t* indices = nullptr;

  int32_t StripCount(int32_t lod) const { return (lod < 0 || lod >= lodCount) ? 0 : lodStripCount[lod]; }
  /// The strip's indices and length (null, 0 outside the tables).
  const uint32_t* Strip(int32_t lod, int32_t strip, int32_t& length) const {
    length = 0;
    if (strip < 0 || strip >= StripCount(lod)) return nullptr;
    const int32_t s = lodFirstStrip[lod] + strip;
    length = stripLength[s];
    return indices + stripStart[s];
  }
};

/// The leaves of one LOD, as indices into the leaf table.
struct SArborLeafLod {
  int32_t leafCount = 0;
  const int32_t* leaves = nullptr;
  float angleScalars[2] = {1.0f, 1.0f};
};

/// Leaves: a table of every leaf, and per LOD the leaves it draws.
struct SArborLeafGeometry {
  int32_t leafCount = 0;
  const float* positions = nullptr;      ///< 3 a leaf
  const int32_t* cards = nullptr;        ///< card entry of each leaf
  const float* cornerNormals = nullptr;  ///< 12 a leaf: corners 0 to 3
  const float* cornerTangents = nullptr; ///< 12 a leaf
  const float* dimming = nullptr;        ///< 1 a leaf, 0..1
  const float* orientations = nullptr;   ///< 9 a leaf: three vectors of three
  const uint8_t* windIndices = nullptr;  ///< 2 a leaf
  const float* windWeights = nullptr;    ///< 2 a leaf
  int32_t lodCount = 0;
  const SArborLeafLod* lods = nullptr;
  int32_t cardCount = 0;
  const SArborLeafCard* cardTable = nullptr;  ///< sizes already scaled to the tree
  int32_t meshCount = 0;
  const SArborLeafMesh* meshes = nullptr;
};

/// The billboard: size, images in the composite billboard texture (four
/// corners of (u, v) each), and a third value handed to the effect.
struct SArborBillboardGeometry {
  float width = 0.0f;
  float height = 0.0f;
  float thirdValue = 0.0f;
  int32_t imageCount = 0;
  const float* imageCorners = nullptr;  ///< 8 an image
};

/// What GetGeometry fills; parts not asked for (or deleted) stay empty.
struct SArborGeometry {
  SArborIndexedGeometry branches;
  SArborIndexedGeometry fronds;
  SArborLeafGeometry leaves;
  SArborBillboardGeometry billboard;
};

/// The LOD answer of a tree at a LOD value (1 full detail .. 0 billboard).
/// Alpha-test values are on the 0 to 255 scale of the alpha reference; a
/// leaf level of -1 means none.
struct SArborLodValues {
  int32_t branchLevel = 0;
  float branchAlpha = 84.0f;
  int32_t frondLevel = 0;
  float frondAlpha = 84.0f;
  int32_t leafLevel1 = 0;
  float leafAlpha1 = 84.0f;
  int32_t leafLevel2 = -1;
  float leafAlpha2 = 84.0f;
  float billboardFade = 0.0f;
};
