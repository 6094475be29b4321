// The portal set's records after loading: links between rooms and doorways,
// room set-up, part switching, room distances, resource caching, lookups,
// and the ambient and fog targets a load sets.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/math/game_math.h"
#include "base/math/matrix.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/vertex_types.h"
#include "script/script_vm.h"
#include "world/light_list.h"
#include "world/portal_light.h"
#include "world/portal_set.h"
#include "world/time_of_day.h"
#include "world/water.h"

namespace {

CPortalSet gPortalSetObject;

// Comparisons are inclusive, so a box shrunk to a point or a plane still counts as valid; the
// all-zero bounds that CRoom::reset leaves pass this test too.
bool boxValid(const CBoundingBox& b) {
  return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z;
}

/// Adds entry unless present; false when the list is full.
bool addOnce(uint32_t* list, int32_t& count, int32_t capacity, uint32_t entry) {
  for (int32_t i = 0; i < count; ++i) {
    // The search comes before the capacity test, so an entry already in a full list still reports
    // success.
    if (list[i] == entry) return true;
  }
  if (count >= capacity) return false;
  list[count++] = entry;
  return true;
}

// The mesh's box after the brush placement: the eight corners rotated (each
// multiplied by the rows) and moved.
CBoundingBox placedBox(const CMesh& mesh, const SBrushPlacement& p) {
  CBoundingBox local(CVector(mesh.boxMin[0], mesh.boxMin[1], mesh.boxMin[2]),
                     CVector(mesh.boxMax[0], mesh.boxMax[1], mesh.boxMax[2]));
  CBoundingBox out;
  out.setEmpty();
  for (int32_t k = 0; k < 8; ++k) {
    CVector c;
    local.getCorner(c, k);
    const float* m = p.rotation;
    // The result encloses the rotated corners and may be larger than the mesh itself: a cube with
    // side 1 turned 45 degrees about y gets a box about 1.41 wide in x and z.
    const CVector w(m[0] * c.x + m[1] * c.y + m[2] * c.z + p.position.x,
                    m[3] * c.x + m[4] * c.y + m[5] * c.z + p.position.y,
                    m[6] * c.x + m[7] * c.y + m[8] * c.z + p.position.z);
    out.includePoint(w);
  }
  return out;
}

}  // namespace

CPortalSet* const gPortalSet = &gPortalSetObject;

// The set's hooks, filled by the areas above the world that own what they do.
const CSeamRegistration kSetEntityLinksSeam("the set's entity links", [] {
  return gPortalSet->unlinkNodeEntities != nullptr && gPortalSet->wakePartEntities != nullptr;
});
const CSeamRegistration kSetLevelPhysicsSeam("the set's level physics", [] {
  return gPortalSet->setupLevelPhysics != nullptr && gPortalSet->releaseLevelPhysics != nullptr &&
         gPortalSet->releaseSweepData != nullptr;
});
const CSeamRegistration kSetSkyBoxSeam("the set's sky box", [] {
  return gPortalSet->skyBoxReader != nullptr && gPortalSet->releaseSkyModels != nullptr &&
         gPortalSet->cacheSkyResources != nullptr;
});
const CSeamRegistration kSetBreakersSeam("the set's breakers", [] { return gPortalSet->breakers != nullptr; });
const CSeamRegistration kSetWindSeam("the set's global wind step",
                                     [] { return gPortalSet->updateGlobalWind != nullptr; });
const CSeamRegistration kSetFlyingChunksSeam("the set's flying chunks step",
                                             [] { return gPortalSet->processActiveChunks != nullptr; });

CRoom::CRoom() = default;

CRoom::~CRoom() {
  // Script references to the room resolve to null from now on.
  MirtoVirtualMachine::releaseObject(this);
  reset();
}

// Puts the room back to its state before loading; the destructor uses it as well. Mesh resources
// go first, while the mesh records that own them still exist.
void CRoom::reset() {
  // The render lock is taken only when there are meshes to free, so destroying an empty room does
  // not touch the renderer. A zero result means there is nothing to unlock afterwards.
  const uint32_t locked = meshes.empty() ? 0 : CMini3D::lockRender();
  for (SRoomMesh& m : meshes) m.mesh.free();
  if (locked != 0) CMini3D::unlockRender();
  meshes.clear();
  parts.clear();
  bvtParts.clear();
  collisionTree.reset();
  extraTextures.clear();
  probePositions.clear();
  connectionCount = 0;
  cornerCount = 0;
  name[0] = '\0';
  for (STextureRecord& t : textures) t = STextureRecord();
  probeIndexCount = 0;
  outdoor = visibilityFlag = inSearchList = 0;
  roomWord1 = roomWord2 = skyRenderWord = 0;
  roomDistanceLimit = 50.0f;
  // This is a zero-size box and not an empty one, so linkAfterLoad would still give such a room
  // eight corners and a reference point at the origin.
  bounds = CBoundingBox(CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f));
  referencePoint = CVector(0.0f, 0.0f, 0.0f);
  distance = kRoomDistanceReset;
  adjacentDoorwayCount = neighbourCount = potentiallyVisibleCount = lightIndexCount = 0;
  streamOffset = streamSize = 0;
  visibleCountdown = 0;
  geometryLoaded = partsChanged = 0;
  partChangeTime = 0.0f;
  flaggedMeshTop = kNoFlaggedMeshTop;
  showsSky = 0;
  // The record held a raw pointer into bvtParts, which was cleared above, so it must go back to
  // naming no parts.
  bvtRecord = SBvtRoomRecord{-1, nullptr, 0, nullptr, 0};
}

