// The asynchronous texture reader: two requests to the load manager, one
// for the start of the file (version, an empty dependency list, the header)
// and one for the texels, read straight into the block the entry keeps.
//
// The texel offset 52 holds only for an empty dependency list. The header
// request therefore reads the file's first 52 bytes into a small staging
// record and checks the version and that the list is empty (a NUL name right
// after the first 16-byte item); any other file goes to the synchronous
// reader, which skips a list of any length.
//
// Completions run inside CAsyncLoadManager::update on the main thread. An
// entry with a request outstanding stays put (the cache table never moves)
// until the request completes or is cancelled; forgetTextureHeaderRequest
// frees the staging record of a cancelled header request.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/io/async_load.h"
#include "base/io/file_system.h"
#include "render/texture_entry.h"
#include "render/texture_entry_internal.h"
#include "render/texture_format.h"

using namespace texture_detail;

namespace {

struct SHeaderRequest {
  STextureEntry *entry;
  uint8_t bytes[kTexelOffset];
};

std::vector<std::unique_ptr<SHeaderRequest>> g_headerRequests;

void dropHeaderRequest(const SHeaderRequest *request) {
  for (size_t i = 0; i < g_headerRequests.size(); ++i) {
    if (g_headerRequests[i].get() == request) {
      g_headerRequests.erase(g_headerRequests.begin() + static_cast<long>(i));
      return;
    }
  }
}

uint32_t readLittle32(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// "art\<name>.tex" and its size in bytes (-1 when there is no such file).
int32_t textureFile(const char *textureName, char *path) {
  char fileName[kMaxPath];
  std::snprintf(fileName, sizeof(fileName), "%s", textureName);
  replaceExtension(fileName, ".tex");
  if (!makePath(path, "art", fileName))
    return -1;
  return getFileSize("art", fileName);
}

// The synchronous reader in place of an asynchronous request that could not
// be made; the entry keeps nothing when it fails too.
void loadSynchronously(STextureEntry *entry) {
  char name[kTextureNameMax + 1];
  std::snprintf(name, sizeof(name), "%s", entry->name);
  entry->release();
  if (!entry->loadFromFile(name))
    entry->release();
}

void onTextureDataLoaded(SAsyncLoadRequest *request) {
  auto *entry = static_cast<STextureEntry *>(request->userValue);
  if (entry->format == kTexPaletted24 || entry->format == kTexPalettedOpacity) {
    // The planes arrived right behind the 768 RGB bytes.
    const int64_t planes = planeBytes(entry->width, entry->height, entry->lastMip) *
                           (entry->format == kTexPalettedOpacity ? 2 : 1);
    std::memmove(entry->palette + kPaletteBytes, entry->palette + 768,
                 static_cast<size_t>(planes));
    std::memset(entry->palette + 768, 0xFF, 256);
  }
  entry->pendingRequest = 0;
  entry->upload();
}

void onTextureHeaderLoaded(SAsyncLoadRequest *request) {
  auto *header = static_cast<SHeaderRequest *>(request->userValue);
  STextureEntry *entry = header->entry;
  const uint8_t *bytes = header->bytes;
  const bool emptyList = readLittle32(bytes) == 7 && bytes[20] == 0;
  if (emptyList) {
    int32_t *words = &entry->format;
    for (int32_t i = 0; i < 7; ++i)
      words[i] = static_cast<int32_t>(readLittle32(bytes + kHeaderOffset + 4 * i));
  }
  dropHeaderRequest(header);
  entry->pendingRequest = 0;
  if (!emptyList) {
    loadSynchronously(entry);
    return;
  }
  entry->loadOptimizedAsync(nullptr, request->priority);
}

} // namespace

void forgetTextureHeaderRequest(const STextureEntry *entry) {
  for (size_t i = 0; i < g_headerRequests.size(); ++i) {
    if (g_headerRequests[i]->entry == entry) {
      g_headerRequests.erase(g_headerRequests.begin() + static_cast<long>(i));
      return;
    }
  }
}

bool STextureEntry::loadAsync(const char *textureName, String *error, CStrList *warnings,
                              int32_t priority) {
  if (std::strlen(textureName) > static_cast<size_t>(kTextureNameMax)) {
    error->sprintf("%s: texture name is too long", textureName);
    return false;
  }
  if (setupSpecial(textureName))
    return true;
  if (loadOptimizedAsync(textureName, priority))
    return true;
  String warning;
  warning.sprintf("'%s': Error loading file asynchronously - doing it synchronously",
                  textureName);
  warnings->add(warning);
  return load(textureName, error, warnings);
}

bool STextureEntry::loadOptimizedAsync(const char *textureName, int32_t priority) {
  char path[kMaxPath];
  if (textureName != nullptr) {
    STextureEntry probe = {};
    if (probe.setupSpecial(textureName)) {
      FATAL_ERROR("STextureEntry::loadOptimizedAsync - Special texture '%s' should not be "
                  "handled this way",
                  textureName);
    }
    if (!isSafeTextureName(textureName) || textureFile(textureName, path) < kTexelOffset) {
      release();
      return false;
    }
    release();
    std::snprintf(name, sizeof(name), "%s", textureName);
    auto header = std::make_unique<SHeaderRequest>();
    header->entry = this;
    SAsyncLoadRequest record;
    record.priority = priority;
    record.destination = header->bytes;
    record.fileName = path;
    record.offset = 0;
    record.size = kTexelOffset;
    record.completion = onTextureHeaderLoaded;
    record.userValue = header.get();
    const int32_t id = g_asyncLoadManager.request(record);
    if (id < 1) {
      release();
      return false;
    }
    g_headerRequests.push_back(std::move(header));
    pendingRequest = id;
    return true;
  }

  // Data phase: the header words are in place.
  const int32_t fileSize = textureFile(name, path);
  const bool drop = isSoundHeader(*this) && canSkipTopMip();
  if (!isSoundHeader(*this) || !isLoadableFormat(format) || (drop && isPalettedFormat(format))) {
    loadSynchronously(this);
    return false;
  }
  int64_t skipped = 0;
  if (drop) {
    if (format == kTexDxt1 || format == kTexDxt3 || format == kTexDxt5) {
      skipped = dxtLevelBytes(format, width, height);
    } else {
      skipped = computeTextureSize(format, width, height, 0);
    }
    lastMip -= 1;
    width /= 2;
    height /= 2;
    topMipSkipped = 1;
  }
  int64_t blockBytes = 0;
  int64_t readBytes = 0;
  if (isPalettedFormat(format)) {
    const int64_t planes =
        planeBytes(width, height, lastMip) * (format == kTexPalettedOpacity ? 2 : 1);
    blockBytes = kPaletteBytes + planes;
    readBytes = (format == kTexPaletted32 ? kPaletteBytes : 768) + planes;
  } else if (format == kTexDxt1 || format == kTexDxt3 || format == kTexDxt5) {
    blockBytes = readBytes = dxtChainBytes(format, width, height, lastMip);
  } else {
    blockBytes = readBytes = computeSize();
  }
  if (fileSize < 0 || kTexelOffset + skipped + readBytes > fileSize) {
    loadSynchronously(this);
    return false;
  }
  createDeviceTexture();
  auto *block = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(blockBytes)));
  if (block == nullptr) {
    if (format == kTexDxt3 || format == kTexDxt5 || format == kTexXYNormal)
      FATAL_ERROR("STextureEntry::loadOptimized - Out of memory");
    FATAL_ERROR("STextureEntry::loadOptimizedAsync - Out of memory");
  }
  if (isPalettedFormat(format)) {
    palette = block;
    pixels = block + kPaletteBytes;
    if (format == kTexPalettedOpacity)
      plane2 = pixels + planeBytes(width, height, lastMip);
  } else {
    pixels = block;
  }
  SAsyncLoadRequest record;
  record.priority = priority;
  record.destination = block;
  record.fileName = path;
  record.offset = static_cast<int32_t>(kTexelOffset + skipped);
  record.size = static_cast<int32_t>(readBytes);
  record.completion = onTextureDataLoaded;
  record.userValue = this;
  const int32_t id = g_asyncLoadManager.request(record);
  if (id < 1) {
    loadSynchronously(this);
    return false;
  }
  pendingRequest = id;
  return true;
}

void STextureEntry::waitForLoad() {
  int32_t raised = 0;
  while (pendingRequest != 0) {
    if (pendingRequest != raised) {
      raised = pendingRequest;
      g_asyncLoadManager.setPriority(raised, kAsyncLoadMaxPriority, true);
    }
    if (!g_asyncLoadManager.isBusy()) {
      // The manager dropped the request (reset): nothing will arrive.
      forgetTextureHeaderRequest(this);
      release();
      return;
    }
    g_asyncLoadManager.update();
    std::this_thread::yield();
  }
}
