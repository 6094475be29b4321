/*
 * Holds a light's parameters and textures, together with the texture records that lights share. A
 * light owns extraTexture, a heap record that is deleted and duplicated with it, while the setters
 * here point falloffTexture and lightTexture at static records: named slots or built-in defaults.
 * Choosing a texture only selects or names a record; reloadTextures and cacheDefaultTextures hand
 * the records to CMini3D. The defaults depend on lightType, so the type has to be set before they
 * are chosen.
 */
#include "world/light_info.h"

#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

namespace {

// Shared by every light; a slot is empty while its name is empty.
STextureRef g_lightTextureSlots[kLightTextureSlots];

// defaultLightTexture uses the EDefaultLightTexture value as an index into records named from this
// table, so the order here must match the enum.
const char* const kDefaultLightTextureNames[kDefaultLightTextureCount] = {
    "lights\\default_spot.tga",
    "lights\\default_spot_falloff.tga",
    "lights\\default_omni_falloff.tga",
    "lights\\default_fake_spot.tga",
    "lights\\default_fake_spot_falloff.tga",
};

// The records have static storage, so pointers to them stay valid while the program runs. Names
// are set on the first call only; later calls return the same records untouched.
STextureRef* defaultLightTextures() {
  static STextureRef records[kDefaultLightTextureCount] = {};
  static bool named = false;
  if (!named) {
    for (int32_t i = 0; i < kDefaultLightTextureCount; ++i) {
      records[i].setName(kDefaultLightTextureNames[i]);
    }
    named = true;
  }
  return records;
}

// Folds only A to Z, leaving other bytes to compare exactly. Equal strings end the loop at their
// shared terminator, and a shorter string differs there from the longer one.
bool sameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a;
    char cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The caller owns the returned record. The nothrow form lets a failed allocation reach FATAL_ERROR
// instead of throwing.
STextureRef* copyTextureRecord(const STextureRef* source) {
  STextureRef* copy = new (std::nothrow) STextureRef;
  if (copy == nullptr) {
    FATAL_ERROR("CBasicLightInfo::operator= - Out of memory");
    return nullptr;
  }
  *copy = *source;
  return copy;
}

void setIdentity(float* m) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

STextureRef* defaultLightTexture(EDefaultLightTexture which) {
  return &defaultLightTextures()[static_cast<int32_t>(which)];
}

// An index out of range gives null. A slot not yet in use is still returned, so callers tell it
// apart by its empty name.
STextureRef* lightTextureSlot(int32_t index) {
  if (index < 0 || index >= kLightTextureSlots) return nullptr;
  return &g_lightTextureSlots[index];
}

CBasicLightInfo::CBasicLightInfo() {
  std::memset(name, 0, sizeof(name));
  // init does not touch extraTexture, so the pointer is nulled here; otherwise the destructor
  // would delete an indeterminate address.
  detachTextures();
  init();
}

CBasicLightInfo::CBasicLightInfo(const CBasicLightInfo& other) {
  // Assignment begins by deleting extraTexture, so the new object needs a null pointer there
  // first.
  detachTextures();
  *this = other;
}

CBasicLightInfo::~CBasicLightInfo() { delete extraTexture; }

CBasicLightInfo& CBasicLightInfo::operator=(const CBasicLightInfo& other) {
  // Without this check, self-assignment would free extraTexture and lose it before it could be
  // copied.
  if (this == &other) return *this;
  delete extraTexture;
  extraTexture = nullptr;
  std::memcpy(name, other.name, sizeof(name));
  lightType = other.lightType;
  center = other.center;
  innerFalloff = other.innerFalloff;
  fallOff = other.fallOff;
  size = other.size;
  color = other.color;
  intensity = other.intensity;
  lightSetFlag = other.lightSetFlag;
  lightFlag2 = other.lightFlag2;
  lightActorFlag = other.lightActorFlag;
  castActorShadows = other.castActorShadows;
  castSetShadows = other.castSetShadows;
  skipFlag = other.skipFlag;
  lightWord1 = other.lightWord1;
  orient = other.orient;
  focalLength = other.focalLength;
  aspect = other.aspect;
  lightFloat1 = other.lightFloat1;
  nearClip = other.nearClip;
  projectorFlag = other.projectorFlag;
  orientation = other.orientation;
  std::memcpy(worldToLight, other.worldToLight, sizeof(worldToLight));
  std::memcpy(projection, other.projection, sizeof(projection));
  halfExtents = other.halfExtents;
  worldBounds = other.worldBounds;
  std::memcpy(shadowTransform, other.shadowTransform, sizeof(shadowTransform));
  lightWord2 = other.lightWord2;
  id = other.id;
  std::memcpy(trapezoidCorners, other.trapezoidCorners, sizeof(trapezoidCorners));
  // The owned record is duplicated so that each light deletes its own; the two pointers below are
  // shared, as neither light owns their targets.
  if (other.extraTexture != nullptr) extraTexture = copyTextureRecord(other.extraTexture);
  falloffTexture = other.falloffTexture;
  lightTexture = other.lightTexture;
  return *this;
}

// Leaves name and extraTexture alone, which is why the constructor sets them separately. The
// default extents agree with each other: size 32 gives half extents of 16 and bounds from -16 to
// 16 around a center at the origin.
void CBasicLightInfo::init() {
  lightType = kLightOmni;
  center = CVector(0.0f, 0.0f, 0.0f);
  innerFalloff = 0.0f;
  fallOff = 32.0f;
  size = CVector(32.0f, 32.0f, 32.0f);
  color = 0xFFFFFF;
  intensity = 1.0f;
  lightSetFlag = 1;
  lightFlag2 = 1;
  lightActorFlag = 1;
  castActorShadows = 0;
  castSetShadows = 0;
  skipFlag = 1;
  lightWord1 = 0;
  orient = CEulerAngles(0.0f, 0.0f, 0.0f);
  focalLength = 28.0f;
  aspect = 1.0f;
  lightFloat1 = 0.0f;
  nearClip = 1.0f;
  projectorFlag = 0;
  orientation.identity();
  setIdentity(worldToLight);
  setIdentity(projection);
  halfExtents = CVector(16.0f, 16.0f, 16.0f);
  worldBounds = CBoundingBox(CVector(-16.0f, -16.0f, -16.0f), CVector(16.0f, 16.0f, 16.0f));
  setIdentity(shadowTransform);
  lightWord2 = 0;
  id = 0;
  std::memset(trapezoidCorners, 0, sizeof(trapezoidCorners));
  falloffTexture = nullptr;
  lightTexture = nullptr;
}

void CBasicLightInfo::reset() {
  init();
  castActorShadows = 0;
  castSetShadows = 0;
  // Must follow init, which sets this flag to 1; it is the one value in which a reset differs from
  // the defaults of init.
  skipFlag = 0;
}

// Forgets the pointers without freeing anything. An extraTexture still owned by this light has to
// be deleted first, as clearTextures does, or its record leaks.
void CBasicLightInfo::detachTextures() {
  extraTexture = nullptr;
  falloffTexture = nullptr;
  lightTexture = nullptr;
}

void CBasicLightInfo::clearTextures() {
  delete extraTexture;
  detachTextures();
}

// Replaces the owned record. A null or empty name just removes it.
void CBasicLightInfo::setExtraTexture(const char* textureName) {
  delete extraTexture;
  extraTexture = nullptr;
  if (textureName == nullptr || textureName[0] == 0) return;
  extraTexture = new (std::nothrow) STextureRef{};
  if (extraTexture == nullptr) {
    FATAL_ERROR("CPortalLight::loadBinary - Out of memory");
    return;
  }
  extraTexture->setName(textureName);
}

// Lights using the same texture name share a slot, so one record may be passed to the cache once
// for each of them.
void CBasicLightInfo::reloadTextures() {
  if (falloffTexture != nullptr) CMini3D::cacheTextureChecked(falloffTexture);
  if (lightTexture != nullptr) CMini3D::cacheTextureChecked(lightTexture);
  if (extraTexture != nullptr) CMini3D::cacheTextureChecked(extraTexture);
}

void CBasicLightInfo::setFalloffTexture(const char* textureName) {
  falloffTexture =
      (textureName == nullptr || textureName[0] == 0) ? nullptr : findTexture(textureName);
}

void CBasicLightInfo::setLightTexture(const char* textureName) {
  lightTexture =
      (textureName == nullptr || textureName[0] == 0) ? nullptr : findTexture(textureName);
}

void CBasicLightInfo::setDefaultTextures() {
  setDefaultFalloffTexture();
  setDefaultLightTexture();
}

void CBasicLightInfo::setDefaultFalloffTexture() {
  switch (lightType) {
    case kLightOmni:
      falloffTexture = defaultLightTexture(EDefaultLightTexture::OmniFalloff);
      break;
    case kLightFakeSpot:
      falloffTexture = defaultLightTexture(EDefaultLightTexture::FakeSpotFalloff);
      break;
    // Every type other than omni and fake spot takes the spot falloff.
    default:
      falloffTexture = defaultLightTexture(EDefaultLightTexture::SpotFalloff);
      break;
  }
}

// Only the fake spot has a texture of its own here; an omni light gets the spot texture too.
void CBasicLightInfo::setDefaultLightTexture() {
  lightTexture = defaultLightTexture(lightType == kLightFakeSpot ? EDefaultLightTexture::FakeSpot
                                                                 : EDefaultLightTexture::Spot);
}

// Returns the slot already holding this name, ignoring case, or claims the first empty one. Slots
// fill from the front and are emptied all together, so the first empty slot proves the name is not
// stored further on.
STextureRef* CBasicLightInfo::findTexture(const char* textureName) {
  for (STextureRef& slot : g_lightTextureSlots) {
    if (slot.name[0] == 0) {
      slot.setName(textureName);
      return &slot;
    }
    if (sameNameNoCase(slot.name, textureName)) return &slot;
  }
  FATAL_ERROR("CBasicLightInfo::findTexture - no free texture slots");
  return nullptr;
}

// Zeroing empties every name, so findTexture starts again at the first slot. Pointers held by
// lights are not changed, and the built-in defaults are kept elsewhere and unaffected.
void CBasicLightInfo::clearTextureSlots() {
  std::memset(g_lightTextureSlots, 0, sizeof(g_lightTextureSlots));
}

// A failure does not stop the loop: the remaining defaults are still tried, and the result is
// false if any of them failed. With a null warnings list, messages go to a temporary list and are
// dropped.
bool CBasicLightInfo::cacheDefaultTextures(CStrList* warnings) {
  bool ok = true;
  for (int32_t i = 0; i < kDefaultLightTextureCount; ++i) {
    String error;
    CStrList ignored;
    if (!CMini3D::cacheTexture(&defaultLightTextures()[i], &error,
                               warnings != nullptr ? warnings : &ignored)) {
      if (warnings != nullptr) warnings->add(error.c_str());
      ok = false;
    }
  }
  return ok;
}

void (*CBasicLightInfo::trapezoidTransformFunction)(CBasicLightInfo&, float, float) = nullptr;

// The transform comes from the installed function, which receives the whole light and both
// distances. While none is installed, shadowTransform becomes the identity and the distances have
// no effect.
void CBasicLightInfo::computeTrapezoidTransform(float nearDistance, float farDistance) {
  if (trapezoidTransformFunction != nullptr) {
    trapezoidTransformFunction(*this, nearDistance, farDistance);
  } else {
    setIdentity(shadowTransform);
  }
}

void CBasicLightInfo::resetTrapezoidConstants() {
  // Plain drawing, and no trapezoid: the identity in the three transforms.
  CMini3D::setShaderMode(0);
  CMini3D::setDestBlend(0);
  g_mini3d.renderFlags = 0xC0;
  float identity[16];
  setIdentity(identity);
  // The upper bound is inclusive, so ids 52, 53 and 54 each receive the 16 floats.
  for (int32_t id = 52; id <= 54; ++id) CMini3D::setShaderConstant(id, identity, 16);
}

void SLightListEntry::reset() {
  CBasicLightInfo::reset();
  // blendMode is not part of the base light, so the base reset leaves it as it was.
  blendMode = 2;
}
