#pragma once

// The level writer: emits a level file (or a section file) in the tagged
// property text the game base reads, item by item through CWriter, in the
// order level files keep: "version", "set-filename", "Dependencies",
// "Mirto-Includes", "actor-version-list", "actor-list", "actors",
// "list-of-heros", "actor-groups", "selection-sets-for-editor-only",
// "section-list", "cinemat-version-list", "cinemat-list", "cinemats".
//
// Every field is written as given, so a description can also hold the
// damaged forms a loader must refuse (an old version, an over-long name, a
// missing section, an unknown block); extraItems are written last, as they
// are, for items no level holds.
//
// Used by the sample content and by tests; one thread at a time.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class COutStream;
class String;

/// A name with a text value (a property, a list entry).
using SLevelPair = std::pair<std::string, std::string>;

/// One key of a spline path's "Keys" block (a "Key_%d" block).
struct SLevelSplineKey {
  std::string keyName;
  float position[3] = {0, 0, 0};
  float orient[3] = {0, 0, 0};  ///< pitch, yaw, roll in radians
  float duration = 1.0f;
  int32_t tangentMode = 2;
  bool orientationFollowPath = false;
  float focalLength = -1.0f;  ///< written when not negative (camera paths)
};

struct SLevelActor {
  std::string name;
  std::string className;
  std::vector<SLevelPair> properties;  ///< key, value text as the property reader takes it
};

struct SLevelGroup {
  std::string name;
  std::vector<std::string> members;  ///< actor names, one value line each
};

struct SLevelCinemat {
  std::string name;
  std::vector<SLevelPair> properties;  ///< the "properties" block
  std::vector<std::string> eventBlocks;  ///< tags of (empty) event blocks
};

/// A block written inside an actor's block after its properties and keys
/// (an AI node's "Animation_list", say), its properties in order as given.
struct SLevelActorBlock {
  std::string actor;
  std::string tag;
  std::vector<SLevelPair> properties;
};

struct SLevelDescription {
  bool writeVersion = true;
  int32_t version = 19;
  std::string setName;
  std::string dependencies;   ///< written when not empty (multi-line allowed)
  std::string mirtoIncludes;  ///< written when not empty
  std::vector<std::pair<std::string, int32_t>> actorVersions;
  std::vector<SLevelActor> actors;
  /// Spline paths' keys by actor name: a "Keys" block after that actor's
  /// properties.
  std::vector<std::pair<std::string, std::vector<SLevelSplineKey>>> splineKeys;
  /// Blocks inside actors' blocks, by actor name, in this order.
  std::vector<SLevelActorBlock> actorBlocks;
  /// Actor blocks written in "actors" beyond those of the actor list (for
  /// a block that names no created actor).
  std::vector<SLevelActor> extraActorBlocks;
  std::vector<std::string> heroes;  ///< "hero_0", "hero_1" ... in order
  std::vector<SLevelPair> heroProperties;  ///< further hero lines as given ("hero_5")
  std::vector<SLevelGroup> groups;
  std::vector<SLevelPair> selectionSets;
  std::vector<std::string> sections;
  std::vector<std::pair<std::string, int32_t>> eventVersions;
  std::vector<SLevelCinemat> cinemats;
  /// Raw text appended after every item.
  std::string extraItems;
};

/// Writes the level to output; false with the writer's reason.
bool writeLevel(const SLevelDescription& level, COutStream* output, String& error);
/// The level as text.
std::string levelText(const SLevelDescription& level);
/// Writes the level to a file by operating-system path, creating folders.
bool writeLevelFile(const SLevelDescription& level, const std::string& path);
