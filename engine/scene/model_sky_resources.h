#pragma once

// The sky layers' resources with models: materials from the material cache
// (as the world library's defaults) and models from the model cache, each
// held with one reference and drawn by its first mesh in immediate mode.
// Installed once at start-up as the sky layers' defaults. Main thread only.

#include "world/sky_components.h"

class CModelSkyResources : public CMaterialSkyResources {
 public:
  /// CModelCache::findModel, then the model's palette materials cached (a
  /// model delivered by a package has them not yet); null when the model
  /// cannot be had.
  void* findModel(const char* name) override;
  void releaseModel(void* model) override;
  /// The first render part's mesh under the current matrix and states;
  /// nothing for a model without render parts.
  void drawFirstMesh(void* model) override;
};

/// Installs one CModelSkyResources as the sky layers' default resources.
void installModelSkyResources();
