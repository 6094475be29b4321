/*
 * Owns the two physics worlds and drives them through a frame. The main world moves in a chain of
 * jobs that beginFrameJobs queues: two half-steps, each colliding the sweep space and then solving
 * through the startSolving hook, which releases the next link. frameUpdate waits for the chain,
 * runs the body callbacks and steps the second world on the calling thread. Changes to the main
 * world from outside the jobs pass through settleBeforeChange, which waits while the chain is
 * queued. init comes first; setupLevel and releaseLevel then make and drop the level's set and
 * contact groups.
 */
#include "physics/physics_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "actors/actor_base.h"
#include "base/core/fatal_error.h"
#include "collision/convex_colliders.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/joint_group.h"
#include "dynamics/object_stack.h"
#include "dynamics/world.h"
#include "dynamics/world_guard.h"
#include "dynamics/world_step.h"
#include "physics/actor_physics.h"
#include "physics/chunk_space.h"
#include "physics/contacts.h"
#include "physics/level_collision.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_objects.h"
#include "physics/sweep_space.h"
#include "physics/world_set.h"
#include "world/bvt_leaf_cache.h"

namespace {

CPhysics gPhysics;

void collideJobCallback(SJob* job) { CPhysics::instance().collideJob(static_cast<int32_t>(job->data[0])); }
// Ends the frame chain; the physics wait object listens on it.
void timingJobCallback(SJob*) {}

// Only changes of the main world wait: the second world is stepped on the
// main thread, and geoms outside both spaces belong to no step.
void mainWorldGuard(const SWorldChange& change) {
  CPhysics& p = gPhysics;
  if (!p.jobsQueued()) return;
  const bool mainWorld = change.world && change.world == p.world;
  const bool sweepSpace = change.space && change.space == p.sweepSpace;
  if (mainWorld || sweepSpace) p.settleBeforeChange(change.operation, change.actor);
}

void installHooks() {
  SSweepPhysicsHooks hooks = {};
  hooks.testGeomPair = testGeomPair;
  hooks.nearCallback = [](const uintptr_t* data, rbxGeom* g1, rbxGeom* g2, rbGeomContact* c, int32_t n) {
    CPhysics::nearCallback(data, g1, g2, c, n);
  };
  hooks.startSolving = [](uintptr_t word) { CPhysics::instance().startSolving(static_cast<int32_t>(word)); };
  hooks.clearContactCandidates = [] { CPhysics::instance().candidateCount = 0; };
  hooks.reuseRestingContacts = [](const uintptr_t* data) { CPhysics::instance().reuseRestingContacts(data); };
  hooks.levelPass = sweepLevelPass;
  rbSetSweepPhysicsHooks(hooks);
  rbSetWorldChangeGuard(mainWorldGuard);
  installWorldSetColliders();
  installConvexColliders();
}

}  // namespace

CPhysics& CPhysics::instance() { return gPhysics; }

CMatrix bodyRotationToMatrix(const rbxBody* body) {
  CMatrix m;
  m.identity();
  if (body)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] = body->R[4 * r + c];
  return m;
}

void CPhysics::setFrameTimeSource(float (*source)()) { m_frameTimeSource = source; }

float CPhysics::frameTime() const { return m_frameTimeSource ? m_frameTimeSource() : m_frameTime; }

void CPhysics::init() {
  if (world) FATAL_ERROR("CPhysics::init - World already created");
  installHooks();
  initLeafCache();
  world = rbWorldCreate();
  rbWorldSetCFM(world, 1e-5f);
  rbWorldSetERP(world, 0.5f);
  rbWorldSetGravity(world, 0.0f, -32.0f, 0.0f);
  sweepSpace = rbCreateSweepSpace(nullptr);
  const float g[3] = {0.0f, -32.0f, 0.0f};
  setGravity(g);
  secondWorld = rbWorldCreate();
  rbWorldSetCFM(secondWorld, 1e-5f);
  rbWorldSetERP(secondWorld, 0.5f);
  rbWorldSetGravity(secondWorld, 0.0f, -32.0f, 0.0f);
  chunkSpace = rbCreateChunkSpace(nullptr);
  rbWorldSetERP(secondWorld, 0.75f);
  // Settles the main world's ERP: 60 is above 30, so it stays 0.5. The second world keeps its
  // 0.75, since setSimRate touches only the main one.
  setSimRate(60.0f);
}

