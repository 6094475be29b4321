/*
 * Turns world positions into a small map drawn on the GPS unit's model. Set-up loads the model,
 * reads the screen's corners from its bones and picks the world rectangle; each process step
 * recentres a zoomed rectangle and advances the blink. Adding the actor to the display list queues
 * the model and then a callback, which later gathers hero and fish positions and draws the screen.
 * World points pass through the rectangle to (u, v), then through the three corners to model
 * space, so corners and rectangle must be set before drawing.
 */
#include "core/gps_map_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/core/fatal_error.h"
#include "base/core/engine_string.h"
#include "core/game_view.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "script/script_vm.h"
#include "skinned/deformable_model.h"
#include "world/portal_set.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"

namespace {

constexpr const char* kMapMaterialPrefix = "equipment\\GPSMAP_";
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The error text is dropped here: a failed lookup shows up as a null result, which drawQuads
// answers with the stock white material.
CMaterialGen3* loadMaterial(const char* name, uint32_t geometryTypes) {
  String error;
  CMaterialGen3* material = CMaterialCache::getMaterial(name, geometryTypes, &error);
  if (material != nullptr) material->cache(&error, nullptr);
  return material;
}

// Nulling the pointer gives each reference back once. ~MapDevice and ~MapDeviceScreen both release
// the materials, and the second pass finds nothing to do.
void dropMaterial(CMaterialGen3*& material) {
  if (material != nullptr) CMaterialCache::removeReference(material);
  material = nullptr;
}

// strncasecmp stops at the terminating zero, so a tail of text shorter than word fails to match
// without reading beyond the end.
bool containsNoCase(const char* text, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* p = text; *p != '\0'; ++p) {
    if (strncasecmp(p, word, length) == 0) return true;
  }
  return false;
}

// What the screen changes of the drawing state and puts back.
struct SSavedScreenStates {
  uint32_t cull, srcBlend, destBlend, blendEnabled, renderFlags;
  float depthBias;
  // The values are captured at construction, so the object must exist before the first state is
  // changed.
  SSavedScreenStates()
      : cull(g_mini3d.cullMode),
        srcBlend(g_mini3d.srcBlend),
        destBlend(g_mini3d.destBlend),
        blendEnabled(g_mini3d.blendEnabled),
        renderFlags(g_mini3d.renderFlags),
        depthBias(g_mini3d.depthBias) {}
  // Nothing restores the states on destruction. A new early return in draw would have to call this
  // first, or the screen's cull, blend and bias would carry over to later drawing.
  void restore() const {
    CMini3D::setCullMode(cull);
    CMini3D::setSrcBlend(srcBlend);
    CMini3D::setDestBlend(destBlend);
    g_mini3d.blendEnabled = blendEnabled;
    g_mini3d.renderFlags = renderFlags;
    CMini3D::setDepthBias(depthBias);
  }
};

/// The screen's entry: drawn after the model, unlit, in the device's space.
constexpr uint32_t kScreenEntryFlags = 0x42;
/// Flag word bits set-up changes.
constexpr uint32_t kFlagClearedAtSetup = 4;
constexpr uint32_t kFlagSetAtSetup = 64;

CEntity* makeMapDevice() { return new MapDevice(); }

// The entry's user data holds a MapDevice pointer, not a device, and memcpy reads it without
// relying on its alignment. The device must therefore still be alive when the list is drawn.
void drawScreenEntry(SRenderContext* ctx) {
  if (ctx == nullptr || ctx->currentItem == nullptr || ctx->currentItem->userData == nullptr) return;
  MapDevice* device = nullptr;
  std::memcpy(&device, ctx->currentItem->userData, sizeof device);
  if (device != nullptr) device->drawScreen();
}

}  // namespace

MapDeviceScreen::~MapDeviceScreen() { releaseMaterials(); }

