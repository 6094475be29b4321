/*
 * Draws the world set and gathers what a frame shows of it. collectPortalSetScene runs first: it
 * adds one display-list entry for the whole set, one for each visible translucent mesh, and then
 * the actors' entries. Those entries carry setGeometryDraw and setMeshDraw, which later draw
 * according to the kind of the render context. The ambient draw sorts meshes into buckets by
 * material, technique and transform, and the light draws reuse these buckets, so an ambient draw
 * has to come before them. Outside calls go largely through a replaceable table of functions,
 * g_setOps.
 */
#include "view/set_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "actors/actor_base.h"
#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "gamebase/game_base.h"
#include "render/frame_cycle.h"
#include "render/material.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"
#include "scene/render_context.h"
#include "sys/d3d9/gpu_profile.h"
#include "view/actor_bounds_display.h"
#include "view/base_view.h"
#include "world/cull_slab_list.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/sky_box.h"
#include "world/water.h"

// Read on each collection and draw, so a changed switch takes effect without rebuilding anything.
SSetDrawTunables g_setDrawTunables;

namespace {

// Set meshes without a transform are drawn with this translation, and code that moves the matrix
// elsewhere must put it back.
const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

// Filled during static initialization. That needs no loaded set, because the stored functions read
// gPortalSet, gWater and gSkyBox only when they are called.
SSetDrawOps g_setOps = defaultSetDrawOps();

// Per set material: 2 once marked this frame.
uint32_t g_materialMarks[kMaxSetMaterials];

// Buckets of the ambient draw: singly linked through nextInBucket, kept in
// insertion order (head and tail) so meshes draw in room and mesh order.
struct SBucket {
  // Null means the bucket is empty. The meshes belong to their rooms; the bucket only links them.
  SRoomMesh* head;
  // Null exactly when head is null, so an all-zero bucket is a valid empty one.
  SRoomMesh* tail;
};
// Filled by ambientDraw and walked again by lightDraw, so the links must stay untouched between
// the two.
SBucket g_buckets[kMaxSetMaterials][kSetTechniques][kSetTransformKinds];
// Materials with at least one non-empty bucket this frame.
bool g_materialUsed[kMaxSetMaterials];

// Borrowed pointers to meshes waiting to be drawn in one call. Whatever state they rely on must
// not change before flushMeshPackets runs.
CRenderPacket* g_packetQueue[kMeshPacketQueue];
int32_t g_packetCount = 0;

// The depth draw's sort arrays; kept between frames for their capacity.
struct SDepthMesh {
  SRoomMesh* mesh;
  // Depth of the centre of the mesh's box; only the opaque array is sorted by it.
  float key;
};
std::vector<SDepthMesh> g_depthOpaque;
std::vector<SDepthMesh> g_depthAlphaTested;

// Technique order of the ambient draw's buckets.
constexpr int32_t kTechniqueOrder[kSetTechniques] = {0, 1, 4, 2, 5, 3, 6};

// Dereferences gPortalSet unchecked, so nearly everything below needs a loaded set.
CPortalSet& set() { return *gPortalSet; }

// Null when the mesh's material index is not below the set's material count; callers then skip the
// mesh.
CMaterialGen3* meshMaterial(const SRoomMesh& mesh) {
  const int32_t index = mesh.meshWord;
  if (index >= set().materialCount) return nullptr;
  return set().materials[index];
}

// Gives the third index of g_buckets: 0 is drawn where it stands, 1 has its own matrix, 2 takes a
// brush placement. A mesh with both a matrix and the brush flag counts as 1, the same precedence
// as in collectScene.
int32_t transformKind(const SRoomMesh& mesh) {
  if (mesh.transform != nullptr) return 1;
  if ((mesh.flags & kRoomMeshBrush) != 0) return 2;
  return 0;
}

// A room index from a pass's room list, or null for a doorway entry or an
// index outside the set.
CRoom* passRoom(int32_t index) {
  // A doorway entry has its top bit set and so is negative as a signed index. The kMaxSetRooms
  // bound also keeps accepted indices inside the mark table of markActorRooms.
  if (index < 0 || index >= set().roomCount || index >= kMaxSetRooms) return nullptr;
  return set().getRoom(index);
}

// A moon whose colour components sum to zero counts as no moon, even in an outdoor room.
bool isMoonOutdoor(const CRoom& room) {
  return room.outdoor != 0 && g_setOps.moonColourSum() > 0.0f;
}

// Stricter than isMoonOutdoor: a non-zero moonLightFlag turns techniques 4 and 5 off but leaves
// technique 6 available.
bool isMoonlit(const CRoom& room) { return isMoonOutdoor(room) && set().moonLightFlag == 0; }

// The shader mode of a technique: its pair in the context's set modes.
uint32_t techniqueShaderMode(const SRenderContext& ctx, int32_t technique) {
  // Techniques 1 to 3 read the even slots and 4 to 6 the odd ones: 2 gives slot 2 and 5 gives slot
  // 3, so techniques three apart share a pair. Zero and negative values get the unlit mode.
  if (technique <= 0) return kUnlitSetShaderMode;
  if (technique <= 3) return ctx.setShaderModes[(technique - 1) * 2];
  return ctx.setShaderModes[(technique - 4) * 2 + 1];
}

// Light-map, second and third texture records of a room into stages 3-5;
// stage 3 gets the white texture when the room has no light map.
void selectRoomTextures(CRoom& room) {
  if (room.textures[0].inUse()) {
    g_setOps.selectTexture(&room.textures[0].ref, 3);
  } else {
    g_setOps.selectWhiteTexture(3);
  }
  // Stages 4 and 5 have no fallback: they keep the texture selected before when the room has none
  // for them.
  if (room.textures[1].inUse()) g_setOps.selectTexture(&room.textures[1].ref, 4);
  if (room.textures[2].inUse()) g_setOps.selectTexture(&room.textures[2].ref, 5);
}

void clearBuckets() {
  // Zeroing empties the lists but leaves the meshes' own links stale; pushBucket resets each link
  // as it adds the mesh.
  std::memset(g_buckets, 0, sizeof(g_buckets));
  std::memset(g_materialUsed, 0, sizeof(g_materialUsed));
}

// Appends at the tail without walking the list. A mesh carries a single link, so it can be in only
// one bucket at a time. The material, technique and kind must already be in range.
void pushBucket(SRoomMesh& mesh, int32_t technique, int32_t kind) {
  SBucket& b = g_buckets[mesh.meshWord][technique][kind];
  // The link may still point at a neighbour from an earlier frame; left in place, it would run
  // this list on into other meshes.
  mesh.nextInBucket = nullptr;
  if (b.tail != nullptr) {
    b.tail->nextInBucket = &mesh;
  } else {
    b.head = &mesh;
  }
  b.tail = &mesh;
  g_materialUsed[mesh.meshWord] = true;
}

// The probe map of a material that wants it, when the mesh's probe differs
// from the last one selected; queued packets are drawn first so they keep
// the map they were queued under.
void selectProbeMap(const CMaterialGen3& material, const SRoomMesh& mesh,
                    const SLightingProbe*& lastProbe) {
  if ((material.flags & 0x200) == 0 || mesh.nearestProbe == lastProbe) return;
  flushMeshPackets();
  g_setOps.selectEnvironmentMap(mesh.nearestProbe);
  // This is the caller's variable, so a run of meshes sharing a probe selects its map once.
  lastProbe = mesh.nearestProbe;
}

void drawBucketMesh(SRoomMesh& mesh, int32_t kind) {
  // Only meshes without a transform can be batched. The other kinds need a matrix of their own and
  // are drawn at once.
  if (kind == 0) {
    queueMeshPacket(mesh);
  } else {
    CPortalSetDrawing::drawMeshTransformed(mesh, kind);
  }
}

// Works in two steps: the visible rooms' meshes are sorted into buckets, then the buckets are
// drawn by material and technique to keep state changes few.
void ambientDraw(SRenderContext& ctx) {
  CPortalSet& s = set();
  // Cleared even when there is no pass, so a following lightDraw cannot find meshes of an earlier
  // frame.
  clearBuckets();
  const CVector eye = ctx.pass != nullptr ? ctx.pass->camera.eye : CVector(0.0f, 0.0f, 0.0f);
  if (ctx.pass != nullptr) {
    const SPortalView& camera = ctx.pass->camera;
    const float nearLowest = ctx.waterDrawnOver ? camera.nearRectangleLowest() : 0.0f;
    for (int32_t i = 0; i < camera.visibleCount; ++i) {
      const int32_t r = camera.visibleRooms[i];
      CRoom* room = passRoom(r);
      if (room == nullptr) continue;
      for (SRoomMesh& mesh : room->meshes) {
        if ((mesh.flags & kRoomMeshDisabled) != 0) continue;
        const CMaterialGen3* material = meshMaterial(mesh);
        // Modes 2 and up are not bucketed. Meshes from kBlendBlended up get display-list entries
        // of their own in collectScene, where they can be sorted by distance.
        if (material == nullptr || material->blendMode >= 2) continue;
        if (CPortalSetDrawing::boxOutsideSlabs(ctx.volume, mesh.worldBox)) continue;
        // Records the room the mesh was found in. It must be set before selectMeshTechnique, which
        // reads the room from it, and the draw loop below uses it to notice a change of room.
        mesh.meshWord2 = static_cast<int16_t>(r);
        // Restarted by any mesh that passes the slab test. This stands before the sky check, so a
        // sky mesh keeps its room's countdown up too.
        room->visibleCountdown = 3;
        if (mesh.meshKind == kRoomMeshKindSky) continue;
        // The lake's floor seen from above lies under the opaque surface.
        if (ctx.waterDrawnOver && gWater->hidesFromAbove(mesh.worldBox, eye, nearLowest)) continue;
        // What stands above the water cannot show through it.
        if (mesh.worldBox.min.y > ctx.keepBelow || mesh.worldBox.max.y < ctx.keepAbove) continue;
        const int32_t technique = CPortalSetDrawing::selectMeshTechnique(ctx.passFlags, mesh);
        // Mesh kinds without a technique give -1, which must not reach the bucket index.
        if (technique < 0) continue;
        pushBucket(mesh, technique, transformKind(mesh));
        CPortalSetDrawing::updateMaterialPriority(mesh, eye);
      }
    }
  }
  // No probe until a material asks for one; the set's ambient state is the
  // atmosphere's and stays as it is.
  g_setOps.selectEnvironmentMap(nullptr);

  // The sun (or moon) the ambient context sent as light 0 shines only into
  // the rooms of techniques 4 to 6. The other rooms' shader modes fall back
  // to a shader that reads light 0 as well, whose light term is not clamped:
  // an indoor wall facing away from a low sun lost the sun's colour from its
  // ambient and went black once the evening's ambient fell below it. Light 0
  // is dark for techniques 1 to 3 and the sun again after them.
  float sun[3];
  g_setOps.getSunColour(sun);
  const float dark[3] = {0.0f, 0.0f, 0.0f};
  // Light 0 still holds the sun on entry, so the first sunlit bucket needs no colour change.
  bool sunShown = true;
  const SContextDrawOps& draw = getContextDrawOps();
  for (int32_t m = 0; m < s.materialCount; ++m) {
    if (!g_materialUsed[m]) continue;
    CMaterialGen3* material = s.materials[m];
    draw.select(material);
    if (material->blendMode == kBlendOpaque) g_mini3d.blendEnabled = 0;
    for (int32_t technique : kTechniqueOrder) {
      SBucket* kinds = g_buckets[m][technique];
      // Tested before the sun and the shader mode are touched, so empty techniques cost no state
      // changes.
      if (kinds[0].head == nullptr && kinds[1].head == nullptr && kinds[2].head == nullptr) continue;
      const bool sunlit = technique == 0 || technique >= 4;
      // The colour is sent only when it changes. A material with buckets for techniques 1, 4 and 2
      // sends dark, sun, dark.
      if (sunlit != sunShown) {
        g_setOps.setSunColour(sunlit ? sun : dark);
        sunShown = sunlit;
      }
      g_setOps.setShaderMode(techniqueShaderMode(ctx, technique));
      // No bucketed mesh has room -1, so the first mesh of a technique always brings in its room's
      // textures or ambient.
      int32_t lastRoom = -1;
      const SLightingProbe* lastProbe = nullptr;
      for (int32_t kind = 0; kind < kSetTransformKinds; ++kind) {
        for (SRoomMesh* mesh = kinds[kind].head; mesh != nullptr; mesh = mesh->nextInBucket) {
          if (mesh->meshWord2 != lastRoom) {
            lastRoom = mesh->meshWord2;
            CRoom* room = passRoom(lastRoom);
            if (room != nullptr && (technique == 1 || technique == 4)) {
              // Queued meshes belong to the previous room and would otherwise be drawn with the
              // next room's textures.
              flushMeshPackets();
              selectRoomTextures(*room);
            } else if (technique == 3 || technique == 6) {
              // The same holds for the ambient: what is queued must be drawn before it changes.
              // Techniques 2 and 5 use neither room textures nor room ambient here.
              flushMeshPackets();
              g_setOps.applyRoomAmbient(lastRoom);
            }
          }
          selectProbeMap(*material, *mesh, lastProbe);
          drawBucketMesh(*mesh, kind);
        }
        // Kinds 1 and 2 never enter the queue, so this one flush leaves it empty before the
        // matrices, the shader mode or the material change.
        if (kind == 0) flushMeshPackets();
      }
    }
  }
  // The last bucket drawn may have left light 0 dark, and later draws expect the sun there.
  if (!sunShown) g_setOps.setSunColour(sun);
}

// Adds one light to the meshes that the last ambientDraw put in the buckets, and collects none
// itself.
void lightDraw(SRenderContext& ctx) {
  CPortalSet& s = set();
  g_setOps.setShaderMode(ctx.lightShaderMode);
  g_packetCount = 0;
  const CBasicLightInfo* light = ctx.light;
  if (light == nullptr) return;
  // When this holds, techniques 1 and 2 are left out of the light's draw, and technique 4 as well
  // if the light is a projector.
  const bool perVertex = (light->lightType == kLightSpot || light->lightType == kLightOmni) &&
                         light->skipFlag != 0 && ctx.passFlags.setLightingSwitch != 0;
  // Starting at 1 leaves out technique 0, so unlit meshes never receive a light.
  const int32_t first = perVertex ? 3 : 1;
  const SContextDrawOps& draw = getContextDrawOps();
  for (int32_t m = 0; m < s.materialCount; ++m) {
    if (!g_materialUsed[m]) continue;
    CMaterialGen3* material = s.materials[m];
    if ((material->flags & (kMaterialTakesLightA | kMaterialTakesLightB)) == 0) continue;
    // The material is selected at its first mesh that passes both tests, so a material the light
    // does not reach costs no select.
    bool selected = false;
    const SLightingProbe* lastProbe = nullptr;
    for (int32_t technique = first; technique < kSetTechniques; ++technique) {
      if (technique == 4 && perVertex && light->projectorFlag != 0) continue;
      for (int32_t kind = 0; kind < kSetTransformKinds; ++kind) {
        for (SRoomMesh* mesh = g_buckets[m][technique][kind].head; mesh != nullptr;
             mesh = mesh->nextInBucket) {
          // The buckets were culled against the ambient context's volume. This context has its
          // own, so the box is tested again.
          if (CPortalSetDrawing::boxOutsideSlabs(ctx.volume, mesh->worldBox)) continue;
          if (!light->isBoxVisible(mesh->worldBox)) continue;
          // Each material's meshes are lit with that material's textures.
          if (!selected) {
            draw.select(material);
            selected = true;
          }
          selectProbeMap(*material, *mesh, lastProbe);
          drawBucketMesh(*mesh, kind);
        }
        // The queue must be empty before the next material is selected, or its textures would go
        // onto these meshes.
        flushMeshPackets();
      }
    }
  }
}

// Walks the pass's rooms itself instead of using the buckets, which hold whatever the last
// ambientDraw saw.
void depthDraw(SRenderContext& ctx) {
  g_depthOpaque.clear();
  g_depthAlphaTested.clear();
  if (ctx.pass != nullptr) {
    const SPortalView& camera = ctx.pass->camera;
    for (int32_t i = 0; i < camera.visibleCount; ++i) {
      CRoom* room = passRoom(camera.visibleRooms[i]);
      if (room == nullptr || CPortalSetDrawing::boxOutsideSlabs(ctx.volume, room->bounds)) continue;
      for (SRoomMesh& mesh : room->meshes) {
        // Only meshes standing in place are drawn here; those with a matrix or a brush placement
        // are passed over.
        if ((mesh.flags & kRoomMeshDisabled) != 0 || transformKind(mesh) != 0) continue;
        const CMaterialGen3* material = meshMaterial(mesh);
        if (material == nullptr || material->blendMode >= 2) continue;
        if (CPortalSetDrawing::boxOutsideSlabs(ctx.volume, mesh.worldBox)) continue;
        // The box centre stands for the whole mesh, so the order of large overlapping meshes is
        // approximate.
        const CVector c = (mesh.worldBox.min + mesh.worldBox.max) * 0.5f;
        const float point[3] = {c.x, c.y, c.z};
        const SDepthMesh item = {&mesh, CMini3D::getPointDepth(point)};
        (material->blendMode == 0 ? g_depthOpaque : g_depthAlphaTested).push_back(item);
      }
    }
  }
  // Drawing by rising depth lets near surfaces hide far ones early. The order is free to choose
  // because the opaque meshes are drawn without selecting their materials.
  std::sort(g_depthOpaque.begin(), g_depthOpaque.end(),
            [](const SDepthMesh& a, const SDepthMesh& b) { return a.key < b.key; });
  for (const SDepthMesh& item : g_depthOpaque) queueMeshPacket(*item.mesh);
  flushMeshPackets();
  const SContextDrawOps& draw = getContextDrawOps();
  // These need their own material selected, so they are drawn one by one, in room and mesh order.
  for (const SDepthMesh& item : g_depthAlphaTested) {
    draw.select(meshMaterial(*item.mesh));
    draw.renderMesh(&item.mesh->mesh);
  }
}

void projectorDraw(SRenderContext& ctx) {
  if (ctx.pass == nullptr) return;
  const SPortalView& camera = ctx.pass->camera;
  for (int32_t i = 0; i < camera.visibleCount; ++i) {
    CRoom* room = passRoom(camera.visibleRooms[i]);
    if (room == nullptr || CPortalSetDrawing::boxOutsideSlabs(ctx.volume, room->bounds)) continue;
    for (SRoomMesh& mesh : room->meshes) {
      if ((mesh.flags & kRoomMeshDisabled) != 0) continue;
      const CMaterialGen3* material = meshMaterial(mesh);
      // Stricter than depthDraw: blend mode 1 is left out here as well.
      if (material == nullptr || material->blendMode != 0) continue;
      if (CPortalSetDrawing::boxOutsideSlabs(ctx.volume, mesh.worldBox)) continue;
      queueMeshPacket(mesh);
    }
    flushMeshPackets();
  }
}

// Selects no material or shader mode, so the meshes are drawn with the state the context has
// already set.
void directDraw(SRenderContext& ctx) {
  if (ctx.pass == nullptr) return;
  const SPortalView& camera = ctx.pass->camera;
  for (int32_t i = 0; i < camera.visibleCount; ++i) {
    const int32_t r = camera.visibleRooms[i];
    CRoom* room = passRoom(r);
    if (room == nullptr) continue;
    for (SRoomMesh& mesh : room->meshes) {
      if ((mesh.flags & kRoomMeshDisabled) != 0 || mesh.meshKind == kRoomMeshKindSky) continue;
      if (transformKind(mesh) != 0 || meshMaterial(mesh) == nullptr) continue;
      if (CPortalSetDrawing::boxOutsideSlabs(ctx.volume, mesh.worldBox)) continue;
      mesh.meshWord2 = static_cast<int16_t>(r);
      // The technique serves only as a filter here: mesh kinds that have none are not drawn.
      if (CPortalSetDrawing::selectMeshTechnique(ctx.passFlags, mesh) >= 0) queueMeshPacket(mesh);
    }
  }
  flushMeshPackets();
}

// The distance from a point to a box (0 inside).
float distanceToBox(const CVector& p, const CBoundingBox& box) {
  // Clamping each axis gives the nearest point of the box. For a box from 0 to 10 on each axis and
  // the point (13, 14, 5), that is (10, 10, 5), at distance 5.
  const CVector q(std::clamp(p.x, box.min.x, box.max.x), std::clamp(p.y, box.min.y, box.max.y),
                  std::clamp(p.z, box.min.z, box.max.z));
  return (p - q).length();
}

// A 512-byte table of the rooms the first pass may see: its camera room and
// that room's potentially visible rooms (doorway entries skipped).
void markActorRooms(const CDisplayList& list, uint8_t* marks) {
  std::memset(marks, 0, kMaxSetRooms);
  // With no pass or no valid camera room the table stays zero, and collectActors then keeps only
  // actors flagged as always drawn.
  if (list.passCount == 0) return;
  const int32_t cameraRoom = list.passes[0].camera.cameraRoom;
  const CRoom* room = passRoom(cameraRoom);
  if (room == nullptr) return;
  marks[cameraRoom] = 1;
  // The stored count is capped at the capacity of the room's array before it is walked.
  const int32_t count = std::min(room->potentiallyVisibleCount, kMaxRoomPotentiallyVisible);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t entry = room->potentiallyVisible[i];
    if ((entry & 0x80000000u) != 0 || passRoom(static_cast<int32_t>(entry)) == nullptr) continue;
    marks[entry] = 1;
  }
}

