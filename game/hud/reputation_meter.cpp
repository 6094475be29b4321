#include "hud/reputation_meter.h"

#include <algorithm>
#include <cstdio>

#include "core/level_kind.h"
#include "core/messages.h"
#include "hud/hud_gauges.h"
#include "hud/hud_sources.h"
#include "render/bit_font.h"
#include "render/text_probe.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"

void HUDReputationMeter::reset() {
  CHudElement::reset();
  activate(0.0f);
  enabled = 1;
}

void HUDReputationMeter::onStateEnter(EHudElementState newState, float seconds) {
  switch (newState) {
    case eHudInactive:
      displayTime = kDisplayTime;
      setOpacity(0.0f, 0.0f);
      break;
    case eHudActivating:
      setOpacity(1.0f, seconds);
      break;
    case eHudActive:
      displayTime = kDisplayTime;
      setOpacity(1.0f, 0.0f);
      break;
    case eHudDeactivating:
      setOpacity(0.0f, seconds);
      break;
  }
}

void HUDReputationMeter::update(float dt) {
  IHudGame& game = hudGame();
  if (game.levelKind() != eLevelKind_Career) return;
  game.careerEntry(game.levelName(), &points, &threshold);
  if (state != eHudInactive && (showRequested || showOnLevelStart) && !game.modalDialogOpen()) {
    displayTime -= dt;
    if (displayTime < 0.0f) {
      deactivate(1.0f);
      showRequested = 0;
      showOnLevelStart = 0;
    }
  }
  CHudElement::update(dt);
}

bool HUDReputationMeter::loadResources(String*, uint32_t) {
  texture.setName(kHudElementsTexture);
  CMini3D::reloadTexture(&texture);
  return true;
}

void HUDReputationMeter::release() { showOnLevelStart = 1; }

void HUDReputationMeter::requestShow() {
  showRequested = 1;
  enabled = 1;
  activate(1.0f);
}

namespace {

void drawMeterPoly(float x, float y, float width, float height, int32_t hAlign, int32_t vAlign, STextureRef* texture,
                   int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  CHUDPoly poly;
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.hAlign = hAlign;
  poly.vAlign = vAlign;
  poly.colour = colour;
  if (texture != nullptr) {
    poly.texture = texture;
    poly.uLeft = static_cast<float>(left) / 512.0f;
    poly.vTop = static_cast<float>(top) / 512.0f;
    poly.uRight = static_cast<float>(right) / 512.0f;
    poly.vBottom = static_cast<float>(bottom) / 512.0f;
  }
  poly.draw(1, 0);
}

}  // namespace

namespace {
/// The safe area's hundredth of the height on the 640 x 480 screen the
/// meter's numbers were sized for, pixels.
constexpr float kLayoutHeightPercent = 4.32f;
/// The notch's width, hundredths of the safe area's width.
constexpr float kNotchWidth = 1.2f;
}  // namespace

