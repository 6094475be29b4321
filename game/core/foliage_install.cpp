#include "core/foliage_install.h"

#include <memory>

#include "base/math/matrix4.h"
#include "core/game.h"
#include "core/settings.h"
#include "foliage/foliage_layer.h"
#include "foliage/foliage_manager.h"
#include "render/device_textures.h"
#include "scene/display_list.h"
#include "sys/win32/window_system.h"
#include "view/base_view.h"
#include "view/view_lights.h"
#include "world/portal_set.h"

namespace {

std::unique_ptr<CForestGrassLayer> g_layer;
std::unique_ptr<CGrassKitSlot> g_grass;

// The sun's two directional records (the frame's shadow maps and their
// world-to-shadow-clip transforms) as the forest's shadow record; false
// when the sun has no map this frame.
bool sunShadowRecord(const void* sunRecord, SForestShadowRecord& record) {
  const auto* lights = static_cast<const SDisplayListLight*>(sunRecord);
  if (lights[0].shadowSlot == kNoShadowSlot) return false;
  const SDisplayListLight& detail = lights[1].shadowSlot != kNoShadowSlot ? lights[1] : lights[0];
  record.shadowTarget = static_cast<int32_t>(lights[0].shadowSlot);
  record.detailShadowTarget = static_cast<int32_t>(detail.shadowSlot);
  for (int32_t i = 0; i < 16; ++i) {
    record.trapezoid[i] = kIdentityMatrix4[i];
    record.detailTrapezoid[i] = kIdentityMatrix4[i];
    record.worldToLight[i] = lights[0].info.shadowTransform[i];
    record.lightProjection[i] = kIdentityMatrix4[i];
  }
  // Each map's transform already leads from the world to its own clip space.
  record.detailDistanceRamp[0] = 0.0f;
  record.detailDistanceRamp[1] = 1.0f;
  return true;
}
std::unique_ptr<CFoliageManager> g_manager;

}  // namespace

void installGameFoliage() {
  if (g_manager) return;
  g_layer = std::make_unique<CForestGrassLayer>();
  g_grass = std::make_unique<CGrassKitSlot>();
  g_grass->bladesShortened = [] { return grassBladesShortened(); };
  g_layer->grass = g_grass.get();
  g_layer->shadowRecordSource = sunShadowRecord;
  g_layer->treesReceiveShadows = [] { return !treeShadowsLeftOut(); };
  // Trees that miss a shadow map are work left out as unseen on a software
  // renderer, where each of their draws costs the processor; a graphics
  // card's maps take every tree of their caster volume.
  g_layer->castersCulledToMap = [] { return g_viewSwitches.skipUnseenWork && softwareRasteriserInUse(); };
  g_layer->shadowTargetTexture = [](int32_t target, int32_t* width) -> IRenderBaseTexture* {
    if (target < 0 || target >= kMaxRenderTargetsPerKind) return nullptr;
    if (width != nullptr) *width = renderTargetConfig.shadowMapSize[target][0];
    return APIDLLgetShadowMapTexture(target);
  };
  g_layer->lightingSource = [](SForestLighting& lighting) {
    // The set keeps its colours from 0 to 1; the forest takes its light
    // colour from 0 to 255 and its outdoor ambient from 0 to 1.
    gPortalSet->getAmbientColor(lighting.ambientColor[0], lighting.ambientColor[1], lighting.ambientColor[2]);
    for (int32_t i = 0; i < 3; ++i) {
      lighting.ambientColor[i] *= 255.0f;
      lighting.outdoorAmbient[i] = gPortalSet->outdoorAmbientColor[i];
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
  g_grass.reset();
}

CForestGrassLayer* gameFoliageLayer() { return g_layer.get(); }
