#pragma once

// What the light gathering and the shadow-map passes of the views share with
// their tests and the pass drawing.
//
// A display-list light record's shadowSlot holds kNoShadowSlot until
// addShadowPasses gives it a 2D shadow map or a cube shadow map (a 2D light
// takes its slot in the renderer's shadow-map table, a cube-shadowed light
// its slot in the cube shadow-map table).
//
// Main thread only.

#include <cstdint>

/// The shadowSlot of a light record without a shadow map.
constexpr uint32_t kNoShadowSlot = 0xFFFFFFFFu;
/// Shadow-casting lights considered in one frame: the list's 128 records and
/// the two directional ones.
constexpr int32_t kShadowCandidates = 130;
/// The faces of a cube shadow map, one pass each.
constexpr int32_t kCubeFaces = 6;
/// Render texture and size the shadow-map thumbnails are drawn through.
constexpr int32_t kThumbnailRenderTexture = 1;
constexpr int32_t kThumbnailTileSize = 128;
constexpr int32_t kThumbnailsPerRow = 4;

/// Set while the views draw the shadow-map thumbnails: the shadow-map passes
/// then draw into the thumbnail render texture instead of the light's map.
extern uint8_t g_drawingShadowThumbnails;
