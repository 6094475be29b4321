#pragma once

// The developer view of a bounding-volume tree: every visible leaf's
// triangles, coloured by an option mode and lit by two fixed directional
// lights, translucent for parts marked 0x4000, and on request the flagged
// edges (black) and flagged vertices (short white marks), pulled slightly
// towards the camera so they sit on top of their triangles.
//
// Drawn through the drawing layer (CMini3D); main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "world/bounding_volume_tree.h"
#include "world/coloured_vertex.h"

struct SBvtPart;
struct SBvtRoomRecord;

/// Part flag of translucent (alpha 0x80) parts; mode 2 draws only these.
constexpr uint32_t kBvtPartTranslucent = 0x4000;

struct SBvtDrawOptions {
  /// 2: only translucent parts; 3: a colour per part; 4: a colour per
  /// triangle; 5: red where the part flags fail the mask, grey elsewhere;
  /// 6: the part's surface material colour; any other: white.
  int32_t mode = 0;
  uint32_t mask = 0;   ///< the mask mode 5 tests
  bool edges = false;  ///< draw flagged edges and vertices
};

/// The debug colour of a surface material (the physics layer's); until it
/// is installed every material is white.
using SurfaceMaterialColourFunction = uint32_t (*)(int32_t material);
void setSurfaceMaterialDebugColourFunction(SurfaceMaterialColourFunction function);

/// A triangle's colour before lighting and alpha: the part (null for a tree
/// without a part table), its index, and the triangle's running index.
uint32_t bvtDebugColour(const SBvtDrawOptions& options, const SBvtPart* part, int32_t partIndex,
                        int32_t triangleIndex);

/// One leaf as the view draws it.
struct SBvtDebugLeaf {
  SColouredVertex triangles[kBvtMaxLeafTriangles * 3];
  uint16_t indices[kBvtMaxLeafTriangles * 3];
  int32_t triangleCount = 0;
  /// Vertex pairs: per triangle at most 3 edges and 3 x 2 vertex marks.
  SColouredVertex lines[kBvtMaxLeafTriangles * 18];
  int32_t lineVertexCount = 0;
};

/// The view's two directional lights and ambient level.
void applyBvtDebugLights();
/// Builds a leaf with the lights currently set. room: the tree's room, or
/// null; firstTriangle: the running index of the leaf's first triangle.
void buildBvtDebugLeaf(const SBvtLeaf& leaf, const SBvtRoomRecord* room, const SBvtDrawOptions& options,
                       const CVector& camera, int32_t firstTriangle, SBvtDebugLeaf& out);
/// Draws every leaf under root whose box is visible; the lights in force
/// before are restored afterwards.
void drawBoundingVolumeTree(const SBvtNode* root, const SBvtRoomRecord* room, const SBvtDrawOptions& options);
