#include "ui/textured_ui.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "sound/sound_handle.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

namespace GenericTexturedUI {

namespace {

constexpr const char* kKitTextureNames[kKitTextureCount] = {
    "menu\\menu_3buttons.tga",       "menu\\menu_4buttons.tga",
    "menu\\menu_6buttons.tga",       "menu\\menu_6buttons.tga",
    "ui\\kwd_menubutton.tga",        "ui\\kwd_menuButtonhighlight.tga",
    "ui\\kwd_menuheader.tga",        "ui\\kwd_statistics.tga",
    "menu\\leftright_arrows_pc.tga", "ui\\minimap_arrow.tga",
    "world\\kwdlogo_diff.tga",       "ui\\kwd_scrollArrow.tga",
    "ui\\kwd_statisticsHeaderline.tga", "ui\\dialog_background.tga",
    "ui\\KWD_sliderBar.tga",         "ui\\KWD_sliderButton.tga",
};

// The templates in cacheKitResources' order.
STextureRef* orderedTemplate(SKitTemplates& t, int32_t index) {
  STextureRef* const order[kKitTextureCount] = {
      &t.menu3Buttons, &t.menu4Buttons,    &t.menu6Buttons,  &t.menu6ButtonsAlt,
      &t.button,       &t.buttonHighlight, &t.header,        &t.panel,
      &t.leftRightArrows, &t.minimapArrow, &t.logo,          &t.scrollArrow,
      &t.headerLine,   &t.dialogBackground, &t.sliderBar,    &t.sliderButton,
  };
  return order[index];
}

// Bounded copy into a fixed field: at most size - 1 characters, null empties.
void copyBounded(char* field, int32_t size, const char* text) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  const size_t n = strnlen(text, static_cast<size_t>(size - 1));
  std::memcpy(field, text, n);
  field[n] = '\0';
}

bool labelUsesUpperHover(const char* label) {
  return std::strcmp(label, "New Game") == 0 || std::strcmp(label, "Load Game") == 0 ||
         std::strcmp(label, "Delete Saved Game") == 0;
}

uint32_t withAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFFu) | (alpha << 24); }

}  // namespace

SKitTemplates& kitTemplates() {
  static SKitTemplates templates = [] {
    SKitTemplates t = {};
    t.frame.setName("menu\\menu_2buttons.tga");
    for (int32_t i = 0; i < kKitTextureCount; ++i) orderedTemplate(t, i)->setName(kKitTextureNames[i]);
    return t;
  }();
  return templates;
}

const char* kitTextureName(int32_t index) {
  return index >= 0 && index < kKitTextureCount ? kKitTextureNames[index] : nullptr;
}

bool cacheKitResources(String* error) {
  String message;
  if (!loadMenuFonts(&message)) {
    if (error != nullptr) *error = String::makeFormatted("menu fonts: %s", message.c_str());
    return false;
  }
  SKitTemplates& t = kitTemplates();
  for (int32_t i = 0; i < kKitTextureCount; ++i) {
    CStrList warnings;
    message.clear();
    if (!CMini3D::cacheTexture(orderedTemplate(t, i), &message, &warnings)) {
      if (error != nullptr) {
        *error = String::makeFormatted("%s: %s", kKitTextureNames[i], message.c_str());
      }
      return false;
    }
  }
  // The scroll sound is a nicety: when it cannot be cached (no sound card,
  // sound turned off) the menus work silently rather than refusing a level.
  message.clear();
  if (!menuScrollSound().cacheWithInfo("menu_scroll", message, nullptr)) menuScrollSound().reset();
  return true;
}

// --- Button --------------------------------------------------------------

Button::Button(CUIElement* parent, float px, float py, const char* text) : CUIListTexturedButton(parent) {
  x = px / 64.0f;
  y = py / 64.0f;
  width = 8.0f;
  height = 1.0f;
  setLabel(text, false);
  look = kitTemplates().button;
  highlightLook = kitTemplates().buttonHighlight;
}

