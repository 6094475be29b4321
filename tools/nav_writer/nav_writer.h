#pragma once

// The navigation-block writer: emits the block that follows the version word
// in a portal-set file, word by word (little-endian, 32 bits, IEEE floats):
// five header words, the vertices, the polygons, the parts with their links
// and seven widths per side record. Every field is written as given, so a
// description can also hold the damaged forms a loader must refuse (a corner
// count of 13, an index past its table, a block cut short).
//
// The generator builds lake-like meshes: convex quads on a square grid with
// islands cut out, split into parts and regions, with land, sea and air
// masks, for tests and the benchmark. One thread at a time.

#include <cstdint>
#include <vector>

class COutStream;

struct SNavFileLink {
  int32_t id = 0;
  uint32_t words[3] = {0, 0, 0};
};

struct SNavFilePoly {
  int32_t region = 0;
  float centre[3] = {0, 0, 0};
  float bottomHeight = 0.0f;  ///< feet
  float topHeight = 0.0f;     ///< feet
  float bottomNormal[3] = {0, 1, 0};
  float topNormal[3] = {0, 1, 0};
  std::vector<int32_t> corners;     ///< vertex indices; the count is written from here
  std::vector<int32_t> neighbours;  ///< one per side, -1 for a boundary
  std::vector<int32_t> sides;       ///< side record per side
  int32_t part = 0;
};

struct SNavFilePart {
  uint32_t nameHash = 0;
  uint32_t terrainMask = 1;  ///< 1 land, 2 air, 4 sea
  float value = 1.0f;
  std::vector<SNavFileLink> links;
};

struct SNavFileSide {
  float widths[7] = {0, 0, 0, 0, 0, 0, 0};  ///< for terrain masks 1 to 7
};

struct SNavFileDescription {
  std::vector<float> vertices;  ///< x, y, z triples
  std::vector<SNavFilePoly> polys;
  int32_t targetCount = 0;
  std::vector<SNavFilePart> parts;
  std::vector<SNavFileSide> sides;
  /// When not negative, the header's counts are these instead of the sizes
  /// of the arrays above (damaged blocks).
  int64_t headerOverride[5] = {-1, -1, -1, -1, -1};  ///< written as 32-bit words
};

/// Writes the block; returns the bytes written.
int32_t writeNavBlock(COutStream& out, const SNavFileDescription& desc);

/// The block as bytes.
std::vector<uint8_t> navBlockBytes(const SNavFileDescription& desc);

struct SNavLakeSettings {
  int32_t cellsX = 10;
  int32_t cellsZ = 10;
  float cellSize = 10.0f;      ///< feet, whole so corners stay on whole feet
  float islandChance = 0.08f;  ///< share of cells left out as islands (not at the edge)
  int32_t partCells = 8;       ///< parts are squares of partCells cells
  int32_t regionColumns = 1;   ///< the grid is split into this many regions along x
  uint32_t seed = 1;
  bool volume = false;         ///< sea mask, a height band from -10 to 0 (swimmers)
  uint32_t volumeMask = 4u;    ///< the parts' terrain mask of a volume mesh (2: fish water)
  float sideWidth = 100.0f;    ///< every stored width of an inner side
  /// When not empty, the water cells (1) row by row along x, rows along z;
  /// islands are then not drawn.
  std::vector<uint8_t> cells;
};

/// A lake-like mesh: one quad per grid cell that is water, joined to its
/// neighbours; boundary sides have no neighbour. Deterministic for a seed.
SNavFileDescription generateNavLake(const SNavLakeSettings& settings);
