// The sweep space: registration following the geoms, the collide's pair
// enumeration, batches and job chain, with recording fakes standing in for
// the physics manager.

#include "physics/sweep_space.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "base/jobs/job_queue.h"
#include "dynamics/body.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "physics/sweep_test_util.h"

namespace {

// What the fakes of the physics manager saw.
struct SRecord {
  std::mutex mutex;
  std::vector<std::vector<intptr_t>> nearCalls;  // {index 1, index 2, count, kind}
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  int solveCalls = 0;
  uintptr_t solveWord = 0;
  size_t nearCallsAtSolve = 0;
  int candidateClears = 0;
  int reuses = 0;
};
SRecord* gRecord = nullptr;

intptr_t indexOf(const rbxGeom* g) { return reinterpret_cast<intptr_t>(g->userData); }

void recordNear(const uintptr_t*, rbxGeom* g1, rbxGeom* g2, rbGeomContact* contacts, int32_t count) {
  if (gRecord->inside.fetch_add(1) != 0) gRecord->overlapped = true;
  {
    std::lock_guard<std::mutex> lock(gRecord->mutex);
    gRecord->nearCalls.push_back({indexOf(g1), indexOf(g2), count, 0});
    // Slots past the count are zero.
    for (int32_t i = count; i < kSweepContactSlots; ++i)
      if (contacts[i].depth != 0.0f || contacts[i].normal[1] != 0.0f) gRecord->overlapped = true;
  }
  gRecord->inside.fetch_sub(1);
}

void recordSolve(uintptr_t word) {
  std::lock_guard<std::mutex> lock(gRecord->mutex);
  ++gRecord->solveCalls;
  gRecord->solveWord = word;
  gRecord->nearCallsAtSolve = gRecord->nearCalls.size();
}

void recordClear() { ++gRecord->candidateClears; }
void recordReuse(const uintptr_t*) { ++gRecord->reuses; }

// A level contact job queued by a fake level pass: it joins the chain.
void levelContactJob(SJob*) {
  std::lock_guard<std::mutex> lock(gRecord->mutex);
  gRecord->nearCalls.push_back({-1, -1, 0, 1});
}
void fakeLevelPass(SSweepCollideContext&) {
  for (int i = 0; i < 2; ++i) {
    int32_t id;
    SJob* job = CJobQueue::beginAddJob(id);
    job->kind = kJobKindFunction;
    job->function = levelContactJob;
    sweepChainContactJob(id);
    CJobQueue::endAddJob(id);
  }
}

// A level pass that only looks at the geoms its query jobs would read on the
// workers: how many there are, and how many the collide still has to write
// (a dirty flag to clear, bounds to compute).
int gGeomsAtLevelPass = 0;
int gUnwrittenAtLevelPass = 0;
void levelPassCountingUnwritten(SSweepCollideContext& context) {
  auto* space = reinterpret_cast<rbxSweepSpace*>(context.data[0]);
  gGeomsAtLevelPass = gUnwrittenAtLevelPass = 0;
  for (rbxGeom* g = space->first; g; g = g->next) {
    ++gGeomsAtLevelPass;
    if (g->flags & (kGeomFlagDirty | kGeomFlagAabbInvalid)) ++gUnwrittenAtLevelPass;
  }
}

class SweepSpaceTest : public ::testing::Test {
 protected:
  SweepSpaceTest() {
    freshSweepObjects();
    gRecord = &record;
    rbSetSweepPhysicsHooks({nullptr, recordNear, recordSolve, recordClear, recordReuse, nullptr});
  }
  ~SweepSpaceTest() override {
    if (CJobQueue::isStarted()) CJobQueue::shutdown();
    if (space) rbSpaceDestroy(space);
    rbWorldDestroy(world);
    rbSetSweepPhysicsHooks({});
    gRecord = nullptr;
    g_sweepObjects->reset();
  }

  SRecord record;
  rbxWorld* world = rbWorldCreate();
  rbxSweepSpace* space = rbCreateSweepSpace(nullptr);
  intptr_t nextIndex = 0;

  rbxGeom* sphereAt(float x, float y, float z, float r = 1.0f, bool withBody = true) {
    rbxGeom* g = rbCreateSphere(space, r);
    g->userData = reinterpret_cast<void*>(nextIndex++);
    if (withBody) {
      rbGeomSetBody(g, rbBodyCreate(world));
    }
    rbGeomSetPosition(g, x, y, z);
    return g;
  }

