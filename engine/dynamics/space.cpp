#include "dynamics/space.h"

#include <limits>

#include "dynamics/world_guard.h"
#include "dynamics/world_step.h"

namespace {

// The geom library reaches spaces only through these, since a geom's parent
// field holds the space as its geom base. A derived space may register or
// relink the geom in its broad phase here, so each passes the world guard.
void hookAdd(rbxGeom* space, rbxGeom* geom) {
  rbGuardSpaceChange(space, geom, "rbxSpace::add");
  static_cast<rbxSpace*>(space)->add(geom);
}
void hookRemove(rbxGeom* space, rbxGeom* geom) {
  rbGuardSpaceChange(space, geom, "rbxSpace::remove");
  static_cast<rbxSpace*>(space)->remove(geom);
}
void hookDirty(rbxGeom* space, rbxGeom* geom) {
  rbGuardSpaceChange(space, geom, "rbxSpace::dirty");
  static_cast<rbxSpace*>(space)->dirty(geom);
}

// The post-step pass only reorders: the flags are already set, and the
// derived space's own dirty (which may register the geom) is not wanted
// while the step is finishing.
void hookRelink(rbxGeom* geom) {
  static_cast<rbxSpace*>(geom->parentSpace)->rbxSpace::dirty(geom);
}

void unlinkMember(rbxGeom* geom) {
  if (geom->backLink) *geom->backLink = geom->next;
  if (geom->next) geom->next->backLink = geom->backLink;
  geom->next = nullptr;
  geom->backLink = nullptr;
}

void linkFront(rbxGeom*& head, rbxGeom* geom) {
  geom->next = head;
  if (head) head->backLink = &geom->next;
  geom->backLink = &head;
  head = geom;
}

}  // namespace

rbxSpace::rbxSpace(rbxGeom* parent) : rbxGeom(parent, false) {
  rbSetGeomSpaceHooks({hookAdd, hookRemove, hookDirty});
  rbSetPostStepGeomRelink(hookRelink);
}

rbxSpace::~rbxSpace() { releaseMembers(); }

void rbxSpace::releaseMembers() {
  while (first) {
    if (cleanup) {
      rbGeomDestroy(first);  // its destructor removes it through the hooks
    } else {
      remove(first);
    }
  }
}

void rbxSpace::computeAABB() {
  if (!first) {
    for (float& v : aabb) v = 0.0f;
    return;
  }
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float b[6] = {kInf, -kInf, kInf, -kInf, kInf, -kInf};
  for (rbxGeom* g = first; g; g = g->next) {
    if (g->flags & kGeomFlagAabbInvalid) {
      g->computeAABB();
      g->flags &= ~kGeomFlagAabbInvalid;
    }
    for (int axis = 0; axis < 3; ++axis) {
      if (g->aabb[2 * axis] < b[2 * axis]) b[2 * axis] = g->aabb[2 * axis];
      if (g->aabb[2 * axis + 1] > b[2 * axis + 1]) b[2 * axis + 1] = g->aabb[2 * axis + 1];
    }
  }
  for (int i = 0; i < 6; ++i) aabb[i] = b[i];
}

rbxGeom* rbxSpace::getGeom(int32_t index) {
  rbxGeom* g;
  if (cachedGeom && cachedIndex == index - 1) {
    g = cachedGeom->next;
  } else {
    g = first;
    for (int32_t i = 0; i < index && g; ++i) g = g->next;
  }
  if (index < 0) g = nullptr;
  cachedIndex = index;
  cachedGeom = g;
  return g;
}

void rbxSpace::add(rbxGeom* geom) {
  geom->parentSpace = this;
  linkFront(first, geom);
  ++count;
  cachedGeom = nullptr;
  geom->flags |= kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved;
  rbGeomMoved(this);
}

void rbxSpace::remove(rbxGeom* geom) {
  unlinkMember(geom);
  --count;
  geom->parentSpace = nullptr;
  cachedGeom = nullptr;
  rbGeomMoved(this);
}

void rbxSpace::dirty(rbxGeom* geom) {
  unlinkMember(geom);
  linkFront(first, geom);
  // The order changed under the cache.
  cachedGeom = nullptr;
}

int32_t rbxSpace::getSize() const { return static_cast<int32_t>(sizeof(rbxSpace)); }

void rbSpaceAdd(rbxSpace* space, rbxGeom* geom) {
  rbGuardSpaceChange(space, geom, __func__);
  space->add(geom);
}
void rbSpaceRemove(rbxSpace* space, rbxGeom* geom) {
  rbGuardSpaceChange(space, geom, __func__);
  space->remove(geom);
}
int32_t rbSpaceGetNumGeoms(const rbxSpace* space) { return space->count; }
rbxGeom* rbSpaceGetGeom(rbxSpace* space, int32_t index) { return space->getGeom(index); }
int32_t rbSpaceCollide(rbxSpace* space, void* data, rbSpaceCallback callback) {
  return space->collide(data, callback);
}
void rbSpaceDestroy(rbxSpace* space) { rbGeomDestroy(space); }
