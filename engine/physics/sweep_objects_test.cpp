// The sweep-and-prune object set: long seeded sequences checked against
// brute force, the pair filter, touching boxes, capacities, the wake walk.

#include "physics/sweep_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "dynamics/body.h"
#include "dynamics/world.h"
#include "physics/sweep_test_util.h"

namespace {

// Works on the one global object set, so each test starts from a fresh set and has to leave
// nothing registered. The fixture owns the geoms and bodies in its two vectors; a test that
// creates either by hand must push it there to have it destroyed.
class SweepObjectsTest : public ::testing::Test {
 protected:
  SweepObjectsTest() { freshSweepObjects(); }
  ~SweepObjectsTest() override {
    // The set forgets its objects first, so that its slots hold no pointer to a geom that is about
    // to be destroyed.
    g_sweepObjects->reset();
    for (rbxGeom* g : geoms) rbGeomDestroy(g);
    for (rbxBody* b : bodies) rbBodyDestroy(b);
    rbWorldDestroy(world);
  }

  CSweepObjects& set = *g_sweepObjects;
  rbxWorld* world = rbWorldCreate();
  std::vector<STestBoxGeom*> geoms;
  std::vector<rbxBody*> bodies;

  // Without a body argument the geom gets a body of its own, so that it can pair. A body passed in
  // is not recorded here and stays the caller's to push. Body-less geoms cannot come from this
  // helper.
  STestBoxGeom* makeGeom(const float* box, rbxBody* body = nullptr) {
    auto* g = new STestBoxGeom;
    for (int i = 0; i < 6; ++i) g->aabb[i] = box[i];
    if (!body) {
      body = rbBodyCreate(world);
      bodies.push_back(body);
    }
    rbGeomSetBody(g, body);
    geoms.push_back(g);
    return g;
  }
  void add(rbxGeom* g) { set.addObjectLocked(g); }
  // The geom's bounds and the set's keys change together, since a later registration reads aabb.
  void move(rbxGeom* g, const float* box) {
    for (int i = 0; i < 6; ++i) g->aabb[i] = box[i];
    set.updateObject(g->sweepSlot, box);
  }
  // Searches the list of the higher slot, where the elements that hold it as the higher one come
  // first; link 0 ends the walk. Slots from pairHeadCount on count as having no list. A removed
  // geom has slot -1 and matches nothing, as the element's slots are unsigned.
  bool paired(const rbxGeom* a, const rbxGeom* b) const {
    const int32_t lo = std::min(a->sweepSlot, b->sweepSlot), hi = std::max(a->sweepSlot, b->sweepSlot);
    if (static_cast<uint32_t>(hi) >= set.pairHeadCount) return false;
    for (uint16_t e = set.pairHead[hi]; e; e = set.nextInList(hi, e))
      if (set.pairElems[e].low == lo && set.pairElems[e].high == hi) return true;
    return false;
  }
};

TEST(SweepKeyTest, KeysOrderAsTheFloatsAndComeBack) {
  // In ascending order. The two zeros compare equal as floats but have neighbouring keys,
  // 0x7FFFFFFF and 0x80000000.
  const float values[] = {-1e31f, -1e30f, -3.5f, -1.0f, -1e-30f, -0.0f, 0.0f, 1e-30f,
                          0.5f,   1.0f,   2.0f,  1e30f, 1e31f};
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(floatFromSortableKey(sortableKey(values[i])), values[i]);
    if (i > 0) {
      EXPECT_LE(sortableKey(values[i - 1]), sortableKey(values[i])) << values[i];
    }
  }
  // Worked by hand: 1.0f is 0x3F800000 -> sign set; -1.0f is 0xBF800000 -> inverted.
  EXPECT_EQ(sortableKey(1.0f), 0xBF800000u);
  EXPECT_EQ(sortableKey(-1.0f), 0x407FFFFFu);
  // Out-of-range input lands on the limit, which lies inside the sentinels at +-1e31.
  EXPECT_EQ(sweepCoordKey(1e35f), sortableKey(1e30f));
  EXPECT_EQ(sweepCoordKey(-INFINITY), sortableKey(-1e30f));
}