namespace {

/// Switches the disabled bit by flag (0 off, 1 on, else nothing); true when it changed.
bool switchDisabled(uint32_t& flags, int32_t flag) {
  if (flag == 0 && (flags & kRoomMeshDisabled) == 0) {
    flags |= kRoomMeshDisabled;
    return true;
  }
  if (flag == 1 && (flags & kRoomMeshDisabled) != 0) {
    flags &= ~kRoomMeshDisabled;
    return true;
  }
  return false;
}

}  // namespace

// Switches the render meshes and the collision parts that carry this name, two separate lists
// matched by hash. The result counts matches and not changes: a name shared by two meshes and one
// part gives 3 even when all of them already have the asked state. A flag other than 0 or 1
// changes nothing and just counts.
int32_t CRoom::enablePart(const char* partName, int32_t flag) {
  const uint32_t hash = hashString(partName, 0);
  int32_t count = 0;
  bool partChanged = false;
  for (SRoomMesh& m : meshes) {
    // Only pieces marked switchable react. The hash is all that is compared, so two names with the
    // same hash would switch together.
    if ((m.flags & kRoomMeshSwitchable) == 0 || m.partHash != hash) continue;
    ++count;
    if (switchDisabled(m.flags, flag)) partsChanged = 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    SRoomPart& p = parts[i];
    if ((p.flags & kRoomMeshSwitchable) == 0 || p.partHash != hash) continue;
    ++count;
    if (!switchDisabled(p.flags, flag)) continue;
    // The collision trees read their own copy of the flags, which has to follow. The size test
    // matters because linkAfterLoad is what sizes bvtParts; before that the copy may be shorter
    // than parts.
    if (i < bvtParts.size()) bvtParts[i].flags = p.flags;
    partChanged = true;
    partsChanged = 1;
    CVector centre;
    // The hook gets the part's centre and half its box diagonal, a sphere that holds the whole
    // box, so things resting on the part can react to its coming or going.
    p.bounds.getCenter(centre);
    if (gPortalSet->wakePartEntities != nullptr) {
      gPortalSet->wakePartEntities(*gPortalSet, centre, getBoxHalfDiagonal(p.bounds));
    }
  }
  // Done once after the loop however many parts changed. A change to render meshes alone does not
  // need it, since the collision records are built from parts.
  if (partChanged) CBoundingVolumeTree::invalidateTriangleCaches();
  return count;
}

CPortalSet::CPortalSet() { bounds.setEmpty(); }

// The set lives to the end of the program; whatever it still holds then goes
// with the process, since the device its buffers belong to may be gone.
CPortalSet::~CPortalSet() {
  // Giving up the pointer without deleting it keeps ~CRoom from running, which would otherwise
  // release script objects and free mesh buffers this late.
  for (std::unique_ptr<CRoom>& room : rooms) (void)room.release();
  lights = nullptr;
}

