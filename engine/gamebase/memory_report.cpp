// Memory reports (by category, as summary lines or detailed listings) and
// the package chunk handlers of every asset system.

#include <cstring>

#include "actors/actor_base.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/package.h"
#include "base/io/pod_archive.h"
#include "base/io/stream.h"
#include "entity/entity_class.h"
#include "gamebase/cinemat.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "gamebase/streaming_cinemat.h"
#include "platform/crash_report.h"
#include "platform/message_list.h"
#include "sound/sample_cache.h"
#include "sound/sound_engine.h"

namespace {

// Exactly 1/1024, so the printed K is 1024 bytes: 2800 bytes come out as 2.7K.
constexpr double kKilobytesPerByte = 0.0009765625;

/// Tags whose loaders belong to areas built later: their chunks are
/// skipped until the owner installs its handler.
void skipChunk(uint32_t tag, const char* name, CInStream* stream) {}

// Adapts the sample loader to the chunk handler's signature: the tag is dropped and the stream
// goes first.
void loadSampleChunk(uint32_t tag, const char* name, CInStream* stream) { loadSampleFromPackage(stream, name, 0); }

void loadCinematChunk(uint32_t tag, const char* name, CInStream* stream) {
  loadStreamingCinematChunk(tag, name, stream);
}

}  // namespace

// Walks the category table in its order, then adds the stack trace line in both forms. The
// detailed form puts a heading before each category, while the summary leaves headings out, so a
// category that writes nothing leaves no trace there.
void CGameBase::reportMemory(COutStream* stream, bool detailed) {
  IGameServices& services = gameServices();
  struct SCategory {
    const char* heading;
    EMemoryCategory category;
  };
  static const SCategory kCategories[] = {
      {"\n-- Set geometry ------------------------------------\n", EMemoryCategory::SetGeometry},
      {"\n-- Textures ----------------------------------------\n", EMemoryCategory::Textures},
      {"\n-- Skeletal models and animations ------------------\n", EMemoryCategory::Skeletal},
      {"\n-- Simple models -----------------------------------\n", EMemoryCategory::Models},
      {"\n-- Actors ------------------------------------------\n", EMemoryCategory::Actors},
      {"\n-- Particle FX effects --------------------------------\n", EMemoryCategory::Effects},
      {"\n-- POD ---------------------------------------------\n", EMemoryCategory::Pod},
      {"\n-- Sound -------------------------------------------\n", EMemoryCategory::Sound},
      {"\n-- Cinemat -----------------------------------------\n", EMemoryCategory::Cinemat},
  };
  for (const SCategory& category : kCategories) {
    if (detailed) COutStream::printf(stream, "%s", category.heading);
    // Actors, the POD archive, sound and cinemats are reported by direct calls from here. Set
    // geometry, skeletal data, simple models and effects fall to the default case and are passed
    // to the services with the flag unchanged.
    switch (category.category) {
      case EMemoryCategory::Textures:
        // The texture report reads its flag the other way round.
        services.reportMemory(category.category, stream, !detailed);
        break;
      case EMemoryCategory::Actors:
        reportActorMemory(stream, detailed);
        break;
      case EMemoryCategory::Pod:
        // Without a POD archive nothing is written, so in the detailed form the heading stands
        // alone.
        if (g_pod != nullptr) g_pod->report(stream, detailed);
        break;
      case EMemoryCategory::Sound:
        printSoundMemoryReport(stream, detailed);
        break;
      case EMemoryCategory::Cinemat:
        reportCinematMemory(stream, detailed);
        break;
      default:
        services.reportMemory(category.category, stream, detailed);
        break;
    }
  }
  if (detailed) COutStream::printf(stream, "%s", "\n-- Misc --------------------------------------------\n");
  const int32_t stackBytes = getCallStackSymbolBytes();
  COutStream::printf(stream, "Stack Trace: %d bytes, %.1fK\n", stackBytes, stackBytes * kKilobytesPerByte);
}

