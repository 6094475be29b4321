/*
 * Loads a two-node level and checks that the class record carries the radii from the level's text
 * into the actors. The order matters: the fixture registers the class, then the test writes the
 * level, opens it, sets up the actors and looks them up by name.
 */
#include "vehicles/vehicle_entry_node.h"

#include <gtest/gtest.h>

#include "entity/entity_class.h"
#include "entity/property_members.h"
#include "gamebase/game_test_support.h"

namespace {

class VehicleEntryNodes : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    CVehicleEntryNode::registerClass();
  }
};

// A node placed without radii boards within 1.0 ft and lets off within
// 5.0 ft; given radii are read from the level; set-up takes the node out of
// the active set.
TEST_F(VehicleEntryNodes, RadiiDefaultAndLoad) {
  const SEntityMember* entry = CVehicleEntryNode::s_classType.findMember("m_entryRadius");
  const SEntityMember* exit = CVehicleEntryNode::s_classType.findMember("m_exitRadius");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(entry->type, eEntityMember_Float);
  EXPECT_EQ(exit->type, eEntityMember_Float);
  EXPECT_EQ(CVehicleEntryNode::s_classType.getCurrentVersion(), 1u);

  SLevelDescription level;
  // The first node gives only a position, so its radii can come only from the defaults. The second
  // uses 2.5 and 8, which differ from the defaults 1 and 5, so a value that was not read would
  // show.
  level.actors = {{"VehicleEntryNode01", "CVehicleEntryNode", {{"pos", "10, 0, 5"}}},
                  {"VehicleEntryNode02", "CVehicleEntryNode",
                   {{"pos", "-4, 0, 2"}, {"m_entryRadius", "2.5"}, {"m_exitRadius", "8"}}}};
  writeWorldFile("nodes.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("nodes.lvl", error)) << error.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->setupAllActors(errors, warnings));
  // The cast gives null both for a missing actor and for one of another class, so the null checks
  // below cover both cases.
  auto* plain = dynamic_cast<CVehicleEntryNode*>(game->findActorByName("VehicleEntryNode01"));
  auto* given = dynamic_cast<CVehicleEntryNode*>(game->findActorByName("VehicleEntryNode02"));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(plain->m_entryRadius, 1.0f);
  EXPECT_EQ(plain->m_exitRadius, 5.0f);
  EXPECT_EQ(given->m_entryRadius, 2.5f);
  EXPECT_EQ(given->m_exitRadius, 8.0f);
  EXPECT_EQ(plain->getFlags() & kActorFlagInActiveSet, 0u);
}

}  // namespace
