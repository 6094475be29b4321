#include "core/foliage_install.h"

#include <memory>

#include "core/game.h"
#include "foliage/foliage_layer.h"
#include "foliage/foliage_manager.h"
#include "world/portal_set.h"

namespace {

std::unique_ptr<CForestGrassLayer> g_layer;
std::unique_ptr<CFoliageManager> g_manager;

}  // namespace

void installGameFoliage() {
  if (g_manager) return;
  g_layer = std::make_unique<CForestGrassLayer>();
  g_layer->lightingSource = [](SForestLighting& lighting) {
    for (int32_t i = 0; i < 3; ++i) {
      lighting.ambientColor[i] = gPortalSet->ambientColor[i];
      lighting.outdoorAmbient[i] = gPortalSet->outdoorAmbientColor[i] / 255.0f;
    }
    // The set's sun direction is the way its light travels.
    lighting.sunDirection[0] = gPortalSet->moonDirection.x;
    lighting.sunDirection[1] = gPortalSet->moonDirection.y;
    lighting.sunDirection[2] = gPortalSet->moonDirection.z;
  };
  g_manager = std::make_unique<CFoliageManager>(g_layer.get());
  g_manager->setBounds = [](float* minimum, float* maximum) {
    minimum[0] = gPortalSet->bounds.min.x;
    minimum[1] = gPortalSet->bounds.min.y;
    minimum[2] = gPortalSet->bounds.min.z;
    maximum[0] = gPortalSet->bounds.max.x;
    maximum[1] = gPortalSet->bounds.max.y;
    maximum[2] = gPortalSet->bounds.max.z;
  };
  g_manager->playTime = [] { return gGameClock; };
  installFoliageManager(g_manager.get());
}

void releaseGameFoliage() {
  if (!g_manager) return;
  g_manager->unloadFoliage();
  installFoliageManager(nullptr);
  g_manager.reset();
  g_layer.reset();
}

CForestGrassLayer* gameFoliageLayer() { return g_layer.get(); }
