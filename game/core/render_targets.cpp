#include "core/render_targets.h"

#include "core/settings.h"
#include "level_actors/rtt_gizmo.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "sys/win32/window_system.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "view/post_process.h"
#include "view/set_draw.h"
#include "world/portal_set.h"

namespace {

/// The sun's and the moon's maps (slots 0 and 1) are 2048 texels wide when
/// the loaded set is lit by its moon outdoors: a moon colour that is not
/// black, the moon not reserved for the other pass types, and an outdoor
/// room for it to shine into. Otherwise 1024, like slot 2.
bool setWantsLargeMoonMaps() {
  const CPortalSet& set = *gPortalSet;
  if (set.roomCount <= 0 || set.moonLightFlag != 0) return false;
  if (!(CPortalSetDrawing::moonColourSum() > 0.0f)) return false;
  for (int32_t i = 0; i < set.roomCount; ++i) {
    const CRoom* room = set.getRoom(i);
    if (room != nullptr && room->outdoor != 0) return true;
  }
  return false;
}

}  // namespace

void setupGameRenderTargets(int32_t screenWidth, int32_t screenHeight) {
  SRenderTargetConfig config = {};
  config.renderTextureCount = kGameRenderTextures;
  for (int32_t i = 0; i < 3; ++i) {
    config.renderTextureSize[i][0] = 256;
    config.renderTextureSize[i][1] = 256;
    config.renderTextureFormat[i] = 0;
  }
  // The fish finder's sonar picture.
  config.renderTextureSize[kGameSonarRenderTexture][0] = 800;
  config.renderTextureSize[kGameSonarRenderTexture][1] = 600;
  config.renderTextureSize[kGameDepthRenderTexture][0] = screenWidth;
  config.renderTextureSize[kGameDepthRenderTexture][1] = screenHeight;
  config.renderTextureFormat[kGameDepthRenderTexture] = 1;  // A16B16G16R16F
  config.renderTextureSize[kGameScreenCopyTexture][0] = screenWidth;
  config.renderTextureSize[kGameScreenCopyTexture][1] = screenHeight;
  config.renderTextureFormat[kGameScreenCopyTexture] = 0;
  config.shadowMapCount = 8;
  const int32_t moonSide = setWantsLargeMoonMaps() ? 2048 : 1024;
  // Reduced maps are a quarter of the side: a sixteenth of the texels.
  const int32_t divisor = shadowMapsReduced() ? kReducedShadowMapDivisor : 1;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t side = (i < 2 ? moonSide : (i < 3 ? 1024 : 128)) / divisor;
    config.shadowMapSize[i][0] = side;
    config.shadowMapSize[i][1] = side;
  }
  config.shadowCubeMapCount = 4;
  const int32_t cubeEdges[4] = {1024, 512, 512, 512};
  for (int32_t i = 0; i < 4; ++i) config.shadowCubeMapEdge[i] = cubeEdges[i] / divisor;
  config.volumeTextureCount = 1;
  config.volumeTextureSize[0][0] = config.volumeTextureSize[0][1] = config.volumeTextureSize[0][2] = 32;
  renderTargetConfig = config;

  g_viewSwitches.depthRenderTexture = kGameDepthRenderTexture;
  g_viewSwitches.quantizeBeforeOverlays = !postProcessCopiesLeftOut();
  g_viewSwitches.leaveOutDepthCopy = softwareRasteriserInUse();
  g_viewSwitches.skyAfterWorld = softwareRasteriserInUse();
  g_viewSwitches.unblendedWater = softwareRasteriserInUse();
  g_viewSwitches.plainWaterShader = plainWaterShader();
  g_viewSwitches.screenCopyTexture = kGameScreenCopyTexture;
  CPostProcessFx::reserveRenderTextures();
  CMirrorGizmo::reserveRenderTextures();
  CBaseView::reserveRenderTextures(waterDetailReduced() ? 2 : 1);
  CRTTGizmoManager::reserveRenderTargets();
  // The game view's refraction pass draws into an 800 x 600 target the
  // post-processing holds.
  if (gPostProcessFx != nullptr) {
    SRenderTargetConfig& table = renderTargetConfig;
    const int32_t index = table.renderTextureCount;
    if (index >= 0 && index < kMaxRenderTextures) {
      table.renderTextureSize[index][0] = kWaterTextureWidth;
      table.renderTextureSize[index][1] = kWaterTextureHeight;
      table.renderTextureFormat[index] = 0;
      table.renderTextureCount = index + 1;
      gPostProcessFx->refractionTexture = index;
    } else {
      gPostProcessFx->refractionTexture = -1;
    }
  }
}

void onGameMasterBuffersCreated() {
  setupGameRenderTargets(::screenWidth, ::screenHeight);
  // New master buffers (a new window size) need targets of the new size;
  // before the device exists the device objects make them.
  CMini3D::allocRenderTargets();
}
