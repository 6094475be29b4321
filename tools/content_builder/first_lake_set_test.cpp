// The first lake's set as the builder writes it, loaded into the portal set:
// rooms over all its water and shore, a floor the ground probes find at the
// depths worked out by hand from the slope (4 ft at every shore, 20 ft from
// 120 ft out), a bank at the shore that a level segment meets, and the
// front end's set left without any of it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "collision/collision_query.h"
#include "first_level_set.h"
#include "lake_content.h"
#include "world/collision_class_masks.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"

namespace {

void writeLoose(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

class FirstLakeSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.ok());
    // The set names its materials; they load with it.
    for (const auto& [name, bytes] : firstLevelSetMaterials()) writeLoose(name, bytes);
    for (const auto& [name, bytes] : lakeMaterials()) writeLoose(name, bytes);
    if (HasFatalFailure()) return;
    invalidateDiskPathCache();
    installPortalSetHooks();
    const std::vector<uint8_t> bytes = writeSetBytes(makeFirstLakeSet());
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    ASSERT_TRUE(gPortalSet->loadFromStream(in, nullptr, error)) << error.c_str();
  }
  void TearDown() override {
    gPortalSet->unload();
    removePortalSetHooks();
  }
  static float ground(float x, float z) { return gPortalSet->getGroundHeight(x, kLakeSurfaceHeight + 1.0f, z); }
  CTestWorkingFolder m_folder{"first_lake_set"};
};

TEST_F(FirstLakeSetTest, TheFloorSlopesFromTheShoresToTheOpenLake) {
  // Depths by hand: 4 + 16 smoothstep(d / 120) for d feet from the nearest
  // land (the shore at x -240 and 440, z -240 and 520; the yard's ground
  // x -60..20 by z -20..80 and 20..60 by 40..80; the house).
  struct SCase {
    float x, z, depth;
  };
  const SCase cases[] = {
      {200.5f, 200.5f, 20.0f},     // the open lake
      {-100.5f, 300.5f, 20.0f},    // 139.5 ft out
      {100.5f, -100.5f, 19.88f},   // 113.8 ft from the yard's corner
      {0.5f, -140.5f, 18.76f},     // the far -z side, 99.5 ft from the yard
      {40.5f, 0.5f, 5.24f},        // off the dock, 20.5 ft from the yard
      {30.5f, -7.5f, 4.35f},       // under the boat's mooring
      {-150.5f, -220.5f, 5.13f},   // 19.5 ft off the -z shore
      {434.5f, 200.5f, 4.10f},     // 5.5 ft off the +x shore
      {-234.5f, -234.5f, 4.10f},   // the -x, -z corner
      {300.5f, 504.5f, 4.73f},     // off the +z shore
      {0.5f, 120.5f, 4.35f},       // off the house's back
  };
  for (const SCase& c : cases) {
    const float floor = ground(c.x, c.z);
    // The floor is flat-faced between the grid's corners: within 0.3 ft of
    // the curve.
    EXPECT_NEAR(kLakeSurfaceHeight - floor, c.depth, 0.3f) << c.x << ", " << c.z;
    EXPECT_NEAR(firstLakeFloorHeight(c.x, c.z), kLakeSurfaceHeight - c.depth, 0.01f) << c.x << ", " << c.z;
  }
}

TEST_F(FirstLakeSetTest, TheLandStandsOutOfTheWater) {
  // The bank's top 10 ft over the surface at the rim, rising 4 ft over the
  // next 40; the yard's ground.
  const auto land = [](float x, float z) { return gPortalSet->getGroundHeight(x, 30.0f, z); };
  EXPECT_NEAR(land(445.5f, 200.5f), kLakeSurfaceHeight + 10.0f + 4.0f * 5.5f / 40.0f, 0.05f);
  EXPECT_NEAR(land(500.5f, -300.5f), kLakeSurfaceHeight + 14.0f, 0.05f);
  EXPECT_NEAR(land(-30.5f, 30.5f), -6.0f, 0.01f);
  EXPECT_NEAR(land(0.5f, 95.5f), -6.0f, 0.01f);
}

TEST_F(FirstLakeSetTest, EveryPointOfTheWaterAndTheShoreLiesInARoom) {
  for (float z = kFirstLakeWaterMinZ - kFirstLakeShoreWidth + 2.5f; z < kFirstLakeWaterMaxZ + kFirstLakeShoreWidth;
       z += 15.0f) {
    for (float x = kFirstLakeWaterMinX - kFirstLakeShoreWidth + 2.5f;
         x < kFirstLakeWaterMaxX + kFirstLakeShoreWidth; x += 15.0f) {
      // From under the surface to the house's roof height.
      for (float above : {-3.0f, 1.0f, 12.0f, 20.0f}) {
        ASSERT_GE(gPortalSet->findRoomForPoint(CVector(x, kLakeSurfaceHeight + above, z)), 0)
            << x << ", " << above << ", " << z;
      }
    }
  }
}

