/*
 * Passes a description of each coming change to one installed callback and returns when the
 * callback does. The pointer is a process-wide atomic that each entry point loads once into a
 * local, so the null test and the call use the same guard even if another is installed in between.
 * Relaxed order makes the pointer itself atomic but publishes no other data.
 */
#include "dynamics/world_guard.h"

#include <atomic>

#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/joint.h"
#include "dynamics/space.h"

namespace {

std::atomic<rbWorldChangeGuard> gGuard{nullptr};

rbWorldChangeGuard installed() { return gGuard.load(std::memory_order_relaxed); }

// Climbs to the root: for a space nested in a second that is nested in a third it gives the third,
// and a space without a parent gives itself.
const rbxGeom* outermostSpace(const rbxGeom* space) {
  if (!space) return nullptr;
  while (space->parentSpace) space = space->parentSpace;
  return space;
}

const CActor* geomActor(const rbxGeom* geom) {
  return geom->actor ? geom->actor : geom->body ? geom->body->actor : nullptr;
}

}  // namespace

void rbSetWorldChangeGuard(rbWorldChangeGuard guard) { gGuard.store(guard, std::memory_order_relaxed); }

// Nothing is read from the records before a guard is known to be installed:
// without one the library's operations stay as they were.

void rbGuardWorldChange(const rbxWorld* world, const char* operation) {
  if (const rbWorldChangeGuard guard = installed()) guard({world, nullptr, nullptr, operation});
}

void rbGuardBodyChange(const rbxBody* body, const char* operation) {
  if (const rbWorldChangeGuard guard = installed()) guard({body->world, nullptr, body->actor, operation});
}

void rbGuardGeomChange(const rbxGeom* geom, const char* operation) {
  const rbWorldChangeGuard guard = installed();
  if (!guard) return;
  // A space with no parent stands for itself.
  const rbxGeom* space = geom->parentSpace ? geom->parentSpace : rbGeomIsSpace(geom) ? geom : nullptr;
  guard({geom->body ? geom->body->world : nullptr, outermostSpace(space), geomActor(geom), operation});
}

// The space comes as an argument because an add is announced before rbxSpace::add sets the geom's
// parentSpace.
void rbGuardSpaceChange(const rbxGeom* space, const rbxGeom* geom, const char* operation) {
  const rbWorldChangeGuard guard = installed();
  if (!guard) return;
  guard({geom->body ? geom->body->world : nullptr, outermostSpace(space), geomActor(geom), operation});
}

void rbGuardJointChange(const rbxJoint* joint, const char* operation) {
  if (const rbWorldChangeGuard guard = installed()) guard({joint->world, nullptr, joint->actor, operation});
}
