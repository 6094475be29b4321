/*
 * Brings the object set up to date with a space's dirty geoms and turns the set's overlapping
 * pairs into a chain of narrow-phase jobs. collide sorts the dirty geoms into lists, runs the
 * hooks while the anchor job is open, applies the lists to the set, then walks the pair elements
 * and batches them. Pair jobs may run side by side, while contact jobs are linked one behind
 * another through gContext.lastContactJob, with the solve job last. Jobs point into the set's pair
 * buffer and read gContext.data, so a new collide must not start before the previous solve job has
 * run.
 */
#include "physics/sweep_space.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/jobs/job_queue.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_objects.h"

namespace {

SSweepPhysicsHooks gHooks = {};
SSweepCollideContext gContext = {};

constexpr int32_t kListBytes = static_cast<int32_t>(kSweepSlots * sizeof(rbxGeom*));
// Pair counts of a batch precede its contacts in the pair job's buffer.
constexpr int32_t kCountBytes = kSweepBatchPairs * static_cast<int32_t>(sizeof(uint32_t));

// Asked once to size a batch and again in the pair job to cap rbCollide. Both calls must see the
// geoms in the same order and get the same answer, or the contacts could outgrow the buffer.
int32_t pairRoom(const rbxGeom* g1, const rbxGeom* g2) {
  return rbCollideGetContactBudget(g1->geomClass, g2->geomClass);
}

void refreshBounds(rbxGeom* g) {
  if (g->flags & kGeomFlagAabbInvalid) {
    g->computeAABB();
    g->flags &= ~kGeomFlagAabbInvalid;
  }
}

void emptyJob(SJob*) {}

// The buffer holds kSweepBatchPairs counts, even for a short batch, then the contacts packed
// without gaps. With 4-byte counts, a budget of 10 takes 60 * 4 + 10 * 28 = 520 bytes. Counts of
// 2, 0 and 3 put the third pair's contacts at index 2. Ownership passes to the contact job, whose
// data[3] receives the address.
void pairCollideJobCallback(SJob* job) {
  const auto n = static_cast<int32_t>(job->data[0]);
  const auto budget = static_cast<int32_t>(job->data[1]);
  const auto* pairs = reinterpret_cast<const SSweepPair*>(job->data[2]);
  auto* bufferWord = reinterpret_cast<uintptr_t*>(job->data[3]);
  const int32_t bytes = kCountBytes + budget * static_cast<int32_t>(sizeof(SPairContact));
  auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
  if (!buffer) FATAL_ERROR("pairCollideJobCallback - Out of memory %d bytes", bytes);
  *bufferWord = reinterpret_cast<uintptr_t>(buffer);
  auto* counts = reinterpret_cast<uint32_t*>(buffer);
  auto* out = reinterpret_cast<SPairContact*>(buffer + kCountBytes);
  rbGeomContact contacts[kSweepContactSlots];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t room = pairRoom(pairs[i].g1, pairs[i].g2);
    const int32_t count =
        room > 0 ? rbCollide(pairs[i].g1, pairs[i].g2, room, contacts, sizeof(rbGeomContact)) : 0;
    counts[i] = static_cast<uint32_t>(count);
    for (int32_t c = 0; c < count; ++c, ++out) {
      std::memcpy(out->point, contacts[c].pos, sizeof out->point);
      std::memcpy(out->normal, contacts[c].normal, sizeof out->normal);
      out->depth = contacts[c].depth;
    }
  }
}

// Reads the pairs in the order the pair job wrote them, since only the running position of in
// tells where a pair's contacts begin, and frees the buffer at the end.
void pairContactJob(SJob* job) {
  const auto n = static_cast<int32_t>(job->data[0]);
  const auto* pairs = reinterpret_cast<const SSweepPair*>(job->data[2]);
  auto* buffer = reinterpret_cast<char*>(job->data[3]);
  const auto* counts = reinterpret_cast<const uint32_t*>(buffer);
  const auto* in = reinterpret_cast<const SPairContact*>(buffer + kCountBytes);
  for (int32_t i = 0; i < n; ++i) {
    const auto count = static_cast<int32_t>(counts[i]);
    // Such a pair wrote no contacts, so in stays where it is for the next pair.
    if (count <= 0) continue;
    rbGeomContact slots[kSweepContactSlots];
    // Also clears the contact fields that SPairContact does not carry.
    std::memset(slots, 0, sizeof slots);
    for (int32_t c = 0; c < count; ++c, ++in) {
      std::memcpy(slots[c].pos, in->point, sizeof in->point);
      std::memcpy(slots[c].normal, in->normal, sizeof in->normal);
      slots[c].depth = in->depth;
    }
    if (gHooks.nearCallback) gHooks.nearCallback(gContext.data, pairs[i].g1, pairs[i].g2, slots, count);
  }
  std::free(buffer);
}

