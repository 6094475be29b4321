// Territory nodes: the cover merging, the look-up hook, and the marker buoy
// of the arcade difficulty on flat water at 0 (gravity 32, frames of 1/32
// s) with a small marker model whose centre is 1 ft above the node.

#include "fish/territory_node.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fish/fish_territory.h"
#include "ai/path_point.h"
#include "ai/path_point_access.h"
#include "fish/trophy_prop.h"
#include "fish/world_actor_registrations.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "core/profile.h"
#include "dynamics/body.h"
#include "level_actors/box_actor_models.h"
#include "level_actors/box_actor_test_support.h"
#include "level_actors/rtt_gizmo_screen.h"

namespace {

CBoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return CBoundingBox(CVector(x0, y0, z0), CVector(x1, y1, z1));
}

// Min and max may each be off by up to 1e-4 ft, the root of 1e-8, which absorbs float rounding.
bool sameBox(const CBoundingBox& a, const CBoundingBox& b) {
  return (a.min - b.min).lengthSquared() < 1e-8f && (a.max - b.max).lengthSquared() < 1e-8f;
}

// The reach of 3 ft is tried just inside, exactly on and just past the limit, and only the last
// leaves two boxes. Where one box lies inside another, the small one comes first and finds nothing
// on its turn; the big one then absorbs it, so both orders of a pair are exercised.
TEST(TerritoryCover, BoxesMergeAsTheRulesSay) {
  const struct {
    const char* what;
    std::vector<CBoundingBox> in;
    std::vector<CBoundingBox> out;
  } cases[] = {
      {"corners 2.9 ft apart become one",
       {box(0, 0, 0, 1, 1, 1), box(3.9f, 0, 0, 5, 1, 1)},
       {box(0, 0, 0, 5, 1, 1)}},
      {"corners exactly 3 ft apart become one",
       {box(0, 0, 0, 1, 1, 1), box(4, 0, 0, 5, 1, 1)},
       {box(0, 0, 0, 5, 1, 1)}},
      {"corners 3.1 ft apart stay apart",
       {box(0, 0, 0, 1, 1, 1), box(4.1f, 0, 0, 5, 1, 1)},
       {box(0, 0, 0, 1, 1, 1), box(4.1f, 0, 0, 5, 1, 1)}},
      {"a box holding another's corner absorbs it",
       {box(0, 0, 0, 10, 10, 10), box(9, 9, 9, 20, 20, 20)},
       {box(0, 0, 0, 20, 20, 20)}},
      {"a box inside another goes",
       {box(4, 4, 4, 5, 5, 5), box(0, 0, 0, 10, 10, 10)},
       {box(0, 0, 0, 10, 10, 10)}},
      {"a chain of near boxes becomes one, a far one stays last",
       {box(0, 0, 0, 1, 1, 1), box(3, 0, 0, 4, 1, 1), box(6, 0, 0, 7, 1, 1), box(100, 0, 0, 101, 1, 1)},
       {box(0, 0, 0, 7, 1, 1), box(100, 0, 0, 101, 1, 1)}},
      {"nothing in, nothing out", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<CBoundingBox> boxes = c.in;
    mergeCoverBoxes(boxes);
    ASSERT_EQ(boxes.size(), c.out.size()) << c.what;
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(sameBox(boxes[i], c.out[i])) << c.what << " box " << i;
  }
}

// Dimension 3 gives 7..13 by 2..8 by -7..-1, and the extra foot on every side makes the expected
// box. With all four dimensions negative the 1 ft floor is used, so y runs 2..4 and then 1..5.
TEST(TerritoryCover, TheBoxAroundATreeTakesItsLargestDimension) {
  const float at[3] = {10, 2, -4};
  const float dims[4] = {3, -1, -1, -1};
  EXPECT_TRUE(sameBox(treeCoverBox(at, dims), box(6, 1, -8, 14, 9, 0)));
  const float none[4] = {-1, -1, -1, -1};
  EXPECT_TRUE(sameBox(treeCoverBox(at, none), box(8, 1, -6, 12, 5, -2)));
}

// The anchor is 5 ft up while most bodies are not, so a pull that took height into account would
// fail. The last case puts the body on the anchor, where dividing by the distance would give NaN.
TEST(TerritoryMarker, TheAnchorPullsWeaklyNearAndWithTheSquareFar) {
  const CVector anchor(0, 5, 0);
  const struct {
    CVector body;
    CVector pull;
  } cases[] = {
      {CVector(0.4f, -3, 0), CVector(-0.02f, 0, 0)},     // within 0.5 ft: 0.05 d, height ignored
      {CVector(0, 0, -0.3f), CVector(0, 0, 0.015f)},
      {CVector(2, 0, 0), CVector(-3.75f, 0, 0)},        // |d|^2 - 0.25 along d
      {CVector(0, 0, 3), CVector(0, 0, -8.75f)},
      {CVector(0, 5, 0), CVector(0, 0, 0)},
  };
  for (const auto& c : cases) {
    const CVector f = CTerritoryNode::anchorPull(anchor, c.body);
    EXPECT_NEAR(f.x, c.pull.x, 1e-5f);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_NEAR(f.z, c.pull.z, 1e-5f);
  }
}

class TerritoryNodeTest : public BoxActorTest {
 protected:
  // Swaps in a profile owned by the fixture at difficulty 0, the value that lets a buoy appear.
  // Registration must come before makeNode, which creates nodes by class name.
  void SetUp() override {
    BoxActorTest::SetUp();
    savedProfile = gPlayerProfile;
    gPlayerProfile = &profile;
    profile.difficulty = 0;
    registerTerritoryNode();
    // The marker: 1 x 0.2 x 1 ft around (0, 1, 0) with a collision part.
    ASSERT_TRUE(writeBoxModel("manmade/buoy_round", CVector(-0.5f, 0.9f, -0.5f), CVector(0.5f, 1.1f, 0.5f), true));
  }
  void TearDown() override {
    // The physics jobs may still be calling the force hook with a node's raw pointer, so they have
    // to finish before nodes are deleted.
    CPhysics::instance().waitForJobs();
    for (CTerritoryNode* n : nodes) {
      host.unregisterActor(n);
      delete n;
    }
    nodes.clear();
    setTerritoryNodeAccess({});
    gPlayerProfile = savedProfile;
    BoxActorTest::TearDown();
  }
  // Returns a node that is registered and placed but not set up, so a test can still change
  // radius, size or the tree lookup before calling setupOrDie. The fixture keeps it in nodes and
  // deletes it in TearDown.
  CTerritoryNode* makeNode(const CVector& at, bool marker) {
    String error;
    CTerritoryNode* node = CTerritoryNode::castFrom(
        static_cast<CActorBase*>(createEntityByNameGlobal("CTerritoryNode", error)));
    EXPECT_NE(node, nullptr) << error.c_str();
    if (node == nullptr) return nullptr;
    nodes.push_back(node);
    node->setName("Territory");
    node->m_bSpawnMarker = marker;
    host.registerActor(node);
    node->moveTo(&at, nullptr);
    return node;
  }
  // One round is one frame: process adds the anchor pull first, then the physics runs with it. 320
  // rounds of 1/32 s are 10 s, which the tests allow for the buoy to settle.
  void step(int32_t n) {
    CPhysics& p = CPhysics::instance();
    for (int32_t i = 0; i < n; ++i) {
      for (CTerritoryNode* node : nodes) node->process(kBoxFrame);
      p.beginFrameJobs();
      p.frameUpdate();
    }
  }
  float bodyY(CTerritoryNode* node) { return rbBodyGetPosition(node->getMarkerBody())[1]; }

  PlayerProfile profile;
  PlayerProfile* savedProfile = nullptr;
  std::vector<CTerritoryNode*> nodes;
};

TEST_F(TerritoryNodeTest, PropertiesBoundsAndTheLookUpHook) {
  CTerritoryNode* node = makeNode(CVector(10, 0, 10), false);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->leftSide);
  EXPECT_EQ(node->radius, 5.0f);
  EXPECT_FALSE(node->m_bSpawnMarker);
  ASSERT_NE(CTerritoryNode::s_classType.findMember("size"), nullptr);
  EXPECT_EQ(CTerritoryNode::s_classType.getObjectSize(), sizeof(CTerritoryNode));
  EXPECT_EQ(node->getFlags() & 0xDu, 0xDu);
  node->size = CVector(4, 3, 2);
  node->radius = 42.0f;
  // Set to true first, so that false after setup shows that setup cleared it.
  node->setRestOnActorValid(true);
  node->setupOrDie();
  EXPECT_FALSE(node->isRestOnActorValid());
  EXPECT_TRUE(sameBox(node->getBounds(), box(-2, 0, -1, 2, 3, 1)));
  EXPECT_EQ(node->getMarkerBody(), nullptr);
  EXPECT_EQ(node->getBody(0), nullptr);
  // The fish AI reads the radius and the polygon list through the hook.
  EXPECT_EQ(territoryRadius(node), 42.0f);
  // Compares addresses: the hook has to give the node's own vector, not a copy.
  EXPECT_EQ(territoryPolygons(node), &node->polygons);
}