// "WEED_LAKE" gives "equipment\GPSMAP_WEED"; a set name without an underscore is used whole. name
// is cleared first, so it is empty whenever the result is false.
bool MapDeviceScreen::mapMaterialName(const char* setName, std::string& name) {
  name.clear();
  if (setName == nullptr || containsNoCase(setName, "MAINMENU")) return false;
  const char* underscore = std::strchr(setName, '_');
  const std::string part = underscore != nullptr ? std::string(setName, underscore) : std::string(setName);
  // The prefix has 17 characters, so a part of up to 22 passes (39 in all) and one of 23 is
  // refused.
  if (std::strlen(kMapMaterialPrefix) + part.size() >= kMapMaterialNameLimit) {
    char message[kAssertTextBufferSize];
    std::snprintf(message, sizeof message,
                  "Tried to look for GPS Map material '%s%.300s' but was longer than 40 characters.",
                  kMapMaterialPrefix, part.c_str());
    assertDialog(message, "map_object", 663);
    return false;
  }
  name = kMapMaterialPrefix + part;
  return true;
}

// A material already held is kept, so calling this with another set name does not change the map
// until releaseMaterials has run. A refused map name leaves mapMaterial null and the dot and arrow
// still load.
void MapDeviceScreen::loadMaterials(const char* setName) {
  std::string name;
  if (mapMaterial == nullptr && mapMaterialName(setName, name)) mapMaterial = loadMaterial(name.c_str(), 1);
  if (dotMaterial == nullptr) dotMaterial = loadMaterial("equipment\\map_dot", 1);
  if (arrowMaterial == nullptr) arrowMaterial = loadMaterial("equipment\\map_arrow", 8);
}

void MapDeviceScreen::releaseMaterials() {
  dropMaterial(mapMaterial);
  dropMaterial(dotMaterial);
  dropMaterial(arrowMaterial);
}

void MapDeviceScreen::showWholeLake(const CBoundingBox& lake) {
  zoomed = 0;
  const CVector centre = (lake.min + lake.max) * 0.5f;
  // The larger extent serves both axes, which keeps the world scale equal in u and v. A lake 100
  // wide and 60 deep from the origin gets half = 50: x runs from 0 to 100, z from -20 to 80.
  const float half = 0.5f * std::max(lake.max.x - lake.min.x, lake.max.z - lake.min.z);
  rect.min = CVector(centre.x - half, centre.y - half, centre.z - half);
  rect.max = CVector(centre.x + half, centre.y + half, centre.z + half);
}

void MapDeviceScreen::followDevice(const CVector& position) {
  zoomed = 1;
  const float half = 0.5f * kMapZoomedSide;
  rect.min = CVector(position.x - half, position.y, position.z - half);
  rect.max = CVector(position.x + half, position.y, position.z + half);
}

void MapDeviceScreen::advancePulse(float step) {
  // The power of the elapsed time makes the fade independent of the frame rate. From 4 it takes
  // about 1.4 seconds to fall below the map's layer at 0.5 and about 4 seconds to reach the
  // restart at 0.01, so the dots are hidden for roughly a third of the cycle.
  pulse *= std::pow(kMapPulseDecay, step);
  if (pulse < kMapPulseRestart) pulse = kMapPulseStart;
}

void MapDeviceScreen::toMap(float x, float z, float& u, float& v) const {
  const float width = rect.max.x - rect.min.x;
  const float depth = rect.max.z - rect.min.z;
  // A flat rectangle (an empty lake) puts everything in the middle.
  u = width > 0.0f ? (x - rect.min.x) / width : 0.5f;
  // v is flipped because z grows toward the top of the screen. In a rectangle from 0 to 100 on
  // both axes, the point (25, 25) lands at u = 0.25, v = 0.75.
  v = depth > 0.0f ? 1.0f - (z - rect.min.z) / depth : 0.5f;
}

CVector MapDeviceScreen::screenPoint(float u, float v) const {
  // The corners span a plane, so the screen may be tilted in any way on the model. Coordinates
  // outside 0 to 1 are not clamped and land beyond its edges.
  return corners[0] + (corners[1] - corners[0]) * u + (corners[2] - corners[0]) * v;
}