// Turns freshly loaded records into linked ones. The order matters: doorway links feed the
// visibility records, mesh and room boxes feed the set bounds and trees, and breaker owners are
// copied into collision records that must already exist. Counts and trees are reset before being
// refilled, so it can run again on the same set.
void CPortalSet::linkAfterLoad() {
  // Adjacent doorways.
  for (int32_t i = 0; i < roomCount; ++i) rooms[i]->adjacentDoorwayCount = 0;
  for (size_t d = 0; d < doorways.size(); ++d) {
    for (int32_t r : {doorways[d].roomA, doorways[d].roomB}) {
      // A side that names no room is skipped, so a doorway with one valid side is still linked to
      // that room.
      if (r < 0 || r >= roomCount) continue;
      CRoom& room = *rooms[r];
      bool present = false;
      // A doorway whose two sides name the same room must be entered there just once.
      for (int32_t k = 0; k < room.adjacentDoorwayCount; ++k) {
        present = present || room.adjacentDoorways[k] == int32_t(d);
      }
      if (present) continue;
      if (room.adjacentDoorwayCount >= kMaxAdjacentDoorways) {
        // Running out of space here is fatal, and the return leaves the later linking steps
        // undone.
        FATAL_ERROR("Too many adjacent doorways in room %s", room.name);
        return;
      }
      room.adjacentDoorways[room.adjacentDoorwayCount++] = int32_t(d);
    }
  }
  // Connection lists: doorways join their rooms; outdoor neighbours join
  // each other as plain room indices.
  for (int32_t i = 0; i < roomCount; ++i) rooms[i]->connectionCount = 0;
  for (size_t d = 0; d < doorways.size(); ++d) {
    SDoorway& door = doorways[d];
    door.connectionCount = 0;
    for (int32_t r : {door.roomA, door.roomB}) {
      if (r < 0 || r >= roomCount) continue;
      addOnce(door.connections, door.connectionCount, kMaxDoorwayConnections, uint32_t(r));
      CRoom& room = *rooms[r];
      // Doorways and rooms share this list. The bit tells them apart, so doorway 3 and room 3 are
      // different entries.
      addOnce(room.connections, room.connectionCount, kMaxRoomConnections,
              uint32_t(d) | kVisDoorwayBit);
    }
  }
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    if (!room.outdoor) continue;
    for (int32_t k = 0; k < room.neighbourCount; ++k) {
      const int32_t n = room.neighbours[k];
      // Both ends must be outdoor. The link is written in this room's list only; the other room
      // gets its own when its neighbour list names this one.
      if (n >= 0 && n < roomCount && rooms[n]->outdoor) {
        addOnce(room.connections, room.connectionCount, kMaxRoomConnections, uint32_t(n));
      }
    }
  }
  // Room set-up and set bounds.
  bounds.setEmpty();
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    for (SRoomMesh& m : room.meshes) {
      // A brush mesh is stored unplaced and needs its placement to get a world box. Other meshes,
      // and brushes with an index out of range, use the mesh box as it is, which takes their
      // vertices to be in world space already.
      if ((m.flags & kRoomMeshBrush) != 0 && m.brushPlacement >= 0 &&
          m.brushPlacement < getBrushPlacementCount()) {
        const SBrushPlacement& p = brushPlacements[size_t(m.brushPlacement)];
        m.worldBox = placedBox(brushMeshes[size_t(p.brushMesh)], p);
      } else {
        m.worldBox = CBoundingBox(CVector(m.mesh.boxMin[0], m.mesh.boxMin[1], m.mesh.boxMin[2]),
                                  CVector(m.mesh.boxMax[0], m.mesh.boxMax[1], m.mesh.boxMax[2]));
      }
    }
    if (boxValid(room.bounds)) {
      const CBoundingBox& b = room.bounds;
      // The reference point sits at half the room's height but no more than 5 above its floor,
      // rounded to whole units with halves going up. For x 0 to 9, y 0 to 20 and z 0 to 4, h is
      // min(10, 5) = 5 and the point becomes (5, 5, 2).
      const float h = std::min((b.max.y - b.min.y) * 0.5f, 5.0f);
      room.referencePoint = CVector(std::floor((b.min.x + b.max.x) * 0.5f + 0.5f),
                                    std::floor(b.min.y + h + 0.5f),
                                    std::floor((b.min.z + b.max.z) * 0.5f + 0.5f));
      room.cornerCount = 8;
      for (int32_t k = 0; k < 8; ++k) b.getCorner(room.corners[k], k);
      bounds.includePoint(b.min);
      bounds.includePoint(b.max);
    } else {
      room.referencePoint = CVector(0.0f, 0.0f, 0.0f);
      // A room without a valid box has no corners to offer the visibility records and does not
      // widen the set bounds.
      room.cornerCount = 0;
    }
  }
  if (roomCount == 0) {
    // With no rooms nothing was included above, so a fixed box about the origin replaces the empty
    // one.
    bounds = CBoundingBox(CVector(-kEmptySetHalfSize, -kEmptySetHalfSize, -kEmptySetHalfSize),
                          CVector(kEmptySetHalfSize, kEmptySetHalfSize, kEmptySetHalfSize));
  }
  largeAllOutdoorSetFlag = 0;

  // Collision trees: each room's part table in the trees' form, then the set tree.
  std::vector<SBvtRoom> treeRooms;
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    room.bvtParts.resize(room.parts.size());
    for (size_t k = 0; k < room.parts.size(); ++k) {
      // The breaker index copied here is provisional: owners are worked out further down and
      // written over it.
      room.bvtParts[k] = SBvtPart{static_cast<int32_t>(room.parts[k].partWord),
                                  room.parts[k].flags, room.parts[k].breakerIndex};
    }
    // The record keeps a raw pointer into bvtParts, so that vector must not be resized after this
    // without setting the record again. The breaker fields stay empty until the owners are known.
    room.bvtRecord = SBvtRoomRecord{i, room.bvtParts.data(), room.getPartCount(), nullptr, 0};
    if (room.collisionTree != nullptr && room.collisionTree->root != nullptr) {
      // The tree receives the record's address as an integer. That holds because each room is a
      // separate object behind a unique_ptr; the room must outlive the set tree. Rooms without a
      // tree are left out but keep their record.
      treeRooms.push_back(SBvtRoom{room.collisionTree.get(), room.bounds,
                                   reinterpret_cast<intptr_t>(&room.bvtRecord),
                                   room.getPartCount()});
    }
  }
  // The old set tree goes even when no room has a tree now, or it would keep pointing at earlier
  // rooms.
  CBoundingVolumeTree::destroySetTree();
  if (!treeRooms.empty()) {
    CBoundingVolumeTree::buildSetBVT(treeRooms.data(), static_cast<int32_t>(treeRooms.size()));
  }
  finishSetMeshes();

  // Part ownership: each part a breaker names belongs to it (the last
  // breaker naming a part wins); references outside the rooms are ignored.
  for (int32_t i = 0; i < roomCount; ++i) {
    // All owners are cleared first, so an index from an earlier link cannot survive on a part that
    // no breaker names any more.
    for (SRoomPart& p : rooms[i]->parts) p.breakerIndex = -1;
  }
  for (int32_t b = 0; b < breakerCount && breakers != nullptr; ++b) {
    for (int32_t k = 0; k < breakers->getRefCount(b); ++k) {
      int32_t roomIndex = -1;
      uint16_t item = 0;
      breakers->getRef(b, k, roomIndex, item);
      // The top bit marks a reference to a part and the low 15 bits hold its index: 0x8003 names
      // part 3, while 0x0003 is passed over.
      if ((item & 0x8000u) == 0 || roomIndex < 0 || roomIndex >= roomCount) continue;
      std::vector<SRoomPart>& parts = rooms[roomIndex]->parts;
      const size_t part = item & 0x7FFFu;
      if (part < parts.size()) parts[part].breakerIndex = b;
    }
  }
  // The collision trees see the owners too, and one intact byte per breaker.
  breakerIntact.assign(size_t(breakerCount), 1);
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    for (size_t k = 0; k < room.parts.size() && k < room.bvtParts.size(); ++k) {
      room.bvtParts[k].breaker = room.parts[k].breakerIndex;
    }
    room.bvtRecord.breakerIntact = breakerIntact.data();
    room.bvtRecord.breakerCount = breakerCount;
  }
  setupBreakers();
  // Comes last because the records copy the connection counts filled in above.
  buildVisibilityRecords();
}