void CPhysics::shutdown() {
  // No job may still be using the objects destroyed below. Each pointer is nulled once its object
  // is gone, so a second call finds nothing left to destroy and init can run again.
  settleBeforeChange("CPhysics::shutdown", nullptr);
  if (contactGroup) rbJointGroupDestroy(contactGroup);
  contactGroup = nullptr;
  if (sweepSpace) rbSpaceDestroy(sweepSpace);
  sweepSpace = nullptr;
  if (chunkSpace) rbSpaceDestroy(chunkSpace);
  chunkSpace = nullptr;
  if (world) rbWorldDestroy(world);
  world = nullptr;
  if (secondWorld) rbWorldDestroy(secondWorld);
  secondWorld = nullptr;
  if (secondContactGroup) rbJointGroupDestroy(secondContactGroup);
  secondContactGroup = nullptr;
  if (worldSet) rbGeomDestroy(worldSet);
  worldSet = nullptr;
  candidateCount = 0;
}

void CPhysics::setupLevel() {
  settleBeforeChange("CPhysics::setupLevel", nullptr);
  if (!worldSet) {
    worldSet = rbCreateSet(nullptr);
    if (!worldSet) FATAL_ERROR("CPhysics::setupLevel - Out of memory");
    worldSet->flags &= ~(kGeomFlagDirty | kGeomFlagAabbInvalid | kGeomFlagMoved);
    worldSet->categoryBits = 1;
    worldSet->collideBits = 0xffffffffu;
  }
  if (!contactGroup)
    contactGroup = rbJointGroupCreate(kPhysicsPreallocContacts * kContactJointStackBytes + kObjectStackFirstOffset);
  // stepSecondWorld returns early without this group, so creating it is what sets the second world
  // moving.
  if (!secondContactGroup) secondContactGroup = rbJointGroupCreate(0);
}

// The worlds and spaces stay. With worldSet null, collideCandidates and reuseRestingContacts make
// no level contacts, and without its group the second world stands still.
void CPhysics::releaseLevel() {
  settleBeforeChange("CPhysics::releaseLevel", nullptr);
  if (worldSet) rbGeomDestroy(worldSet);
  worldSet = nullptr;
  if (contactGroup) rbJointGroupDestroy(contactGroup);
  contactGroup = nullptr;
  if (secondContactGroup) rbJointGroupDestroy(secondContactGroup);
  secondContactGroup = nullptr;
}

void CPhysics::setSimRate(float framesPerSecond) {
  simRate = framesPerSecond;
  if (world) rbWorldSetERP(world, framesPerSecond <= 30.0f ? 0.75f : 0.5f);
}

void CPhysics::setGravity(const float* g) {
  if (world) rbWorldSetGravity(world, g[0], g[1], g[2]);
  gravityMagnitude = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
}

float CPhysics::weightToMass(float pounds) {
  const float w = pounds < 0.5f ? 0.5f : pounds > 10000.0f ? 10000.0f : pounds;
  return w / kPhysicsMassScale;
}

void CPhysics::beginFrameJobs() {
  // All three ids are needed before any job may run, since the first carries the second's id and
  // the second carries the end's.
  int32_t firstId, secondId, endId;
  SJob* first = CJobQueue::beginAddJob(firstId);
  SJob* second = CJobQueue::beginAddJob(secondId);
  SJob* end = CJobQueue::beginAddJob(endId);
  first->kind = second->kind = end->kind = kJobKindFunction;
  first->function = second->function = collideJobCallback;
  end->function = timingJobCallback;
  first->data[0] = static_cast<uintptr_t>(static_cast<uint32_t>(secondId));
  second->data[0] = static_cast<uintptr_t>(static_cast<uint32_t>(endId));
  // Before the first job can run: from here on a change from outside the
  // jobs waits for them.
  m_jobsQueued.store(true, std::memory_order_release);
  // Only the first job is released here. The other two stay held until the half-step before them
  // ends them, in collideJob when no time passes and otherwise in startSolving.
  CJobQueue::endAddJob(firstId);
  CJobQueue::addJobListener(waitObject, endId);
}

void CPhysics::waitForJobs() {
  CJobQueue::waitForListener(waitObject);
  m_jobsQueued.store(false, std::memory_order_release);
}

