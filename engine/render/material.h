#pragma once

// Materials: how a surface is drawn. A material names the textures that go to
// which texture stages with which addressing, animates texture coordinates,
// sets alpha testing and blending, feeds named shader values, and carries the
// shader sets generated for the geometry types it supports.
//
// A material file (materials\<name>.mtb, little-endian) is
//
//   u32 version 411 | asset dependency list | body | shader-set block
//
// and the body, which models, portal sets and package chunks embed too, is
//
//   id | blendMode | flags | geometryTypes | alphaRef        (4 bytes each)
//   textureCount, then per texture: char[16] id | char[64] file name |
//     kind | clamp bits | transparency | stage | texture flags
//   transformCount, then per transform a C2DTransform in its stored form
//   variableCount, then per variable: char[16] name | value count |
//     shader constant id | value count floats
//
// The shader-set block (render/shader_sets.h) is read only while a device
// exists. Counts above the record's room and names that would reach outside
// the content folders are fatal: such a file is damaged.
//
// Threads: the main thread (loading, caching and selection).

#include <cstdint>

#include "base/text/value_curve.h"
#include "render/texture_cache.h"

class CInStream;
class CStrList;
class String;
class CMaterialGen3;

/// The material version this system reads and writes.
constexpr uint32_t kMaterialVersion = 411;
/// Room in the material record.
constexpr int32_t kMaterialTextures = 10;
constexpr int32_t kMaterialTransforms = 3;
constexpr int32_t kMaterialVariables = 4;
constexpr int32_t kMaterialVariableValueCount = 12;
/// Characters of a material name, its terminating zero included.
constexpr int32_t kMaterialNameSize = 40;
/// Characters of a texture id or variable name field, zero included.
constexpr int32_t kMaterialIdSize = 16;
/// The stage a texture slot gets by default.
constexpr int32_t kMaterialDefaultStage = 24;
/// Reference count of a permanent material, which no reference operation
/// changes.
constexpr int32_t kPermanentMaterial = -999;

/// Material flags the material code reads.
constexpr uint32_t kMaterialFlagOwnAlphaRef = 0x8000;
/// Texture flag: cache the texture but leave the stage alone on selection.
constexpr int32_t kMaterialTextureNoBind = 1;

/// Blend modes.
constexpr int32_t kBlendOpaque = 0;
constexpr int32_t kBlendCutOut = 1;
constexpr int32_t kBlendBlended = 8;

/// One texture slot of a material (108 bytes).
struct SMaterialTexture {
  STextureRef ref;       ///< the texture file
  int32_t kind;          ///< 2 cube map, 0 other (from the cached texture)
  int32_t transparency;  ///< the texture's transparency kind
  int32_t clampBits;     ///< bit 0 U, bit 1 V, bit 2 W clamp; clear wraps
  char id[kMaterialIdSize];  ///< role such as "diffuse"; "_unnamed" by default
  int32_t stage;         ///< texture stage, 24 by default
  int32_t flags;         ///< kMaterialTextureNoBind
};
static_assert(sizeof(SMaterialTexture) == 108);

/// A named shader input of a material (72 bytes): registered by name with
/// its defaults when the material loads; selection uploads the current
/// values of the name.
struct SMaterialVariableDef {
  int32_t valueCount;  ///< 0-12
  char name[kMaterialIdSize];
  float values[kMaterialVariableValueCount];  ///< defaults
  int32_t constantId;  ///< automatic constant id; values 4-7 go to id + 1
};
static_assert(sizeof(SMaterialVariableDef) == 72);

/// The material version stored by the model, skinned-model and portal-set
/// files of a platform code (0 counts as 1): 25 for codes 3, 4, 5, 7 and 10,
/// 411 otherwise.
int32_t getMaterialVersion(int32_t platform);

class CMaterialBase {
 public:
  virtual ~CMaterialBase() = default;
  virtual CMaterialBase* asGen2() { return nullptr; }
  virtual CMaterialGen3* asGen3() { return nullptr; }
  /// A short description for messages into *out.
  virtual void getDescription(String* out) const = 0;
};

