// The grass list file and the load of a set's grass (see grass.h).

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "foliage/foliage_device.h"
#include "foliage/grass.h"
#include "render/mini3d.h"

namespace {

constexpr int32_t kLineSize = 128;

enum class EDefinitionKind { kBlades, kBoundary, kOther };

EDefinitionKind kindOf(const char* path) {
  const size_t length = std::strlen(path);
  // Shorter names have no room for an extension, and the pointer below would start before the
  // string.
  if (length < 4) return EDefinitionKind::kOther;
  const char* tail = path + length - 4;
  if (strncasecmp(tail, ".sff", 4) == 0) return EDefinitionKind::kBlades;
  if (strncasecmp(tail, ".bsf", 4) == 0) return EDefinitionKind::kBoundary;
  return EDefinitionKind::kOther;
}

// folder + name into path, bounded; false (reported) when it does not fit.
bool buildGrassPath(char (&path)[kMaxPath], const char* folder, const char* name) {
  // snprintf returns the length the full text needs, so a result equal to the buffer's size
  // already means the last character was cut.
  const int written = std::snprintf(path, sizeof path, "%s%s", folder, name);
  if (written < 0 || written >= static_cast<int>(sizeof path)) {
    foliageReport("Grass path too long: %s%s", folder, name);
    // The emptied path makes loadDefinition refuse the entry, so a cut name is never opened.
    path[0] = '\0';
    return false;
  }
  return true;
}

// The next line that is neither empty nor a comment, every whitespace
// character removed; false at the end of the stream.
bool nextLine(CInStream& stream, char (&line)[kLineSize]) {
  for (;;) {
    if (stream.readLine(line, kLineSize) < 0) return false;
    // Whitespace inside a line goes too, so "tex = blade.tga" and "tex=blade.tga" read the same,
    // and a name with spaces is looked up without them.
    removeWhitespace(line);
    if (line[0] != '\0' && line[0] != '#') return true;
  }
}

// A key matches a keyword when it equals the keyword's first characters,
// as many as the key has (case ignored).
bool keyMatches(const char* key, size_t length, const char* keyword) {
  // "min" and "MINH" both match "minheight". Short keys can fit several keywords, so the order in
  // which the caller tests them decides.
  return length <= std::strlen(keyword) && strncasecmp(key, keyword, length) == 0;
}

int32_t clampedCount(const char* value, int32_t maximum, const char* what) {
  // Text without digits gives 0. Negative numbers pass through, and the callers refuse them.
  const long parsed = std::strtol(value, nullptr, 10);
  if (parsed > maximum) {
    foliageReport("Grass %s %ld clamped to %d", what, parsed, maximum);
    return maximum;
  }
  return static_cast<int32_t>(parsed);
}

}  // namespace

bool CGrassKitSet::loadDefinition(const char* path, int32_t bladeCount, bool ignoreGroundKind, bool version2,
                                  float minimumHeight, float maximumHeight) {
  // The new definition is added before anything can fail, even for an empty path. After a false
  // result the caller therefore has to take the last one off again.
  CGrassKitWrapper& definition = m_definitions.emplace();
  if (path[0] == '\0') return false;
  switch (kindOf(path)) {
    case EDefinitionKind::kBlades:
      return definition.ParseSff(path);
    case EDefinitionKind::kBoundary:
      if (!version2) return definition.PopulateDefault(path);
      // A reversed range is not applied, and the definition keeps the range it already has.
      if (minimumHeight <= maximumHeight) definition.setHeightRange(minimumHeight, maximumHeight);
      return definition.Populate(path, bladeCount, ignoreGroundKind, 0.0f);
    case EDefinitionKind::kOther:
      break;
  }
  return false;
}

bool CGrassKitSet::ParseListV1(CInStream& stream, const char* folder) {
  bool result = false;
  int32_t current = -1;
  char line[kLineSize];
  char path[kMaxPath];
  while (nextLine(stream, line)) {
    if (line[0] == '+') {
      // A texture line belongs to the loaded definition before it; while nothing has loaded,
      // current is -1 and the line is passed over.
      if (current >= 0 && buildGrassPath(path, folder, line + 1)) m_definitions[current].SetTexture(path);
      continue;
    }
    if (result) continue;  // only the first definition that loads counts
    ++current;
    if (!buildGrassPath(path, folder, line)) path[0] = '\0';
    result = loadDefinition(path, 9000, false, false, 3.0f, 8.0f);
    // Taking the failed definition off puts current back to -1, so the next name in the list gets
    // its try.
    if (!result) {
      m_definitions.removeLast();
      --current;
    }
  }
  return result;
}