bool MapDeviceScreen::showsFish(const CVector& fish, const CVector& hero) {
  const float dx = fish.x - hero.x;
  const float dz = fish.z - hero.z;
  // Squared distances avoid a square root, and height is ignored. Offsets of 30 and 25 give 1525,
  // under 1600, so the fish shows; at exactly 40 feet it does not.
  return dx * dx + dz * dz < kMapDotRange * kMapDotRange;
}

void MapDeviceScreen::arrowPoint(const CVector& hero, float& u, float& v) const {
  // The zoomed rectangle is centred on the device, so the arrow stays in the middle and the hero's
  // own position is not used.
  if (zoomed != 0) {
    u = v = 0.5f;
    return;
  }
  toMap(hero.x, hero.z, u, v);
  // The limit is about half the diagonal of the 0.05 arrow, which keeps its corners at the side
  // edges however it is turned. A hero at x = -5 beside a lake from 0 to 100 has u = -0.05, raised
  // to 0.03535.
  u = std::clamp(u, kMapArrowMinU, kMapArrowMaxU);
}

void MapDeviceScreen::markerCorners(float u, float v, float size, float angle, CVector out[4]) const {
  // v runs downward, so the negated angle turns the marker counter-clockwise as seen on the
  // screen: at a quarter turn the top-left corner moves to the bottom-left.
  const float c = std::cos(-angle);
  const float s = std::sin(-angle);
  const float h = 0.5f * size;
  const float offsets[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int32_t i = 0; i < 4; ++i) {
    const float a = offsets[i][0] * c - offsets[i][1] * s;
    const float b = offsets[i][0] * s + offsets[i][1] * c;
    // The offsets are fractions of each screen side, so on a screen that is not square the marker
    // is stretched along with it.
    out[i] = screenPoint(u + a, v + b);
  }
}

void MapDeviceScreen::backgroundTexCoords(const CBoundingBox& lake, float out[4]) const {
  if (zoomed == 0) {
    out[0] = out[1] = 0.0f;
    out[2] = out[3] = 1.0f;
    return;
  }
  const float width = lake.max.x - lake.min.x;
  const float depth = lake.max.z - lake.min.z;
  // Written as a negated test so that a NaN extent also takes this path instead of reaching the
  // divisions.
  if (!(width > 0.0f) || !(depth > 0.0f)) {
    out[0] = out[1] = 0.0f;
    out[2] = out[3] = 1.0f;
    return;
  }
  // With a lake from 0 to 1000 on both axes and the device at (200, 800), the rectangle covers x 0
  // to 400 and z 600 to 1000, giving 0, 0, 0.4, 0.4. Close to the lake's edge the values can leave
  // the range 0 to 1.
  out[0] = (rect.min.x - lake.min.x) / width;
  out[1] = 1.0f - (rect.max.z - lake.min.z) / depth;
  out[2] = (rect.max.x - lake.min.x) / width;
  out[3] = 1.0f - (rect.min.z - lake.min.z) / depth;
}

