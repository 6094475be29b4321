#include "hud/hud_gauges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/level_kind.h"
#include "core/messages.h"
#include "hud/hud_sources.h"
#include "hud/tournament_panels.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/text_probe.h"

namespace {

// A texture rectangle in 512ths of the HUD texture.
struct SRect512 {
  int32_t left, top, right, bottom;
};

// One polygon from a cleared state, drawn with blend mode 1.
void drawGaugePoly(float x, float y, float width, float height, int32_t hAlign, int32_t vAlign,
                   STextureRef* texture, const SRect512* rect, uint32_t colour = 0xFFFFFFFFu) {
  CHUDPoly poly;
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.hAlign = hAlign;
  poly.vAlign = vAlign;
  poly.colour = colour;
  if (texture != nullptr && rect != nullptr) {
    poly.texture = texture;
    poly.uLeft = static_cast<float>(rect->left) / 512.0f;
    poly.vTop = static_cast<float>(rect->top) / 512.0f;
    poly.uRight = static_cast<float>(rect->right) / 512.0f;
    poly.vBottom = static_cast<float>(rect->bottom) / 512.0f;
  }
  poly.draw(1, 0);
}

bool loadHudTexture(STextureRef& texture) {
  texture.setName(kHudElementsTexture);
  CMini3D::reloadTexture(&texture);
  return true;
}

constexpr int32_t kCentre = CHUDPoly::kAlignCentre;
constexpr const char* kAttractionLabel = "Fish interest";
constexpr const char* kComingLabel = "A fish is coming: wait for Strike!";
constexpr const char* kCastMeterHint = "Push, then let go, when the marker is in the green";
/// What the tension meter is, and what its red top means.
constexpr const char* kTensionLabel = "Line tension";
constexpr const char* kTensionRedLabel = "Red: line may break";
constexpr uint32_t kTensionRedText = 0xFFFF4040u;
/// The drag bar's label: the drag and its keys, up and down.
constexpr const char* kDragLabel = "Drag (E/Q)";
constexpr int32_t kEdge = CHUDPoly::kAlignLeft;

// The gauges' labels' line height, pixels: an eightieth of the safe area's.
float gaugeLabelPixels(const SSafeArea& a) { return a.height() / 80.0f; }

// The height of a line of the gauges' labels at the font's present size,
// from its pen to the foot of its lowest glyph, with a sixth of it between
// lines.
int32_t labelLineHeight(CBitFont& font) {
  const int32_t glyphs = font.getStringHeight("Lg");
  return glyphs + std::max(1, glyphs / 6);
}

// The drag bar at the foot of the safe area: its centre's left end (x, y)
// and its size, pixels.
struct SDragBar {
  float x, y, width, height;
};
SDragBar dragBarPlace(const SSafeArea& a) {
  const float fw = 20.0f * a.wp();
  const float fh = 0.09134615f * fw;
  return {a.left + 1.5f * a.wp(), a.bottom - 0.5f * fh, fw, fh};
}

}  // namespace

bool HUDLineTensionMeter::loadResources(String*, uint32_t) { return loadHudTexture(texture); }
bool HUDDragAdjustment::loadResources(String*, uint32_t) { return loadHudTexture(texture); }
bool HUDFishStamina::loadResources(String*, uint32_t) { return loadHudTexture(texture); }
bool HUDLureStats::loadResources(String*, uint32_t) { return loadHudTexture(texture); }
bool HUDAttractionMeter::loadResources(String*, uint32_t) { return loadHudTexture(texture); }

