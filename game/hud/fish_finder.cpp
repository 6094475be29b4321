#include "hud/fish_finder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "base/math/cubic_curve.h"
#include "core/level_kind.h"
#include "core/messages.h"
#include "hud/hud_gauges.h"
#include "hud/hud_sources.h"
#include "hud/reputation_meter.h"
#include "hud/speedometer.h"
#include "hud/tournament_panels.h"
#include "platform/control_map.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/device_textures.h"
#include "render/hud_poly.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/text_probe.h"

uint8_t mapKeyLatch = 0;

namespace {

constexpr const char* kOpenFunction = "void OnMapDeviceOpen()";
constexpr const char* kCloseFunction = "void OnMapDeviceClose()";
constexpr const char* kObjectiveFunction = "void showObjective()";
constexpr const char* kMapMaterialPrefix = "equipment\\GPSMAP_";
// Feet from the angler to the near map's edges.
constexpr float kNearMapRadius = 600.0f;
// Half the near map's side, as a fraction of the safe area's height.
constexpr float kNearMapHalfSide = 0.175f;

// One white polygon from a cleared state.
CHUDPoly makePoly(float x, float y, float width, float height, int32_t hAlign, int32_t vAlign, STextureRef* texture) {
  CHUDPoly poly;
  poly.reset();
  poly.x = x;
  poly.y = y;
  poly.width = width;
  poly.height = height;
  poly.hAlign = hAlign;
  poly.vAlign = vAlign;
  poly.colour = 0xFFFFFFFFu;
  poly.texture = texture;
  return poly;
}

void loadNamed(STextureRef& texture, const char* name) {
  texture = {};
  texture.setName(name);
  CMini3D::reloadTexture(&texture);
}

CMaterialGen3* loadMaterial(const char* name, uint32_t mask) {
  String error;
  CMaterialGen3* material = CMaterialCache::getMaterial(name, mask, &error);
  if (material != nullptr) material->cache(&error, nullptr);
  return material;
}

void dropMaterial(CMaterialGen3*& material) {
  if (material != nullptr) CMaterialCache::removeReference(material);
  material = nullptr;
}

// What the sonar changes of the drawing state and puts back.
struct SSavedDrawState {
  float a, r, g, b;
  uint32_t lighting;
  uint32_t cull;
};

bool isTournamentKind(int32_t kind) { return kind == eLevelKind_Tournament || kind == eLevelKind_Invitational; }

CVector delta(float yaw) {
  CVector out;
  orientToDelta(out, CEulerAngles(0.0f, yaw, 0.0f));
  return out;
}

}  // namespace

int32_t fishKept(const SHudSpawner& spawner) { return spawner.initSpawnCount * spawner.maxSpawns; }

bool marksFish(const SHudSpawner& spawner, int32_t most) {
  const int32_t kept = fishKept(spawner);
  if (kept < 1 || 2 * kept <= most) return false;
  // Awake with every fish gone (caught or spat), nothing holds there now.
  return !spawner.awake || spawner.fishCount > 0;
}

bool clipMapToLake(float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax, float vMax,
                   SMapClip* clip) {
  if (!(uMax > uMin) || !(vMax > vMin) || !(x1 > x0) || !(y1 > y0)) return false;
  clip->uMin = std::max(uMin, 0.0f);
  clip->uMax = std::min(uMax, 1.0f);
  clip->vMin = std::max(vMin, 0.0f);
  clip->vMax = std::min(vMax, 1.0f);
  if (!(clip->uMax > clip->uMin) || !(clip->vMax > clip->vMin)) return false;
  const float sx = (x1 - x0) / (uMax - uMin);
  const float sy = (y1 - y0) / (vMax - vMin);
  clip->x0 = x0 + (clip->uMin - uMin) * sx;
  clip->x1 = x0 + (clip->uMax - uMin) * sx;
  clip->y0 = y0 + (clip->vMin - vMin) * sy;
  clip->y1 = y0 + (clip->vMax - vMin) * sy;
  return true;
}

int32_t mapPieces(float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax, float vMax,
                  SMapClip pieces[9]) {
  if (!(uMax > uMin) || !(vMax > vMin) || !(x1 > x0) || !(y1 > y0)) return 0;
  const float sx = (x1 - x0) / (uMax - uMin);
  const float sy = (y1 - y0) / (vMax - vMin);
  // Three columns: past the west edge, over the texture, past the east edge
  // (each may be empty); rows likewise, north to south.
  const float u[4] = {uMin, std::clamp(0.0f, uMin, uMax), std::clamp(1.0f, uMin, uMax), uMax};
  const float v[4] = {vMin, std::clamp(0.0f, vMin, vMax), std::clamp(1.0f, vMin, vMax), vMax};
  const float uPinned[3] = {kMapEdgeInset, 0.0f, 1.0f - kMapEdgeInset};
  const float vPinned[3] = {kMapEdgeInset, 0.0f, 1.0f - kMapEdgeInset};
  SMapClip lake = {};
  const bool overLake = clipMapToLake(x0, y0, x1, y1, uMin, vMin, uMax, vMax, &lake);
  int32_t count = 0;
  for (int32_t row = 0; row < 3; ++row) {
    if (!(v[row + 1] > v[row])) continue;
    for (int32_t column = 0; column < 3; ++column) {
      if (!(u[column + 1] > u[column])) continue;
      SMapClip& piece = pieces[count++];
      if (row == 1 && column == 1 && overLake) {
        piece = lake;
        continue;
      }
      piece.x0 = x0 + (u[column] - uMin) * sx;
      piece.x1 = x0 + (u[column + 1] - uMin) * sx;
      piece.y0 = y0 + (v[row] - vMin) * sy;
      piece.y1 = y0 + (v[row + 1] - vMin) * sy;
      piece.uMin = column == 1 ? u[1] : uPinned[column];
      piece.uMax = column == 1 ? u[2] : uPinned[column];
      piece.vMin = row == 1 ? v[1] : vPinned[row];
      piece.vMax = row == 1 ? v[2] : vPinned[row];
    }
  }
  return count;
}

