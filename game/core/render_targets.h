#pragma once

// The game's render targets: the render textures, shadow maps, shadow cube
// maps and the volume texture the frame draws into, filled into the
// renderer's configuration when the master buffers exist (before the device
// objects are made), then the reservations of the views.

#include <cstdint>

/// Render textures the game defines before the reservations.
constexpr int32_t kGameRenderTextures = 5;
/// The fish finder's sonar picture, 800 x 600.
constexpr int32_t kGameSonarRenderTexture = 1;
/// The depth copy's target: the screen-sized float texture.
constexpr int32_t kGameDepthRenderTexture = 3;
/// The back buffer's copy for refraction and mirrors, screen sized.
constexpr int32_t kGameScreenCopyTexture = 4;

/// Fills renderTargetConfig for a screen of width x height and reserves the
/// views' textures; the views learn the depth and screen-copy indices.
/// Shadow maps 0 and 1 (the sun's and the moon's) are 2048 wide while the
/// loaded set is moonlit outdoors, else 1024; every shadow map and shadow
/// cube map is a quarter of its side while they are reduced.
void setupGameRenderTargets(int32_t screenWidth, int32_t screenHeight);
/// The reduced shadow maps (shadowMapsReduced) divide each side by this.
constexpr int32_t kReducedShadowMapDivisor = 4;

/// The master-buffers-created callback: setupGameRenderTargets at the
/// current screen size, then the targets made at that size.
void onGameMasterBuffersCreated();
