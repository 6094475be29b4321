#include "ai/obstacle_avoidance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "actors/actor_base.h"
#include "ai/avoidance_test_support.h"
#include "collision/collision_query.h"
#include "entity/startup_registrations.h"

namespace {

int32_t s_testVersion = 1;

// Movers are plain actors; crates descend from the box actor.
CEntityClassType s_moverClass("CAvoidTestMover", nullptr, &s_testVersion, 1, &g_entityClass_CActorBase, 0);
CEntityClassType s_crateClass("CAvoidTestCrate", nullptr, &s_testVersion, 1, &g_entityClass_CBoxActor, 0);

class ObstacleAvoidance : public ::testing::Test {
 protected:
  void SetUp() override {
    avoider = std::make_unique<CObstacleAvoidance>();
    avoider->setLevel(&level);
    owner = level.add(&s_moverClass, CVector(0, 0, 0), CVector(0.5f, 0, 0.5f), 6.0f);
    owner->carryable = false;  // a character never stands in its own way
  }

  SAvoidanceQuery query(const CVector& goal, const CVector& point, CActorBase* who = nullptr) {
    SAvoidanceQuery q;
    q.owner = who != nullptr ? who : owner;
    q.start = q.owner->getPosition();
    q.goal = goal;
    q.point = point;
    q.flags = kAvoidPlanOnGrid;
    return q;
  }

  CFakeLevel level;
  std::unique_ptr<CObstacleAvoidance> avoider;
  CAvoidTestActor* owner = nullptr;
};

// Least x/z distance between the segment a..b and an upright box's footprint,
// sampled finely along the segment (independent of the avoider's sweeps).
float clearanceToBox(const CVector& a, const CVector& b, const CVector& centre, float halfX, float halfZ) {
  float best = 1e30f;
  for (int32_t i = 0; i <= 400; ++i) {
    const CVector p = a + (b - a) * (float(i) / 400.0f);
    const float dx = std::max(std::fabs(p.x - centre.x) - halfX, 0.0f);
    const float dz = std::max(std::fabs(p.z - centre.z) - halfZ, 0.0f);
    best = std::min(best, std::sqrt(dx * dx + dz * dz));
  }
  return best;
}

}  // namespace

TEST(AvoidanceQuery, StartGoalAndReachedRules) {
  SAvoidanceQuery q;
  EXPECT_EQ(q.radius, 1.5f);
  EXPECT_EQ(q.start.x, 2147483648.0f);
  q.anchor = CVector(0, 0, 0);
  // Within 4.0 / 1.5 of the anchor: no move reported; beyond: bit 14.
  EXPECT_FALSE(q.setStart(CVector(4.0f, 1.5f, -4.0f), 4.0f, 1.5f));
  EXPECT_EQ(q.flags, 0u);
  EXPECT_TRUE(q.setStart(CVector(4.01f, 0, 0), 4.0f, 1.5f));
  EXPECT_EQ(q.flags, kAvoidStartMoved);
  EXPECT_EQ(q.previousStart.x, 4.0f);  // the earlier start
  // The same x/z with another height keeps the previous start.
  q.setStart(CVector(4.01f, 1.0f, 0), 4.0f, 1.5f);
  EXPECT_EQ(q.previousStart.x, 4.0f);
  EXPECT_EQ(q.start.y, 0.0f);

  q.previousGoal = CVector(10, 0, 10);
  q.flags = 0x20;
  EXPECT_FALSE(q.setGoal(CVector(10.5f, 0.5f, 9.5f), 0.5f, 0.5f));
  EXPECT_EQ(q.flags, 0x20u);
  EXPECT_TRUE(q.setGoal(CVector(10, 0.6f, 10), 0.5f, 0.5f));
  EXPECT_EQ(q.flags, 0u);

  // Moving along +x from (0,0,0) to (1,0,0).
  q.previousStart = CVector(0, 0, 0);
  q.start = CVector(1, 0, 0);
  const struct {
    CVector p;
    bool reached;
  } cases[] = {
      {{1.0f, 1.0f, 1.0f}, false},   // 1.0 to the side
      {{1.4f, 0.0f, 0.0f}, false},   // ahead along the move
      {{0.6f, 0.0f, 0.2f}, true},    // behind
      {{1.0f, 1.4f, 0.0f}, true},    // same x/z
      {{1.0f, 1.5f, 0.0f}, false},   // 1.5 above is not near
      {{1.0f, 0.0f, 0.4f}, true},    // square to the move
      {{1.51f, 0.0f, 0.0f}, false},  // beyond 0.5
  };
  for (const auto& c : cases) EXPECT_EQ(q.isPointReached(c.p), c.reached) << c.p.x << " " << c.p.y << " " << c.p.z;
  q.previousStart = q.start;  // not moving: only the exact x/z is reached
  EXPECT_FALSE(q.isPointReached(CVector(0.6f, 0, 0)));
}

