#include "scene/model_sky_resources.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "render/mesh.h"
#include "scene/model.h"
#include "scene/model_cache.h"

void* CModelSkyResources::findModel(const char* name) {
  String error;
  CStrList warnings;
  CModel* model = CModelCache::findModel(name, &error, &warnings);
  // The layer draws with its own material, so a palette that fails to
  // cache does not keep the model from the sky.
  if (model != nullptr) model->cacheMaterials(&error, &warnings, 1);
  return model;
}

void CModelSkyResources::releaseModel(void* model) { CModelCache::removeReference(static_cast<CModel*>(model)); }

void CModelSkyResources::drawFirstMesh(void* model) {
  CModel* m = static_cast<CModel*>(model);
  if (m == nullptr || m->getPartCount() < 1 || m->parts[0].mesh == nullptr) return;
  m->parts[0].mesh->render();
}

void installModelSkyResources() {
  static CModelSkyResources resources;
  setDefaultSkyResources(&resources);
}
