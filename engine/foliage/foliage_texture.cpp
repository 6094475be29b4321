/*
 * Shares foliage textures between holders through a cache keyed by name. Load() and LoadColor()
 * first give back what the holder has, then either take another reference on an existing entry or
 * create a texture and add an entry with one reference. drop(), also run by the destructor, finds
 * the entry again by m_name, so the name must not change while a texture is held. The last
 * reference releases the texture and removes the entry.
 */
#include "foliage/foliage_texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/io/file_stream.h"
#include "foliage/foliage_device.h"
#include "render/render_device.h"
#include "sys/d3d9/dxt_decode.h"
#include "sys/d3d9/texture_file.h"

namespace {

struct SArbTextureCacheEntry {
  std::string name;
  int32_t references;
  float width;
  float height;
  IRenderTexture* texture;
  /// The largest alpha of each row of the largest level, the top row first;
  /// empty when unknown.
  std::vector<uint8_t> rowAlpha;
};

// Created by the first addEntry() and deleted with its last entry, so null means that nothing is
// cached.
std::vector<SArbTextureCacheEntry>* g_cache = nullptr;

// Sized to any texture a forest uses; a larger file is refused.
constexpr int32_t kMaxTextureFileBytes = 64 << 20;

// The result points into the vector, so adding or erasing an entry makes it invalid.
SArbTextureCacheEntry* findEntry(const std::string& name) {
  if (g_cache == nullptr) return nullptr;
  for (SArbTextureCacheEntry& entry : *g_cache) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void addEntry(const std::string& name, float width, float height, IRenderTexture* texture,
              std::vector<uint8_t> rowAlpha = {}) {
  if (g_cache == nullptr) g_cache = new std::vector<SArbTextureCacheEntry>;
  // The count starts at 1 for the holder that is loading, which takes no further reference.
  g_cache->push_back({name, 1, width, height, texture, std::move(rowAlpha)});
}

// The largest alpha of each row of an image file's largest level; empty
// when the file does not decode.
std::vector<uint8_t> rowAlphaOf(const std::vector<uint8_t>& file) {
  SImage image;
  if (!readImageFile(file.data(), file.size(), &image, nullptr) || image.levels.empty()) return {};
  const uint32_t width = image.info.width;
  const uint32_t height = image.info.height;
  std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
  if (image.format == kFmtA8R8G8B8) {
    // The size is checked before the copy, since memcpy would otherwise read past a level that is
    // shorter than width * height * 4 bytes.
    if (image.levels[0].size() < texels.size() * 4) return {};
    std::memcpy(texels.data(), image.levels[0].data(), texels.size() * 4);
  } else {
    decodeDxtLevel(image.format, width, height, image.levels[0].data(), texels.data());
  }
  std::vector<uint8_t> rows(height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Alpha is the top byte of a texel: 0x80ffffff gives 0x80.
      rows[y] = std::max(rows[y], static_cast<uint8_t>(texels[static_cast<size_t>(y) * width + x] >> 24));
    }
  }
  return rows;
}

bool readFile(const char* name, std::vector<uint8_t>* data) {
  CInStreamFile file;
  if (!file.open(name, true)) return false;
  if (file.seek(0, 2) == 0) return false;
  int32_t size = file.tell();
  // An empty file counts as a failure here, as it cannot hold an image.
  if (size <= 0 || size > kMaxTextureFileBytes || file.seek(0, 0) == 0) return false;
  data->resize(static_cast<size_t>(size));
  return file.read(data->data(), size) == size;
}

}  // namespace

CArbTexture::~CArbTexture() { drop(); }

void CArbTexture::drop() {
  if (m_texture == nullptr || g_cache == nullptr) {
    m_texture = nullptr;
    return;
  }
  SArbTextureCacheEntry* entry = findEntry(m_name);
  if (entry == nullptr) {
    showFoliageError("Cannot find texture [%s] in cache to delete", m_name.c_str());
    m_texture = nullptr;
    return;
  }
  // With two holders the first drop lowers the count to 1 and leaves the texture alone; the second
  // reaches 0 and releases it under the render lock.
  if (--entry->references == 0) {
    if (entry->texture != nullptr) {
      CRenderLockScope lock;
      entry->texture->release();
    }
    // The distance from the start of the vector's data turns the pointer into an index. After the
    // erase, entry must not be used.
    g_cache->erase(g_cache->begin() + (entry - g_cache->data()));
    if (g_cache->empty()) {
      delete g_cache;
      g_cache = nullptr;
    }
  }
  m_texture = nullptr;
}