void sweepSolveJob(SJob* job) {
  // Lowered before the solver starts, so remove is already allowed again while startSolving runs.
  reinterpret_cast<rbxSweepSpace*>(job->data[1])->lockCount--;
  if (gHooks.startSolving) gHooks.startSolving(job->data[0]);
}

// first must stay valid until both jobs have run. Neither job is ended before its dependencies are
// in place, so the contact job cannot start before the pair job has stored the buffer address in
// it.
void queuePairBatch(int32_t n, int32_t budget, SSweepPair* first) {
  int32_t pairId, contactId;
  SJob* pair = CJobQueue::beginAddJob(pairId);
  SJob* contact = CJobQueue::beginAddJob(contactId);
  pair->kind = contact->kind = kJobKindFunction;
  pair->function = pairCollideJobCallback;
  contact->function = pairContactJob;
  pair->data[0] = contact->data[0] = static_cast<uintptr_t>(n);
  pair->data[1] = contact->data[1] = static_cast<uintptr_t>(budget);
  pair->data[2] = contact->data[2] = reinterpret_cast<uintptr_t>(first);
  pair->data[3] = reinterpret_cast<uintptr_t>(&contact->data[3]);
  // With no earlier contact job there is nothing to wait for: collide ends the anchor before it
  // queues these batches.
  if (gContext.lastContactJob) CJobQueue::addJobDependency(gContext.lastContactJob, contactId);
  CJobQueue::addJobDependency(pairId, contactId);
  gContext.lastContactJob = contactId;
  ++gContext.batchesQueued;
  CJobQueue::endAddJob(pairId);
  CJobQueue::endAddJob(contactId);
}

// The geom in the lower slot goes first, whatever the argument order. The hook may then swap the
// two, so the budget and the stored pair both use the order it leaves.
void addSweepPair(int32_t a, int32_t b) {
  CSweepObjects& set = *g_sweepObjects;
  rbxGeom* g1 = set.slots[a < b ? a : b].geom;
  rbxGeom* g2 = set.slots[a < b ? b : a].geom;
  if (gHooks.testGeomPair && !gHooks.testGeomPair(&g1, &g2)) return;
  // Once the buffer is full, further pairs of this collide are dropped.
  if (gContext.pairCount >= kSweepPairBufferSize) return;
  const int32_t room = pairRoom(g1, g2);
  // Both jobs keep a pair's contacts in a local array of kSweepContactSlots entries, so a larger
  // budget would overrun it.
  if (room > kSweepContactSlots)
    FATAL_ERROR("addSweepPair - classes %d and %d need room for %d contacts, more than %d",
                g1->geomClass, g2->geomClass, room, kSweepContactSlots);
  set.pairBuffer[gContext.pairCount++] = {g1, g2};
  gContext.batchBudget += room;
  // A batch is the tail of the pair buffer: when pairCount reaches 120, the second batch starts at
  // entry 60.
  if (++gContext.batchCount == kSweepBatchPairs) {
    queuePairBatch(kSweepBatchPairs, gContext.batchBudget,
                   &set.pairBuffer[gContext.pairCount - kSweepBatchPairs]);
    gContext.batchCount = 0;
    gContext.batchBudget = 0;
  }
}