void HUDLineTensionMeter::draw() {
  if (!hudPlayGuard()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr) return;
  const int32_t fishing = angler->fishingState();
  if (fishing != 8 && fishing != 11) return;
  const float tension = angler->lineTensionPct();
  const SSafeArea a = hudSafeArea();
  const float h = 33.0f * a.hp();
  const float w = 0.2067308f * h;
  const float x = a.left + 1.5f * a.wp() + 0.5f * w;
  const float y = a.bottom - 0.5f * h - 4.3f * a.hp();
  static const SRect512 kFrame = {2, 4, 45, 420};
  {
    // The frame is a box of its own to a text probe, though it holds no
    // text: where the marker stands is read against it.
    CTextProbeBox probe("line tension meter", {x - 0.5f * w, y - 0.5f * h, x + 0.5f * w, y + 0.5f * h});
    drawGaugePoly(x, y, w, h, kCentre, kCentre, &texture, &kFrame);
    const float markerHeight = 3.807692f * a.hp();
    const float markerWidth = markerHeight * 2.291667f * 1.03f;
    const float markerY = y + 0.5f * h - 2.3f * a.hp() - 0.87f * h * tension;
    static const SRect512 kMarker = {4, 428, 59, 476};
    drawGaugePoly(x, markerY, markerWidth, markerHeight, kCentre, kCentre, &texture, &kMarker);
  }
  // Above the meter, what it is and what its red top means: two lines, each
  // a line of the font apart, the lower one clear of the meter's top. The
  // space to the meter's right is left to the fight's readouts. A message in
  // the centre slot (the strike's boxed cue while the hook waits to be set)
  // reaches across them on a 4:3 screen: they step aside while it shows.
  const bool labelled = !hudGame().messageShowing(eMessageSlotCenter);
  if (CBitFont* font = labelled ? gTextFont : nullptr) {
    font->setPixelHeight(gaugeLabelPixels(a));
    const float line = static_cast<float>(labelLineHeight(*font));
    const float top = y - 0.5f * h - 0.5f * a.hp();
    const int32_t left = static_cast<int32_t>(a.left + 1.5f * a.wp());
    const int32_t first = static_cast<int32_t>(top - 2.0f * line);
    const int32_t second = static_cast<int32_t>(top - line);
    const float glyphs = static_cast<float>(font->getStringHeight("Lg"));
    const float width = std::max(font->getStringWidth(kTensionLabel), font->getStringWidth(kTensionRedLabel));
    STextProbeRect panel = drawHudTextPanel(static_cast<float>(left), static_cast<float>(first),
                                            static_cast<float>(left) + width,
                                            static_cast<float>(second) + glyphs, glyphs);
    CTextProbeBox probe("label panel", panel);
    font->printAt(left, first, 0xFFFFBA00u, 0, kTensionLabel);
    font->printAt(left, second, kTensionRedText, 0, kTensionRedLabel);
    font->flush();
  }
}

void HUDDragAdjustment::draw() {
  if (!dragDisplayShows()) return;
  IHudAngler* angler = findHudAngler();
  const SSafeArea a = hudSafeArea();
  const SDragBar bar = dragBarPlace(a);
  const float fw = bar.width;
  const float x = bar.x;
  const float y = bar.y;
  static const SRect512 kFrame = {298, 458, 506, 496};
  drawGaugePoly(x, y, fw, bar.height, kEdge, kCentre, &texture, &kFrame);
  const float segmentWidth = 3.557692f * 1.05f * a.wp();
  const float segmentHeight = segmentWidth * 0.2972973f;
  static const SRect512 kSegment = {306, 420, 343, 442};
  const int32_t drag = angler->dragSetting();
  for (int32_t i = 0; i < drag; ++i) {
    const float sx = x + 0.03365f * fw + 0.1851f * fw * static_cast<float>(i);
    drawGaugePoly(sx, y, segmentWidth, segmentHeight, kEdge, kCentre, &texture, &kSegment);
  }
  // What the bar is and the keys that set it, to its right, on its panel.
  if (CBitFont* font = gTextFont) {
    const SDragLabel label = dragLabelPlace(a, *font);
    font->setPixelHeight(gaugeLabelPixels(a));
    const STextProbeRect panel = drawHudTextPanel(static_cast<float>(label.x), static_cast<float>(label.y),
                                                  static_cast<float>(label.x) + label.width,
                                                  static_cast<float>(label.y) + label.glyphs, label.glyphs);
    CTextProbeBox probe("label panel", panel);
    font->printAt(label.x, label.y, 0xFFFFBA00u, 0, kDragLabel);
    font->flush();
  }
}

SDragLabel dragLabelPlace(const SSafeArea& a, const CBitFont& font) {
  const SDragBar bar = dragBarPlace(a);
  const float pixels = gaugeLabelPixels(a);
  SDragLabel label;
  label.glyphs = static_cast<float>(font.getStringHeightAtPixelHeight(kDragLabel, pixels));
  label.width = font.getStringWidthAtPixelHeight(kDragLabel, pixels);
  label.x = static_cast<int32_t>(bar.x + bar.width + a.wp());
  label.y = static_cast<int32_t>(bar.y - 0.5f * label.glyphs);
  return label;
}

