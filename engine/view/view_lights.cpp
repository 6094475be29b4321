// Lights and shadow-map passes: gathering the frame's lights into the
// display list's records, each culled to the scene with its shadow-caster
// volume; choosing the lights that get shadow maps and building their passes;
// and drawing those passes.
//
// Room lists here come from the portal set and the pass cameras: an entry
// with the top bit set names a doorway, not a room, and is skipped, and so is
// any index outside the set's rooms; light indices beyond the visited table
// are ignored.

#include "view/view_lights.h"

#include <cstring>

#include "base/math/matrix4.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "sys/d3d9/gpu_profile.h"
#include "view/base_view.h"
#include "view/set_draw.h"
#include "view/pass_draw.h"
#include "view/trapezoid_transform.h"
#include "world/light_list.h"
#include "world/portal_light.h"
#include "world/portal_set.h"

uint8_t g_drawingShadowThumbnails = 0;

namespace {

constexpr uint32_t kDoorwayBit = 0x80000000u;

/// The room a pass's room-list entry names, or null for a doorway or an
/// index outside the set.
CRoom* roomOfEntry(uint32_t entry) {
  if ((entry & kDoorwayBit) != 0) return nullptr;
  return gPortalSet->getRoom(static_cast<int32_t>(entry));
}

bool isDirectional(const CDisplayList& list, const SDisplayListLight* record) {
  return record == &list.directionalLights[0] || record == &list.directionalLights[1];
}

/// True when room is in the room list of a pass without a light, or in the
/// potentially visible list of one of those rooms.
bool roomSeenByLitPass(const CDisplayList& list, int32_t room) {
  for (uint32_t p = 0; p < list.passCount; ++p) {
    const SViewPass& pass = list.passes[p];
    if (pass.light != nullptr) continue;
    for (int32_t i = 0; i < pass.camera.visibleCount; ++i) {
      const uint32_t entry = static_cast<uint32_t>(pass.camera.visibleRooms[i]);
      const CRoom* seen = roomOfEntry(entry);
      if (seen == nullptr) continue;
      if (static_cast<int32_t>(entry) == room) return true;
      for (int32_t k = 0; k < seen->potentiallyVisibleCount; ++k) {
        const uint32_t pvs = seen->potentiallyVisible[k];
        if ((pvs & kDoorwayBit) == 0 && static_cast<int32_t>(pvs) == room) return true;
      }
    }
  }
  return false;
}

/// The light's world point at (x, y, z) of its own axes.
CVector lightPoint(const CBasicLightInfo& light, float x, float y, float z) {
  return light.getPosition() + light.getXAxis() * x + light.getYAxis() * y +
         light.getZAxis() * z;
}

/// Draws one entry under its own transform (the identity for 0x8, none for
/// 0x10).
void drawEntry(SRenderContext& ctx, SDisplayListEntry* item) {
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  const bool pushes = (item->flags & (kEntryIdentity | kEntryOwnTransform)) == 0;
  if ((item->flags & kEntryOwnTransform) == 0) {
    CMini3D::setMatrixTranslationFromCamera(kOrigin);
    if (pushes) CMini3D::pushTransform(item->rotation, item->origin);
  }
  ctx.currentItem = item;
  const SItemProfileTag tag = itemProfileTag(*item);
  const CGpuProfileKind profiled(tag.kind, tag.detail);
  if (item->draw != nullptr) item->draw(&ctx);
  if (pushes) CMini3D::popMatrix();
}

bool isIdentity(const float* transform) {
  return std::memcmp(transform, kIdentityMatrix4, sizeof(kIdentityMatrix4)) == 0;
}

/// Clips poly to the four side planes of the square a 2D map is drawn into:
/// the vertex shader takes each position through the camera and then through
/// the light's shadow transform (as rows of a row-vector product), and the
/// rasteriser keeps -w <= x, y <= w of the result. A caster wholly outside one
/// of those planes can leave nothing in the map (the planes together also
/// keep w >= 0). The detail cascade of the sky's light is a small square of
/// the wide one, so most of the wide map's casters fall away here. False when
/// nothing is left.
bool clipToShadowSquare(CConvexPolyhedron& poly, const SPortalView& camera, const float* transform) {
  if (isIdentity(transform)) return true;
  // The camera's clip position is affine in the world point: origin + axes.
  float origin[4];
  float axes[3][4];
  camera.transformToClip(CVector(0.0f, 0.0f, 0.0f), origin);
  const CVector units[3] = {CVector(1.0f, 0.0f, 0.0f), CVector(0.0f, 1.0f, 0.0f), CVector(0.0f, 0.0f, 1.0f)};
  for (int32_t a = 0; a < 3; ++a) {
    camera.transformToClip(units[a], axes[a]);
    for (int32_t j = 0; j < 4; ++j) axes[a][j] -= origin[j];
  }
  // w' + x', w' - x', w' + y', w' - y' as weights of the camera's clip
  // coordinates: output i of the transform is sum over j of v[j] * m[j][i].
  for (int32_t side = 0; side < 4; ++side) {
    const int32_t axis = side >> 1;
    const float sign = (side & 1) != 0 ? -1.0f : 1.0f;
    float weights[4];
    for (int32_t j = 0; j < 4; ++j) weights[j] = transform[j * 4 + 3] + sign * transform[j * 4 + axis];
    // Inside: n . p + d >= 0, kept by the solid's clip as (-n) . p <= d.
    float d = 0.0f;
    CVector n(0.0f, 0.0f, 0.0f);
    for (int32_t j = 0; j < 4; ++j) {
      d += weights[j] * origin[j];
      n.x += weights[j] * axes[0][j];
      n.y += weights[j] * axes[1][j];
      n.z += weights[j] * axes[2][j];
    }
    const float length = n.length();
    if (!(length > 0.0f)) {
      // A plane with no slope across the world keeps everything or nothing.
      if (d < 0.0f) return false;
      continue;
    }
    if (!poly.clipByPlane(n * (-1.0f / length), d / length)) return false;
  }
  return true;
}

/// Builds the pass volume of a shadow-map pass whose camera is set: the full
/// view volume clipped by the scene, grown to the light's near rectangle
/// (orthographic) or its position, and cut to the square the map is drawn
/// into. False when nothing of the scene is seen.
bool buildShadowPassVolume(CDisplayList& list, SViewPass& pass, bool orthographic) {
  const CBasicLightInfo& light = pass.light->info;
  CConvexPolyhedron poly;
  pass.camera.buildFullViewVolume(poly, true);
  if (!poly.clipToPlanes(list.sceneVolume)) return false;
  if (orthographic) {
    const float hx = light.size.x * 0.5f;
    const float hy = light.size.y * 0.5f;
    for (int32_t i = 0; i < 4; ++i) {
      poly.extendToPoint(lightPoint(light, (i & 1) != 0 ? hx : -hx, (i & 2) != 0 ? hy : -hy,
                                    light.nearClip));
    }
  } else {
    poly.extendToPoint(light.getPosition());
  }
  if (pass.cubeFace < 0 && !clipToShadowSquare(poly, pass.camera, light.shadowTransform)) {
    // Nothing else can land in the map; it is still drawn (cleared) for the
    // receivers that read it.
    poly.clear();
    pass.volume.setEmpty();
    pass.camera.viewVolume = pass.volume;
    return true;
  }
  const bool built = pass.volume.build(poly);
  poly.clear();
  // The pass's own culling (its item list) reads the camera's volume.
  if (built) pass.camera.viewVolume = pass.volume;
  return built;
}

/// Appends the 2D shadow-map pass of a record that holds slot; false when
/// the pass sees nothing of the scene (it is then not counted).
bool addMapPass(CDisplayList& list, CBaseView* view, SDisplayListLight* record, int32_t slot) {
  SViewPass& pass = list.passes[list.passCount];
  pass.init();
  pass.kind = kPassShadowMap;
  pass.owner = view;
  pass.light = record;
  const CBasicLightInfo& light = record->info;
  const float s = static_cast<float>(renderTargetConfig.shadowMapSize[slot][0]);
  pass.camera.setViewport(0.0f, 0.0f, s, s);
  const bool orthographic = light.lightType == kLightParallel;
  if (orthographic) {
    pass.camera.setProjection(1, 2.0f / light.size.x, 2.0f / light.size.y, light.nearClip,
                              light.fallOff);
  } else {
    pass.camera.setProjection(0, 2.0f * light.size.z / light.size.x,
                              2.0f * light.size.z / light.size.y, light.nearClip, light.fallOff);
  }
  pass.camera.setTransform(light.getPosition(), &light.orientation.m[0][0]);
  pass.camera.updateCameraRoom();
  pass.camera.resetClipRect();
  if (!buildShadowPassVolume(list, pass, orthographic)) return false;
  ++list.passCount;
  return true;
}

/// Appends the six face passes of a cube-shadowed record; faces that see
/// nothing are not counted.
void addCubePasses(CDisplayList& list, CBaseView* view, SDisplayListLight* record, int32_t slot) {
  const CBasicLightInfo& light = record->info;
  const float e = static_cast<float>(renderTargetConfig.shadowCubeMapEdge[slot]);
  for (int32_t face = 0; face < kCubeFaces; ++face) {
    SViewPass& pass = list.passes[list.passCount];
    pass.init();
    pass.kind = kPassShadowMap;
    pass.owner = view;
    pass.light = record;
    pass.cubeFace = face;
    pass.camera.setViewport(0.0f, 0.0f, e, e);
    pass.camera.setProjection(0, 1.0f, 1.0f, light.nearClip, light.fallOff);
    // The face's axes are given in the light's frame.
    CMatrix faceAxes;
    CMini3D::getCubeFaceOrientation(face, &faceAxes.m[0][0]);
    CMatrix world;
    multiplyMatrix3(world, light.orientation, faceAxes);
    pass.camera.setTransform(light.getPosition(), &world.m[0][0]);
    pass.camera.updateCameraRoom();
    pass.camera.resetClipRect();
    if (buildShadowPassVolume(list, pass, false)) ++list.passCount;
  }
}

struct SShadowCandidate {
  SDisplayListLight* record;
  float priority;
};

}  // namespace

