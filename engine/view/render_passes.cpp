// Render passes: building them (the first pass, the water passes, the
// render-target passes), their visible rooms and room marks, their drawing
// order and each pass's sorted item list.
//
// Every pass append checks the 32 records first and drops a pass that does
// not fit. Room lists read as room indices skip doorway entries (top bit)
// and indices outside the set's rooms.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "render/device_textures.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "world/portal_set.h"
#include "world/water.h"

// Refilled by each buildPassLists call and, unlike the caster lists, still valid after it returns;
// its items point into that display list's entries.
SProjectorReceivers g_projectorReceivers;

namespace {

// A field of view of 18 gives a zoom of 1.
constexpr float kInverseFovScale = 1.0f / 18.0f;
constexpr float kFourThirds = 4.0f / 3.0f;
/// Half size of the scene box without portal visibility.
constexpr float kUnboundedScene = 99999.9f;

/// The gizmo manager's pass builder, once installed.
CBaseView::GizmoPassBuilder s_gizmoPassBuilder = nullptr;

/// The frame's caster lists, alive only inside buildPassLists.
struct SCasterLists {
  // While this is false, buildPassList ignores the lists and scans the display list's entries
  // itself.
  bool active = false;
  int32_t casterCount = 0;
  SDisplayListEntry** casters = nullptr;
  int32_t projectorCasterCount = 0;
  SDisplayListEntry** projectorCasters = nullptr;
};
SCasterLists s_casterLists;

/// The room of a room list entry, or -1 for a doorway entry or an index
/// outside the set's rooms (and the display list's room marks).
int32_t roomOfEntry(int32_t entry) {
  if (entry < 0) return -1;  // doorway entries carry the top bit
  if (entry >= gPortalSet->roomCount || entry >= static_cast<int32_t>(kDisplayListRooms)) return -1;
  return entry;
}

// A room that getRoom can't give counts as indoor.
bool roomIsOutdoor(int32_t room) {
  const CRoom* r = gPortalSet->getRoom(room);
  return r != nullptr && r->outdoor != 0;
}

/// Copies a pass: the camera and every field but the volume.
void copyPass(SViewPass& to, const SViewPass& from) {
  to.camera = from.camera;
  to.kind = from.kind;
  to.owner = from.owner;
  to.light = from.light;
  to.mirror = from.mirror;
  to.renderTarget = from.renderTarget;
  to.cubeFace = from.cubeFace;
  to.itemCount = from.itemCount;
  std::memcpy(to.sortedItems, from.sortedItems, sizeof(to.sortedItems));
  std::memcpy(to.items, from.items, sizeof(to.items));
  to.cameraInOutdoorRoom = from.cameraInOutdoorRoom;
}

/// Width and height of a render texture of the configuration, or the water
/// textures' size when the index is not in the table.
void renderTextureSize(int32_t index, float& width, float& height) {
  if (index >= 0 && index < renderTargetConfig.renderTextureCount && index < kMaxRenderTextures) {
    width = static_cast<float>(renderTargetConfig.renderTextureSize[index][0]);
    height = static_cast<float>(renderTargetConfig.renderTextureSize[index][1]);
    return;
  }
  width = static_cast<float>(kWaterTextureWidth);
  height = static_cast<float>(kWaterTextureHeight);
}

/// The clipped view volume of a water pass meets the scene: the pass volume
/// and the camera's culling volume are built from it.
bool finishWaterPass(SViewPass& pass) {
  CConvexPolyhedron polyhedron;
  pass.camera.buildClippedViewVolume(polyhedron);
  SCullSlabList setBox;
  setBox.setFromBox(gPortalSet->bounds);
  if (!polyhedron.clipToPlanes(setBox)) return false;
  if (!pass.volume.build(polyhedron)) return false;
  pass.camera.viewVolume = pass.volume;
  return true;
}

/// Distance from a point to an entry's oriented box (0 inside).
float distanceToEntryBox(const SDisplayListEntry& entry, const CVector& point) {
  const CVector offset = point - entry.centre;
  const float extents[3] = {entry.halfExtents.x, entry.halfExtents.y, entry.halfExtents.z};
  float sum = 0.0f;
  for (int32_t axis = 0; axis < 3; ++axis) {
    const float* row = &entry.rotation[axis * 3];
    const float local = offset.x * row[0] + offset.y * row[1] + offset.z * row[2];
    const float clamped = std::clamp(local, -extents[axis], extents[axis]);
    const float d = local - clamped;
    sum += d * d;
  }
  return std::sqrt(sum);
}

/// Depth of a point along the pass camera's view axis.
float viewDepth(const SPortalView& camera, const CVector& p) {
  const float* m = camera.viewMatrix;
  return p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
}

bool isProjector(const SDisplayListLight& light) { return light.info.projectorFlag != 0; }

}  // namespace

