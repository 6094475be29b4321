/*
 * Draws the race's mini map: a square at the right of the safe area with the player's boat in the
 * middle and its heading pointing up. Boats and buoys are gathered as handles when the element
 * starts activating; draw looks up their positions again every frame and leaves out handles that
 * no longer resolve. The gate set through markGate is kept apart from the pair found at
 * activation. Loading must come before drawing, since it fetches the materials and textures, and
 * release gives the material references back.
 */
#include "hud/race_mini_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "core/level_kind.h"
#include "hud/hud_sources.h"
#include "hud/speedometer.h"
#include "render/hud_poly.h"
#include "render/material_cache.h"
#include "render/mini3d.h"

STextureRef raceMapBackground;
STextureRef raceMapGateMark;

namespace {

// kTop and kSide are fractions of the safe height; kRange is in world units, short of the 500 the
// map reaches to each side, so icons stay clear of its border.
constexpr float kTop = 0.21f;
constexpr float kSide = 0.19f;
constexpr float kRange = 400.0f;

// Places an icon by its centre, in fractions of the safe area, for both public wrappers. A texture
// takes precedence over a material, and with neither the stock material 3 is used.
void drawIcon(float x, float y, float width, float height, STextureRef* texture, CMaterialGen3* material,
              float bank) {
  const SSafeArea area = hudSafeArea();
  CHUDPoly poly;
  poly.reset();
  poly.hAlign = CHUDPoly::kAlignCentre;
  poly.vAlign = CHUDPoly::kAlignCentre;
  poly.x = area.left + x * area.width();
  poly.y = area.top + y * area.height();
  poly.width = width * area.width();
  poly.height = height * area.height();
  poly.colour = 0xFFFFFFFFu;
  poly.uLeft = 0.0f;
  poly.vTop = 0.0f;
  poly.uRight = 1.0f;
  poly.vBottom = 1.0f;
  poly.rotation = bank;
  if (texture != nullptr) {
    poly.texture = texture;
  } else {
    poly.material = material != nullptr ? material : CMaterialCache::getStockMaterial(3);
  }
  poly.draw(1, 0);
}

// A world point in the frame of a boat at `origin` heading `yaw`: x to the
// right, z ahead.
CVector toBoatFrame(const CVector& point, const CVector& origin, float yaw) {
  // Only the yaw goes in, so the boat's pitch and roll do not tilt the map. The dot products give
  // the distance along each axis: a point 100 straight ahead becomes x 0, z 100.
  CVector forward;
  orientToDelta(forward, CEulerAngles(0.0f, yaw, 0.0f));
  CVector right;
  orientToDelta(right, CEulerAngles(0.0f, yaw + kMathHalfPi, 0.0f));
  const float dx = point.x - origin.x;
  const float dy = point.y - origin.y;
  const float dz = point.z - origin.z;
  return CVector(right.x * dx + right.y * dy + right.z * dz, dy, forward.x * dx + forward.y * dy + forward.z * dz);
}

}  // namespace

float raceMapTop(const SSafeArea& area) {
  // Under the speedometer's corner: the reading under its dial reaches past
  // 0.21 of the safe height, where the map's far side, the next gates,
  // would stand.
  const SSpeedometerPlace dial = speedometerPlace(area);
  // The larger value wins: a dial ending at 0.25 of the safe height puts the map at 0.255, one
  // ending at 0.15 leaves it at 0.21.
  return std::max(kTop, (dial.bottom - area.top) / area.height() + 0.005f);
}

void drawSafeAreaIcon(float x, float y, float width, float height, STextureRef* texture, float bank) {
  drawIcon(x, y, width, height, texture, nullptr, bank);
}

void drawSafeAreaMaterialIcon(float x, float y, float width, float height, CMaterialGen3* material, float bank) {
  drawIcon(x, y, width, height, nullptr, material, bank);
}

// Linear and not clamped, so an x outside a0 to a1 lands outside b0 to b1; a0 and a1 must differ.
// Mapping 0 from -500..500 to 0.8..1 gives 0.9.
float remapRange(float x, float a0, float a1, float b0, float b1) { return b0 + (b1 - b0) * (x - a0) / (a1 - a0); }

void HUDMiniMapBoatRace::reset() {
  CHudElement::reset();
  if (hudGame().levelKind() != eLevelKind_Race) enabled = 0;
  deactivate(0.0f);
  gateBuoyA = 0;
  gateBuoyB = 0;
  markGate(0, 0);
}

void HUDMiniMapBoatRace::markGate(uint32_t buoyA, uint32_t buoyB) {
  markedGateA = buoyA;
  markedGateB = buoyB;
}