// The entries from first on, for a profiled frame (sys/d3d9/gpu_profile.h).
void tagEntries(CDisplayList& list, uint32_t first, const char* kind, const char* detail) {
  // Capped so that a count above the capacity cannot lead past the end of the array.
  const uint32_t end = std::min(list.entryCount, kDisplayListEntries);
  for (uint32_t i = first; i < end; ++i) gpuProfileTag(&list.entries[i], kind, detail);
}

// Walks the game's actor list, switches texture caching on or off as actors enter or leave the
// marked rooms, and lets the visible ones add their own entries.
void collectActors(CDisplayList& list) {
  uint8_t marks[kMaxSetRooms];
  markActorRooms(list, marks);
  if (!g_setDrawTunables.renderActors) return;
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  const CVector eye = list.passCount > 0 ? list.passes[0].camera.eye : CVector(0.0f, 0.0f, 0.0f);
  CActorDisplayList adapter(list);
  for (CActorBase* actor = g_setOps.firstActor(); actor != nullptr;
       actor = actor->getGameListNext()) {
    const uint32_t flags = actor->getFlags();
    if ((flags & kActorFlagListedForView) == 0) continue;
    const int32_t room = actor->getRoom();
    // The range is tested first, because an actor's room can be negative or beyond the table.
    const bool roomMarked = room >= 0 && room < kMaxSetRooms && marks[room] != 0;
    if ((flags & kActorFlagAlwaysDrawn) == 0 && !roomMarked) {
      // The byte remembers the last request, so precacheTextures is called once when the actor
      // drops out and not on every frame.
      if (actor->getTextureCacheByte() != 0) {
        actor->setTextureCacheByte(0);
        actor->precacheTextures(0);
      }
      continue;
    }
    // Done before the visibility test: an actor in a marked room but out of view already has its
    // textures requested when the camera turns to it.
    if (actor->getTextureCacheByte() == 0) {
      actor->setTextureCacheByte(1);
      actor->precacheTextures(1);
    }
    const CVector& centre = actor->getBoundsCentre();
    const float radius = actor->getBoundingSphereRadius();
    if ((flags & kActorFlagAlwaysVisible) == 0 && list.sphereInViewpoints(centre, radius) == 0) {
      continue;
    }
    // Measured to the bounding sphere's surface, not its centre: a centre 100 away with radius 20
    // counts as 80. With the eye inside the sphere the value is negative and always passes.
    if ((centre - eye).length() - radius < kActorCacheDistance) actor->setTextureCacheState(2);
    // An actor may add any number of entries; remembering the count lets tagEntries label exactly
    // those.
    const uint32_t firstEntry = list.entryCount;
    actor->addToDisplayList(&adapter);
    if (gpuProfileOn()) tagEntries(list, firstEntry, "actor", typeid(*actor).name());
    if (g_developerBoundsDisplay != 0) addActorBoundsToDisplayList(list, *actor);
  }
}

}  // namespace

