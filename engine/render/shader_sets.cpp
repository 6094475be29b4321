/*
 * Keeps the shader sets generated for materials: a table from material id to entries that pair a
 * key with a vertex and a pixel program from g_shaderLists. loadAutoGenShaderSets reads a
 * material's block, reuses programs already known and adds the new entries.
 * selectMaterialShaderSet then chooses a set and findMaterialShaderEntry searches it, so a
 * material has to be loaded before it is selected. Entries hold pointers into the program lists,
 * which is why freeAutoGenShaders empties programs, sets and selection together.
 */
#include "render/shader_sets.h"

#include <algorithm>
#include <bit>

#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "render/builtin_shaders.h"
#include "render/material.h"
#include "render/mini3d.h"
#include "sys/d3d9/device.h"

namespace {

constexpr int32_t kErrorTextSize = 256;

SShaderSet g_shaderSets[kShaderSetCapacity];
// Counts from 1 because index 0 is not given to a set; a shaderSetIndex of 0 fails the range check
// in findShaderSet.
int32_t g_shaderSetCount = 1;
// The selected material's id and its set change together; 0 and null stand for no selection.
uint32_t g_selectedMaterialId = 0;
SShaderSet* g_selectedSet = nullptr;

// Leaves value untouched on a short read and reports it, so the caller can word its own error, as
// is done for the material version.
bool readBlockWord(CInStream* stream, uint32_t* value) {
  uint8_t b[4];
  if (stream == nullptr || stream->read(b, 4) != 4) {
    return false;
  }
  *value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

uint32_t readBlockWordOrDie(CInStream* stream, const char* what) {
  uint32_t value = 0;
  if (!readBlockWord(stream, &value)) {
    FATAL_ERROR("Unable to read the shader-set block's %s.", what);
  }
  return value;
}

// A block refers to its programs through tables of 128; a larger count is
// damage, not data to clamp.
void checkBlockCount(uint32_t count, const char* what) {
  if (count > static_cast<uint32_t>(kShaderSetEntryCapacity)) {
    FATAL_ERROR("Shader-set block with %u %s (max is %d)", count, what, kShaderSetEntryCapacity);
  }
}

// Every requested bit must be present: a set with types 0b011 covers 0b001 but not 0b110. A
// request for no types is covered by any set.
bool coversTypes(const SShaderSet& set, uint32_t geometryTypes) {
  return (set.geometryTypes & geometryTypes) == geometryTypes;
}

bool isDrawable(const CVertexShaderProgram* vertex, const CPixelShaderProgram* pixel) {
  // The null checks come first because canDraw is called through these pointers.
  return vertex->shader != nullptr && pixel->shader != nullptr && vertex->shader->canDraw() &&
         pixel->shader->canDraw();
}

void requireShaderLists() {
  if (g_shaderLists.autoGenVertex == nullptr || g_shaderLists.autoGenPixel == nullptr) {
    FATAL_ERROR("Auto gen shaders read before the renderer started");
  }
}

}  // namespace

// Loads the stream's next program into the first unused slot and compares it with the earlier
// ones. On a match the slot is cleared and the older program returned; the count doesn't rise, so
// the slot serves again next time. Only a new program gets a device shader.
CVertexShaderProgram* addAutoGenVertexShader(CInStream* stream) {
  requireShaderLists();
  SShaderLists& lists = g_shaderLists;
  // Checked before loading, so a free slot is needed even when the program turns out to be known
  // already.
  if (lists.autoGenVertexCount >= kAutoGenVertexShaderCapacity) {
    FATAL_ERROR("Too many auto gen vertex shaders");
  }
  CVertexShaderProgram& program = lists.autoGenVertex[lists.autoGenVertexCount];
  program.clear();
  // The slot may have held a duplicate before, and clear frees its shader and microcode but not
  // its lists, so these are reset here.
  program.constantCount = 0;
  program.requiredElements = 0;
  program.loadVertexProgram(stream);
  for (int32_t i = 0; i < lists.autoGenVertexCount; ++i) {
    if (lists.autoGenVertex[i].checksum == program.checksum) {
      program.clear();
      return &lists.autoGenVertex[i];
    }
  }
  char error[kErrorTextSize] = "";
  if (!createVertexShader(&program, error)) {
    FATAL_ERROR("Can't register vertex shader.  %s", error);
  }
  ++lists.autoGenVertexCount;
  return &program;
}

// Follows the same steps as addAutoGenVertexShader, with a stricter test for an equal program.
CPixelShaderProgram* addAutoGenPixelShader(CInStream* stream) {
  requireShaderLists();
  SShaderLists& lists = g_shaderLists;
  if (lists.autoGenPixelCount >= kAutoGenPixelShaderCapacity) {
    FATAL_ERROR("Too many auto gen pixel shaders");
  }
  CPixelShaderProgram& program = lists.autoGenPixel[lists.autoGenPixelCount];
  program.clear();
  program.constantCount = 0;
  program.textureCount = 0;
  program.loadPixelProgram(stream);
  for (int32_t i = 0; i < lists.autoGenPixelCount; ++i) {
    const CPixelShaderProgram& existing = lists.autoGenPixel[i];
    // The same microcode can be used with other texture slots, so these must agree too. Comparing
    // the counts first limits std::equal to slots that both programs list.
    if (existing.checksum == program.checksum && existing.textureCount == program.textureCount &&
        std::equal(existing.textureSlots, existing.textureSlots + existing.textureCount,
                   program.textureSlots)) {
      program.clear();
      return &lists.autoGenPixel[i];
    }
  }
  char error[kErrorTextSize] = "";
  if (!createPixelShader(&program, error)) {
    FATAL_ERROR("Can't register pixel shader.  %s", error);
  }
  ++lists.autoGenPixelCount;
  return &program;
}

void loadAutoGenShaderSets(CMaterialGen3* material, CInStream* stream) {
  // The loading-screen thread draws whole frames inside the render lock, its
  // fish with a set of this table, while the main thread loads the next
  // level's materials, the same fish's among them: the table (its count, a
  // set's entries as they are added and sorted) changes only inside the lock.
  CRenderLockHold hold;
  // Looks for a set with the material's id; the index ends at the count when there is none. A
  // material loaded again adds to the set it already has.
  int32_t index = 1;
  while (index < g_shaderSetCount && g_shaderSets[index].key != material->id) {
    ++index;
  }
  if (index == g_shaderSetCount) {
    if (g_shaderSetCount >= kShaderSetCapacity) {
      FATAL_ERROR("Too many auto-gen shader sets");
    }
    SShaderSet& fresh = g_shaderSets[g_shaderSetCount++];
    // The place may have been used before freeAutoGenShaders set the count back, so old types and
    // entries must not show through.
    fresh.key = material->id;
    fresh.geometryTypes = 0;
    fresh.entryCount = 0;
  }
  SShaderSet& set = g_shaderSets[index];
  // Spares findShaderSet the search through the table.
  material->shaderSetIndex = index;

  uint32_t version = 0;
  if (!readBlockWord(stream, &version)) {
    FATAL_ERROR("Unable to read material version number.");
  }
  if (version != kMaterialVersion) {
    FATAL_ERROR("Incorrect material version number.  Mine is %d, and I expect %d",
                static_cast<int32_t>(version), static_cast<int32_t>(kMaterialVersion));
  }
  const uint32_t vertexCount = readBlockWordOrDie(stream, "vertex program count");
  const uint32_t pixelCount = readBlockWordOrDie(stream, "pixel program count");
  const uint32_t entryCount = readBlockWordOrDie(stream, "entry count");
  checkBlockCount(vertexCount, "vertex programs");
  checkBlockCount(pixelCount, "pixel programs");
  checkBlockCount(entryCount, "entries");
  // Types add up over the blocks loaded for one material: a block for 0b01 and a later one for
  // 0b10 leave 0b11.
  set.geometryTypes |= readBlockWordOrDie(stream, "geometry types");

  // These translate the block's own program numbers into programs of the shared lists. Two numbers
  // can lead to the same program when their microcode is equal.
  CVertexShaderProgram* vertexPrograms[kShaderSetEntryCapacity] = {};
  CPixelShaderProgram* pixelPrograms[kShaderSetEntryCapacity] = {};
  for (uint32_t i = 0; i < vertexCount; ++i) {
    vertexPrograms[i] = addAutoGenVertexShader(stream);
  }
  for (uint32_t i = 0; i < pixelCount; ++i) {
    pixelPrograms[i] = addAutoGenPixelShader(stream);
  }
  for (uint32_t e = 0; e < entryCount; ++e) {
    // All three words are read before an entry can be skipped, so the stream is at the next entry
    // either way.
    const uint32_t key = readBlockWordOrDie(stream, "entry key");
    const uint32_t vertexIndex = readBlockWordOrDie(stream, "entry vertex index");
    const uint32_t pixelIndex = readBlockWordOrDie(stream, "entry pixel index");
    if (vertexIndex >= vertexCount) {
      FATAL_ERROR("Shader-set entry %u names vertex program %u of %u", e, vertexIndex,
                  vertexCount);
    }
    if (pixelIndex >= pixelCount) {
      FATAL_ERROR("Shader-set entry %u names pixel program %u of %u", e, pixelIndex, pixelCount);
    }
    CVertexShaderProgram* vertex = vertexPrograms[vertexIndex];
    // An entry counts as known when both its key and its vertex program's required elements match
    // one in the set. The entry loaded first then stays. Entries with the same key but different
    // elements are kept side by side, to serve different vertex types.
    const bool known = std::any_of(set.entries, set.entries + set.entryCount,
                                   [&](const SShaderSetEntry& entry) {
                                     return entry.key == static_cast<int32_t>(key) &&
                                            entry.vertex->requiredElements ==
                                                vertex->requiredElements;
                                   });
    if (known) {
      continue;
    }
    if (set.entryCount >= static_cast<uint32_t>(kShaderSetEntryCapacity)) {
      FATAL_ERROR("Too many entries in the shader set of material id %u (max is %d)", set.key,
                  kShaderSetEntryCapacity);
    }
    set.entries[set.entryCount++] = {static_cast<int32_t>(key), vertex, pixelPrograms[pixelIndex]};
  }
  // Most required elements first: the first entry a vertex type can feed is
  // then the most specific one.
  std::stable_sort(set.entries, set.entries + set.entryCount,
                   [](const SShaderSetEntry& a, const SShaderSetEntry& b) {
                     // Required elements 0x19 have three bits set and so go before 0x01 with one.
                     // Entries with equal counts keep the order they were loaded in.
                     return std::popcount(a.vertex->requiredElements) >
                            std::popcount(b.vertex->requiredElements);
                   });
}

SShaderSet* findShaderSet(CMaterialGen3* material) {
  // The remembered index is only a hint. The table may have been emptied and refilled since, with
  // another material in that place, so range, key and types are checked before it is used; if one
  // fails, the whole table is searched.
  const int32_t remembered = material->shaderSetIndex;
  if (remembered >= 1 && remembered < g_shaderSetCount &&
      g_shaderSets[remembered].key == material->id &&
      coversTypes(g_shaderSets[remembered], material->geometryTypes)) {
    return &g_shaderSets[remembered];
  }
  for (int32_t i = 1; i < g_shaderSetCount; ++i) {
    if (g_shaderSets[i].key == material->id &&
        coversTypes(g_shaderSets[i], material->geometryTypes)) {
      return &g_shaderSets[i];
    }
  }
  return nullptr;
}

// Reports the types loaded so far under the material's id, whether or not they cover those the
// material asks for; 0 when it has no set.
uint32_t getShaderSetGeometryTypes(CMaterialGen3* material) {
  for (int32_t i = 1; i < g_shaderSetCount; ++i) {
    if (g_shaderSets[i].key == material->id) {
      return g_shaderSets[i].geometryTypes;
    }
  }
  return 0;
}

void selectMaterialShaderSet(CMaterialGen3* material) {
  if (material == nullptr) {
    g_selectedMaterialId = 0;
    g_selectedSet = nullptr;
    return;
  }
  // The same id again keeps the chosen set without a search. Entries loaded into that set
  // meanwhile are still found, since the selection points at the set itself.
  if (material->id == g_selectedMaterialId) {
    return;
  }
  g_selectedMaterialId = material->id;
  if (g_selectedSet != nullptr && g_selectedSet->key != material->id) {
    g_selectedSet = nullptr;
  }
  g_selectedSet = findShaderSet(material);
  // Fatal both when the id has no set and when its set lacks some of the material's geometry
  // types.
  if (g_selectedSet == nullptr) {
    FATAL_ERROR("Material '%s' selected without being properly cached.\n", material->name);
  }
}

// Returns id and set as a pair, so that a caller can select another material and put this choice
// back with setShaderSetSelection, which neither searches nor checks. A saved pair must not be
// restored after freeAutoGenShaders, as its set is then no longer in use.
SShaderSetSelection getShaderSetSelection() { return {g_selectedMaterialId, g_selectedSet}; }

void setShaderSetSelection(const SShaderSetSelection& selection) {
  g_selectedMaterialId = selection.materialId;
  g_selectedSet = selection.set;
}

// Takes the first entry with this key whose vertex program needs nothing outside mask: required
// elements 0x19 fit a mask of 0x1F, but not 0x0F, which lacks 0x10. An entry that can't be drawn
// with is passed over, so a less specific one may be chosen. On false the two outputs are left
// unwritten.
bool findMaterialShaderEntry(uint32_t key, uint32_t mask, CVertexShaderProgram** vertex,
                             CPixelShaderProgram** pixel) {
  if (g_selectedSet == nullptr) {
    return false;
  }
  const SShaderSet& set = *g_selectedSet;
  for (uint32_t i = 0; i < set.entryCount; ++i) {
    const SShaderSetEntry& entry = set.entries[i];
    if (entry.key == static_cast<int32_t>(key) &&
        (entry.vertex->requiredElements & ~mask) == 0 && isDrawable(entry.vertex, entry.pixel)) {
      *vertex = entry.vertex;
      *pixel = entry.pixel;
      return true;
    }
  }
  return false;
}

int32_t selectedMaterialShaderId() { return static_cast<int32_t>(g_selectedMaterialId); }

int32_t getShaderSetCount() { return g_shaderSetCount; }

// Gives null for index 0 and for anything at or past the count, including negative numbers.
SShaderSet* getShaderSet(int32_t index) {
  return index >= 1 && index < g_shaderSetCount ? &g_shaderSets[index] : nullptr;
}

void freeAutoGenShaders() {
  SShaderLists& lists = g_shaderLists;
  // Only counted slots need clearing, because a duplicate's slot was already cleared when it was
  // loaded.
  for (int32_t i = 0; i < lists.autoGenVertexCount; ++i) {
    lists.autoGenVertex[i].clear();
  }
  for (int32_t i = 0; i < lists.autoGenPixelCount; ++i) {
    lists.autoGenPixel[i].clear();
  }
  lists.autoGenVertexCount = 0;
  lists.autoGenPixelCount = 0;
  // The sets point at the programs just cleared, so the table and the selection can't be kept.
  // Materials still hold their old shaderSetIndex, which findShaderSet checks before using it.
  g_shaderSetCount = 1;
  g_selectedMaterialId = 0;
  g_selectedSet = nullptr;
}