TEST_F(ObstacleAvoidance, PointAtTheStartComesBackAtOnce) {
  level.add(&s_moverClass, CVector(0, 0, 3));
  SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 0));
  const CVector answer = avoider->avoid(q);
  EXPECT_EQ(answer.x, 0.0f);
  EXPECT_EQ(answer.z, 0.0f);
  EXPECT_EQ(level.searches, 0);
  EXPECT_EQ(avoider->cachedCount(), 0);
}

TEST_F(ObstacleAvoidance, NothingInReachOrInTheCorridorGivesThePoint) {
  const struct {
    CVector obstacle;
    bool present;
  } cases[] = {
      {{0, 0, 0}, false},                      // nothing at all
      {{0, 0, 30}, true},                      // beyond reach (5 ft ahead plus the box)
      {{6, 0, 4}, true},                       // in reach, beside the 4 ft wide corridor
      {{-6, 0, 2}, true}, {{0, 0, -4}, true},  // behind
  };
  for (const auto& c : cases) {
    level.actors.resize(1);
    if (c.present) level.add(&s_moverClass, c.obstacle);
    SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
    const CVector answer = avoider->avoid(q);
    EXPECT_EQ(answer.x, 0.0f) << c.obstacle.x << " " << c.obstacle.z;
    EXPECT_EQ(answer.z, 5.0f);
    EXPECT_EQ(q.obstacle, nullptr);
    EXPECT_EQ(avoider->cachedCount(), 0);
  }
}

TEST_F(ObstacleAvoidance, ObstaclesCountUpToSixFeetAboveOrBelow) {
  const struct {
    float height;
    bool counts;
  } cases[] = {{6.0f, true}, {6.5f, false}, {-6.0f, true}, {-6.5f, false}};
  for (const auto& c : cases) {
    level.actors.resize(1);
    avoider->reset();
    CAvoidTestActor* log = level.add(&s_moverClass, CVector(0, c.height, 5), CVector(1.5f, 0, 1.5f), 6.0f);
    SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
    const CVector answer = avoider->avoid(q);
    EXPECT_EQ(q.obstacle, c.counts ? log : nullptr) << c.height;
    EXPECT_EQ(answer.x != 0.0f || answer.z != 5.0f, c.counts) << c.height;
  }
}

TEST_F(ObstacleAvoidance, RoutesAroundBoxesKeepOutOfMarkedCells) {
  const struct {
    std::vector<CVector> boxes;
  } cases[] = {
      {{CVector(0, 0, 6)}},
      {{CVector(0.5f, 0, 6)}},
      {{CVector(0, 0, 6), CVector(-3.5f, 0, 9)}},
      {{CVector(0.5f, 0, 5), CVector(4.0f, 0, 8), CVector(-3.0f, 0, 10)}},
  };
  for (const auto& c : cases) {
    level.actors.resize(1);
    avoider->reset();
    for (const CVector& b : c.boxes) level.add(&s_crateClass, b);
    SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
    const CVector answer = avoider->avoid(q);
    ASSERT_GE(q.flags & kAvoidFailed, 0u);
    EXPECT_EQ(q.flags & kAvoidFailed, 0u) << c.boxes.size();
    ASSERT_GT(avoider->routeCellCount(), 2);
    for (int32_t i = 0; i < avoider->routeCellCount(); ++i) {
      const int32_t cell = avoider->routeCell(i);
      EXPECT_FALSE(avoider->isCellMarked(cell)) << "cell " << cell;
      // No route cell centre lies on a box's footprint.
      const CVector centre = avoider->cellCentreWorld(cell);
      for (const CVector& b : c.boxes)
        EXPECT_TRUE(std::fabs(centre.x - b.x) >= 1.5f || std::fabs(centre.z - b.z) >= 1.5f) << "cell " << cell;
    }
    // The route ends at the goal's cell; the answer is one of its points, and
    // the straight walk there stays off every box.
    EXPECT_EQ(avoider->routeCell(avoider->routeCellCount() - 1), avoider->cellAt(q.goal));
    const int32_t answerCell = avoider->cellAt(answer);
    bool onRoute = false;
    for (int32_t i = 0; i < avoider->routeCellCount(); ++i) onRoute = onRoute || avoider->routeCell(i) == answerCell;
    EXPECT_TRUE(onRoute);
    EXPECT_FALSE(answer.x == 0.0f && answer.z == 5.0f);
    for (const CVector& b : c.boxes) EXPECT_GT(clearanceToBox(q.start, answer, b, 1.5f, 1.5f), 0.0f);
    EXPECT_FALSE(q.isPointReached(answer));
    EXPECT_EQ(avoider->cachedCount(), 1);
  }
}

