/*
 * Loads character infos, each a named set of model variants, from single files or package chunks,
 * and keeps them in one global table that owns them. A request by name first searches the table
 * and reads the file only on a miss; a package chunk fills the same table in advance. Callers then
 * pick a variant by name or at random and apply it to a model instance. The pointers handed out
 * point into the table's infos and last until the table is cleared or the info is loaded anew.
 */
#include "characters/character_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/skeleton.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "characters/character_variant.h"
#include "characters/cib_read.h"
#include "gamebase/game_services.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_cache.h"

namespace {

// Smallest stored variant record: version, six counts, two empty names, the
// word, four empty texts and four block words.
constexpr int64_t kMinVariantBytes = 4 + 24 + 2 + 4 + 4 + 16;

// Entries 0 to s_infoCount - 1 are set and owned by the table; the rest are null.
CCharacterInfo* s_infos[kMaxCharacterInfos] = {};
int32_t s_infoCount = 0;

// Never returns null: running out of memory ends the program.
CCharacterInfo* newInfo() {
  CCharacterInfo* info = new (std::nothrow) CCharacterInfo;
  if (info == nullptr) {
    FATAL_ERROR("Character info manager - out of memory");
    std::abort();
  }
  return info;
}

}  // namespace

// ------------------------------------------------------------------- info

CCharacterInfo::~CCharacterInfo() { release(); }

// Leaves an info without variants or animations but keeps its name. Pointers from getVariant and
// findVariant dangle afterwards.
void CCharacterInfo::release() {
  delete[] m_variants;
  m_variants = nullptr;
  m_variantCount = 0;
  delete[] m_animations;
  m_animations = nullptr;
  m_animationCount = 0;
}

// Reads just the two leading version words. Both must match exactly; older data isn't converted.
bool CCharacterInfo::loadBinary(CInStream* stream, String& error) {
  SCibReader r(stream, &error, kCibUnknownSize);
  uint32_t version = 0, variantVersion = 0;
  if (!r.u32(version, "version")) return false;
  if (version != uint32_t(kCharacterInfoVersion)) {
    error.sprintf("CCharacterInfo::loadBinary - Bad version %d should be %d", int32_t(version),
                  kCharacterInfoVersion);
    return false;
  }
  if (!r.u32(variantVersion, "variant version")) return false;
  if (variantVersion != uint32_t(kCharacterVariantVersion)) {
    error.sprintf("CCharacterInfo::loadBinary - Bad variant version %d should be %d", int32_t(variantVersion),
                  kCharacterVariantVersion);
    return false;
  }
  return true;
}

// The old contents go first, so a failed load leaves the info without variants rather than with
// its former ones. A negative byteLimit means the size is unknown.
bool CCharacterInfo::loadStream(CInStream* stream, String& error, int64_t byteLimit) {
  release();
  // Where the data ends, as a stream position; -1 when not known.
  const int32_t start = stream->tell();
  // With start 100 and a limit of 400 the data ends at 500; at position 460 bytesLeft gives 40,
  // and past 500 it gives 0.
  const int64_t end = byteLimit >= 0 && start >= 0 ? start + byteLimit : -1;
  auto bytesLeft = [&]() -> int64_t {
    const int32_t at = stream->tell();
    if (end < 0 || at < 0) return kCibUnknownSize;
    return end > at ? end - at : 0;
  };
  if (!loadBinary(stream, error)) return false;
  if (!trySkipAssetDependencyList(stream)) {
    error = "Short file reading the asset build dependency list";
    return false;
  }
  // Created only after the dependency list is skipped, so that its limit counts what is left from
  // here.
  SCibReader r(stream, &error, bytesLeft());
  char name[kCharacterInfoNameSize];
  uint32_t count = 0;
  r.text(name, kCharacterInfoNameSize, "name");
  // kMinVariantBytes adds up to 54, so 540 remaining bytes hold at most 10 variants. The count has
  // to pass here before it sizes the allocation below.
  if (!r.count(count, kMinVariantBytes, "variant count")) return false;
  std::memcpy(m_name, name, sizeof m_name);
  if (count > 0) {
    m_variants = new (std::nothrow) CCharacterInfoVariant[count];
    if (m_variants == nullptr) {
      FATAL_ERROR("CCharacterInfo::allocMemory - Out of memory");
      std::abort();
    }
    m_variantCount = int32_t(count);
  }
  for (int32_t i = 0; i < m_variantCount; ++i) {
    if (!m_variants[i].loadBinary(stream, error, bytesLeft())) {
      // Copied first, because sprintf writes into the very string that holds the reason.
      String reason = error;
      error.sprintf("Variant %d: %s", i, reason.c_str());
      // Drops the variants already read too: an info has all its variants or none.
      release();
      return false;
    }
  }
  return true;
}

