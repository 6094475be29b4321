#pragma once

// Foliage textures: loaded by name from image files (TGA, DDS) or made from
// a colour, shared through one process-wide, reference-counted cache keyed
// by exact name. A file that is missing or does not decode gives "white"
// (opaque white), so drawing never meets a null texture.
//
// Threads: main thread; the cache has no lock of its own.

#include <cstdint>
#include <string>
#include <vector>

class IRenderTexture;

class CArbTexture {
 public:
  CArbTexture() = default;
  /// Returns the cache reference; the last holder removes the entry (and
  /// the cache with its last entry).
  ~CArbTexture();
  CArbTexture(const CArbTexture&) = delete;
  CArbTexture& operator=(const CArbTexture&) = delete;

  /// Loads the file (or shares the cached texture of that name). An empty
  /// name, a missing file or one that does not decode: "white", false.
  bool Load(const char* name, bool wrapU, bool wrapV);
  /// A 4 x 4 texture of the colour 0xRRGGBBAA (or the cached one of name).
  bool LoadColor(const char* name, uint32_t color);
  bool LoadWhite() { return LoadColor("white", 0xFFFFFFFFu); }
  bool IsValid() const { return m_texture != nullptr; }

  const std::string& name() const { return m_name; }
  IRenderTexture* texture() const { return m_texture; }
  int32_t addressU() const { return m_addressU; }
  int32_t addressV() const { return m_addressV; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  /// The first row of the largest level (the top row first) holding a
  /// texel whose alpha exceeds alpha; height() when none does, 0 when the
  /// texels are unknown (a colour texture, or no file loaded).
  int32_t firstRowWithAlphaAbove(uint8_t alpha) const;

 private:
  void drop();

  std::string m_name;
  IRenderTexture* m_texture = nullptr;
  int32_t m_addressU = 2;
  int32_t m_addressV = 2;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

/// Entries in the texture cache; -1 while there is no cache (tests).
int32_t foliageTextureCacheSize();
/// References of a cached name, 0 when absent (tests).
int32_t foliageTextureReferences(const char* name);
