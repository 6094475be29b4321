/*
 * Collides the members of a space with the level's world set only. collide first refreshes stale
 * bounds, then sends each enabled member through chunkCollideWithSet, which filters the pair,
 * compares bounds and calls the callback. The lock count is raised while the member list is
 * walked.
 */
#include "physics/chunk_space.h"

#include "base/core/fatal_error.h"
#include "physics/contacts.h"
#include "physics/physics_manager.h"

rbxChunkSpace::rbxChunkSpace(rbxGeom* parent) : rbxSpace(parent) { geomClass = kGeomClassSpace; }

rbxChunkSpace::~rbxChunkSpace() { releaseMembers(); }

rbxChunkSpace* rbCreateChunkSpace(rbxGeom* parent) { return new rbxChunkSpace(parent); }

void rbxChunkSpace::cleanGeoms() {
  ++lockCount;
  // The walk stops at the first clean member, so it relies on dirty ones standing at the front.
  for (rbxGeom* g = first; g && (g->flags & kGeomFlagDirty); g = g->next) {
    if (g->flags & kGeomFlagAabbInvalid) g->computeAABB();
    g->flags &= ~(kGeomFlagDirty | kGeomFlagAabbInvalid);
  }
  --lockCount;
}

int32_t rbxChunkSpace::getSize() const { return static_cast<int32_t>(sizeof(rbxChunkSpace)); }

int32_t rbxChunkSpace::collide(void* data, rbSpaceCallback callback) {
  cleanGeoms();
  ++lockCount;
  rbxGeom* worldSet = CPhysics::instance().worldSet;
  for (rbxGeom* g = first; g; g = g->next)
    if ((g->flags & kGeomFlagEnabled) && worldSet) chunkCollideWithSet(g, worldSet, data, callback);
  --lockCount;
  return 1;
}

void rbxChunkSpace::collide2() { FATAL_ERROR("rbxChunkSpace::collide2 - Not necessary"); }

void chunkCollideWithSet(rbxGeom* geom, rbxGeom* set, void* data, rbSpaceCallback callback) {
  rbxGeom* g1 = geom;
  rbxGeom* g2 = set;
  if (!testGeomPair(&g1, &g2)) return;
  // aabb holds minimum and maximum per axis; a minimum of 2 is not greater than a maximum of 2, so
  // touching bounds pass.
  for (int axis = 0; axis < 3; ++axis)
    if (g1->aabb[2 * axis] > g2->aabb[2 * axis + 1] || g2->aabb[2 * axis] > g1->aabb[2 * axis + 1]) return;
  callback(data, g1, g2);
}