// The order of steps matters. passCount must already count the first pass, because the appends
// copy pass 0 and write at passes[passCount]. Mirror, water and depth copy passes get their rooms
// in computePassVisibility; shadow passes are added after that and get theirs in resolvePassRooms.
// Room marks come last, when all the room lists are final.
void CBaseView::buildPasses(CDisplayList& list) {
  SViewPass& first = list.passes[0];
  first.kind = kPassMain;
  first.camera.setCameraPosition(passPosition);
  first.camera.setClipRect(viewport[0], viewport[1], viewport[2], viewport[3]);
  CConvexPolyhedron polyhedron;
  first.camera.buildFullViewVolume(polyhedron, false);
  first.volume.build(polyhedron);
  first.camera.viewVolume = first.volume;

  if (list.passFlags.portalVisibility != 0) {
    computeVisibleRoomList(*gPortalSet, first.camera);
  } else {
    first.camera.computeOutdoorVisibility(*gPortalSet);
  }
  first.camera.setCurrentRoom();

  addWaterReflectionPass(list);
  addWaterRefractionPass(list);
  addRenderTargetPasses(list);
  computePassVisibility(list);
  computeSceneBounds(list);
  collectLights(list);
  addShadowPasses(list);
  computeViewpointBounds(list);
  resolvePassRooms(list);

  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < count; ++i) {
    const SViewPass& pass = list.passes[i];
    // A light's pass marks its rooms as shadow even if it also has a mirror. Marks are or-ed
    // together, so a room seen by several passes carries several.
    const uint8_t mark = pass.light != nullptr    ? kRoomMarkShadow
                         : pass.mirror != nullptr ? kRoomMarkMirror
                                                  : kRoomMarkCamera;
    const int32_t roomCount = std::clamp(pass.camera.visibleCount, 0, kMaxVisibilityRooms);
    for (int32_t r = 0; r < roomCount; ++r) {
      const int32_t room = roomOfEntry(pass.camera.visibleRooms[r]);
      if (room >= 0) list.roomMarks[room] |= mark;
    }
  }
  polyhedron.clear();
}

void CBaseView::addWaterReflectionPass(CDisplayList& list) {
  if (list.passCount >= kDisplayListPasses) return;
  orientation.setEulerAngles(angles);
  const float h = gWater->surfaceHeight;
  const CVector forward = orientation.getColumn(2);
  const CVector right = orientation.getColumn(0);
  const CVector target = position + forward * 100.0f;
  // Mirroring in the plane y = h turns y into 2h - y: with the water at 10 and the eye at 16, the
  // mirrored eye is at 4. The look target is mirrored the same way, so a view tilted down becomes
  // one tilted up.
  const CVector eye(position.x, 2.0f * h - position.y, position.z);
  const CVector mirroredTarget(target.x, 2.0f * h - target.y, target.z);
  CVector axes[3];
  axes[2] = mirroredTarget - eye;
  axes[0] = right;
  axes[1] = right.crossProduct(axes[2]);
  float rotation[9];
  for (int32_t c = 0; c < 3; ++c) {
    // The look axis is about 100 long, as the target was placed that far ahead, so the axes need
    // scaling to unit length. A zero axis is left as it is to avoid dividing by zero. Each axis
    // fills one column of the rotation.
    const float length = axes[c].length();
    const CVector axis = length > 0.0f ? axes[c] * (1.0f / length) : axes[c];
    rotation[0 * 3 + c] = axis.x;
    rotation[1 * 3 + c] = axis.y;
    rotation[2 * 3 + c] = axis.z;
  }

  SViewPass& pass = list.passes[list.passCount];
  copyPass(pass, list.passes[0]);
  pass.kind = kPassWaterReflection;
  float width;
  float height;
  renderTextureSize(waterReflectionTexture, width, height);
  pass.camera.setViewport(0.0f, 0.0f, width, height);
  float zoom = fieldOfView * kInverseFovScale;
  const float viewHeight = viewport[3] - viewport[1];
  const float aspect = viewHeight > 0.0f ? (viewport[2] - viewport[0]) / viewHeight : kFourThirds;
  // On views wider than 4:3 the zoom shrinks so that zoom * aspect stays the same as at 4:3. With
  // a field of view of 18 and a 16:9 view, zoom becomes 0.75 and the second factor 0.75 * 1.7778 =
  // 1.3333, just as for 4:3. Narrower views keep the zoom, and their second factor falls with the
  // aspect.
  if (aspect > kFourThirds) zoom *= kFourThirds / aspect;
  pass.camera.setProjection(0, zoom, zoom * aspect, g_mini3d.nearClip, g_mini3d.farClip);
  pass.camera.setTransform(eye, rotation);
  pass.camera.setCameraPosition(eye);
  // The clip rectangle copied from the first pass was set from the view's viewport, while this
  // pass draws into one of the texture's size.
  pass.camera.resetClipRect();
  if (finishWaterPass(pass)) ++list.passCount;
}