void Button::draw(float px, float py, float z, float s) {
  if (s < kMinDrawScale) return;
  const float w = width * s;
  const float h = height * s;
  const float bottom = py - (y + height) * s;
  const uint32_t alpha = isLocked() ? kLockedAlpha : (isEnabled() ? 255u : kLockedAlpha);
  const uint32_t colour = withAlpha(getColour(), alpha);

  // Hover: only at full scale (not while the window opens) and only after
  // the mouse moved, so a still cursor never steals the keyboard's focus.
  pointerOver = 0;
  if (s == 1.0f) {
    const bool moved = mouseDeltaX != 0 || mouseDeltaY != 0;
    bool over = false;
    if (menuHoverByProjection()) {
      over = isCursorOverProjectedQuad(-w / 2, bottom, z, w, h - 0.1f);
    } else {
      float fx = 0.0f, fy = 0.0f;
      menuCursorFractions(&fx, &fy);
      const float mx = fx * 20.0f - 10.0f;
      const float my = (labelUsesUpperHover(label) ? 9.0f : 7.0f) - 14.0f * fy;
      over = -w / 2 < mx && mx < w / 2 && bottom < my && my < bottom + h - 0.1f;
    }
    pointerOver = over ? 1 : 0;
    if (over && moved && !isFocused() && root != nullptr) {
      root->setFocus(this);
      playMenuScrollSound();
      mouseDeltaX = 0;
      mouseDeltaY = 0;
    }
  }

  // The kit's windows draw no panel behind their buttons: a dimmed button
  // stands on a backing of its own, or the scene would show through it. The
  // backing is flat white, not the button's texture again: the dark texture
  // would leave the dimmed black label at 2:1 on its row.
  if (alpha != 255u) {
    CMini3D::selectWhiteTexture(0);
    drawQuad(-w / 2, bottom, z, w, h, kDimmedBacking, true);
  }
  CMini3D::selectTexture(isSelected() ? &highlightLook : &look, 0);
  drawQuad(-w / 2, bottom, z, w, h, colour, true);

  const float t = s * labelScale;
  const float labelWidth = measureTextWidth(label, 0, 1) * labelScale;
  const float labelHeight = countTextLines(label) * labelScale;
  const uint32_t textColour = withAlpha(getTextColour(), alpha);
  const float x0 = -labelWidth * s / 2;
  const float yl = py - (y + (height + labelHeight) / 2) * s;
  const char* logoAt = logoInLabel != 0 ? std::strstr(label, "KWD") : nullptr;
  CTextProbeBox probe("button", -w / 2, bottom, z, w, h);
  if (logoAt == nullptr) {
    drawText(x0, yl, z, t, textColour, label, 0, 1, 2);
    return;
  }
  char before[kMaxLabel + 1];
  const size_t n = static_cast<size_t>(logoAt - label);
  std::memcpy(before, label, n);
  before[n] = '\0';
  const float p = measureTextWidth(before, 0, 1) * labelScale;
  const float g = measureTextWidth("KWD", 0, 1) * labelScale;
  drawText(x0, yl, z, t, textColour, before, 0, 1, 2);
  CMini3D::selectTexture(&kitTemplates().logo, 0);
  drawQuad(x0 + p * s, py - (y + g) * s, z, g * s, g * s, colour, true);
  drawText(x0 + (p + g) * s, yl, z, t, textColour, logoAt + 3, 0, 1, 2);
}

void Button::processInput() {
  // The pointer still over another row when the question opened never
  // moved, so hover left the keyboard's focus where it was; a click there
  // still means that row, not the focused one.
  if (isMenuMouseLeftDown() && pointerOver == 0 && parent != nullptr && root != nullptr) {
    for (CUIElement* e = parent->firstChild; e != nullptr; e = e->nextSibling) {
      auto* pointed = dynamic_cast<Button*>(e);
      if (pointed == nullptr || pointed == this || pointed->pointerOver == 0 || !pointed->isEnabled()) continue;
      // Only a fresh press: a button held since before the window showed
      // (reeling when Escape opened the pause page) chooses nothing, and
      // the keys still act on the focused row below.
      if (!isMenuOkPressed(controlMap)) break;
      root->setFocus(pointed);
      pointed->onPress();
      return;
    }
  }
  CUIListTexturedButton::processInput();
}

// --- Window --------------------------------------------------------------

Window::Window(CUIElement* parent) : CUITexturedWindow(parent) {
  width = 8.0f;
  height = 8.0f;
  resetLook();
}

void Window::resetLook() {
  background = kitTemplates().frame;
  drawBackground = 0;
  headerOffset = -52;
}

void Window::setTitle(const char* text) { copyBounded(title, sizeof(title), text); }

void Window::draw(float x, float y, float z, float s) {
  CUITexturedWindow::draw(x, y, z, s);
  const float S = fade * s;
  if (S < 0.0001f || showHeader == 0) return;
  const float base = S * (height / 2 - (static_cast<float>(headerOffset) + 105.0f) / 64.0f);
  CMini3D::selectTexture(&kitTemplates().header, 0);
  drawQuad(x - 0.75f * width * S, base, z, 1.5f * width * S, 0.375f * width * S, 0xFFFFFFFFu, true);
  // The strip reaches down over the window's first row of buttons, which
  // stands 22/64 of a unit above the window's top edge; the title's room is
  // the strip above that row.
  const float clear = S * (static_cast<float>(headerOffset) + 105.0f + 22.0f) / 64.0f;
  CTextProbeBox probe("window title banner", x - 0.75f * width * S, base + clear, z, 1.5f * width * S,
                      0.375f * width * S - clear);
  // The title stands in the middle of the banner whatever its length: from
  // the buttons' left edge a short one ("Retry?", "Quit?") would stand well
  // left of it.
  const float lines = countTextLines(title);
  const float titleWidth = measureTextWidth(title, 0, 0) * 1.6f * S;
  drawText(x - 0.5f * titleWidth, base + S * (0.375f * width - 1.6f * lines) / 1.5f, 0.0f, 1.6f * S, 0xFFF3E6BFu,
           title, 0, 0, 2);
}