// The solve job is opened first but ended last, once it depends on the final contact job. With no
// contact job at all it runs unconditionally, so the lock count still comes down.
void queueSweepPairJobs(rbxSweepSpace* space) {
  int32_t solveId;
  SJob* solve = CJobQueue::beginAddJob(solveId);
  solve->kind = kJobKindFunction;
  solve->function = sweepSolveJob;
  solve->data[0] = gContext.data[3];
  solve->data[1] = reinterpret_cast<uintptr_t>(space);
  gContext.solveJob = solveId;

  CSweepObjects& set = *g_sweepObjects;
  for (uint32_t s = 0; s < set.pairHeadCount; ++s) {
    if (set.slots[s].inUse != 1) continue;
    // Each element is in the lists of both its slots, but is taken only from the higher one. Pair
    // (3, 7) is queued at s = 7; in slot 3's list its high is 7, which ends the walk there. This
    // relies on allocPairElem putting the elements with high == s first.
    for (uint16_t e = set.pairHead[s]; e && set.pairElems[e].high == s; e = set.pairElems[e].nextHigh) {
      const int32_t low = set.pairElems[e].low;
      if (set.slots[low].inUse == 1) addSweepPair(static_cast<int32_t>(s), low);
    }
  }
  // The remainder: 130 pairs leave 10, starting at entry 120.
  if (gContext.batchCount > 0) {
    queuePairBatch(gContext.batchCount, gContext.batchBudget,
                   &set.pairBuffer[gContext.pairCount - gContext.batchCount]);
    gContext.batchCount = 0;
    gContext.batchBudget = 0;
  }
  if (gContext.lastContactJob) CJobQueue::addJobDependency(gContext.lastContactJob, solveId);
  CJobQueue::endAddJob(solveId);
}

}  // namespace

void rbSetSweepPhysicsHooks(const SSweepPhysicsHooks& hooks) { gHooks = hooks; }
SSweepCollideContext& sweepCollideContext() { return gContext; }

void sweepChainContactJob(int32_t contactJob) {
  CJobQueue::addJobDependency(gContext.lastContactJob ? gContext.lastContactJob : gContext.anchorJob,
                              contactJob);
  gContext.lastContactJob = contactJob;
}

// Judges the stored aabb, so callers refresh the bounds first.
bool sweepGeomRegistrable(const rbxGeom* g) {
  if (!(g->flags & kGeomFlagEnabled) || g->geomClass == kGeomClassSet || g->collideBits == 1)
    return false;
  // One NaN would break the sorted lists for every other object.
  for (float v : g->aabb)
    if (std::isnan(v)) return false;
  return true;
}

rbxSweepSpace::rbxSweepSpace(rbxGeom* parent) : rbxSpace(parent) { geomClass = kGeomClassSpace; }

rbxSweepSpace::~rbxSweepSpace() { releaseMembers(); }

rbxSweepSpace* rbCreateSweepSpace(rbxGeom* parent) { return new rbxSweepSpace(parent); }

void rbxSweepSpace::add(rbxGeom* geom) {
  rbxSpace::add(geom);
  geom->sweepSlot = -1;
}

void rbxSweepSpace::remove(rbxGeom* geom) {
  // The pair jobs of a collide read the geoms until the solve job runs.
  if (lockCount > 0)
    FATAL_ERROR("rbxSweepSpace::remove - a geom leaves while the space collides (lock count %d)",
                lockCount);
  // Deregisters before the base class unlinks the geom, so the set does not keep a slot for a geom
  // that has left the space.
  if (geom->sweepSlot != -1 && g_sweepObjects->removeObject(&geom->sweepSlot) != 1)
    FATAL_ERROR("Error removing object from sweep and prune system");
  rbxSpace::remove(geom);
}

// A registered geom that stays enabled is only marked here; its new bounds reach the set at the
// next cleanGeoms or collide. Disabling takes effect at once.
void rbxSweepSpace::dirty(rbxGeom* geom) {
  rbxSpace::dirty(geom);
  if (geom->sweepSlot != -1) {
    if (!(geom->flags & kGeomFlagEnabled)) g_sweepObjects->removeObject(&geom->sweepSlot);
    return;
  }
  if ((geom->flags & kGeomFlagEnabled) && geom->collideBits != 1) {
    refreshBounds(geom);
    if (sweepGeomRegistrable(geom)) g_sweepObjects->addObjectLocked(geom);
  }
}