// Switches every mesh and part of every room back on, not just those that belong to breakers, so
// it also undoes earlier enablePart calls. The flags are mirrored to the collision parts and the
// triangle caches dropped before the breakers themselves are reset.
void CPortalSet::setupBreakers() {
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    for (SRoomMesh& m : room.meshes) m.flags &= ~kRoomMeshDisabled;
    for (SRoomPart& p : room.parts) p.flags &= ~kRoomMeshDisabled;
    for (size_t k = 0; k < room.bvtParts.size() && k < room.parts.size(); ++k) {
      room.bvtParts[k].flags = room.parts[k].flags;
    }
    room.partsChanged = 0;
  }
  CBoundingVolumeTree::invalidateTriangleCaches();
  resetBreakers();
}

void CPortalSet::resetBreakers() {
  // The bytes are overwritten in place, without resizing, so the pointers held by the rooms'
  // collision records stay good.
  std::fill(breakerIntact.begin(), breakerIntact.end(), uint8_t(1));
  if (breakers != nullptr && breakerCount > 0) breakers->resetAll();
}

bool CPortalSet::resolveBreakerEvents(CStrList& messages) {
  // With no breakers there is nothing to resolve, which counts as success and leaves messages
  // untouched.
  if (breakers == nullptr || breakerCount == 0) return true;
  return breakers->resolveEvents(messages);
}

// Builds flat records for the visibility search. They point into the rooms' and doorways' own
// arrays but copy the counts and boxes, so they must be built again when doorways is resized or a
// count changes. The blocker count is the exception: setDoorwayBlocker updates its copy.
void CPortalSet::buildVisibilityRecords() {
  visRooms_.resize(static_cast<size_t>(roomCount));
  for (int32_t i = 0; i < roomCount; ++i) {
    const CRoom& room = *rooms[i];
    SVisibilityRoom& v = visRooms_[size_t(i)];
    v.points = room.corners;
    v.pointCount = room.cornerCount;
    v.box = room.bounds;
    v.links = room.connections;
    v.linkCount = room.connectionCount;
    v.potentiallyVisible = room.potentiallyVisible;
    v.potentiallyVisibleCount = room.potentiallyVisibleCount;
    v.allOutdoor = 0;
  }
  visDoorways_.resize(doorways.size());
  for (size_t d = 0; d < doorways.size(); ++d) {
    const SDoorway& door = doorways[d];
    SVisibilityDoorway& v = visDoorways_[d];
    v.points = door.vertices;
    v.pointCount = door.vertexCount;
    v.links = door.connections;
    v.linkCount = door.connectionCount;
    v.blockerCount = door.blockerCount;
    v.solidBlockerCount = door.closedBlockers;
  }
}

// Readies a linked set for play. It needs linkAfterLoad first, since it reads the meshes' world
// boxes. It reports success in all cases and does not write an error.
bool CPortalSet::prepareForLevel(String& /*error*/) {
  // A level starts with no dynamic light: the last level's bulbs are gone.
  if (gLightList != nullptr) gLightList->clear();
  visibleRoomCount = 0;
  activeRoomCount = 0;
  activeLightCount = 0;
  if (hasWater()) gWater->setSurfaceHeight(waterSurfaceHeight);
  if (setupLevelPhysics != nullptr) setupLevelPhysics();
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    // The flag is only raised here; CRoom::reset is what clears it. An outdoor room gets it
    // without having a sky mesh.
    if (room.outdoor) room.showsSky = 1;
    room.flaggedMeshTop = kNoFlaggedMeshTop;
    for (const SRoomMesh& m : room.meshes) {
      if (m.meshKind == kRoomMeshKindSky) room.showsSky = 1;
      if ((m.flags & kRoomMeshTopFlag) != 0) {
        // Keeps the lowest top among the flagged meshes: tops at 12 and 8 give 8. Without a
        // flagged mesh the start value remains.
        room.flaggedMeshTop = std::min(room.flaggedMeshTop, m.worldBox.max.y);
      }
    }
  }
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    CVector centre;
    room.bounds.getCenter(centre);
    // One search from the room's centre serves all its meshes. The result may be null, and
    // otherwise points into the probes vector, which must not be resized while meshes hold it.
    const SLightingProbe* probe = findNearestLightingProbe(centre, -1);
    for (SRoomMesh& m : room.meshes) m.nearestProbe = probe;
  }
  resetMoonForLevel();
  buildVolumetricFog();
  gTOD->reset();
  return true;
}

// Compares without regard to case and returns the first match in index order, or -1. The light and
// breaker lookups below follow the same rule.
int32_t CPortalSet::findRoomByName(const char* roomName) const {
  for (int32_t i = 0; i < roomCount; ++i) {
    if (strcmpNoCase(rooms[i]->name, roomName) == 0) return i;
  }
  return -1;
}

