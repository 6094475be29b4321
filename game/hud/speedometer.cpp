#include "hud/speedometer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/math/angles.h"
#include "core/level_kind.h"
#include "core/messages.h"
#include "hud/fish_finder.h"
#include "hud/hud_sources.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/text_probe.h"

namespace {

constexpr float kMphPerFootPerSecond = 0.6818182f;
constexpr float kDegreesToRadians = 0.017453292f;

// Boat classes 6 and 8 are the fast ones with the 80-mile-per-hour dial.
bool usesEightyDial(int32_t boatClass) { return boatClass == 6 || boatClass == 8; }

}  // namespace

float speedometerNeedleDegrees(float speedometerSpeed, bool eightyDial) {
  const float mph = std::fabs(speedometerSpeed * kMphPerFootPerSecond);
  const float offset = eightyDial ? 40.0f : 30.0f;
  return 4.0f * mph - 4.0f * offset;
}

CVector windIndicatorPosition(const CVector& cameraPosition, const CVector& cameraAngles, float baseDiagonal) {
  // Tilted a little downward from the view direction so the arrow floats
  // below the centre of the screen.
  CVector direction;
  orientToDelta(direction, CEulerAngles(cameraAngles.x + 0.2513274f, cameraAngles.y, cameraAngles.z));
  const float d = 15.0f * baseDiagonal;
  return CVector(cameraPosition.x + direction.x * d, cameraPosition.y + direction.y * d,
                 cameraPosition.z + direction.z * d);
}

namespace {

int32_t windMph(float feetPerSecond) { return static_cast<int32_t>(feetPerSecond * 0.681818f); }

}  // namespace

void formatWindSpeed(char* out, int32_t size, float feetPerSecond) {
  // Named: on its own under an arrow too small to make out, "0 MPH" at the
  // foot of the screen read as a speed of the angler on foot's own.
  snprintf(out, static_cast<size_t>(size), "Wind: %i MPH", windMph(feetPerSecond));
}

bool windIndicatorShowsArrow(float feetPerSecond) { return windMph(feetPerSecond) != 0; }

void HUDBoatSpeedometer::reset() {
  CHudElement::reset();
  fade = 1.0f;
  allowed = 1;
  unusedWord = 0;
  idleTime = 0.0f;
}

bool HUDBoatSpeedometer::loadResources(String*, uint32_t) {
  dialTexture.setName("ui\\speedo_new.tga");
  CMini3D::reloadTexture(&dialTexture);
  dial80Texture.setName("ui\\speedo_new_80.tga");
  CMini3D::reloadTexture(&dial80Texture);
  return true;
}

void HUDBoatSpeedometer::update(float dt) {
  if (state == eHudInactive || !allowed) return;
  IHudAngler* angler = findHudAngler();
  SHudBoat boat;
  if (angler == nullptr || !angler->boat(&boat)) return;
  if (boat.signedSpeed != 0.0f) {
    idleTime = 2.0f;
  } else {
    idleTime = std::max(idleTime - dt, 0.0f);
  }
  // Steps per frame, not per second: in within five frames, out within fifteen.
  fade = std::clamp(fade + (idleTime > 0.0f ? 0.2f : -0.07f), 0.0f, 1.0f);
  CHudElement::update(dt);
}

void HUDBoatSpeedometer::draw() {
  if (state == eHudInactive || !allowed) return;
  IHudGame& game = hudGame();
  if (game.modalDialogOpen() || game.pauseMenuOpen()) return;
  if (fishFinder != nullptr && fishFinder->zoomedOut) return;
  if (game.cameraMode() != 0 || fade == 0.0f) return;
  IHudAngler* angler = findHudAngler();
  SHudBoat boat;
  if (angler == nullptr || !angler->boat(&boat)) return;
  const int32_t motor = boat.motorState;
  if (motor == 0 || motor == 6 || motor == 7 || motor == 8) return;
  const uint32_t colour = (static_cast<uint32_t>(static_cast<int32_t>(fade * 255.0f)) << 24) | 0xFFFFFFu;
  const bool eighty = usesEightyDial(boat.boatClass);
  const SSafeArea area = hudSafeArea();
  const SSpeedometerPlace place = speedometerPlace(area);
  const float dh = place.height;
  const float dw = place.width;
  const float cx = place.centreX;
  const float cy = place.centreY;
  CHUDPoly dial;
  dial.reset();
  dial.hAlign = CHUDPoly::kAlignCentre;
  dial.vAlign = CHUDPoly::kAlignCentre;
  dial.x = cx;
  dial.y = cy;
  dial.width = dw;
  dial.height = dh;
  dial.colour = colour;
  dial.texture = eighty ? &dial80Texture : &dialTexture;
  dial.uLeft = 0.0f;
  dial.vTop = 0.0f;
  dial.uRight = 122.0f / 128.0f;
  dial.vBottom = 123.0f / 128.0f;
  dial.draw(1, 0);
  const float nl = dh * 64.0f / 123.0f;
  CHUDPoly needle;
  needle.reset();
  needle.hAlign = CHUDPoly::kAlignCentre;
  needle.vAlign = CHUDPoly::kAlignBottom;
  needle.x = cx;
  needle.y = cy + 0.1f * dh;
  needle.width = nl * 0.046875f;
  needle.height = nl;
  needle.colour = colour;
  needle.texture = &dialTexture;
  needle.uLeft = 123.0f / 128.0f;
  needle.vTop = 8.0f / 128.0f;
  needle.uRight = 126.0f / 128.0f;
  needle.vBottom = 72.0f / 128.0f;
  // About the dial's centre, not the needle's own: a needle turned about
  // its middle reads the same at 0 and at 40.
  needle.setRotateAboutCentre(false);
  needle.useCustomPivot = 1;
  needle.pivotX = cx;
  needle.pivotY = cy;
  needle.rotation = speedometerNeedleDegrees(boat.speedometerSpeed, eighty) * kDegreesToRadians;
  needle.draw(1, 0);
  // The dial has no scale of its own: under it, what it is and what it
  // reads, fading with it, on a panel of its own (the sky behind it is as
  // pale as the words).
  if (CBitFont* font = gTextFont) {
    char reading[48];
    formatBoatSpeed(reading, sizeof reading, boat.speedometerSpeed);
    font->setPixelHeight(area.height() / 80.0f);
    const float width = font->getStringWidth(reading);
    const float glyphs = static_cast<float>(font->getStringHeight(reading));
    const float left = static_cast<float>(static_cast<int32_t>(cx) - static_cast<int32_t>(width) / 2);
    const float top = static_cast<float>(static_cast<int32_t>(place.readingTop));
    const STextProbeRect panel = drawHudTextPanel(left, top, left + width + 1.0f, top + glyphs + 1.0f, glyphs, fade);
    CTextProbeBox probe("label panel", panel);
    font->printCentered(static_cast<int32_t>(cx), static_cast<int32_t>(place.readingTop), colour,
                        colour & 0xFF000000u, reading);
    font->flush();
  }
  CHudElement::draw();
}