// Same projection as the reflection pass, but from the first pass's own eye and orientation,
// without mirroring.
void CBaseView::addWaterRefractionPass(CDisplayList& list) {
  if (list.passCount >= kDisplayListPasses) return;
  const SViewPass& first = list.passes[0];
  SViewPass& pass = list.passes[list.passCount];
  copyPass(pass, first);
  pass.kind = kPassWaterRefraction;
  float width;
  float height;
  renderTextureSize(waterRefractionTexture, width, height);
  pass.camera.setViewport(0.0f, 0.0f, width, height);
  float zoom = fieldOfView * kInverseFovScale;
  const float viewHeight = viewport[3] - viewport[1];
  const float aspect = viewHeight > 0.0f ? (viewport[2] - viewport[0]) / viewHeight : kFourThirds;
  if (aspect > kFourThirds) zoom *= kFourThirds / aspect;
  pass.camera.setProjection(0, zoom, zoom * aspect, g_mini3d.nearClip, g_mini3d.farClip);
  pass.camera.setTransform(first.camera.eye, first.camera.orientation);
  pass.camera.updateCameraRoom();
  pass.camera.resetClipRect();
  if (finishWaterPass(pass)) ++list.passCount;
}

void CBaseView::setGizmoPassBuilder(GizmoPassBuilder builder) { s_gizmoPassBuilder = builder; }

// Each builder appends its own passes and returns a number that is added to the count. The depth
// copy pass comes after them, so it is the one dropped when they have filled the records.
void CBaseView::addRenderTargetPasses(CDisplayList& list) {
  list.renderTargetPassCount = 0;
  // Mirror and render-to-texture gizmo passes join here through their
  // managers.
  list.renderTargetPassCount += static_cast<uint32_t>(CMirrorGizmo::addMirrorPasses(list));
  if (s_gizmoPassBuilder != nullptr) {
    list.renderTargetPassCount += static_cast<uint32_t>(s_gizmoPassBuilder(list));
  }
  if (list.passCount >= kDisplayListPasses) return;
  SViewPass& pass = list.passes[list.passCount];
  copyPass(pass, list.passes[0]);
  // copyPass leaves the volume out, and this pass sees exactly what the first one does, so it is
  // copied instead of built.
  pass.volume = list.passes[0].volume;
  pass.kind = kPassDepthCopy;
  ++list.passCount;
  ++list.renderTargetPassCount;
}

void CBaseView::computePassVisibility(CDisplayList& list) {
  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < count; ++i) {
    SViewPass& pass = list.passes[i];
    // The refraction kind is not listed here: it looks from the first pass's eye and starts with
    // the room list copied from that pass.
    if (pass.mirror != nullptr || pass.renderTarget != nullptr || pass.kind == kPassDepthCopy ||
        pass.kind == kPassWaterReflection) {
      computeVisibleRoomList(*gPortalSet, pass.camera);
    }
  }
}