// Swaps the extension, so "Hero.cit" opens "Hero.cib" in the character info folder.
bool CCharacterInfo::loadFile(const char* name, String& error) {
  char fileName[kMaxPath];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  replaceExtension(fileName, ".cib");
  SFileInfo info;
  std::memset(&info, 0, sizeof info);
  CInStreamFile file;
  if (!makePath(info.name, kCharacterInfoFolder, fileName) || !getFileInfo(&info) || !file.openInfo(info, true)) {
    error.sprintf("Can't open %s", fileName);
    return false;
  }
  // The limit is compared with positions in the stream, so a compressed file needs its unpacked
  // size.
  const bool loaded = loadStream(&file, error, info.compression != 0 ? info.uncompressedSize : info.size);
  file.close();
  return loaded;
}

// Turns animation names into indices of the first variant's skeleton; the other variants' models
// aren't consulted. The old list is dropped before anything can fail, and a count of 0 or less
// just leaves it empty, provided the info has a variant.
bool CCharacterInfo::setAnimationList(const char* const* names, int32_t count, String& error) {
  delete[] m_animations;
  m_animations = nullptr;
  m_animationCount = 0;
  if (m_variantCount <= 0) {
    error = "No variations present";
    return false;
  }
  if (count <= 0) return true;
  const char* modelName = m_variants[0].getModelName();
  if (!isContentRelativeName(modelName)) {
    error.sprintf("Refused model name '%s': not a relative content name", modelName);
    return false;
  }
  int16_t* indices = new (std::nothrow) int16_t[count];
  if (indices == nullptr) {
    FATAL_ERROR("Out of memory");
    std::abort();
  }
  CDeformableModel* model = CDeformableModelCache::getModel(modelName, 1, &error, 0);
  // A model without a skeleton was still obtained from the cache, so its reference must be given
  // back on this path too.
  if (model == nullptr || model->getSkeleton() == nullptr) {
    if (model != nullptr) {
      error.sprintf("Model %s has no skeleton", modelName);
      CDeformableModelCache::removeReference(model, true);
    }
    delete[] indices;
    return false;
  }
  const CSkeleton* skeleton = model->getSkeleton();
  // A null name keeps its place as -1, so positions in the list match those in names.
  for (int32_t i = 0; i < count; ++i)
    indices[i] = int16_t(names[i] != nullptr ? skeleton->findAnimation(names[i]) : -1);
  m_animations = indices;
  m_animationCount = count;
  // The list holds plain numbers, so the model needn't stay referenced.
  CDeformableModelCache::removeReference(model, true);
  return true;
}

int32_t CCharacterInfo::getAnimationIndex(int32_t position) const {
  if (position < 0 || position >= m_animationCount) return -1;
  return m_animations[position];
}

// A negative index picks at random: with three variants iRand is asked for 0 to 2. An index past
// the end or an info without variants gives null.
CCharacterInfoVariant* CCharacterInfo::getVariant(int32_t index) const {
  if (index < 0) {
    if (m_variantCount <= 0) return nullptr;
    index = iRand(0, m_variantCount - 1);
  }
  return index < m_variantCount ? &m_variants[index] : nullptr;
}

CCharacterInfoVariant* CCharacterInfo::findVariant(const char* name) const {
  if (name == nullptr) return nullptr;
  // "random" is reserved in any letter case, so a variant of that name can't be looked up by it.
  if (strcmpNoCase(name, "random") == 0) return getVariant(-1);
  for (int32_t i = 0; i < m_variantCount; ++i)
    if (strcmpNoCase(m_variants[i].getName(), name) == 0) return &m_variants[i];
  return nullptr;
}

