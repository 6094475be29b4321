#pragma once

// rbxSweepSpace: the collision space of the main physics world, whose geoms
// are registered in the sweep-and-prune object set (sweep_objects.h).
//
// Registration follows the geoms: a geom joins the object set the first time
// it is enabled and dirty (at dirty, cleanGeoms or collide), follows its
// bounds while it is dirty, and leaves when it is disabled, removed, given
// collide bits of exactly 1, or when its bounds hold a NaN (it returns when
// they are finite again). The world set geom never registers.
//
// collide does not run the narrow phase itself. It brings the object set up
// to date with the dirty geoms, then queues job-queue jobs:
//
//   anchor (empty)        ended once the direct calls on the collide thread are done
//   pair job   x N        any worker: rbCollide on a batch of up to 60 pairs
//   contact job x N       one at a time, in batch order: hands each pair's
//                         contacts to the near callback
//   solve job             after the last contact job: starts the solver
//
// Each pair gets room for its collider-table budget (at most
// kSweepContactSlots); a batch's contact buffer is sized by the sum. The
// level pass (given by the physics manager) may queue level batches whose
// contact jobs join the same chain through sweepChainContactJob.
//
// The physics manager's parts (pair test, near callback, solver start,
// resting-contact reuse, level pass) reach the space through
// SSweepPhysicsHooks; until it installs them every pair is accepted and
// nothing is called.
//
// Threads: collide and cleanGeoms on one thread (the physics manager's
// collide job); add, remove and dirty on the main thread between steps (the
// physics manager's world guard makes them wait for a running step). The
// space's lock count stays raised from collide until the solve job runs.

#include <cstdint>

#include "dynamics/geom.h"
#include "dynamics/space.h"

struct SSweepCollideContext;

/// Pairs per narrow-phase batch.
constexpr int32_t kSweepBatchPairs = 60;
/// Contact slots the near callback receives per pair (zeroed past the count).
constexpr int32_t kSweepContactSlots = 12;

/// One contact between the pair and the contact job: point, normal, depth.
struct SPairContact {
  float point[3];
  float normal[3];
  float depth;
};
static_assert(sizeof(SPairContact) == 28);

struct SSweepPhysicsHooks {
  /// The contact generation's pair test; may swap the geoms; false rejects.
  bool (*testGeomPair)(rbxGeom** g1, rbxGeom** g2);
  /// Creates contacts of a pair (serialised: never two calls at once).
  void (*nearCallback)(const uintptr_t* data, rbxGeom* g1, rbxGeom* g2,
                       rbGeomContact* contacts, int32_t count);
  /// Starts the solver with data word 3 of the collide.
  void (*startSolving)(uintptr_t word);
  /// Empties the contact-candidate list at the start of a collide.
  void (*clearContactCandidates)();
  /// Reuses resting contacts (before the anchor ends).
  void (*reuseRestingContacts)(const uintptr_t* data);
  /// The level pass and the multi-geom bodies, on the collide thread before
  /// the anchor ends.
  void (*levelPass)(SSweepCollideContext& context);
};
/// Installs the hooks; null members mean "accept" for the pair test and
/// "do nothing" for the others.
void rbSetSweepPhysicsHooks(const SSweepPhysicsHooks& hooks);

/// The record a collide writes before it queues any job; jobs only read it.
struct SSweepCollideContext {
  uintptr_t data[4];         ///< the caller's words (3: given to startSolving)
  rbSpaceCallback callback;  ///< for pairs collided directly on the collide thread
  int32_t pairCount;         ///< pairs in the pair buffer this collide
  int32_t batchCount;        ///< pairs of the open batch
  int32_t batchBudget;       ///< contact budget of the open batch
  int32_t lastContactJob;    ///< last job of the contact chain; 0 none
  int32_t anchorJob;         ///< the anchor job (preparing until the direct calls end)
  int32_t solveJob;          ///< the solve job of the last collide
  int32_t batchesQueued;     ///< pair batches queued by the last collide
};
SSweepCollideContext& sweepCollideContext();
/// Joins a preparing contact job to the serial chain: it waits for the last
/// contact job, or the anchor for the first, and becomes the last. The caller
/// ends it.
void sweepChainContactJob(int32_t contactJob);

struct rbxSweepSpace : rbxSpace {
  explicit rbxSweepSpace(rbxGeom* parent);
  ~rbxSweepSpace() override;

  void add(rbxGeom* geom) override;
  /// Fatal "Error removing object from sweep and prune system" when a
  /// registered geom cannot be removed from the object set, and
  /// "rbxSweepSpace::remove - a geom leaves while the space collides" while
  /// the lock count is raised (between collide and its solve job).
  void remove(rbxGeom* geom) override;
  void dirty(rbxGeom* geom) override;
  /// Refreshes the dirty members' bounds and registrations.
  void cleanGeoms() override;
  int32_t getSize() const override;
  /// data points to four words; returns 1 (the jobs are queued, not done).
  int32_t collide(void* data, rbSpaceCallback callback) override;
  /// Fatal "rbxSweepSpace::collide2 - Not necessary".
  void collide2() override;
};

/// A sweep space (class 9), added to the parent when one is given.
rbxSweepSpace* rbCreateSweepSpace(rbxGeom* parent);

/// True when the geom belongs in the object set: enabled, not the world set,
/// collide bits other than 1, finite bounds.
bool sweepGeomRegistrable(const rbxGeom* geom);