class CMaterialGen3 : public CMaterialBase {
 public:
  /// No name, id 0, no textures (every slot "_unnamed" on stage 24), three
  /// identity transforms.
  CMaterialGen3();
  /// Releases the texture references.
  ~CMaterialGen3() override;
  CMaterialGen3(const CMaterialGen3&) = delete;
  CMaterialGen3& operator=(const CMaterialGen3&) = delete;

  CMaterialGen3* asGen3() override { return this; }
  /// The name; else "(<file>)" of the texture whose id is "diffuse"; else
  /// "(Anonymous, no textures)" without textures; else "(<first file>)".
  void getDescription(String* out) const override;

  /// Clears name, id, counts, geometryTypes, flags, shaderSetIndex,
  /// blendMode, alphaRef and the variables.
  void reset();
  /// Reads the version, the dependency list and the body; the shader-set
  /// block too while a device exists. Every damage is fatal ("Wrong material
  /// version %d.  Should be %d" for the version).
  void loadBinary(CInStream* stream);
  /// Opens "materials\<name>.mtb"; false with "Can't open '%s\%s'" (or why
  /// the name is refused) in *error; else reads it and keeps the name.
  bool loadFromFile(const char* name, String* error);
  /// Warns about no or all geometry types, reads the file again when the
  /// shader sets do not cover the geometry types, caches the textures (with
  /// cacheTextures) and registers the variables. False with the first
  /// texture failure in *error. The second word is not read.
  bool load(bool cacheTextures, int32_t unused, String* error, CStrList* warnings);
  bool cache(String* error, CStrList* warnings) { return load(true, 0, error, warnings); }
  /// cache; a failure is fatal "Error caching material.  %s\n".
  void cacheOrReport();

  /// Index of the texture whose id matches without regard to case; -1.
  int32_t findTextureById(const char* textureId) const;
  /// That index, or a new default slot with the id; an eleventh is fatal.
  int32_t findOrAddTextureById(const char* textureId);
  /// Copies the name (cut to 39 characters).
  void setName(const char* materialName);
  bool areTexturesLoaded() const { return true; }
  /// Every texture stays resident here: nothing to change.
  void setTextureCacheState(int32_t value) { (void)value; }

  /// Makes the device state match the material for the next draws
  /// (render/material_select.cpp).
  void select();
  /// An opaque material draws as stock black; any other selects itself.
  void selectOrBlack();

  uint32_t id = 0;  ///< non-zero once loaded; key of the shader sets
  uint32_t geometryTypes = 0;  ///< vertex types supported; 0xFFFFFFFF all
  uint32_t flags = 0;
  int32_t shaderSetIndex = 0;  ///< remembered shader set (render/shader_sets.h)
  char name[kMaterialNameSize] = {};
  int32_t textureCount = 0;
  SMaterialTexture textures[kMaterialTextures];
  int32_t blendMode = kBlendOpaque;
  int32_t transformCount = 0;
  C2DTransform transforms[kMaterialTransforms];
  int32_t alphaRef = 0;
  int32_t variableCount = 0;
  SMaterialVariableDef variables[kMaterialVariables] = {};
  int32_t cacheIndex = 0;  ///< position in the material cache
  int32_t references = 0;  ///< kPermanentMaterial never changes

  /// Per variable, where its name last sat in the drawing layer's variable
  /// table, so that selection finds it without a search.
  int32_t variableTableIndex[kMaterialVariables] = {-1, -1, -1, -1};

 private:
  void defaultTextureSlot(int32_t index);
};

/// A material held by game code outside the cache.
class CMaterial : public CMaterialGen3 {
 public:
  ~CMaterial() override = default;
};

/// A material of the cache (render/material_cache.h).
class CMaterialCacheEntry : public CMaterial {
 public:
  ~CMaterialCacheEntry() override = default;
};
