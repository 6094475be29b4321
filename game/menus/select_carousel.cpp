/*
 * Steps an index through a ring of child elements and eases the drawn ring after it. Of the values
 * that place the ring, input changes only the index; update turns it into a rotation target and
 * moves the fade, and draw places the children from the rotation. The child at angle zero stands
 * in front, so the focused item and the front item agree once a turn has settled. An item's own
 * draw starts with beginSelectItemDraw, which drops items too far round.
 */
#include "menus/select_carousel.h"

#include <algorithm>
#include <cmath>

#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/ui_window.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;

// Fractions of the viewport width that turn the carousel when clicked.
constexpr float kLeftFifth = 0.2f;
constexpr float kRightFifth = 0.8f;

}  // namespace

int32_t SSelectCarousel::position() const {
  if (count <= 0) return 0;
  // A C++ remainder keeps the sign of the dividend: with 5 items, index -1 gives -1 here and 4
  // after the correction.
  int32_t p = index % count;
  return p < 0 ? p + count : p;
}

void SSelectCarousel::update(float dt, bool stationActive) {
  if (count > 0) {
    // The minus cancels the item's own offset in draw: item 1 of 4 gives -0.25 here and 0.25 -
    // 0.25 = 0 there, the front.
    const float target = -static_cast<float>(index) / static_cast<float>(count);
    rotation += (target - rotation) * dt * kTurnRate;
  }
  fade += (stationActive ? kFadeRate : -kFadeRate) * dt;
  fade = std::clamp(fade, 0.0f, 1.0f);
}

void SSelectCarousel::processInput(CUIElement* carousel, SControlMap* controls, CMenuActor* station,
                                   CMenuCameraPath* backPath) {
  if (fade < 1.0f) return;
  if (isMenuCancelPressed(controls)) {
    if (station != nullptr && station->getHero() != nullptr) station->getHero()->travelTo(backPath);
    return;
  }
  CUIElement* child = carousel->firstChild;
  // With fewer children than count this can end at null, and then no item reads input.
  for (int32_t i = position(); i > 0 && child != nullptr; --i) child = child->nextSibling;
  focused = child;

  // A click in the middle of the screen is left for the item's OK.
  if ((mouseButtonBits & kMouseBitLeft) != 0) {
    float fx = 0.0f;
    float fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    if (fx >= 0.0f && fx < kLeftFifth) {
      --index;
      // The click is used up so that the focused item, which reads its input below, does not take
      // it as well.
      mouseButtonBits &= ~kMouseBitLeft;
    } else if (fx > kRightFifth && fx <= 1.0f) {
      ++index;
      mouseButtonBits &= ~kMouseBitLeft;
    }
  }
  if (focused != nullptr) {
    focused->controlMap = controls;
    focused->processInput();
    focused->controlMap = nullptr;
  }
  if (isMenuLeftPressed(controls)) --index;
  if (isMenuRightPressed(controls)) ++index;
}

void SSelectCarousel::draw(CUIElement* carousel, float x, float y, float z, float alpha, float radius) {
  const float a = fade * alpha;
  z += carousel->highlight * a;
  if (a < CUIElement::kMinDrawScale || count <= 0) return;
  struct SDrawn {
    CUIElement* item;
    float ox;
    float oz;
  };
  SDrawn drawn[kMaxDrawn];
  int32_t n = 0;
  int32_t k = 0;
  for (CUIElement* child = carousel->firstChild; child != nullptr && n < kMaxDrawn; child = child->nextSibling, ++k) {
    const float angle = (static_cast<float>(k) / static_cast<float>(count) + rotation) * kTwoPi;
    drawn[n++] = {child, std::sin(angle) * a * radius, -std::cos(angle) * a * radius};
  }
  // Back to front: the largest z offset is farthest from the camera.
  std::stable_sort(drawn, drawn + n, [](const SDrawn& l, const SDrawn& r) { return l.oz > r.oz; });
  for (int32_t i = 0; i < n; ++i) drawn[i].item->draw(x + drawn[i].ox, y, z + drawn[i].oz, a);
}

bool beginSelectItemDraw(CUITexturedWindow* item, STextureRef* picture, float x, float y, float z, float alpha,
                         float radius, int32_t count) {
  if (count <= 0) return false;
  // Neighbours stand 2 pi / count from the front and the next items 4 pi / count, so the limit
  // lies halfway. With 8 items it is 67.5 degrees: 45 passes, 90 does not.
  if (z > -std::cos(3.0f * kPi / static_cast<float>(count)) * radius) return false;
  const float angles[3] = {0.0f, x / (kTwoPi * radius) * 5.0f, 0.0f};
  const float at[3] = {x, y, radius + z};
  CMini3D::pushAngles(angles, at);
  if (picture != nullptr && picture->name[0] != '\0') {
    CMini3D::selectTexture(picture, 0);
    const float w = kSelectPictureWidth * alpha * 16.0f;
    const float h = kSelectPictureHeight * alpha * 16.0f;
    drawQuad(-0.5f * w, -0.5f * h, 0.0f, w, h, 0xFFFFFFFFu, true);
  }
  // The qualified name bypasses virtual dispatch, so an override that calls this function is not
  // entered again.
  item->CUITexturedWindow::draw(0.0f, 0.0f, 0.0f, alpha);
  return true;
}
