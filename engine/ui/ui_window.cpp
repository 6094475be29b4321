#include "ui/ui_window.h"

#include <algorithm>

#include "render/mini3d.h"
#include "render/text_probe.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

CUIWindow::CUIWindow(CUIElement* parentElement) : CUIElement(parentElement) {
  width = 8.0f;
  height = 8.0f;
}

void CUIWindow::draw(float x, float y, float z, float s) {
  const float S = fade * s;
  if (S < kMinDrawScale) return;
  // Children stack from the top edge down, each taking its own height.
  float cursor = y;
  for (CUIElement* child = firstChild; child != nullptr;) {
    const float half = child->height * 0.5f * S * child->scale;
    cursor -= half;
    child->draw(x, cursor + height * 0.5f * S, z, S);
    cursor -= half;
    child = child->nextSibling;
  }
}

void CUIWindow::processInput() {
  if (fade >= 1.0f && isMenuCancelPressed(controlMap)) onCancel();
}

void CUIWindow::update(float dt) {
  if (open != 0) {
    fade = std::min(fade + kFadeRate * dt, 1.0f);
  } else {
    fade = std::max(fade - kFadeRate * dt, 0.0f);
  }
  CUIElement::update(dt);
}

CUITexturedWindow::CUITexturedWindow(CUIElement* parentElement) : CUIWindow(parentElement) {}

void CUITexturedWindow::draw(float x, float y, float z, float s) {
  const float S = fade * s;
  if (S < kMinDrawScale) return;
  const float zh = z + highlight * S;
  const float w = width * S;
  const float h = height * S;
  // A derived window names its background; an unnamed one has none to draw.
  if (drawBackground != 0 && background.name[0] != '\0') {
    CMini3D::selectTexture(&background, 0);
    drawQuad(x - w * 0.5f, y - h * 0.5f, zh, w, h, 0xFFFFFFFFu, true);
  }
  // Largest highlight first, list order among equals: a focused item (near
  // -1) is drawn last, in front.
  CUIElement* order[kMaxDrawnChildren];
  int32_t count = 0;
  for (CUIElement* c = firstChild; c != nullptr && count < kMaxDrawnChildren; c = c->nextSibling) {
    order[count++] = c;
  }
  std::stable_sort(order, order + count,
                   [](const CUIElement* a, const CUIElement* b) { return a->highlight > b->highlight; });
  // What the children write lies on the window's panel, when it has one.
  const bool panel = drawBackground != 0 && background.name[0] != '\0';
  CTextProbeBox probe(panel ? "window panel" : nullptr, x - w * 0.5f, y - h * 0.5f, zh, w, h, panel);
  for (int32_t i = 0; i < count; ++i) order[i]->draw(x - w * 0.5f, y + h * 0.5f, zh, S);
}

CUILabel::CUILabel(CUIElement* parentElement) : CUIElement(parentElement) {
  width = 4.0f;
  height = 4.0f;
}

void CUILabel::draw(float x, float y, float z, float s) {
  if (s < kMinDrawScale || text == nullptr) return;
  drawCentredText(x, y, z + s * highlight, s, text, 0xFF000000u, 0, 1);
}

void CUILabel::setText(const char* newText, bool fit) {
  text = newText;
  if (!fit) return;
  width = 2.0f * measureTextWidth(text, 4, 1);
  height = 2.0f * countTextLines(text);
}
