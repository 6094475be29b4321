// render_stats.h - the drawing counters shared by the renderer's frame
// record, the views and the actors.

#pragma once

#include <cstdint>

/// One frame's drawing counts; the renderer's flip, the views and the actors
/// clear their own.
struct SRenderStats {
  uint32_t faces = 0;
  uint32_t vertices = 0;
  uint32_t drawCalls = 0;
  uint32_t textureSelections = 0;
  /// Width times height of each selected texture.
  uint32_t texelsSelected = 0;

  void clear() { *this = SRenderStats{}; }
};