// Globals, because the lookup is a plain function pointer and can't carry captured state.
std::vector<STreeCollisionRecord> g_trees;
float g_lookupRadius = 0.0f;
int32_t lookUpTrees(const float[3], float radius, std::vector<STreeCollisionRecord>& out) {
  g_lookupRadius = radius;
  out = g_trees;
  return int32_t(out.size());
}

STreeCollisionRecord tree(float x, float z, float size) {
  STreeCollisionRecord r;
  r.kind = 0;
  r.position[0] = x;
  r.position[2] = z;
  r.dimensions[0] = size;
  return r;
}

TEST_F(TerritoryNodeTest, TheTreesInTheRadiusBecomeMergedCoverBoxes) {
  // Two trees whose boxes come within 3 ft, a third far off.
  g_trees = {tree(0, 0, 1), tree(6.5f, 0, 1), tree(40, 0, 2)};
  setTerritoryTreeLookup(lookUpTrees);
  CTerritoryNode* node = makeNode(CVector(0, 0, 0), false);
  node->radius = 50.0f;
  node->setupOrDie();
  setTerritoryTreeLookup(nullptr);
  EXPECT_EQ(g_lookupRadius, 50.0f);
  EXPECT_EQ(node->trees.size(), 3u);
  ASSERT_EQ(node->getCoverBoxes().size(), 2u);
  // The trees at 0 and 6.5 give x from -2 to 2 and from 4.5 to 8.5. The gap of 2.5 ft is within
  // reach, so one box from -2 to 8.5 remains.
  EXPECT_TRUE(sameBox(node->getCoverBoxes()[0], box(-2, -1, -2, 8.5f, 3, 2)));
  EXPECT_TRUE(sameBox(node->getCoverBoxes()[1], box(37, -1, -3, 43, 5, 3)));
}

