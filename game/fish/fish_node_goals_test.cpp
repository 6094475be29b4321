/*
 * Drives the node and run-away goals by hand on small lakes and checks what they write to the
 * fish, its controller and the node table. openWithNodes() lays a fish and its territory at one
 * point and adds the nodes; the tests then call the goals' methods directly. Tests that loop over
 * several lakes unload the level after each round and fetch their pointers anew.
 */
#include "fish/fish_node_goals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/ai_node.h"
#include "fish/fish_test_fixture.h"
#include "ai/nav_mesh.h"

namespace {

class FishNodeTest : public CFishLakeTest {
 protected:
  // The fish, a territory of the given radius around it, and AI nodes.
  void openWithNodes(float territoryRadius, const std::vector<CVector>& nodes, uint32_t flags) {
    // Fish and territory share one point, so a node's distance from the fish is also its distance
    // from home.
    std::vector<SLevelActor> actors = {{"Territory", "CTerritoryNode", {{"pos", "25, -5, 25"}}},
                                       {"Fish", "CLMBass", {{"pos", "25, -5, 25"}}}};
    for (size_t i = 0; i < nodes.size(); ++i) {
      const CVector& p = nodes[i];
      actors.push_back({"Node" + std::to_string(i), "CAINode",
                        {{"pos", std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z)}}});
    }
    openLake(std::move(actors));
    dynamic_cast<CTestTerritoryNode*>(actor("Territory"))->radius = territoryRadius;
    for (size_t i = 0; i < nodes.size(); ++i) {
      CAINode* node = asAINode(actor(("Node" + std::to_string(i)).c_str()));
      node->type = flags;
      node->idleTime = 0.0f;
    }
    f = fish("Fish");
    c = &f->controller();
  }
  CNodeGoal* addNodeGoal(int32_t type) {
    c->addGoal(type);
    return dynamic_cast<CNodeGoal*>(c->goal(c->findGoalIndex(type)));
  }
  CActorBase* node(int32_t i) { return actor(("Node" + std::to_string(i)).c_str()); }

  CTestFish* f = nullptr;
  CFishAiController* c = nullptr;
};

TEST_F(FishNodeTest, AUsedNodeScoresOneHundredMore) {
  // Node 0 is 10 ft from the fish (0.01 a look), node 1 30 ft (0.09).
  openWithNodes(100.0f, {{35, -5, 25}, {55, -5, 25}}, 8u);
  CNodeGoal* g = addNodeGoal(eGoalFishEat);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->chooseNode());
  EXPECT_EQ(f->aiNode, node(0));
  ASSERT_EQ(g->tableCount, 2);
  EXPECT_FLOAT_EQ(g->table[0].score, 100.01f);
  EXPECT_FLOAT_EQ(g->table[1].score, 0.09f);
  f->leaveAINode(false);
  // Second look: node 0 has 100.02 and node 1 has 0.18, so node 1 is taken and rises to 100.18.
  ASSERT_TRUE(g->chooseNode());
  EXPECT_EQ(f->aiNode, node(1));
  f->leaveAINode(false);
  // 100.03 against 100.27: the nearer node again.
  ASSERT_TRUE(g->chooseNode());
  EXPECT_EQ(f->aiNode, node(0));
}

TEST_F(FishNodeTest, NodesWithoutTheGoalsBitAreIgnored) {
  // Bit 4 belongs to the jump goal; the node is skipped before it reaches the table, so the count
  // stays 0.
  openWithNodes(100.0f, {{35, -5, 25}}, 4u);
  CNodeGoal* g = addNodeGoal(eGoalFishEat);
  EXPECT_FALSE(g->chooseNode());
  EXPECT_EQ(g->tableCount, 0);
}

TEST_F(FishNodeTest, TheTableStopsAtFifty) {
  std::vector<CVector> nodes;
  // A grid of 11 by 5 nodes, 8 ft apart; the farthest, at x 90 and z 42, is about 67 ft from the
  // fish. All 55 are in range and fit the buffer of 64, so the table's own limit is what stops
  // them.
  for (int32_t i = 0; i < 55; ++i) nodes.emplace_back(10.0f + float(i % 11) * 8.0f, -5.0f, 10.0f + float(i / 11) * 8.0f);
  openWithNodes(100.0f, nodes, 8u);
  CNodeGoal* g = addNodeGoal(eGoalFishEat);
  g->chooseNode();
  EXPECT_EQ(g->tableCount, 50);
}