bool HUDMiniMapBoatRace::loadResources(String* error, uint32_t) {
  if (hudGame().levelKind() != eLevelKind_Race) {
    enabled = 0;
    return true;
  }
  enabled = 1;
  arrowColour = {};
  arrowColour.count = 3;
  std::strcpy(arrowColour.name, "maparrow_colour");
  CMini3D::setMaterialVariable(&arrowColour);
  if (raceMapBackground.name[0] == '\0') raceMapBackground.setName("ui\\minimap_race_bg.tga");
  CMini3D::cacheTexture(&raceMapBackground, error, nullptr);
  if (raceMapGateMark.name[0] == '\0') raceMapGateMark.setName("ui\\minimap_race_gate.tga");
  CMini3D::cacheTexture(&raceMapGateMark, error, nullptr);
  String reason;
  // The null test keeps a repeated load from taking a second reference, as release gives back just
  // one.
  if (mapDotMaterial == nullptr) mapDotMaterial = CMaterialCache::getMaterial("equipment\\map_dot", 8, &reason);
  if (playerArrowMaterial == nullptr) {
    playerArrowMaterial = CMaterialCache::getMaterial("equipment\\player_arrow", 8, &reason);
  }
  npcTexture = {};
  npcTexture.setName("equipment\\NPC_DIFF.tga");
  CMini3D::reloadTexture(&npcTexture);
  return true;
}

void HUDMiniMapBoatRace::release() {
  if (mapDotMaterial != nullptr) CMaterialCache::removeReference(mapDotMaterial);
  if (playerArrowMaterial != nullptr) CMaterialCache::removeReference(playerArrowMaterial);
  mapDotMaterial = nullptr;
  playerArrowMaterial = nullptr;
}

// The lists are a snapshot from the moment of activation: a boat that starts its motor later is
// not added until the next activation.
void HUDMiniMapBoatRace::onStateEnter(EHudElementState newState, float seconds) {
  switch (newState) {
    case eHudInactive:
      setOpacity(0.0f, 0.0f);
      raceBoats.setCount(0);
      radarBuoys.setCount(0);
      break;
    case eHudActivating: {
      setOpacity(1.0f, seconds);
      raceBoats.setCount(0);
      radarBuoys.setCount(0);
      gateBuoyA = 0;
      gateBuoyB = 0;
      IHudAngler* angler = findHudAngler();
      SHudBoat own;
      const bool hasOwn = angler != nullptr && angler->boat(&own);
      QXArray<SHudRaceActor> actors;
      hudGame().raceActors(actors);
      for (const SHudRaceActor& actor : actors) {
        if (actor.isBoat) {
          if (actor.motorState != 0 && angler != nullptr && !(hasOwn && own.handle == actor.handle)) {
            raceBoats.add(actor.handle);
          }
        } else if (actor.isBuoy) {
          // A leading underscore marks a buoy of the gate. The first found becomes A and the last
          // of the others B; such buoys do not go on the radar list.
          if (actor.name != nullptr && actor.name[0] == '_') {
            if (gateBuoyA == 0) {
              gateBuoyA = actor.handle;
            } else {
              gateBuoyB = actor.handle;
            }
          } else if (actor.showOnRadar) {
            radarBuoys.add(actor.handle);
          }
        }
      }
      break;
    }
    case eHudActive:
      setOpacity(1.0f, 0.0f);
      break;
    case eHudDeactivating:
      setOpacity(0.0f, seconds);
      break;
  }
}