// A running job returns at once, because it would be waiting for a chain that cannot end before
// the job itself does. After a wait jobsQueued is false, so later changes in the same frame go
// through uncounted.
void CPhysics::settleBeforeChange(const char* operation, const CActor* actor) {
  // The jobs' own changes (wake-ups, the post-step pass, callbacks) are the
  // step itself.
  if (!jobsQueued() || CJobQueue::isRunningJob()) return;
  ++lateChanges.count;
  // The pointer is kept, not the text, here and in the reported list, so operation must outlive
  // the call, as a string literal does.
  lateChanges.operation = operation;
  const CActorBase* named = physicsActorOf(const_cast<CActor*>(actor));
  const char* name = named && named->getName() ? named->getName() : "";
  std::snprintf(lateChanges.actor, sizeof lateChanges.actor, "%s", name);
#if ENGINE_ASSERTS
  // Once per operation: the change is safe once it has waited, but it costs
  // the frame the overlap of the jobs with the rest of the game's work.
  static std::mutex reportedLock;
  static std::vector<const char*> reported;
  {
    std::lock_guard<std::mutex> hold(reportedLock);
    bool known = false;
    for (const char* r : reported) known = known || std::strcmp(r, operation) == 0;
    if (!known) {
      reported.push_back(operation);
      std::fprintf(stderr,
                   "CPhysics - %s%s%s changed the main world while the frame's physics jobs ran; "
                   "it waited for them\n",
                   operation, *name ? " of " : "", name);
    }
  }
#endif
  waitForJobs();
}

void CPhysics::frameUpdate() {
  // postStep walks and changes bodies that the jobs also write, so the chain has to be over first.
  // The flag cleared by the wait also lets the callbacks change the world without waiting.
  waitForJobs();
  postStep();
  stepSecondWorld();
}

// Advances no bodies; the jobs do that. It makes sure there is a contact group for collideJob to
// hand on, and with no time to pass it refreshes the geoms.
void CPhysics::step(float seconds, int32_t) {
  settleBeforeChange("CPhysics::step", nullptr);
  if (!contactGroup) contactGroup = rbJointGroupCreate(0);
  if (seconds <= 0.0f && sweepSpace) sweepSpace->cleanGeoms();
}

void CPhysics::collideJob(int32_t next) {
  const float h = frameTime() * 0.5f;
  if (h <= 0.0f) {
    sweepSpace->cleanGeoms();
    // The next job must still be ended, or the chain would stop here and waitForJobs would never
    // return.
    if (next != 0) CJobQueue::endAddJob(next);
    return;
  }
  // startSolving packs the same four words. A next of 0 means that no job follows.
  uintptr_t data[4] = {reinterpret_cast<uintptr_t>(world), reinterpret_cast<uintptr_t>(sweepSpace),
                       reinterpret_cast<uintptr_t>(contactGroup), static_cast<uintptr_t>(static_cast<uint32_t>(next))};
  sweepSpace->collide(data, collidePairCallback);
}

void CPhysics::postStep() {
  activeBodyCount = 0;
  if (!world || !world->firstEnabledBody) return;
  ++world->walkCount;
  // Disabling a body or running its callback can relink the enabled list, so the loop works on a
  // copy; a body that an earlier callback disabled is skipped.
  m_enabledCopy.clear();
  for (rbxBody* b = world->firstEnabledBody; b; b = b->nextEnabled) m_enabledCopy.push_back(b);
  activeBodyCount = static_cast<int32_t>(m_enabledCopy.size());
  for (rbxBody* b : m_enabledCopy) {
    if (b->flags & kBodyFlagDisabled) continue;
    if (b->pos[1] < kPhysicsFallOutHeight) {
      rbBodyDisable(b);
      continue;
    }
    // reuseRestingContacts passes over bodies with this flag, so clearing it makes the body
    // eligible again.
    b->flags &= ~kBodyFlagSettling;
    if (b->postStepCallback) b->postStepCallback(b->callbackData);
    // Cleared between the two callbacks: the first still finds the old values, the second starts
    // from zero.
    for (int k = 0; k < 4; ++k) b->frameForce[k] = b->frameTorque[k] = 0.0f;
    if (b->forceCallback) b->forceCallback(b->callbackData, nullptr, nullptr, 0.0f);
  }
  --world->walkCount;
}

void CPhysics::stepSecondWorld() {
  if (!secondContactGroup) return;
  uintptr_t data[4] = {reinterpret_cast<uintptr_t>(secondWorld), reinterpret_cast<uintptr_t>(chunkSpace),
                       reinterpret_cast<uintptr_t>(secondContactGroup), 0};
  chunkSpace->collide(data, collidePairCallback);
  rbWorldStep(secondWorld, kSecondWorldStep);
  rbJointGroupEmpty(secondContactGroup);
}

bool CPhysics::queueCandidate(rbxGeom* geom) {
  // Catches only a repeat of the last entry. For A, B, A the second A is queued, and
  // collideCandidates nulls it because the first A has already woken the body.
  if (candidateCount > 0 && candidates[candidateCount - 1] == geom) return true;
  if (candidateCount >= kPhysicsMaxCandidates) return false;
  candidates[candidateCount++] = geom;
  return true;
}