TEST_F(ObstacleAvoidance, BoxAheadMarksTheCellsWorkedOutByHand) {
  // A 3 x 3 ft box 6 ft ahead: the grid starts 8 ft ahead, so the box's
  // footprint covers grid x -1.5..1.5 and z -3.5..-0.5; its centre cell is
  // column 16, row 14, its circle r^2 = 4.5 and its inner value 1.5^2 - 1.
  // Marked: cells within the circle whose offset is at most 1.25 or whose
  // centre lies on or inside the footprint.
  level.add(&s_crateClass, CVector(0, 0, 6));
  SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
  avoider->avoid(q);
  const int32_t expected[][2] = {{14, 14}, {15, 13}, {15, 14}, {15, 15}, {16, 12}, {16, 13},
                                 {16, 14}, {16, 15}, {17, 13}, {17, 14}, {17, 15}};
  std::vector<int32_t> want;
  for (const auto& cr : expected) want.push_back(cr[1] * 32 + cr[0]);
  std::vector<int32_t> got;
  for (int32_t cell = 0; cell < CObstacleAvoidance::kCellCount; ++cell)
    if (avoider->isCellMarked(cell)) got.push_back(cell);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // The grid lies 8 ft ahead: the start is in row 8, the goal in row 28.
  EXPECT_EQ(avoider->cellAt(q.start), 8 * 32 + 16);
  EXPECT_EQ(avoider->cellAt(q.goal), 28 * 32 + 16);
}

TEST_F(ObstacleAvoidance, BlockedQueryAnswersTheOwnPositionAndCachesTheFailure) {
  const struct {
    CEntityClassType* type;
    uint32_t flags;
  } cases[] = {{&s_crateClass, kAvoidBlockedByBox}, {&s_moverClass, kAvoidBlockedByOther}};
  for (const auto& c : cases) {
    level.actors.resize(1);
    level.walls.clear();
    avoider->reset();
    CAvoidTestActor* blocker = level.add(c.type, CVector(0, 0, 5));
    // A pen of walls two feet around the character.
    level.addWall(CVector(-2, 0, -2), CVector(2, 0, -2));
    level.addWall(CVector(2, 0, -2), CVector(2, 0, 2));
    level.addWall(CVector(2, 0, 2), CVector(-2, 0, 2));
    level.addWall(CVector(-2, 0, 2), CVector(-2, 0, -2));
    SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
    const CVector answer = avoider->avoid(q);
    EXPECT_EQ(answer.x, 0.0f);
    EXPECT_EQ(answer.z, 0.0f);
    EXPECT_EQ(q.flags, kAvoidPlanOnGrid | c.flags);
    EXPECT_EQ(q.obstacle, blocker);
    const auto* entry = avoider->findCached(owner);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flags, c.flags);
    EXPECT_GE(entry->lifetime, 0.1f);
    EXPECT_LE(entry->lifetime, 1.0f);

    // The cached failure answers again without a search, flags and all.
    const int32_t searches = level.searches;
    SAvoidanceQuery again = query(CVector(0.1f, 0, 20), CVector(0, 0, 5));
    const CVector second = avoider->avoid(again);
    EXPECT_EQ(level.searches, searches);
    EXPECT_EQ(second.z, 0.0f);
    EXPECT_EQ(again.flags, kAvoidPlanOnGrid | c.flags);
    EXPECT_EQ(again.obstacle, blocker);

    avoider->ageCache(entry->lifetime - 0.01f);
    EXPECT_EQ(avoider->cachedCount(), 1);
    avoider->ageCache(0.01f);
    EXPECT_EQ(avoider->cachedCount(), 0);
  }
}

TEST_F(ObstacleAvoidance, CachedAnswersNameNoDeletedActor) {
  level.add(&s_moverClass, CVector(0, 0, 6));
  level.addWall(CVector(-2, 0, -2), CVector(2, 0, -2));
  level.addWall(CVector(2, 0, -2), CVector(2, 0, 2));
  level.addWall(CVector(2, 0, 2), CVector(-2, 0, 2));
  level.addWall(CVector(-2, 0, 2), CVector(-2, 0, -2));
  SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
  avoider->avoid(q);
  ASSERT_NE(q.flags & kAvoidFailed, 0u);
  // The blocker goes away while its failure is still cached: the cached
  // answer comes back without it.
  level.actors.pop_back();
  SAvoidanceQuery again = query(CVector(0, 0, 20), CVector(0, 0, 5));
  avoider->avoid(again);
  EXPECT_NE(again.flags & kAvoidFailed, 0u);
  EXPECT_EQ(again.obstacle, nullptr);
  // So does the owner: its entry matches no actor made later.
  level.actors.erase(level.actors.begin());
  CAvoidTestActor* next = level.add(&s_moverClass, CVector(0, 0, 0), CVector(0.5f, 0, 0.5f), 6.0f);
  EXPECT_EQ(avoider->findCached(next), nullptr);
  EXPECT_EQ(avoider->cachedCount(), 1);
}

