#include "menus/front_end_messages.h"

#include "core/game.h"
#include "render/mini3d.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"
#include "ui/ui_element.h"

namespace {

FrontEndMessageHook g_hook = nullptr;

}  // namespace

void setFrontEndMessageHook(FrontEndMessageHook hook) { g_hook = hook; }

void showFrontEndMessage(const char* text, float seconds, int32_t slot) {
  if (g_hook != nullptr) {
    g_hook(text, seconds, slot);
    return;
  }
  // Every slot lies over the yard (its pale sky and trees, the house's
  // walls), which can be as pale as white words: the prompt, the name being
  // typed and "Game deleted" stand on their box.
  if (CGame* game = getGame()) game->displayBoxed(text, seconds, slot);
}

void drawMenuNote(float py, float z, float s, float row, float rows, const char* text) {
  if (s < CUIElement::kMinDrawScale || text == nullptr) return;
  // The kit's grid: rows of 60 sixty-fourths from -22, a button 1 unit tall
  // and 8 wide about the menu's middle.
  const float top = py - (-22.0f + 60.0f * row) / 64.0f * s;
  const float height = (60.0f * rows / 64.0f - 0.06f) * s;
  const float width = 8.0f * s;
  CMini3D::selectTexture(&GenericTexturedUI::kitTemplates().button, 0);
  drawQuad(-width / 2.0f, top - height, z, width, height, 0xFFFFFFFFu, true);
  const float scale = 0.75f * s;
  char wrapped[512];
  wrapText(text, wrapped, sizeof(wrapped), 7.4f * s, scale, 1, 0);
  // drawCentredText's block of lines centres half a line above its point.
  const float centre = top - height / 2.0f;
  drawCentredText(0.0f, centre - 0.5f * scale + 0.05f, z, scale, wrapped, 0xFFFFFFFFu, 0, 1);
}
