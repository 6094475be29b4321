/*
 * Lets a menu row edit a number with a slider or a two-way choice with an Off/On switch. Input
 * handling changes the stored value and raises an optional flag through the shared base, so the
 * owner can notice an edit. Drawing does more than paint: it reads the cursor and moves the focus
 * to the row under it, so hovering depends on the row being drawn. Rows are recognised by their
 * label text and by fixed screen fractions, which must change together with the labels and the
 * layout.
 */
#include "ui/option_items.h"

#include <algorithm>
#include <cstring>

#include "render/mini3d.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"

namespace {

constexpr uint32_t kLabelColour = 0xFFDCB000u;
constexpr uint32_t kSelectedLabelColour = 0xFFFFFFFFu;
constexpr uint32_t kChoiceColour = 0xFFF6EB73u;
// The chosen word on the highlighted marker of the focused switch: black
// (as the buttons' words on their highlight) stands at 8:1 on the
// highlight's gold, where the pale choice colour would reach only 2:1.
constexpr uint32_t kChosenOnHighlightColour = 0xFF000000u;

// The slider bars' horizontal band on screen.
constexpr float kBarLeft = 0.52f;
constexpr float kBarRight = 0.78f;

// Both ends are excluded, so a cursor exactly on a band's edge counts as outside.
bool between(float value, float low, float high) { return value > low && value < high; }

}  // namespace

// The slider replaces this default size with its own, while the switch keeps it.
CUIOptionItem::CUIOptionItem(CUIElement* parent) : CUIListItem(parent) {
  width = 4.0f;
  height = 4.0f;
}

// The flag is optional and only ever raised here; whoever owns it has to clear it.
void CUIOptionItem::markChanged() {
  if (changedFlag != nullptr) *changedFlag = 1;
}

// --- Slider --------------------------------------------------------------

CUISlider::CUISlider(CUIElement* parent, float x, float y, float w, float h, float offset,
                     const char* text)
    : CUIOptionItem(parent), posX(x / 64.0f), posY(y / 64.0f), barOffset(offset),
      label(text != nullptr ? text : "") {
  // Sizes and positions are passed in 64ths of a menu unit: a width of 128 is stored as 2.0.
  width = w / 64.0f;
  height = h / 64.0f;
}

// A maximum of 0 becomes 1 because draw divides by max. A span above about 0.00002 takes newValue
// as given, unclamped; a narrower or reversed one ignores it and clamps the old value between the
// two ends.
void CUISlider::setRange(float newMin, float newMax, float newValue) {
  if (newMax == 0.0f) newMax = 1.0f;
  min = newMin;
  max = newMax;
  if ((max - min) / 20.0f > 0.000001f) {
    value = newValue;
  } else {
    value = std::clamp(value, std::min(min, max), std::max(min, max));
  }
}

void CUISlider::setNormalized(float fraction) { value = max * fraction; }

// std::clamp needs a low bound no higher than the high one, so a reversed range collapses to min.
void CUISlider::setValue(float newValue) { value = std::clamp(newValue, min, std::max(min, max)); }

void CUISlider::processInput() {
  // Twenty steps cross the range: from 0 to 1 each is 0.05, and a press at 0.98 stops at 1.
  const float step = (max - min) / 20.0f;
  if (isMenuLeftPressed(controlMap)) {
    value = std::max(value - step, min);
    markChanged();
  }
  if (isMenuRightPressed(controlMap)) {
    value = std::min(value + step, max);
    markChanged();
  }
  if (isMenuMouseLeftDown()) {
    float fx = 0.0f, fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    // Beside the bar the value stays as it was. On a 0 to 1 range a cursor at 0.65 gives 0.13 /
    // 0.26 = 0.5.
    if (between(fx, kBarLeft, kBarRight)) {
      value = (fx - kBarLeft) / (kBarRight - kBarLeft) * (max - min);
      markChanged();
    }
  }
  CUIListItem::processInput();
}

