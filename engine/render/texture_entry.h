#pragma once

// One slot of the texture cache and the reader of texture files (version 7)
// that fills it.
//
// A texture file: u32 version 7; the asset dependency list; a 28-byte header
// (format, width, height, transparency, lastMip and two words kept as they
// are); then the texels of every level from the top one to lastMip. The
// entry's first seven words are that header, in that order.
//
// The loader checks the header before it allocates anything: both sides
// 1-4096, the smaller a power of two, lastMip no deeper than the smaller side
// allows. With the detail option below full it drops the top level of
// qualifying textures without reading it. With a device (texture device hooks
// installed) the device texture is created before the texels are read and the
// memory copy is freed once the device holds it; without one the copy stays.
//
// Threads: the main thread; device calls are made under the render lock.

#include <cstdint>

class CInStream;
class CStrList;
class String;

/// Longest texture name, without its terminating zero.
constexpr int32_t kTextureNameMax = 63;
/// Texture stages of the stage record.
constexpr int32_t kTextureStages = 36;

struct STextureEntry;

/// The device side of textures: create a device texture for an entry's
/// format and size (0 when it cannot), fill it from the entry's memory copy,
/// release it. Null members (or no hooks) mean there is no device.
struct STextureDeviceHooks {
  uint32_t (*allocTexture)(const STextureEntry *entry, uint32_t unused);
  int32_t (*setTextureImage)(uint32_t handle, const STextureEntry *entry);
  int32_t (*freeTexture)(uint32_t handle);
  int32_t (*selectTexture)(uint32_t handle, int32_t stage);
  /// Whether the device is there now (null: whenever allocTexture is set).
  bool (*devicePresent)();
};

/// Installs the device hooks (null removes them).
void setTextureDeviceHooks(const STextureDeviceHooks *hooks);
/// True while hooks with an allocTexture are installed and the device is
/// present.
bool hasTextureDevice();
/// Puts a device texture into a stage through the hooks (no-op without).
void bindDeviceTexture(uint32_t handle, int32_t stage);

/// The texture-detail option ("textureDetail"): 1 full detail; any other value
/// drops the top level of qualifying textures at load time.
extern int32_t g_textureDetail;

/// The texture system's loading flag: set while texture loads may be left
/// to the background. Code that needs a material's textures at once (the
/// customised angler's body materials) clears it around its loads and puts
/// the old value back afterwards, whether or not the load succeeded. It
/// starts clear, and nothing in the texture cache sets it yet.
extern uint8_t g_textureLoadingFlag;

/// Per stage, the cache slot last bound there; cleared (all 0) whenever a
/// device texture, a render target or a stage binding changes.
extern int32_t g_textureStageRecord[kTextureStages];
void clearTextureStageRecord();

/// The counts that make "renderTexture" N and "renderCubeMap" N reserved
/// names (N below the count), set by whoever creates the render targets.
void setReservedTextureCounts(int32_t renderTextures, int32_t renderCubeMaps);
/// Device handles that the name "directHandle" N may take over; only handles
/// registered here make the name reserved, and such entries never free them.
void registerDirectTextureHandle(uint32_t handle);
void unregisterDirectTextureHandles();

struct STextureEntry {
  int32_t format;
  int32_t width; ///< top level in texels (0 for reserved names)
  int32_t height;
  int32_t transparency; ///< 1 marks a cut-out texture
  int32_t lastMip;      ///< index of the smallest level
  int32_t header5;
  int32_t header6;
  uint8_t *pixels;  ///< every level's texels while a memory copy is held
  uint8_t *plane2;  ///< format 2: the opacity plane
  uint8_t *palette; ///< 1024 bytes: 256 RGB triples, then 256 alpha bytes
  char name[kTextureNameMax + 1];
  uint32_t deviceHandle; ///< 0 none; render textures: their index
  int32_t pendingRequest;
  int32_t topMipSkipped;

  /// Zeroes every field (frees nothing).
  void clear();

  /// Loads the named texture: reserved names need no file; otherwise "art"
  /// folder, extension ".tex". False with "%s: texture name is too long" or
  /// "'%s': Error loading file" in error.
  bool load(const char *textureName, String *error, CStrList *warnings);
  bool loadFromFile(const char *textureName);
  /// Reads a whole texture file from the stream's position. On failure the
  /// entry is released and cleared.
  bool loadOptimized(const char *textureName, CInStream *stream);
  /// True (and the entry set up) for a reserved name.
  bool setupSpecial(const char *textureName);
  bool canSkipTopMip() const;

  /// Loads through the asynchronous load manager at priority: a header
  /// request, then a data request; the texture is uploaded when the data
  /// arrives (CAsyncLoadManager::update). Falls back to load (with the
  /// warning "'%s': Error loading file asynchronously - doing it
  /// synchronously") when a request cannot be made.
  bool loadAsync(const char *textureName, String *error, CStrList *warnings,
                 int32_t priority);
  /// With a name the header request, without one (header in place) the data
  /// request; false when no request was made (the entry then released).
  bool loadOptimizedAsync(const char *textureName, int32_t priority);
  /// Services the load manager until the entry's outstanding request is done,
  /// raising it to the top priority first.
  void waitForLoad();
  int64_t computeSize() const;

  void createDeviceTexture();
  void upload();
  void freeDeviceTextures();
  void freeData();
  /// freeDeviceTextures, freeData and clear.
  void release();
};

/// The first seven words of an entry are the file's header.
static_assert(sizeof(int32_t) * 7 == 28);

/// True for a name a data file may use: no drive, no leading separator, no
/// "..", shorter than 64 characters.
bool isSafeTextureName(const char *textureName);
