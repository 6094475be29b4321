#pragma once

// Test support for tackle skins: the materials a recording device is asked
// to select while the display list's entries draw (no packets reach a
// device; palette uploads and constants are swallowed).

#include <cstdint>
#include <vector>

#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "scene/render_context.h"

namespace skin_draw_test {

inline std::vector<CMaterialGen3*>*& selectedSink() {
  static std::vector<CMaterialGen3*>* sink = nullptr;
  return sink;
}

/// The materials selected, in order, while entries [first, end) of the
/// game's display list draw.
inline std::vector<CMaterialGen3*> drawnMaterials(uint32_t first, uint32_t end) {
  std::vector<CMaterialGen3*> selected;
  selectedSink() = &selected;
  const SRendererTable savedTable = g_rendererTable;
  const uint32_t savedReady = g_mini3d.deviceReady;
  g_rendererTable = {};
  g_rendererTable.APIDLLsetVertexShaderConstants = [](const float*, int32_t) { return 0; };
  g_rendererTable.APIDLLsetShaderConstant = [](int32_t, const float*, int32_t) { return 0; };
  g_mini3d.deviceReady = 1;
  SContextDrawOps ops = defaultContextDrawOps();
  ops.select = [](CMaterialGen3* m) { selectedSink()->push_back(m); };
  ops.selectOrBlack = ops.select;
  ops.selectWhiteDiffuse = [] {};
  ops.renderPacketList = [](CRenderPacket* const*, int32_t) {};
  ops.texturesLoaded = [](const CMaterialGen3*) { return true; };
  const SContextDrawOps savedOps = setContextDrawOps(ops);
  for (uint32_t i = first; i < end; ++i) {
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kContextPlain;
    ctx.currentItem = &g_displayList.entries[i];
    g_displayList.entries[i].draw(&ctx);
  }
  setContextDrawOps(savedOps);
  g_rendererTable = savedTable;
  g_mini3d.deviceReady = savedReady;
  selectedSink() = nullptr;
  return selected;
}

}  // namespace skin_draw_test
