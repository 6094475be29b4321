// gPortalSet behind the narrow interfaces of the layers below the world
// library: the actor host's BSP operations, the obstacle avoider's level and
// the water's world.

#include "world/portal_set_queries.h"

#include "actors/actor_base.h"
#include "actors/actor_host.h"
#include "ai/obstacle_avoidance.h"
#include "base/core/seam_registry.h"
#include "collision/collision_query.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

// The context is the CPortalSet that getBspWorld stored in the same SBspWorld, so the cast holds
// only for worlds built there. A room number that getRoom does not know and a room without a
// collision tree both give null.
const SBvtNode* setRoomTree(const void* context, int32_t room) {
  const CRoom* r = static_cast<const CPortalSet*>(context)->getRoom(room);
  return r != nullptr && r->collisionTree != nullptr ? r->collisionTree->root : nullptr;
}

float setRoomDistance(const void* context, int32_t room) {
  const CRoom* r = static_cast<const CPortalSet*>(context)->getRoom(room);
  return r != nullptr ? r->distance : kRoomDistanceReset;
}

bool setRoomsVisible(const void* context, int32_t a, int32_t b) {
  return static_cast<const CPortalSet*>(context)->areRoomsMutuallyVisible(a, b);
}

// A segment from start along delta against the set and its water, one
// actor ignored; the option word is the query's collision class.
bool querySetSegment(const CVector& start, const CVector& delta, const CActorBase* ignore, uint32_t optionWord,
                     float& fraction) {
  CCollisionInfo query;
  query.setSegment(start, start + delta);
  query.collisionClass = static_cast<int32_t>(optionWord);
  query.hitWater = true;
  query.ignoreActor(const_cast<CActorBase*>(ignore));
  if (!gPortalSet->collide(query)) return false;
  // The limit of a query that hit is the hit's share of the delta: a top face 1 unit down a 4 unit
  // segment gives 0.25. On a miss fraction keeps the caller's value.
  fraction = query.limit;
  return true;
}

const SActorWorldLinks kActorLinks = {linkEntityIntoBsp, linkEntityIntoBsp, unlinkEntityFromBsp, querySetSegment};

// Empties the node by taking off its first entity again and again. The loop ends only because
// bspUnlinkEntity moves node.entities on, so the pointer must be read afresh on each pass.
void unlinkNode(SBspNode& node) {
  while (node.entities != nullptr) bspUnlinkEntity(static_cast<CActorBase*>(node.entities));
}

class CSetAvoidanceLevel final : public IAvoidanceLevel {
 public:
  bool collide(CCollisionInfo& query) override { return gPortalSet->collide(query); }
  int32_t findEntitiesInSphereFiltered(const CVector& centre, float radius, CEntity** out, int32_t capacity,
                                       uint32_t mask, EntityFilter filter, void* context) override {
    // The leading :: picks the free function; without it the name would find this method, which
    // would call itself without end.
    return ::findEntitiesInSphereFiltered(centre, radius, out, capacity, mask, filter, context);
  }
};
CSetAvoidanceLevel s_avoidanceLevel;

void wakePart(CPortalSet& set, const CVector& centre, float radius) { set.wakeEntitiesInSphere(centre, radius); }

// All three stay null until setPortalSetWaterHooks is called, and CSetWaterWorld tests each before
// use: the camera then sits at the origin, no navigation mesh counts as loaded and the ambience
// call does nothing.
SPortalSetWaterHooks s_waterHooks = {nullptr, nullptr, nullptr};

class CSetWaterWorld final : public IWaterWorld {
 public:
  bool hasWater() const override { return gPortalSet->hasWater(); }
  float getLowestHeight() const override { return gPortalSet->bounds.min.y; }
  CVector getCameraPosition() const override {
    return s_waterHooks.getCameraPosition != nullptr ? s_waterHooks.getCameraPosition() : CVector(0, 0, 0);
  }
  bool isNavMeshLoaded() const override {
    return s_waterHooks.isNavMeshLoaded != nullptr && s_waterHooks.isNavMeshLoaded();
  }
  // Looks straight down from top to y = -1000, so a bottom deeper than that is not found. bottomY
  // is written only on a hit; the caller must look at the result first.
  bool findBottom(float x, float top, float z, float& bottomY) override {
    CCollisionInfo query;
    query.setSegment(CVector(x, top, z), CVector(x, -1000.0f, z));
    query.collisionClass = kCollisionClassGeneral;
    query.firstHitOnly = true;
    if (!gPortalSet->collide(query)) return false;
    bottomY = query.lastResult()->point.y;
    return true;
  }
  float getGroundHeight(float x, float y, float z) override { return gPortalSet->getGroundHeight(x, y, z); }
  void setUnderwaterAmbience(bool below) override {
    if (s_waterHooks.setUnderwaterAmbience != nullptr) s_waterHooks.setUnderwaterAmbience(below);
  }
};
CSetWaterWorld s_waterWorld;

}  // namespace