void filterSonarSpikes(float* samples, int32_t count) {
  for (int32_t i = 1; i + 1 < count; ++i) {
    const float s = samples[i];
    if (std::fabs(s) < 0.01f) continue;
    const float left = samples[i - 1];
    const float right = samples[i + 1];
    const float a = s - left;
    const float b = s - right;
    if (std::fabs(a / s) > 0.2f && std::fabs(b / s) > 0.2f && a * b > 0.0f) samples[i] = (left + right) / 2.0f;
  }
}

float sonarPointerY(float h, float depth, float scale) {
  const float f = 1.0f - depth / scale;
  return h - h * f * f;
}

float sonarDepthTextY(float pointerY, float g, float h) {
  return std::min(std::max(pointerY - 1.5f * g, 0.5f * g), h - 1.5f * g);
}

bool isUsableSonarScale(float scale) { return std::isfinite(scale) && scale != 0.0f && scale < FLT_MAX; }

HUDFishFinder::HUDFishFinder() = default;

HUDFishFinder::~HUDFishFinder() { HUDFishFinder::release(); }

void HUDFishFinder::reset() {
  CHudElement::reset();
  if (hudGame().isFrontEndLevel()) enabled = 0;
  deactivate(0.0f);
  openFraction = 0.0f;
  zoomedOut = 0;
}

void HUDFishFinder::onStateEnter(EHudElementState newState, float seconds) {
  if (newState == eHudActive) {
    hudGame().callLevelScript(kObjectiveFunction);
    if (liveWellWindow != nullptr) {
      liveWellWindow->pinned = 1;
      liveWellWindow->activate(0.0f);
    }
  } else if (newState == eHudDeactivating) {
    if (liveWellWindow != nullptr) liveWellWindow->pinned = 0;
  }
  CHudElement::reset();
  (void)seconds;
}

bool HUDFishFinder::loadResources(String*, uint32_t) {
  release();
  IHudGame& game = hudGame();
  if (game.isFrontEndLevel()) return true;
  loadNamed(screenTexture, "ui\\gps_screen_diff.tga");
  loadNamed(fishIconTexture, "ui\\minimap_fishicon.tga");
  loadNamed(depthArrowTexture, "ui\\loading_arrow.tga");
  loadNamed(northTexture, "ui\\GPS_NORTH_DIFF.tga");
  loadNamed(startMarkerTexture, "MINI_MAPS\\fish_start.tga");
  loadNamed(spawnerMarkerTexture, "MINI_MAPS\\BUOY_MARKER.tga");
  loadNamed(startArrowTexture, "equipment\\arrow_YELLOW.tga");
  loadNamed(waterTempLabelTexture, "ui\\WATER_TEMP_TXT_DIFF.tga");
  loadNamed(boatTexture, "equipment\\boat_sil_DIFF.tga");
  if (gpsMapMaterial == nullptr) {
    // The map is named after the set up to its first '_'.
    const char* setName = game.portalSetName();
    const char* underscore = std::strchr(setName, '_');
    const size_t partLength = underscore != nullptr ? static_cast<size_t>(underscore - setName) : std::strlen(setName);
    char part[256];
    snprintf(part, sizeof part, "%.*s", static_cast<int>(std::min<size_t>(partLength, sizeof part - 1)), setName);
    if (std::strlen(kMapMaterialPrefix) + std::strlen(part) >= 40) {
      char message[512];
      snprintf(message, sizeof message,
               "Tried to look for GPS Map material '%s%s' but was longer than 40 characters.", kMapMaterialPrefix,
               part);
      assertDialog(message, ".\\core\\hud_fishfinder", 772);
    } else {
      char name[64];
      snprintf(name, sizeof name, "%s%s", kMapMaterialPrefix, part);
      gpsMapMaterial = loadMaterial(name, 1);
    }
  }
  if (mapDotMaterial == nullptr) mapDotMaterial = loadMaterial("equipment\\map_dot", 1);
  if (playerArrowMaterial == nullptr) playerArrowMaterial = loadMaterial("equipment\\player_arrow", 8);
  return true;
}

void HUDFishFinder::release() {
  dropMaterial(gpsMapMaterial);
  dropMaterial(mapDotMaterial);
  dropMaterial(playerArrowMaterial);
  STextureRef* const textures[] = {&screenTexture,      &northTexture,      &fishIconTexture,
                                   &waterTempLabelTexture, &depthArrowTexture, &startMarkerTexture,
                                   &startArrowTexture,  &spawnerMarkerTexture, &boatTexture};
  for (STextureRef* texture : textures) {
    if (texture->name[0] != '\0') CMini3D::releaseTextureRef(texture);
    texture->slot = 0;
  }
  spawnerMarkers.setCount(0);
}

void HUDFishFinder::openMap() {
  IHudGame& game = hudGame();
  enabled = 1;
  activate(openTime * (1.0f - openFraction));
  if (reputationMeter != nullptr) reputationMeter->activate(1.0f - openFraction);
  spawnerMarkers.setCount(0);
  const int32_t kind = game.levelKind();
  if (kind != eLevelKind_Race) {
    QXArray<SHudSpawner> spawners;
    game.fishSpawners(spawners);
    int32_t most = 0;
    for (const SHudSpawner& s : spawners) most = std::max(most, fishKept(s));
    for (const SHudSpawner& s : spawners) {
      if (marksFish(s, most)) spawnerMarkers.add(SMapMarker{s.position, s.initSpawnCount, s.maxSpawns, s.radius});
    }
  }
  if (isTournamentKind(kind) && liveWellWindow != nullptr) {
    liveWellWindow->enabled = 1;
    liveWellWindow->activate(openTime * (1.0f - openFraction));
  }
  if (kind <= eLevelKind_Invitational) game.callLevelScript(kOpenFunction);
}