SSpeedometerPlace speedometerPlace(const SSafeArea& area) {
  SSpeedometerPlace place;
  place.height = 19.0f * area.hp();
  place.width = place.height * 122.0f / 123.0f;
  place.centreX = area.right - place.width * 0.5f;
  place.centreY = area.top + 0.5f * place.height;
  place.left = area.right - place.width;
  place.bottom = place.centreY + 0.5f * place.height;
  place.readingTop = place.bottom + 0.5f * area.hp();
  if (const CBitFont* font = gTextFont) {
    // The widest reading a boat shows, with its shadow and its panel, which
    // stands clear of the dial, at the size the reading is drawn at.
    const float glyphs =
        static_cast<float>(font->getStringHeightAtPixelHeight("Speed: 88 mph", area.height() / 80.0f));
    const float pad = hudTextPanelPad(glyphs);
    place.readingTop = std::max(place.readingTop, place.bottom + pad);
    const float wide = font->getStringWidthAtPixelHeight("Speed: 88 mph", area.height() / 80.0f) + 2.0f + 2.0f * pad;
    place.left = std::min(place.left, place.centreX - 0.5f * wide);
    place.bottom = place.readingTop + glyphs + 2.0f + pad;
  }
  return place;
}

void formatBoatSpeed(char* out, int32_t size, float feetPerSecond) {
  snprintf(out, static_cast<size_t>(size), "Speed: %d mph",
           static_cast<int32_t>(std::fabs(feetPerSecond * 0.6818182f) + 0.5f));
}

void HUDWindIndicator::draw() {
  IHudGame& game = hudGame();
  if (game.difficulty() == 0 && game.levelKind() != eLevelKind_Casting) return;
  if (!hudPlayGuard()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr) return;
  const int32_t fishing = angler->fishingState();
  if (fishing != 2 && fishing != 3) return;
  const float savedX = g_mini3d.projScaleX;
  const float savedY = g_mini3d.projScaleY;
  CMini3D::setFieldOfView(1.0f, 0);
  CVector cameraPosition;
  CVector cameraAngles;
  game.camera(&cameraPosition, &cameraAngles);
  const CVector at = windIndicatorPosition(cameraPosition, cameraAngles, angler->windBaseDiagonal());
  const float position[3] = {at.x, at.y, at.z};
  const float angles[3] = {0.0f, game.windHeading(), 0.0f};
  CMini3D::pushAngles(angles, position);
  CMini3D::clear(2);
  // A calm has no direction: at "0 MPH" an arrow would point the player
  // somewhere the wind does not blow.
  const float windSpeed = game.windSpeed();
  if (windIndicatorShowsArrow(windSpeed)) angler->drawWindArrow();
  CBitFont* font = gTitlesFont;
  if (font != nullptr) {
    char text[32];
    formatWindSpeed(text, sizeof text, windSpeed);
    font->setScale(0.5f);
    const SSafeArea area = hudSafeArea();
    const float width = font->getStringWidth(text);
    const int32_t x = static_cast<int32_t>(area.left + (area.right - area.left - width) / 2.0f);
    // The HUD texts' font: the second instance, whose height scale the
    // HUD texts set, not the messages' first one.
    CBitFont* hudFont = gHudFont2 != nullptr ? gHudFont2 : font;
    const float lineHeight = hudFont->baseSize() * hudFont->getScale();
    const int32_t y = static_cast<int32_t>(area.bottom - 2.0f * lineHeight);
    // On a panel: under the arrow lies the water, the shore or the deck.
    const float glyphs = static_cast<float>(font->getStringHeight(text));
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const STextProbeRect panel = drawHudTextPanel(left, top, left + width, top + glyphs, glyphs);
    CTextProbeBox probe("label panel", panel);
    font->printAt(x, y, 0xFFFFFFFFu, 0, text);
    CBitFont::flushAll();
  }
  CMini3D::setProjectionScale(savedX, savedY);
  CMini3D::popMatrix();
}