TEST_F(ObstacleAvoidance, ThirtyThirdOwnerIsNotCached) {
  level.add(&s_crateClass, CVector(0, 0, 6));
  std::vector<CAvoidTestActor*> owners;
  for (int32_t i = 0; i < 33; ++i) {
    CAvoidTestActor* mover = level.add(&s_moverClass, CVector(0, 0, 0), CVector(0.5f, 0, 0.5f), 6.0f);
    mover->carryable = false;
    owners.push_back(mover);
  }
  for (CAvoidTestActor* mover : owners) {
    SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5), mover);
    avoider->avoid(q);
  }
  EXPECT_EQ(avoider->cachedCount(), 32);
  EXPECT_NE(avoider->findCached(owners[31]), nullptr);
  EXPECT_EQ(avoider->findCached(owners[32]), nullptr);
}

TEST_F(ObstacleAvoidance, MovedGoalRecomputesIntoTheSameEntry) {
  level.add(&s_crateClass, CVector(0, 0, 6));
  const struct {
    CVector move;
    bool recomputes;
  } cases[] = {
      {{0.49f, 0, 0}, false}, {{0.5f, 0, 0}, true},   {{0, 0, -0.49f}, false},
      {{0, 0, -0.5f}, true},  {{0, 1.99f, 0}, false}, {{0, -2.0f, 0}, true},
  };
  for (const auto& c : cases) {
    avoider->reset();
    SAvoidanceQuery first = query(CVector(0, 0, 20), CVector(0, 0, 5));
    const CVector answer = avoider->avoid(first);
    const auto* entry = avoider->findCached(owner);
    ASSERT_NE(entry, nullptr);
    const int32_t searches = level.searches;
    SAvoidanceQuery moved = query(CVector(0, 0, 20) + c.move, CVector(0, 0, 5));
    const CVector again = avoider->avoid(moved);
    EXPECT_EQ(level.searches, searches + (c.recomputes ? 1 : 0)) << c.move.x << " " << c.move.y << " " << c.move.z;
    EXPECT_EQ(avoider->findCached(owner), entry);
    EXPECT_EQ(avoider->cachedCount(), 1);
    const CVector expectedGoal = c.recomputes ? moved.goal : first.goal;
    EXPECT_EQ(entry->goal.x, expectedGoal.x);
    EXPECT_EQ(entry->goal.y, expectedGoal.y);
    EXPECT_EQ(entry->goal.z, expectedGoal.z);
    if (!c.recomputes) {
      EXPECT_EQ(again.x, answer.x);
    }
  }
}

TEST_F(ObstacleAvoidance, AnswersAfterEveryCounterWrappedEqualAFreshObjects) {
  // Every query builds the grid once. One query marks cells on the right
  // that no other query marks, exactly 65,536 builds before the comparison:
  // a stale stamp of a wrapped counter would read as current there and push
  // the route around the box ahead to its other side.
  CAvoidTestActor* ahead = level.add(&s_crateClass, CVector(0, 0, 6));
  CAvoidTestActor* right = level.add(&s_moverClass, CVector(3.5f, 0, 6), CVector(1.5f, 0, 2.0f));
  auto scene = [&](CObstacleAvoidance& a, int32_t which) {
    ahead->carryable = which == 0;
    right->carryable = which == 1;
    SAvoidanceQuery q = query(CVector(0, 0, 20), CVector(0, 0, 5));
    const CVector answer = a.avoid(q);
    a.ageCache(2.0f);
    std::vector<int32_t> route;
    for (int32_t i = 0; i < a.routeCellCount(); ++i) route.push_back(a.routeCell(i));
    return std::make_tuple(answer, q.flags, route);
  };
  constexpr int32_t kQueries = 70000;
  for (int32_t i = 0; i < kQueries; ++i) scene(*avoider, i == kQueries - 65536 ? 1 : 0);
  EXPECT_LE(avoider->markGeneration(), kQueries - 65535);
  EXPECT_LT(avoider->openGeneration(), 32767);
  CObstacleAvoidance fresh;
  fresh.setLevel(&level);
  for (int32_t which = 0; which < 2; ++which) {
    const auto expected = scene(fresh, which);
    const auto got = scene(*avoider, which);
    EXPECT_EQ(std::get<0>(got).x, std::get<0>(expected).x) << which;
    EXPECT_EQ(std::get<0>(got).y, std::get<0>(expected).y) << which;
    EXPECT_EQ(std::get<0>(got).z, std::get<0>(expected).z) << which;
    EXPECT_EQ(std::get<1>(got), std::get<1>(expected)) << which;
    EXPECT_EQ(std::get<2>(got), std::get<2>(expected)) << which;
  }
}