void CBaseView::computeSceneBounds(CDisplayList& list) {
  CBoundingBox box = gPortalSet->bounds;
  if (list.passFlags.portalVisibility == 0) {
    box = CBoundingBox(CVector(-kUnboundedScene, -kUnboundedScene, -kUnboundedScene),
                       CVector(kUnboundedScene, kUnboundedScene, kUnboundedScene));
  }
  list.sceneHull.setFromBox(box);
  list.sceneVolume.build(list.sceneHull);
}

void CBaseView::resolvePassRooms(CDisplayList& list) {
  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  const bool namedSet = strcasecmp(gPortalSet->name, "library1a") == 0;
  // The first pass is the main view, never a light's, so the search starts after it.
  for (uint32_t i = 1; i < count; ++i) {
    SViewPass& pass = list.passes[i];
    if (pass.light == nullptr) continue;
    // The room searches take just the camera, and buildPassList later culls casters against the
    // camera's volume, so the light's volume has to be stored there first.
    pass.camera.viewVolume = pass.volume;
    if (isProjector(*pass.light)) {
      pass.camera.computeAllOutdoorVisibility(*gPortalSet);
    } else if (pass.light == &list.directionalLights[0] || pass.light == &list.directionalLights[1]) {
      if (namedSet) {
        computeVisibleRoomList(*gPortalSet, pass.camera);
      } else {
        pass.camera.computeOutdoorVisibility(*gPortalSet);
      }
      int32_t kept = 0;
      const int32_t roomCount = std::clamp(pass.camera.visibleCount, 0, kMaxVisibilityRooms);
      for (int32_t r = 0; r < roomCount; ++r) {
        const int32_t room = roomOfEntry(pass.camera.visibleRooms[r]);
        // The list is compacted in place; kept never passes r, so no entry is overwritten before
        // it is read. With rooms 3, a doorway, 5 and 7, of which 3 and 7 are outdoor, the list
        // becomes 3, 7 and the count 2.
        if (room >= 0 && roomIsOutdoor(room)) pass.camera.visibleRooms[kept++] = room;
      }
      pass.camera.visibleCount = kept;
    } else {
      computeVisibleRoomList(*gPortalSet, pass.camera);
    }
  }
}

// The order is the reverse of building, so the main pass comes last. With 4 passes, passOrder[0]
// is passes[3] and passOrder[3] is passes[0]; the places from 4 on are null.
void CBaseView::orderPasses(CDisplayList& list) {
  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < kDisplayListPasses; ++i) {
    list.passOrder[i] = i < count ? &list.passes[count - 1 - i] : nullptr;
  }
}

void CBaseView::buildPassLists(CDisplayList& list) {
  const uint32_t entryCount = std::min(list.entryCount, kDisplayListEntries);
  // Each array has room for every entry, and entryCount is capped to match, so the appends below
  // need no check. The receiver list has its own smaller limit and drops what is beyond it. One
  // entry can go into all three lists.
  SDisplayListEntry* casters[kDisplayListEntries];
  SDisplayListEntry* projectorCasters[kDisplayListEntries];
  s_casterLists.casters = casters;
  s_casterLists.projectorCasters = projectorCasters;
  s_casterLists.casterCount = 0;
  s_casterLists.projectorCasterCount = 0;
  g_projectorReceivers.count = 0;
  for (uint32_t i = 0; i < entryCount; ++i) {
    SDisplayListEntry* entry = &list.entries[i];
    if ((entry->flags & kEntryCastsShadows) != 0) casters[s_casterLists.casterCount++] = entry;
    if ((entry->flags & kEntryProjectorCaster) != 0) {
      projectorCasters[s_casterLists.projectorCasterCount++] = entry;
    }
    if ((entry->flags & kEntryProjectorReceiver) != 0 && g_projectorReceivers.count < kProjectorReceivers) {
      g_projectorReceivers.items[g_projectorReceivers.count++] = entry;
    }
  }
  s_casterLists.active = true;

  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < count; ++i) buildPassList(list, list.passes[i]);

  // The caster pointers refer to arrays on this call's stack, so they are cleared before it
  // returns.
  s_casterLists = SCasterLists{};
}