TEST_F(FishNodeTest, ANodeOutsideTheTerritoryCancelsTheWish) {
  for (float radius : {20.0f, 80.0f}) {
    SCOPED_TRACE(radius);
    // Flags 12 hold both 4 and 8, so the one node serves both goals. Its squared distance is 5000,
    // against 400 for radius 20 and 6400 for radius 80.
    openWithNodes(radius, {{75, -5, 75}}, 12u);  // about 71 ft from the fish
    f->ai.hungry = true;
    f->ai.jumping = true;
    CNodeGoal* eat = addNodeGoal(eGoalFishEat);
    eat->enter();
    EXPECT_EQ(f->ai.hungry, radius > 71.0f);
    // enter() sets the state before it checks the node, so the fish is feeding even when the wish
    // has lapsed.
    EXPECT_EQ(f->ai.fishState, eFishStateFeeding);
    // enter() keeps a node already in use, so this one is left first to make the jump goal choose
    // its own.
    f->leaveAINode(false);
    CNodeGoal* jump = addNodeGoal(eGoalJump);
    jump->enter();
    EXPECT_EQ(f->ai.jumping, radius > 71.0f);
    EXPECT_EQ(f->ai.fishState, eFishStateJumping);
    game->unloadLevel();
  }
}

TEST_F(FishNodeTest, JumpAndFeedTimersRunOutsideTheirStatesOnly) {
  openWithNodes(100.0f, {}, 8u);
  CNodeGoal* jump = addNodeGoal(eGoalJump);
  CNodeGoal* eat = addNodeGoal(eGoalFishEat);
  struct Case {
    int32_t state;
    bool jumpRuns;
    bool feedRuns;
  } cases[] = {{eFishStateJumping, false, true}, {eFishStateFeeding, true, false}, {eFishStateSwimming, true, true}};
  for (const Case& k : cases) {
    f->ai.fishState = k.state;
    f->ai.jumpTimer = 10.0f;
    f->ai.hungerTimer = 10.0f;
    jump->tick(1.0f);
    eat->tick(1.0f);
    EXPECT_EQ(f->ai.jumpTimer, k.jumpRuns ? 9.0f : 10.0f) << k.state;
    EXPECT_EQ(f->ai.hungerTimer, k.feedRuns ? 9.0f : 10.0f) << k.state;
  }
  // Ending a wish restarts its timer: 90-100 s and 30-60 s.
  jump->exit();
  eat->exit();
  // exit() draws the timers at random, so just their ranges can be checked.
  EXPECT_GE(f->ai.jumpTimer, 90.0f);
  EXPECT_LT(f->ai.jumpTimer, 100.0f);
  EXPECT_GE(f->ai.hungerTimer, 30.0f);
  EXPECT_LT(f->ai.hungerTimer, 60.0f);
}

class FishRunAwayTest : public CFishLakeTest {};

TEST_F(FishRunAwayTest, FleesTenFeetStraightAwaySnappedIntoTheWater) {
  struct Case {
    CVector fish;
    CVector larger;
    CVector target;
  } cases[] = {
      // Open water at a cell's centre: exactly 10 ft away.
      {{15, -5, 55}, {18, -5, 55}, {5, -5, 55}},
      // Fleeing off the lake's edge: back onto the edge cell, 4 ft inside.
      {{6, -5, 55}, {9, -5, 55}, {4, -5, 55}},
  };
  for (const Case& k : cases) {
    openLake({{"Small", "CLMBass", {}}, {"Big", "CLMBass", {}}});
    CTestFish* small = fish("Small");
    CTestFish* big = fish("Big");
    big->weight = 10.0f;
    const CEulerAngles zero(0, 0, 0);
    small->moveToEuler(&k.fish, &zero);
    big->moveToEuler(&k.larger, &zero);
    CFishAiController& c = small->controller();
    // The goal is already in the controller's list, without an addGoal() call as in the node
    // tests.
    CAIGoal* g = c.goal(c.findGoalIndex(eGoalFishRunAway));
    ASSERT_EQ(g->getDesirability(), 4.0f);
    // Flight is one-sided: the heavier fish finds no larger one and stays at 0.
    EXPECT_EQ(big->controller().goal(big->controller().findGoalIndex(eGoalFishRunAway))->getDesirability(), 0.0f);
    g->enter();
    g->update(1.0f / 30.0f);
    EXPECT_NEAR(c.targetPoint.x, k.target.x, 1e-4f);
    EXPECT_NEAR(c.targetPoint.z, k.target.z, 1e-4f);
    EXPECT_EQ(small->ai.currentAnimation, eFishAnimFastSwim);
    game->unloadLevel();
  }
}

TEST_F(FishRunAwayTest, ADespawnedLargerFishLeavesTheTargetAlone) {
  openLake({{"Small", "CLMBass", {{"pos", "15, -5, 55"}}}, {"Big", "CLMBass", {{"pos", "18, -5, 55"}}}});
  fish("Big")->weight = 10.0f;
  CFishAiController& c = fish("Small")->controller();
  CAIGoal* g = c.goal(c.findGoalIndex(eGoalFishRunAway));
  g->enter();
  destroyActor(fish("Big"), true);
  // A mark set after the larger fish is destroyed; a target written by update() would replace it.
  c.targetPoint = CVector(1, 2, 3);
  g->update(1.0f / 30.0f);
  EXPECT_EQ(c.targetPoint, CVector(1, 2, 3));
}

}  // namespace