// The functions capture nothing and look up the globals at each call, so the table stays usable
// when another set is loaded.
SSetDrawOps defaultSetDrawOps() {
  SSetDrawOps ops;
  ops.setShaderMode = [](uint32_t mode) { CMini3D::setShaderMode(mode); };
  ops.selectTexture = [](STextureRef* ref, int32_t stage) { CMini3D::selectTexture(ref, stage); };
  ops.selectWhiteTexture = [](int32_t stage) { CMini3D::selectWhiteTexture(stage); };
  // An index that names no room gives black ambient instead of keeping the previous room's.
  ops.applyRoomAmbient = [](int32_t room) {
    if (passRoom(room) == nullptr) {
      CMini3D::setAmbientColor(0.0f, 0.0f, 0.0f);
      return;
    }
    set().applyRoomAmbient(room);
  };
  ops.selectEnvironmentMap = [](const SLightingProbe* probe) { SLightingProbe::selectEnvironmentMap(probe); };
  ops.moonColourSum = [] { return set().moonColor[0] + set().moonColor[1] + set().moonColor[2]; };
  ops.skyBoxEmpty = [] { return gSkyBox->isEmpty(); };
  ops.renderSkyBox = [](uint32_t group) { renderSkyBox(group); };
  ops.beginSkyBoxGroup = [](uint32_t group) { return gSkyBox->beginGroup(group); };
  ops.renderSkyBoxLayers = [](uint32_t group) { gSkyBox->renderLayers(group); };
  ops.renderWaterBackdrop = [] { gWater->renderBackdrop(); };
  ops.waterBackdropWritesDepth = [] { return gWater->isCameraBelowSurface(); };
  ops.setMaterialCacheState = [](CMaterialGen3* material, int32_t state) {
    material->setTextureCacheState(state);
  };
  // Without a game the list is empty, and collectActors ends at once.
  ops.firstActor = []() -> CActorBase* { return g_game != nullptr ? g_game->actorList : nullptr; };
  ops.getSunColour = [](float* rgb) { CMini3D::getLightColor(&rgb[0], &rgb[1], &rgb[2], 0); };
  ops.setSunColour = [](const float* rgb) { CMini3D::setLightColor(rgb[0], rgb[1], rgb[2], 0); };
  return ops;
}