int32_t CPortalSet::findLightByName(const char* lightName) const {
  for (int32_t i = 0; i < lightCount; ++i) {
    if (strcmpNoCase(lights[i].name, lightName) == 0) return i;
  }
  return -1;
}

int32_t CPortalSet::findBreakerIndex(const char* breakerName) const {
  for (int32_t i = 0; i < breakerCount && breakers != nullptr; ++i) {
    if (strcmpNoCase(breakers->getName(i), breakerName) == 0) return i;
  }
  return -1;
}

const char* CPortalSet::getCameraRoomName() const {
  if (cameraRoom < 0 || cameraRoom >= roomCount) return "(Outside all rooms)";
  // The pointer leads into the room's own name buffer, so it is good only while the room lives and
  // changes when the room is reset.
  return rooms[cameraRoom]->name;
}

// Reads the list of room a alone, so the answer for (a, b) and (b, a) agrees only when the data
// lists both directions.
bool CPortalSet::isNeighbour(int32_t a, int32_t b) const {
  const CRoom* room = getRoom(a);
  if (room == nullptr) return false;
  for (int32_t k = 0; k < room->neighbourCount; ++k) {
    if (room->neighbours[k] == b) return true;
  }
  return false;
}

// Looks b up in a's list of potentially visible entries and does not check the reverse. A room
// sees itself without being listed, but an invalid a gives false even when a equals b.
bool CPortalSet::areRoomsMutuallyVisible(int32_t a, int32_t b) const {
  const CRoom* room = getRoom(a);
  if (room == nullptr) return false;
  if (a == b) return true;
  if (largeAllOutdoorSetFlag) {
    FATAL_ERROR(
        "You should not use the largeAllOutdoorSetFlag without defining USE_ALL_OUTDOOR_PVS!");
    return false;
  }
  for (int32_t k = 0; k < room->potentiallyVisibleCount; ++k) {
    if (room->potentiallyVisible[k] == uint32_t(b)) return true;
  }
  return false;
}

bool CPortalSet::hasWater() const { return hasWaterFlag != 0 && CWater::heights != nullptr; }

// True when at least one room from the last setVisibleRooms call is flagged as having water. The
// flag table may be shorter than the room list; rooms beyond its end count as dry.
bool CPortalSet::shouldRenderWater() const {
  if (!hasWater()) return false;
  for (int32_t i = 0; i < visibleRoomCount; ++i) {
    const int32_t r = visibleRooms[i];
    if (r >= 0 && r < roomCount && size_t(r) < roomWaterFlags.size() && roomWaterFlags[size_t(r)]) {
      return true;
    }
  }
  return false;
}

namespace {

// The nearest usable probe of one room: from its position table, else by
// its probe indices. best/bestDistance carry the search across rooms.
void searchRoomProbes(const CPortalSet& set, const CRoom& room, const CVector& p,
                      const SLightingProbe*& best, float& bestDistance) {
  auto consider = [&](const CVector& at, int32_t index) {
    const float dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
    // Distances stay squared, which keeps the same order without a square root. The strict
    // comparison leaves the first probe found in place on a tie.
    const float d = dx * dx + dy * dy + dz * dz;
    if (index >= 0 && index < set.getProbeCount() && d < bestDistance) {
      bestDistance = d;
      best = &set.probes[size_t(index)];
    }
  };
  // A room with a position table is searched through it alone: the index list is not tried even
  // when no probe in the table is usable. Distance is measured to the table's position and not to
  // the probe's own.
  if (!room.probePositions.empty()) {
    for (const SProbePosition& e : room.probePositions) {
      if (e.probe >= 0 && e.probe < set.getProbeCount() && set.probes[size_t(e.probe)].isUsable()) {
        consider(e.position, e.probe);
      }
    }
    return;
  }
  for (int32_t k = 0; k < room.probeIndexCount; ++k) {
    const int32_t index = room.probeIndices[k];
    if (index >= 0 && index < set.getProbeCount() && set.probes[size_t(index)].isUsable()) {
      consider(set.probes[size_t(index)].position, index);
    }
  }
}

}  // namespace

// A negative room means the room is looked up from the point. Neighbours are searched only when
// the room itself has no usable probe, so its own probe 10 units away wins over a neighbour's at 1
// unit. Returns null when no room or no usable probe is found.
const SLightingProbe* CPortalSet::findNearestLightingProbe(const CVector& p, int32_t room) const {
  if (room < 0) room = findRoomForPoint(p);
  const CRoom* r = getRoom(room);
  if (r == nullptr) return nullptr;
  const SLightingProbe* best = nullptr;
  float bestDistance = 3.0e38f;
  searchRoomProbes(*this, *r, p, best, bestDistance);
  if (best != nullptr) return best;
  for (int32_t k = 0; k < r->neighbourCount; ++k) {
    const CRoom* n = getRoom(r->neighbours[k]);
    if (n != nullptr) searchRoomProbes(*this, *n, p, best, bestDistance);
  }
  return best;
}

void CPortalSet::setDoorwayBlocker(int32_t doorway, bool closed) {
  if (doorway < 0 || doorway >= getDoorwayCount()) return;
  SDoorway& d = doorways[size_t(doorway)];
  // This is a count and not a switch: a doorway closed by two blockers needs two opening calls to
  // get back to zero, so calls must come in pairs.
  d.closedBlockers += closed ? 1 : -1;
  if (size_t(doorway) < visDoorways_.size()) visDoorways_[size_t(doorway)].solidBlockerCount = d.closedBlockers;
}