void CPhysics::collideCandidates(const uintptr_t* data) {
  for (int32_t i = 0; i < candidateCount; ++i) {
    rbxGeom* g = candidates[i];
    if (!g) continue;
    rbxBody* b = g->body;
    if (!(b->flags & kBodyFlagDisabled)) {
      // An awake body needs nothing here. Nulling the entry also keeps refreshSweep off it, so
      // that pass sees only bodies woken by this loop.
      candidates[i] = nullptr;
      continue;
    }
    rbBodyEnable(b);
    b->idle = 1.0f;
    if (!worldSet) continue;
    rbGeomContact slots[kWorldSetMaxContacts];
    std::memset(slots, 0, sizeof slots);
    const int32_t room = rbCollideGetContactBudget(g->geomClass, kGeomClassSet);
    if (room <= 0) continue;
    const int32_t n = rbCollide(g, worldSet, room < kWorldSetMaxContacts ? room : kWorldSetMaxContacts, slots,
                                sizeof(rbGeomContact));
    if (n > 0) nearCallback(data, g, worldSet, slots, n);
  }
}

// Runs from finishSolving, after the solve. A slot of -1 means the geom is not in the sweep index.
void CPhysics::refreshSweep() {
  for (int32_t i = 0; i < candidateCount; ++i) {
    rbxGeom* g = candidates[i];
    if (g && g->body && !(g->body->flags & kBodyFlagDisabled) && g->sweepSlot != -1)
      g_sweepObjects->wakeTouching(g->sweepSlot);
  }
}

void CPhysics::reuseRestingContacts(const uintptr_t* data) {
  if (!worldSet) return;
  auto* w = reinterpret_cast<rbxWorld*>(data[0]);
  auto* group = reinterpret_cast<rbxJointGroup*>(data[2]);
  ++w->walkCount;
  for (rbxBody* b = w->firstEnabledBody; b; b = b->nextEnabled) {
    // The comparison is exact: a body whose position differs at all from its pre-step position
    // gets no reused contacts.
    if ((b->flags & kBodyFlagSettling) || b->pos[0] != b->preStepPos[0] || b->pos[1] != b->preStepPos[1] ||
        b->pos[2] != b->preStepPos[2])
      continue;
    for (rbxContactNode* n = b->prevContacts; n; n = n->next) {
      rbxContactBlock* old = n->block;
      // Only contacts with the level's set are carried over; another body might have moved even
      // though this one did not.
      if (old->geom2 != worldSet) continue;
      rbxContactBlock* block = createContactBlock(b, nullptr, nullptr, worldSet, w, group, old->count);
      rbxContactJoint* joints = block->joints();
      std::memcpy(static_cast<void*>(joints), old->joints(), sizeof(rbxContactJoint) * static_cast<size_t>(old->count));
      // The copy brought over node pointers into the old block, so both nodes of each joint are
      // pointed at the new joint before the block is attached to the body.
      for (int32_t i = 0; i < old->count; ++i) {
        joints[i].base.node[0].joint = &joints[i].base;
        joints[i].base.node[1].joint = &joints[i].base;
      }
      setContactBlockBodies(block, b, nullptr);
    }
  }
  --w->walkCount;
}

void CPhysics::addBodyToSweep(rbxBody* body) {
  settleBeforeChange("CPhysics::addBodyToSweep", body->actor);
  sweepSpace->cleanGeoms();
  for (rbxGeom* g = body->geoms; g; g = g->bodyNext) {
    if (!(g->flags & kGeomFlagEnabled)) continue;
    // A geom already registered skips the insertion but still wakes what it touches.
    if (g->sweepSlot == -1 && g_sweepObjects->addObjectLocked(g) != 1)
      FATAL_ERROR("Error adding object to sweep and prune system");
    if (g->sweepSlot != -1) g_sweepObjects->wakeTouching(g->sweepSlot);
  }
}

void CPhysics::makeSureWorldsAreEmpty() {
  settleBeforeChange("CPhysics::makeSureWorldsAreEmpty", nullptr);
  makeSureWorldIsEmpty(world, sweepSpace);
  makeSureWorldIsEmpty(secondWorld, chunkSpace);
}

void CPhysics::makeSureWorldIsEmpty(rbxWorld* w, rbxSpace* space) {
  // The level's set may remain as the space's first geom, but bodies and joints must all be gone.
  // A null world or space passes.
  if ((w && (w->firstBody || w->firstJoint)) || (space && space->first && space->first != worldSet))
    FATAL_ERROR("CPhysics::makeSureWorldIsEmpty - World is NOT empty");
}
