#pragma once

// rbxSpace: a geom that holds other geoms and finds the pairs among them that
// may touch. This is the base of the system's spaces (the sweep-and-prune
// space, the chunk space); it keeps the member list and answers the common
// operations, and leaves cleaning and colliding to the derived space.
//
// Member list: linked through each geom's next and backLink fields, newest or
// most recently moved first. Dirty members (flag 1) are kept at the front, so
// a walk over the dirty members stops at the first clean one: add links at
// the front, and a member that moves is moved to the front by dirty (through
// rbGeomMoved) or by the world step's post-step pass.
//
// Creating a space installs the geom library's space hooks (add, remove and
// dirty reach the space's virtual operations) and the post-step relink, so a
// geom created in a space joins it and a moved geom goes to its front.
//
// Threads: membership changes (add, remove, destroy) and moves run on the
// main thread and pass the world guard first (dynamics/world_guard.h);
// collide runs on the thread the physics manager gives it.

#include <cstdint>

#include "dynamics/geom.h"

/// Called by collide for each candidate pair with the caller's data.
using rbSpaceCallback = void (*)(void* data, rbxGeom* g1, rbxGeom* g2);

struct rbxSpace : rbxGeom {
  /// A non-placeable geom, added to the parent space when one is given; no
  /// members, cleanup set. The derived space sets the class number.
  explicit rbxSpace(rbxGeom* parent);
  /// With the cleanup flag set the members are destroyed, else they are
  /// removed and survive without a parent.
  ~rbxSpace() override;

  /// Union of the members' bounds (members with invalid bounds refresh them
  /// first); all zeros with no members.
  void computeAABB() override;

  /// Member by index (0 is the first), or null past the last. Asking for
  /// i + 1 after i steps once from the cached member.
  virtual rbxGeom* getGeom(int32_t index);
  /// Links the geom at the front, counts it, marks it dirty, bounds invalid
  /// and moved, and marks the space moved.
  virtual void add(rbxGeom* geom);
  /// Unlinks the geom, forgets its parent and marks the space moved.
  virtual void remove(rbxGeom* geom);
  /// Moves the geom to the front of the list (no count or flag change).
  virtual void dirty(rbxGeom* geom);
  /// Brings the derived space's broad phase up to date with its dirty members.
  virtual void cleanGeoms() = 0;
  /// Bytes of the space record, for memory reports.
  virtual int32_t getSize() const;
  /// Reports candidate pairs to the callback; returns 1.
  virtual int32_t collide(void* data, rbSpaceCallback callback) = 0;
  virtual void collide2() = 0;

  int32_t count = 0;             ///< members
  rbxGeom* first = nullptr;      ///< first member
  uint32_t cleanup = 1;          ///< non-zero: destroying the space destroys its members
  int32_t cachedIndex = 0;       ///< index of cachedGeom
  rbxGeom* cachedGeom = nullptr; ///< member at cachedIndex; null when the cache is invalid
  int32_t lockCount = 0;         ///< raised by derived spaces while they walk their members

 protected:
  /// The clean-up of destruction. A derived space whose remove does more than
  /// the base's calls it from its own destructor, while its remove still
  /// dispatches to it; the base destructor then finds no members.
  void releaseMembers();
};

void rbSpaceAdd(rbxSpace* space, rbxGeom* geom);
void rbSpaceRemove(rbxSpace* space, rbxGeom* geom);
int32_t rbSpaceGetNumGeoms(const rbxSpace* space);
rbxGeom* rbSpaceGetGeom(rbxSpace* space, int32_t index);
/// The space's collide: the callback receives (data, geom 1, geom 2) for each
/// candidate pair.
int32_t rbSpaceCollide(rbxSpace* space, void* data, rbSpaceCallback callback);
/// rbGeomDestroy of the space.
void rbSpaceDestroy(rbxSpace* space);

/// True when the geom is a space (classes 7 to 9).
inline bool rbGeomIsSpace(const rbxGeom* geom) {
  return geom->geomClass >= kGeomClassFirstSpace && geom->geomClass <= kGeomClassSpace;
}
