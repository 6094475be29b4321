#pragma once

// The loaded portal set (gPortalSet) as the rest of the game queries it:
// actors linked into its BSP, sphere searches, and the hooks through which
// the actor layer, the obstacle avoider and the water reach the set.
//
// installPortalSetHooks() connects them once at start-up (or before a set
// is first loaded): the actor host's BSP operations and segment query, the
// avoider's level, the water's world (which installs the water queries and
// the underwater fog of the drawing layer), and the unlinking of entities
// when the set frees its BSP. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "world/bsp_walks.h"

class CActorBase;
class CEntity;
class CPortalSet;

/// The walks' view of the set: its BSP, room trees, distances, water.
SBspWorld getBspWorld(CPortalSet& set);

/// (Re)links the actor into gPortalSet's BSP and refreshes its rooms.
void linkEntityIntoBsp(CActorBase* entity);
void unlinkEntityFromBsp(CActorBase* entity);
int32_t findEntitiesInSphere(const CVector& centre, float radius, CActorBase** out, int32_t capacity,
                             const char* className, uint32_t mask);
int32_t findEntitiesInSphereFiltered(const CVector& centre, float radius, CEntity** out, int32_t capacity,
                                     uint32_t mask, BspEntityFilter filter, void* context);

/// What the water needs from outside the world library: the main camera's
/// position, whether a navigation mesh is loaded, and who else is told when
/// the camera crosses the surface (the water starts and ends its own sound
/// and effects, CWater::setEffectRunner). Null entries: camera at the
/// origin, no navigation mesh, nobody told.
struct SPortalSetWaterHooks {
  CVector (*getCameraPosition)();
  bool (*isNavMeshLoaded)();
  void (*setUnderwaterAmbience)(bool below);
};
void setPortalSetWaterHooks(const SPortalSetWaterHooks& hooks);

/// Connects the actor host, the obstacle avoider and the water to gPortalSet.
/// Calling it again changes nothing.
void installPortalSetHooks();
/// Disconnects them again (tests, shutdown).
void removePortalSetHooks();
