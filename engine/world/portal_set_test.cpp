#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/temp_folder_test_util.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/water.h"

namespace {

struct SWakeCall {
  CVector centre;
  float radius;
};
std::vector<SWakeCall> gWakeCalls;

void recordWake(CPortalSet&, const CVector& centre, float radius) {
  gWakeCalls.push_back({centre, radius});
}

class PortalSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gWakeCalls.clear();
    gPortalSet->wakePartEntities = recordWake;
    String error;
    ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  }
  void TearDown() override {
    gPortalSet->unload();
    gPortalSet->wakePartEntities = nullptr;
  }
  static CRoom& room(int32_t i) { return *gPortalSet->rooms[i]; }
};

TEST_F(PortalSetTest, LinksRoomsDoorwaysAndBoundsAfterLoading) {
  const CPortalSet& s = *gPortalSet;
  // The doorway joins its two rooms; each room lists it with the top bit.
  ASSERT_EQ(s.doorways[0].connectionCount, 2);
  EXPECT_EQ(s.doorways[0].connections[0], 0u);
  EXPECT_EQ(s.doorways[0].connections[1], 1u);
  for (int32_t r = 0; r < 2; ++r) {
    ASSERT_EQ(room(r).connectionCount, 1) << r;  // hall is indoor: no plain neighbour entry
    EXPECT_EQ(room(r).connections[0], 0x80000000u);
    ASSERT_EQ(room(r).adjacentDoorwayCount, 1);
    EXPECT_EQ(room(r).adjacentDoorways[0], 0);
  }
  // Set bounds: the union of the two boxes.
  EXPECT_EQ(s.bounds.min.x, 0.0f);
  EXPECT_EQ(s.bounds.max.x, 20.0f);
  EXPECT_EQ(s.bounds.max.z, 10.0f);
  // Reference point of the hall (0..10 cubed): h = min(5, 5).
  EXPECT_EQ(room(0).referencePoint.x, 5.0f);
  EXPECT_EQ(room(0).referencePoint.y, 5.0f);
  EXPECT_EQ(room(0).referencePoint.z, 5.0f);
  ASSERT_EQ(room(1).cornerCount, 8);
  EXPECT_EQ(room(1).corners[0].x, 10.0f);
  EXPECT_EQ(room(1).corners[7].x, 20.0f);
  EXPECT_EQ(room(1).corners[5].y, 0.0f);  // bit 1 clear: minimum y
  EXPECT_EQ(room(1).corners[6].z, 10.0f);
  // The brush mesh (-1..1, 0, -1..1) turned a quarter about y and moved to (15, 1, 5).
  const CBoundingBox& placed = room(1).meshes[1].worldBox;
  EXPECT_FLOAT_EQ(placed.min.x, 14.0f);
  EXPECT_FLOAT_EQ(placed.max.x, 16.0f);
  EXPECT_FLOAT_EQ(placed.min.y, 1.0f);
  EXPECT_FLOAT_EQ(placed.min.z, 4.0f);
  EXPECT_FLOAT_EQ(placed.max.z, 6.0f);
  // The view visibility walks reads.
  ASSERT_EQ(s.getRoomCount(), 2);
  EXPECT_EQ(s.getRooms()[1].linkCount, 1);
  EXPECT_EQ(s.getRooms()[1].pointCount, 8);
  EXPECT_EQ(s.getDoorways()[0].pointCount, 4);
  EXPECT_NE(CBoundingVolumeTree::getSetTreeRoot(), nullptr);
}

TEST(PortalSetLinks, OutdoorNeighboursJoinAsPlainRoomIndices) {
  // A row of three outdoor rooms: each lists its neighbours as plain indices
  // after its doorways.
  SSetDescription d = makeLakeSet(3, 1, 20.0f, 1, 0.0f);
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  const CRoom& middle = *gPortalSet->rooms[1];
  ASSERT_EQ(middle.connectionCount, 4);
  EXPECT_EQ(middle.connections[0], 0x80000000u);
  EXPECT_EQ(middle.connections[1], 0x80000001u);
  EXPECT_EQ(middle.connections[2], 0u);
  EXPECT_EQ(middle.connections[3], 2u);
  EXPECT_TRUE(gPortalSet->isNeighbour(1, 2));
  EXPECT_FALSE(gPortalSet->isNeighbour(0, 2));
  EXPECT_FALSE(gPortalSet->isNeighbour(-1, 0));
  gPortalSet->unload();
}