void CPortalSet::resetRoomDistances() {
  for (int32_t i = 0; i < roomCount; ++i) rooms[i]->distance = kRoomDistanceReset;
}

// Shortest-path search from the room holding p, through neighbour lists, measuring from box to
// box. Distances are not reset here, so calls for several points keep the smallest for each room;
// call resetRoomDistances to start afresh. A start room already at 0 ends the call at once.
void CPortalSet::computeRoomDistances(const CVector& p) {
  const int32_t start = findRoomForPoint(p);
  if (start < 0 || start >= roomCount || !(rooms[start]->distance > 0.0f)) return;
  CRoom& first = *rooms[start];
  first.distance = 0.0f;
  first.entryPoint = p;
  for (int32_t i = 0; i < roomCount; ++i) rooms[i]->inSearchList = 0;
  int32_t list[kMaxSetRooms];
  int32_t count = 0;
  list[count++] = start;
  first.inSearchList = 1;
  while (count > 0) {
    int32_t pick = 0;
    // The list is unsorted, so the nearest room is found by a scan, and the last entry then fills
    // its place.
    for (int32_t k = 1; k < count; ++k) {
      if (rooms[list[k]]->distance < rooms[list[pick]]->distance) pick = k;
    }
    CRoom& room = *rooms[list[pick]];
    list[pick] = list[--count];
    room.inSearchList = 0;
    for (int32_t k = 0; k < room.neighbourCount; ++k) {
      const int32_t ni = room.neighbours[k];
      if (ni < 0 || ni >= roomCount) continue;
      CRoom& n = *rooms[ni];
      if (!(room.distance < n.distance)) continue;
      CVector q;
      // The path enters the neighbour at the point of its box nearest to where it entered this
      // room. From x = 4 at distance 0, a box starting at x = 10 gets 6; a further one starting at
      // x = 15 then gets 6 + 5 = 11.
      n.bounds.clampPoint(q, room.entryPoint);
      const float dx = q.x - room.entryPoint.x, dy = q.y - room.entryPoint.y,
                  dz = q.z - room.entryPoint.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      const float through = room.distance + std::sqrt(d2);
      // The squared test alone would let through a longer path: with room distance 3, a step of 4
      // and a neighbour at 6, 36 > 25 holds, but through is 7 and the neighbour keeps 6.
      if (n.distance * n.distance > room.distance * room.distance + d2 && through < n.distance) {
        n.distance = through;
        n.entryPoint = q;
        // A room already waiting is not listed twice; its lowered distance is picked up by the
        // next scan. One taken out earlier can return if a shorter way turns up.
        if (!n.inSearchList && count < kMaxSetRooms) {
          n.inSearchList = 1;
          list[count++] = ni;
        }
      }
    }
  }
}

// Loads what the set needs and carries on after a failure, so missing collects all the failed
// items in one go. The error text is set once at the end, and false means at least one item
// failed.
bool CPortalSet::cacheResources(CStrList& missing, String& error) {
  bool ok = true;
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    auto cache = [&](STextureRecord& t) {
      if (!t.inUse()) return;
      String why;
      if (!CMini3D::cacheTexture(&t.ref, &why, nullptr)) {
        ok = false;
        // When the cache gives no reason, the texture's name is listed so the entry still says
        // what failed.
        missing.add(why.isEmpty() ? t.ref.name : why.c_str());
      }
    };
    for (STextureRecord& t : room.textures) cache(t);
    for (STextureRecord& t : room.extraTextures) cache(t);
  }
  for (int32_t i = 0; i < materialCount; ++i) {
    if (materials[i] == nullptr) continue;
    String why;
    if (!materials[i]->load(true, 0, &why, nullptr)) {
      ok = false;
      missing.add(why.c_str());
    }
  }
  for (int32_t b = 0; b < breakerCount && breakers != nullptr; ++b) {
    String why;
    if (!breakers->cache(b, why)) {
      ok = false;
      missing.add(why.c_str());
    }
  }
  if (hasWater()) {
    String why;
    if (!gWater->cacheResources(waterMaterialName.c_str(), why)) {
      ok = false;
      missing.add(why.c_str());
    }
  }
  if (cacheSkyResources != nullptr) {
    String why;
    if (!cacheSkyResources(why)) {
      ok = false;
      missing.add(why.c_str());
    }
  }
  // The volumetric fog's texture.
  static STextureRef volumetricFogTexture = {0, 0, "VOLFOG.tga"};
  {
    String why;
    if (!CMini3D::cacheTexture(&volumetricFogTexture, &why, nullptr)) {
      ok = false;
      missing.add(why.isEmpty() ? volumetricFogTexture.name : why.c_str());
    }
  }
  for (int32_t i = 0; i < lightCount; ++i) {
    for (STextureRef* t : {lights[i].falloffTexture, lights[i].lightTexture, lights[i].extraTexture}) {
      if (t == nullptr || t->name[0] == '\0') continue;
      String why;
      if (!CMini3D::cacheTexture(t, &why, nullptr)) {
        ok = false;
        missing.add(why.isEmpty() ? t->name : why.c_str());
      }
    }
  }
  for (SLightingProbe& p : probes) {
    for (STextureRecord* t : {&p.map14, &p.map2}) {
      if (!t->inUse()) continue;
      String why;
      if (!CMini3D::cacheTexture(&t->ref, &why, nullptr)) {
        ok = false;
        missing.add(why.isEmpty() ? t->ref.name : why.c_str());
      }
    }
  }
  // The default environment map, linked again under its name; a missing one
  // is listed like every other resource rather than ending the run.
  static STextureRef defaultEnvironmentCube = {0, 0, "_default_env_cube.tga"};
  {
    defaultEnvironmentCube.slot = 0;
    String why;
    if (!CMini3D::cacheTexture(&defaultEnvironmentCube, &why, nullptr)) {
      ok = false;
      missing.add(why.isEmpty() ? defaultEnvironmentCube.name : why.c_str());
    }
  }
  if (!ok) error = "Some of the set's resources are missing.";
  return ok;
}