void CBaseView::collectLights(CDisplayList& list) {
  installTrapezoidTransform();
  if (list.passFlags.unlit != 0) return;

  if (list.passFlags.lightsViaRooms != 0) {
    // A light reaching several visible rooms is offered once.
    uint8_t visited[kVisitedLights];
    std::memset(visited, 0, sizeof(visited));
    for (uint32_t p = 0; p < list.passCount; ++p) {
      const SPortalView& camera = list.passes[p].camera;
      for (int32_t i = 0; i < camera.visibleCount; ++i) {
        const CRoom* room = roomOfEntry(static_cast<uint32_t>(camera.visibleRooms[i]));
        if (room == nullptr) continue;
        for (int32_t k = 0; k < room->lightIndexCount; ++k) {
          const int32_t index = room->lightIndices[k];
          if (index < 0 || index >= kVisitedLights || index >= gPortalSet->lightCount) continue;
          if (visited[index] != 0) continue;
          visited[index] = 1;
          if (gPortalSet->lights[index].enabled != 0) addLight(list, gPortalSet->lights[index]);
        }
      }
    }
  } else {
    for (int32_t i = 0; i < gPortalSet->lightCount; ++i) {
      if (gPortalSet->lights[i].enabled != 0) addLight(list, gPortalSet->lights[i]);
    }
  }

  // The sky's two directional records are the set's frame lighting: the
  // moon fills them (a black moon only names the first and leaves it dark).
  gPortalSet->addMoonLight(list.directionalLights[0].info, list.directionalLights[1].info, list.lightValues);
  list.outdoorVisible = 0;
  const bool moonPass = gPortalSet->moonLightFlag != 0 && list.passFlags.passType == 1;
  if ((list.directionalLights[0].info.color & 0xFFFFFFu) != 0 && !moonPass) {
    for (uint32_t p = 0; p < list.passCount && list.outdoorVisible == 0; ++p) {
      const SPortalView& camera = list.passes[p].camera;
      for (int32_t i = 0; i < camera.visibleCount; ++i) {
        const CRoom* room = roomOfEntry(static_cast<uint32_t>(camera.visibleRooms[i]));
        if (room != nullptr && room->outdoor != 0) {
          list.outdoorVisible = 1;
          break;
        }
      }
    }
  }

  if (gLightList != nullptr) {
    for (int32_t i = 0; i < gLightList->count; ++i) addLight(list, gLightList->entries[i]);
  }
}