// Goes through the whole actor list once for every registered class, so the cost is classes times
// actors. The order of the lines is that of the registry, and an actor whose class is not
// registered enters neither a line nor the total.
void CGameBase::reportActorMemory(COutStream* stream, bool detailed) {
  if (detailed) COutStream::printf(stream, "Memory usage for actors by type\n");
  int32_t totalCount = 0;
  int32_t totalBytes = 0;
  for (CEntityClassType* entry : g_entityClassRegistry) {
    int32_t count = 0;
    int32_t bytes = 0;
    for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
      // The match is on the exact class entry: an actor of a derived class counts under its own
      // entry and not under its parent's.
      if (actor->getClassType() != entry) continue;
      ++count;
      bytes += static_cast<int32_t>(actor->getClassSize());
    }
    // Besides leaving out classes without actors, this keeps the average below from dividing by
    // zero.
    if (count == 0) continue;
    if (detailed)
      COutStream::printf(stream, "%-30s%5d @ %6dea = %7d bytes\n", entry->getName(), count, bytes / count, bytes);
    totalCount += count;
    totalBytes += bytes;
  }
  if (detailed) {
    COutStream::printf(stream, "---------------------------------------\n");
    COutStream::printf(stream, "%-30s%5d              %7d bytes\n", "TOTAL", totalCount, totalBytes);
  } else {
    COutStream::printf(stream, "%d actors: %.1fK\n", totalCount, totalBytes * kKilobytesPerByte);
  }
}

void CGameBase::reportCinematMemory(COutStream* stream, bool detailed) {
  if (detailed) COutStream::printf(stream, "Memory usage for cinemats\n");
  int32_t bytes = 0;
  // An empty slot adds no bytes, though the printed count is cinematCount, which includes it.
  for (int32_t i = 0; i < cinematCount; ++i)
    if (cinemats[i] != nullptr) bytes += cinemats[i]->getMemoryUsage();
  if (detailed) {
    COutStream::printf(stream, "---------------------------------------\n");
    COutStream::printf(stream, "%-30s%5d              %7d bytes\n", "TOTAL", cinematCount, bytes);
  } else {
    COutStream::printf(stream, "%d cinemats: %.1fK\n", cinematCount, bytes * kKilobytesPerByte);
  }
}

// Writes the detailed report to a text file named after the platform, the level and the optional
// suffix: level "lake" with suffix "night" gives level_mem_W32_lake_night.txt when the platform
// name is W32. A null suffix also drops its underscore. False means that the name was refused or
// the file did not open, and no report was made.
bool CGameBase::writeLevelMemoryReport(const char* suffix) {
  char reportName[160];
  if (suffix != nullptr)
    formatInto(reportName, sizeof reportName, "%s_%s", levelName, suffix);
  else
    formatInto(reportName, sizeof reportName, "%s", levelName);
  char fileName[kMaxPath];
  formatInto(fileName, sizeof fileName, "level_mem_%s_%s.txt", getPlatformName(1), reportName);
  // The level name and suffix enter the file name unchanged, so the result is checked before
  // anything is opened.
  if (!isContentRelativeName(fileName)) return false;
  COutStreamFile file;
  if (!file.open(fileName, "wt")) return false;
  reportMemory(&file, true);
  file.close();
  return true;
}

// Gives every tag in the table, and "_pyx" after it, a handler that is never null. The lookups
// happen now, so a handler set later has no effect until this runs again.
void CGameBase::registerAssetHandlers() {
  IGameServices& services = gameServices();
  static const char* const kTags[] = {"1tex", "_smf", "ssmf", "_skl", "_dfm", "sdfm",
                                      "_ani", "smpl", "_mat", "_cin", "_cib"};
  for (const char* tag : kTags) {
    // The first source with a handler wins: the game's own, then the services, then the two
    // loaders above for "smpl" and "_cin", and last the one that ignores the chunk.
    PackageLoadHandler handler = getGamePackageHandler(tag);
    if (handler == nullptr) handler = services.getPackageHandler(tag);
    if (handler == nullptr && strcmp(tag, "smpl") == 0) handler = loadSampleChunk;
    if (handler == nullptr && strcmp(tag, "_cin") == 0) handler = loadCinematChunk;
    if (handler == nullptr) handler = skipChunk;
    addPackageLoadHandler(tag, handler);
  }
  // The effects tag is looked up in the services alone, with the same fallback to skipping.
  PackageLoadHandler effects = services.getPackageHandler("_pyx");
  addPackageLoadHandler("_pyx", effects != nullptr ? effects : skipChunk);
}