void CBaseView::buildPassList(CDisplayList& list, SViewPass& pass) {
  pass.itemCount = 0;
  const bool portalVisibility = list.passFlags.portalVisibility != 0;

  if (pass.light != nullptr) {
    const CBasicLightInfo& light = pass.light->info;
    const bool projector = light.projectorFlag != 0;
    // Adds a caster unless the light's switch for its type is off or, with portal visibility on,
    // its sphere lies outside the light's volume. Light passes are not sorted, so the key stays 0,
    // and they fill sortedItems but not items.
    auto offer = [&](SDisplayListEntry* entry) {
      const uint32_t castSwitch =
          (entry->flags & kEntrySet) != 0 ? light.castSetShadows : light.castActorShadows;
      if (castSwitch == 0) return;
      if (portalVisibility &&
          CDisplayList::sphereOutside(pass.camera.viewVolume, entry->centre, entry->radius)) {
        return;
      }
      pass.sortedItems[pass.itemCount++] = SViewPassItem{entry, 0.0f};
    };
    if (s_casterLists.active) {
      if (projector) {
        for (int32_t i = 0; i < s_casterLists.projectorCasterCount; ++i) {
          SDisplayListEntry* entry = s_casterLists.projectorCasters[i];
          // A projector draws just the casters that carry its own id, while other lights are
          // offered every shadow caster.
          if (entry->id == light.id) offer(entry);
        }
      } else {
        for (int32_t i = 0; i < s_casterLists.casterCount; ++i) offer(s_casterLists.casters[i]);
      }
    } else {
      // Called outside buildPassLists, the pass picks its casters straight from the entries by the
      // same flags and id, giving the same result.
      const uint32_t entryCount = std::min(list.entryCount, kDisplayListEntries);
      for (uint32_t i = 0; i < entryCount; ++i) {
        SDisplayListEntry* entry = &list.entries[i];
        if (projector) {
          if ((entry->flags & kEntryProjectorCaster) != 0 && entry->id == light.id) offer(entry);
        } else if ((entry->flags & kEntryCastsShadows) != 0) {
          offer(entry);
        }
      }
    }
    return;
  }

  const int32_t eyeRoom = gPortalSet->findRoomForPoint(pass.camera.eye);
  pass.cameraInOutdoorRoom = roomIsOutdoor(eyeRoom) ? 1 : 0;
  const float farDistance = pass.camera.farDistance;
  const uint32_t entryCount = std::min(list.entryCount, kDisplayListEntries);
  for (uint32_t i = 0; i < entryCount; ++i) {
    SDisplayListEntry* entry = &list.entries[i];
    if ((entry->flags & (kEntryOpaque | kEntryTranslucent)) == 0) continue;
    if (portalVisibility) {
      if (CDisplayList::sphereOutside(pass.camera.viewVolume, entry->centre, entry->radius)) continue;
      // The box test against the portals is skipped when the eye is outdoors; the sphere test
      // above still applies.
      if (pass.cameraInOutdoorRoom == 0 &&
          gPortalSet->isBoxCulled(entry->centre, entry->rotation, entry->halfExtents, entry->radius,
                                  pass.camera)) {
        continue;
      }
    }
    float d;
    if ((entry->flags & kEntryDepthSorted) != 0) {
      // The depth of the sphere's near side along the view axis; it can be negative for an entry
      // around or behind the eye.
      d = viewDepth(pass.camera, entry->centre) - entry->radius;
    } else {
      d = distanceToEntryBox(*entry, pass.camera.eye);
    }
    // Near entries get large keys, and all those at or beyond the far distance share 1 before the
    // bias. Opaque keys are negated, so the ascending sort puts near opaque entries first and far
    // translucent ones first. With a far distance of 1000 and no bias, opaque entries at 10 and
    // 200 get -990 and -800, translucent ones 990 and 800, so the order is -990, -800, 800, 990. A
    // positive bias moves an opaque entry earlier and a translucent one later.
    float key = std::max(farDistance - d, 1.0f) + entry->sortBias;
    if ((entry->flags & kEntryTranslucent) == 0) key = -key;
    pass.items[pass.itemCount] = entry;
    pass.sortedItems[pass.itemCount] = SViewPassItem{entry, key};
    ++pass.itemCount;
  }
  // items keeps the display list's order; just sortedItems is reordered. Entries with equal keys
  // may come out in either order, as std::sort is not stable.
  std::sort(pass.sortedItems, pass.sortedItems + pass.itemCount,
            [](const SViewPassItem& a, const SViewPassItem& b) { return a.key < b.key; });
}