// Returns the former table so that a caller can put it back afterwards.
SSetDrawOps setSetDrawOps(const SSetDrawOps& ops) {
  const SSetDrawOps previous = g_setOps;
  g_setOps = ops;
  return previous;
}

void collectPortalSetScene(CDisplayList& list) { CPortalSetDrawing::collectScene(list); }

void CPortalSetDrawing::collectScene(CDisplayList& list) {
  CPortalSet& s = set();
  if (g_setDrawTunables.renderSet) {
    // Clears the marks so that each material can be raised again this frame. The draws that follow
    // go on using the same marks.
    std::memset(g_materialMarks, 0, sizeof(g_materialMarks));
    if (g_setDrawTunables.renderOpaqueSet) {
      // The entry covers the whole set; setGeometryDraw sorts out rooms and meshes when it is
      // drawn.
      SDisplayListEntry* entry = list.addPrimitive(s.bounds, setGeometryDraw, kSetEntryFlags, 0, nullptr);
      if (entry != nullptr) entry->sortBias = kSetEntrySortBias;
      gpuProfileTag(entry, "set geometry", nullptr);
    }
    if (g_setDrawTunables.renderTransparentSet) {
      const CVector eye = list.passCount > 0 ? list.passes[0].camera.eye : CVector(0.0f, 0.0f, 0.0f);
      // Capped because roomMarks has only kDisplayListRooms elements.
      const int32_t rooms = std::min(s.roomCount, static_cast<int32_t>(kDisplayListRooms));
      for (int32_t r = 0; r < rooms; ++r) {
        CRoom* room = s.getRoom(r);
        // A room marked only for shadows gives zero here and is skipped; one marked for both
        // camera and shadow stays in.
        if (room == nullptr || (list.roomMarks[r] & ~kRoomMarkShadow) == 0) continue;
        for (SRoomMesh& mesh : room->meshes) {
          const CMaterialGen3* material = meshMaterial(mesh);
          if (material == nullptr || material->blendMode < kBlendBlended) continue;
          if ((mesh.flags & kRoomMeshDisabled) != 0) continue;
          // Kept for setMeshDraw, which later finds the room's textures and technique through it.
          mesh.meshWord2 = static_cast<int16_t>(r);
          bool pushed = true;
          if (mesh.transform != nullptr) {
            // Pushed before addIfVisible, because the box handed to it is in the mesh's own space.
            list.pushTransform(*mesh.transform);
          } else if ((mesh.flags & kRoomMeshBrush) != 0 && mesh.brushPlacement >= 0 &&
                     mesh.brushPlacement < s.getBrushPlacementCount()) {
            const SBrushPlacement& p = s.brushPlacements[mesh.brushPlacement];
            CMatrix rotation;
            std::memcpy(rotation.m, p.rotation, sizeof(rotation.m));
            list.pushMatrix(p.position, rotation);
          } else {
            pushed = false;
          }
          const CBoundingBox local(CVector(mesh.mesh.boxMin[0], mesh.mesh.boxMin[1], mesh.mesh.boxMin[2]),
                                   CVector(mesh.mesh.boxMax[0], mesh.mesh.boxMax[1], mesh.mesh.boxMax[2]));
          SDisplayListEntry* entry =
              list.addIfVisible(local, setMeshDraw, kSetMeshEntryFlags, 0, &mesh);
          if (entry != nullptr) {
            gpuProfileTag(entry, "set translucent mesh", nullptr);
            // Minus half the box's diagonal: a 3 x 4 x 12 box has diagonal 13 and bias -6.5. A
            // lower bias sorts a translucent entry as if farther away, so large meshes tend to be
            // drawn before small things near them.
            entry->sortBias = -0.5f * (local.max - local.min).length();
            // setMeshDraw gets its mesh back from here, so the room's mesh array must not move
            // before the frame is drawn.
            entry->userData = &mesh;
            entry->nearestLight = CPortalSetDrawing::probeNumber(mesh.nearestProbe);
            entry->room = r;
            updateMaterialPriority(mesh, eye);
          }
          // Undoes the push whether or not an entry was added; otherwise the transform would carry
          // over to the next mesh.
          if (pushed) list.depth -= 1;
        }
      }
    }
  }
  // Outside the renderSet test, so actors still appear when the set is switched off.
  collectActors(list);
}

