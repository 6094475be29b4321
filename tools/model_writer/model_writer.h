#pragma once

// Writes ".smb" model files (version 19) one little-endian field at a time:
// the five version words, the asset dependency list, the counts and frame
// rate, the materials (by name, or embedded through the material writer),
// the collision parts (48-byte name, version-6 mesh, tree through the tree
// writer), the tag names, the bounds, the render parts (name, material
// index, mesh header through the packet writer), the part tree and frames of
// animated models, the alignment, then every render part's vertex and face
// data. Every count and version can be overridden and the file cut short, so
// that tests can write each damaged form the loader refuses.
//
// Package chunks "_smf" (whole model) and "ssmf" (header block only) go
// through the package writer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "bvt_writer/bvt_writer.h"
#include "render_fixtures/material_writer.h"

class CPackageWriter;

namespace model_writer {

/// A palette entry: a material named by file, or an embedded material
/// (written as a zero word and the whole material file).
struct SModelMaterial {
  std::string name;
  std::optional<render_fixtures::SMaterialDesc> embedded;
};

struct SCollisionPartDesc {
  std::string name;  ///< written into 48 bytes
  uint32_t version = 6;
  uint32_t surfaceCode = 0;
  std::vector<CVector> vertices;
  std::vector<uint16_t> faces;     ///< three indices per face
  std::vector<uint8_t> faceFlags;  ///< one per face; empty writes 0x3F for each
  std::optional<uint32_t> vertexCountOverride;
  std::optional<uint32_t> faceCountOverride;
  SBvtWriteOptions treeOptions;
};

/// A vertex of the "Vertex" layout (position, normal, one UV set; 32 bytes).
struct SModelVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct SRenderPartDesc {
  std::string name;  ///< written into 48 bytes
  uint32_t materialIndex = 0;
  std::vector<SModelVertex> vertices;
  std::vector<uint16_t> faces;  ///< three indices per face
  uint32_t meshVersion = 2;
  /// The stored box; by default the box of the vertices.
  std::optional<std::pair<CVector, CVector>> box;
};

/// One part's stored transform in one frame (part to model space).
struct SPartFrame {
  CQuaternion rotation{1, 0, 0, 0};
  CVector translation{0, 0, 0};
};

struct SModelDesc {
  uint32_t smbVersion = 19;
  uint32_t materialVersion = 411;
  uint32_t meshVersion = 2;
  uint32_t packetVersion = 9;
  uint32_t collisionVersion = 6;
  std::vector<std::string> dependencies;
  std::vector<SModelMaterial> materials;
  std::vector<SCollisionPartDesc> collisionParts;
  std::vector<std::string> tagParts;
  CVector boundsMin{-1, -1, -1};
  CVector boundsMax{1, 1, 1};
  std::vector<SRenderPartDesc> renderParts;
  uint32_t frameCount = 1;
  float frameRate = 30.0f;
  /// Parent per part of every kind (render, collision, tag); written only for
  /// animated models (more than one frame or any tag part); empty: 65535.
  std::vector<uint16_t> partTree;
  /// [frame][part of every kind]; missing entries are the identity.
  std::vector<std::vector<SPartFrame>> frames;
  std::optional<uint32_t> partCountOverride;
  std::optional<uint32_t> collisionCountOverride;
  std::optional<uint32_t> tagCountOverride;
  std::optional<uint32_t> materialCountOverride;
  std::optional<uint32_t> frameCountOverride;
  /// Bytes cut from the end of the file.
  int32_t truncateBy = 0;
};

struct SModelWriteStats {
  int32_t headerSize = 0;  ///< bytes of the header block (fields up to the alignment)
  int32_t alignmentBytes = 0;
};

/// True when the model carries a part tree and frames.
bool isAnimated(const SModelDesc& m);

/// The whole file's bytes.
std::vector<uint8_t> writeModel(const SModelDesc& m, SModelWriteStats* stats = nullptr);
/// The header block only (fields up to the alignment), as an "ssmf" chunk holds.
std::vector<uint8_t> writeModelHeader(const SModelDesc& m);

/// Adds an "_smf" chunk (the whole model) named name.
void addModelChunk(CPackageWriter& package, const std::string& name, const SModelDesc& m);
/// Adds an "ssmf" chunk (the header block) named name.
void addModelHeaderChunk(CPackageWriter& package, const std::string& name, const SModelDesc& m);

/// Writes bytes to path, making its folders; false when it cannot.
bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);

/// A quad in the plane z = z0 covering [x0, x1] x [y0, y1], facing -z
/// (towards a camera looking along +z), as a render part.
SRenderPartDesc quadPart(const std::string& name, uint32_t materialIndex, float x0, float y0,
                         float x1, float y1, float z0);

}  // namespace model_writer