void MapDeviceScreen::drawQuads(CMaterialGen3* material, const CVector* quads, int32_t quadCount,
                                const float uv[4]) {
  if (quadCount <= 0) return;
  if (material == nullptr) material = CMaterialCache::getStockMaterial(eStockWhiteDiffuse);
  if (material != nullptr) material->select();
  const float texture[4][2] = {{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[2], uv[3]}, {uv[0], uv[3]}};
  // Quads of one material go in one list, as many as 16-bit indices reach.
  constexpr int32_t kBatch = 4096;
  // 5000 quads go out as 4096 and then 904. Indices restart at 0 in each batch, and the largest is
  // 16383, which fits 16 bits.
  for (int32_t first = 0; first < quadCount; first += kBatch) {
    const int32_t count = std::min(kBatch, quadCount - first);
    m_vertices.resize(static_cast<size_t>(count) * 4);
    m_indices.resize(static_cast<size_t>(count) * 6);
    for (int32_t q = 0; q < count; ++q) {
      for (int32_t i = 0; i < 4; ++i) {
        const CVector& p = quads[(first + q) * 4 + i];
        m_vertices[static_cast<size_t>(q) * 4 + i] = {p.x, p.y, p.z, 0, kWhite, 0, texture[i][0], texture[i][1]};
      }
      const auto base = static_cast<uint16_t>(q * 4);
      // Two triangles share the diagonal from the first corner to the third, so the corners must
      // come in order around the quad.
      const uint16_t corners[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                   base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
      std::copy(corners, corners + 6, m_indices.begin() + static_cast<ptrdiff_t>(q) * 6);
    }
    CMini3D::polyListColored(m_vertices.data(), count * 4, m_indices.data(), count * 2);
  }
}

// The order matters: background, dots, then arrow, with the bias set before each layer. When
// hidden is set nothing is drawn, but the states are still saved and put back.
void MapDeviceScreen::draw(const SMapScreenScene& scene) {
  CMini3D::resetTextureStages();
  const SSavedScreenStates saved;
  CMini3D::setCullMode(2);
  CMini3D::setSrcBlend(0);
  CMini3D::setDestBlend(0);
  CMini3D::setDepthBias(layerBias(kMapScreenLayer));
  if (hidden == 0) {
    // The fourth corner is derived from the other three, so it agrees with screenPoint(1, 1) and
    // the markers line up with the background.
    const CVector screen[4] = {corners[0], corners[1], corners[1] + (corners[2] - corners[0]), corners[2]};
    float uv[4];
    backgroundTexCoords(scene.lake, uv);
    drawQuads(mapMaterial, screen, 1, uv);

    // The dots, all in one list, blink through their layer: in front of the
    // map while the pulse is under the map's layer, behind it while over.
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    m_markers.clear();
    for (const CVector& fish : scene.fish) {
      if (!showsFish(fish, scene.hero)) continue;
      float u = 0.0f;
      float v = 0.0f;
      toMap(fish.x, fish.z, u, v);
      CVector quad[4];
      markerCorners(u, v, kMapDotSize, 0.0f, quad);
      m_markers.insert(m_markers.end(), quad, quad + 4);
    }
    // A pulse of 0.3 gives a bias of -0.7 steps, nearer than the map's -0.5; a pulse of 2 gives +1
    // step, behind it.
    CMini3D::setDepthBias(layerBias(pulse));
    drawQuads(dotMaterial, m_markers.data(), static_cast<int32_t>(m_markers.size() / 4), whole);
    CMini3D::setDepthBias(layerBias(kMapScreenLayer));

    float u = 0.0f;
    float v = 0.0f;
    arrowPoint(scene.hero, u, v);
    CVector quad[4];
    markerCorners(u, v, kMapArrowSize, scene.heroHeading, quad);
    drawQuads(arrowMaterial, quad, 1, whole);
  }
  saved.restore();
}

// ---------------------------------------------------------------- the actor

CEntityClassType& MapDevice::s_classType = g_entityClass_MapDevice;

MapDevice::MapDevice() = default;

MapDevice::~MapDevice() {
  screen.releaseMaterials();
  model.release();
}

CEntityClassType* MapDevice::getClassType() const { return &s_classType; }

// The base set-up and the model load can fail the call; a missing bone cannot. The model must be
// loaded before its bounds and bones are read, and gPortalSet must already be set, since it is
// used without a null check.
bool MapDevice::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!model.loadModel(kMapDeviceModel, error)) return false;
  setBounds(model.getBoundingBox());

  CVector* const corners[4] = {&screenTopLeft, &screenTopRight, &screenBottomLeft, &screenBottomRight};
  bool allBones = true;
  for (int32_t i = 0; i < 4; ++i) {
    char reason[256] = {};
    const int32_t bone = model.findBone(kMapDeviceBones[i], reason);
    if (bone < 0) {
      allBones = false;
      continue;
    }
    *corners[i] = model.getBonePosition(bone);
  }
  // Without its corners the screen has nowhere to go.
  if (!allBones) screen.hidden = 1;
  screen.corners[0] = screenTopLeft;
  screen.corners[1] = screenTopRight;
  screen.corners[2] = screenBottomLeft;

  setFlags((getFlags() & ~kFlagClearedAtSetup) | kFlagSetAtSetup);
  screen.loadMaterials(gPortalSet->name);
  if (zoomedIn != 0) {
    screen.followDevice(getPosition());
  } else {
    screen.showWholeLake(gPortalSet->bounds);
  }
  return true;
}

