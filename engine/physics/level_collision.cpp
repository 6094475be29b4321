/*
 * Finds the contacts of moved geoms with the world set, some at once through the collide callback
 * and the rest through pairs of jobs. sweepLevelPass lets collideMultiGeomBodies go first, then
 * walks the moved geoms and packs their level leaves into a heap batch. queueLevelBatch gives a
 * full or final batch to a query job, which fills in the contacts, and to a contact job, which
 * reports them and frees the batch. kGeomFlagLevelCollided ties the two passes together: the first
 * sets it, and the walk clears it and skips that geom.
 */
#include "physics/level_collision.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/core/fatal_error.h"
#include "base/jobs/job_queue.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"
#include "dynamics/space.h"
#include "dynamics/world.h"
#include "physics/contacts.h"
#include "physics/physics_manager.h"
#include "physics/sweep_space.h"
#include "physics/world_set.h"
#include "world/bounding_volume_tree.h"

namespace {

// One allocation per batch, freed by its contact job.
struct SLevelBatch {
  rbxGeom* geoms[kLevelBatchGeoms];
  // One past the last leaf of each geom. Geom i starts where geom i - 1 ends, and geom 0 at
  // leaves: with 5 and then 3 leaves, the ends are leaves + 5 and leaves + 8.
  const SBvtNode** leafEnds[kLevelBatchGeoms];
  const SBvtNode* leaves[kLevelBatchLeafEntries];
  uint32_t counts[kLevelBatchGeoms];
  SLevelContact contacts[kLevelBatchGeoms][kWorldSetMaxContacts];
};

// Relaxed order is enough because the number is only a count and no other data is published
// through it.
std::atomic<int32_t> gBatchesQueued{0};

// The memory is not initialised, so only entries below the geom count passed to the jobs may be
// read, and counts and contacts only once the query job has written them.
SLevelBatch* allocLevelBatch() {
  auto* batch = static_cast<SLevelBatch*>(std::malloc(sizeof(SLevelBatch)));
  if (!batch)
    FATAL_ERROR("CSweepObjects::collide setMem - Out of memory %d bytes", static_cast<int32_t>(sizeof(SLevelBatch)));
  return batch;
}

void levelQueryJob(SJob* job) {
  const auto n = static_cast<int32_t>(job->data[0]);
  auto* batch = reinterpret_cast<SLevelBatch*>(job->data[1]);
  for (int32_t i = 0; i < n; ++i) {
    const SBvtNode* const* start = i == 0 ? batch->leaves : batch->leafEnds[i - 1];
    batch->counts[i] =
        static_cast<uint32_t>(collideGeomWithLevelLeaves(batch->geoms[i], start, batch->leafEnds[i], batch->contacts[i]));
  }
}

void levelContactJob(SJob* job) {
  const auto n = static_cast<int32_t>(job->data[0]);
  auto* batch = reinterpret_cast<SLevelBatch*>(job->data[1]);
  rbxGeom* worldSet = CPhysics::instance().worldSet;
  for (int32_t i = 0; i < n; ++i) {
    const auto count = static_cast<int32_t>(batch->counts[i]);
    if (count <= 0) continue;
    rbGeomContact slots[kWorldSetMaxContacts];
    // Any contact field that is not copied below reaches the callback as zero instead of stack
    // contents.
    std::memset(slots, 0, sizeof slots);
    for (int32_t c = 0; c < count; ++c) {
      const SLevelContact& in = batch->contacts[i][c];
      std::memcpy(slots[c].pos, in.point, sizeof in.point);
      std::memcpy(slots[c].normal, in.normal, sizeof in.normal);
      slots[c].depth = in.depth;
      slots[c].material = in.material;
      slots[c].breaker = in.breaker;
      slots[c].levelIndex2 = in.levelIndex2;
    }
    CPhysics::nearCallback(sweepCollideContext().data, batch->geoms[i], worldSet, slots, count);
  }
  // Each queued batch has exactly one contact job, and this is the last use of the batch.
  std::free(batch);
}

// Takes over ownership of the batch: the caller must drop its pointer, since the contact job frees
// it. The chain link and the dependency are made before either endAddJob, so the contact job
// cannot run ahead of the query that fills its counts.
void queueLevelBatch(int32_t n, SLevelBatch* batch) {
  int32_t contactId, queryId;
  SJob* contact = CJobQueue::beginAddJob(contactId);
  SJob* query = CJobQueue::beginAddJob(queryId);
  query->kind = contact->kind = kJobKindFunction;
  query->function = levelQueryJob;
  contact->function = levelContactJob;
  query->data[0] = contact->data[0] = static_cast<uintptr_t>(n);
  query->data[1] = contact->data[1] = reinterpret_cast<uintptr_t>(batch);
  sweepChainContactJob(contactId);
  CJobQueue::addJobDependency(queryId, contactId);
  gBatchesQueued.fetch_add(1, std::memory_order_relaxed);
  CJobQueue::endAddJob(queryId);
  CJobQueue::endAddJob(contactId);
}

void refreshBounds(rbxGeom* g) {
  if (g->flags & kGeomFlagAabbInvalid) {
    g->computeAABB();
    g->flags &= ~kGeomFlagAabbInvalid;
  }
}

// A resting body (not settling, not moved, world-set contacts kept) gets its
// contacts from the last step instead of a level test.
bool bodyRests(const rbxBody* b) {
  // The position comparison is exact, so even the smallest shift counts as movement, and the
  // contact lookup runs only for bodies that pass the cheaper tests.
  return !(b->flags & kBodyFlagSettling) && b->pos[0] == b->preStepPos[0] && b->pos[1] == b->preStepPos[1] &&
         b->pos[2] == b->preStepPos[2] && hasRestingContacts(b);
}

bool meetsLevel(const rbxGeom* g, const rbxGeom* worldSet) {
  return (g->flags & kGeomFlagEnabled) && (g->collideBits & worldSet->categoryBits);
}

}  // namespace