void HUDFishFinder::closeMap() {
  IHudGame& game = hudGame();
  deactivate(openTime * openFraction);
  if (reputationMeter != nullptr) reputationMeter->deactivate(1.0f);
  const int32_t kind = game.levelKind();
  if (isTournamentKind(kind) && liveWellWindow != nullptr) liveWellWindow->deactivate(openTime * openFraction);
  if (kind <= eLevelKind_Invitational) game.callLevelScript(kCloseFunction);
  zoomedOut = 0;
}

void HUDFishFinder::pressDeviceKey(bool map, bool inBoat) {
  // A press acts whether the device stands open or still slides: on a slow
  // machine the slide lasts seconds, and the presses made while it slid
  // were lost.
  if (!isActive() || state == eHudDeactivating) {
    if (!map && !inBoat) return;
    openMap();
    fishFinderMode = map ? 0 : 1;
    return;
  }
  if (!map) {
    // From the map, the whole lake's too, to the fish finder.
    if (fishFinderMode == 0) {
      fishFinderMode = 1;
      zoomedOut = 0;
    } else {
      closeMap();
    }
  } else if (fishFinderMode == 1) {
    fishFinderMode = 0;
  } else {
    zoomedOut = zoomedOut ? 0 : 1;
    if (!zoomedOut) closeMap();
  }
}

void HUDFishFinder::setMapBounds(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
  mapMin = CVector(minX, minY, minZ);
  mapMax = CVector(maxX, maxY, maxZ);
  mapBoundsSet = 1;
}

void HUDFishFinder::processInput(float dt) {
  IHudGame& game = hudGame();
  if (game.cameraMode() != 0 || game.levelKind() == eLevelKind_Race) return;
  CHudElement::processInput(dt);
  if (game.isFrontEndLevel() || game.pauseMenuOpen() || game.modalDialogOpen()) return;
  if (game.challengeType() != 0 && !game.challengeStarted()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr || game.isTournamentOver()) return;
  SHudBoat boat;
  const int32_t fishing = angler->fishingState();
  if (fishing == 3 || fishing == 4 || fishing == 7 || fishing == 8 || fishing == 11) {
    // A closing device gets closeMap on every frame of its slide.
    if (isActive()) closeMap();
  } else {
    int32_t fishFinderKeys = 0;
    int32_t mapKeys = 0;
    if (SControlMap* controls = game.playerControls()) {
      fishFinderKeys = controls->wasJustPressed(eControlFishFinder) ? 1 : 0;
      mapKeys = controls->wasJustPressed(eControlGPSMap) ? 1 : 0;
    }
    // Each press of 1 or 2 made since the last frame is a request, two taps
    // two, and a tap in the frame after the other key's is one too; a key
    // held on is no new request. A key seen down without a press of this
    // frame (held over from a frame that took no request) asks once, until
    // both keys are up.
    const int32_t mapPresses = game.takeKeyPresses(kMapKey);
    const int32_t finderPresses = game.takeKeyPresses(kFishFinderKey);
    const bool mapKeyDown = game.keyDown(kMapKey);
    const bool fishKeyDown = game.keyDown(kFishFinderKey);
    if (mapPresses > 0 || finderPresses > 0) {
      mapKeys += mapPresses;
      fishFinderKeys += finderPresses;
      mapKeyLatch = 1;
    } else if (mapKeyDown && mapKeyLatch == 0) {
      ++mapKeys;
      mapKeyLatch = 1;
    } else if (fishKeyDown && mapKeyLatch == 0) {
      ++fishFinderKeys;
      mapKeyLatch = 1;
    }
    if (!mapKeyDown && !fishKeyDown) mapKeyLatch = 0;
    const bool inBoat = angler->boat(&boat);
    for (int32_t i = 0; i < mapKeys; ++i) pressDeviceKey(true, inBoat);
    for (int32_t i = 0; i < fishFinderKeys; ++i) pressDeviceKey(false, inBoat);
  }
  if (!angler->boat(&boat)) fishFinderMode = 0;
}

void HUDFishFinder::update(float dt) {
  IHudGame& game = hudGame();
  if (game.isFrontEndLevel() || !isActive()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr) return;
  const CVector p = angler->position();
  // Zoomed out, the whole lake fills the screen: the square about the lake's
  // centre, its larger extent across, with the boat where it is on it. A
  // window about the boat (3600 feet, or reaching the lake's far shore)
  // showed a small lake as a small square in a black screen.
  CVector lakeMin(0, 0, 0);
  CVector lakeMax(0, 0, 0);
  bool wholeLake = false;
  if (zoomedOut && game.worldBounds(&lakeMin, &lakeMax)) {
    const float half = 0.5f * std::max(lakeMax.x - lakeMin.x, lakeMax.z - lakeMin.z);
    const float cx = 0.5f * (lakeMin.x + lakeMax.x);
    const float cz = 0.5f * (lakeMin.z + lakeMax.z);
    if (std::isfinite(half) && std::isfinite(cx) && std::isfinite(cz) && half > 0.0f) {
      wholeLake = true;
      zoomedRadius = half;
      setMapBounds(cx - half, p.y, cz - half, cx + half, p.y, cz + half);
    }
  }
  if (!wholeLake) {
    const float r = zoomedOut ? zoomedRadius : kNearMapRadius;
    setMapBounds(p.x - r, p.y, p.z - r, p.x + r, p.y, p.z + r);
  }
  if (state == eHudActivating) openFraction += dt / openTime;
  if (state == eHudDeactivating) openFraction -= dt / openTime;
  openFraction = std::clamp(openFraction, 0.0f, 1.0f);
  if (fishFinderMode == 1) renderSonar();
  CHudElement::update(dt);
}