void rbxSweepSpace::cleanGeoms() {
  CSweepObjects& set = *g_sweepObjects;
  ++lockCount;
  set.stamp += 2;
  CSweepHeap::lock();
  auto** list = static_cast<rbxGeom**>(CSweepHeap::alloc(kListBytes));
  int32_t n = 0;
  // The walk stops at the first clean geom, so it depends on the dirty ones being at the front of
  // the list.
  for (rbxGeom* g = first; g && (g->flags & kGeomFlagDirty); g = g->next) {
    refreshBounds(g);
    g->flags &= ~kGeomFlagDirty;
    if (sweepGeomRegistrable(g)) {
      if (g->sweepSlot == -1) {
        list[n++] = g;
      } else {
        set.updateObject(g->sweepSlot, g->aabb);
      }
    } else if (g->sweepSlot != -1) {
      set.removeObject(&g->sweepSlot);
    }
  }
  if (n > 0) set.addObject(list, n);
  CSweepHeap::free(list);
  CSweepHeap::unlock();
  --lockCount;
}

int32_t rbxSweepSpace::getSize() const { return static_cast<int32_t>(sizeof(rbxSweepSpace)); }

int32_t rbxSweepSpace::collide(void* data, rbSpaceCallback callback) {
  CSweepObjects& set = *g_sweepObjects;
  ++lockCount;  // the solve job lowers it
  // Copied because the contact jobs read these words after collide has returned.
  std::memcpy(gContext.data, data, sizeof gContext.data);
  gContext.callback = callback;
  gContext.pairCount = 0;
  gContext.batchCount = 0;
  gContext.batchBudget = 0;
  gContext.lastContactJob = 0;
  gContext.batchesQueued = 0;
  if (gHooks.clearContactCandidates) gHooks.clearContactCandidates();

  // The dirty geoms are listed, and their flags and bounds written, before
  // the level pass queues its query jobs: those read the same geoms (flags
  // and bounds) on the workers while this goes on.
  CSweepHeap::lock();
  auto** toAdd = static_cast<rbxGeom**>(CSweepHeap::alloc(kListBytes));
  auto** toMove = static_cast<rbxGeom**>(CSweepHeap::alloc(kListBytes));
  auto** toRemove = static_cast<rbxGeom**>(CSweepHeap::alloc(kListBytes));
  int32_t adds = 0, moves = 0, removes = 0;
  // A geom enters at most one of the three lists, and the set itself is left untouched until the
  // hooks have run.
  for (rbxGeom* g = first; g && (g->flags & kGeomFlagDirty); g = g->next) {
    g->flags &= ~kGeomFlagDirty;
    refreshBounds(g);
    if (sweepGeomRegistrable(g)) {
      if (g->sweepSlot == -1) {
        toAdd[adds++] = g;
      } else {
        toMove[moves++] = g;
      }
    } else if (g->sweepSlot != -1) {
      toRemove[removes++] = g;
    }
  }

  // Opened before levelPass so that sweepChainContactJob has a job to hang the first contact job
  // on; ending it lets that chain start.
  SJob* anchor = CJobQueue::beginAddJob(gContext.anchorJob);
  anchor->kind = kJobKindFunction;
  anchor->function = emptyJob;
  if (gHooks.levelPass) gHooks.levelPass(gContext);
  if (gHooks.reuseRestingContacts) gHooks.reuseRestingContacts(gContext.data);
  CJobQueue::endAddJob(gContext.anchorJob);

  for (int32_t i = 0; i < removes; ++i) set.removeObject(&toRemove[i]->sweepSlot);
  for (int32_t i = 0; i < moves; ++i) {
    // queueSweepPairJobs skips slots whose inUse is not 1, so a moved geom is set to 1 to have its
    // pairs collided.
    set.slots[toMove[i]->sweepSlot].inUse = 1;
    set.updateObject(toMove[i]->sweepSlot, toMove[i]->aabb);
  }
  CSweepHeap::free(toMove);
  CSweepHeap::free(toRemove);
  set.addObject(toAdd, adds);
  CSweepHeap::free(toAdd);
  CSweepHeap::unlock();
  set.stamp += 2;

  // Must follow the removals, moves and adds, as it reads the pair lists they leave behind.
  queueSweepPairJobs(this);
  return 1;
}

void rbxSweepSpace::collide2() { FATAL_ERROR("rbxSweepSpace::collide2 - Not necessary"); }