void CBaseView::addLight(CDisplayList& list, const CBasicLightInfo& light) {
  if (list.lightCount >= kDisplayListLights) return;
  if (light.lightSetFlag == 0 && light.lightActorFlag == 0) return;
  if (list.passFlags.setLightingSwitch != 0 && light.skipFlag != 0 && light.lightActorFlag == 0) {
    return;
  }

  if (light.projectorFlag != 0) {
    if (list.classifyBounds(light.worldBounds, kEntryOpaque) == 0) return;
    SDisplayListLight& record = list.lights[list.lightCount++];
    record.info = light;
    record.info.deriveSize();
    record.info.computeWorldToLightMatrix(nullptr);
    record.shadowSlot = kNoShadowSlot;
    record.volume.setFromBox(record.info.worldBounds);
    record.casterVolume.setFromBox(record.info.worldBounds);
    return;
  }

  const int32_t c = CDisplayList::classifyBox(list.sceneVolume, light.worldBounds);
  if (c < 0) return;

  const int32_t room = gPortalSet->findRoomForPoint(light.getPosition());
  if (gPortalSet->getRoom(room) != nullptr && !roomSeenByLitPass(list, room)) return;

  // Where the light shines inside the scene: its box, or the scene hull cut
  // by its frustum when it may cast shadows.
  CConvexPolyhedron poly;
  if (c == 0) {
    if (light.castActorShadows == 0 && light.castSetShadows == 0) {
      poly.setFromBox(light.worldBounds);
    } else {
      poly.copyFrom(list.sceneHull);
      CVector normals[kLightFrustumPlanes];
      float distances[kLightFrustumPlanes];
      const int32_t planes = light.clipToFrustum(normals, distances);
      if (!poly.clipToPlaneList(planes, normals, distances)) return;
    }
  }

  SDisplayListLight& record = list.lights[list.lightCount];
  record.info = light;
  if (c == 0) {
    if (!record.volume.build(poly)) {
      record.casterVolume.setEmpty();
      poly.clear();
      return;
    }
  } else {
    light.buildVolume(&record.volume);
  }
  record.info.deriveSize();
  record.info.computeWorldToLightMatrix(nullptr);
  ++list.lightCount;
  record.shadowSlot = kNoShadowSlot;

  const uint32_t mode = list.passFlags.getShadowMode(light);
  if (mode != 1 && mode != 2) {
    record.casterVolume.setEmpty();
  } else if (c == 1) {
    record.casterVolume = record.volume;
  } else {
    // Casters may stand anywhere between the light and the lit volume.
    const CBasicLightInfo& info = record.info;
    if (info.lightType == kLightParallel) {
      const float hx = info.size.x * 0.5f;
      const float hy = info.size.y * 0.5f;
      const float depths[2] = {info.nearClip, info.fallOff};
      for (int32_t i = 0; i < 8; ++i) {
        poly.extendToPoint(lightPoint(info, (i & 1) != 0 ? hx : -hx, (i & 2) != 0 ? hy : -hy,
                                      depths[i >> 2]));
      }
    } else {
      poly.extendToPoint(info.getPosition());
    }
    if (!record.casterVolume.build(poly)) record.casterVolume.setEmpty();
  }
  poly.clear();
}

