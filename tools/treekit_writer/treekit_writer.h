#pragma once

// Writes the tree kit's files field by field: tree models in our ".akt"
// format (engine/sys/treekit/tree_description.h gives the layout) and wind
// settings text (engine/sys/treekit/wind.h), each also in damaged forms for
// the readers' tests and fuzz seeds.

#include <cstdint>
#include <string>
#include <vector>

#include "treekit/tree_description.h"

namespace treekit_writer {

/// One branch or frond vertex as the literal form stores it.
struct SVertex {
  float position[3] = {};
  float normal[3] = {0, 1, 0};
  float tangent[3] = {1, 0, 0};
  float scalar = 1.0f;
  float tex0[2] = {};
  float tex1[2] = {};
  float tex2[2] = {};
  float selfShadow[2] = {};
  uint8_t wind[2] = {};
  float weights[2] = {};
};

/// Branches or fronds of the literal form: vertices, then per LOD its strips.
struct SIndexed {
  std::vector<SVertex> vertices;
  bool selfShadow = true;
  float lodFade = 0.2f;
  std::vector<std::vector<std::vector<uint32_t>>> lods;
};

struct SLeaf {
  float position[3] = {};
  int32_t card = 0;
  float normals[12] = {};
  float tangents[12] = {};
  float dimming = 1.0f;
  float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint8_t wind[2] = {};
  float weights[2] = {};
};

struct SMesh {
  std::vector<float> vertices;  ///< 11 a vertex: position, normal, tangent, u, v
  std::vector<uint32_t> indices;
};

/// A whole tree file; kind 0 writes the generator, 1 the literal parts.
struct STreeFile {
  uint32_t kind = 0;
  std::string branchMaps[eBranchLayerCount];
  std::string compositeMaps[eCompositeMapCount];
  SArborMaterial materials[3];
  float lightScalars[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float leafLightingAdjust = 1.0f;
  std::vector<SArborCollisionObject> collisions;
  std::vector<SMesh> meshes;
  std::vector<SArborLeafCard> cards;
  std::vector<float> billboardImages;  ///< 8 an image
  float billboardThird = 0.0f;
  float leafAngleScalars[2] = {1.0f, 1.0f};
  STreeGenerator generator;
  SIndexed branches;
  SIndexed fronds;
  std::vector<SLeaf> leaves;
  std::vector<std::vector<uint32_t>> leafLods;
};

std::vector<uint8_t> writeTree(const STreeFile& tree);

/// Damaged forms of a tree file, each one fault the reader must refuse.
enum class ETreeDamage {
  eBadMagic,       ///< "AKTX"
  eBadVersion,     ///< version 2
  eTruncated,      ///< last byte missing
  eTrailingByte,   ///< one byte after the tree
  eCountTooLarge,  ///< card count one above the cards written
  eIndexPastTable, ///< first strip index (literal) or mesh index = its table's size
  eNotFinite,      ///< first material float NaN
  eLongName,       ///< first map name length 300
};
std::vector<uint8_t> writeDamagedTree(const STreeFile& tree, ETreeDamage damage);

/// Wind settings: only the keys set (has*) are written.
struct SWindFile {
  int32_t numWindMatrices = 6;
  int32_t numLeafAngles = 8;
  float bendAngle = 12.0f;
  float bendFrequency = 0.35f;
  float gustAngle = 4.0f;
  float gustFrequency = 1.3f;
  float leafRockAngle = 10.0f;
  float leafRockFrequency = 0.8f;
  float leafRustleAngle = 6.0f;
  float leafRustleFrequency = 3.0f;
};
std::string writeWind(const SWindFile& wind);

enum class EWindDamage {
  eNoVersion,     ///< the "ArborWind 1" line left out
  eUnknownKey,    ///< a line "Breeze 3"
  eOutOfRange,    ///< NumWindMatrices 17
  eMalformed,     ///< NumLeafAngles 8x
};
std::string writeDamagedWind(const SWindFile& wind, EWindDamage damage);

}  // namespace treekit_writer