bool CArbTexture::Load(const char* name, bool wrapU, bool wrapV) {
  // A second load on one holder gives its first reference back.
  drop();
  m_name = name != nullptr ? name : "";
  if (m_name.empty()) {
    LoadWhite();
    return false;
  }
  // On a hit neither the file nor the device is touched; the size comes from the entry.
  if (SArbTextureCacheEntry* entry = findEntry(m_name)) {
    ++entry->references;
    m_texture = entry->texture;
    m_width = static_cast<int32_t>(entry->width);
    m_height = static_cast<int32_t>(entry->height);
    return m_texture != nullptr;
  }
  m_addressU = wrapU ? 2 : 1;
  m_addressV = wrapV ? 2 : 1;
  std::vector<uint8_t> data;
  IRenderTexture* texture = nullptr;
  SImageInfo info{};
  // The device is tested first, so without one the file is not read.
  if (foliageDevice() == nullptr || !readFile(m_name.c_str(), &data)) {
    LoadWhite();
    return false;
  }
  bool created = false;
  {
    // The forest reads its files with the render lock released, so that the
    // loading screen can draw; the device calls themselves need the lock,
    // which brings the device to this thread while the loading screen runs.
    CRenderLockScope lock;
    created = !failed(createTextureFromFileInMemory(foliageDevice(), data.data(), data.size(), 6, kPoolManaged,
                                                    kImageFilterTriangleMirror, &texture, &info));
  }
  if (!created) {
    LoadWhite();
    return false;
  }
  m_texture = texture;
  m_width = static_cast<int32_t>(info.width);
  m_height = static_cast<int32_t>(info.height);
  // The row alphas are worked out from the file's bytes after the lock scope has closed, so
  // decoding does not hold up rendering.
  addEntry(m_name, static_cast<float>(info.width), static_cast<float>(info.height), texture, rowAlphaOf(data));
  return true;
}

// With row maxima 0, 0, 40, 255 a limit of 10 gives row 2, and a limit of 255 gives 4, the row
// count, as no row is above it. Unknown rows, as for a LoadColor() texture, give 0.
int32_t CArbTexture::firstRowWithAlphaAbove(uint8_t alpha) const {
  const SArbTextureCacheEntry* entry = m_texture != nullptr ? findEntry(m_name) : nullptr;
  if (entry == nullptr || entry->rowAlpha.empty()) return 0;
  const std::vector<uint8_t>& rows = entry->rowAlpha;
  for (size_t y = 0; y < rows.size(); ++y) {
    if (rows[y] > alpha) return static_cast<int32_t>(y);
  }
  return static_cast<int32_t>(rows.size());
}

bool CArbTexture::LoadColor(const char* name, uint32_t color) {
  drop();
  m_name = name != nullptr ? name : "";
  m_width = 1;
  m_height = 1;
  // The name alone is the key: if it is cached already, that texture is shared and color is not
  // looked at.
  if (SArbTextureCacheEntry* entry = findEntry(m_name)) {
    ++entry->references;
    m_texture = entry->texture;
    return m_texture != nullptr;
  }
  IRenderDevice* device = foliageDevice();
  IRenderTexture* texture = nullptr;
  CRenderLockScope lock;
  if (device == nullptr ||
      failed(device->createTexture(4, 4, 0, 0, kFmtA8R8G8B8, kPoolManaged, &texture))) {
    return false;
  }
  // 0xRRGGBBAA to the texel's 0xAARRGGBB.
  uint32_t texel = (color << 24) | (color >> 8);
  // All mip levels are filled, as a level left out would show undefined texels at a distance. For
  // colour 0x11223344 the texel is 0x44112233.
  for (uint32_t level = 0; level < texture->getLevelCount(); ++level) {
    SLockedRect locked{};
    if (failed(texture->lockRect(level, &locked, nullptr, 0))) {
      // The texture is not in the cache yet, so drop() would never free it and it has to be
      // released here.
      texture->release();
      return false;
    }
    uint32_t edge = mipSize(4, level);
    for (uint32_t y = 0; y < edge; ++y) {
      // Rows are stepped by the pitch in bytes, which may be larger than edge * 4.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
      for (uint32_t x = 0; x < edge; ++x) row[x] = texel;
    }
    texture->unlockRect(level);
  }
  m_texture = texture;
  addEntry(m_name, 1.0f, 1.0f, texture);
  return true;
}

int32_t foliageTextureCacheSize() {
  // A result of -1 means that the cache itself is gone, which shows that the last drop() deleted
  // it.
  return g_cache == nullptr ? -1 : static_cast<int32_t>(g_cache->size());
}

int32_t foliageTextureReferences(const char* name) {
  // name must not be null, as it is turned into a std::string for the search.
  SArbTextureCacheEntry* entry = findEntry(name);
  return entry == nullptr ? 0 : entry->references;
}
