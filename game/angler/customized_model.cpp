#include "angler/customized_model.h"

#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/string_utils.h"
#include "base/io/content_name.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/render_device.h"
#include "render/texture_entry.h"

const char* const kSharedAnglerModelNames[kSharedAnglerModelCount] = {
    "Angler_ASN_F.dfm", "Angler_ASN_M.dfm", "Angler_BLK_F.dfm", "Angler_BLK_M.dfm",
    "Angler_CAU_F.dfm", "Angler_CAU_M.dfm", "Angler_LAT_F.dfm", "Angler_LAT_M.dfm",
};

namespace {

const char* const kDefaultMaterials[kAnglerBodyLocations] = {
    "chars\\eyes\\eyes_default",  "chars\\hair\\haircap_default",  "chars\\skin\\skin_default",
    "chars\\shirt\\torso_default", "chars\\pants\\pants_default",  "chars\\shoes\\shoes_default",
    "chars\\skin\\hands_default", "chars\\hair\\haircards_default",
};

/// Material name prefixes in the order they are tried, with their location
/// (-1: recognised and left alone).
struct SMaterialPrefix {
  const char* prefix;
  int32_t location;
};
const SMaterialPrefix kMaterialPrefixes[] = {
    {"haircap", 1}, {"haircards", 7}, {"skin", 2},  {"hand", 6},  {"eyes", 0},
    {"torso", 3},   {"pants", 4},     {"shoes", 5}, {"watch", -1},
};

int32_t s_levelKindOverride = -1;

// The shared models live in raw storage: they are built in place on first
// use and destroyed in place under the render lock, so the array never runs
// destructors at program exit behind the caches' backs.
alignas(CustomizedDeformableModel) unsigned char s_sharedStorage[kSharedAnglerModelCount]
                                                                [sizeof(CustomizedDeformableModel)];
bool s_sharedUsable[kSharedAnglerModelCount] = {};
bool s_sharedLoaded = false;
int32_t s_sharedUsers = 0;

CustomizedDeformableModel* sharedModel(int32_t i) {
  return std::launder(reinterpret_cast<CustomizedDeformableModel*>(s_sharedStorage[i]));
}

bool inside(int32_t location) { return location >= 0 && location < kAnglerBodyLocations; }

const char* fileNamePart(const char* name) {
  const char* part = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') part = p + 1;
  }
  return part;
}

bool startsWithNoCase(const char* text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return strncmpNoCase(text, prefix, static_cast<int32_t>(n)) == 0;
}

/// A name field of the appearance is usable only when it ends inside its 42
/// bytes.
bool endsInside(const char* field) { return std::memchr(field, 0, kAppearanceNameSize) != nullptr; }

/// A material through the cache with the texture system's loading flag
/// cleared, put back whatever happens; one reference, or null.
CMaterialGen3* loadBodyMaterial(const char* name) {
  const uint8_t saved = g_textureLoadingFlag;
  g_textureLoadingFlag = 0;
  String error;
  CMaterialGen3* material = CMaterialCache::getMaterial(name, kSkinnedGeometryKind, &error);
  g_textureLoadingFlag = saved;
  return material;
}

PlayerProfile& currentProfile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

int32_t levelKind() {
  if (s_levelKindOverride >= 0) return s_levelKindOverride;
  const CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : -1;
}

}  // namespace

const char* defaultAnglerMaterialName(int32_t location) {
  return inside(location) ? kDefaultMaterials[location] : "UH OH! I DON'T KNOW WHAT MATERIAL TO USE FOR THIS BODYLOC";
}

void setAnglerModelLevelKind(int32_t kind) { s_levelKindOverride = kind; }

bool isAnglerFrontEnd() { return levelKind() == eLevelKind_Outdoor; }

// ---------------------------------------------------------------- the model

