#pragma once

// Writer of portal-set files (".bst", version 127), field by field,
// little-endian, from a description a content builder fills. Blocks that
// other writers own come in as bytes: materials (the materials writer),
// mesh headers and data (the packet writer), room collision trees (the tree
// writer) and the navigation block (the navigation writer). The writer
// places the streamed room geometry after the navigation block, each room's
// data padded to 32 bytes, and fills in the rooms' stream offsets and sizes.
//
// Helpers build what a builder should not write by hand: a BSP over
// non-overlapping axis-aligned room boxes, neighbour and potentially visible
// lists from the doorways, and a generated lake of terrain rooms for tests
// and benchmarks.
//
// Every count is written as held unless an override says otherwise, so tests
// can write the damaged forms a loader must refuse. One thread at a time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/math/bounding_box.h"
#include "breaker_writer.h"
#include "base/math/vector.h"

class COutStream;
namespace render_fixtures {
struct SMaterialDesc;
}

struct SSetTextureDesc {
  std::string name;  ///< empty: the record is not in use
  uint32_t leadingWord = 0;
  int32_t slot = 0;
  uint8_t info[28] = {};
};

/// One room mesh: its own mesh (header now, data in the streamed geometry)
/// or, with flag 0x20000, a hardware brush placement index.
struct SSetMeshDesc {
  uint16_t meshWord = 0;
  std::string partName;
  uint32_t flags = 0;
  uint32_t meshKind = 1;
  uint32_t brushPlacement = 0;
  std::vector<uint8_t> header;  ///< mesh header bytes
  std::vector<uint8_t> data;    ///< mesh data bytes (streamed)
};