void HUDMiniMapBoatRace::draw() {
  IHudGame& game = hudGame();
  if (game.pauseMenuOpen() || game.modalDialogOpen()) return;
  IHudAngler* angler = findHudAngler();
  SHudBoat own;
  if (angler == nullptr || !angler->boat(&own)) return;
  const SSafeArea area = hudSafeArea();
  const float a = area.width() / area.height();
  // Dividing by the aspect makes the map square in pixels: at 1024 by 648 W is 0.1202, and both
  // sides come to 123.1 pixels.
  const float W = kSide / a;
  const float X = 1.0f - W;
  const float top = raceMapTop(area);
  drawSafeAreaRect(W, kSide, X, top, 0xFFFFFFFFu, &raceMapBackground, 0, 0, 1, 1);

  // Turns a handle into a position around the own boat. False for handle 0 or an actor that cannot
  // be resolved, and out is then unchanged.
  auto local = [&](uint32_t handle, CVector* out, float* yaw) {
    CVector position;
    if (handle == 0 || !game.resolveActor(handle, &position, yaw)) return false;
    *out = toBoatFrame(position, own.position, own.yaw);
    return true;
  };
  float yaw = 0.0f;
  CVector l1, l2;
  if (local(gateBuoyA, &l1, &yaw) && local(gateBuoyB, &l2, &yaw)) {
    CVector m;
    lerpVector(m, l1, l2, 0.5f);
    if (std::sqrt(m.x * m.x + m.z * m.z) < 400.0000059604645f) {
      const float u1 = remapRange(l1.x, -500, 500, X, 1);
      const float u2 = remapRange(l2.x, -500, 500, X, 1);
      const float w1 = remapRange(-l1.z, -500, 500, X, 1);
      const float w2 = remapRange(-l2.z, -500, 500, X, 1);
      const float length = std::sqrt((u2 - u1) * (u2 - u1) + (w2 - w1) * (w2 - w1));
      drawSafeAreaMaterialIcon(remapRange(m.x, -500, 500, X, 1), remapRange(-m.z, -500, 500, top, top + kSide), 0.001f,
                               length, CMaterialCache::getStockMaterial(0), std::atan2(u2 - u1, w1 - w2));
    }
  }
  // The map spans 1000 units: x 0 falls in the middle and x 250 at three quarters of W. mapY runs
  // the other way, with z 500 on the top edge.
  auto mapX = [&](const CVector& p) { return X + W * (p.x + 500.0f) / 1000.0f; };
  auto mapY = [&](const CVector& p) { return top + kSide * (500.0f - p.z) / 1000.0f; };
  auto inRange = [](const CVector& p) { return std::sqrt(p.x * p.x + p.z * p.z) < kRange; };
  CVector p;
  for (uint32_t handle : radarBuoys) {
    if (!local(handle, &p, &yaw) || !inRange(p)) continue;
    drawSafeAreaMaterialIcon(mapX(p), mapY(p), 0.005f, 0.005f * CMini3D::getViewportAspect(), mapDotMaterial, 0.0f);
  }
  const float enemy[3] = {128.0f, 0.0f, 0.0f};
  // The colour is one shared variable, so it has to be set before each group of arrows; the last
  // write leaves 1, 0, 0 for whatever reads it next.
  CMini3D::setMaterialVariableValues(&arrowColour, enemy);
  for (uint32_t handle : raceBoats) {
    if (handle == own.handle || !local(handle, &p, &yaw) || !inRange(p)) continue;
    // The heading is relative to the player's: a boat on the same course gets 0 and is drawn
    // unrotated, as the player's arrow is.
    drawSafeAreaIcon(mapX(p), mapY(p), 0.01f, 0.018f, &npcTexture, yaw - own.yaw);
  }
  const float player[3] = {0.5f, 0.8f, 8.0f};
  CMini3D::setMaterialVariableValues(&arrowColour, player);
  drawSafeAreaMaterialIcon(X + W / 2.0f, top + 0.5f * kSide, 0.01f, 0.018f, playerArrowMaterial, 0.0f);
  const float neutral[3] = {1.0f, 0.0f, 0.0f};
  CMini3D::setMaterialVariableValues(&arrowColour, neutral);

  // The marked gate last, over the dots and the player's arrow: a bar from
  // buoy to buoy and a square on each, drawn while the gate lies inside the
  // square.
  CVector m1, m2;
  if (local(markedGateA, &m1, &yaw) && local(markedGateB, &m2, &yaw)) {
    const auto inSquare = [](const CVector& q) { return std::fabs(q.x) < 500.0f && std::fabs(q.z) < 500.0f; };
    if (inSquare(m1) && inSquare(m2)) {
      // Worked out in pixels, as equal fractions of the width and the height are not equal lengths
      // on screen.
      const float dx = (mapX(m2) - mapX(m1)) * area.width();
      const float dy = (mapY(m2) - mapY(m1)) * area.height();
      const float length = std::sqrt(dx * dx + dy * dy);
      if (length > 0.0f) {
        drawSafeAreaIcon(0.5f * (mapX(m1) + mapX(m2)), 0.5f * (mapY(m1) + mapY(m2)), length / area.width(),
                         kRaceGateBarThickness, &raceMapGateMark, std::atan2(dy, dx));
      }
      const float side = kRaceGateMarkSide * area.height() / area.width();
      drawSafeAreaIcon(mapX(m1), mapY(m1), side, kRaceGateMarkSide, &raceMapGateMark, 0.0f);
      drawSafeAreaIcon(mapX(m2), mapY(m2), side, kRaceGateMarkSide, &raceMapGateMark, 0.0f);
    }
  }
}