bool dragDisplayShows() {
  if (!hudPlayGuard() || !hudGame().fishingIndicatorsEnabled()) return false;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr) return false;
  const int32_t fishing = angler->fishingState();
  return fishing == 2 || fishing == 3 || fishing == 7 || fishing == 8;
}

float dragDisplayTop(const SSafeArea& a) {
  const float barTop = a.bottom - dragBarPlace(a).height;
  const CBitFont* font = gTextFont;
  if (font == nullptr) return barTop;
  const SDragLabel label = dragLabelPlace(a, *font);
  return std::min(barTop, static_cast<float>(label.y) - hudTextPanelPad(label.glyphs));
}

uint32_t fishStaminaSquareColor(float stamina, int32_t square) {
  const float i = static_cast<float>(square);
  if (stamina > (i + 0.5f) / 5.0f) return 0xCC00FF00u;
  if (stamina > i / 5.0f) return 0xCCFFFF00u;
  return 0xCC111111u;
}

void HUDFishStamina::draw() {
  if (!hudPlayGuard() || !hudGame().fishingIndicatorsEnabled()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr || angler->fishingState() != 8) return;
  const float stamina = angler->hookedFishStaminaPct();
  const SSafeArea a = hudSafeArea();
  const float h = 24.75f * a.hp();
  const float w = 0.3653846f * h;
  const float x = a.left + 0.5f * w + 10.5f * a.hp();
  const float y = a.bottom - 0.5f * h - 4.3f * a.hp();
  static const SRect512 kFrame = {54, 6, 111, 318};
  drawGaugePoly(x, y, w, h, kCentre, kCentre, &texture, &kFrame);
  const float side = 0.1f * h;
  for (int32_t i = 0; i < 5; ++i) {
    const float sx = x - 0.15f * a.wp();
    const float sy = y + 4.0f * a.hp() - static_cast<float>(i) * (side + 0.045f * h);
    drawGaugePoly(sx, sy, side, side, kCentre, kCentre, nullptr, nullptr, 0xCC000000u);
    drawGaugePoly(sx, sy, side, side, kCentre, kCentre, nullptr, nullptr, fishStaminaSquareColor(stamina, i));
  }
}

void HUDLureStats::reset() {
  CHudElement::reset();
  const int32_t kind = hudGame().levelKind();
  enabled = (kind == eLevelKind_Race || isFrontEndKind(kind)) ? 0 : 1;
}

void HUDLureStats::update(float) {}

namespace {

CHUDPoly centredPoly(float x, float y, float width, float height) {
  CHUDPoly poly;
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.hAlign = kCentre;
  poly.vAlign = kCentre;
  return poly;
}

// The cast meter's bar, flat, opaque and wide at the bottom of the screen
// while the cast gesture runs, with what to do in words: the ring in the
// world is thin and half see-through, and its green zones could not be told
// from the water. In a tournament the standings panel holds the lower right
// corner: the meter and its caption then stand above it, so neither covers
// the other.
void drawCastMeterBar(const SHudCastMeter& meter) {
  const SSafeArea a = hudSafeArea();
  const float width = 0.5f * a.width();
  const float height = 0.045f * a.height();
  const float x = a.left + 0.5f * a.width();
  float y = a.bottom - 0.16f * a.height();
  const float margin = 0.15f * height;
  CBitFont* font = gTextFont;
  float glyphs = 0.0f;
  if (font != nullptr) {
    font->setPixelHeight(gaugeLabelPixels(a));
    glyphs = static_cast<float>(font->getStringHeight(kCastMeterHint));
  }
  if (tourneyStandingsShown(hudGame())) {
    // From the bar's middle to the foot of the caption's panel.
    const float below = 0.5f * height + 2.0f * margin + glyphs + 1.0f + hudTextPanelPad(glyphs);
    y = std::min(y, tourneyStandingsTop(a) - 0.01f * a.height() - below);
  }
  CHUDPoly back = centredPoly(x, y, width + 2.0f * margin, height + 2.0f * margin);
  back.colour = 0xFF101820u;
  back.draw(0, 0);
  const float left = x - 0.5f * width;
  for (int32_t i = 0; i < 7; ++i) {
    const float w = (meter.right[i] - meter.left[i]) * width;
    CHUDPoly band = centredPoly(left + meter.left[i] * width + 0.5f * w, y, w, height);
    band.colour = meter.colour[i] | 0xFF000000u;
    band.draw(0, 0);
  }
  const float mw = (meter.markerRight - meter.markerLeft) * width;
  CHUDPoly marker = centredPoly(left + meter.markerLeft * width + 0.5f * mw, y, mw, height + 2.0f * margin);
  marker.colour = 0xFFFFFFFFu;
  marker.draw(0, 0);
  if (font == nullptr) return;
  const float hintWidth = font->getStringWidth(kCastMeterHint);
  const int32_t hintLeft = static_cast<int32_t>(x) - static_cast<int32_t>(hintWidth) / 2;
  const int32_t top = static_cast<int32_t>(y + 0.5f * height + 2.0f * margin);
  // Its shadow one pixel off: on the shore or the pale sky the words need
  // the panel.
  const float panelLeft = static_cast<float>(hintLeft);
  const float panelTop = static_cast<float>(top);
  const STextProbeRect panel =
      drawHudTextPanel(panelLeft, panelTop, panelLeft + hintWidth + 1.0f, panelTop + glyphs + 1.0f, glyphs);
  CTextProbeBox probe("label panel", panel);
  font->printCentered(static_cast<int32_t>(x), top, 0xFFFFFFFFu, 0xFF000000u, kCastMeterHint);
  font->flush();
}

}  // namespace