// Seeded sequences of batch adds, small steps, jumps, resizes and removals
// over boxes on a half-foot grid (so that equal keys are common), with masks
// drawn from a few bits, some geoms sharing bodies and a few boxes reaching
// out of the level or far beyond the key range.
TEST_F(SweepObjectsTest, RandomSequencesKeepEveryInvariant) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    auto grid = [&](float lo, float hi) {
      // Rounds down to a half: 3.7 becomes 7.4, then 7, then 3.5.
      return std::floor(std::uniform_real_distribution<float>(lo, hi)(rng) * 2.0f) * 0.5f;
    };
    auto randomBox = [&](float* box) {
      // Most in a crowded middle; a few reach out of the level.
      const float reach = rng() % 20 == 0 ? 530.0f : 40.0f;
      const float c[3] = {grid(-reach, reach), grid(-10, 10), grid(-reach, reach)};
      for (int a = 0; a < 3; ++a) {
        // A half extent of 0 is possible and gives a flat box whose two ends share one key.
        const float h = grid(0, 6);
        box[2 * a] = c[a] - h;
        box[2 * a + 1] = c[a] + h;
      }
      if (rng() % 50 == 0) box[1] = 1e35f;  // beyond the key range
      if (rng() % 50 == 0) box[4] = -INFINITY;
    };
    std::vector<rbxBody*> shared;
    for (int i = 0; i < 8; ++i) {
      shared.push_back(rbBodyCreate(world));
      bodies.push_back(shared.back());
    }
    std::vector<STestBoxGeom*> live, idle;
    for (int i = 0; i < 160; ++i) {
      float box[6];
      randomBox(box);
      STestBoxGeom* g = makeGeom(box, rng() % 4 == 0 ? shared[rng() % shared.size()] : nullptr);
      // One of three category bits; about a fifth of the geoms also collide with a single bit, so
      // the filter rejects some overlapping boxes.
      g->categoryBits = 1u << (rng() % 3);
      g->collideBits = rng() % 5 == 0 ? (1u << (rng() % 3)) : 0xffffffffu;
      idle.push_back(g);
    }
    uint32_t mostPairs = 0;
    for (int step = 0; step < 1500; ++step) {
      mostPairs = std::max(mostPairs, set.pairCount);
      // Out of ten, 0 and 1 add, 2 removes, 3 and 4 jump, and 5 to 9 take small steps. When no
      // geom is idle, 0 and 1 fall through to the removal.
      const uint32_t op = rng() % 10;
      if (op < 2 && !idle.empty()) {
        // A batch of one to five: later ones find the earlier ones.
        std::vector<rbxGeom*> batch;
        // Fixed before the loop, because idle shrinks with each pick.
        const size_t n = std::min<size_t>(idle.size(), 1 + rng() % 5);
        for (size_t k = 0; k < n; ++k) {
          const size_t i = rng() % idle.size();
          randomBox(idle[i]->aabb);
          batch.push_back(idle[i]);
          live.push_back(idle[i]);
          idle.erase(idle.begin() + static_cast<long>(i));
        }
        CSweepHeap::lock();
        set.addObject(batch.data(), static_cast<int32_t>(batch.size()));
        CSweepHeap::unlock();
      } else if (op < 3 && !live.empty()) {
        const size_t i = rng() % live.size();
        ASSERT_EQ(set.removeObject(&live[i]->sweepSlot), 1);
        idle.push_back(live[i]);
        live.erase(live.begin() + static_cast<long>(i));
      } else if (!live.empty()) {
        STestBoxGeom* g = live[rng() % live.size()];
        float box[6];
        if (op < 5) {
          randomBox(box);  // a jump
        } else {
          for (int a = 0; a < 3; ++a) {
            const float d = grid(-2, 2);
            // Both ends shift by the same d; op 9 moves the low end further and so changes the
            // size.
            box[2 * a] = g->aabb[2 * a] + d + (op == 9 ? grid(-1, 1) : 0.0f);
            // Keeps low <= high when the low end passes the high one: 0..0 with a low end pushed
            // to 0.5 becomes 0.5..0.5.
            box[2 * a + 1] = std::max(box[2 * a], g->aabb[2 * a + 1] + d);
          }
        }
        move(g, box);
      }
      if (step % 50 == 0) {
        ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set)) << "seed " << seed << " step " << step;
      }
    }
    ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set));
    // Guards against a run whose boxes hardly ever meet, in which the checks above would prove
    // little.
    EXPECT_GT(mostPairs, 50u);
    for (STestBoxGeom* g : live) ASSERT_EQ(set.removeObject(&g->sweepSlot), 1);
    EXPECT_EQ(set.count, 0u);
    EXPECT_EQ(set.pairCount, 0u);
  }
}

