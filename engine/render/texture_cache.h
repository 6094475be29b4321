#pragma once

// Texture references and the cache's free functions that are not members of
// CMini3D: the recovery hook, the placeholder, transparency queries.
//
// Threads: the main thread.

#include <cstdint>

#include "render/texture_entry.h"

class CInStream;
class CStrList;
class String;

/// What materials, fonts and HUD records embed: the remembered slot (0 not
/// linked, -1 freed) and the texture's name.
struct STextureRef {
  int32_t unused;
  int32_t slot;
  char name[kTextureNameMax + 1];

  /// Copies the name and unlinks; fatal "Texture name '%s' is too long" for
  /// 64 characters or more.
  void setName(const char *textureName);
};
static_assert(sizeof(STextureRef) == 72);

/// Called with the reference, a fresh error String and warning list when a
/// texture fails to load; true when it put something in the texture's place.
using TextureRecoveryHook = bool (*)(STextureRef *ref, String *error,
                                     CStrList *warnings);
void setTextureRecoveryHook(TextureRecoveryHook hook);

/// The recovery engine start installs: a 64 x 64 checkerboard of 4 x 4
/// squares, 0xFF00FF00 at the origin and 0xFFFF00FF beside it.
bool makeMissingTexture(STextureRef *ref, String *error, CStrList *warnings);

/// Transparency kind of a cached texture; 0 for a reference without a name.
int32_t getTextureTransparency(STextureRef *ref);

/// Slots in the table and its high-water mark (first never-used slot).
int32_t getTextureCacheSize();
int32_t getTextureCacheMark();
/// The entry of a slot, for inspection (null outside the table).
STextureEntry *getTextureCacheEntry(int32_t slot);

/// The "1tex" package chunk: a whole texture file under the chunk's name.
/// Nonzero when cached (also when the name was cached already); 0 for a name
/// a data file may not use or a file that does not load.
int32_t loadTextureFromPackage(const char *textureName, CInStream *stream);
/// loadTextureFromPackage in the package layer's handler form.
void texturePackageHandler(uint32_t tag, const char *name, CInStream *stream);

/// The device texture of the stock white texture once it is cached on a
/// device; null before (the shaders' empty slots then use their own).
class IRenderBaseTexture;
IRenderBaseTexture *stockWhiteDeviceTexture();

/// Start-of-program state of the texture-stage settings and render-to-texture
/// bracket (the drawing layer's reset calls it).
void resetTextureStageState();

/// The drawing layer's shader-mode cache: true (and the mode cached) when the
/// mode differs from the one last passed on.
bool shaderModeChanged(uint32_t mode);
/// The mode the cache holds (the one last passed on).
uint32_t getCurrentShaderMode();
/// CMini3D::setTextureTransform: a transform (two rows of four floats) for a
/// stage (negative: stage 0), or none: that stage back to identity; none with
/// a negative stage resets every stage, once after a transform was set.
void applyTextureTransform(int32_t stage, const float *matrix);

/// The device-objects-created callback's texture part: every cached texture
/// loaded again onto the new device, then the detail option applied
/// (nothing without a texture table).
void reloadTexturesAfterDeviceReset();
