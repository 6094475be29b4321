/*
 * Keeps each geom's pose pointers, body link and dirty marks consistent while geoms are built,
 * attached, offset, moved and destroyed. R and pos point into one of three places: the geom's own
 * block, the body, or the offset record, whose world pose is derived from one of the other two.
 * Operations that switch the source must repoint them, and pose setters finish by calling
 * rbGeomMoved or by handing the change to the body. Bounds are computed only when asked for, and
 * spaces and the leaf cache are reached through installed function pointers.
 */
#include "dynamics/geom.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/collider_table.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world_guard.h"

namespace {

SGeomSpaceHooks gSpaceHooks = {nullptr, nullptr, nullptr};

void noLeafCache(int32_t) {}
// Starts at a function that does nothing, so the destructor can call it without a null test.
void (*gLeafCacheRelease)(int32_t slot) = noLeafCache;

void copy3(float* to, const float* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

const SGeomSpaceHooks& spaceHooks(const char* operation) {
  if (!gSpaceHooks.add || !gSpaceHooks.remove || !gSpaceHooks.dirty)
    FATAL_ERROR("rbxGeom::%s - geom in a space but no space hooks installed", operation);
  return gSpaceHooks;
}

// Walks the addresses of the links rather than the geoms, so removing the list head also updates
// body->geoms without a special case.
void unlinkFromBody(rbxGeom* geom) {
  if (geom->body) {
    for (rbxGeom** link = &geom->body->geoms; *link; link = &(*link)->bodyNext) {
      if (*link == geom) {
        *link = geom->bodyNext;
        break;
      }
    }
  }
  geom->body = nullptr;
  geom->bodyNext = nullptr;
}

// The pose block of a geom without a body: the one its offset record points
// into when it has one, else the one its pose pointers point into.
void freeOwnPose(rbxGeom* geom) {
  std::free(geom->ownPose);
  geom->ownPose = nullptr;
}

// Ends because each detach unlinks the current head; every geom leaves with its own copy of the
// body's pose.
void hookDetachAll(rbxBody* body) {
  while (body->geoms) rbGeomSetBody(body->geoms, nullptr);
}

void hookBodyMoved(rbxBody* body) {
  for (rbxGeom* g = body->geoms; g; g = g->bodyNext) {
    // A geom without an offset reads the body's pose directly and needs only the mark. An offset
    // geom holds a derived pose that must be recomputed first, and its previous position is set to
    // the new one so that the change does not look like travel.
    if (g->offset) {
      rbGeomComputePosr(g);
      copy3(g->offset->prevPos, g->offset->finalPos);
    }
    rbGeomMoved(g);
  }
}

}  // namespace

void rbSetGeomSpaceHooks(const SGeomSpaceHooks& hooks) { gSpaceHooks = hooks; }

void rbSetGeomLeafCacheRelease(void (*release)(int32_t slot)) {
  gLeafCacheRelease = release ? release : noLeafCache;
}

void rbMultiply0_333(float* A, const float* B, const float* C) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      A[4 * i + j] = B[4 * i] * C[j] + B[4 * i + 1] * C[4 + j] + B[4 * i + 2] * C[8 + j];
    A[4 * i + 3] = 0.0f;
  }
}

void rbGeomLibraryInit() {
  static bool done = false;
  if (done) return;
  // Set before the two installs, so a nested call returns at once.
  done = true;
  rbFillColliderTable();
  rbSetBodyGeomHooks({hookDetachAll, hookBodyMoved});
}

rbxGeom::rbxGeom(rbxGeom* space, bool placeable) {
  // 0x2F is dirty 1 + bounds invalid 2 + owns pose 4 + enabled 8 + moved 32; 0x2B is the same
  // without owns pose. A new geom therefore computes its bounds on first use.
  flags = placeable ? 0x2Fu : 0x2Bu;
  // The zero-filled block puts the geom at the origin. A non-placeable geom keeps null R and pos,
  // which the setters test for.
  if (placeable) {
    ownPose = static_cast<rbxGeomPose*>(std::calloc(1, sizeof(rbxGeomPose)));
    if (!ownPose) FATAL_ERROR("Out of memory");
    rbRSetIdentity(ownPose->R);
    R = ownPose->R;
    pos = ownPose->pos;
  }
  rbGeomLibraryInit();
  // The derived part is not built yet: geomClass is still -1 and computeAABB is still pure
  // virtual, so the add hook may link the geom but must not ask for its class or bounds.
  if (space) spaceHooks("construct").add(space, this);
}