void CBaseView::computeViewpointBounds(CDisplayList& list) {
  CConvexPolyhedron poly;
  poly.copyFrom(list.sceneHull);
  for (uint32_t p = 0; p < list.passCount; ++p) {
    const SViewPass& pass = list.passes[p];
    if (pass.light == nullptr || pass.light->info.projectorFlag != 0) continue;
    const CBasicLightInfo& light = pass.light->info;
    if (pass.camera.projectionKind == 1) {
      const float hx = light.size.x * 0.5f;
      const float hy = light.size.y * 0.5f;
      for (int32_t i = 0; i < 4; ++i) {
        poly.extendToPoint(
            lightPoint(light, (i & 1) != 0 ? hx : -hx, (i & 2) != 0 ? hy : -hy, 0.0f));
      }
    } else {
      poly.extendToPoint(pass.camera.eye);
    }
  }
  list.viewpointVolume.build(poly);
  poly.clear();
}

void CBaseView::addShadowPasses(CDisplayList& list) {
  SShadowCandidate candidates[kShadowCandidates];
  int32_t count = 0;
  const bool moonPass = gPortalSet->moonLightFlag != 0 && list.passFlags.passType == 1;
  // The list's reset leaves the directional records at slot 0; without a map
  // of their own this frame they must not name one.
  for (SDisplayListLight& record : list.directionalLights) record.shadowSlot = kNoShadowSlot;
  if (list.outdoorVisible != 0 && !moonPass) {
    for (SDisplayListLight& record : list.directionalLights) {
      candidates[count++] = {&record, record.info.getShadowPriority()};
    }
  }
  for (uint32_t i = 0; i < list.lightCount; ++i) {
    SDisplayListLight& record = list.lights[i];
    record.shadowSlot = kNoShadowSlot;
    if (list.passFlags.getShadowMode(record.info) == 1) {
      candidates[count++] = {&record, record.info.getShadowPriority()};
    }
  }

  // Highest priority first; equal priorities keep their order of arrival.
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      if (candidates[j].priority > candidates[i].priority) {
        const SShadowCandidate t = candidates[i];
        candidates[i] = candidates[j];
        candidates[j] = t;
      }
    }
  }

  int32_t next2D = 0;
  int32_t nextCube = 0;
  const int32_t mapCount = renderTargetConfig.shadowMapCount;
  const int32_t cubeCount = renderTargetConfig.shadowCubeMapCount;
  for (int32_t i = 0; i < count; ++i) {
    SDisplayListLight* record = candidates[i].record;
    if (!record->info.isCubeShadowed()) {
      if (next2D >= mapCount || list.passCount + 1 > kDisplayListPasses) continue;
      if (record->info.projectorFlag != 0 && next2D < g_viewSwitches.firstProjectorShadowSlot) {
        next2D = g_viewSwitches.firstProjectorShadowSlot;
      }
      if (next2D >= mapCount) {
        record->shadowSlot = kNoShadowSlot;
        continue;
      }
      const int32_t slot = next2D++;
      record->shadowSlot = static_cast<uint32_t>(slot);
      addMapPass(list, this, record, slot);
    } else {
      if (nextCube >= cubeCount || list.passCount + kCubeFaces > kDisplayListPasses) continue;
      const int32_t slot = nextCube++;
      record->shadowSlot = static_cast<uint32_t>(slot);
      addCubePasses(list, this, record, slot);
    }
  }
}