// A room may touch 24 doorways and still list 32 outdoor neighbours; the
// 25th doorway is fatal.
TEST(PortalSetLinks, TwentyFourDoorwaysAndThirtyTwoNeighboursFit) {
  SSetDescription d;
  for (int32_t i = 0; i < 34; ++i) {
    SSetRoomDesc r;
    r.name = "r" + std::to_string(i);
    r.outdoor = true;
    r.bounds = CBoundingBox(CVector(float(i) * 10, 0, 0), CVector(float(i) * 10 + 10, 10, 10));
    d.rooms.push_back(r);
  }
  for (int32_t i = 1; i <= 33; ++i) {
    if (i <= 24) {
      SSetDoorwayDesc door;
      door.vertices = {CVector(0, 0, 0), CVector(0, 1, 0), CVector(0, 1, 1)};
      door.roomA = 0;
      door.roomB = i;
      d.doorways.push_back(door);
    }
    if (i <= 32) d.rooms[0].neighbours.push_back(uint32_t(i));
  }
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  EXPECT_EQ(gPortalSet->rooms[0]->connectionCount, 24 + 32);
  gPortalSet->unload();

  SSetDoorwayDesc extra;
  extra.vertices = {CVector(0, 0, 0)};
  extra.roomA = 33;
  extra.roomB = 0;
  d.doorways.push_back(extra);
  EXPECT_DEATH(loadDescription(d, error), "Too many adjacent doorways in room r0");
}

TEST_F(PortalSetTest, LevelStartMarksSkyTopsAndNearestProbes) {
  static int32_t made = 0, released = 0;
  made = released = 0;
  gPortalSet->setupLevelPhysics = [] { ++made; };
  gPortalSet->releaseLevelPhysics = [] { ++released; };
  String error;
  ASSERT_TRUE(gPortalSet->prepareForLevel(error));
  EXPECT_EQ(made, 1);
  gPortalSet->unload();
  EXPECT_EQ(released, 1);
  gPortalSet->setupLevelPhysics = nullptr;
  gPortalSet->releaseLevelPhysics = nullptr;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  ASSERT_TRUE(gPortalSet->prepareForLevel(error));
  // The hall shows sky through its kind-5 mesh; the yard is outdoor.
  EXPECT_EQ(room(0).showsSky, 1);
  EXPECT_EQ(room(1).showsSky, 1);
  EXPECT_FLOAT_EQ(room(0).flaggedMeshTop, 1.0f);
  EXPECT_FLOAT_EQ(room(1).flaggedMeshTop, 9999.9f);
  // Probe 1 lacks its environment map: the hall's meshes take probe 0, and so
  // do the yard's, which has no probes of its own but the hall as neighbour.
  for (int32_t r = 0; r < 2; ++r) {
    for (const SRoomMesh& m : room(r).meshes) EXPECT_EQ(m.nearestProbe, &gPortalSet->probes[0]);
  }
  ASSERT_EQ(room(0).probePositions.size(), 2u);
  EXPECT_FLOAT_EQ(room(0).probePositions[1].position.x, 99999.9f);
  EXPECT_EQ(room(0).probePositions[1].probe, 1);
  EXPECT_EQ(gPortalSet->findNearestLightingProbe(CVector(8, 2, 8), -1), &gPortalSet->probes[0]);
  EXPECT_EQ(gPortalSet->findNearestLightingProbe(CVector(50, 2, 8), -1), nullptr);
}