int32_t levelBatchesQueued() { return gBatchesQueued.load(std::memory_order_relaxed); }

float geomBoundingRadius(const rbxGeom* geom) {
  switch (geom->geomClass) {
    case kGeomClassSphere:
      return static_cast<const rbxSphere*>(geom)->radius;
    case kGeomClassBox: {
      const float* s = static_cast<const rbxBox*>(geom)->side;
      // Sides of 2, 6 and 1 give 0.5.
      return 0.5f * std::fmin(s[0], std::fmin(s[1], s[2]));
    }
    case kGeomClassCapsule:
      return static_cast<const rbxCapsule*>(geom)->radius;
    case kGeomClassCylinder: {
      const auto* c = static_cast<const rbxCylinder*>(geom);
      return std::fmin(c->radius, c->length);
    }
    case kGeomClassConvex:
      return static_cast<const rbxConvex*>(geom)->innerRadius;
    default:
      return -1.0f;
  }
}

int32_t collideGeomWithLevelLeaves(rbxGeom* geom, const SBvtNode* const* start, const SBvtNode* const* end,
                                   SLevelContact* contacts) {
  CCollisionInfo query;
  query.current.clearIdentity();
  query.setFromGeom(geom);
  SCollisionResult results[kWorldSetMaxContacts];
  // The query keeps at most kWorldSetMaxContacts hits, so the caller's contacts array needs room
  // for that many.
  query.setResultBuffer(results, 0, kWorldSetMaxContacts);
  query.collisionClass = levelCollisionClass(geom);
  // Only a mask of exactly 1 switches this on; a mask of 3, which also contains that bit, does
  // not.
  if (geom->collideBits == 1) query.acceptBreakers = true;
  setLevelPartMask(geom);
  CBoundingVolumeTree::collideLeafList(query, start, static_cast<int32_t>(end - start));
  const int32_t n = query.resultCount;
  // Must come before the copy, because the triangle it takes the normals from is not carried over
  // into SLevelContact.
  correctOpposedNormals(query.results, n);
  for (int32_t i = 0; i < n; ++i) {
    const SCollisionResult& r = query.results[i];
    SLevelContact& c = contacts[i];
    c.depth = r.depth;
    c.normal[0] = r.normal.x, c.normal[1] = r.normal.y, c.normal[2] = r.normal.z;
    c.point[0] = r.point.x, c.point[1] = r.point.y, c.point[2] = r.point.z;
    c.material = static_cast<uint32_t>(r.material);
    c.breaker = static_cast<uint32_t>(r.breaker);
    c.levelIndex2 = static_cast<uint32_t>(r.levelIndex2);
  }
  query.setType(kQueryNone);
  return n;
}

// Looks for pairs of hits whose normals point against each other and gives both the normal of
// their own triangle. With fewer than two hits there is nothing to compare.
void correctOpposedNormals(SCollisionResult* hits, int32_t n) {
  int32_t i = 0;
  while (i < n - 1) {
    SCollisionResult& h = hits[i];
    // Ends the whole correction, not just this hit, so later hits are not used as a reference
    // either.
    if (!h.triangleSource) return;
    bool opposed = false;
    for (int32_t k = i + 1; k < n; ++k) {
      // For unit normals this means opposite to within about 0.001 radian. h.normal stays
      // unchanged during the loop, so every later hit is compared with the original value.
      if (hits[k].normal.dot(h.normal) < -0.9999995f) {
        hits[k].normal = hits[k].triangle.normal();
        opposed = true;
      }
    }
    if (!opposed) {
      ++i;
      continue;
    }
    int32_t k = i + 1;
    auto sameTriangle = [&h](const SCollisionResult& o) {
      return o.triangleSource == h.triangleSource && o.triangle.vertex0 == h.triangle.vertex0 &&
             o.triangle.vertex1 == h.triangle.vertex1 && o.triangle.vertex2 == h.triangle.vertex2;
    };
    // Hits directly after h on the same triangle also take its normal and are then skipped. If
    // hits 0 to 2 share a triangle and 2 opposes 0, all three change and i becomes 3.
    while (k < n && sameTriangle(hits[k])) {
      hits[k].normal = hits[k].triangle.normal();
      ++k;
    }
    h.normal = h.triangle.normal();
    i = k;
  }
}