namespace {

// The room whose sky a lit pass draws: the first room it sees that shows
// the sky; null for none, or when the set has no sky.
const CRoom* passSkyRoom(const SRenderContext& ctx) {
  if (g_setOps.skyBoxEmpty() || ctx.pass == nullptr) return nullptr;
  const SPortalView& camera = ctx.pass->camera;
  for (int32_t i = 0; i < camera.visibleCount; ++i) {
    const CRoom* room = passRoom(camera.visibleRooms[i]);
    // The order of the visible list decides: when several rooms show the sky, the first one's
    // skyRenderWord is used.
    if (room != nullptr && room->showsSky != 0) return room;
  }
  return nullptr;
}

// Whether the sky of the room comes with the water's backdrop.
bool skyHasWaterBackdrop(const CRoom& room) {
  const CPortalSet& s = set();
  // Water of opacity 1 or more lets nothing show through, so it gets no backdrop.
  return room.outdoor != 0 && s.hasWater() && s.waterOpacity < 1.0f;
}

}  // namespace

void CPortalSetDrawing::renderBackground(const SRenderContext& ctx, bool drawSky) {
  const CPortalSet& s = set();
  const bool mirror = ctx.pass != nullptr && ctx.pass->mirror != nullptr;
  if (mirror) {
    // The colour is set to 0 for a mirror's clear only, and the saved value goes back before
    // anything is drawn.
    const uint32_t colour = g_mini3d.colourPacked;
    CMini3D::setColorARGB(0);
    CMini3D::clear(27);
    CMini3D::setColorARGB(colour);
  } else {
    CMini3D::clear(27);
  }
  if (const CRoom* room = drawSky ? passSkyRoom(ctx) : nullptr) {
    g_setOps.renderSkyBox(room->skyRenderWord);
    if (skyHasWaterBackdrop(*room)) g_setOps.renderWaterBackdrop();
    return;
  }
  // Reached only without a sky. Both fog switches must be on for the fog clear; otherwise a colour
  // of 0 is used.
  if (s.fogEnabled != 0 && s.fogAllowed != 0) {
    CMini3D::clear(41);
  } else {
    CMini3D::clearWithColour(25, 0);
  }
}