TEST_F(TerritoryNodeTest, OnlyTheArcadeDifficultyShowsAMarker) {
  // The flag is on for both nodes; only the difficulty differs. It is read when setup runs, so
  // changing the profile between the two setups is enough.
  profile.difficulty = 1;
  CTerritoryNode* node = makeNode(CVector(0, 0, 0), true);
  node->setupOrDie();
  EXPECT_EQ(node->getMarkerBody(), nullptr);
  profile.difficulty = 0;
  CTerritoryNode* arcade = makeNode(CVector(20, 0, 0), true);
  arcade->setupOrDie();
  ASSERT_NE(arcade->getMarkerBody(), nullptr);
  EXPECT_NE(arcade->getBody(0), nullptr);
  EXPECT_NEAR(arcade->markerCentre.y, 1.0f, 1e-5f);
  EXPECT_NEAR(arcade->markerStart.y, 1.0f, 1e-5f);
  EXPECT_NEAR(arcade->markerBoundsBottom, 0.9f, 1e-5f);
  EXPECT_EQ(arcade->anchor.x, 20.0f);
}

TEST_F(TerritoryNodeTest, TheMarkerCeilingIsMeasuredFromALowWaterSurface) {
  setWater(true, -6.5f);
  CTerritoryNode* node = makeNode(CVector(0, -6.5f, 0), true);
  node->setupOrDie();
  ASSERT_NE(node->getMarkerBody(), nullptr);
  step(320);
  EXPECT_NEAR(bodyY(node), -6.0f, 0.03f);
  // Lifted 3 ft over the water it is put back to 0.75 ft over it.
  rbBodySetPosition(node->getMarkerBody(), 0, -3.5f, 0);
  // The lift to -3.5 is already below 0.75 in absolute height, so this would fail if the ceiling
  // were measured from 0 rather than from the water.
  step(1);
  EXPECT_LE(bodyY(node), -6.5f + 0.75f + 1e-5f);
}

TEST_F(TerritoryNodeTest, TheMarkerFloatsHalfAFootAboveTheWaterAndStaysUnderTheCeiling) {
  setWater(true, 0.0f);
  CTerritoryNode* node = makeNode(CVector(0, 0, 0), true);
  node->setupOrDie();
  ASSERT_NE(node->getMarkerBody(), nullptr);
  // Stiffness 2 m g: the probe 1 ft below the centre rests 0.5 ft under.
  step(320);
  // Lift of 2 m g x depth equals the weight m g at a depth of 0.5, which puts the probe at -0.5
  // and the body 1 ft above it.
  EXPECT_NEAR(bodyY(node), 0.5f, 0.03f);
  // The node keeps the model's origin, the centre (1 ft up) below the body.
  EXPECT_NEAR(node->getPosition().y, bodyY(node) - 1.0f, 1e-4f);
  EXPECT_NEAR(node->getPosition().x, 0.0f, 0.05f);

  // Lifted above 0.75 it is put back on the next step.
  rbBodySetPosition(node->getMarkerBody(), 0, 3, 0);
  step(1);
  EXPECT_LE(bodyY(node), 0.75f + 1e-5f);
  EXPECT_LE(node->getPosition().y, 0.75f - 1.0f + 1e-5f);

  // Fallen out of the world: body and geoms disabled.
  CPhysics::instance().waitForJobs();
  rbBodySetPosition(node->getMarkerBody(), 0, -1001, 0);
  // Called directly, so the drop is judged at exactly -1001, below the limit of -1000, with no
  // simulation step in between.
  node->markerPostStep();
  EXPECT_FALSE(rbBodyIsEnabled(node->getMarkerBody()));
}

