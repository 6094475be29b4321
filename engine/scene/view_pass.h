#pragma once

// SViewPass: one render pass of a view (a camera with its own target: the
// main camera, a shadow-map face, a mirror, a gizmo texture, the depth copy,
// the water passes). Thirty-two of them live in the display list; the views
// create, order and fill them while they build and draw a frame. The display
// list itself only clears them (init) at every reset.
//
// Main thread only.

#include <cstdint>

#include "world/cull_slab_list.h"
#include "world/portal_view.h"

class CBaseView;
class CMirrorGizmo;
struct SDisplayListEntry;
struct SDisplayListLight;

/// Entries a pass can draw.
constexpr int32_t kViewPassItems = 2048;

/// A pass's entry with its sort key.
struct SViewPassItem {
  SDisplayListEntry* entry;
  float key;
};

struct SViewPass {
  SPortalView camera;     ///< the pass camera and its visible rooms
  SCullSlabList volume;   ///< the pass's view volume
  uint32_t kind;          ///< 1 main, 2 shadow map, 3 mirror, 4 gizmo, 6 depth copy, 7/8 water
  CBaseView* owner;       ///< the view that made the pass
  SDisplayListLight* light;  ///< the light record of a shadow-map pass
  CMirrorGizmo* mirror;   ///< the mirror of a mirror pass
  void* renderTarget;     ///< the gizmo of a gizmo pass
  int32_t cubeFace;       ///< 0-5 for a cube-map face, -1 otherwise
  int32_t itemCount;
  SViewPassItem sortedItems[kViewPassItems];  ///< drawing order
  SDisplayListEntry* items[kViewPassItems];   ///< display-list order
  uint8_t cameraInOutdoorRoom;

  /// Clears kind, owner, light, mirror, renderTarget, itemCount and
  /// cameraInOutdoorRoom; cubeFace -1.
  void init();
};