// Picks technique 0 to 6, or -1 for a kind that is not drawn. The moon variants lie three above
// the plain ones: 1 and 4, 2 and 5, 3 and 6. The mesh's meshWord2 must already name its room;
// without a valid room the plain variant is used.
int32_t CPortalSetDrawing::selectMeshTechnique(const SRenderPassFlags& flags, const SRoomMesh& mesh) {
  if (flags.unlit != 0) return 0;
  const CRoom* room = passRoom(mesh.meshWord2);
  const bool moonlit = room != nullptr && isMoonlit(*room);
  // The two tests can differ. Outdoors with a shining moon and moonLightFlag set, a mesh of kind 2
  // gets technique 2 with the lighting switch on but 6 with it off.
  const bool moonOutdoor = room != nullptr && isMoonOutdoor(*room);
  const bool lightMapSwitch = flags.setLightingSwitch != 0;
  const bool vertexLightSwitch = flags.extraSwitches[0] != 0;
  switch (mesh.meshKind) {
    case 1:
    case 6:
      // Without a light map these kinds fall through to 3 or 6, whatever the switches say.
      if (lightMapSwitch && room != nullptr && room->textures[0].inUse()) {
        if (vertexLightSwitch) return moonlit ? 4 : 1;
        return moonlit ? 5 : 2;
      }
      return moonOutdoor ? 6 : 3;
    case 2:
    case 4:
    case 8:
      if (lightMapSwitch) return moonlit ? 5 : 2;
      return moonOutdoor ? 6 : 3;
    case 3:
      return 2;
    case 7:
      return moonOutdoor ? 6 : 3;
    default:
      return -1;
  }
}

