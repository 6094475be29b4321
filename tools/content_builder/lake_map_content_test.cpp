// The first lake's map content: its set copies under the lake's name and
// the map picture, checked against the lake's layout worked out by hand.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <cmath>

#include "lake_boat_content.h"
#include "lake_content.h"
#include "lake_map_content.h"

namespace {

using namespace lake_map_content;

TEST(LakeMapContent, OnlyTheFirstLevelSetsFilesAreCopiedUnderTheLakesName) {
  const std::vector<SNamedFile> files = {
      {"sets\\MAINMENU_OUTDOOR.bst", {1}},
      {"sets\\MAINMENU_OUTDOOR.wdf", {2}},
      {"art\\Forest\\MAINMENU_OUTDOOR\\MAINMENU_OUTDOOR.akf", {3}},
      {"art\\Forest\\ArborWind.ini", {4}},
      {"sets\\WEED_LAKE.wdf", {5}},
  };
  const std::vector<SNamedFile> copies = firstLakeSetCopies(files);
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].first, "sets\\AMISTAD.bst");
  EXPECT_EQ(copies[1].first, "sets\\AMISTAD.wdf");
  EXPECT_EQ(copies[2].first, "art\\Forest\\AMISTAD\\AMISTAD.akf");
  EXPECT_EQ(copies[2].second, std::vector<uint8_t>{3});
}

// The texel over a world point: its column along +x, its row down from
// the bounds' largest z.
uint32_t texelAt(const CBoundingBox& b, float x, float z) {
  const int32_t column = int32_t(std::floor((x - b.min.x) / (b.max.x - b.min.x) * float(kMapSide)));
  const int32_t row = int32_t(std::floor((b.max.z - z) / (b.max.z - b.min.z) * float(kMapSide)));
  return mapTexelColour(b, column, row);
}

TEST(LakeMapContent, TheMapShowsWaterAtTheDockTheYardAndTheHouseAsShore) {
  const CBoundingBox b = firstLakeBounds();
  ASSERT_LE(b.min.x, -200.0f);
  ASSERT_GE(b.max.z, 400.0f);
  struct SCase {
    float x, z;
    uint32_t colour;
  };
  const SCase cases[] = {
      {kLakeHeroStartX + 10.0f, kLakeHeroStartZ - 10.0f, kMapWaterColour},  // off the dock
      {-30.0f, 30.0f, kMapYardColour},                                        // the yard
      {0.0f, 95.0f, kMapYardColour},                                          // the house
      {-150.0f, 300.0f, kMapWaterColour},                                     // the open lake
  };
  for (const SCase& c : cases) EXPECT_EQ(texelAt(b, c.x, c.z), c.colour) << c.x << ", " << c.z;
  // Past the fish water's grid the open water goes on to the shore; beyond
  // the shore, land.
  EXPECT_EQ(mapGroundKind(-201.0f, 0.0f), 0);
  EXPECT_EQ(mapGroundKind(0.0f, -200.0f), 0);
  EXPECT_EQ(mapGroundKind(-241.0f, 0.0f), 2);
  EXPECT_EQ(mapGroundKind(0.0f, 521.0f), 2);
  EXPECT_EQ(mapGroundKind(441.0f, 100.0f), 2);
}

TEST(LakeMapContent, TheDeviceLiesWithThePlayersBoatShowingTheWholeLake) {
  const SLevelActor device = mapDeviceActor();
  EXPECT_EQ(device.className, "MapDevice");
  bool wholeLake = false;
  for (const SLevelPair& p : device.properties) wholeLake |= p.first == "zoomedIn" && p.second == "0";
  EXPECT_TRUE(wholeLake);
  std::string at;
  for (const SLevelPair& p : device.properties) at = p.first == "pos" ? p.second : at;
  char boat[96];
  std::snprintf(boat, sizeof boat, "%g, %g, %g", kLakePlayerBoatPosition.x, kLakePlayerBoatPosition.y,
                kLakePlayerBoatPosition.z);
  EXPECT_EQ(at, boat);
}

}  // namespace