rbxGeom::~rbxGeom() {
  if (parentSpace) spaceHooks("destroy").remove(parentSpace, this);
  // Must come before unlinkFromBody, which clears the body this test reads.
  if ((flags & kGeomFlagOwnsPose) && !body) freeOwnPose(this);
  std::free(offset);
  offset = nullptr;
  unlinkFromBody(this);
  // An entry left in the cache would keep answering for a geom that no
  // longer exists.
  if (leafCacheSlot != -1) gLeafCacheRelease(leafCacheSlot);
  leafCacheSlot = -1;
  // A geom attached to a body never owned a block at this point; one that
  // was never placeable has none either.
  std::free(ownPose);
  ownPose = nullptr;
}

bool rbxGeom::AABBTest(rbxGeom*, const float*) { return true; }

void rbGeomDestroy(rbxGeom* geom) {
  if (!geom) return;
  rbGuardGeomChange(geom, __func__);
  delete geom;
}

void rbGeomComputePosr(rbxGeom* geom) {
  rbxGeomOffset* o = geom->offset;
  // Saves the old world position before it is overwritten, except while the body's preStepState is
  // nonzero, when prevPos keeps what it holds.
  if (!geom->body || geom->body->preStepState == 0) copy3(o->prevPos, o->finalPos);
  float p[3];
  // Example: with the body at (10, 0, 0) turned 90 degrees about z, an offset of (1, 0, 0) turns
  // into (0, 1, 0) and the geom lands at (10, 1, 0).
  rbMultiply0_331(p, o->bodyR, o->offsetPos);
  o->finalPos[0] = p[0] + o->bodyPos[0];
  o->finalPos[1] = p[1] + o->bodyPos[1];
  o->finalPos[2] = p[2] + o->bodyPos[2];
  rbMultiply0_333(o->finalR, o->bodyR, o->offsetR);
}

void rbGeomSetBody(rbxGeom* geom, rbxBody* body) {
  rbGuardGeomChange(geom, __func__);
  if (body) {
    // Pointers into the freed block dangle until the branches below repoint them at the body, so
    // nothing may read the pose in between.
    if (!geom->body) freeOwnPose(geom);
    // Attaching to the same body again skips the relinking, which would otherwise disturb the
    // list, but still refreshes the pose pointers.
    if (body != geom->body) {
      unlinkFromBody(geom);
      geom->body = body;
      geom->bodyNext = body->geoms;
      body->geoms = geom;
      // Covers a callback set before the attachment; rbGeomSetContactCallback covers the opposite
      // order.
      if (geom->contactCallback) body->flags |= kBodyFlagHasContactCallback;
    }
    if (!geom->offset) {
      geom->R = body->R;
      geom->pos = body->pos;
      geom->prevPos = body->preStepPos;
    } else {
      geom->offset->bodyR = body->R;
      geom->offset->bodyPos = body->pos;
      rbGeomComputePosr(geom);
      copy3(geom->offset->prevPos, geom->offset->finalPos);
    }
    rbGeomMoved(geom);
    return;
  }
  if (!geom->body) return;
  rbxBody* old = geom->body;
  geom->ownPose = static_cast<rbxGeomPose*>(std::calloc(1, sizeof(rbxGeomPose)));
  if (!geom->ownPose) FATAL_ERROR("GeomSetBody - Out of memory");
  std::memcpy(geom->ownPose->R, old->R, sizeof(geom->ownPose->R));
  std::memcpy(geom->ownPose->pos, old->pos, sizeof(geom->ownPose->pos));
  // The fresh block is the geom's own from now on, whether or not it was
  // created placeable, so that destruction frees it.
  geom->flags |= kGeomFlagOwnsPose;
  if (geom->offset) {
    geom->offset->bodyR = geom->ownPose->R;
    geom->offset->bodyPos = geom->ownPose->pos;
    unlinkFromBody(geom);
    rbGeomComputePosr(geom);
    copy3(geom->offset->prevPos, geom->offset->finalPos);
  } else {
    geom->R = geom->ownPose->R;
    geom->pos = geom->ownPose->pos;
    // It pointed at the body's preStepPos, which this geom must no longer follow.
    geom->prevPos = nullptr;
    unlinkFromBody(geom);
  }
}

rbxBody* rbGeomGetBody(const rbxGeom* geom) { return geom->body; }
rbxGeom* rbGeomGetBodyNext(const rbxGeom* geom) { return geom->bodyNext; }

