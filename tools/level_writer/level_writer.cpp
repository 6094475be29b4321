/*
 * Writes a level description as the block-structured text of a level file. writeLevel puts the
 * top-level items out in a fixed order through one CWriter, and the helpers above it write the
 * nested blocks. A failed write ends the work at once and passes false up with the reason in the
 * shared error string. levelText runs the same path into memory, and writeLevelFile puts that text
 * on disk.
 */
#include "level_writer.h"

#include <cstdio>
#include <filesystem>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"
#include "base/math/angles.h"
#include "base/math/vector.h"
#include "base/text/property_writer.h"

namespace {

// Puts a line break between lines but none after the last: "a" and "b" give "a\nb", and an empty
// list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// The pairs are written in order with no check for repeated keys, which the cinemat list relies
// on. An empty list still writes an empty block, so callers that want no block test for that
// first.
bool writePairs(CWriter& writer, const char* block, const std::vector<SLevelPair>& pairs, String& error) {
  if (!writer.beginBlock(block, error)) return false;
  for (const SLevelPair& pair : pairs)
    if (!writer.writeString(pair.first.c_str(), pair.second.c_str(), error)) return false;
  return writer.endBlock(error);
}

bool writeVersions(CWriter& writer, const char* block, const std::vector<std::pair<std::string, int32_t>>& versions,
                   String& error) {
  if (!writer.beginBlock(block, error)) return false;
  for (const auto& version : versions)
    if (!writer.writeInt(version.first.c_str(), version.second, error)) return false;
  return writer.endBlock(error);
}

// KeyCount comes before the keys and must equal the number of Key_ blocks, which are numbered from
// 0. Two keys give a count of 2, then Key_0 and Key_1.
bool writeSplineKeys(CWriter& writer, const std::vector<SLevelSplineKey>& keys, String& error) {
  if (!writer.beginBlock("Keys", error)) return false;
  if (!writer.writeInt("KeyCount", static_cast<int32_t>(keys.size()), error)) return false;
  for (size_t i = 0; i < keys.size(); ++i) {
    const SLevelSplineKey& key = keys[i];
    const std::string tag = "Key_" + std::to_string(i);
    if (!writer.beginBlock(tag.c_str(), error)) return false;
    if (!writer.writeString("keyName", key.keyName.c_str(), error) ||
        !writer.writeVector("Position", CVector(key.position[0], key.position[1], key.position[2]), error) ||
        !writer.writeEulerAngles("Orient", CEulerAngles(key.orient[0], key.orient[1], key.orient[2]), error) ||
        !writer.writeFloat("duration", key.duration, error) ||
        !writer.writeInt("tangentMode", key.tangentMode, error) ||
        !writer.writeBool("orientationFollowPath", key.orientationFollowPath, error)) {
      return false;
    }
    // A negative focal length means none was given, and the key is left out; 0 is still written.
    if (key.focalLength >= 0.0f && !writer.writeFloat("focalLength", key.focalLength, error)) return false;
    if (!writer.endBlock(error)) return false;
  }
  return writer.endBlock(error);
}

// Writes the actor's own properties, then its spline keys, then its extra blocks. The latter two
// are kept apart in the level and matched by actor name, so a misspelt name there drops them
// without an error, and two actors of the same name would both receive them.
bool writeActorBlock(CWriter& writer, const SLevelDescription& level, const SLevelActor& actor, String& error) {
  if (!writer.beginBlock(actor.name.c_str(), error)) return false;
  for (const SLevelPair& property : actor.properties)
    if (!writer.writeString(property.first.c_str(), property.second.c_str(), error)) return false;
  for (const auto& keys : level.splineKeys)
    if (keys.first == actor.name && !writeSplineKeys(writer, keys.second, error)) return false;
  for (const SLevelActorBlock& block : level.actorBlocks) {
    if (block.actor != actor.name) continue;
    if (!writer.beginBlock(block.tag.c_str(), error)) return false;
    for (const SLevelPair& property : block.properties)
      if (!writer.writeString(property.first.c_str(), property.second.c_str(), error)) return false;
    if (!writer.endBlock(error)) return false;
  }
  return writer.endBlock(error);
}

}  // namespace