TEST_F(SweepObjectsTest, TouchingBoxesPairOnEveryAxisAndDirection) {
  const float a[6] = {0, 2, 0, 2, 0, 2};
  STestBoxGeom* ga = makeGeom(a);
  add(ga);
  for (int axis = 0; axis < 3; ++axis) {
    for (int side : {-1, 1}) {
      float box[6] = {0, 2, 0, 2, 0, 2};
      // Far away on that side, then exactly touching.
      box[2 * axis] = side > 0 ? 10.0f : -10.0f;
      box[2 * axis + 1] = side > 0 ? 12.0f : -8.0f;
      STestBoxGeom* gb = makeGeom(box);
      add(gb);
      EXPECT_FALSE(paired(ga, gb));
      box[2 * axis] = side > 0 ? 2.0f : -2.0f;
      box[2 * axis + 1] = side > 0 ? 4.0f : 0.0f;
      // Coming from the right, the minimum drops from 10 to 2 and passes ga's maximum at the equal
      // key 2. From the left, the maximum rises from -8 to 0 and passes ga's minimum at 0. Both
      // walks must cross equal keys for the pair to appear.
      move(gb, box);
      EXPECT_TRUE(paired(ga, gb)) << "axis " << axis << " side " << side;
      ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set));
      // Inserted touching, the pair is there at once.
      STestBoxGeom* gc = makeGeom(box);
      add(gc);
      EXPECT_TRUE(paired(ga, gc));
      // Leaves ga alone again for the next side and axis.
      ASSERT_EQ(set.removeObject(&gb->sweepSlot), 1);
      ASSERT_EQ(set.removeObject(&gc->sweepSlot), 1);
    }
  }
}

TEST_F(SweepObjectsTest, PairFilterKeepsBodiesAndMasksApart) {
  const float box[6] = {0, 1, 0, 1, 0, 1};
  rbxBody* body = rbBodyCreate(world);
  bodies.push_back(body);
  struct SCase {
    const char* what;
    bool sameBody, bodyless;
    uint32_t cat1, col1, cat2, col2;
    bool pairs;
  };
  // The masks must match in both directions. In the fourth case 1 & 2 is 0 although the second
  // geom accepts everything; in the fifth the second's 4 misses the first's 1. In the last, 2 & 2
  // and 1 & 1 are both set.
  const SCase cases[] = {
      {"different bodies, all masks", false, false, ~0u, ~0u, ~0u, ~0u, true},
      {"same body", true, false, ~0u, ~0u, ~0u, ~0u, false},
      {"two body-less geoms", false, true, ~0u, ~0u, ~0u, ~0u, false},
      {"first's collide misses second's category", false, false, 1, 1, 2, ~0u, false},
      {"second's collide misses first's category", false, false, 1, ~0u, 2, 4, false},
      {"masks match both ways", false, false, 1, 2, 2, 1, true},
  };
  for (const SCase& c : cases) {
    // makeGeom would supply a body, so the body-less geoms are built directly.
    STestBoxGeom* g1 = c.bodyless ? new STestBoxGeom : makeGeom(box, c.sameBody ? body : nullptr);
    STestBoxGeom* g2 = c.bodyless ? new STestBoxGeom : makeGeom(box, c.sameBody ? body : nullptr);
    if (c.bodyless) {
      geoms.push_back(g1);
      geoms.push_back(g2);
      for (int i = 0; i < 6; ++i) g1->aabb[i] = g2->aabb[i] = box[i];
    }
    g1->categoryBits = c.cat1;
    g1->collideBits = c.col1;
    g2->categoryBits = c.cat2;
    g2->collideBits = c.col2;
    add(g1);
    add(g2);
    EXPECT_EQ(paired(g1, g2), c.pairs) << c.what;
    float moved[6] = {0.5f, 1.5f, 0, 1, 0, 1};
    move(g2, moved);  // through the update path too
    EXPECT_EQ(paired(g1, g2), c.pairs) << c.what << " (after a move)";
    set.removeObject(&g1->sweepSlot);
    set.removeObject(&g2->sweepSlot);
  }
}