// With a null variant or instance it returns false and leaves error as it was.
bool applyCharacterVariant(const CCharacterInfoVariant* variant, CDeformableModelInstance* instance, String& error,
                           CStrList* warnings) {
  if (variant == nullptr || instance == nullptr) return false;
  return variant->applyTo(instance, error, warnings);
}

CCharacterInfoVariant* chooseCharacterVariant(const CCharacterInfo& info, const char* variantName, const char* fileName,
                                              String& error) {
  // Null, empty and "Random" all mean a random choice, so variantName is never null where the
  // message below prints it. A random choice fails only when the info has no variants.
  const bool random = variantName == nullptr || variantName[0] == '\0' || strcmpNoCase(variantName, "Random") == 0;
  CCharacterInfoVariant* variant = random ? info.getVariant(-1) : info.findVariant(variantName);
  if (variant != nullptr) return variant;
  if (random) {
    error = String::makeFormatted("Error finding valid variant in cit file '%s'", fileName);
  } else {
    error = String::makeFormatted("Error finding variant '%s' in cit file '%s'", variantName, fileName);
  }
  return nullptr;
}

// ---------------------------------------------------------------- manager

CCharacterInfo* CCharacterInfoManager::find(const char* name) {
  for (int32_t i = 0; i < s_infoCount; ++i)
    if (strcmpNoCase(s_infos[i]->getName(), name) == 0) return s_infos[i];
  return nullptr;
}

int32_t CCharacterInfoManager::getCount() { return s_infoCount; }

// Infos are shared: a call with animation names replaces the list for everyone holding that info,
// while a count of 0 keeps the present one. A full table refuses only names it doesn't hold yet.
CCharacterInfo* CCharacterInfoManager::getCharacterInfo(const char* name, const char* const* animationNames,
                                                        int32_t animationCount, String& error) {
  if (name == nullptr || !isContentRelativeName(name)) {
    error.sprintf("Refused character info name '%s': not a relative content name", name != nullptr ? name : "");
    return nullptr;
  }
  CCharacterInfo* info = find(name);
  if (info == nullptr) {
    if (s_infoCount >= kMaxCharacterInfos) {
      error.sprintf("Character info manager is full.  (Size is %d)", kMaxCharacterInfos);
      return nullptr;
    }
    info = newInfo();
    if (!info->loadFile(name, error)) {
      // Not in the table yet, so nothing else would free it.
      delete info;
      return nullptr;
    }
    s_infos[s_infoCount++] = info;
  }
  // A failed list leaves the info registered: it stays owned by the table.
  if (animationCount >= 1 && !info->setAnimationList(animationNames, animationCount, error)) return nullptr;
  return info;
}

// An info already in the table wins, and the chunk's stream is then left unread. Unlike
// getCharacterInfo, a full table or a bad chunk ends the program here.
void CCharacterInfoManager::handlePackageChunk(uint32_t tag, const char* name, CInStream* stream) {
  (void)tag;
  if (find(name) != nullptr) return;
  if (s_infoCount >= kMaxCharacterInfos) {
    FATAL_ERROR("Character info manager is full.  (Size is %d)", kMaxCharacterInfos);
    std::abort();
  }
  CCharacterInfo* info = newInfo();
  String error;
  if (!info->loadStream(stream, error)) {
    FATAL_ERROR("Character info manager - can't load %s: %s", name, error.c_str());
    std::abort();
  }
  s_infos[s_infoCount++] = info;
}

void CCharacterInfoManager::registerPackageHandler() { setGamePackageHandler("_cib", &handlePackageChunk); }

// Frees every info, so pointers to infos and their variants must not be used afterwards. The table
// can be filled again from the start.
void CCharacterInfoManager::clear() {
  for (int32_t i = 0; i < s_infoCount; ++i) {
    delete s_infos[i];
    s_infos[i] = nullptr;
  }
  s_infoCount = 0;
}