  /// Collides and waits for the solve job.
  void collideAndWait() {
    uintptr_t words[4] = {reinterpret_cast<uintptr_t>(space), 11, 22, 33};
    EXPECT_EQ(rbSpaceCollide(space, words, nullptr), 1);
    CJobListener listener;
    CJobQueue::addJobListener(listener, sweepCollideContext().solveJob);
    CJobQueue::waitForListener(listener);
  }

  /// n overlapping pairs of spheres, pairs 10 feet apart.
  void makePairs(int n) {
    for (int i = 0; i < n; ++i) {
      const float x = -450.0f + 10.0f * static_cast<float>(i % 90);
      const float z = -450.0f + 10.0f * static_cast<float>(i / 90);
      sphereAt(x, 0, z);
      sphereAt(x + 1.5f, 0, z);
    }
  }
};

TEST_F(SweepSpaceTest, WithNoPairsOnlyTheAnchorAndTheSolveJobRun) {
  CJobQueue::init(2);
  sphereAt(0, 0, 0);
  sphereAt(100, 0, 0);
  collideAndWait();
  EXPECT_EQ(g_sweepObjects->count, 2u);
  EXPECT_EQ(sweepCollideContext().batchesQueued, 0);
  EXPECT_EQ(sweepCollideContext().lastContactJob, 0);
  EXPECT_EQ(record.solveCalls, 1);
  EXPECT_EQ(record.solveWord, 33u);
  EXPECT_EQ(record.candidateClears, 1);
  EXPECT_EQ(record.reuses, 1);
  EXPECT_TRUE(record.nearCalls.empty());
  EXPECT_EQ(space->lockCount, 0);
}

class SweepSpaceBatchTest : public SweepSpaceTest,
                            public ::testing::WithParamInterface<int> {};

TEST_P(SweepSpaceBatchTest, PairsComeOnceInSlotOrderIn60PairBatches) {
  const int pairs = GetParam();
  for (int workers : {1, 5}) {
    SCOPED_TRACE(workers);
    CJobQueue::init(workers + 1);
    record.nearCalls.clear();
    record.solveCalls = 0;
    if (!space->first) makePairs(pairs);
    // The first collide registers everything and finds every pair; a second
    // one with nothing moved finds them again.
    for (int round = 0; round < 2; ++round) {
      record.nearCalls.clear();
      collideAndWait();
      EXPECT_EQ(sweepCollideContext().batchesQueued, (pairs + 59) / 60);
      EXPECT_EQ(sweepCollideContext().pairCount, pairs);
      ASSERT_EQ(static_cast<int>(record.nearCalls.size()), pairs);
      EXPECT_EQ(record.nearCallsAtSolve, record.nearCalls.size());
      EXPECT_FALSE(record.overlapped);
      // The first collide registered the dirty geoms front to back, newest
      // first: sphere k of n got slot n - 1 - k. Pairs come from their
      // higher slot, ascending, with the lower slot's geom first: the pair
      // made last comes first, its second sphere first.
      for (int k = 0; k < pairs; ++k) {
        const int i = pairs - 1 - k;
        const auto& c = record.nearCalls[static_cast<size_t>(k)];
        EXPECT_EQ(c[0], 2 * i + 1);
        EXPECT_EQ(c[1], 2 * i);
        EXPECT_EQ(c[2], 1);
      }
    }
    EXPECT_EQ(space->lockCount, 0);
    CJobQueue::shutdown();
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, SweepSpaceBatchTest, ::testing::Values(1, 60, 61, 150));

TEST_F(SweepSpaceTest, LevelContactJobsJoinTheChainBeforeThePairs) {
  rbSetSweepPhysicsHooks({nullptr, recordNear, recordSolve, recordClear, recordReuse, fakeLevelPass});
  CJobQueue::init(6);
  makePairs(61);
  collideAndWait();
  ASSERT_EQ(record.nearCalls.size(), 63u);
  EXPECT_EQ(record.nearCalls[0][3], 1);
  EXPECT_EQ(record.nearCalls[1][3], 1);
  for (size_t i = 2; i < 63; ++i) EXPECT_EQ(record.nearCalls[i][3], 0);
  EXPECT_EQ(record.nearCallsAtSolve, 63u);
}

// The level pass queues query jobs that read the geoms' flags and bounds on
// the workers: the collide has written both for every moved geom before the
// pass runs, so it writes nothing those jobs read while they run.
TEST_F(SweepSpaceTest, TheLevelPassFindsEveryGeomWrittenAlready) {
  rbSetSweepPhysicsHooks({nullptr, recordNear, recordSolve, recordClear, recordReuse, levelPassCountingUnwritten});
  CJobQueue::init(2);
  makePairs(4);
  collideAndWait();
  EXPECT_EQ(gGeomsAtLevelPass, 8);
  EXPECT_EQ(gUnwrittenAtLevelPass, 0);
}

TEST_F(SweepSpaceTest, RegistrationFollowsTheGeoms) {
  CJobQueue::init(2);
  rbxGeom* plain = sphereAt(0, 0, 0);
  rbxGeom* maskOne = sphereAt(0.5f, 0, 0);
  rbGeomSetCollideBits(maskOne, 1);
  auto* worldSet = new STestBoxGeom(space, kGeomClassSet);
  worldSet->setBox(-999999, 999999, -999999, 999999, -999999, 999999);
  rbxGeom* partner = sphereAt(1.0f, 0, 0);
  collideAndWait();
  EXPECT_NE(plain->sweepSlot, -1);
  EXPECT_EQ(maskOne->sweepSlot, -1);
  EXPECT_EQ(worldSet->sweepSlot, -1);
  EXPECT_EQ(g_sweepObjects->pairCount, 1u);

  // Disabled: out at the next collide; enabled again: back.
  rbGeomDisable(partner);
  collideAndWait();
  EXPECT_EQ(partner->sweepSlot, -1);
  EXPECT_EQ(g_sweepObjects->pairCount, 0u);
  rbGeomEnable(partner);
  collideAndWait();
  EXPECT_NE(partner->sweepSlot, -1);
  EXPECT_EQ(g_sweepObjects->pairCount, 1u);

  // Given collide bits of 1: out at the next clean.
  rbGeomSetCollideBits(partner, 1);
  rbGeomMoved(partner);
  space->cleanGeoms();
  EXPECT_EQ(partner->sweepSlot, -1);
  rbGeomSetCollideBits(partner, ~0u);

  // Bounds holding a NaN leave the set until they are finite again.
  rbBodySetPosition(partner->body, NAN, 0, 0);
  collideAndWait();
  EXPECT_EQ(partner->sweepSlot, -1);
  rbBodySetPosition(partner->body, 1.0f, 0, 0);
  collideAndWait();
  EXPECT_NE(partner->sweepSlot, -1);
  EXPECT_EQ(g_sweepObjects->pairCount, 1u);

  // Removing an unregistered geom leaves the set alone; a registered one
  // leaves it.
  const uint32_t before = g_sweepObjects->count;
  rbSpaceRemove(space, maskOne);
  EXPECT_EQ(g_sweepObjects->count, before);
  rbGeomDestroy(maskOne);
  rbSpaceRemove(space, partner);
  EXPECT_EQ(g_sweepObjects->count, before - 1);
  EXPECT_EQ(partner->sweepSlot, -1);
  rbGeomDestroy(partner);
  ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(*g_sweepObjects));
}

TEST_F(SweepSpaceTest, AMovedCleanGeomRegistersAtOnce) {
  rbxGeom* g = sphereAt(0, 0, 0);
  g->flags &= ~kGeomFlagEnabled;  // created disabled: never registered
  space->cleanGeoms();
  EXPECT_EQ(g->sweepSlot, -1);
  g->flags |= kGeomFlagEnabled;
  rbGeomSetPosition(g, 3.0f, 0, 0);  // clean, so the space's dirty runs
  EXPECT_NE(g->sweepSlot, -1);
  EXPECT_EQ(g_sweepObjects->objects[g->sweepSlot].minEnd.key[0], sortableKey(2.0f));
}

// Seeded sequences over geoms in the space: moves (steps and jumps),
// enabling, disabling, collide bits of 1 and back, destruction and new geoms,
// with the invariants checked after each clean.
TEST_F(SweepSpaceTest, RandomSequencesThroughTheSpaceKeepEveryInvariant) {
  std::mt19937 rng(7);
  auto coord = [&](float lo, float hi) {
    return std::floor(std::uniform_real_distribution<float>(lo, hi)(rng) * 2.0f) * 0.5f;
  };
  std::vector<rbxGeom*> geoms;
  std::vector<rbxBody*> bodies;
  for (int i = 0; i < 6; ++i) bodies.push_back(rbBodyCreate(world));
  auto make = [&]() {
    rbxGeom* g = rbCreateBox(space, coord(0.5f, 8), coord(0.5f, 8), coord(0.5f, 8));
    rbGeomSetBody(g, rng() % 3 == 0 ? bodies[rng() % bodies.size()] : rbBodyCreate(world));
    if (rng() % 4 == 0) rbCreateGeomTransform(g, nullptr, nullptr);
    g->categoryBits = 1u << (rng() % 3);
    geoms.push_back(g);
  };
  for (int i = 0; i < 120; ++i) make();
  for (int step = 0; step < 600; ++step) {
    rbxGeom* g = geoms[rng() % geoms.size()];
    switch (rng() % 8) {
      case 0: rbGeomDisable(g); break;
      case 1: rbGeomEnable(g); break;
      case 2: rbGeomSetCollideBits(g, rng() % 2 ? 1u : ~0u); rbGeomMoved(g); break;
      case 3: {
        const size_t i = rng() % geoms.size();
        rbGeomDestroy(geoms[i]);
        geoms.erase(geoms.begin() + static_cast<long>(i));
        make();
        break;
      }
      case 4: rbGeomSetPosition(g, coord(-480, 480), coord(-40, 40), coord(-480, 480)); break;
      default: {
        const float* p = rbGeomGetPosition(g);
        rbGeomSetPosition(g, p[0] + coord(-2, 2), p[1] + coord(-2, 2), p[2] + coord(-2, 2));
        break;
      }
    }
    if (step % 3 == 0) {
      space->cleanGeoms();
      ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(*g_sweepObjects)) << "step " << step;
      for (rbxGeom* x : geoms)
        ASSERT_EQ(x->sweepSlot != -1, sweepGeomRegistrable(x)) << "step " << step;
    }
  }
  EXPECT_GT(g_sweepObjects->pairCount, 0u);
}

