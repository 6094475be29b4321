/*
 * Runs the life cycle of a model instance and answers questions about its parts. A name is set
 * first, then cache swaps the counted model reference and rebuilds the per-part arrays; getModel
 * is fatal until a model is held. Changing the visibility or the frame only raises dirty flags.
 * The transforms and the box are worked out when next asked for, the transforms first because the
 * box is built from them.
 */
#include "scene/model_instance.h"

#include <cstring>
#include <new>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "render/material.h"
#include "scene/model.h"
#include "scene/model_cache.h"

// A null material, or one that asGen3 does not recognise, counts as opaque and so depends on
// drawOpaque alone.
bool passesModelFilter(const CMaterialBase* material, const SModelRenderFlags& flags) {
  const CMaterialGen3* gen3 = material != nullptr ? const_cast<CMaterialBase*>(material)->asGen3() : nullptr;
  const bool translucent = gen3 != nullptr && gen3->blendMode > 1;
  return translucent ? flags.drawTranslucent != 0 : flags.drawOpaque != 0;
}

CModelInstance::CModelInstance() = default;

CModelInstance::~CModelInstance() { releaseModel(); }

void CModelInstance::setModelName(const char* newName) {
  std::memset(modelName, 0, sizeof modelName);
  std::strncpy(modelName, newName, sizeof modelName - 1);
  dropModel();
}

bool CModelInstance::setModelName(const char* newName, String& error) {
  (void)error;
  setModelName(newName);
  return true;
}

bool CModelInstance::cache(String* error, CStrList* warnings, int32_t flag) {
  if (modelName[0] == '\0') {
    error->sprintf("No model name specified");
    return false;
  }
  CModel* found = CModelCache::findModel(modelName, error, warnings);
  if (found == nullptr) {
    return false;
  }
  // findModel has handed over one reference, kept until this function is done with found; the one
  // added here belongs to m_model. Taking it before the old model's is given back matters when the
  // same model is cached again. After success the instance holds exactly one.
  CModelCache::addReference(found);
  CModelCache::removeReference(m_model);
  m_model = found;
  freeArrays();
  const int32_t total = found->getTotalPartCount();
  partVisible = new (std::nothrow) uint8_t[total > 0 ? total : 1];
  if (partVisible == nullptr) {
    CModelCache::removeReference(found);
    return false;
  }
  if (found->frameCount > 1) {
    partMatrices = new (std::nothrow) CXform[total > 0 ? total : 1];
    if (partMatrices == nullptr) {
      CModelCache::removeReference(found);
      return false;
    }
  }
  // Goes through getModel, so m_model has to be set before this point.
  showAllParts();
  matricesDirty = 1;
  CModelCache::removeReference(found);
  return found->cacheMaterials(error, warnings, flag);
}

void CModelInstance::releaseModel() {
  freeArrays();
  dropModel();
}

void CModelInstance::dropModel() {
  CModelCache::removeReference(m_model);
  m_model = nullptr;
}

void CModelInstance::freeArrays() {
  delete[] partVisible;
  partVisible = nullptr;
  delete[] partMatrices;
  partMatrices = nullptr;
}

CModel* CModelInstance::getModel() const {
  if (m_model == nullptr) {
    FATAL_ERROR("Tried to do something with model %s, but modelPtr not set.  (CModelInstance::cache not called.)",
                modelName);
  }
  return m_model;
}

int32_t CModelInstance::getMemorySize() const {
  int32_t bytes = static_cast<int32_t>(sizeof(CModelInstance));
  if (m_model != nullptr) {
    const int32_t total = m_model->getTotalPartCount();
    bytes += total;
    // For 5 parts this adds 5 visibility bytes, and 64 * 5 = 320 more when the model has several
    // frames.
    if (m_model->frameCount >= 2) {
      bytes += 64 * total;
    }
  }
  return bytes;
}

