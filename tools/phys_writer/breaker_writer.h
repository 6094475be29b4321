#pragma once

// Writer of breakable level-set objects in their stored form (version 11,
// properties version 3), field by field, little-endian. Counts and versions
// are written as given, so tests can build the damaged forms the loader
// must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anim_writer.h"

struct SBreakerChunkRecord {
  uint32_t type = 4;
  int32_t stage = -1;
  float orientation[3] = {0, 0, 0};
  float position[3] = {0, 0, 0};
  float size[3] = {1, 1, 1};
};

struct SBreakerRefRecord {
  int16_t chunk = 0;
  int16_t room = 0;
  uint16_t item = 0;  ///< bit 15: an item record, else a mesh
};

struct SBreakerRecord {
  uint32_t version = 11;
  std::string name = "breaker";  ///< written into 32 bytes (cut to 32)
  uint32_t propertiesVersion = 3;
  float maxHitPoints = 100.0f;
  float damageThreshold = 0.0f;
  float weightInLbs = 50.0f;
  std::string onGetHurt;  ///< event function names ("" none)
  std::string onBroken;
  std::string breakSoundName, effectName, chunkSoundName;
  uint32_t propertyValue = 0;
  float orientation[3] = {0, 0, 0};
  int32_t index = -1;
  float bounds[6] = {0, 0, 0, 1, 1, 1};
  std::vector<SBreakerChunkRecord> chunks;
  std::vector<SBreakerRefRecord> refs;
  std::optional<uint32_t> chunkCount;  ///< written count; none: chunks.size()
  std::optional<uint32_t> refCount;
};

/// An event command in its binary form: version 1, then the padded name.
void writeEventCommand(SByteWriter& w, const std::string& function);
void writeBreaker(SByteWriter& w, const SBreakerRecord& breaker);
std::vector<uint8_t> writeBreakerBytes(const SBreakerRecord& breaker);