TEST_F(SweepObjectsTest, OverlapKeptOrPassedThroughCreatesAndFreesNothing) {
  const float a[6] = {0, 4, 0, 4, 0, 4};
  float b[6] = {1, 2, 1, 2, 1, 2};
  STestBoxGeom* ga = makeGeom(a);
  STestBoxGeom* gb = makeGeom(b);
  add(ga);
  add(gb);
  ASSERT_TRUE(paired(ga, gb));
  // The pair exists, so this call only looks up its element. Getting the same index after the move
  // shows that the pair was kept, not freed and made again.
  const uint16_t elem = set.allocPairElem(ga->sweepSlot, gb->sweepSlot);
  uint32_t created = set.pairsCreated, freed = set.pairsFreed;
  b[0] = 2.5f;
  b[1] = 3.5f;
  move(gb, b);  // still inside
  EXPECT_EQ(set.allocPairElem(gb->sweepSlot, ga->sweepSlot), elem);
  EXPECT_EQ(set.pairsCreated, created);
  EXPECT_EQ(set.pairCount, 1u);

  // Through a thin wall in one update: apart before and after.
  const float wall[6] = {10, 10.5f, 0, 4, 0, 4};
  STestBoxGeom* gw = makeGeom(wall);
  add(gw);
  float c[6] = {6, 8, 1, 2, 1, 2};
  STestBoxGeom* gc = makeGeom(c);
  add(gc);
  created = set.pairsCreated;
  freed = set.pairsFreed;
  c[0] = 13;
  c[1] = 15;
  // The maximum passes the wall's minimum at 10, but the new box 13..15 misses 10..10.5, so
  // nothing is created. The minimum then passes the wall's maximum at 10.5, but the old box 6..8
  // missed the wall too, so nothing is freed.
  move(gc, c);
  EXPECT_EQ(set.pairsCreated, created);
  EXPECT_EQ(set.pairsFreed, freed);
  c[0] = -9;
  c[1] = -7;
  move(gc, c);  // and back through everything
  EXPECT_EQ(set.pairsCreated, created);
  EXPECT_EQ(set.pairsFreed, freed);
  ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set));
}

TEST_F(SweepObjectsTest, RemovingTwiceAnswersMinusTwoAndSlotsAreReused) {
  const float box[6] = {0, 1, 0, 1, 0, 1};
  STestBoxGeom* g1 = makeGeom(box);
  STestBoxGeom* g2 = makeGeom(box);
  add(g1);
  add(g2);
  EXPECT_EQ(g1->sweepSlot, 0);
  EXPECT_EQ(g2->sweepSlot, 1);
  // A copy of the number, because the removal writes -1 into the geom. It stands for a stale slot
  // that is in range but no longer in use.
  int32_t slot = g1->sweepSlot;
  EXPECT_EQ(set.removeObject(&g1->sweepSlot), 1);
  EXPECT_EQ(g1->sweepSlot, -1);
  EXPECT_EQ(set.removeObject(&slot), -2);
  EXPECT_EQ(slot, 0);  // unchanged
  int32_t outside = kSweepSlots;
  EXPECT_EQ(set.removeObject(&outside), -2);
  outside = -5;
  EXPECT_EQ(set.removeObject(&outside), -2);
  STestBoxGeom* g3 = makeGeom(box);
  add(g3);
  EXPECT_EQ(g3->sweepSlot, 0);
  EXPECT_TRUE(paired(g2, g3));
  ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set));
}