void rbGeomSetPosition(rbxGeom* geom, float x, float y, float z) {
  rbGuardGeomChange(geom, __func__);
  if (geom->body) {
    rbBodySetPosition(geom->body, x, y, z);
  } else if (geom->offset) {
    // The coordinates go to the own block, not to the final position: with an unturned block and
    // an offset of (0, 2, 0), setting (5, 0, 0) puts the geom at (5, 2, 0).
    geom->offset->bodyPos[0] = x;
    geom->offset->bodyPos[1] = y;
    geom->offset->bodyPos[2] = z;
    rbGeomComputePosr(geom);
    copy3(geom->offset->prevPos, geom->offset->finalPos);
    rbGeomMoved(geom);
  } else if (geom->pos) {
    geom->pos[0] = x;
    geom->pos[1] = y;
    geom->pos[2] = z;
    rbGeomMoved(geom);
  }
}

void rbGeomSetRotation(rbxGeom* geom, const float* R) {
  rbGuardGeomChange(geom, __func__);
  if (geom->body) {
    rbBodySetRotation(geom->body, R);
  } else if (geom->offset) {
    std::memcpy(geom->offset->bodyR, R, 12 * sizeof(float));
    rbGeomComputePosr(geom);
    copy3(geom->offset->prevPos, geom->offset->finalPos);
    rbGeomMoved(geom);
  } else if (geom->R) {
    // Copies all twelve floats, the fourth of each row included; the source must not overlap the
    // geom's own rotation.
    std::memcpy(geom->R, R, 12 * sizeof(float));
    rbGeomMoved(geom);
  }
}

const float* rbGeomGetPosition(const rbxGeom* geom) { return geom->pos; }
const float* rbGeomGetRotation(const rbxGeom* geom) { return geom->R; }

rbxGeomOffset* rbGeomCreateOffset() {
  auto* o = static_cast<rbxGeomOffset*>(std::calloc(1, sizeof(rbxGeomOffset)));
  if (!o) FATAL_ERROR("CreateGeomTransform - Out of memory");
  return o;
}

void rbGeomSetOffset(rbxGeom* geom, rbxGeomOffset* offset) {
  rbGuardGeomChange(geom, __func__);
  // A non-placeable geom has no pose to place relative to.
  if (!geom->R || !geom->pos) FATAL_ERROR("rbGeomSetOffset - geom class %d is not placeable",
                                          geom->geomClass);
  // The new record must not be the one already installed, since that one is freed here.
  std::free(geom->offset);
  // Taken from the body or the own block, not from geom->R, which may point into the record just
  // freed.
  offset->bodyR = geom->body ? geom->body->R : geom->ownPose->R;
  offset->bodyPos = geom->body ? geom->body->pos : geom->ownPose->pos;
  geom->offset = offset;
  geom->R = offset->finalR;
  geom->pos = offset->finalPos;
  geom->prevPos = offset->prevPos;
  rbGeomComputePosr(geom);
  copy3(offset->prevPos, offset->finalPos);
  rbGeomMoved(geom);
}

void rbCreateGeomTransform(rbxGeom* geom, const float* offsetPos, const float* offsetR) {
  rbxGeomOffset* o = rbGeomCreateOffset();
  if (!o) FATAL_ERROR("Out of memory rbCreateGeomTransform");
  if (offsetPos) copy3(o->offsetPos, offsetPos);
  if (offsetR) {
    std::memcpy(o->offsetR, offsetR, sizeof(o->offsetR));
  } else {
    // The diagonal of a 3x4 matrix with rows of four; the zero-filled record supplies the other
    // entries.
    o->offsetR[0] = o->offsetR[5] = o->offsetR[10] = 1.0f;
  }
  rbGeomSetOffset(geom, o);
}

bool rbGeomIsOffset(const rbxGeom* geom) { return geom->offset != nullptr; }

const float* rbGeomGetOffsetPosition(const rbxGeom* geom) { return geom->offset->offsetPos; }

void rbGeomSetOffsetPosition(rbxGeom* geom, float x, float y, float z) {
  rbGuardGeomChange(geom, __func__);
  geom->offset->offsetPos[0] = x;
  geom->offset->offsetPos[1] = y;
  geom->offset->offsetPos[2] = z;
  rbGeomComputePosr(geom);
  copy3(geom->offset->prevPos, geom->offset->finalPos);
  rbGeomMoved(geom);
}

void rbGeomGetAABB(rbxGeom* geom, float* aabb) {
  // The bounds stay cached until rbGeomMoved sets the flag again, so this call may write to the
  // geom.
  if (geom->flags & kGeomFlagAabbInvalid) {
    geom->computeAABB();
    geom->flags &= ~kGeomFlagAabbInvalid;
  }
  std::memcpy(aabb, geom->aabb, sizeof(geom->aabb));
}