TEST_F(FirstLakeSetTest, ALevelSegmentOverTheWaterMeetsTheBankFacingTheWater) {
  // Along each axis out to the shore and past it, half a foot under the
  // surface (where a hull runs) and two feet over it; the yard's sea wall
  // as high as the shore's bank.
  struct SCase {
    CVector from, to, normal;
    float wall;  ///< the bank's x or z, 0.1 ft inside the water
  };
  const SCase cases[] = {
      {CVector(300, 0, 200.5f), CVector(480, 0, 200.5f), CVector(-1, 0, 0), 439.9f},
      {CVector(0, 0, 200.5f), CVector(-280, 0, 200.5f), CVector(1, 0, 0), -239.9f},
      {CVector(100.5f, 0, -100), CVector(100.5f, 0, -280), CVector(0, 0, 1), -239.9f},
      {CVector(100.5f, 0, 300), CVector(100.5f, 0, 560), CVector(0, 0, -1), 519.9f},
      // The yard's edges from the -z side and from the inlet by the dock.
      {CVector(-30.5f, 0, -60), CVector(-30.5f, 0, 0), CVector(0, 0, -1), -20.1f},
      {CVector(40, 0, 10.5f), CVector(0, 0, 10.5f), CVector(1, 0, 0), 20.1f},
      {CVector(40.5f, 0, 0), CVector(40.5f, 0, 60), CVector(0, 0, -1), 39.9f},
  };
  for (const SCase& c : cases) {
    for (float above : {-0.5f, 2.0f, 9.5f}) {
      CCollisionInfo query;
      const float y = kLakeSurfaceHeight + above;
      query.setSegment(CVector(c.from.x, y, c.from.z), CVector(c.to.x, y, c.to.z));
      query.collisionClass = kCollisionClassGeneral;
      query.firstHitOnly = false;
      ASSERT_TRUE(gPortalSet->collide(query)) << c.wall << " " << above;
      const SCollisionResult& hit = *query.lastResult();
      const float along = c.normal.x != 0.0f ? hit.point.x : hit.point.z;
      EXPECT_NEAR(along, c.wall, 0.01f);
      EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3f);
      EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-3f);
      query.reset();
    }
  }
}

// Where the dock crosses the yard's edge the sea wall is open: the dock's
// own collision stands there.
TEST_F(FirstLakeSetTest, TheSeaWallIsOpenWhereTheDockCrossesIt) {
  for (float z : {-3.5f, 0.0f, 3.5f}) {
    CCollisionInfo query;
    query.setSegment(CVector(40, kLakeSurfaceHeight + 2.0f, z), CVector(0, kLakeSurfaceHeight + 2.0f, z));
    query.collisionClass = kCollisionClassGeneral;
    EXPECT_FALSE(gPortalSet->collide(query)) << z;
    query.reset();
  }
}

// Over the yard's ground the sea wall stops what collides with the level (a
// boat's hull) but not the camera's line of sight, which meets the bank only
// below the ground: seen from the water the yard lies open behind the
// angler, and the camera facing him is not pulled in by a wall behind it.
TEST_F(FirstLakeSetTest, TheCamerasSightPassesTheSeaWallOverTheYardsGround) {
  struct SCase {
    float above;  ///< over the surface; the yard's ground stands half a foot over it
    bool stopsSight;
  };
  for (const SCase c : {SCase{0.3f, true}, SCase{0.7f, false}, SCase{2.0f, false}, SCase{9.5f, false}}) {
    const float y = kLakeSurfaceHeight + c.above;
    for (int32_t kind : {kCollisionClassGeneral, kCollisionClassLineOfSight}) {
      CCollisionInfo query;
      query.setSegment(CVector(40, y, 10.5f), CVector(0, y, 10.5f));
      query.collisionClass = kind;
      const bool stopped = gPortalSet->collide(query);
      EXPECT_EQ(stopped, kind == kCollisionClassGeneral || c.stopsSight) << c.above << " class " << kind;
      if (stopped) {
        EXPECT_NEAR(query.lastResult()->point.x, 20.1f, 0.01f) << c.above << " class " << kind;
      }
    }
  }
}

// The front end's set keeps its own rooms: no drawn lake floor or shore of
// the first lake (only the collision floor under its fish water).
TEST(FirstLakeSet, TheFrontEndSetIsLeftAsItWas) {
  const SSetDescription frontEnd = makeFirstLevelSet();
  const SSetDescription lake = makeFirstLakeSet();
  ASSERT_EQ(frontEnd.rooms.size(), lake.rooms.size());
  EXPECT_EQ(frontEnd.materials.size() + 1, lake.materials.size());
  for (size_t i = 0; i < frontEnd.rooms.size(); ++i) {
    EXPECT_EQ(frontEnd.rooms[i].name, lake.rooms[i].name);
    EXPECT_FALSE(lake.rooms[i].collisionTree.empty()) << lake.rooms[i].name;
  }
  EXPECT_EQ(frontEnd.rooms[2].bounds.min.z, kLakeFishWaterMinZ);
  EXPECT_EQ(lake.rooms[2].bounds.min.z, kFirstLakeWaterMinZ - kFirstLakeShoreWidth);
}

}  // namespace