// --- BlankWindow ---------------------------------------------------------

BlankWindow::BlankWindow(CUIElement* parent) : CUITexturedWindow(parent) {
  width = 16.0f;
  height = 16.0f;
  background = kitTemplates().panel;
  drawBackground = 1;
}

void BlankWindow::setTitle(const char* text) { copyBounded(title, sizeof(title), text); }

void BlankWindow::draw(float x, float y, float z, float s) {
  CUITexturedWindow::draw(x, y, z, s);
  const float S = fade * s;
  if (S < 0.0001f) return;
  CTextProbeBox probe("window panel", x - 0.5f * width * S, y - 0.5f * height * S, z, width * S, height * S);
  const float lines = countTextLines(title);
  drawText(-206.0f * S / 64.0f, S * ((0.375f * width - 2.0f * lines) / 1.5f + 14.0f / 64.0f), 0.0f,
           2.0f * S, 0xFFF3E6BFu, title, 0, 0, 2);
}

// --- TextWindow ----------------------------------------------------------

TextWindow::TextWindow(CUIElement* parent, int32_t letterSpacing)
    : BlankWindow(parent), spacing(letterSpacing) {}

int32_t& TextWindow::upCounter() {
  static int32_t counter = kMenuRepeatRest;
  return counter;
}

int32_t& TextWindow::downCounter() {
  static int32_t counter = kMenuRepeatRest;
  return counter;
}

void TextWindow::setText(const char* newText) {
  firstLine = 0;
  totalLines = wrapText(newText != nullptr ? newText : "", text, kTextSize, 0.7f * width, 1.0f, 3,
                        spacing);
  visibleLines = static_cast<int32_t>(0.6f * height / countTextLines("\n"));
}

int32_t TextWindow::scrollDown() {
  if (firstLine <= totalLines - visibleLines) ++firstLine;
  return firstLine;
}

int32_t TextWindow::scrollUp() {
  if (firstLine >= 1) --firstLine;
  return firstLine;
}

void TextWindow::visiblePart(char* out, int32_t size) const {
  const char* start = text;
  for (int32_t line = 0; line < firstLine && *start != '\0'; ++start) {
    if (*start == '\n') ++line;
  }
  const char* end = start;
  for (int32_t line = 0; *end != '\0'; ++end) {
    if (*end == '\n' && ++line >= visibleLines) break;
  }
  size_t n = static_cast<size_t>(end - start);
  if (n > 0 && start[n - 1] == '\n') --n;
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(out, start, n);
  out[n] = '\0';
}

void TextWindow::draw(float x, float y, float z, float s) {
  BlankWindow::draw(x, y, z, s);
  const float S = fade * s;
  if (fade != 1.0f || S < 0.0001f) return;
  const float zh = z + S * highlight;
  static char visible[kTextSize];
  visiblePart(visible, kTextSize);
  CBitFont* font = getMenuFont(4);
  CTextProbeBox probe("text window panel", x - 0.5f * width * S, y - 0.5f * height * S, z, width * S, height * S);
  const float v = measureTextWidth(visible, spacing, font);
  drawText(0.1f * width - v / 2, 126.0f * S / 64.0f, zh, S, 0xFFFFFAC8u, visible, spacing, font, 3);
  // The scroll arrow's picture points up (the statistics window draws it
  // so too): as it is above the text, turned over below it.
  CMini3D::selectTexture(&kitTemplates().scrollArrow, 0);
  if (firstLine > 0) {
    drawQuad(0.1f * width - 0.43f, y + 2.5f * S, z, 0.86f, 1.0f, 0xFFFFFFFFu, true);
  }
  if (firstLine <= totalLines - visibleLines) {
    drawQuadUV(0.1f * width - 0.43f, y - 5.15625f * S, z, 0.86f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu,
               true);
  }
}

void TextWindow::processInput() {
  int32_t& up = upCounter();
  int32_t& down = downCounter();
  const int32_t ups = takeMenuUpPresses();
  const int32_t downs = takeMenuDownPresses();
  up = isMenuUpHeld(controlMap) ? up + 1 : kMenuRepeatRest;
  down = isMenuDownHeld(controlMap) ? down + 1 : kMenuRepeatRest;
  if (isMenuMouseLeftDown()) {
    float fx = 0.0f, fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    if (fx > 0.55f && fx < 0.6f) {
      if (fy > 0.3f && fy < 0.35f) {
        ++up;
      } else if (fy > 0.8f && fy < 0.85f) {
        ++down;
      }
    }
  }
  for (int32_t moves = menuMoves(up, ups); moves > 0; --moves) scrollUp();
  for (int32_t moves = menuMoves(down, downs); moves > 0; --moves) scrollDown();
  if (fade >= 1.0f && isMenuCancelPressed(controlMap)) onCancel();
}

}  // namespace GenericTexturedUI