void CBaseView::beginShadowMapPass(CDisplayList& list, SViewPass& pass) {
  if (g_drawingShadowThumbnails != 0) {
    CMini3D::beginRenderToTexture(kThumbnailRenderTexture, 1);
  } else if (pass.cubeFace < 0) {
    CMini3D::beginShadowMapRender(static_cast<int32_t>(pass.light->shadowSlot));
  } else {
    CMini3D::beginShadowCubeRender(static_cast<int32_t>(pass.light->shadowSlot), pass.cubeFace);
  }
  CMini3D::beginScene();
  pass.camera.applyToRenderer();
}

void CBaseView::renderShadowMapPass(CDisplayList& list, SViewPass& pass) {
  static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  SDisplayListLight& record = *pass.light;
  CBasicLightInfo& light = record.info;
  CMini3D::setColor(1.0f, 1.0f, 1.0f, 1.0f);
  CMini3D::clear(23);
  if (light.projectorFlag != 0) {
    // Leave a clear border of two texels so the projection does not smear
    // its edge across the receivers.
    float left, top, right, bottom;
    CMini3D::getViewport(&left, &top, &right, &bottom);
    CMini3D::setViewport(left + 2.0f, top + 2.0f, right - 2.0f, bottom - 2.0f);
  }
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  const uint32_t savedBlend = g_mini3d.blendEnabled;
  const uint32_t savedFog = g_mini3d.fogEnabled;
  g_mini3d.blendEnabled = 0;
  g_mini3d.fogEnabled = 0;

  CMatrix passAxes;
  std::memcpy(&passAxes.m[0][0], pass.camera.orientation, sizeof(float) * 9);
  light.computeWorldToLightMatrix(&passAxes);
  CMini3D::setProjector(light.worldToLight, light.projection, light.nearClip, light.fallOff);
  const CVector position = light.getPosition();
  const float where[3] = {position.x, position.y, position.z};
  CMini3D::setPointLightPacked(where, light.fallOff, 0xFFFFFFFFu);

  SRenderContext ctx;
  ctx.init();
  ctx.setPassFlags(list.passFlags);
  ctx.kind = kContextDepth;
  ctx.view = this;
  ctx.list = &list;
  ctx.pass = &pass;
  ctx.light = &light;
  ctx.volume = &pass.volume;
  if (pass.cubeFace < 0) {
    CMini3D::setShaderMode(47);
    CMini3D::setShaderConstant(52, light.shadowTransform, 16);
  } else {
    CMini3D::setShaderMode(48);
  }

  const bool moonShadow = isDirectional(list, &record) && gPortalSet->moonLightFlag != 0 &&
                          list.passFlags.passType == 1;
  const bool setCasts = g_renderingTunables.renderSetShadows && !moonShadow;
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry* item = pass.sortedItems[i].entry;
    const bool isSet = (item->flags & kEntrySet) != 0;
    if (isSet ? !setCasts : !g_renderingTunables.renderActorShadows) continue;
    drawEntry(ctx, item);
  }
  if (pass.cubeFace < 0) {
    // The trees are limited to the caster volume only in maps without a
    // shadow transform. The sky light's maps follow the sun and the view
    // from frame to frame; a tree at the edge of their volume would come
    // and go while the view stands still, for a handful of draws.
    static const SCullSlabList kUnlimited = {};
    const CGpuProfileKind profiled("foliage");
    passDrawHooks().renderFoliageShadows(record, isIdentity(light.shadowTransform) ? pass.volume : kUnlimited);
  }

  light.computeWorldToLightMatrix(nullptr);
  g_mini3d.blendEnabled = savedBlend;
  g_mini3d.fogEnabled = savedFog;
}

