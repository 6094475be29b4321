#pragma once

// The walks of the portal set's BSP: collision queries against the rooms'
// collision trees, the entities linked into the nodes and the water plane;
// linking entities into the nodes and the rooms they touch; sphere searches,
// wake-ups, the ground height and the portal culling of an oriented box.
//
// The walks see the set through SBspWorld, a handful of arrays and callbacks
// the set fills once it has loaded (the set outlives every walk over it), so
// they run on sets built in memory as well as on loaded ones.
//
// Walk order matters to callers that stop at the first hit or at a search's
// capacity: at each node the near side comes first, then the node's own
// contents (its room's tree at a leaf, its linked entities), then the far
// side when the shape can reach it.
//
// Threads: main thread only. The visited-room marks of a collision query are
// one global array, so a collision started on another thread is fatal, and
// an entity's own collision test must not start another set query. Entities
// are linked between searches, never during one.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "world/bsp.h"

class CActorBase;
class CCollision;
class CEntity;
struct SBvtNode;
struct SPortalView;

/// Most rooms the visited marks of a query cover.
constexpr int32_t kBspMaxRooms = 512;
/// Surface code of a water hit.
constexpr int32_t kSurfaceWater = 6;
/// Added to a wake-up radius: entities this much beyond the sphere still wake.
constexpr float kBspWakeMargin = 50.0f;
/// Capacity of the class-filtered search's first pass (the game's actor limit).
constexpr int32_t kBspSearchScratch = 2048;

struct SBspWorld {
  SBspNode* nodes = nullptr;
  int32_t nodeCount = 0;
  int32_t root = -1;  ///< -1: no BSP
  int32_t roomCount = 0;
  /// Union of the room boxes (the ground-height probe ends below its floor).
  CBoundingBox bounds;
  bool hasWater = false;
  float waterHeight = 0.0f;  ///< feet
  const void* context = nullptr;  ///< handed to the callbacks
  /// The room's collision tree root, null when the room has none.
  const SBvtNode* (*roomTree)(const void* context, int32_t room) = nullptr;
  /// The room's path distance from the listener (rooms lists keep the nearest);
  /// null: every room counts as equally far.
  float (*roomDistance)(const void* context, int32_t room) = nullptr;
  /// Whether anything in room a may be seen from room b; null: always.
  bool (*roomsMutuallyVisible)(const void* context, int32_t a, int32_t b) = nullptr;
};

/// Statistics of the walks since the last reset (benchmarks and tests).
struct SBspWalkStats {
  uint64_t queries = 0;
  uint64_t lineOfSightShortcuts = 0;  ///< line-of-sight queries answered by room visibility alone
  uint64_t treeCollisions = 0;        ///< room trees collided
};
SBspWalkStats& bspWalkStats();

// ------------------------------------------------------------ collision

/// The room holding point, -1 outside all rooms or without a BSP.
int32_t bspFindRoomForPoint(const SBspWorld& world, const CVector& point);

/// Collides the query with everything the set holds: the walk of its kind,
/// then the water plane for segments. True when anything was hit, or when a
/// first-hit line-of-sight segment joins rooms that cannot see each other.
/// Every node entered adds 1 to the query's traversalCounters[0].
bool bspCollide(const SBspWorld& world, CCollision& query);

/// First surface below the point: a floor-class segment down to 1 foot
/// below the set's bounds, entities left out; that depth when nothing is hit.
float bspGetGroundHeight(const SBspWorld& world, float x, float y, float z);

// ------------------------------------------------------------ entities

/// (Re)links the entity into the deepest node its volume does not straddle
/// and refreshes its room and room list (at most 8, the nearest kept).
void bspLinkEntity(const SBspWorld& world, CActorBase* entity);
/// Takes the entity out of its node's list; node and room -1, no rooms.
void bspUnlinkEntity(CActorBase* entity);

/// Entities whose bounding sphere touches the sphere, in walk order, at most
/// capacity. mask 0xFFFFFFFF takes every entity, else one flag bit must
/// match; with a class name only entities of that class (or one derived).
int32_t bspFindEntitiesInSphere(const SBspWorld& world, const CVector& centre, float radius, CActorBase** out,
                                int32_t capacity, const char* className, uint32_t mask);

using BspEntityFilter = bool (*)(CEntity* entity, void* context);
/// Likewise, but one flag bit of mask must always match (0xFFFFFFFF is no
/// exception) and filter, when given, must accept the entity.
int32_t bspFindEntitiesInSphereFiltered(const SBspWorld& world, const CVector& centre, float radius,
                                        CEntity** out, int32_t capacity, uint32_t mask,
                                        BspEntityFilter filter, void* context);

/// Tells the entities near the sphere (within radius + 50 feet) that the
/// world around them changed.
void bspWakeEntitiesInSphere(const SBspWorld& world, const CVector& centre, float radius);

/// True when the oriented box (position, rotation rows, half extents, its
/// bounding radius) cannot be seen through the view's visible rooms. A box
/// in a leaf outside all rooms is never culled.
bool bspIsBoxCulled(const SBspWorld& world, const CVector& position, const CMatrix& rotation,
                    const CVector& halfExtents, float radius, const SPortalView& view);