void HUDReputationMeter::draw() {
  IHudGame& game = hudGame();
  if (!hudPlayGuard() || game.levelKind() != eLevelKind_Career) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr || angler->badCast()) return;
  const int32_t fishing = angler->fishingState();
  if (fishing == 4 || fishing == 7 || fishing == 8) return;
  if (threshold == 0 || threshold < points) return;
  // The top-centre message slot is the meter's place: a message there ("Line
  // broke!", a cast into an obstacle) is news, and the meter steps aside
  // for it rather than have the two read through each other.
  if (game.messageShowing(eMessageSlotTopCenter)) return;
  const int32_t alpha = static_cast<int32_t>(getOpacity() * 255.0f);
  if (alpha < 1) return;
  const uint32_t white = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu;
  const SSafeArea a = hudSafeArea();
  const float wp = a.wp();
  const float hp = a.hp();

  const float barX = (a.left + a.right) / 2.0f;
  const float barY = a.top + 0.5f * kReputationMeterHeight * hp;
  drawMeterPoly(barX, barY, 45.0f * wp, kReputationMeterHeight * hp, 3, 3, &texture, 213, 10, 511, 118, white);

  const float fillLeft = barX - 22.5f * wp + 2.3f * wp;
  const float fillFull = 45.0f * wp - 2.3f * wp - 3.12f * wp;
  const float fillY = barY - 0.45f * wp;
  const float notchY = barY + 0.5f * hp;
  const float fraction = static_cast<float>(points) / static_cast<float>(threshold);
  CBitFont* titles = gTitlesFont;
  // The numbers keep their size to the bar's: the scale of 1.0 they were
  // laid out with is a 640 x 480 screen's, where the safe area's hundredth
  // of the height is 4.32 pixels. At a fixed scale they hung out of a
  // smaller screen's bar, and a larger one's dwarfed them.
  const float numberScale = hp / kLayoutHeightPercent;
  char number[32];
  snprintf(number, sizeof number, "%d", threshold);
  // The threshold stands at the bar's right end, across the fill's line:
  // the fill's track ends short of it, the gap the earned value keeps from
  // it before it, so that a full bar's fill and its notch do not run
  // through the goal's number.
  const float thresholdRight = fillLeft + fillFull;
  float thresholdLeft = thresholdRight;
  if (titles != nullptr) {
    titles->setScale(numberScale);
    thresholdLeft = thresholdRight - titles->getStringWidth(number) * 0.6f;
  }
  const float track = std::max(0.0f, thresholdLeft - 0.8f * wp - 0.6f * wp - fillLeft);
  const float fillWidth = track * fraction;
  drawMeterPoly(fillLeft, fillY, fillWidth, 0.8f * wp, 1, 3, nullptr, 0, 0, 0, 0,
                (static_cast<uint32_t>(alpha) << 24) | 0xDD890Bu);

  const float notchX = fillLeft + fillWidth;
  drawMeterPoly(notchX, notchY, kNotchWidth * wp, 1.0f * hp, 3, 3, &texture, 199, 22, 207, 32, white);

  if (titles == nullptr) return;
  CTextProbeBox probe("reputation meter", {barX - 22.5f * wp, a.top, barX + 22.5f * wp, a.top + kReputationMeterHeight * hp});

  // The earned value beside the notch: after it below half the threshold,
  // before it from half on, so that it never reaches the threshold's number.
  thresholdText.reset();
  thresholdText.setScale(0.6f, 0.0f);
  thresholdText.boxWidth = 512.0f;
  thresholdText.setColor(white, 0.0f);
  thresholdText.setText(number, titles, 2, 3);
  thresholdText.setPositionXY(thresholdRight, fillY + 0.3f * hp, 0.0f);

  pointsText.reset();
  pointsText.setScale(0.5f, 0.0f);
  pointsText.boxWidth = 512.0f;
  pointsText.setColor(white, 0.0f);
  snprintf(number, sizeof number, "%d", points);
  // Beside the notch and a gap clear of its side, never under it: the
  // value's glyphs reach up to the notch's height and would touch it.
  const bool rightAligned = fraction >= 0.5f;
  const float besideNotch = 0.5f * kNotchWidth * wp + 0.4f * wp;
  const float pointsX = rightAligned ? notchX - besideNotch : notchX + besideNotch;
  pointsText.setText(number, titles, rightAligned ? 2 : 1, 3);
  pointsText.setPositionXY(pointsX, notchY + 2.2f * hp, 0.0f);
  pointsText.draw();
  thresholdText.draw();

  titles->setPixelHeight(hp);
  const char* label = "Reputation";
  const float labelWidth = titles->getStringWidth(label);
  const float labelTop = fillY - 0.4f * wp;
  const int32_t labelHeight = titles->getStringHeight(label);
  titles->printCentered(static_cast<int32_t>(labelWidth + fillLeft),
                        static_cast<int32_t>(labelTop - static_cast<float>(labelHeight)), white, 0, label);
  titles->flush();

  pointsText.setScale(1.0f, 0.0f);
  titles->setScale(1.0f);
}