int32_t rbGeomGetClass(const rbxGeom* geom) { return geom->geomClass; }
void rbGeomSetCategoryBits(rbxGeom* geom, uint32_t bits) {
  rbGuardGeomChange(geom, __func__);
  geom->categoryBits = bits;
}
void rbGeomSetCollideBits(rbxGeom* geom, uint32_t bits) {
  rbGuardGeomChange(geom, __func__);
  geom->collideBits = bits;
}
uint32_t rbGeomGetCollideBits(const rbxGeom* geom) { return geom->collideBits; }

void rbGeomEnable(rbxGeom* geom) {
  rbGuardGeomChange(geom, __func__);
  if (geom->flags & kGeomFlagEnabled) return;
  rbGeomMoved(geom);
  geom->flags |= kGeomFlagEnabled;
}

void rbGeomDisable(rbxGeom* geom) {
  rbGuardGeomChange(geom, __func__);
  if (!(geom->flags & kGeomFlagEnabled)) return;
  // Runs before the flag changes, so a dirty hook called from here still sees the geom enabled.
  rbGeomMoved(geom);
  geom->flags &= ~kGeomFlagEnabled;
}

// Gives the flag bit itself, 8 or 0, so compare it with zero and not with 1.
uint32_t rbGeomIsEnabled(const rbxGeom* geom) { return geom->flags & kGeomFlagEnabled; }
void rbGeomSetMaterial(rbxGeom* geom, int32_t code) {
  rbGuardGeomChange(geom, __func__);
  geom->material = code;
}
int32_t rbGeomGetMaterial(const rbxGeom* geom) { return geom->material; }
void rbGeomSetUserFlags(rbxGeom* geom, uint32_t value) {
  rbGuardGeomChange(geom, __func__);
  geom->userFlags = value;
}
uint32_t rbGeomGetUserFlags(const rbxGeom* geom) { return geom->userFlags; }
void rbGeomSetActor(rbxGeom* geom, CActor* actor) {
  rbGuardGeomChange(geom, __func__);
  geom->actor = actor;
}
CActor* rbGeomGetActor(const rbxGeom* geom) { return geom->actor; }
void rbGeomSetCallbackData(rbxGeom* geom, void* data) {
  rbGuardGeomChange(geom, __func__);
  geom->callbackData = data;
}

void rbGeomSetContactCallback(rbxGeom* geom, rbGeomContactCallback callback) {
  rbGuardGeomChange(geom, __func__);
  geom->contactCallback = callback;
  // Clearing the callback leaves the body's flag alone; another geom on the body may still have
  // one.
  if (callback && geom->body) geom->body->flags |= kBodyFlagHasContactCallback;
}

void rbGeomSetContactSpeed(rbxGeom* geom, float speed) {
  rbGuardGeomChange(geom, __func__);
  geom->contactSpeed = speed;
}
void rbGeomSetFilterCallback(rbxGeom* geom, rbGeomFilterCallback callback) {
  rbGuardGeomChange(geom, __func__);
  geom->filterCallback = callback;
}

void rbGeomMoved(rbxGeom* geom) {
  rbGuardGeomChange(geom, __func__);
  constexpr uint32_t kMark = kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved;
  // Climbs while the geom is clean and has a parent, telling each parent once. It stops at a geom
  // that is already dirty or at the outermost one. The mark is set before the hook runs.
  while (geom->parentSpace && !(geom->flags & kGeomFlagDirty)) {
    geom->flags |= kMark;
    spaceHooks("moved").dirty(geom->parentSpace, geom);
    geom = geom->parentSpace;
  }
  // Marks the rest of the chain without hooks. A dirty geom still needs this: rbGeomGetAABB clears
  // only the bounds flag, so stopping at the dirty one would leave old bounds in use there and in
  // the spaces above it.
  for (; geom; geom = geom->parentSpace) geom->flags |= kMark;
}

int32_t rbGeomGetMemorySize(const rbxGeom* geom) {
  int32_t size;
  switch (geom->geomClass) {
    case kGeomClassSphere: size = 128; break;
    case kGeomClassBox: size = 144; break;
    case kGeomClassCapsule: size = 132; break;
    case kGeomClassPlane: size = 140; break;
    default: size = 124; break;
  }
  // Adds the pose block: a sphere counts 128 + 64 = 192 bytes on its own and 128 on a body. An
  // offset record is not counted.
  if ((geom->flags & kGeomFlagOwnsPose) && !geom->body) size += 64;
  return size;
}