void CUISlider::draw(float x, float y, float z, float s) {
  // A row scaled down this far also skips the hover test below, so it can't take the focus.
  if (s < kMinDrawScale) return;
  float fx = 0.0f, fy = 0.0f;
  menuCursorFractions(&fx, &fy);
  if (between(fx, kBarLeft, kBarRight) && root != nullptr) {
    const bool row = (label == "Music Volume" && between(fy, 0.365f, 0.388f)) ||
                     (label == "Sound Volume" && between(fy, 0.43f, 0.45f)) ||
                     (label == "Brightness" && between(fy, 0.5f, 0.525f));
    if (row) root->setFocus(this);
  }
  const float barX = (posX - 8.0f + barOffset) * s;
  const float barY = y - (posY + height) * s;
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  CMini3D::selectTexture(&kit.sliderBar, 0);
  drawQuad(barX + 0.1f, barY, z, 1.056f * width * s, height * s, 0xFFFFFFFFu, true);
  CMini3D::selectTexture(&kit.sliderButton, 0);
  drawQuad(barX + value / max * width, barY - 0.375f * s, z, 0.75f * s, 0.75f * s, 0xFFFFFFFFu, true);
  drawText(x + posX * s, barY, z, s, isSelected() ? kSelectedLabelColour : kLabelColour, label, 0, 1,
           2);
}

// --- On/off switch -------------------------------------------------------

CUIOnOffOption::CUIOnOffOption(CUIElement* parent, float x, float y, const char* text)
    : CUIOptionItem(parent), posX(x / 64.0f), posY(y / 64.0f), label(text != nullptr ? text : ""),
      onText("On"), offText("Off") {}

void CUIOnOffOption::processInput() {
  CUIListItem::processInput();
  // Each direction picks a fixed side instead of toggling, and the flag is raised even when that
  // side was already chosen.
  if (isMenuLeftPressed(controlMap)) {
    value = 0;
    markChanged();
  } else if (isMenuRightPressed(controlMap)) {
    value = 1;
    markChanged();
  }
  if (isMenuMouseLeftDown() && label == "Invert Aim") {
    float fx = 0.0f, fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    // The gap between the two words changes nothing. Only the horizontal position is tested here;
    // draw uses the vertical one to move the focus.
    if (between(fx, 0.625f, 0.681f)) {
      value = 0;
      markChanged();
    } else if (between(fx, 0.725f, 0.775f)) {
      value = 1;
      markChanged();
    }
  }
}

void CUIOnOffOption::draw(float x, float y, float z, float s) {
  if (s < kMinDrawScale) return;
  const float offX = x + posX + 7.0f;
  const float onX = offX + 2.0f;
  const float textY = (y - posY) * s;
  float fx = 0.0f, fy = 0.0f;
  menuCursorFractions(&fx, &fy);
  // Done before the colours are picked, so a newly hovered row is highlighted in this same draw.
  if (between(fy, 0.533f, 0.567f) && label == "Invert Aim" && root != nullptr) root->setFocus(this);
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  CMini3D::selectTexture(isSelected() ? &kit.buttonHighlight : &kit.button, 0);
  const float markerX = value != 0 ? onX - 0.46875f * s * s : offX - 0.375f * s * s;
  drawQuad(markerX, textY - 0.15f * s, z, 1.875f * s, 0.75f * s, 0xFFFFFFFFu, true);
  drawText(x + posX * s, textY, z, s, isSelected() ? kSelectedLabelColour : kLabelColour, label, 0, 1,
           2);
  const bool highlighted = isSelected();
  drawText(onX * s, textY, z, s, highlighted && value != 0 ? kChosenOnHighlightColour : kChoiceColour, onText, 0, 1,
           2);
  drawText(offX * s, textY, z, s, highlighted && value == 0 ? kChosenOnHighlightColour : kChoiceColour, offText, 0,
           1, 2);
}