void CustomizedDeformableModel::loadData(CInStream* stream) {
  if (isAnglerFrontEnd()) {
    CDeformableModel::loadData(stream);
    return;
  }
  // One hold of the render lock for every packet, as the plain model loads:
  // each hold moves the device's context between threads while the loading
  // screen runs, which costs more than a small packet's load.
  CRenderLockScope lock;
  for (int32_t l = 0; l < m_lodCount; ++l) {
    for (int32_t p = 0; p < m_lods[l].packetCount; ++p) {
      CBonePacket& packet = m_lods[l].packets[p];
      packet.packet.loadData(stream);
      if (!isPacketSelected(*this, packet)) packet.packet.free();
    }
  }
}

bool isPacketSelected(const CDeformableModel& model, const CBonePacket& packet) {
  const SAnglerAppearance& appearance = currentProfile().appearance;
  const int32_t entries = appearance.partCount < kAppearanceParts ? appearance.partCount : kAppearanceParts;
  for (int32_t s = 0; s < packet.showCount && s < kDeformablePacketParts; ++s) {
    const int32_t part = packet.showParts[s];
    if (part >= model.getPartCount()) continue;
    const char* partName = model.getPart(part).name;
    for (int32_t e = 0; e < entries; ++e) {
      const SVariantEntry& entry = appearance.parts[e];
      if (!endsInside(entry.modelName) || entry.modelName[0] == '\0') continue;
      if (strcmpNoCase(partName, entry.modelName) == 0) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- shared models

CustomizedDeformableModel* getSharedAnglerModel(const char* name) {
  if (!s_sharedLoaded) {
    for (int32_t i = 0; i < kSharedAnglerModelCount; ++i) {
      CustomizedDeformableModel* model = new (s_sharedStorage[i]) CustomizedDeformableModel();
      String error;
      s_sharedUsable[i] = model->open(kSharedAnglerModelNames[i], &error) && model->bindResources(1, &error, 0);
      // A model that failed keeps its name so that a look-up still finds it.
      if (!s_sharedUsable[i]) model->setName(kSharedAnglerModelNames[i]);
    }
    s_sharedLoaded = true;
  }
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < kSharedAnglerModelCount; ++i) {
    if (strcmpNoCase(sharedModel(i)->getName(), name) == 0) return sharedModel(i);
  }
  return nullptr;
}

bool isSharedAnglerModelUsable(const CustomizedDeformableModel* model) {
  if (model == nullptr || !s_sharedLoaded) return false;
  for (int32_t i = 0; i < kSharedAnglerModelCount; ++i) {
    if (sharedModel(i) == model) return s_sharedUsable[i];
  }
  return false;
}

void releaseSharedAnglerModels() {
  s_sharedUsers -= 1;
  if (s_sharedUsers > 0 || !s_sharedLoaded) return;
  // No frame may draw the models while their buffers go.
  CRenderLockScope lock;
  for (int32_t i = 0; i < kSharedAnglerModelCount; ++i) {
    sharedModel(i)->~CustomizedDeformableModel();
    s_sharedUsable[i] = false;
  }
  s_sharedLoaded = false;
}

int32_t getSharedAnglerModelUsers() { return s_sharedUsers; }

bool areSharedAnglerModelsLoaded() { return s_sharedLoaded; }

// ---------------------------------------------------------------- the instance

CustomizedDeformableModelInstance::CustomizedDeformableModelInstance() {
  for (int32_t i = 0; i < kAnglerBodyLocations; ++i) {
    m_locationPart[i] = -1;
    m_materialSlot[i] = -1;
  }
  if (isAnglerFrontEnd()) {
    s_sharedUsers += 1;
    m_sharedUser = true;
  }
}

CustomizedDeformableModelInstance::~CustomizedDeformableModelInstance() {
  // Unbound before the private model goes: the base would otherwise drop a
  // model that no longer exists.
  setModel(nullptr);
  if (m_sharedUser) releaseSharedAnglerModels();
}

bool CustomizedDeformableModelInstance::reloadModel(uint32_t textureFlags, String& error, uint32_t cacheFlags) {
  if (!m_customized) {
    // A private body of an earlier customised load goes before the cache's.
    if (getModel() == &m_body) setModel(nullptr);
    m_body.release();
    return CDeformableModelInstance::reloadModel(textureFlags, error, cacheFlags);
  }
  if (isAnglerFrontEnd()) {
    CustomizedDeformableModel* model = getSharedAnglerModel(getModelName());
    if (model == nullptr || !isSharedAnglerModelUsable(model)) {
      error = String::makeFormatted("CustomizedDeformableModelInstance::reloadModel - no usable angler model '%s'",
                                    getModelName());
      return false;
    }
    setModel(model);
    return true;
  }
  if (getModel() == &m_body) setModel(nullptr);
  m_body.release();
  if (!m_body.open(getModelName(), &error)) return false;
  if (!m_body.bindResources(static_cast<int32_t>(textureFlags), &error, static_cast<int32_t>(cacheFlags))) {
    m_body.release();
    return false;
  }
  setModel(&m_body);
  return true;
}

void CustomizedDeformableModelInstance::setModel(CDeformableModel* model) {
  CDeformableModelInstance::setModel(model);
  if (model == nullptr || !m_customized) return;
  resetLocations();
}

void CustomizedDeformableModelInstance::resetLocations() {
  if (getModel() == nullptr) return;
  findMaterialSlots();
  for (int32_t p = 0; p < getPartCount(); ++p) setPartStatus(p, false);
  for (int32_t& part : m_locationPart) part = -1;
}

void CustomizedDeformableModelInstance::findMaterialSlots() {
  for (int32_t i = 0; i < kAnglerBodyLocations; ++i) {
    m_materialSlot[i] = -1;
    m_locationMaterial[i] = nullptr;
  }
  CMaterialGen3* const* materials = getMaterials();
  for (int32_t m = 0; m < getMaterialCount(); ++m) {
    if (materials[m] == nullptr) continue;
    const char* file = fileNamePart(materials[m]->name);
    for (const SMaterialPrefix& prefix : kMaterialPrefixes) {
      if (!startsWithNoCase(file, prefix.prefix)) continue;
      if (prefix.location >= 0) {
        m_materialSlot[prefix.location] = m;
        m_locationMaterial[prefix.location] = materials[m];
      }
      break;
    }
  }
}

void CustomizedDeformableModelInstance::setLocationMaterial(CMaterialGen3* material, int32_t location) {
  // Other locations have no default (the lookup names no material) and no
  // slot: nothing could change.
  if (!inside(location)) return;
  CMaterialGen3* loaded = nullptr;
  if (material == nullptr) {
    loaded = loadBodyMaterial(defaultAnglerMaterialName(location));
    if (loaded == nullptr) return;
    material = loaded;
  }
  const int32_t slot = m_materialSlot[location];
  if (slot >= 0 && m_locationMaterial[location] != material) {
    const uint8_t saved = g_textureLoadingFlag;
    g_textureLoadingFlag = 0;
    String error;
    const bool cached = material->cache(&error, nullptr);
    g_textureLoadingFlag = saved;
    if (cached) {
      setMaterial(slot, material);
      m_locationMaterial[location] = material;
    }
  }
  // The slot holds its own reference: a default loaded here keeps none.
  if (loaded != nullptr) CMaterialCache::removeReference(loaded);
}

void CustomizedDeformableModelInstance::setLocationPart(int32_t part, int32_t location) {
  if (!inside(location) || part == m_locationPart[location]) return;
  if (part >= getPartCount()) return;
  if (m_locationPart[location] >= 0) setPartStatus(m_locationPart[location], false);
  if (part >= 0) setPartStatus(part, true);
  m_locationPart[location] = part < 0 ? -1 : part;
}

CMaterialGen3* CustomizedDeformableModelInstance::getLocationMaterial(int32_t location) const {
  return inside(location) ? m_locationMaterial[location] : nullptr;
}

int32_t CustomizedDeformableModelInstance::getLocationPart(int32_t location) const {
  return inside(location) ? m_locationPart[location] : -1;
}

int32_t CustomizedDeformableModelInstance::getMaterialSlot(int32_t location) const {
  return inside(location) ? m_materialSlot[location] : -1;
}

// ---------------------------------------------------------------- appearance

bool isAppearanceOfModel(const SAnglerAppearance& appearance, const CustomizedDeformableModelInstance& instance) {
  // The character info name up to and including its '.'; a name without an
  // end inside its field, or an empty one, belongs to no model.
  const char* info = appearance.characterInfo;
  if (std::memchr(info, 0, sizeof appearance.characterInfo) == nullptr || info[0] == '\0') return false;
  const char* dot = std::strchr(info, '.');
  const int32_t prefix = static_cast<int32_t>(dot != nullptr ? dot - info + 1 : std::strlen(info));
  return strncmpNoCase(instance.getModelName(), info, prefix) == 0;
}

void applyAnglerAppearance(SAnglerAppearance& appearance, CustomizedDeformableModelInstance* instance) {
  if (instance == nullptr) return;
  const CDeformableModel* model = instance->getModel();
  if (model == nullptr) return;
  if (!isAppearanceOfModel(appearance, *instance)) return;
  if (appearance.partCount <= 0) return;

  const int32_t entries = appearance.partCount < kAppearanceParts ? appearance.partCount : kAppearanceParts;
  for (int32_t e = 0; e < entries; ++e) {
    SVariantEntry& entry = appearance.parts[e];
    if (entry.slot == -1) continue;
    if (!endsInside(entry.modelName) || !endsInside(entry.textureName)) continue;
    if (entry.textureName[0] != '\0' && !isContentRelativeName(entry.textureName)) continue;

    // 1. The part: the cached handle while it still names that part.
    const bool handleGood = entry.handle >= 0 && entry.handle < model->getPartCount() &&
                            strcmpNoCase(model->getPart(entry.handle).name, entry.modelName) == 0;
    if (!handleGood) entry.handle = model->findPart(entry.modelName, nullptr);

    // 2. The material: reloaded when the entry's name changed.
    auto* material = static_cast<CMaterialGen3*>(entry.material);
    if (material != nullptr && strcmpNoCase(material->name, entry.textureName) != 0) {
      CMaterialCache::removeReference(material);
      entry.material = nullptr;
    }
    if (entry.material == nullptr && entry.textureName[0] != '\0') entry.material = loadBodyMaterial(entry.textureName);

    // 3. and 4. Both slots; no material gives the location its default.
    instance->setLocationMaterial(static_cast<CMaterialGen3*>(entry.material), entry.slot);
    instance->setLocationPart(entry.handle, entry.slot);
  }
}

void ensureAnglerAppearance() {
  PlayerProfile& profile = currentProfile();
  if (profile.appearanceValid == 0) profile.appearance.setDefault();
}

bool dressAnglerFromProfile(CustomizedDeformableModelInstance& instance) {
  if (!instance.isCustomized() || instance.getModel() == nullptr) return false;
  ensureAnglerAppearance();
  SAnglerAppearance& appearance = currentProfile().appearance;
  if (!isAppearanceOfModel(appearance, instance) || appearance.partCount <= 0) return false;
  instance.resetLocations();
  applyAnglerAppearance(appearance, &instance);
  return true;
}

void copyAnglerAppearanceEntry(SVariantEntry& to, const SVariantEntry& from) {
  if (&to == &from) return;
  if (from.material != nullptr) CMaterialCache::addReference(static_cast<CMaterialGen3*>(from.material));
  if (to.material != nullptr) CMaterialCache::removeReference(static_cast<CMaterialGen3*>(to.material));
  std::memcpy(to.modelName, from.modelName, sizeof to.modelName);
  std::memcpy(to.textureName, from.textureName, sizeof to.textureName);
  to.slot = from.slot;
  to.handle = from.handle;
  to.material = from.material;
}
