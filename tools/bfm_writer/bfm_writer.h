#pragma once

// Writes ".bfm" skinned-model files one little-endian field at a time: the
// four versions, the dependency list, the seven counts, the LOD words, the
// skeleton name, 58-byte parts, 92-byte tags, material records (through the
// material writer), bone offsets, bounds, per-bone words and child bones,
// palettes, morph names, bone packet headers, padding to 16 and the packet
// data (through the packet writer). Counts and versions can be overridden so
// that tests can write the files the loader must refuse.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render_fixtures/material_writer.h"
#include "render_fixtures/packet_writer.h"

namespace bfm_writer {

struct SBfmPart {
  std::string name;  ///< written into 30 bytes
  int32_t bone = 0;
  std::array<float, 6> box = {-1, -1, -1, 1, 1, 1};  ///< minimum, then maximum
};

struct SBfmTag {
  std::string name;  ///< written into 24 bytes
  int32_t bone = -1;
  std::array<float, 16> transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

/// A material record: embedded (a zero word and the whole material file)
/// or by name (NUL-terminated, padded to 4).
struct SBfmMaterial {
  std::string name;
  std::optional<render_fixtures::SMaterialDesc> embedded;
};

/// One "BoneVertex": position, normal, UV, four palette entries and weights.
struct SBfmVertex {
  std::array<float, 3> position = {0, 0, 0};
  std::array<float, 3> normal = {0, 0, -1};
  std::array<float, 2> uv = {0.5f, 0.5f};
  std::array<int16_t, 4> indices = {0, 0, 0, 0};
  std::array<float, 4> weights = {1, 0, 0, 0};
};

struct SBfmPacket {
  uint32_t version = 6;
  uint32_t material = 0;
  uint32_t palette = 0;
  std::vector<uint16_t> showParts;
  std::vector<uint16_t> hideParts;
  std::optional<uint32_t> showCountOverride;
  std::vector<SBfmVertex> vertices;
  std::vector<uint16_t> faces;  ///< three indices per face
};

struct SBfmFile {
  uint32_t modelVersion = 20;
  uint32_t materialVersion = 411;
  uint32_t packetVersion = 9;
  uint32_t bonePacketVersion = 6;
  std::vector<std::string> dependencies;
  uint32_t lodCount = 1;  ///< 0 or 1 for a good file
  std::array<uint32_t, 2> lodWords = {1, 0};
  std::string skeletonName;  ///< written into 128 bytes
  std::vector<SBfmPart> parts;
  std::vector<SBfmTag> tags;
  std::vector<SBfmMaterial> materials;
  uint32_t boneCount = 0;
  std::vector<std::array<float, 3>> boneOffsets;   ///< boneCount entries (missing: 0)
  std::vector<std::array<float, 6>> boneBounds;    ///< missing: an empty box
  std::vector<uint32_t> boneWords;                  ///< missing: 0
  std::vector<int32_t> childBones;                  ///< missing: -1
  std::vector<std::vector<uint32_t>> palettes;
  std::vector<std::string> morphNames;  ///< written into 64 bytes
  std::vector<SBfmPacket> packets;      ///< the LOD's packets
  std::optional<uint32_t> lodCountOverride;  ///< the stored count only; lodCount LODs follow
  std::optional<uint32_t> partCountOverride;
  std::optional<uint32_t> materialCountOverride;
  std::optional<uint32_t> paletteCountOverride;
};

/// Where the header ended before padding, and its padded size.
struct SBfmStats {
  size_t unpaddedHeader = 0;
  size_t header = 0;
};

/// The slot table of "BoneVertex" (92 bytes).
render_fixtures::SLayout boneVertexLayout();
/// A material that skinned geometry (kind 2) can use, no textures.
render_fixtures::SMaterialDesc skinnedMaterial(int32_t blendMode = 0, uint32_t flags = 0);

std::vector<uint8_t> writeBfmFile(const SBfmFile& file, SBfmStats* stats = nullptr);

}  // namespace bfm_writer
