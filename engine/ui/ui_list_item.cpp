#include "ui/ui_list_item.h"

#include <cstring>

#include "platform/control_map.h"
#include "platform/controllers.h"
#include "render/mini3d.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

namespace {

int32_t g_upCounters[CUIListItem::kPlayerCounters] = {kMenuRepeatRest, kMenuRepeatRest,
                                                      kMenuRepeatRest, kMenuRepeatRest};
int32_t g_downCounters[CUIListItem::kPlayerCounters] = {kMenuRepeatRest, kMenuRepeatRest,
                                                        kMenuRepeatRest, kMenuRepeatRest};

// Seconds Up and Down have been held, per player: a held key moves the
// focus again only once it has been held this long, so a press of a tenth
// of a second moves one row at any frame rate (the repeat counts frames,
// and at 60 a second its second step came 83 ms after the first).
constexpr float kRepeatDelaySeconds = 0.4f;
float g_upHeldSeconds[CUIListItem::kPlayerCounters] = {};
float g_downHeldSeconds[CUIListItem::kPlayerCounters] = {};

bool listRepeat(int32_t& counter, float& heldSeconds, bool isHeld) {
  const bool first = isHeld && counter == kMenuRepeatRest;
  heldSeconds = first || !isHeld ? 0.0f : heldSeconds + getInputFrameStep().seconds;
  const bool fires = menuRepeat(counter, isHeld);
  return fires && (first || heldSeconds >= kRepeatDelaySeconds);
}

// The rows a direction moves this frame: one for each of its keys' fresh
// presses (two taps between two frames are two rows, and a tap in the frame
// right after another is a press of its own, not the first one held on),
// the hold's delay starting over from the last; else the hold's repeat.
int32_t listMoves(int32_t& counter, float& heldSeconds, bool isHeld, int32_t presses) {
  if (presses > 0) {
    counter = kMenuRepeatFirst;
    heldSeconds = 0.0f;
    return presses;
  }
  return listRepeat(counter, heldSeconds, isHeld) ? 1 : 0;
}

int32_t playerSlot(const SControlMap* map) {
  if (map == nullptr || map->controller < 0) return 0;
  return map->controller < CUIListItem::kPlayerCounters ? map->controller : 0;
}

// Eases value toward target by (target - value) * rate * dt, landing exactly
// on the target when the step would pass it.
float easeToward(float value, float target, float rate, float dt) {
  if (value == target) return value;
  const float next = value + (target - value) * rate * dt;
  if ((target - value > 0.0f) ? next >= target : next <= target) return target;
  return next;
}

// Moves the root's focus to item, playing the scroll sound either way.
void moveFocusTo(CUIElement* item) {
  if (item->root != nullptr && item->root->focused != item) item->root->setFocus(item);
  playMenuScrollSound();
}

}  // namespace

CUIListItem::CUIListItem(CUIElement* parentElement) : CUIElement(parentElement) {
  width = 4.0f;
  height = 4.0f;
}

void CUIListItem::draw(float x, float y, float z, float s) {
  if (s < kMinDrawScale || !isFocused()) return;
  const float w = width * s;
  const float h = height * s * scale;
  CMini3D::selectWhiteTexture(0);
  drawQuad(x - w * 0.5f, y - h * 0.5f, z, w, h, kFocusBoxColour, true);
}

void CUIListItem::processInput() {
  const int32_t player = playerSlot(controlMap);
  const int32_t ups =
      listMoves(g_upCounters[player], g_upHeldSeconds[player], isMenuUpHeld(controlMap), takeMenuUpPresses());
  const int32_t downs = listMoves(g_downCounters[player], g_downHeldSeconds[player], isMenuDownHeld(controlMap),
                                  takeMenuDownPresses());
  // Each move goes on from the item the last one focused.
  CUIListItem* item = this;
  for (int32_t i = 0; i < ups + downs; ++i) {
    if (i < ups) {
      item->focusPrevious();
    } else {
      item->focusNext();
    }
    auto* focused = root != nullptr ? dynamic_cast<CUIListItem*>(root->focused) : nullptr;
    if (focused != nullptr) item = focused;
  }
}

void CUIListItem::update(float dt) {
  if (!isEnabled()) {
    highlight = 0.0f;
  } else {
    highlight = easeToward(highlight, isFocused() ? -1.0f : 0.0f, kHighlightRate, dt);
  }
  CUIElement::update(dt);
}

void CUIListItem::focusNext() {
  CUIElement* found = nullptr;
  for (CUIElement* e = nextSibling; e != nullptr && found == nullptr; e = e->nextSibling) {
    if (dynamic_cast<CUIListItem*>(e) != nullptr) found = e;
  }
  if (found == nullptr && parent != nullptr) {
    for (CUIElement* e = parent->firstChild; e != nullptr && found == nullptr; e = e->nextSibling) {
      if (dynamic_cast<CUIListItem*>(e) != nullptr) found = e;
    }
  }
  moveFocusTo(found != nullptr ? found : this);
}

void CUIListItem::focusPrevious() {
  CUIElement* found = nullptr;
  for (CUIElement* e = prevSibling; e != nullptr && found == nullptr; e = e->prevSibling) {
    if (dynamic_cast<CUIListItem*>(e) != nullptr) found = e;
  }
  if (found == nullptr && parent != nullptr) {
    for (CUIElement* e = parent->lastChild; e != nullptr && found == nullptr; e = e->prevSibling) {
      if (dynamic_cast<CUIListItem*>(e) != nullptr) found = e;
    }
  }
  moveFocusTo(found != nullptr ? found : this);
}

int32_t& CUIListItem::upCounter(int32_t player) { return g_upCounters[player]; }
int32_t& CUIListItem::downCounter(int32_t player) { return g_downCounters[player]; }

void CUIListItem::resetCounters() {
  for (int32_t i = 0; i < kPlayerCounters; ++i) {
    g_upCounters[i] = kMenuRepeatRest;
    g_downCounters[i] = kMenuRepeatRest;
  }
}

CUIListButton::CUIListButton(CUIElement* parentElement) : CUIListItem(parentElement) {}

CUIListButton::~CUIListButton() { sound.reset(); }

void CUIListButton::draw(float x, float y, float z, float s) {
  CUIListItem::draw(x, y, z, s);
  if (s < kMinDrawScale) return;
  drawCentredText(x, y, z, s, label, 0xFF000000u, 0, 1);
}

void CUIListButton::processInput() {
  CUIListItem::processInput();
  if (isMenuOkPressed(controlMap)) onPress();
}

void CUIListButton::setLabel(const char* text, bool fit) {
  label[0] = '\0';
  if (text != nullptr) {
    std::strncpy(label, text, kMaxLabel);
    label[kMaxLabel] = '\0';
  }
  if (!fit) return;
  width = 2.0f * measureTextWidth(label, 4, 1);
  height = 2.0f * countTextLines(label);
}

CUIListTexturedButton::CUIListTexturedButton(CUIElement* parentElement)
    : CUIListButton(parentElement) {}

void CUIListTexturedButton::draw(float px, float py, float z, float s) {
  if (s < kMinDrawScale) return;
  const uint32_t alpha = isLocked() ? kLockedAlpha : 255u;
  const uint32_t colour = (getColour() & 0xFFFFFFu) | (alpha << 24);
  if (look.name[0] != '\0') {
    CMini3D::selectTexture(&look, 0);
  } else {
    CMini3D::selectWhiteTexture(0);
  }
  drawQuad(px + x * s, py - (y + height) * s, z, width * s, height * s, colour, true);
}