SFishFinderLayout HUDFishFinder::layout() const {
  const SSafeArea area = hudSafeArea();
  float vpLeft = 0, vpTop = 0, vpRight = 0, vpBottom = 0;
  CMini3D::getViewport(&vpLeft, &vpTop, &vpRight, &vpBottom);
  const float w = area.width();
  const float h = area.height();
  const float a = w / h;
  float k = kNearMapHalfSide;
  float fx = kNearMapHalfSide / a;
  // Closed, the screen lies wholly below the bottom of the screen; open, its
  // lower edge rests on the safe area's bottom edge, or while the drag bar
  // shows at the foot of the safe area (the angler on the deck, ready to
  // cast) on the bar's top: there the map hid the bar and its label.
  const float safeTop = area.top - vpTop;
  const float yc = (area.bottom + safeTop) / h + 0.175f;
  float rest = 0.825f;
  if (dragDisplayShows()) rest = std::min(rest, (dragDisplayTop(area) - 1.0f - area.top) / h - kNearMapHalfSide);
  float fy = yc + easeInOut(openFraction) * (rest - yc);
  if (zoomedOut) {
    // At the safe area's left and no wider than leaves the legend its room
    // to the right, even on a 4:3 screen (centred and 0.9 of the height
    // across, the legend was pushed off the left edge).
    const float side = std::min(0.8f * h, 0.56f * w);
    k = 0.5f * side / h;
    fx = (0.02f * w + 0.5f * side) / w;
    fy = 0.5f;
  }
  SFishFinderLayout out;
  out.side = 2.0f * k * h;
  out.centreX = area.left + w * fx;
  out.centreY = area.top + h * fy;
  const float left = out.centreX - out.side * 0.5f;
  const float top = out.centreY - out.side * 0.5f;
  out.x0 = left + out.side * 0.0888671875f;
  out.x1 = left + out.side * 0.904296875f;
  out.y0 = top + out.side * 0.0888671875f;
  out.y1 = top + out.side * 0.904296875f;
  return out;
}

void HUDFishFinder::draw() {
  IHudGame& game = hudGame();
  if (!isActive() || game.isFrontEndLevel() || game.pauseMenuOpen() || game.modalDialogOpen()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr || game.isTournamentOver()) return;
  if (game.challengeType() != 0 && !game.challengeStarted()) return;
  SHudBoat boat;
  if (!angler->boat(&boat)) fishFinderMode = 0;
  const SSafeArea area = hudSafeArea();
  const SFishFinderLayout l = layout();
  CMini3D::resetTextureStages();
  if (fishFinderMode == 1) {
    drawSonarImage(l.x0, l.y0, l.x1, l.y1);
  } else {
    CVector m(0, 0, 0);
    CVector mx(1, 1, 1);
    game.worldBounds(&m, &mx);
    const CVector z(mx.x - m.x, mx.y - m.y, mx.z - m.z);
    const float uMin = (mapMin.x - m.x) / z.x;
    const float uMax = (mapMax.x - m.x) / z.x;
    const float vMin = 1.0f - (mapMax.z - m.z) / z.z;
    const float vMax = 1.0f - (mapMin.z - m.z) / z.z;
    drawMap(l.x0, l.y0, l.x1, l.y1, uMin, vMin, uMax, vMax);
    const float sx = (l.x1 - l.x0) / area.width();
    const float sy = (l.y1 - l.y0) / area.height();
    drawSafeAreaRect(0.16f * sx, 0.2f * sy, (l.x0 - area.left) / area.width() + 0.8f * sx,
                     (l.y0 - area.top) / area.height() + 0.06f * sy, 0xFFFFFFFFu, &northTexture, 0, 0, 1, 1);
  }
  CHUDPoly frame = makePoly(l.centreX, l.centreY, l.side, l.side, CHUDPoly::kAlignCentre, CHUDPoly::kAlignCentre,
                            &screenTexture);
  frame.draw(1, 7);
  // The legend stands over the screen once it is up; while it slides, the
  // legend would slide in from below the screen's edge with it.
  if (openFraction >= 1.0f) drawLegend(l);
}

int32_t HUDFishFinder::legendRows(SFinderLegendRow rows[kFinderLegendRows]) {
  int32_t count = 0;
  const auto add = [&](STextureRef* icon, float u1, const char* text) {
    if (count >= kFinderLegendRows) return;
    rows[count].icon = icon;
    rows[count].u1 = u1;
    snprintf(rows[count].text, sizeof rows[count].text, "%s", text);
    ++count;
  };
  char line[48];
  if (fishFinderMode == 1) {
    // The finder's readouts in the legend's readable text: on the small
    // picture the depth and the water's temperature were specks.
    if (sonarFishCount > 0) add(&fishIconTexture, 1.0f, "Fish ahead of you");
    add(nullptr, 0.0f, "Across: 200 ft of water");
    const float under = depthSamples[kSonarSamples / 2];
    if (std::isnan(under)) {
      snprintf(line, sizeof line, "Bottom under the boat: not found");
    } else {
      snprintf(line, sizeof line, "Bottom under the boat: %.0f ft", under);
    }
    add(&depthArrowTexture, 1.0f, line);
    snprintf(line, sizeof line, "Water temperature: %.0f F", hudGame().waterTemperature() * 1.8f + 32.0f);
    add(nullptr, 0.0f, line);
    add(nullptr, 0.0f, "2: close  1: map");
  } else {
    if (showsFishMarks()) add(&spawnerMarkerTexture, 0.875f, "Fish are here");
    add(&startMarkerTexture, 1.0f, "Dock (start)");
    add(&boatTexture, 1.0f, "You");
    add(&northTexture, 1.0f, "North");
    // What 1 does, whichever is the larger: the near map's 1,200 feet about
    // the boat may take in more than a small lake's whole.
    snprintf(line, sizeof line, zoomedOut ? "Whole lake: %.0f ft across" : "Map: %.0f ft across", mapFeetAcross());
    add(nullptr, 0.0f, line);
    add(nullptr, 0.0f, zoomedOut ? "1: close  2: fish finder" : "1: whole lake  2: fish finder");
  }
  return count;
}