TEST_F(PortalSetTest, EnablePartSwitchesMeshesAndPartsOfThatName) {
  struct SCase {
    const char* name;
    int32_t flag;
    int32_t count;
    bool disabledAfter;
    size_t wakes;  ///< wake calls so far
  };
  const SCase cases[] = {
      {"door", 0, 2, true, 1},   {"DOOR", 0, 2, true, 1},  // already off: no wake
      {"door", 2, 2, true, 1},                              // other flags change nothing
      {"door", 1, 2, false, 2},  {"floor", 0, 0, false, 2},  // not switchable
      {"window", 0, 0, false, 2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(room(0).enablePart(c.name, c.flag), c.count);
    EXPECT_EQ((room(0).meshes[1].flags & kRoomMeshDisabled) != 0, c.disabledAfter);
    EXPECT_EQ((room(0).parts[1].flags & kRoomMeshDisabled) != 0, c.disabledAfter);
    EXPECT_EQ(room(0).bvtParts[1].flags, room(0).parts[1].flags);
    EXPECT_EQ(gWakeCalls.size(), c.wakes);
  }
  // The part box (2, 0, 2)-(4, 2, 4): centre (3, 1, 3), half diagonal sqrt(12) / 2.
  EXPECT_FLOAT_EQ(gWakeCalls[0].centre.y, 1.0f);
  EXPECT_FLOAT_EQ(gWakeCalls[0].radius, std::sqrt(12.0f) * 0.5f);
  EXPECT_EQ(room(0).meshes[0].flags & kRoomMeshDisabled, 0u);
  room(0).enablePart("door", 0);
  gPortalSet->setupBreakers();
  EXPECT_EQ(room(0).parts[1].flags & kRoomMeshDisabled, 0u);
}

// Distances against a hand computation on a row of three rooms 20 feet wide.
TEST(PortalSetDistances, ShortestPathsThroughNeighbourBoxes) {
  SSetDescription d = makeLakeSet(3, 1, 20.0f, 1, 0.0f);
  String error;
  ASSERT_TRUE(loadDescription(d, error)) << error.c_str();
  CPortalSet& s = *gPortalSet;
  s.resetRoomDistances();
  const CVector p(5.0f, 0.0f, 12.0f);
  s.computeRoomDistances(p);
  EXPECT_EQ(s.rooms[0]->distance, 0.0f);
  // Room 1 starts at x = 20: 15 feet away, entered at (20, 0, 12); room 2 20 further.
  EXPECT_FLOAT_EQ(s.rooms[1]->distance, 15.0f);
  EXPECT_FLOAT_EQ(s.rooms[1]->entryPoint.x, 20.0f);
  EXPECT_FLOAT_EQ(s.rooms[2]->distance, 35.0f);
  // Searched this frame: a second search changes nothing.
  s.computeRoomDistances(CVector(15.0f, 0.0f, 12.0f));
  EXPECT_FLOAT_EQ(s.rooms[1]->distance, 15.0f);
  // From the far room the search starts again there.
  s.resetRoomDistances();
  s.computeRoomDistances(CVector(50.0f, 0.0f, 12.0f));
  EXPECT_FLOAT_EQ(s.rooms[1]->distance, 10.0f);
  EXPECT_FLOAT_EQ(s.rooms[0]->distance, 30.0f);
  s.resetRoomDistances();
  s.computeRoomDistances(CVector(500.0f, 0.0f, 0.0f));  // outside every room
  EXPECT_EQ(s.rooms[0]->distance, 9000.0f);
  s.unload();
}

TEST_F(PortalSetTest, LookupsVisibilityAndCosts) {
  CPortalSet& s = *gPortalSet;
  EXPECT_EQ(s.findRoomByName("YARD"), 1);
  EXPECT_EQ(s.findRoomByName("attic"), -1);
  EXPECT_EQ(s.findLightByName("Lamp"), 0);
  EXPECT_EQ(s.findLightByName("torch"), -1);
  s.cameraRoom = -1;
  EXPECT_STREQ(s.getCameraRoomName(), "(Outside all rooms)");
  s.setVisibleRooms(1, 0, nullptr);
  EXPECT_STREQ(s.getCameraRoomName(), "yard");
  EXPECT_TRUE(s.areRoomsMutuallyVisible(0, 1));
  EXPECT_TRUE(s.areRoomsMutuallyVisible(1, 1));
  EXPECT_FALSE(s.areRoomsMutuallyVisible(-1, 1));
  EXPECT_FALSE(s.areRoomsMutuallyVisible(0, 5));
  // Costs: each room's stream plus those of the rooms it may see.
  const int32_t both = int32_t(room(0).streamSize + room(1).streamSize);
  EXPECT_EQ(s.getRoomCost(0), both);
  EXPECT_EQ(s.getMaxVisibleCost(), both);
  s.setDoorwayBlocker(0, true);
  EXPECT_EQ(s.getDoorways()[0].solidBlockerCount, 1);
  s.setDoorwayBlocker(0, false);
  EXPECT_EQ(s.doorways[0].closedBlockers, 0);
  s.largeAllOutdoorSetFlag = 1;
  EXPECT_DEATH(s.areRoomsMutuallyVisible(0, 1), "largeAllOutdoorSetFlag");
  s.largeAllOutdoorSetFlag = 0;
}

TEST_F(PortalSetTest, WaterIsDrawnOnlyWhenAWetRoomIsVisible) {
  CPortalSet& s = *gPortalSet;
  s.hasWaterFlag = 1;
  gWater->allocMemory(1, 2);
  const int32_t hall = 0, yard = 1;
  s.setVisibleRooms(0, 1, &hall);
  EXPECT_TRUE(s.hasWater());
  EXPECT_FALSE(s.shouldRenderWater());  // the hall's water flag is 0
  s.setVisibleRooms(0, 1, &yard);
  EXPECT_TRUE(s.shouldRenderWater());
  gWater->unload();
  EXPECT_FALSE(s.hasWater());
}

TEST_F(PortalSetTest, FogAndAmbientTargets) {
  CPortalSet& s = *gPortalSet;
  s.setFog(1, 2, 3, 10.0f, 100.0f, 0.5f, 0.0f);
  s.setFog(-1, 128, -1, -1.0f, -1.0f, 1.5f, 0.0f);
  EXPECT_EQ(s.fogColor[0], 1);
  EXPECT_EQ(s.fogColor[1], 128);
  EXPECT_EQ(s.fogColor[2], 3);
  EXPECT_EQ(s.fogBegin, 10.0f);
  EXPECT_EQ(s.fogMaximum, 1.0f);
  s.setFog(9, 9, 9, 0.0f, 1.0f, -1.0f, 2.0f);  // a ramp leaves the current fog
  EXPECT_EQ(s.fogColor[0], 1);
  EXPECT_EQ(s.fogTargetColor[0], 9);
  EXPECT_EQ(s.fogRampTime, 2.0f);
  s.setAmbient(0.2f, -1.0f, 0.4f, 0.0f);
  EXPECT_FLOAT_EQ(s.ambientColor[0], 0.2f);
  EXPECT_FLOAT_EQ(s.ambientColor[1], 0.5f);  // from the file
  EXPECT_FLOAT_EQ(s.ambientColor[2], 0.4f);
}

TEST_F(PortalSetTest, CacheResourcesListsEveryMissingName) {
  CTestWorkingFolder folder("portal_set_cache");
  setTextureRecoveryHook(nullptr);
  CMini3D::allocTextureCache(16);
  CStrList missing;
  String error;
  static int32_t skyCaches = 0;
  skyCaches = 0;
  gPortalSet->cacheSkyResources = [](String& why) {
    ++skyCaches;
    why = "sky layer missing";
    return false;
  };
  gPortalSet->hasWaterFlag = 1;
  gWater->allocMemory(1, 2);
  EXPECT_FALSE(gPortalSet->cacheResources(missing, error));
  gPortalSet->cacheSkyResources = nullptr;
  EXPECT_EQ(skyCaches, 1);
  // Two room textures, the water's noise texture (the first of the water's
  // resources that fails: no effects library, no sound), the sky, the fog
  // texture, the lamp's extra texture, three probe textures and the default
  // environment cube, none on disk.
  EXPECT_EQ(missing.getCount(), 10);
  bool skyListed = false, cubeListed = false, waterListed = false;
  for (int32_t i = 0; i < missing.getCount(); ++i) {
    skyListed |= std::strcmp(missing.get(i), "sky layer missing") == 0;
    cubeListed |= std::strstr(missing.get(i), "_default_env_cube.tga") != nullptr;
    waterListed |= std::strstr(missing.get(i), "noise.tga") != nullptr;
  }
  EXPECT_TRUE(skyListed);
  EXPECT_TRUE(cubeListed);
  EXPECT_TRUE(waterListed);
  EXPECT_EQ(gWater->surfaceMaterial, nullptr);
  gWater->unload();
  CMini3D::freeTextureCache();
}

TEST_F(PortalSetTest, HasAmbientWhenTheColourSumsAboveZero) {
  const struct {
    float r, g, b;
    bool has;
  } cases[] = {{0, 0, 0, false}, {0, 0, 0.01f, true}, {0.5f, -0.5f, 0, false}, {0.2f, 0.2f, -0.1f, true}};
  for (const auto& c : cases) {
    gPortalSet->ambientColor[0] = c.r;
    gPortalSet->ambientColor[1] = c.g;
    gPortalSet->ambientColor[2] = c.b;
    EXPECT_EQ(gPortalSet->hasAmbient(), c.has) << c.r << " " << c.g << " " << c.b;
  }
}

TEST_F(PortalSetTest, UnloadGivesBackTheSkyModelsAndTheSweepData) {
  static int32_t skyReleases = 0, sweepReleases = 0;
  skyReleases = sweepReleases = 0;
  gPortalSet->releaseSkyModels = [] { ++skyReleases; };
  gPortalSet->releaseSweepData = [] { ++sweepReleases; };
  gPortalSet->unload();
  gPortalSet->releaseSkyModels = nullptr;
  gPortalSet->releaseSweepData = nullptr;
  EXPECT_EQ(skyReleases, 1);
  EXPECT_EQ(sweepReleases, 1);
  EXPECT_EQ(gPortalSet->roomCount, 0);
}

TEST(PortalSetDoorway, BoundsAndFlatness) {
  SDoorway d;
  d.vertexCount = 3;
  d.vertices[0] = CVector(1, 2, 3);
  d.vertices[1] = CVector(-1, 5, 3);
  d.vertices[2] = CVector(0, 0, 3.2f);
  CBoundingBox box;
  d.getBounds(box);
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.max.y, 5.0f);
  EXPECT_FLOAT_EQ(box.max.z, 3.2f);
  EXPECT_FALSE(isNotFlatBox(box));  // only z is thinner than 0.5
  EXPECT_TRUE(isNotFlatBox(CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1))));
  EXPECT_TRUE(isNotFlatBox(CBoundingBox(CVector(0, 0, 0), CVector(0.1f, 0.1f, 1))));
}

}  // namespace