void collideMultiGeomBodies(SSweepCollideContext& context) {
  CPhysics& physics = CPhysics::instance();
  rbxGeom* worldSet = physics.worldSet;
  if (!worldSet || !physics.world) return;
  for (rbxBody* b = physics.world->firstBody; b; b = b->next) {
    if ((b->flags & kBodyFlagDisabled) || !b->geoms || !b->geoms->bodyNext) continue;
    // The moved flag of the first geom stands for the whole body. It is left set here because the
    // walk in sweepLevelPass still needs it.
    if (!(b->geoms->flags & kGeomFlagMoved)) continue;
    if (bodyRests(b)) continue;
    const CVector v(b->lvel[0], b->lvel[1], b->lvel[2]);
    constexpr int32_t kMaxCandidates = 64;
    rbxGeom* candidates[kMaxCandidates];
    float keys[kMaxCandidates];
    int32_t eligible = 0, count = 0;
    for (rbxGeom* g = b->geoms; g; g = g->bodyNext) {
      if (!meetsLevel(g, worldSet)) continue;
      ++eligible;
      if (!rbGeomNeedsNoSweptTest(g, geomBoundingRadius(g)) && count < kMaxCandidates) {
        candidates[count] = g;
        keys[count++] = CVector(g->pos[0], g->pos[1], g->pos[2]).dot(v);
      }
    }
    // Order matters only between several geoms, so a body with a single eligible one is left to
    // the walk. The eligible count includes geoms that need no swept test.
    if (eligible < 2 || count == 0) continue;
    for (int32_t round = 0; round < count; ++round) {
      int32_t best = 0;
      for (int32_t k = 1; k < count; ++k)
        if (keys[k] > keys[best]) best = k;
      // Takes the chosen geom out of the later rounds. Keys 3, 8 and 5 give the order 1, 2, 0; on
      // equal keys the lower index wins.
      keys[best] = -std::numeric_limits<float>::infinity();
      rbxGeom* g = candidates[best];
      g->flags |= kGeomFlagLevelCollided;
      refreshBounds(g);
      context.callback(context.data, g, worldSet);
    }
  }
}

void sweepLevelPass(SSweepCollideContext& context) {
  CPhysics& physics = CPhysics::instance();
  rbxGeom* worldSet = physics.worldSet;
  if (!worldSet) return;
  collideMultiGeomBodies(context);
  auto* space = static_cast<rbxSpace*>(physics.sweepSpace);
  SLevelBatch* batch = nullptr;
  int32_t batchCount = 0;
  const SBvtNode** write = nullptr;
  // Stops at the first geom without the moved flag, so it relies on moved geoms standing together
  // at the head of the list.
  for (rbxGeom* g = space->first; g && (g->flags & kGeomFlagMoved); g = g->next) {
    refreshBounds(g);
    // Cleared before any of the skips below, so each geom visited leaves the walk unmarked.
    g->flags &= ~kGeomFlagMoved;
    if (g->flags & kGeomFlagLevelCollided) {
      g->flags &= ~kGeomFlagLevelCollided;
      continue;
    }
    rbxBody* b = g->body;
    if (!meetsLevel(g, worldSet) || !b || (b->flags & kBodyFlagDisabled) || bodyRests(b)) continue;
    if (!batch) {
      batch = allocLevelBatch();
      batchCount = 0;
      write = batch->leaves;
    }
    // The result is the new end of the leaf area. Null sends the geom to the callback right here,
    // and an unchanged pointer means no leaves were found; neither uses a batch slot.
    const SBvtNode** r = collectLevelLeaves(g, write);
    if (!r) {
      context.callback(context.data, g, worldSet);
      continue;
    }
    if (r == write) continue;
    batch->geoms[batchCount] = g;
    batch->leafEnds[batchCount++] = r;
    write = r;
    // Queues early enough that the next geom always finds a free slot and kLevelLeavesPerGeom free
    // entries.
    if (batchCount == kLevelBatchGeoms || (batch->leaves + kLevelBatchLeafEntries) - r < kLevelLeavesPerGeom) {
      queueLevelBatch(batchCount, batch);
      batch = nullptr;
    }
  }
  if (batch) {
    if (batchCount > 0) {
      queueLevelBatch(batchCount, batch);
    } else {
      // The batch was allocated but no geom went into it, so no contact job exists to free it.
      std::free(batch);
    }
  }
}
