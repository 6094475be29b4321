/*
 * Draws small textured quads for the front-end screens and the gift card from state that other
 * code sets in the elements. Loading names the shared texture records and caches them; the draws
 * then place their quads by the current safe area, viewport or mouse position. Only the gift card
 * runs over time: processInput picks up a request and calls show, update steps it through spin,
 * hold and fade, and draw shows the result.
 */
#include "hud/menu_hints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/level_kind.h"
#include "core/messages.h"
#include "hud/hud_sources.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/text_probe.h"

STextureRef gMenuHintTexture;
STextureRef gLevelSelectTexture;
STextureRef gCursorTexture;
STextureRef gGarageArrowTexture;
STextureRef gTrophyTitleTexture;
STextureRef gTrophyIntroTexture;
STextureRef gTrophyStripTexture;
STextureRef gTrophyZoomedTexture;
STextureRef gTrophyArrowTexture;
STextureRef gTrophyArrowHighTexture;

namespace {

// The records are named once; caching later finds them by name.
void nameTextures() {
  static bool named = false;
  if (named) return;
  named = true;
  gMenuHintTexture.setName("ui\\trophyintrohud_pc.tga");
  gLevelSelectTexture.setName("ui\\kwd_menuButton.tga");
  gCursorTexture.setName("ui\\CURSOR_PC.tga");
  gGarageArrowTexture.setName("ui\\GARAGEARROW_pc.tga");
  gTrophyTitleTexture.setName("ui\\trophyRoomTitle.tga");
  gTrophyIntroTexture.setName("ui\\trophyIntroHud_pc.tga");
  gTrophyStripTexture.setName("ui\\trophyHUD_pc.tga");
  gTrophyZoomedTexture.setName("ui\\trophyHUDZoomed_pc.tga");
  gTrophyArrowTexture.setName("ui\\TROPHYARROW_pc.tga");
  gTrophyArrowHighTexture.setName("ui\\TROPHYARROWHIGH_pc.tga");
}

bool cacheNamed(STextureRef* texture, String* error) {
  // The name must be in the record before cacheTexture sees it, and any element may be the first
  // to load.
  nameTextures();
  return CMini3D::cacheTexture(texture, error, nullptr);
}

uint32_t whiteWithAlpha(float alpha) {
  // The alpha is cut, not rounded: 0.5 gives 127.5 and so 127, colour 0x7FFFFFFF. It has to lie
  // within 0 to 1, since the shift leaves room for eight bits only.
  return (static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) << 24) | 0xFFFFFFu;
}

// A polygon whose position is its top-left corner, full texture rectangle.
void drawCornerPoly(float x, float y, float width, float height, uint32_t colour, STextureRef* texture) {
  CHUDPoly poly;
  poly.reset();
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.colour = colour;
  poly.texture = texture;
  poly.draw(1, 0);
}

bool menuOrDialogOpen() {
  IHudGame& game = hudGame();
  return game.pauseMenuOpen() || game.modalDialogOpen();
}

}  // namespace

void drawMenuHint(float alpha, int32_t which) {
  // Written as a negated test so that a NaN alpha also draws nothing.
  if (!(alpha > 0.0f)) return;
  nameTextures();
  const uint32_t colour = whiteWithAlpha(alpha);
  const SSafeArea area = hudSafeArea();
  // The bar is a quarter as tall as it is wide, turned from a fraction of the width into one of
  // the height: with a safe area of 1024 by 648, s is 0.079, which is 51.2 pixels.
  const float s = 0.25f * 0.2f * area.width() / area.height();
  if (which == 0 || which == 1) {
    drawSafeAreaRect(0.2f, s, 0.8f, 1.0f - s, colour, &gMenuHintTexture, 0.0f, 0.5f, 1.0f, 1.0f);
  }
  if (which == 0 || which == 2) {
    drawSafeAreaRect(0.2f, s, 0.8f, 1.0f - 2.0f * s, colour, &gMenuHintTexture, 0.0f, 0.0f, 1.0f, 0.5f);
  }
}