TEST_F(SweepObjectsTest, TheLastSlotSucceedsAndTheNextIsFatal) {
  // 8000 unit boxes on a 2-foot grid inside the level: no pairs.
  std::vector<rbxGeom*> all;
  for (int i = 0; i < kSweepSlots; ++i) {
    // 20 rows of 400 boxes with one-foot gaps: x starts run from -400 to 398 and z starts from
    // -400 to -362.
    const float x = -400.0f + 2.0f * static_cast<float>(i % 400);
    const float z = -400.0f + 2.0f * static_cast<float>(i / 400);
    const float box[6] = {x, x + 1, 0, 1, z, z + 1};
    auto* g = new STestBoxGeom;
    for (int k = 0; k < 6; ++k) g->aabb[k] = box[k];
    geoms.push_back(g);
    all.push_back(g);
  }
  CSweepHeap::lock();
  set.addObject(all.data(), kSweepSlots);
  CSweepHeap::unlock();
  EXPECT_EQ(set.count, static_cast<uint32_t>(kSweepSlots));
  EXPECT_EQ(all.back()->sweepSlot, kSweepSlots - 1);
  const float box[6] = {0, 1, 0, 1, 0, 1};
  STestBoxGeom* extra = makeGeom(box);
  // The death test runs its statement in a child process, so the set here stays full and extra
  // stays unregistered.
  EXPECT_EXIT(add(extra), ::testing::ExitedWithCode(1),
              "CSweepObjects::addObject - Too many objects \\(currently 8000 slots\\)");
  // A freed slot is the next one handed out.
  ASSERT_EQ(set.removeObject(&all[1234]->sweepSlot), 1);
  add(extra);
  EXPECT_EQ(extra->sweepSlot, 1234);
  ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set));
}

TEST_F(SweepObjectsTest, The11999thPairSucceedsAndTheNextIsFatal) {
  // 923 tall rods side by side on x and 13 flat bars across all of them at
  // different z: every bar meets every rod, nothing else meets: 13 x 923 =
  // 11999 pairs.
  constexpr int kRods = 923, kBars = 13;
  for (int i = 0; i < kRods; ++i) {
    // Rods are half a foot wide and a foot apart, the last at 442..442.5, inside the bars'
    // -490..460. Bars are a foot deep at two-foot steps in z, so neither rods nor bars touch their
    // own kind.
    const float x = -480.0f + static_cast<float>(i);
    const float rod[6] = {x, x + 0.5f, 0, 1, -400, 400};
    add(makeGeom(rod));
  }
  auto bar = [](int j, float* box) {
    const float z = -390.0f + 2.0f * static_cast<float>(j);
    const float b[6] = {-490, 460, 0, 1, z, z + 1};
    for (int k = 0; k < 6; ++k) box[k] = b[k];
  };
  for (int j = 0; j < kBars; ++j) {
    float box[6];
    bar(j, box);
    add(makeGeom(box));
  }
  EXPECT_EQ(set.pairCount, 11999u);
  // Element 0 is the null link, so this head means that the pool is used up.
  EXPECT_EQ(set.freeElemHead, 0);
  float box[6];
  bar(kBars, box);
  STestBoxGeom* more = makeGeom(box);
  EXPECT_EXIT(add(more), ::testing::ExitedWithCode(1),
              "SWEEP allocPairElem - no more!  Need to increase kMaxSweepPairElems");
  // Elements freed by a removal are handed out again.
  ASSERT_EQ(set.removeObject(&geoms[kRods]->sweepSlot), 1);
  EXPECT_EQ(set.pairCount, 11999u - kRods);
  // The removed bar gave back 923 elements, exactly what the new one needs for the same rods.
  add(more);
  EXPECT_EQ(set.pairCount, 11999u);
  ASSERT_NO_FATAL_FAILURE(checkSweepInvariants(set));
}

