/*
 * Turns a ring of child items so that the one at index comes to the front, and passes input to
 * that item. processInput first derives current from index, lets that item act, and only then
 * applies left and right, so current follows a turn on the next pass. update eases rotation toward
 * the index and draw places the children from rotation, so the picture trails the selection. count
 * must match the number of items, which their constructor and destructor see to.
 */
#include "ui/menu_carousel.h"

#include <cmath>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"

namespace {

constexpr float kTwoPi = 6.2831853071795864f;

// Tests window fractions against a strip near the left edge. The Select and Back hints share its x
// range and differ only in top and bottom; the bounds themselves are outside.
bool inRegion(float fx, float fy, float top, float bottom) {
  return fx > 0.15f && fx < 0.313f && fy > top && fy < bottom;
}

}  // namespace

MenuCarousel::MenuCarousel(CUIElement* parent) : CUIWindow(parent) {
  width = 8.0f;
  height = 8.0f;
}

int32_t& MenuCarousel::leftCounter() {
  static int32_t counter = kMenuRepeatRest;
  return counter;
}

int32_t& MenuCarousel::rightCounter() {
  static int32_t counter = kMenuRepeatRest;
  return counter;
}

bool MenuCarousel::cacheResources(String& error, CStrList& errors) {
  background = {};
  background.setName("ui\\kwd_equipment_pc.tga");
  CMini3D::reloadTexture(&background);
  for (CUIElement* child = firstChild; child != nullptr; child = child->nextSibling) {
    auto* item = dynamic_cast<MenuCarouselItem*>(child);
    if (item != nullptr && !item->cacheResources(error, errors)) return false;
  }
  return true;
}

void MenuCarousel::selectPrevious() {
  if (count == 0) return;
  // Adding count first keeps the left operand from going negative: with 4 items, index 0 gives (4
  // + 0 - 1) % 4 = 3.
  index = (count + index - 1) % count;
  if (count > 1) playMenuScrollSound();
}

void MenuCarousel::selectNext() {
  if (count == 0) return;
  index = (count + index + 1) % count;
  if (count > 1) playMenuScrollSound();
}

void MenuCarousel::update(float dt) {
  if (count != 0) {
    // Covers dt * 5 of the remaining way: with index 1 of 4, rotation 0 and dt 0.1 the target is
    // -0.25 and the new rotation -0.125.
    rotation += (-static_cast<float>(index) / static_cast<float>(count) - rotation) * dt * kTurnRate;
  }
  fade += (open != 0 ? kFadeRate : -kFadeRate) * dt;
  if (fade > 1.0f) fade = 1.0f;
  if (fade < 0.0f) fade = 0.0f;
  CUIElement::update(dt);
}

void MenuCarousel::draw(float x, float y, float z, float s) {
  if (open == 0) return;
  const float S = fade * s;
  const float zh = z + highlight * S;
  // Skips the drawing while the fade has barely begun, since S already includes it.
  if (S < kMinDrawScale) return;
  CMini3D::selectTexture(&background, 0);
  drawQuad(x - 7.5f * S, y - 7.5f * S, zh, 15.0f * S, 15.0f * S, 0xFFC0C0C0u, true);
  if (current != nullptr) current->drawInfo(x, y, zh, S);
  // Without items there is no circle to place anything on.
  if (count <= 0) return;
  int32_t i = 0;
  for (CUIElement* child = firstChild; child != nullptr; ++i) {
    // Once rotation has reached -index / count, the chosen item has angle 0, so sine is 0 and
    // cosine 1 and it stands a full radius nearer in z than the centre.
    const float a = kTwoPi * (static_cast<float>(i) / static_cast<float>(count) + rotation);
    child->draw(x + std::sin(a) * kRadius * S, y, zh - std::cos(a) * kRadius * S, S);
    child = child->nextSibling;
  }
}

void MenuCarousel::processInput() {
  if (g_modalDialog.open != 0) return;
  if (isMenuCancelPressed(controlMap)) {
    onCancel();
    return;
  }
  if (count > 0) {
    // Deleting items leaves index as it was, so it can exceed the last position; with index 2 and
    // 2 items left this gives 0.
    int32_t position = index % count;
    if (position < 0) position += count;
    CUIElement* child = firstChild;
    for (int32_t i = 0; i < position && child != nullptr; ++i) child = child->nextSibling;
    current = dynamic_cast<MenuCarouselItem*>(child);
  }
  if (current != nullptr) {
    // The item borrows the carousel's control map for this one call.
    current->controlMap = controlMap;
    current->processInput();
    current->controlMap = nullptr;
  }
  int32_t& left = leftCounter();
  int32_t& right = rightCounter();
  const int32_t lefts = takeMenuLeftPresses();
  const int32_t rights = takeMenuRightPresses();
  // A held direction counts up by one each pass and falls back to rest when let go; menuMoves
  // turns the counter and the latched presses into steps.
  left = isMenuLeftHeld(controlMap) ? left + 1 : kMenuRepeatRest;
  right = isMenuRightHeld(controlMap) ? right + 1 : kMenuRepeatRest;
  if (isMenuMouseLeftDown()) {
    float fx = 0.0f, fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    if (inRegion(fx, fy, 0.737f, 0.825f)) {
      onCancel();
      // Clears the bit so that this click is not taken as a further press.
      mouseButtonBits &= ~kMouseBitLeft;
    }
  }
  for (int32_t moves = menuMoves(left, lefts); moves > 0; --moves) selectPrevious();
  for (int32_t moves = menuMoves(right, rights); moves > 0; --moves) selectNext();
}

MenuCarouselItem::MenuCarouselItem(MenuCarousel* carousel) : CUIElement(carousel) {
  if (carousel != nullptr) ++carousel->count;
}

MenuCarouselItem::~MenuCarouselItem() {
  // Gives null too once the parent's destruction has gone past MenuCarousel, so a dying carousel's
  // count is left alone.
  auto* carousel = dynamic_cast<MenuCarousel*>(parent);
  if (carousel == nullptr) return;
  --carousel->count;
  if (carousel->current != this) return;
  MenuCarouselItem* next = nullptr;
  if (nextSibling != nullptr) {
    next = dynamic_cast<MenuCarouselItem*>(nextSibling);
  } else if (prevSibling != nullptr) {
    next = dynamic_cast<MenuCarouselItem*>(prevSibling);
  }
  carousel->current = next;
}

void MenuCarouselItem::processInput() {
  auto* carousel = dynamic_cast<MenuCarousel*>(parent);
  if (carousel != nullptr && carousel->current != this) return;
  float fx = 0.0f, fy = 0.0f;
  menuCursorFractions(&fx, &fy);
  // OK from keys and pads only: the mouse's press counts in the Select
  // region below, so its bit is hidden from the query and the latch this
  // query may release is put back.
  const uint32_t savedButtons = mouseButtonBits;
  const uint8_t savedLatch = g_menuLatch;
  mouseButtonBits &= ~kMouseBitLeft;
  if (isMenuOkPressed(controlMap)) onPress();
  if (savedLatch != 0) g_menuLatch = 1;
  mouseButtonBits = savedButtons;
  if (mouseButtonBits != 0 && inRegion(fx, fy, 0.641f, 0.733f)) {
    // The latch turns a held button into one press; it is released below, on a pass outside this
    // region.
    if (g_menuLatch == 0) {
      g_menuLatch = 1;
      onPress();
    }
    return;
  }
  releaseMenuLatchWhenUp();
}