void CBaseView::endShadowMapPass(CDisplayList& list, SViewPass& pass) {
  CMini3D::endScene();
  if (g_drawingShadowThumbnails != 0) {
    CMini3D::endRenderToTexture();
  } else if (pass.cubeFace < 0) {
    CMini3D::endShadowMapRender();
  } else {
    CMini3D::endShadowCubeRender();
  }
  CMini3D::resetTextureStages();
}

void CBaseView::drawShadowMapThumbnails(CDisplayList& list) {
  g_drawingShadowThumbnails = 1;
  int32_t tile = 0;
  for (uint32_t p = 0; p < list.passCount; ++p) {
    SViewPass& pass = list.passes[p];
    if (pass.light == nullptr) continue;
    beginShadowMapPass(list, pass);
    renderShadowMapPass(list, pass);
    endShadowMapPass(list, pass);
    const int32_t x = (tile % kThumbnailsPerRow) * kThumbnailTileSize;
    const int32_t y = (tile / kThumbnailsPerRow) * kThumbnailTileSize;
    CMini3D::selectRenderTexture(kThumbnailRenderTexture, 0);
    CMini3D::drawRect(x, y, x + kThumbnailTileSize, y + kThumbnailTileSize);
    CMini3D::resetTextureStages();
    ++tile;
  }
  g_drawingShadowThumbnails = 0;
}

void CBaseView::setupLights() const {
  const CDisplayList* list = renderedList;
  if (list != nullptr && list->outdoorVisible != 0) {
    // The sun (or moon) lit the last frame's outdoor rooms: light 0 is it.
    list->directionalLights[0].info.applyToRenderer();
  } else {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, 0);
    CMini3D::setLightDirection(zero, 0);
  }
  CPortalSetDrawing::applyRoomAmbient(cameraRoom);
}