// ------------------------------------------------------------ button hints

void HUDMenuButtonHints::reset() {
  CHudElement::reset();
  enabled = 0;
}

bool HUDMenuButtonHints::loadResources(String* error, uint32_t) { return cacheNamed(&gMenuHintTexture, error); }

void HUDMenuButtonHints::draw() {
  if (mode == 0) {
    drawMenuHint(1.0f, value);
    return;
  }
  const float idle = hudGame().inputIdleTime();
  if (idle < 3.0f) return;
  if (idle >= 5.0f) {
    drawMenuHint(1.0f, value);
    return;
  }
  // Between 3 and 5 s the square runs from 169 to just under 225, so the bar appears at about two
  // thirds opacity and jumps to full at 5 s.
  const float ramp = std::clamp((idle + 10.0f) * (idle + 10.0f), 0.0f, 225.0f);
  drawMenuHint(ramp / 255.0f, value);
}

// ------------------------------------------------------------ level-select hints

void HUDLevelSelectionHints::reset() {
  CHudElement::reset();
  enabled = 0;
}

bool HUDLevelSelectionHints::loadResources(String* error, uint32_t) {
  return cacheNamed(&gLevelSelectTexture, error);
}

void HUDLevelSelectionHints::draw() {
  if (text[0] == '\0') return;
  const SSafeArea area = hudSafeArea();
  const float barY = area.top + 0.9f * area.height();
  const float barH = 0.1f * area.height();
  CHUDPoly poly;
  poly.reset();
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  poly.x = area.left + 0.3f * area.width();
  poly.y = barY;
  poly.width = 0.4f * area.width();
  poly.height = barH;
  poly.colour = 0xFFFFFFFFu;
  poly.useCornerColours = 0;
  poly.texture = &gLevelSelectTexture;
  // Mirrored left to right: the bar's art points the other way.
  poly.uLeft = 233.0f / 256.0f;
  poly.uRight = 23.0f / 256.0f;
  poly.vTop = 0.0f;
  poly.vBottom = 1.0f;
  poly.draw(1, 0);
  CBitFont* font = gTitlesFont;
  if (font == nullptr) return;
  // The font is shared through a global, so its present pixel height is worked out here and put
  // back after printing; a return added in between would leave the font resized.
  const float saved = font->baseSize() * font->getScale();
  // The smaller ratio wins, so the text fits in both directions: 1280 by 720 gives min(1.6, 1.2),
  // a text height of 10.8 pixels.
  const float screenScale = std::min(static_cast<float>(screenWidth) / 800.0f, static_cast<float>(screenHeight) / 600.0f);
  font->setPixelHeight(9.0f * screenScale);
  const float th = static_cast<float>(font->getStringHeight(text));
  // Centred in the bar, then lowered by a tenth of its height: with barY 619.2 and barH 64.8, a 10
  // pixel text starts at 619.2 + 6.48 + 27.4, cut to 653.
  const int32_t y = static_cast<int32_t>(barY + 0.1f * barH + (barH - th) / 2.0f);
  font->printCenteredInClip(y, 0xFFFFFFFFu, 0xFF000000u, text);
  font->setPixelHeight(saved);
}

// ------------------------------------------------------------ cursor and garage arrow

void HUDMouseCursor::reset() { enabled = 1; }

bool HUDMouseCursor::loadResources(String* error, uint32_t) { return cacheNamed(&gCursorTexture, error); }

void HUDMouseCursor::draw() {
  if (!enabled) return;
  const int32_t kind = hudGame().levelKind();
  // A range test, so the front-end kinds have to stay consecutive in the enum.
  const bool frontEnd = kind >= eLevelKind_Aquarium && kind <= eLevelKind_MainMenu;
  if (!frontEnd && !menuOrDialogOpen()) return;
  int32_t mx = 0;
  int32_t my = 0;
  hudGame().mousePosition(&mx, &my);
  // The texture's top-left corner is the hot spot. The pointer lies over
  // everything it is moved over, the texts too.
  CTextProbeOverlay overlay;
  drawCornerPoly(static_cast<float>(mx), static_cast<float>(my), 32.0f, 32.0f, 0xFFFFFFFFu, &gCursorTexture);
}