// Frees the device buffers of the room meshes but leaves the rooms and mesh records in place, so
// cacheRoomEntries can allocate the buffers again. One lock covers the whole walk.
void CPortalSet::releaseRoomEntries() {
  const uint32_t locked = CMini3D::lockRender();
  for (int32_t i = 0; i < roomCount; ++i) {
    for (SRoomMesh& m : rooms[i]->meshes) m.mesh.freeDeviceBuffers();
  }
  if (locked != 0) CMini3D::unlockRender();
}

void CPortalSet::cacheRoomEntries() {
  const uint32_t locked = CMini3D::lockRender();
  for (int32_t i = 0; i < roomCount; ++i) {
    for (SRoomMesh& m : rooms[i]->meshes) m.mesh.allocDeviceBuffers();
  }
  if (locked != 0) CMini3D::unlockRender();
}

// Adds the room's stream size to those of the rooms it may see: 100 with visible rooms of 40 and
// 60 gives 200. An invalid room costs 0. The sum is kept in 64 bits and capped at the largest
// int32_t, so it cannot wrap to a negative cost.
int32_t CPortalSet::getRoomCost(int32_t room) const {
  const CRoom* r = getRoom(room);
  if (r == nullptr) return 0;
  if (largeAllOutdoorSetFlag) {
    FATAL_ERROR(
        "You should not use the largeAllOutdoorSetFlag without defining USE_ALL_OUTDOOR_PVS!");
    return 0;
  }
  int64_t cost = r->streamSize;
  for (int32_t k = 0; k < r->potentiallyVisibleCount; ++k) {
    const uint32_t e = r->potentiallyVisible[k];
    // Entries with the doorway bit are not rooms and must not be used as room indices.
    if ((e & kVisDoorwayBit) == 0 && e < uint32_t(roomCount)) cost += rooms[e]->streamSize;
  }
  return static_cast<int32_t>(std::min<int64_t>(cost, 0x7FFFFFFF));
}

int32_t CPortalSet::getMaxVisibleCost() const {
  int32_t best = 0;
  for (int32_t i = 0; i < roomCount; ++i) best = std::max(best, getRoomCost(i));
  return best;
}

void CPortalSet::updateRoomPass() {
  // While the device is not back, the pass is skipped whole: the active lists and the countdowns
  // keep their last values.
  if (!CMini3D::restoreLostDevice()) return;
  activeRoomCount = 0;
  // One mark per light keeps a light shared by several rooms from being listed twice, and leaves
  // the active list in index order.
  std::vector<uint8_t> lit(static_cast<size_t>(lightCount), 0);
  for (int32_t i = 0; i < roomCount; ++i) {
    CRoom& room = *rooms[i];
    if (room.visibleCountdown > 0) --room.visibleCountdown;
    activeRooms[activeRoomCount++] = i;
    for (int32_t k = 0; k < room.lightIndexCount; ++k) {
      const int32_t l = room.lightIndices[k];
      if (l >= 0 && l < lightCount) lit[size_t(l)] = 1;
    }
  }
  activeLightCount = 0;
  for (int32_t l = 0; l < lightCount && activeLightCount < kMaxSetLights; ++l) {
    if (lit[size_t(l)]) activeLights[activeLightCount++] = l;
  }
}

// A negative component leaves its target alone: (-1, 0.5, -1) changes green only. With a positive
// ramp time just the target and the time are stored, and the current colour is left for the ramp
// to move; otherwise the colour jumps to the target and the ramp is cleared.
void CPortalSet::setAmbient(float r, float g, float b, float rampTime) {
  const float v[3] = {r, g, b};
  for (int32_t k = 0; k < 3; ++k) {
    if (v[k] >= 0.0f) ambientTarget[k] = v[k];
  }
  if (rampTime > 0.0f) {
    ambientRampTime = rampTime;
  } else {
    std::copy(ambientTarget, ambientTarget + 3, ambientColor);
    ambientRampTime = 0.0f;
  }
}

void CPortalSet::setOutdoorAmbient(float r, float g, float b, float rampTime) {
  const float v[3] = {r, g, b};
  for (int32_t k = 0; k < 3; ++k) {
    if (v[k] >= 0.0f) outdoorAmbientTarget[k] = v[k];
  }
  // As in setAmbient, zero or a negative time copies all three targets, including those this call
  // did not change.
  if (rampTime > 0.0f) {
    outdoorAmbientRampTime = rampTime;
  } else {
    std::copy(outdoorAmbientTarget, outdoorAmbientTarget + 3, outdoorAmbientColor);
    outdoorAmbientRampTime = 0.0f;
  }
}

