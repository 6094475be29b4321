// What the HUD reads of the lake's world actors: a spawner's marker takes
// its territory node's place and radius and its two counts (its own place
// and the map's default radius without a node); other actors are not
// described.

#include "hud_world_sources.h"

#include <gtest/gtest.h>

#include "fish/fish_spawner.h"
#include "fish/territory_node.h"
#include "fishing/buoy.h"
#include "hud/fish_finder.h"
#include "hud/hud_sources.h"

namespace {

TEST(HudWorldSources, ASpawnerShowsItsTerritoryNodesPlaceAndRadius) {
  CTerritoryNode node;
  node.setPosition(CVector(40.0f, -3.0f, 25.0f));
  node.radius = 75.0f;
  CFishSpawner spawner;
  spawner.setPosition(CVector(10.0f, 0.0f, 10.0f));
  spawner.m_initSpawnCount = 3;
  spawner.numSpawnsBeforeStop = 7;
  spawner.m_hTerritoryNode = node.getHandle();
  spawner.setTerritoryNode(&node);
  SHudSpawner marker;
  ASSERT_TRUE(describeSpawnerForHud(&spawner, &marker));
  EXPECT_EQ(marker.position, CVector(40.0f, -3.0f, 25.0f));
  EXPECT_EQ(marker.initSpawnCount, 3);
  EXPECT_EQ(marker.maxSpawns, 7);
  EXPECT_FLOAT_EQ(marker.radius, 75.0f);
}

TEST(HudWorldSources, ASpawnerWithoutANodeShowsItsOwnPlaceAndTheDefaultRadius) {
  CFishSpawner spawner;
  spawner.setPosition(CVector(10.0f, 0.0f, 12.0f));
  SHudSpawner marker;
  ASSERT_TRUE(describeSpawnerForHud(&spawner, &marker));
  EXPECT_EQ(marker.position, CVector(10.0f, 0.0f, 12.0f));
  EXPECT_FLOAT_EQ(marker.radius, kDefaultSpawnerRadius);
}

TEST(HudWorldSources, OtherActorsAreNotDescribed) {
  CTerritoryNode node;
  SHudSpawner marker;
  EXPECT_FALSE(describeSpawnerForHud(&node, &marker));
  CBuoy buoy;
  EXPECT_FALSE(describeSpawnerForHud(&buoy, &marker));
}

}  // namespace