TEST_F(SweepObjectsTest, WakeWalkFollowsChainsAndStopsAtBodylessAndLocked) {
  // A chain of boxes along x, each touching the next:
  //   0 (awake) - 1 - 2 - [3 body-less] - 4      and   0 - 5 [locked] - 6
  auto boxAt = [](float x, float z, float* b) {
    const float v[6] = {x, x + 1, 0, 1, z, z + 1};
    for (int k = 0; k < 6; ++k) b[k] = v[k];
  };
  std::vector<STestBoxGeom*> g;
  float b[6];
  for (int i = 0; i < 5; ++i) {
    boxAt(static_cast<float>(i), 0, b);
    if (i == 3) {
      auto* bodyless = new STestBoxGeom;
      for (int k = 0; k < 6; ++k) bodyless->aabb[k] = b[k];
      geoms.push_back(bodyless);
      g.push_back(bodyless);
    } else {
      g.push_back(makeGeom(b));
    }
  }
  // Box 5 also shares an edge with box 1, at x = 1 and z = 1, and inclusive overlap pairs them.
  // The walk can thus reach 5 from either box, and the lock stops it both times.
  boxAt(0, 1, b);
  g.push_back(makeGeom(b));
  boxAt(0, 2, b);
  g.push_back(makeGeom(b));
  for (STestBoxGeom* x : g) add(x);
  // The body-less geom pairs with its bodied neighbours.
  ASSERT_TRUE(paired(g[2], g[3]));
  ASSERT_TRUE(paired(g[3], g[4]));
  rbBodyLock(g[5]->body);
  rbBodyEnable(g[0]->body);
  // These must start disabled, or the walk could not be credited with waking them. Box 3 is left
  // out because it has no body.
  for (int i : {1, 2, 4, 5, 6}) ASSERT_FALSE(rbBodyIsEnabled(g[i]->body)) << i;

  // A new stamp value makes every geom count as unvisited.
  set.stamp += 2;
  set.wakeTouching(g[0]->sweepSlot);
  EXPECT_TRUE(rbBodyIsEnabled(g[1]->body));
  EXPECT_TRUE(rbBodyIsEnabled(g[2]->body));
  EXPECT_FALSE(rbBodyIsEnabled(g[4]->body));  // behind the body-less geom
  EXPECT_FALSE(rbBodyIsEnabled(g[5]->body));  // locked
  EXPECT_FALSE(rbBodyIsEnabled(g[6]->body));  // behind the locked one
  // Boxes 3 and 5 are stamped too: the walk tests them and then goes no further. Boxes 4 and 6 lie
  // behind them and are not reached.
  for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(g[i]->sweepStamp, set.stamp) << i;
  EXPECT_NE(g[4]->sweepStamp, set.stamp);
  EXPECT_NE(g[6]->sweepStamp, set.stamp);

  // Once per stamp: a second walk with the same stamp visits nothing new.
  rbBodyDisable(g[1]->body);
  set.wakeTouching(g[0]->sweepSlot);
  EXPECT_FALSE(rbBodyIsEnabled(g[1]->body));
  set.stamp += 2;
  set.wakeTouching(g[0]->sweepSlot);
  EXPECT_TRUE(rbBodyIsEnabled(g[1]->body));
}

TEST_F(SweepObjectsTest, WakeWalkThroughAChainOfEveryObjectSucceeds) {
  // Boxes each touching the next only: the walk's stack holds all of them.
  constexpr int kChain = 600;
  std::vector<STestBoxGeom*> g;
  for (int i = 0; i < kChain; ++i) {
    // Steps of 1.5 are exact in a float, so each box starts at the very key where the last one
    // ends.
    const float x = -450.0f + static_cast<float>(i) * 1.5f;
    const float b[6] = {x, x + 1.5f, 0, 1, 0, 1};
    g.push_back(makeGeom(b));
    add(g.back());
  }
  set.stamp += 2;
  set.wakeTouching(g[0]->sweepSlot);
  for (STestBoxGeom* x : g) ASSERT_TRUE(rbBodyIsEnabled(x->body));
  // Only a push beyond every registered object overflows (a broken count).
  for (STestBoxGeom* x : g) rbBodyDisable(x->body);
  // Without a new stamp the walk would skip the geoms it has just visited.
  set.stamp += 2;
  // The lowered count exists only in the death test's child process, so the fixture still tears
  // down the real set.
  EXPECT_EXIT(
      {
        set.count = 10;
        set.wakeTouching(g[0]->sweepSlot);
      },
      ::testing::ExitedWithCode(1), "ID stack overflow");
}

}  // namespace