// Built afresh for each query, since it holds copies of the bounds, the water height and the node
// pointer: a world kept across a load or unload would point at nodes that are gone. The set
// travels as context to the three room functions above. Without nodes the root is -1.
SBspWorld getBspWorld(CPortalSet& set) {
  SBspWorld world;
  world.nodes = set.getBspNodes();
  world.nodeCount = set.getBspNodeCount();
  world.root = world.nodes != nullptr ? set.getBspRoot() : -1;
  world.roomCount = set.roomCount;
  world.bounds = set.bounds;
  world.hasWater = set.hasWater();
  world.waterHeight = set.waterSurfaceHeight;
  world.context = &set;
  world.roomTree = setRoomTree;
  world.roomDistance = setRoomDistance;
  world.roomsMutuallyVisible = setRoomsVisible;
  return world;
}

void linkEntityIntoBsp(CActorBase* entity) { bspLinkEntity(getBspWorld(*gPortalSet), entity); }

void unlinkEntityFromBsp(CActorBase* entity) { bspUnlinkEntity(entity); }

int32_t findEntitiesInSphere(const CVector& centre, float radius, CActorBase** out, int32_t capacity,
                             const char* className, uint32_t mask) {
  return bspFindEntitiesInSphere(getBspWorld(*gPortalSet), centre, radius, out, capacity, className, mask);
}

int32_t findEntitiesInSphereFiltered(const CVector& centre, float radius, CEntity** out, int32_t capacity,
                                     uint32_t mask, BspEntityFilter filter, void* context) {
  return bspFindEntitiesInSphereFiltered(getBspWorld(*gPortalSet), centre, radius, out, capacity, mask, filter,
                                         context);
}

// Copies the hooks. The water world reads them at each call, so this may run before or after
// installPortalSetHooks.
void setPortalSetWaterHooks(const SPortalSetWaterHooks& hooks) { s_waterHooks = hooks; }

const CSeamRegistration kSetWaterSeam("the set's water queries", [] {
  return s_waterHooks.getCameraPosition != nullptr && s_waterHooks.isNavMeshLoaded != nullptr;
});
const CSeamRegistration kUnderwaterAmbienceSeam("the water's underwater ambience",
                                                [] { return s_waterHooks.setUnderwaterAmbience != nullptr; },
                                                "nothing in the game switches an underwater ambience yet");

// gPortalSet and gWater must exist. A second call stores the same pointers again and leaves the
// water's world alone. Install before a set part is switched or a set with linked actors is
// unloaded, as both go through these hooks.
void installPortalSetHooks() {
  setActorWorldLinks(&kActorLinks);
  obstacleAvoidance().setLevel(&s_avoidanceLevel);
  if (gWater->getWorld() != &s_waterWorld) gWater->setWorld(&s_waterWorld);
  gPortalSet->unlinkNodeEntities = unlinkNode;
  gPortalSet->wakePartEntities = wakePart;
}

// The level and the water's world are cleared only while they are still the ones from here, so a
// replacement stays. Unload a set with linked actors first: freeBsp takes actors out of their
// nodes through unlinkNodeEntities, which is null afterwards.
void removePortalSetHooks() {
  setActorWorldLinks(nullptr);
  if (obstacleAvoidance().level() == &s_avoidanceLevel) obstacleAvoidance().setLevel(nullptr);
  if (gWater->getWorld() == &s_waterWorld) gWater->setWorld(nullptr);
  gPortalSet->unlinkNodeEntities = nullptr;
  gPortalSet->wakePartEntities = nullptr;
}

// ---------------------------------------------------------------- CPortalSet

bool CPortalSet::collide(CCollisionInfo& query) { return bspCollide(getBspWorld(*this), query); }

float CPortalSet::getGroundHeight(float x, float y, float z) {
  return bspGetGroundHeight(getBspWorld(*this), x, y, z);
}

void CPortalSet::wakeEntitiesInSphere(const CVector& centre, float radius) {
  bspWakeEntitiesInSphere(getBspWorld(*this), centre, radius);
}

bool CPortalSet::isBoxCulled(const CVector& position, const float rotation[9], const CVector& halfExtents,
                             float radius, const SPortalView& view) {
  // Nine floats in row order become the matrix: rotation[5] lands in m[1][2], since 1 * 3 + 2 = 5.
  CMatrix turn;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) turn.m[r][c] = rotation[r * 3 + c];
  return bspIsBoxCulled(getBspWorld(*this), position, turn, halfExtents, radius, view);
}