void CPortalSetDrawing::updateMaterialPriority(const SRoomMesh& mesh, const CVector& camera) {
  if (mesh.meshWord >= kMaxSetMaterials || mesh.meshWord >= set().materialCount) return;
  // A marked material is finished for the frame, which saves the distance test for its remaining
  // meshes.
  if (g_materialMarks[mesh.meshWord] != 0) return;
  if (distanceToBox(camera, mesh.worldBox) >= kMaterialPriorityDistance) return;
  g_materialMarks[mesh.meshWord] = 2;
  CMaterialGen3* material = set().materials[mesh.meshWord];
  if (material != nullptr) g_setOps.setMaterialCacheState(material, 2);
}

void CPortalSetDrawing::applyRoomAmbient(int32_t room) { g_setOps.applyRoomAmbient(room); }

float CPortalSetDrawing::moonColourSum() { return g_setOps.moonColourSum(); }

// Returns true when the sky has been put off; the caller must then call renderSkyBehindWorld after
// the world. False means the background is already complete.
bool CPortalSetDrawing::renderBackgroundBeforeWorld(const SRenderContext& ctx) {
  const CRoom* room = passSkyRoom(ctx);
  const bool mirror = ctx.pass != nullptr && ctx.pass->mirror != nullptr;
  // The whole background is drawn first when there is no sky, for a mirror, and when the water's
  // backdrop would write depth, since drawing that after the world would disturb it.
  if (room == nullptr || mirror || (skyHasWaterBackdrop(*room) && g_setOps.waterBackdropWritesDepth())) {
    renderBackground(ctx, true);
    return false;
  }
  CMini3D::clear(27);
  if (g_setOps.beginSkyBoxGroup(room->skyRenderWord)) CMini3D::clear(35);
  return true;
}

void CPortalSetDrawing::renderSkyBehindWorld(const SRenderContext& ctx) {
  const CRoom* room = passSkyRoom(ctx);
  if (room == nullptr) return;
  // What is still pending belongs to the world and must be drawn before the far backdrop setting
  // is switched on.
  CMini3D::flushPending();
  setFarBackdrop(true);
  g_setOps.renderSkyBoxLayers(room->skyRenderWord);
  if (skyHasWaterBackdrop(*room)) g_setOps.renderWaterBackdrop();
  // The sky's own pending draws must go out while the setting is still on.
  CMini3D::flushPending();
  setFarBackdrop(false);
}

void CPortalSetDrawing::renderRoomSkyBox(int32_t room) {
  const CRoom* r = passRoom(room);
  if (r != nullptr) g_setOps.renderSkyBox(r->skyRenderWord);
}

// Index plus one, so that 0 can mean no probe: the third probe gives 3. A pointer from outside the
// set's array also gives 0. probeFromNumber is the inverse.
uint32_t CPortalSetDrawing::probeNumber(const SLightingProbe* probe) {
  const std::vector<SLightingProbe>& probes = set().probes;
  if (probe == nullptr || probes.empty() || probe < probes.data() || probe >= probes.data() + probes.size()) {
    return 0;
  }
  return static_cast<uint32_t>(probe - probes.data()) + 1;
}

const SLightingProbe* CPortalSetDrawing::probeFromNumber(uint32_t number) {
  const std::vector<SLightingProbe>& probes = set().probes;
  if (number == 0 || number > probes.size()) return nullptr;
  return &probes[number - 1];
}

// An index out of range reads as unmarked.
uint32_t CPortalSetDrawing::materialMark(int32_t material) {
  return material >= 0 && material < kMaxSetMaterials ? g_materialMarks[material] : 0;
}

void CPortalSetDrawing::drawMeshTransformed(SRoomMesh& mesh, int32_t kind) {
  const SContextDrawOps& draw = getContextDrawOps();
  CPortalSet& s = set();
  if (kind == 1 && mesh.transform != nullptr) {
    CMini3D::pushMatrix(&mesh.transform->m[0][0]);
    draw.renderMesh(&mesh.mesh);
    CMini3D::popMatrix();
  } else if (kind == 2 && mesh.brushPlacement >= 0 && mesh.brushPlacement < s.getBrushPlacementCount()) {
    const SBrushPlacement& p = s.brushPlacements[mesh.brushPlacement];
    // A placement that names no brush mesh draws nothing, and it returns before any matrix has
    // been changed.
    if (p.brushMesh < 0 || p.brushMesh >= s.getBrushMeshCount()) return;
    const float position[3] = {p.position.x, p.position.y, p.position.z};
    // Moves to the placement's position first, so the rotation pushed next turns the brush about
    // its own origin.
    CMini3D::setMatrixTranslationFromCamera(position);
    CMini3D::pushTransform(p.rotation, kOrigin);
    // Draws the brush mesh shared by its placements, not the packet of the room mesh.
    draw.renderMesh(&s.brushMeshes[p.brushMesh]);
    CMini3D::popMatrix();
    // Later meshes in the set expect the translation at the origin, and popMatrix above undoes
    // only the pushed rotation.
    CMini3D::setMatrixTranslationFromCamera(kOrigin);
  }
}