void HUDGaragePCArrow::reset() {
  CHudElement::reset();
  enabled = 0;
}

bool HUDGaragePCArrow::loadResources(String* error, uint32_t) { return cacheNamed(&gGarageArrowTexture, error); }

void HUDGaragePCArrow::draw() {
  const SSafeArea area = hudSafeArea();
  const float width = area.width() - 10.0f;
  const float height = width * 0.125f;
  // The strip's lower edge hangs 27 pixels below the safe area.
  drawCornerPoly(area.left, area.bottom - height + 27.0f, width, height, 0xFFFFFFFFu, &gGarageArrowTexture);
}

// ------------------------------------------------------------ trophy room

void HUDAquariumInfo::reset() {
  CHudElement::reset();
  enabled = 0;
}

bool HUDAquariumInfo::loadResources(String* error, uint32_t) {
  if (hudGame().levelKind() != eLevelKind_Aquarium) return true;
  STextureRef* const order[] = {&gTrophyTitleTexture, &gTrophyIntroTexture,  &gTrophyStripTexture,
                                &gTrophyZoomedTexture, &gTrophyArrowTexture, &gTrophyArrowHighTexture};
  for (STextureRef* texture : order) {
    if (!cacheNamed(texture, error)) return false;
  }
  return true;
}

void HUDAquariumInfo::draw() {
  if (!enabled || menuOrDialogOpen()) return;
  // loadResources leaves early in other levels, so the records may not have been named through it.
  nameTextures();
  const SSafeArea area = hudSafeArea();
  const float s = 0.125f * area.width() / area.height();
  if (mode == 0) {
    drawSafeAreaRect(0.8f, s, 0.1f, 0.1f, 0xFFFFFFFFu, &gTrophyTitleTexture, 0, 0, 1, 1);
    drawMenuHint(1.0f, 0);
    return;
  }
  if (mode == 2) {
    drawSafeAreaRect(1.0f, s, 0.0f, 1.0f - s, 0xFFFFFFFFu, &gTrophyZoomedTexture, 0, 0, 1, 1);
    return;
  }
  if (mode != 1) return;
  drawSafeAreaRect(1.0f, s, 0.0f, 1.0f - s, 0xFFFFFFFFu, &gTrophyStripTexture, 0, 0, 1, 1);
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  CMini3D::getViewport(&x0, &y0, &x1, &y1);
  int32_t mx = 0;
  int32_t my = 0;
  hudGame().mousePosition(&mx, &my);
  // The highlight depends on the mouse's horizontal position only, not on whether it is over an
  // arrow. A zero x1 gives r 0, which counts as the left side.
  const float r = x1 != 0.0f ? static_cast<float>(mx) / x1 : 0.0f;
  const int32_t highlight = r < 0.2f ? 1 : (r > 0.8f ? 2 : 0);
  for (int32_t side = 1; side <= 2; ++side) {
    CHUDPoly poly;
    poly.reset();
    poly.hAlign = CHUDPoly::kAlignLeft;
    poly.vAlign = CHUDPoly::kAlignTop;
    poly.x = side == 1 ? x0 + 7.0f : x1 - 7.0f - 64.0f;
    poly.y = y0 + 128.0f;
    poly.width = 64.0f;
    poly.height = 64.0f;
    poly.colour = 0xB4FFFFFFu;
    poly.texture = highlight == side ? &gTrophyArrowHighTexture : &gTrophyArrowTexture;
    // Each texture holds both arrows side by side, the left one in its left half.
    poly.uLeft = side == 1 ? 0.0f : 0.5f;
    poly.uRight = side == 1 ? 0.5f : 1.0f;
    poly.vTop = 0.0f;
    poly.vBottom = 1.0f;
    poly.draw(1, 0);
  }
}