void HUDLureStats::draw() {
  IHudGame& game = hudGame();
  IHudAngler* angler = gHudHeroAngler;
  if (angler == nullptr || game.modalDialogOpen() || game.pauseMenuOpen()) return;
  SHudCastMeter meter;
  if (angler->castMeter(&meter)) {
    drawCastMeterBar(meter);
    return;
  }
  // While the lure is out: its distance and depth. While aiming: the cast's
  // distance, with the keys that set it, and the water's depth where the
  // cast would land.
  const int32_t fishing = angler->fishingState();
  float castFeet = 0.0f;
  CVector target(0, 0, 0);
  const bool aiming = angler->castAim(&castFeet, &target);
  if (!aiming && fishing != 7 && fishing != 8) return;
  CBitFont* font = gTextFont;
  if (font == nullptr) return;
  const char* distanceLabel = aiming ? "Cast (W/S)" : "Distance";
  int32_t distanceFeet = gLureDistance;
  int32_t depthFeet = gLureDepth;
  if (aiming) {
    distanceFeet = static_cast<int32_t>(std::lround(castFeet));
    const float depth = game.depthAt(target.x, target.z);
    depthFeet = std::isnan(depth) ? 0 : static_cast<int32_t>(std::lround(depth));
  }
  const SSafeArea a = hudSafeArea();
  font->setPixelHeight(gaugeLabelPixels(a));
  const float wD = font->getStringWidth(distanceLabel);
  const float wP = font->getStringWidth("Depth");
  const float x1 = a.left + 2.0f * a.wp() + 0.5f * wD;
  const float x2 = x1 + 0.5f * wD + 2.0f * a.wp() + 0.5f * wP;
  const float labelY = a.top + 2.5f * a.hp();
  const float valueY = labelY + 4.0f * a.hp();
  const float bw = wD + wP + 6.0f * a.wp();
  // As high as its picture's shape asks, and at least as high as its two
  // rows of text: the values hung below the panel's foot at small sizes.
  const float valueFoot = valueY - a.top + static_cast<float>(font->getStringHeight("0123456789ft"));
  background.reset();
  background.x = a.left;
  background.y = a.top;
  background.width = bw;
  background.height = std::max(0.2722513f * bw, valueFoot + 1.5f * a.hp());
  background.hAlign = kEdge;
  background.vAlign = kEdge;
  background.texture = &texture;
  background.uLeft = 308.0f / 512.0f;
  background.vTop = 128.0f / 512.0f;
  background.uRight = 499.0f / 512.0f;
  background.vBottom = 232.0f / 512.0f;
  background.draw(1, 0);
  CTextProbeBox probe("lure panel", {a.left, a.top, a.left + bw, a.top + background.height});
  char distance[32];
  char depth[32];
  snprintf(distance, sizeof distance, "%dft", distanceFeet);
  if (depthFeet < 0) depthFeet = 0;
  if (!aiming) gLureDepth = depthFeet;
  snprintf(depth, sizeof depth, "%dft", depthFeet);
  font->printCentered(static_cast<int32_t>(x1), static_cast<int32_t>(labelY), 0xFFFFBA00u, 0, distanceLabel);
  font->printCentered(static_cast<int32_t>(x2), static_cast<int32_t>(labelY), 0xFFFFBA00u, 0, "Depth");
  font->setPixelHeight(gaugeLabelPixels(a));
  font->printCentered(static_cast<int32_t>(x1), static_cast<int32_t>(valueY), 0xFFFFFFFFu, 0, distance);
  font->printCentered(static_cast<int32_t>(x2), static_cast<int32_t>(valueY), 0xFFFFFFFFu, 0, depth);
  font->flush();
  CHudElement::draw();
}