bool CPortalSetDrawing::boxOutsideSlabs(const SCullSlabList* slabs, const CBoundingBox& box) {
  // No slab list means no culling.
  if (slabs == nullptr) return false;
  // Strictly outside: a box touching a slab's face stays in. The ground of
  // a set lies on the face of the set's own box, which bounds the scene.
  const uint32_t count = slabs->count < kCullSlabCapacity ? slabs->count : kCullSlabCapacity;
  for (uint32_t i = 0; i < count; ++i) {
    const SCullSlab& s = slabs->slabs[i];
    const CVector& n = s.normal;
    // Takes, for each axis, the box corner that lies least far along the normal. For a box from x
    // 2 to 5, normal (1, 0, 0) gives 2 to 5 and normal (-1, 0, 0) gives -5 to -2.
    const float dmin = n.x * (n.x >= 0.0f ? box.min.x : box.max.x) + n.y * (n.y >= 0.0f ? box.min.y : box.max.y) +
                       n.z * (n.z >= 0.0f ? box.min.z : box.max.z);
    const float dmax = n.x * (n.x >= 0.0f ? box.max.x : box.min.x) + n.y * (n.y >= 0.0f ? box.max.y : box.min.y) +
                       n.z * (n.z >= 0.0f ? box.max.z : box.min.z);
    // One slab that misses the box is enough. A box from 2 to 5 stays in against a slab ending at
    // 2. False does not prove the box is inside: it may miss the common volume and still touch
    // each slab.
    if (dmin > s.max || dmax < s.min) return true;
  }
  return false;
}

void queueMeshPacket(SRoomMesh& mesh) {
  // A full queue is drawn early, which is harmless because the caller's state still applies to
  // those meshes.
  if (g_packetCount == kMeshPacketQueue) flushMeshPackets();
  g_packetQueue[g_packetCount++] = &mesh.mesh;
}

void flushMeshPackets() {
  if (g_packetCount == 0) return;
  const int32_t count = g_packetCount;
  // Emptied before the draw call, so a flush reached from inside it would not draw the same meshes
  // again.
  g_packetCount = 0;
  getContextDrawOps().renderPacketList(g_packetQueue, count);
}

// Draw function of the set's single entry. The context's kind chooses the draw, and other kinds
// draw nothing.
void setGeometryDraw(SRenderContext* ctx) {
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  const uint32_t savedShaderMode = getCurrentShaderMode();
  switch (ctx->kind) {
    case kContextPlain:
    case kContextAmbient:
      ambientDraw(*ctx);
      break;
    case kContextLight:
    case kContextLightAlt:
      lightDraw(*ctx);
      break;
    case kContextDepth:
      depthDraw(*ctx);
      break;
    case kContextAsSet:
      directDraw(*ctx);
      break;
    case kContextProjector:
      projectorDraw(*ctx);
      break;
    default:
      break;
  }
  // The draws change the shader mode freely, and the next entry must find the mode it had before.
  g_setOps.setShaderMode(savedShaderMode);
}

// Draw function of one translucent mesh, whose entry was added by collectScene. Invalid entries
// return before any state is saved or changed.
void setMeshDraw(SRenderContext* ctx) {
  if (ctx->currentItem == nullptr) return;
  SRoomMesh* mesh = static_cast<SRoomMesh*>(ctx->currentItem->userData);
  if (mesh == nullptr || !mesh->mesh.hasData()) return;
  CMaterialGen3* material = meshMaterial(*mesh);
  if (material == nullptr) return;
  const uint32_t savedShaderMode = getCurrentShaderMode();
  const uint32_t savedLighting = g_mini3d.lightingMode;
  const uint32_t savedCull = g_mini3d.cullMode;
  const uint32_t savedFlags = g_mini3d.renderFlags;
  // Every exit from here on must run this, including the early ones.
  auto restore = [&] {
    g_setOps.setShaderMode(savedShaderMode);
    CMini3D::setLightingMode(savedLighting);
    CMini3D::setCullMode(savedCull);
    g_mini3d.renderFlags = savedFlags;
  };
  const int32_t technique = CPortalSetDrawing::selectMeshTechnique(ctx->passFlags, *mesh);
  if ((!g_setDrawTunables.renderLightMappedSet && (technique == 1 || technique == 4)) ||
      (!g_setDrawTunables.renderVertexLitSet && (technique == 2 || technique == 5))) {
    restore();
    return;
  }
  if ((mesh->flags & 0x40000000u) != 0) g_mini3d.renderFlags = 64;
  if (ctx->kind == kContextPlain || ctx->kind == kContextAmbient) {
    if (technique > 0) g_setOps.setShaderMode(techniqueShaderMode(*ctx, technique));
    CRoom* room = passRoom(mesh->meshWord2);
    if (room != nullptr && (technique == 1 || technique == 4)) selectRoomTextures(*room);
  } else if (ctx->kind == kContextLight) {
    const CBasicLightInfo* light = ctx->light;
    // Leaves out techniques 1, 2, 4 and 5 for a light with skipFlag set; 0, 3 and 6 still take it.
    // Unlike in lightDraw, the light's type and the lighting switch play no part.
    const bool skipLit = light != nullptr && light->skipFlag != 0 && technique >= 1 &&
                         technique <= 5 && technique != 3;
    if (light == nullptr || skipLit || light->projectorFlag != 0 ||
        !light->isBoxVisible(mesh->worldBox)) {
      restore();
      return;
    }
  }
  const SContextDrawOps& draw = getContextDrawOps();
  // In a kContextAsSet context the material already selected stays in use.
  if (ctx->kind != kContextAsSet) draw.select(material);
  if ((material->flags & kMaterialTwoSided) != 0) {
    // A two-sided mesh is drawn twice, first with cull mode 1 and then with the saved mode, so the
    // second set of faces blends over the first.
    CMini3D::setCullMode(1);
    draw.renderMesh(&mesh->mesh);
    CMini3D::setCullMode(savedCull);
  }
  draw.renderMesh(&mesh->mesh);
  restore();
}
