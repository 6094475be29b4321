#pragma once

// Writers of the geom description (72 bytes) and of physics-object
// definition sets (".phys2b" version 6, base properties 1, properties 1),
// field by field, little-endian. Every count and index is written as given,
// so tests can build the damaged forms the loader must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "anim_writer.h"

/// One geom description as stored: kind, centre, size, rotation (row by
/// row), user flags, material code.
struct SGeomDescRecord {
  uint32_t kind = 1;
  float centre[3] = {0, 0, 0};
  float size[3] = {1, 1, 1};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint32_t userFlags = 0;
  uint32_t material = 0;
};
/// Appends the 72-byte form.
void writeGeomDesc(SByteWriter& w, const SGeomDescRecord& desc);

/// The 80-byte mass record: mass, 12 unused bytes, centre (4 floats),
/// inertia (3 rows of 4 floats).
struct SPhysMassRecord {
  float mass = 0.0f;
  float centre[4] = {0, 0, 0, 0};
  float inertia[12] = {};
};
void writeMassRecord(SByteWriter& w, const SPhysMassRecord& mass);

/// A text, its 0 byte and 0-3 padding bytes: a multiple of 4 in all.
void writePaddedString(SByteWriter& w, const std::string& text);
/// A text and its 0 byte.
void writePlainString(SByteWriter& w, const std::string& text);

struct SPhysChunkRecord {
  int32_t type = 0;
  std::string reference;  ///< referenced definition, "" for none
  int32_t valueN = 0;
  float hitPoints = 10.0f;
  int32_t propertyIndex = -1;
  int32_t valueD = -1;
  int32_t valueF = 1;
  int32_t debrisList = -1;
  std::vector<int32_t> links;
  std::optional<int32_t> linkCount;  ///< written count; none: links.size()
};

struct SPhysBodyRecord {
  int32_t kind = 0;
  int32_t chunk = 0;
  int32_t third = -1;
  SPhysMassRecord mass;
};

struct SPhysBindingRecord {
  int32_t body = 0;
  int32_t model = 0;
  int32_t part = 0;
};

struct SPhysGeomRecord {
  int32_t body = 0;
  int32_t model = -1;
  int32_t part = -1;  ///< collision part handle
  SGeomDescRecord desc;
};

struct SPhysDefRecord {
  std::string name;
  int32_t propertyIndex = 0;
  std::vector<SPhysChunkRecord> chunks;
  std::vector<SPhysBodyRecord> bodies;
  std::vector<SPhysBindingRecord> bindings;
  std::vector<SPhysGeomRecord> geoms;
  float valueA = 0.0f;
  SPhysMassRecord mass;
  int32_t valueB = -1;
};

struct SPhysPropsRecord {
  float valueG = 0.0f;
  float debrisChance = 0.0f;
  std::string sound1, effect1, sound2, sound3, sound4, effect2;
  float valueI = 1e30f;
  float contactValue = 0.0f;
  float gravityScale = 1.0f;
  uint32_t flags = 10;
  float valueJ = 0.0f;
  int32_t valueM = 0;
  std::string effect3;
  float valueK = 0.0f;
  std::string furtherName;
  float valueL = -1.0f;
};

struct SPhysFile {
  uint32_t version = 6;
  uint32_t baseVersion = 1;
  uint32_t propertiesVersion = 1;
  std::vector<std::string> dependencies;
  std::vector<std::string> models;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> debrisLists;
  std::vector<SPhysDefRecord> definitions;  ///< in file order (the last is the root)
  std::vector<SPhysPropsRecord> properties;
};

void writePhysicsObjectProperties(SByteWriter& w, const SPhysPropsRecord& props);
void writePhysicsObjectDefinition(SByteWriter& w, const SPhysDefRecord& def);
std::vector<uint8_t> writePhysicsObjectFile(const SPhysFile& file);