void CPortalSet::setFog(int32_t r, int32_t g, int32_t b, float begin, float end, float maximum,
                        float rampTime) {
  const int32_t c[3] = {r, g, b};
  for (int32_t k = 0; k < 3; ++k) {
    if (c[k] >= 0) fogTargetColor[k] = c[k];
  }
  if (begin >= 0.0f) fogTargetBegin = begin;
  if (end >= 0.0f) fogTargetEnd = end;
  // Values above 1 are cut to 1, while a negative maximum, like a negative colour or distance,
  // keeps the earlier target.
  if (maximum > 1.0f) maximum = 1.0f;
  if (maximum >= 0.0f) fogTargetMaximum = maximum;
  if (rampTime > 0.0f) {
    fogRampTime = rampTime;
  } else {
    std::copy(fogTargetColor, fogTargetColor + 3, fogColor);
    fogBegin = fogTargetBegin;
    fogEnd = fogTargetEnd;
    fogMaximum = fogTargetMaximum;
    fogRampTime = 0.0f;
  }
}

int32_t CPortalSet::findRoomForPoint(const CVector& point) const {
  return findBspRoomForPoint(bspNodes.data(), bspRoot, point);
}

void CPortalSet::setVisibleRooms(int32_t camera, int32_t count, const int32_t* roomList) {
  cameraRoom = camera;
  // The count is limited to the array, but the room indices are stored unchecked, so readers such
  // as shouldRenderWater test them. roomList must hold at least the limited count.
  visibleRoomCount = std::clamp(count, 0, kMaxSetRooms);
  for (int32_t i = 0; i < visibleRoomCount; ++i) visibleRooms[i] = roomList[i];
}

// Without a rotation pointer the box is axis-aligned around the vertices. With one, an oriented
// box is fitted and its axes are returned as nine floats. A doorway without vertices gives a point
// at the origin and, when asked for, the identity rotation.
void SDoorway::getBounds(CBoundingBox& box, float* rotation) const {
  const int32_t n = std::clamp(vertexCount, 0, kMaxDoorwayVertices);
  if (rotation == nullptr || n == 0) {
    box.setPoint(n > 0 ? vertices[0] : CVector(0.0f, 0.0f, 0.0f));
    for (int32_t i = 1; i < n; ++i) box.includePoint(vertices[i]);
    if (rotation != nullptr) {
      const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      std::copy(identity, identity + 9, rotation);
    }
    return;
  }
  CMatrix frame;
  fitOrientedBox(n, vertices, static_cast<int32_t>(sizeof(CVector)), box, frame);
  for (int32_t r = 0; r < 3; ++r) {
    // The matrix goes out row by row, so element [1][2] lands at index 5.
    for (int32_t c = 0; c < 3; ++c) rotation[r * 3 + c] = frame.m[r][c];
  }
}

bool isNotFlatBox(const CBoundingBox& box) {
  const int32_t thin = (box.max.x - box.min.x < 0.5f ? 1 : 0) +
                       (box.max.y - box.min.y < 0.5f ? 1 : 0) +
                       (box.max.z - box.min.z < 0.5f ? 1 : 0);
  // Flat means exactly one side is under 0.5. A 4 by 3 by 0.1 box is flat and gives false; a 4 by
  // 0.1 by 0.1 rod has two thin sides and gives true.
  return thin != 1;
}

namespace {

// The member order is what quadList reads through vertexDescTransformed, so the two must stay in
// step.
struct SMarkerVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

}  // namespace

// Draws a small diagonal cross of nine single pixels, five wide, at each vertex. The position is
// projected to the screen first, so the cross keeps its size at any distance.
void SDoorway::drawVertexMarkers(uint32_t colour) const {
  static const int32_t kOffsets[9][2] = {{0, 0},  {1, 1},   {2, 2},  {-1, -1}, {-2, -2},
                                         {1, -1}, {2, -2},  {-1, 1}, {-2, 2}};
  const int32_t n = std::clamp(vertexCount, 0, kMaxDoorwayVertices);
  STextureRef white;
  CMini3D::getWhiteTexture(&white);
  const bool whiteCached = CMini3D::findTextureEntry(&white) != nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const float point[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
    SProjectedPoint projected;
    CMini3D::projectPoint(point, &projected);
    // A vertex before the near plane has no usable screen position.
    if ((projected.clipCode & kClipNear) != 0) continue;
    // Pixel centres lie on whole coordinates: a square from -0.5 to +0.5
    // about a whole point covers exactly that pixel.
    const float cx = std::round(projected.screenX);
    const float cy = std::round(projected.screenY);
    for (const auto& offset : kOffsets) {
      // A screen x of 100.3 rounds to 100; with offset 2 the square runs from 101.5 to 102.5 and
      // fills pixel 102.
      const float l = cx + float(offset[0]) - 0.5f;
      const float t = cy + float(offset[1]) - 0.5f;
      // A depth of zero would divide by zero, so 1 is used in its place.
      const float rhw = projected.z != 0.0f ? 1.0f / projected.z : 1.0f;
      SMarkerVertex v[4] = {
          {l, t, projected.z, rhw, colour, 0, 0.5f, 0.5f},
          {l + 1.0f, t, projected.z, rhw, colour, 0, 0.5f, 0.5f},
          {l + 1.0f, t + 1.0f, projected.z, rhw, colour, 0, 0.5f, 0.5f},
          {l, t + 1.0f, projected.z, rhw, colour, 0, 0.5f, 0.5f},
      };
      if (whiteCached) CMini3D::selectWhiteTexture(0);
      CMini3D::quadList(vertexDescTransformed(), v, 4);
    }
  }
}