// Optional items that are empty leave neither a key nor a block behind; the version number has its
// own flag instead, as no value of it means absent. When this returns false, output may already
// hold the start of the text with blocks still open, so it shouldn't be used as a level.
bool writeLevel(const SLevelDescription& level, COutStream* output, String& error) {
  CWriter writer(output);
  if (level.writeVersion && !writer.writeInt("version", level.version, error)) return false;
  if (!level.setName.empty() && !writer.writeString("set-filename", level.setName.c_str(), error)) return false;
  if (!level.dependencies.empty() && !writer.writeString("Dependencies", level.dependencies.c_str(), error))
    return false;
  if (!level.mirtoIncludes.empty() && !writer.writeString("Mirto-Includes", level.mirtoIncludes.c_str(), error))
    return false;
  if (!level.actorVersions.empty() && !writeVersions(writer, "actor-version-list", level.actorVersions, error))
    return false;
  if (!level.actors.empty()) {
    // The list maps each name to its class, and the blocks below repeat the names as tags. Both
    // follow the order of level.actors, which callers choose so that an actor named by another's
    // property comes first.
    std::vector<SLevelPair> list;
    for (const SLevelActor& actor : level.actors) list.emplace_back(actor.name, actor.className);
    if (!writePairs(writer, "actor-list", list, error)) return false;
  }
  if (!level.actors.empty() || !level.extraActorBlocks.empty()) {
    if (!writer.beginBlock("actors", error)) return false;
    for (const SLevelActor& actor : level.actors)
      if (!writeActorBlock(writer, level, actor, error)) return false;
    // These get a block but no entry in actor-list, so the level can hold properties for a name it
    // doesn't list.
    for (const SLevelActor& actor : level.extraActorBlocks)
      if (!writeActorBlock(writer, level, actor, error)) return false;
    if (!writer.endBlock(error)) return false;
  }
  if (!level.heroes.empty() || !level.heroProperties.empty()) {
    std::vector<SLevelPair> heroes;
    // Heroes are numbered from 0 in the order given, so the tour's single hero becomes hero_0 =
    // LakeCamera. The extra properties follow in the same block with their keys unchanged.
    for (size_t i = 0; i < level.heroes.size(); ++i) heroes.emplace_back("hero_" + std::to_string(i), level.heroes[i]);
    for (const SLevelPair& extra : level.heroProperties) heroes.push_back(extra);
    if (!writePairs(writer, "list-of-heros", heroes, error)) return false;
  }
  if (!level.groups.empty()) {
    std::vector<SLevelPair> groups;
    // A group is one value with its members on separate lines, so a member name can't contain a
    // line break.
    for (const SLevelGroup& group : level.groups) groups.emplace_back(group.name, joinLines(group.members));
    if (!writePairs(writer, "actor-groups", groups, error)) return false;
  }
  if (!level.selectionSets.empty() && !writePairs(writer, "selection-sets-for-editor-only", level.selectionSets, error))
    return false;
  if (!level.sections.empty()) {
    std::vector<SLevelPair> sections;
    for (size_t i = 0; i < level.sections.size(); ++i)
      sections.emplace_back("section" + std::to_string(i), level.sections[i]);
    if (!writePairs(writer, "section-list", sections, error)) return false;
  }
  if (!level.eventVersions.empty() && !writeVersions(writer, "cinemat-version-list", level.eventVersions, error))
    return false;
  if (!level.cinemats.empty()) {
    std::vector<SLevelPair> list;
    // Every entry has the same key, "cinemat", and only the value tells them apart. The blocks
    // below follow in the same order.
    for (const SLevelCinemat& cinemat : level.cinemats) list.emplace_back("cinemat", cinemat.name);
    if (!writePairs(writer, "cinemat-list", list, error)) return false;
    if (!writer.beginBlock("cinemats", error)) return false;
    for (const SLevelCinemat& cinemat : level.cinemats) {
      if (!writer.beginBlock(cinemat.name.c_str(), error)) return false;
      if (!writePairs(writer, "properties", cinemat.properties, error)) return false;
      for (const std::string& event : cinemat.eventBlocks) {
        // Only the tag of an event is written; its block stays empty.
        if (!writer.beginBlock(event.c_str(), error) || !writer.endBlock(error)) return false;
      }
      if (!writer.endBlock(error)) return false;
    }
    if (!writer.endBlock(error)) return false;
  }
  // Goes straight to the stream without the writer's formatting, so it must already be valid level
  // text. All blocks are closed by now, which puts it at the top level.
  if (!level.extraItems.empty())
    output->write(level.extraItems.data(), static_cast<int32_t>(level.extraItems.size()));
  return true;
}

std::string levelText(const SLevelDescription& level) {
  COutStreamMemory memory;
  FastString error;
  writeLevel(level, &memory, error);
  // The length is passed explicitly because the buffer is taken as raw bytes, not as a
  // zero-terminated string.
  return std::string(reinterpret_cast<const char*>(memory.getData()), static_cast<size_t>(memory.getLength()));
}

bool writeLevelFile(const SLevelDescription& level, const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  // A bare file name has no parent folder to create. A failure here isn't reported by itself,
  // since opening the file then fails and returns false.
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  const std::string text = levelText(level);
  // Binary mode keeps the line breaks as they are on Windows too, so the file holds the same bytes
  // as levelText.
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write. Its result
  // counts too, because buffered data may only fail to reach the disk at that point.
  return fclose(file) == 0 && written;
}