TEST_F(TerritoryNodeTest, QueriesByKind) {
  CTerritoryNode* plain = makeNode(CVector(0, 0, 0), false);
  plain->setupOrDie();
  CCollisionInfo q;
  // The segment runs right through the node's place, yet without a body the answer is false
  // whatever the query.
  q.setSegment(CVector(-5, 1, 0), CVector(5, 1, 0));
  CActorCollisionQuery none(q);
  EXPECT_FALSE(plain->collidesWith(&none));

  CTerritoryNode* node = makeNode(CVector(30, 0, 0), true);
  node->setupOrDie();
  // The buoy's slab spans 0.9 to 1.1 ft, so a segment at 1 crosses it and one at 3 passes over.
  // Kinds 1, 3 and 6 have no branch in collidesWith and miss even at height 1.
  const struct {
    int32_t kind;
    float height;
    bool hit;
  } cases[] = {
      {0, 1.0f, true}, {2, 1.0f, true}, {5, 1.0f, true}, {8, 1.0f, true}, {12, 1.0f, true},
      {7, 1.0f, true}, {4, 1.0f, true}, {1, 1.0f, false}, {3, 1.0f, false}, {6, 1.0f, false},
      {0, 3.0f, false}, {7, 3.0f, false},
  };
  for (const auto& c : cases) {
    CCollisionInfo query;
    query.setSegment(CVector(25, c.height, 0), CVector(35, c.height, 0));
    query.collisionClass = c.kind;
    CActorCollisionQuery view(query);
    EXPECT_EQ(node->collidesWith(&view), c.hit) << "kind " << c.kind << " at " << c.height;
  }
}

using TerritoryNodeDeathTest = TerritoryNodeTest;

TEST_F(TerritoryNodeDeathTest, MoreTreesThanAnArrayMayHoldIsFatal) {
  g_trees.assign(65537, tree(0, 0, 1));
  setTerritoryTreeLookup(lookUpTrees);
  CTerritoryNode* node = makeNode(CVector(0, 0, 0), false);
  // The list is one tree over the limit. The death statement runs in a child process, so the test
  // itself goes on and the lines after it restore the shared lookup and list.
  EXPECT_DEATH(node->setupOrDie(), "Attempt to grow array beyond max allowed allocation size of 65536");
  setTerritoryTreeLookup(nullptr);
  g_trees.clear();
}

TEST_F(TerritoryNodeTest, TheWorldActorsTableGivesFactoriesAndSizes) {
  int32_t count = 0;
  const SStartupRegistration* table = getWorldActorRegistrations(count);
  ASSERT_EQ(count, 4);
  const struct {
    const char* name;
    size_t size;
  } classes[] = {{"CTerritoryNode", sizeof(CTerritoryNode)}, {"CPathPoint", sizeof(CPathPoint)},
                 {"CTrophyProp", sizeof(CTrophyProp)}, {"CRTTGizmoScreen", sizeof(CRTTGizmoScreen)}};
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(table[i].name, classes[i].name);
    table[i].registerFunction();
    CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, classes[i].name);
    ASSERT_NE(type, nullptr) << classes[i].name;
    EXPECT_EQ(type->getObjectSize(), classes[i].size) << classes[i].name;
    String error;
    CEntity* made = createEntityByNameGlobal(classes[i].name, error);
    ASSERT_NE(made, nullptr) << error.c_str();
    EXPECT_EQ(made->getClassType(), type);
    delete made;
  }
  // TearDown resets the territory access but not the path point's, so that one is reset here.
  setPathPointAccess({});
}

TEST_F(TerritoryNodeDeathTest, AMarkerModelWithoutACollisionMeshIsFatal) {
  // Replaces the fixture's model with one that has no collision part, before setup loads it.
  ASSERT_TRUE(writeBoxModel("manmade/buoy_round", CVector(-0.5f, 0.9f, -0.5f), CVector(0.5f, 1.1f, 0.5f), false));
  CTerritoryNode* node = makeNode(CVector(0, 0, 0), true);
  node->setName("Nomesh");
  // The expected text is a regular expression, so the parentheses are escaped; the name in it
  // shows that the message identifies the failing node.
  EXPECT_DEATH(node->setupOrDie(),
               "CTerritoryNode::setupMarkerPhysics\\(\\) 'Nomesh' - You asked for a collision mesh but didn't give "
               "me one");
}

}  // namespace