void CModelInstance::showAllParts() {
  CModel* model = getModel();
  if (partVisible != nullptr) {
    std::memset(partVisible, 1, static_cast<size_t>(model->getTotalPartCount()));
  }
  boundsDirty = 1;
}

void CModelInstance::checkPartIndex(int32_t part) const {
  CModel* model = getModel();
  if (part < 0 || part >= model->getTotalPartCount()) {
    FATAL_ERROR("Invalid part index %d.\nModel %s only has %d parts.", part, modelName,
                model->getPartCount());
  }
}

uint8_t CModelInstance::isPartVisible(int32_t part) const {
  checkPartIndex(part);
  return partVisible != nullptr ? partVisible[part] : 1;
}

void CModelInstance::setPartVisible(int32_t part, uint8_t visible) {
  // Tested before the index, so an instance without its arrays is fatal even for a negative part.
  // With them, a negative index such as findPart's -1 is ignored.
  if (partVisible == nullptr) {
    FATAL_ERROR("Part status list for model %s not yet allocated.", modelName);
  }
  if (part < 0) {
    return;
  }
  checkPartIndex(part);
  partVisible[part] = visible;
  boundsDirty = 1;
}

int32_t CModelInstance::setPartsVisibleByName(const char* pattern, uint8_t visible) {
  CModel* model = getModel();
  const int32_t total = model->getTotalPartCount();
  int32_t matched = 0;
  for (int32_t i = 0; i < total; ++i) {
    if (simplePatternMatch(pattern, model->getPartName(i), false)) {
      setPartVisible(i, visible);
      ++matched;
    }
  }
  return matched;
}

int32_t CModelInstance::findPart(const char* partName) const {
  CModel* model = getModel();
  for (int32_t i = 0; i < model->getPartCount(); ++i) {
    if (strcmpNoCase(model->getPartName(i), partName) == 0) {
      return i;
    }
  }
  return -1;
}

int32_t CModelInstance::findTagPart(const char* partName) const {
  return getModel()->findTagPart(partName);
}

bool CModelInstance::getPartMatrix(int32_t part, CXform& out) {
  if (part == -1) {
    return false;
  }
  CModel* model = getModel();
  if (partMatrices != nullptr) {
    // Clean matrices are copied from the array. While they are dirty only the asked part is
    // sampled from the model, and the flag stays set because the array is still stale.
    if (matricesDirty == 0) {
      checkPartIndex(part);
      out = partMatrices[part];
    } else {
      model->computePartToWorld(out, part, frame);
    }
  } else {
    model->getPartToWorldMatrix(out, part, 0);
  }
  return true;
}

bool CModelInstance::getTagPartMatrix(const char* tagName, CXform& out) {
  const int32_t part = findTagPart(tagName);
  if (part < 0) {
    return false;
  }
  return getPartMatrix(part, out);
}

const CXform* CModelInstance::getPartMatrixPtr(int32_t part) {
  // Built once and shared by every caller, so the returned pointer stays valid without belonging
  // to an instance.
  static CXform identity = [] {
    CXform x;
    x.setIdentity();
    return x;
  }();
  if (partMatrices == nullptr || part < 0 || part >= getModel()->getTotalPartCount()) {
    return &identity;
  }
  updatePartMatrices();
  return &partMatrices[part];
}

void CModelInstance::updatePartMatrices() {
  if (partMatrices != nullptr && matricesDirty != 0) {
    getModel()->computeAllPartToWorld(frame, partMatrices);
  }
  // Cleared even when there is no array to fill: a single-frame model has nothing to recompute.
  matricesDirty = 0;
}

const CBoundingBox& CModelInstance::getBounds() {
  if (boundsDirty != 0) {
    // The matrices must match the current frame before the part boxes are united through them.
    updatePartMatrices();
    getModel()->unionPartBounds(bounds, partMatrices, partVisible);
    boundsDirty = 0;
  }
  return bounds;
}

void CModelInstance::setFrame(float time) {
  frame = time;
  matricesDirty = 1;
  boundsDirty = 1;
}