struct SSetPartDesc {
  std::string name;
  uint32_t partWord = 0;
  uint32_t flags = 0;
  uint32_t partWord2 = 0;
  CBoundingBox bounds{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
};

struct SSetRoomDesc {
  std::string name;
  bool outdoor = false;
  bool visibilityFlag = false;
  bool showsSky = false;
  uint32_t roomWord1 = 0;
  uint32_t roomWord2 = 0;
  uint32_t droppedWord = 0;
  uint32_t skyRenderWord = 0;
  SSetTextureDesc textures[3];
  std::vector<SSetTextureDesc> extraTextures;
  std::vector<uint32_t> probeIndices;
  std::vector<SSetMeshDesc> meshes;
  std::vector<SSetPartDesc> parts;
  /// Collision tree block; empty writes an empty tree (version 3, size 0).
  std::vector<uint8_t> collisionTree;
  std::vector<uint32_t> potentiallyVisible;
  std::vector<uint32_t> lightIndices;
  std::vector<uint32_t> neighbours;
  CBoundingBox bounds{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
  std::optional<uint32_t> streamOffsetOverride;
  std::optional<uint32_t> streamSizeOverride;
};

struct SSetLightDesc {
  std::string name;
  CVector center{0.0f, 0.0f, 0.0f};
  CVector orient{0.0f, 0.0f, 0.0f};  ///< pitch, heading, bank (radians)
  float focalLength = 28.0f;
  int32_t lightType = 1;
  uint32_t color = 0xFFFFFF;
  float innerFalloff = 0.0f;
  float fallOff = 32.0f;
  uint32_t lightSetFlag = 1;
  uint32_t lightSwitch = 1;
  uint32_t lightActorFlag = 1;
  uint32_t castActorShadows = 0;
  uint32_t castSetShadows = 0;
  uint32_t skipFlag = 1;
  float nearClip = 1.0f;
  CVector size{32.0f, 32.0f, 32.0f};
  float intensity = 1.0f;
  std::vector<uint32_t> rooms;
  std::string falloffTexture;
  std::string lightTexture;
  std::string extraTexture;
};

struct SSetProbeDesc {
  CVector position{0.0f, 0.0f, 0.0f};
  CVector vector2{0.0f, 0.0f, 0.0f};
  CVector vector3{0.0f, -1.0f, 0.0f};
  SSetTextureDesc map14;
  SSetTextureDesc map2;
};

struct SSetDoorwayDesc {
  std::vector<CVector> vertices;  ///< at most 11 are stored
  int32_t roomA = -1;
  int32_t roomB = -1;
  int32_t blockerCount = 0;
  int32_t closedBlockers = 0;
  std::optional<int32_t> vertexCountOverride;
};

struct SSetBrushPlacementDesc {
  uint32_t mesh = 0;
  CVector position{0.0f, 0.0f, 0.0f};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct SSetBrushMeshDesc {
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
};

struct SSetBspNodeDesc {
  float normal[3] = {0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  int16_t room = -1;
  int16_t front = -1;
  int16_t back = -1;
  CBoundingBox bounds{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
};

/// One sky layer record as stored: its kind and the bytes of its blocks.
struct SSetSkyLayerDesc {
  uint32_t kind = 0;
  std::vector<uint8_t> record;
};

struct SSetSkyDesc {
  std::vector<SSetSkyLayerDesc> layers;
  CVector moonDirection{-1.0f, -1.0f, -1.0f};
  int32_t moonColor[3] = {0, 0, 0};
  uint32_t layerGroups[50] = {};
};

struct SSetDescription {
  uint32_t versions[9] = {127, 7, 411, 2, 9, 11, 3, 1, 40};
  std::vector<std::string> dependencies;

  // Set properties.
  uint32_t levelInitWord = 0;
  bool levelFlag = false;
  float ambientColor[3] = {0.0f, 0.0f, 0.0f};
  float outdoorAmbientColor[3] = {0.0f, 0.0f, 0.0f};
  bool moonLightFlag = false;
  uint32_t reservedWord1 = 1;
  SSetSkyDesc sky;
  uint32_t moonLightActorFlag = 0;
  bool fogEnabled = false;
  int32_t fogColor[3] = {0, 0, 0};
  float fogBegin = 0.0f;
  float fogEnd = 255.0f;
  float fogMaximum = 1.0f;
  bool volumetricFogEnabled = false;
  int32_t volumetricFogCount = 1000;
  uint32_t volumetricFogWord1 = 0;
  uint32_t volumetricFogWord2 = 0;
  CVector volumetricFogVelocity{0.0f, 0.0f, 0.0f};
  bool hasWater = false;
  float waterSurfaceHeight = 0.0f;
  int32_t waterReservedInts[3] = {2, 136, 130};
  float waterOpacity = 0.75f;
  uint32_t waterClearWord = 0;
  std::string waterMaterialName;
  float waterTileSizeU = 8.0f;
  float waterTileSizeV = 8.0f;
  uint32_t waterWord = 0x3E99999Au;
  uint32_t reservedWord2 = 0;
  uint32_t reservedWord3 = 0;
  bool largeAllOutdoorSetFlag = false;
  uint32_t reservedWord4 = 0;

  // Body.
  /// Each entry is a material as stored: see setMaterialByName.
  std::vector<std::vector<uint8_t>> materials;
  std::vector<uint16_t> materialWords;  ///< one per material (missing ones written 0)
  std::vector<SSetRoomDesc> rooms;
  std::vector<SSetLightDesc> lights;
  std::vector<SSetProbeDesc> probes;
  std::vector<SSetDoorwayDesc> doorways;
  std::vector<SBreakerRecord> breakers;
  std::optional<uint32_t> breakerCount;  ///< written count; none: breakers.size()
  std::vector<SSetBrushMeshDesc> brushMeshes;
  std::vector<SSetBrushPlacementDesc> brushPlacements;
  std::vector<uint8_t> roomWaterFlags;  ///< one per room; missing ones written 1
  std::vector<SSetBspNodeDesc> bspNodes;
  int32_t bspRoot = -1;
  uint32_t navigationVersion = 62;
  /// The navigation block; empty writes an empty navigation mesh.
  std::vector<uint8_t> navigation;

  // Overrides for damaged files.
  std::optional<uint32_t> materialCountOverride;
  std::optional<uint32_t> roomCountOverride;
  std::optional<uint32_t> lightCountOverride;
  std::optional<uint32_t> bspNodeCountOverride;
  /// Bytes cut from the end of the file.
  uint32_t truncateBy = 0;
};

/// The file's bytes.
std::vector<uint8_t> writeSetBytes(const SSetDescription& set);
/// Writes the file; false when the stream refuses a byte.
bool writeSet(COutStream& out, const SSetDescription& set);

/// A material entry that names a material file (the name, its zero and filler to 4).
std::vector<uint8_t> setMaterialByName(const std::string& name);
/// A material entry holding its own anonymous body (a zero word, the version,
/// an empty dependency list and the body, through the materials writer).
std::vector<uint8_t> setEmbeddedMaterial(const render_fixtures::SMaterialDesc& material);
/// The sky box block alone, as the set properties hold it.
std::vector<uint8_t> writeSkyBlockBytes(const SSetSkyDesc& sky);
/// A sky layer record of the given kind (1 dome, 2 billboard, 3 cloud, 4 star
/// field, 5 model) with default blocks and the names given.
SSetSkyLayerDesc makeSkyLayer(uint32_t kind, const std::string& texture,
                              const std::string& modelName = "sky.mdl");

/// A BSP over the room boxes, which must not overlap: axis-aligned splits
/// along box faces, each room's leaf carved out of its region so that a
/// point outside every box lands in a leaf of room -1. False when no clean
/// split exists (overlapping boxes) or the tree outgrows 16-bit indices.
bool buildBoxBsp(const std::vector<CBoundingBox>& rooms, std::vector<SSetBspNodeDesc>& nodes,
                 int32_t& root);

/// Neighbours from the doorways (each room lists the rooms it shares a
/// doorway with) and potentially visible lists (rooms and doorways reached
/// through doorways, breadth first, at most limit entries, the room itself
/// left out).
void linkRoomsByDoorways(SSetDescription& set, int32_t pvLimit = 200);

/// A mesh (header and data) of the "Vertex" layout (position, normal, UV)
/// with the given triangles; normals from each triangle, UV = (x, z) / 16.
SSetMeshDesc makeTriangleMesh(const std::vector<CVector>& positions,
                              const std::vector<uint16_t>& faces);
/// The same with a normal given for each position.
SSetMeshDesc makeTriangleMesh(const std::vector<CVector>& positions, const std::vector<uint16_t>& faces,
                              const std::vector<CVector>& normals);

/// Gathers triangles into one smooth-shaded mesh: triangles meeting at a
/// corner share it (shaded once for all of them) with a normal averaged
/// over them, unless they bend there by more than about 35 degrees (a
/// bank against a floor, a box's edge), where each side keeps a corner of
/// its own.
class CSmoothMeshBuilder {
 public:
  /// A triangle, wound so that its face points along facing.
  void addTriangle(CVector a, CVector b, CVector c, const CVector& facing);
  const std::vector<CVector>& points() const { return m_points; }
  const std::vector<uint16_t>& faces() const { return m_faces; }
  /// Each point's normal: the unit sum of its triangles' normals, each
  /// weighted by the triangle's area.
  std::vector<CVector> normals() const;
  SSetMeshDesc mesh() const { return makeTriangleMesh(m_points, m_faces, normals()); }

 private:
  std::vector<CVector> m_points;
  std::vector<CVector> m_normalSums;
  std::vector<CVector> m_firstFacing;  ///< unit normal of the first triangle at each point
  std::vector<uint16_t> m_faces;
  std::map<std::tuple<float, float, float>, std::vector<uint16_t>> m_at;
};

/// A generated lake: columns x rows outdoor terrain rooms of size feet on a
/// side, each a height field of cells x cells quads (2 triangles each) with
/// its mesh, collision tree and room box, neighbours and visibility lists
/// from the grid, one doorway per shared edge, a BSP, an empty navigation
/// mesh, and water at waterHeight. No materials (the builder adds them).
SSetDescription makeLakeSet(int32_t columns, int32_t rows, float size, int32_t cells,
                            float waterHeight);