// ------------------------------------------------------------ gift card

void HUDGiftCard::reset() {
  CHudElement::reset();
  enabled = 0;
}

bool HUDGiftCard::loadResources(String*, uint32_t) {
  cardTexture = {};
  cardTexture.setName("world\\giftcard_diff.tga");
  CMini3D::reloadTexture(&cardTexture);
  return true;
}

void HUDGiftCard::show() {
  enabled = 1;
  phase = 0;
  // In each pair the call with 0 seconds sets the starting value and the next one starts the
  // change from there, so their order matters.
  setScale(0.0f, 0.0f);
  setScale(1.0f, 2.5f);
  setOpacity(0.0f, 0.0f);
  setOpacity(1.0f, 2.0f);
  // The bank channel is the spin speed, radians per frame.
  setBank(1.7f, 0.0f);
  setBank(0.3f, 2.0f);
  spinAngle = 0.0f;
}

void HUDGiftCard::processInput(float dt) {
  CHudElement::processInput(dt);
  // A request made while a card is showing is left in place and starts a new card once this one is
  // disabled.
  if (enabled) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr || !angler->giftCardRequested()) return;
  show();
  angler->clearGiftCardRequest();
}

void HUDGiftCard::update(float dt) {
  CHudElement::update(dt);
  constexpr float kTwoPi = 6.2831854820251465f;
  if (phase == 0) {
    if (getScale() <= 0.97f) {
      spinAngle += getBank();
      return;
    }
    const float m = std::fmod(spinAngle, kTwoPi);
    // m is the turn made since the card was last upright and r what is left to the next time: a
    // spinAngle of 20 is three turns and m 1.15, so r is 5.13.
    const float r = kTwoPi - m;
    if (m == 0.0f || r < 0.07f) {
      setBank(0.0f, 0.0f);
      phase = 1;
      spinAngle = 0.0f;
      holdTimeLeft = 3.0f;
      return;
    }
    // The last step stops short of the upright position.
    if (getBank() > r) setBank(r - 0.03f, 0.0f);
    // With r 0.2 and a speed of 0.3 the speed is cut to 0.17, leaving 0.03, which the next update
    // takes as upright. An uncut step could jump over the 0.07 window and cost another turn.
    spinAngle += getBank();
  } else if (phase == 1) {
    holdTimeLeft = std::max(holdTimeLeft - dt, 0.0f);
    if (holdTimeLeft == 0.0f) {
      setOpacity(0.0f, 1.0f);
      phase = 2;
    }
  } else if (phase == 2) {
    if (getOpacity() == 0.0f) enabled = 0;
  }
}

void HUDGiftCard::draw() {
  if (!enabled || menuOrDialogOpen()) return;
  const SSafeArea area = hudSafeArea();
  const float cardW = 0.28f * area.width() * getScale();
  // 306 by 511 is the shape of the texture area used below, rows 1 to 307 and columns 0 to 511, so
  // the art is not stretched.
  const float cardH = cardW * 306.0f / 511.0f;
  CHUDPoly poly;
  poly.reset();
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  poly.x = std::trunc(area.left + area.width() / 2.0f - cardW / 2.0f);
  // The top edge does not depend on the scale, so the card grows downwards from it while staying
  // centred across.
  poly.y = std::trunc(area.top + area.height() * yDepthPercent / 100.0f);
  poly.width = cardW;
  poly.height = cardH;
  poly.useCornerColours = 0;
  poly.colour = whiteWithAlpha(getOpacity());
  poly.texture = &cardTexture;
  poly.uLeft = 0.0f;
  poly.uRight = 511.0f / 512.0f;
  poly.vTop = 1.0f / 512.0f;
  poly.vBottom = 307.0f / 512.0f;
  poly.rotation = spinAngle;
  poly.setRotateAboutCentre(true);
  poly.draw(1, 0);
}