TEST_F(SweepSpaceTest, MisuseIsFatal) {
  EXPECT_EXIT(space->collide2(), ::testing::ExitedWithCode(1),
              "rbxSweepSpace::collide2 - Not necessary");
  EXPECT_EXIT(CSweepHeap::unlock(), ::testing::ExitedWithCode(1), "Not already locked");
  EXPECT_EXIT(CSweepHeap::alloc(8), ::testing::ExitedWithCode(1), "Heap not locked");
  CSweepHeap::lock();
  EXPECT_EXIT(CSweepHeap::lock(), ::testing::ExitedWithCode(1), "Already locked");
  EXPECT_EXIT(CSweepHeap::alloc(CSweepHeap::kBlockBytes + 8), ::testing::ExitedWithCode(1),
              "Out of heap memory");
  // The three lists of a collide and nothing more fit beside one another.
  const int32_t list = static_cast<int32_t>(kSweepSlots * sizeof(void*));
  void* a = CSweepHeap::alloc(list);
  void* b = CSweepHeap::alloc(list);
  void* c = CSweepHeap::alloc(list);
  CSweepHeap::free(b);
  CSweepHeap::free(c);
  void* insertion = CSweepHeap::alloc(static_cast<int32_t>((2 * kSweepSlots + 1) * sizeof(void*)));
  EXPECT_NE(insertion, nullptr);
  CSweepHeap::free(insertion);
  CSweepHeap::free(a);
  EXPECT_EQ(CSweepHeap::usedBytes(), 0);
  CSweepHeap::unlock();
  EXPECT_EQ(space->getSize(), static_cast<int32_t>(sizeof(rbxSweepSpace)));
}

TEST_F(SweepSpaceTest, CleanRaisesTheStampAndARegisteredGeomMustLeaveCleanly) {
  rbxGeom* g = sphereAt(0, 0, 0);
  const uint32_t stamp = g_sweepObjects->stamp;
  space->cleanGeoms();
  EXPECT_EQ(g_sweepObjects->stamp, stamp + 2);
  EXPECT_EQ(space->lockCount, 0);
  EXPECT_FALSE(CSweepHeap::isLocked());
  ASSERT_NE(g->sweepSlot, -1);
  // A slot the object set does not know cannot be given back.
  g_sweepObjects->slots[g->sweepSlot].inUse = 0;
  EXPECT_EXIT(rbSpaceRemove(space, g), ::testing::ExitedWithCode(1),
              "Error removing object from sweep and prune system");
  g_sweepObjects->slots[g->sweepSlot].inUse = 1;
  ++space->lockCount;  // as between a collide and its solve job
  EXPECT_EXIT(rbGeomDestroy(g), ::testing::ExitedWithCode(1),
              "rbxSweepSpace::remove - a geom leaves while the space collides \\(lock count 1\\)");
  --space->lockCount;
}

}  // namespace