void HUDFishFinder::drawLegend(const SFishFinderLayout& l) {
  CBitFont* font = gTextFont;
  if (font == nullptr) return;
  const SSafeArea area = hudSafeArea();
  SFinderLegendRow rows[kFinderLegendRows];
  const int32_t count = legendRows(rows);
  // The rows as high as the text the font draws at the size asked for.
  font->setPixelHeight(std::max(6.0f, area.height() / 80.0f));
  const float text = static_cast<float>(std::max(1, font->getStringHeight("Dock (start)")));
  const float rowHeight = 1.35f * text;
  const float iconSide = 1.15f * text;
  float widest = 0.0f;
  for (int32_t i = 0; i < count; ++i) widest = std::max(widest, font->getStringWidth(rows[i].text));
  const float pad = 0.4f * text;
  const float width = pad + iconSide + pad + widest + pad;
  const float height = pad + rowHeight * static_cast<float>(count) + pad;
  const float squareLeft = l.centreX - 0.5f * l.side;
  const float squareRight = l.centreX + 0.5f * l.side;
  // The near map's legend stands at the screen's right, below the
  // speedometer's dial and its reading: beside the map it covered the boat
  // and the angler in the middle of the screen's foot, and above the map the
  // boxed messages in the middle of the screen. The whole-lake map, which
  // fills the screen's left, has it beside it; so has a screen too short
  // for it at the right.
  // The dial hides while the whole lake shows. Its foot has the reading's
  // shadow in it already: on a 480 x 360 screen a pad more leaves the legend
  // no room between the dial and the near map's top.
  const SSpeedometerPlace dial = speedometerPlace(area);
  const float belowTheDial = zoomedOut ? area.top : dial.bottom;
  float left = area.right - width;
  float top = belowTheDial;
  if (zoomedOut || top + height > l.y0) {
    left = squareRight + pad;
    if (left + width > area.right) left = squareLeft - pad - width;
    // Fitting on neither side it covers the screen's right edge, on screen.
    if (left < area.left) left = std::max(area.left, area.right - width);
    // Level with the screen's display, below the dial when under its corner
    // (on a 4:3 screen the near map leaves the legend the room beside it
    // only up to the dial's foot), never below the safe area.
    top = l.y0;
    if (left + width > dial.left) top = std::max(top, belowTheDial);
    // Never below the safe area, nor over the drag bar while it shows at
    // the safe area's foot.
    const float floor = dragDisplayShows() ? std::min(area.bottom, dragDisplayTop(area) - 1.0f) : area.bottom;
    top = std::min(top, floor - height);
  }
  CHUDPoly box = makePoly(left, top, width, height, CHUDPoly::kAlignLeft, CHUDPoly::kAlignTop, nullptr);
  box.colour = 0xC0101820u;
  box.draw(1, 0);
  CTextProbeBox probe("fish finder legend", {left, top, left + width, top + height});
  for (int32_t i = 0; i < count; ++i) {
    const float rowTop = top + pad + rowHeight * static_cast<float>(i);
    const float middle = rowTop + 0.5f * rowHeight;
    const float textLeft = rows[i].icon != nullptr ? left + pad + iconSide + pad : left + pad;
    if (rows[i].icon != nullptr) {
      CHUDPoly icon = makePoly(left + pad + 0.5f * iconSide, middle, iconSide, iconSide, CHUDPoly::kAlignCentre,
                               CHUDPoly::kAlignCentre, rows[i].icon);
      icon.uRight = rows[i].u1;
      if (rows[i].u1 < 1.0f) {
        icon.vTop = 0.03125f;
        icon.vBottom = 0.96875f;
      }
      if (rows[i].icon == &depthArrowTexture) {
        // Turned over, as the sonar points it down onto the bottom.
        icon.vTop = 1.0f;
        icon.vBottom = 0.0f;
      }
      icon.draw(1, 0);
    }
    font->printAt(static_cast<int32_t>(textLeft), static_cast<int32_t>(middle - 0.5f * text), 0xFFFFFFFFu,
                  0xFF000000u, rows[i].text);
  }
  font->flush();
}

