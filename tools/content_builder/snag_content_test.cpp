// The lakes' snags as the builder places them: stumps and weed beds whose
// whole foot stands in the lake's fish water, by the shore, clear of the
// dock and of each other, reaching from the floor to above the surface (a
// stump) or just under it (a weed bed); each lake its own places, the same
// on every build and on every level of one lake; and the day's wind drawn
// around the lake's own.

#include "snag_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "day_wind_content.h"
#include "lake_boat_content.h"
#include "npc_lake_content.h"

namespace {

using namespace snag_content;

bool inFishWater(const SSnagWater& water, float x, float z) {
  const SFishWaterGrid& g = water.grid;
  const float i = std::floor((x - g.minX) / g.cell);
  const float j = std::floor((z - g.minZ) / g.cell);
  if (i < 0 || j < 0 || i >= float(g.cellsX) || j >= float(g.cellsZ)) return false;
  return water.isFishWaterCell(g.minX + g.cell * i, g.minZ + g.cell * j);
}

// The first lake's water with a shore of its own: the fish water only west
// of x = 0 and south of z = 300, and a floor that deepens to the west, so
// that the rule is seen to follow the lake it is given.
SSnagWater narrowedWater() {
  SSnagWater water = firstLakeSnagWater();
  water.isFishWaterCell = [](float x, float z) { return x + kLakeFishWaterCell <= 0.0f && z < 300.0f && isFishWaterCell(x, z); };
  water.floorHeight = [](float x, float) { return kLakeSurfaceHeight - 8.0f + x * 0.1f; };
  water.startX = -20.0f;
  water.startZ = 0.0f;
  return water;
}

void expectPlacedByTheRule(const std::vector<SSnag>& snags, const SSnagWater& water) {
  int32_t stumps = 0, beds = 0;
  for (size_t k = 0; k < snags.size(); ++k) {
    const SSnag& s = snags[k];
    SCOPED_TRACE(k);
    (s.kind == ESnagKind::Stump ? stumps : beds) += 1;
    // The whole foot of its snag volume in fish water.
    const float h = s.side * 0.5f;
    for (float dx : {-h, h})
      for (float dz : {-h, h}) EXPECT_TRUE(inFishWater(water, s.x + dx, s.z + dz)) << s.x + dx << ", " << s.z + dz;
    // By the shore: a cell beside its own is not fish water.
    const float c = water.grid.cell;
    bool byShore = false;
    for (auto [dx, dz] : {std::pair{c, 0.0f}, {-c, 0.0f}, {0.0f, c}, {0.0f, -c}})
      byShore = byShore || !inFishWater(water, s.x + dx, s.z + dz);
    EXPECT_TRUE(byShore);
    EXPECT_GE(std::hypot(s.x - water.startX, s.z - water.startZ), kSnagClearRadius);
    for (size_t m = 0; m < k; ++m) EXPECT_GE(std::hypot(s.x - snags[m].x, s.z - snags[m].z), kSnagSpacing);
    EXPECT_FLOAT_EQ(s.floor, water.floorHeight(s.x, s.z));
    if (s.kind == ESnagKind::Stump) {
      EXPECT_EQ(s.side, kStumpSnagSide);
      EXPECT_EQ(s.volumeTop, water.surface - kSnagVolumeUnderSurface);
      EXPECT_GE(s.top, water.surface + kStumpAboveSurface);
      EXPECT_LT(s.top, water.surface + kStumpAboveSurface + kSnagModelStep);
    } else {
      EXPECT_EQ(s.side, kWeedBedSide);
      EXPECT_EQ(s.volumeTop, water.surface - kSnagVolumeUnderSurface);
      EXPECT_LE(s.top, water.surface - kWeedTopUnderSurface);
      EXPECT_GT(s.top, water.surface - kWeedTopUnderSurface - kSnagModelStep);
    }
  }
  EXPECT_LE(stumps, kStumpsPerLake);
  EXPECT_LE(beds, kWeedBedsPerLake);
  EXPECT_GT(stumps, 0);
  EXPECT_GT(beds, 0);
}

TEST(SnagContentTest, EveryLakesStumpsAndWeedBedsStandInItsFishWaterByTheShoreClearOfTheDock) {
  const SSnagWater water = firstLakeSnagWater();
  EXPECT_EQ(water.startX, kLakeHeroStartX);
  for (const std::string& key : lakeWatersKeys()) {
    SCOPED_TRACE(key);
    const std::vector<SSnag> snags = lakeSnags(key, water);
    expectPlacedByTheRule(snags, water);
    EXPECT_EQ(snags.size(), size_t(kStumpsPerLake + kWeedBedsPerLake));
  }
  // Another lake's shape and floor: the rule follows them.
  const SSnagWater narrowed = narrowedWater();
  expectPlacedByTheRule(lakeSnags("AMISTAD", narrowed), narrowed);
}

TEST(SnagContentTest, EachLakeHasItsOwnPlacesTheSameOnEveryBuildAndEveryLevelOfTheLake) {
  const SSnagWater water = firstLakeSnagWater();
  std::set<std::pair<int32_t, int32_t>> firstStumps;
  for (const std::string& key : lakeWatersKeys()) {
    const std::vector<SSnag> snags = lakeSnags(key, water);
    ASSERT_FALSE(snags.empty());
    firstStumps.emplace(int32_t(snags[0].x), int32_t(snags[0].z));
    // The quick, tournament and invitational levels of the lake.
    for (const char* suffix : {"_QUICK", "_TOURNAMENT", "_KWD_INVITATIONAL"}) {
      const std::vector<SSnag> again = lakeSnags(key + suffix, water);
      ASSERT_EQ(again.size(), snags.size()) << key << suffix;
      for (size_t k = 0; k < snags.size(); ++k) {
        EXPECT_EQ(again[k].x, snags[k].x);
        EXPECT_EQ(again[k].z, snags[k].z);
      }
    }
  }
  EXPECT_GE(firstStumps.size(), lakeWatersKeys().size() - 1);
}

// Each snag draws a model of its own height from the floor, which the
// builder writes, and its snag volume stands on the floor over its foot.
TEST(SnagContentTest, EverySnagDrawsAModelTheBuilderWritesOverItsSnagVolume) {
  std::set<std::string> written;
  for (const auto& [name, bytes] : snagModelFiles()) {
    EXPECT_FALSE(bytes.empty()) << name;
    written.insert(name);
  }
  const std::vector<SSnag> snags = lakeSnags("FORK", firstLakeSnagWater());
  const std::vector<SLevelActor> actors = snagActors(snags);
  ASSERT_EQ(actors.size(), 2 * snags.size());
  for (size_t k = 0; k < snags.size(); ++k) {
    const SLevelActor& model = actors[2 * k];
    const SLevelActor& volume = actors[2 * k + 1];
    EXPECT_EQ(model.className, "CProp");
    EXPECT_EQ(volume.className, "CSnagVol");
    std::string file = snagModelName(snags[k]);
    file = "models\\" + file.substr(0, file.size() - 4) + ".smb";
    EXPECT_EQ(written.count(file), 1u) << file;
    char size[64];
    std::snprintf(size, sizeof size, "%g, %g, %g", snags[k].side, snags[k].volumeTop - snags[k].floor, snags[k].side);
    EXPECT_EQ(volume.properties[1].second, size);
    EXPECT_EQ(model.properties[0].second, volume.properties[0].second);
  }
  EXPECT_EQ(snagModelName(snags.front()), "LAKE\\STUMP_22.smf");
  EXPECT_EQ(snagModelName(snags.back()), "LAKE\\WEEDBED_16.smf");
}

// A day's wind: drawn around the lake's heading and speed, never calm
// within the lake's spread.
TEST(SnagContentTest, ADaysWindStaysNearTheLakesAndNeverFallsCalm) {
  for (const std::string& key : lakeWatersKeys()) {
    SCOPED_TRACE(key);
    const SLakeWeather& w = *lakeWeather(key);
    const day_wind_content::SDayWindRange r = day_wind_content::dayWindRange(w);
    EXPECT_LT(r.headingLow, w.windHeading);
    EXPECT_GT(r.headingHigh, w.windHeading);
    EXPECT_LT(r.speedLow, w.windSpeed);
    EXPECT_GT(r.speedHigh, w.windSpeed);
    EXPECT_GT(r.blownSpeedLow, 0.0f);
    const std::string text = day_wind_content::dayWindText(w);
    for (const char* call : {"float fRand(float,float)", "void setWindDirRange(float,float)",
                             "void setWindSpeedRange(float,float)", "void setWindInstability(float)"})
      EXPECT_NE(text.find(call), std::string::npos) << call;
  }
}

}  // namespace