void HUDAttractionMeter::reset() {
  CHudElement::reset();
  pulseSpeed = 0.25f;
  pulseOffset = 0.0f;
  const int32_t kind = hudGame().levelKind();
  enabled = (kind == eLevelKind_Career || kind == eLevelKind_Quick) ? 1 : 0;
}

void HUDAttractionMeter::update(float dt) {
  IHudAngler* angler = gHudHeroAngler;
  if (angler == nullptr || angler->fishingState() != 7) return;
  const float attraction = angler->lureAttraction();
  const bool interested = angler->fishInterested();
  const float amplitudeFactor = interested ? 0.15f : 0.06f;
  const float speedFactor = interested ? 2.5f : 1.0f;
  const float amplitude = std::fmax(attraction, 0.05f) * amplitudeFactor;
  float offset = pulseOffset + attraction * pulseSpeed * dt * speedFactor;
  if (offset < -amplitude) offset = -amplitude;
  if (offset > amplitude) offset = amplitude;
  pulseOffset = offset;
  if (std::fabs(offset) == amplitude) pulseSpeed = -pulseSpeed;
}

void HUDAttractionMeter::draw() {
  IHudGame& game = hudGame();
  IHudAngler* angler = gHudHeroAngler;
  if (angler == nullptr || game.modalDialogOpen() || game.pauseMenuOpen()) return;
  if (angler->fishingState() != 7) return;
  const bool interested = angler->fishInterested();
  const float level = interested ? 0.65f : angler->lureAttraction();
  const SSafeArea a = hudSafeArea();
  const float u = a.width() / 720.0f;
  const float side = 49.0f * u;
  const float x = a.left + 1.5f * a.wp();
  const float y = a.bottom - 98.0f * u;
  static const SRect512 kBackground = {307, 244, 356, 342};
  static const SRect512 kFillInterested = {457, 244, 506, 342};
  static const SRect512 kFill = {357, 244, 406, 342};
  static const SRect512 kOverlay = {407, 244, 456, 342};
  float fill = pulseOffset + level;
  fill = fill < 0.0f ? 0.0f : (fill > 1.0f ? 1.0f : fill);
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(fill * 255.0f));
  drawGaugePoly(x, y, side, side, kEdge, kEdge, &texture, &kBackground);
  drawGaugePoly(x, y, side, side, kEdge, kEdge, &texture, interested ? &kFillInterested : &kFill,
                (alpha << 24) | 0xFFFFFFu);
  drawGaugePoly(x, y, side, side, kEdge, kEdge, &texture, &kOverlay);
  // What the square is: it fills green as fish take an interest in the
  // lure and turns red while one goes for it, which the label then says, so
  // that red is not taken for the moment to pull. The label starts at the
  // square's left edge: the longer of the two runs on to the right, never
  // off the screen's left edge.
  if (CBitFont* font = gTextFont) {
    font->setPixelHeight(gaugeLabelPixels(a));
    const float line = static_cast<float>(labelLineHeight(*font));
    const char* label = interested ? kComingLabel : kAttractionLabel;
    const float glyphs = static_cast<float>(font->getStringHeight("Lg"));
    const int32_t left = static_cast<int32_t>(x);
    const int32_t top = static_cast<int32_t>(y - line);
    // Its panel ends clear of the square below it.
    STextProbeRect panel = drawHudTextPanel(static_cast<float>(left), static_cast<float>(top),
                                            static_cast<float>(left) + font->getStringWidth(label),
                                            std::min(static_cast<float>(top) + glyphs, y - hudTextPanelPad(glyphs)),
                                            glyphs);
    CTextProbeBox probe("label panel", panel);
    font->printAt(left, top, 0xFFFFBA00u, 0, label);
    font->flush();
  }
  CHudElement::draw();
}