void HUDFishFinder::drawSonarImage(float x0, float y0, float x1, float y1) {
  CHUDPoly poly = makePoly((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, x1 - x0, y1 - y0, CHUDPoly::kAlignCentre,
                           CHUDPoly::kAlignCentre, nullptr);
  poly.renderTexture = 1;
  poly.uLeft = 0.01f;
  poly.vTop = 0.01f;
  poly.uRight = 0.99f;
  poly.vBottom = 0.99f;
  // About one third opaque over the frame's dark face.
  poly.colour = 0x55FFFFFFu;
  poly.draw(0, 0);
}

void HUDFishFinder::drawMap(float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax,
                            float vMax) {
  const float h = y1 - y0;
  const float w = x1 - x0;
  const float cx = (x0 + x1) * 0.5f;
  const float cy = (y0 + y1) * 0.5f;
  const float icon = iconScale();
  // The screen is black where there is no map: everywhere without the
  // set's material. With it, the window around the angler that reaches past
  // the lake's edges shows the land at the map's edge going on past them:
  // the texture would repeat there, and black there read as half the map
  // missing whenever the boat was near a shore.
  STextureRef gray = {};
  CMini3D::getGrayTexture(&gray);
  CHUDPoly black = makePoly(cx, cy, w, h, CHUDPoly::kAlignCentre, CHUDPoly::kAlignCentre, &gray);
  black.colour = 0xFF000000u;
  CMini3D::resetTextureStages();
  black.draw(1, 0);
  SMapClip pieces[9];
  const int32_t pieceCount = gpsMapMaterial != nullptr ? mapPieces(x0, y0, x1, y1, uMin, vMin, uMax, vMax, pieces) : 0;
  for (int32_t i = 0; i < pieceCount; ++i) {
    const SMapClip& piece = pieces[i];
    CHUDPoly map = makePoly(piece.x0, piece.y0, piece.x1 - piece.x0, piece.y1 - piece.y0, CHUDPoly::kAlignLeft,
                            CHUDPoly::kAlignTop, nullptr);
    map.uLeft = piece.uMin;
    map.vTop = piece.vMin;
    map.uRight = piece.uMax;
    map.vBottom = piece.vMax;
    map.material = gpsMapMaterial;
    CMini3D::resetTextureStages();
    map.draw(1, 0);
  }
  // The boat under the marks: at the dock it stands on the dock's flag and
  // the first fish mark off it, which it would hide drawn after them.
  const float boatSide = 0.15f * h * icon;
  float bx = cx;
  float by = cy;
  boatPoint(x0, y0, x1, y1, &bx, &by);
  CHUDPoly boat = makePoly(bx, by, boatSide, boatSide, CHUDPoly::kAlignCentre, CHUDPoly::kAlignCentre, &boatTexture);
  boat.rotation = boatIconRotation();
  boat.draw(1, 0);
  if (showsFishMarks()) drawSpawnerMarkers(x0, y0, x1, y1);

  const float px = (startPosition.x - mapMin.x) / (mapMax.x - mapMin.x);
  const float pz = 1.0f - (startPosition.z - mapMin.z) / (mapMax.z - mapMin.z);
  if (px > 0.0f && px < 1.0f && pz > 0.0f && pz < 1.0f) {
    int32_t record[7] = {};
    int32_t ratio = 1;
    if (CMini3D::getTextureInfo(&startMarkerTexture, record) && record[2] > 0) ratio = record[1] / record[2];
    const float mh = 0.17f * h * icon;
    CHUDPoly marker = makePoly(x0 + px * w, y0 + pz * h, mh * static_cast<float>(ratio), mh, CHUDPoly::kAlignCentre,
                               CHUDPoly::kAlignCentre, &startMarkerTexture);
    marker.draw(1, 0);
  } else {
    // An arrow on the map's edge square points toward the start.
    const float dx = px - 0.5f;
    const float dz = pz - 0.5f;
    const float m = std::max(std::fabs(dx), std::fabs(dz));
    const float ax = 0.47f * dx / m;
    const float az = 0.47f * dz / m;
    const float aw = 0.08f * h * icon;
    CHUDPoly arrow = makePoly(x0 + (0.5f + ax) * w, y0 + (0.5f + az) * h, aw, 0.6f * aw, CHUDPoly::kAlignCentre,
                              CHUDPoly::kAlignCentre, &startArrowTexture);
    arrow.rotation = std::atan2(ax, -az);
    arrow.draw(1, 3);
    const float len = std::sqrt(ax * ax + az * az);
    const float ux = -ax / len;
    const float uz = -az / len;
    const float side = 0.1f * h * icon;
    CHUDPoly start = makePoly(x0 + (0.5f + ax + 0.09f * ux) * w, y0 + (0.5f + az + 0.09f * uz) * h, side * 0.875f,
                              side * 0.9375f, CHUDPoly::kAlignCentre, CHUDPoly::kAlignCentre, &startMarkerTexture);
    start.uLeft = 0.0f;
    start.vTop = 0.03125f;
    start.uRight = 0.875f;
    start.vBottom = 0.96875f;
    start.draw(1, 0);
  }
}

bool HUDFishFinder::showsFishMarks() {
  IHudGame& game = hudGame();
  return game.difficulty() == 0 && game.levelKind() != eLevelKind_Invitational;
}

bool HUDFishFinder::mapPoint(const CVector& p, float x0, float y0, float x1, float y1, float* sx, float* sy) const {
  const float fx = (p.x - mapMin.x) / (mapMax.x - mapMin.x);
  const float fz = 1.0f - (p.z - mapMin.z) / (mapMax.z - mapMin.z);
  *sx = x0 + fx * (x1 - x0);
  *sy = y0 + fz * (y1 - y0);
  return *sx > x0 && *sx < x1 && *sy > y0 && *sy < y1;
}

void HUDFishFinder::boatPoint(float x0, float y0, float x1, float y1, float* sx, float* sy) {
  *sx = 0.5f * (x0 + x1);
  *sy = 0.5f * (y0 + y1);
  if (!zoomedOut) return;
  IHudAngler* angler = findHudAngler();
  if (angler != nullptr) mapPoint(angler->position(), x0, y0, x1, y1, sx, sy);
}

float HUDFishFinder::iconScale() const {
  // The icons keep their screen size when the map grows: the near map's
  // side over this one's.
  if (!zoomedOut) return 1.0f;
  const float side = layout().side;
  return side > 0.0f ? 2.0f * kNearMapHalfSide * hudSafeArea().height() / side : 1.0f;
}

float HUDFishFinder::mapFeetAcross() const { return 2.0f * (zoomedOut ? zoomedRadius : kNearMapRadius); }

float HUDFishFinder::boatIconRotation() {
  IHudAngler* angler = findHudAngler();
  return angler != nullptr ? angler->yaw() : 0.0f;
}

void HUDFishFinder::drawSpawnerMarkers(float x0, float y0, float x1, float y1) {
  const float icon = iconScale();
  const float size = 0.1f * (y1 - y0) * icon;
  for (const SMapMarker& marker : spawnerMarkers) {
    float sx = 0.0f;
    float sy = 0.0f;
    if (!mapPoint(marker.position, x0, y0, x1, y1, &sx, &sy)) continue;
    CHUDPoly poly = makePoly(sx, sy, size * 0.875f, size * 0.9375f, CHUDPoly::kAlignCentre, CHUDPoly::kAlignCentre,
                             &spawnerMarkerTexture);
    poly.uLeft = 0.0f;
    poly.vTop = 0.03125f;
    poly.uRight = 0.875f;
    poly.vBottom = 0.96875f;
    poly.draw(1, 0);
  }
}

namespace {
/// How far in from the sonar picture's left edge its label and temperature
/// stand, a fraction of the picture's width.
constexpr float kSonarTextInset = 0.04f;

/// The height, pixels of the sonar's picture, of its depth and temperature
/// texts: as high on the screen as the legend's words. The 800 x 600
/// picture is shown about a fifth as high: texts sized for the screen would
/// be specks of a few pixels.
float sonarTextPixels(float pictureHeight, const SFishFinderLayout& shown) {
  const float screenPixels = std::max(6.0f, hudSafeArea().height() / 80.0f);
  const float shownHeight = shown.y1 - shown.y0;
  if (!(shownHeight > 0.0f)) return screenPixels;
  // The screen shows the picture's middle 98 hundredths.
  return screenPixels * 0.98f * pictureHeight / shownHeight;
}
}  // namespace

void HUDFishFinder::renderSonar() {
  IHudGame& game = hudGame();
  IHudAngler* angler = findHudAngler();
  SHudBoat boat;
  if (angler == nullptr || !angler->boat(&boat)) return;
  if (renderTargetConfig.renderTextureCount < 2) return;
  const float W = static_cast<float>(renderTargetConfig.renderTextureSize[1][0]);
  const float H = static_cast<float>(renderTargetConfig.renderTextureSize[1][1]);
  const CVector P = boat.position;
  const float yaw = boat.yaw;

  // A 200-foot line across the boat; sample 50 lies under it.
  const CVector left = delta(yaw - kMathHalfPi);
  const CVector right = delta(yaw + kMathHalfPi);
  const float ax = P.x + 100.0f * left.x;
  const float az = P.z + 100.0f * left.z;
  const float bx = P.x + 100.0f * right.x;
  const float bz = P.z + 100.0f * right.z;
  if (refill) {
    for (int32_t i = 0; i < kSonarSamples; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(kSonarSamples);
      // Where the probe finds no ground the sample stays "no ground" (not a
      // number): the filter passes it by and it draws no bottom.
      depthSamples[i] = game.depthAt(ax + t * (bx - ax), az + t * (bz - az));
    }
  }
  filterSonarSpikes(depthSamples, kSonarSamples);
  const float D = std::fabs(game.lowestNavHeight());
  const bool scaled = isUsableSonarScale(D);

  float vpLeft = 0, vpTop = 0, vpRight = 0, vpBottom = 0;
  CMini3D::getViewport(&vpLeft, &vpTop, &vpRight, &vpBottom);
  const SSavedDrawState saved = {g_mini3d.colourA, g_mini3d.colourR, g_mini3d.colourG, g_mini3d.colourB,
                              g_mini3d.lightingMode, g_mini3d.cullMode};
  CMini3D::setLightingMode(0);
  CBitFont::flushAll();
  CMini3D::endScene();
  CMini3D::beginRenderToTexture(1, 0);
  CMini3D::beginScene();
  CMini3D::setViewport(0, 0, W, H);
  CMini3D::setColor(1.0f, 1.0f, 1.0f, 1.0f);
  CMini3D::clear(0x13);

  CHUDPoly water = makePoly(0, 0, W, H, CHUDPoly::kAlignLeft, CHUDPoly::kAlignTop, nullptr);
  water.useCornerColours = 1;
  water.cornerColours[0] = water.cornerColours[1] = 0xFF1E90FFu;
  water.cornerColours[2] = water.cornerColours[3] = 0xFF1034A6u;
  water.draw(1, 0);

  const float d = depthSamples[kSonarSamples / 2];
  const bool bottomUnder = !std::isnan(d);
  const float surface = game.waterSurfaceHeight();
  float pointerY = 0.0f;
  sonarFishCount = 0;
  if (scaled) {
    const CVector forward = delta(yaw);
    const auto drawFish = [&](float lateral, float top, float q) {
      CHUDPoly fish = makePoly((1.0f + lateral / 100.0f) * W / 2.0f, top, q, q, CHUDPoly::kAlignCentre,
                               CHUDPoly::kAlignTop, &fishIconTexture);
      fish.draw(1, 0);
      if (sonarFishCount < kMaxSonarFishIcons) sonarFish[sonarFishCount++] = SSonarFishIcon{fish.x, fish.y, q};
    };
    // Read every picture, not at the opening: fish swim, and spawners wake
    // and sleep as the angler starts and stops fishing.
    QXArray<SHudSpawner> spawners;
    if (game.levelKind() != eLevelKind_Race) game.fishSpawners(spawners);
    for (const SHudSpawner& spawner : spawners) {
      const int32_t product = fishKept(spawner);
      if (product < 1) continue;
      const float q = 20.0f * std::pow(static_cast<float>(product), 0.25f);
      if (spawner.awake) {
        // Its fish are in the water: each one ahead within the line's reach
        // is drawn where it swims, across the line and at its depth (a
        // territory's centre could lie behind a boat sitting among them).
        for (int32_t i = 0; i < spawner.fishCount; ++i) {
          const float dx = spawner.fish[i].x - P.x;
          const float dz = spawner.fish[i].z - P.z;
          if (!(std::hypot(dx, dz) < kSonarReach) || !(forward.x * dx + forward.z * dz > 0.0f)) continue;
          const float depthY = (surface - spawner.fish[i].y) * H / D;
          drawFish(right.x * dx + right.z * dz, std::clamp(depthY - q / 2.0f, 0.0f, std::max(0.0f, H - q)), q);
        }
        continue;
      }
      // Asleep, its fish are not yet in the water: its territory stands for
      // them while it lies within reach ahead.
      const float dx = spawner.position.x - P.x;
      const float dy = spawner.position.y - P.y;
      const float dz = spawner.position.z - P.z;
      if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < spawner.radius + kSonarReach)) continue;
      if (!(forward.x * dx + forward.y * dy + forward.z * dz > 0.0f)) continue;
      // Fish stand at their depth below the surface on the picture's depth
      // scale (heights under a surface below 0 would all lie above it).
      const float depthY = (surface - spawner.position.y) * H / D;
      drawFish(right.x * dx + right.y * dy + right.z * dz, depthY + q / 2.0f, q);
    }
    for (int32_t i = 0; i < kSonarSamples; ++i) {
      const float s = depthSamples[i];
      if (std::isnan(s)) continue;
      CHUDPoly column = makePoly(static_cast<float>(i) * W / 100.0f, H * s / D, W / 100.0f, H * (1.0f - s / D),
                                 CHUDPoly::kAlignLeft, CHUDPoly::kAlignTop, nullptr);
      column.colour = 0xFF0C1B1Eu;
      column.draw(1, 0);
    }
  }
  if (scaled && bottomUnder) {
    pointerY = sonarPointerY(H, d, D);
    const bool below = H / 6.0f < pointerY;
    CHUDPoly pointer = makePoly(W / 2.0f, pointerY, W / 6.0f, H / 6.0f, CHUDPoly::kAlignCentre,
                                below ? CHUDPoly::kAlignBottom : CHUDPoly::kAlignTop, &depthArrowTexture);
    pointer.uLeft = 1.0f;
    pointer.uRight = 0.0f;
    pointer.vTop = below ? 1.0f : 0.0f;
    pointer.vBottom = below ? 0.0f : 1.0f;
    pointer.draw(1, 0);
  }

  if (CBitFont* font = gTextFont) {
    char text[64];
    if (bottomUnder) {
      snprintf(text, sizeof text, "%.1fFeet", d);
    } else {
      snprintf(text, sizeof text, "No bottom");
    }
    font->setPixelHeight(sonarTextPixels(H, layout()));
    const float g = static_cast<float>(font->getStringHeight(text));
    const float y = sonarDepthTextY(pointerY, g, H);
    font->printCentered(static_cast<int32_t>(W / 2.0f), static_cast<int32_t>(y), 0xFFFFFFFFu, 0xFF000000u, text);
    // Degrees Fahrenheit, the unit beside the number in the font's letters:
    // baked into the label's picture, an "F" a few pixels high on the
    // screen loses its middle bar as the picture shrinks and reads as a
    // gamma.
    char temperature[32];
    snprintf(temperature, sizeof temperature, "%.f F", game.waterTemperature() * 1.8f + 32.0f);
    const float gt = static_cast<float>(font->getStringHeight(temperature));
    const float labelW = 1.1f * W / 6.0f;
    // The strip and the temperature under it stand in from the picture's
    // left edge: the screen shows the picture from 1 percent in, its frame
    // a little more, and would cut words on the strip's full width.
    const float inset = kSonarTextInset * W;
    CHUDPoly label = makePoly(inset + labelW / 2.0f, H - 2.5f * gt, labelW, H - 3.0f * gt, CHUDPoly::kAlignCentre,
                              CHUDPoly::kAlignBottom, &waterTempLabelTexture);
    label.draw(1, 0);
    // The label's words are part of its picture, in the foot of the strip
    // (the content builder draws them at rows 206 and 226 of 256).
    const float labelTop = H - 2.5f * gt - label.height;
    probeTextImage("WATER TEMP", {inset, labelTop + label.height * (196.0f / 256.0f), inset + labelW,
                                  labelTop + label.height * (236.0f / 256.0f)}, 0xFFFFFFFFu);
    // The number as high as the depth's: at the screen's own text size it
    // would be a speck under the label.
    font->printAt(static_cast<int32_t>(inset) + 10, static_cast<int32_t>(H - 2.0f * gt), 0xFFFFFFFFu, 0xFF000000u,
                  temperature);
  }

  CBitFont::flushAll();
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  CMini3D::setViewport(vpLeft, vpTop, vpRight, vpBottom);
  CMini3D::setColor(saved.a, saved.r, saved.g, saved.b);
  CMini3D::setLightingMode(saved.lighting);
  CMini3D::setCullMode(saved.cull);
}