bool CGrassKitSet::ParseListV2(CInStream& stream, const char* folder) {
  bool allLoaded = true;
  int32_t good = 0;
  int32_t storedCount = 0;
  // Kept outside SPending, so once set it holds for the definition being gathered and for all that
  // follow.
  bool ignoreGround = false;

  struct SPending {
    bool present = false;
    char path[kMaxPath] = {};
    char texture[kMaxPath] = {};
    int32_t bladeCount = 9000;
    float minimumHeight = 3.0f;
    float maximumHeight = 8.0f;
  } pending;

  // A definition's keys come after its name, so it can only be loaded when the next name or the
  // end of the list is reached.
  auto close = [&] {
    if (!pending.present) return;
    const bool loaded = loadDefinition(pending.path, pending.bladeCount, ignoreGround, true,
                                       pending.minimumHeight, pending.maximumHeight);
    // One failure holds for the rest of the list. With three names of which the second fails, the
    // first is kept, the third is loaded but taken off again, and the result is false.
    allLoaded = allLoaded && loaded;
    if (allLoaded) {
      if (pending.texture[0] != '\0') m_definitions.last().SetTexture(pending.texture);
      ++good;
    } else {
      m_definitions.removeLast();
    }
  };

  char line[kLineSize];
  while (nextLine(stream, line)) {
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) {
      close();
      // Starts again from the defaults, so no texture, count or height carries over from the
      // definition before.
      pending = SPending();
      pending.present = true;
      buildGrassPath(pending.path, folder, line);
      continue;
    }
    *equals = '\0';
    const char* key = line;
    const char* value = equals + 1;
    const size_t length = std::strlen(key);
    // Tested before the blade count because "num" also begins "numdefs": until a positive
    // definition count is stored, "num" is read as that count, and afterwards as blades.
    if (storedCount == 0 && keyMatches(key, length, "numdefs")) {
      const int32_t count = clampedCount(value, kMaxGrassDefinitions, "definition count");
      if (count < 0) {
        foliageReport("Grass definition count %d refused", count);
      } else {
        storedCount = count;
        m_definitions.reserve(count);
      }
    } else if (keyMatches(key, length, "tex") || keyMatches(key, length, "texture")) {
      buildGrassPath(pending.texture, folder, value);
    } else if (keyMatches(key, length, "num") || keyMatches(key, length, "numblades")) {
      const int32_t count = clampedCount(value, kMaxGrassBlades, "blade count");
      if (count < 0) {
        foliageReport("Grass blade count %d refused", count);
      } else {
        pending.bladeCount = count;
      }
    } else if (keyMatches(key, length, "minheight")) {
      pending.minimumHeight = static_cast<float>(std::atof(value));
    } else if (keyMatches(key, length, "maxheight")) {
      pending.maximumHeight = static_cast<float>(std::atof(value));
    } else if (keyMatches(key, length, "ignoreGroundType")) {
      ignoreGround = true;
    } else if (keyMatches(key, length, "maxdistance")) {
      const float distance = static_cast<float>(std::atof(value));
      // Set on the class, not on one definition, and at once. A distance of 20 gives a transition
      // of 4.
      CGrassKitRT::SetLodParameters(distance, distance / 5.0f);
    }
  }
  close();
  while (m_definitions.count() > good) m_definitions.removeLast();
  return allLoaded;
}

bool CGrassKitSet::Load(const char* folder, const char* file) {
  if (folder == nullptr || file == nullptr) return false;
  // Loading runs with the render lock released. Each path from here on takes it again before
  // returning, so the caller finds it held.
  CMini3D::unlockRender();
  if (!LoadEffect()) {
    CMini3D::lockRender();
    return false;
  }
  bool result = false;
  char path[kMaxPath];
  CInStreamFile stream;
  if (buildGrassPath(path, folder, file) && stream.open(path, false)) {
    char header[kLineSize];
    const bool read = stream.readLine(header, kLineSize) >= 0;
    if (read) removeWhitespace(header);
    // The fourth character picks the format, as in "GRS2"; the first three are not compared. An
    // unreadable or shorter header matches neither version and the load fails.
    const char version = read && std::strlen(header) >= 4 ? header[3] : '\0';
    if (version == '1') {
      result = ParseListV1(stream, folder);
    } else if (version == '2') {
      result = ParseListV2(stream, folder);
    }
    // Geometry is built only when the parser succeeds, and with the render lock held.
    if (result) {
      CMini3D::lockRender();
      // Asked once, so all definitions of the set are built with the same answer; with no callback
      // set, blades stay whole.
      const bool shortened = bladesShortened && bladesShortened();
      for (CGrassKitWrapper& definition : m_definitions) {
        definition.SetShortenedToTexture(shortened);
        definition.BuildGeometry();
      }
      CMini3D::unlockRender();
    }
    stream.close();
  }
  CMini3D::lockRender();
  return result;
}