void MapDevice::process(float dt) {
  // Without zoom the rectangle keeps the lake view chosen in setup.
  if (zoomedIn != 0) screen.followDevice(getPosition());
  screen.advancePulse(dt);
}

int32_t MapDevice::addToDisplayList(IDisplayList*) {
  if (model.getModel() == nullptr) return 0;
  // The unit rides the boat's bow, before the angler: the camera that faces
  // him from there (the hook set, the catch held up) stands beyond it and
  // saw only the housing's back, a black box filling its foreground.
  if (g_gameViews[0].facesTheAngler()) return 0;
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  // The pushed matrix places both entries in the device's space. Writing the saved depth back at
  // the end undoes the push, so a return added in between would leave the list one level too deep.
  list.pushMatrix(getPosition(), dirMat);
  int32_t added = 0;
  const uint32_t visible = list.classifyBounds(model.getBoundingBox(), model.getLightFlags());
  if ((visible & kEntryVisibleMask) != 0) {
    const SModelDrawParams params;
    model.addPrimitive(&list, visible, params);
    ++added;
  }
  MapDevice* self = this;
  if (list.addIfVisible(getBounds(), drawScreenEntry, kScreenEntryFlags, static_cast<int32_t>(sizeof self), &self) !=
      nullptr) {
    ++added;
  }
  list.depth = depth;
  return added;
}

void collectMapFish(SMapScreenScene& scene, CActorBase* const* actors, int32_t count) {
  scene.fish.clear();
  // The class is matched by its name hash, looked up once before the loop.
  const uint32_t fishClass = g_entityClass_CFish.getNameHash();
  for (int32_t i = 0; i < count; ++i) {
    CActorBase* actor = actors[i];
    if (actor != nullptr && actor->isCreated() && entityDynamicCast(actor, fishClass) != nullptr) {
      scene.fish.push_back(actor->getPosition());
    }
  }
}

void MapDevice::drawScreen() {
  SMapScreenScene& scene = m_scene;
  scene.lake = gPortalSet->bounds;
  // m_scene outlives the draw, so without this the last frame's fish would remain when there is no
  // hero or no game.
  scene.fish.clear();
  const CActorBase* hero = g_heroCount > 0 ? g_heroes[0] : nullptr;
  if (hero != nullptr) {
    scene.hero = hero->getPosition();
    scene.heroHeading = hero->getOrient().y;
    if (g_game != nullptr) collectMapFish(scene, g_game->getSetActors(), g_game->getSetActorCount());
  } else {
    // No hero: no dots, the arrow where the device is.
    scene.hero = getPosition();
    scene.heroHeading = 0.0f;
  }
  screen.draw(scene);
}

void MapDevice::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMapDevice);
  setStartupEntityClassSize(s_classType, sizeof(MapDevice));
  // Members are bound once; a repeated call finds them and does not add the property again.
  // Inherited members come before the device's own.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    MapDevice prototype;
    TEntityMemberBinder<MapDevice> b(s_classType, prototype);
    b.add<eEntityMember_Bool>("Zoomed In View", "zoomedIn", &MapDevice::zoomedIn);
  }
  MirtoVirtualMachine::declareClass("MapDevice", "CActor", 0);
}
