/*
 * Checks the light list from outside: which lights it takes, what the builders write into an
 * entry, and who owns an extra texture. Each test runs on a fresh list that SetUp initialises,
 * which also points gLightList at it; TearDown puts the program's own pointer back. The tests read
 * entries and count directly, and clear the list between table cases so that each result lands in
 * entry 0.
 */
#include "world/light_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/texture_cache.h"

namespace {

class LightListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = gLightList;
    list = std::make_unique<CLightList>();
    list->init();
  }
  // The pointer is restored here because the fixture's list is destroyed afterwards, and
  // gLightList would otherwise dangle into the next test.
  void TearDown() override {
    gLightList = saved;
    CBasicLightInfo::clearTextureSlots();
  }

  // Sets just reach and colour over the reset values, so addLight is tested without the builders.
  // The colour works as a mark that tells entries apart.
  static SLightListEntry omniOfReach(float reach, uint32_t colour) {
    SLightListEntry entry;
    entry.reset();
    entry.fallOff = reach;
    entry.color = colour;
    return entry;
  }

  CLightList* saved = nullptr;
  std::unique_ptr<CLightList> list;
};

TEST_F(LightListTest, InitPointsTheProgramAtTheListAndEmptiesIt) {
  EXPECT_NE(saved, nullptr);  // there before anything runs
  EXPECT_EQ(gLightList, list.get());
  EXPECT_EQ(list->count, 0);
  // The last entry is looked at to show that init resets the whole array; 2 is the blendMode that
  // reset leaves.
  EXPECT_EQ(list->entries[255].blendMode, 2u);
  EXPECT_EQ(list->entries[255].skipFlag, 0u);
  EXPECT_EQ(list->entries[0].extraTexture, nullptr);
}

TEST_F(LightListTest, TheTwoHundredAndFiftySeventhLightIsDropped) {
  // Colours run from 0 to 256. The light coloured 256 finds count at 256 and is dropped, so entry
  // 255 must still hold colour 255.
  for (uint32_t i = 0; i < 257; ++i) {
    list->addLight(omniOfReach(1.0f, i));
  }
  ASSERT_EQ(list->count, kLightListCapacity);
  for (int32_t i = 0; i < kLightListCapacity; ++i) {
    EXPECT_EQ(list->entries[i].color, static_cast<uint32_t>(i));
  }
  list->clear();
  EXPECT_EQ(list->count, 0);
  list->addLight(omniOfReach(1.0f, 77));
  EXPECT_EQ(list->count, 1);
  EXPECT_EQ(list->entries[0].color, 77u);
}

TEST_F(LightListTest, ReachBelowOneHundredthIsDropped) {
  struct SCase {
    float radius;
    bool added;
  };
  // 0.01f is the limit itself and is taken, while 0.0099999f just misses it. NAN is dropped
  // because it fails the >= comparison in addLight.
  const SCase cases[] = {{0.005f, false}, {0.0099999f, false}, {0.01f, true},
                         {0.0f, false},   {-1.0f, false},      {NAN, false},
                         {3.0f, true}};
  for (const SCase& k : cases) {
    list->clear();
    list->addOmni(CVector(0, 0, 0), k.radius, 0xFFFFFF, 0, 0, 0);
    EXPECT_EQ(list->count, k.added ? 1 : 0) << k.radius;
    list->clear();
    list->addLight(omniOfReach(k.radius, 0));
    EXPECT_EQ(list->count, k.added ? 1 : 0) << k.radius;
  }
}

TEST_F(LightListTest, OmniModesShadowsAndBlend) {
  struct SCase {
    int32_t mode;
    int32_t shadows;
    int32_t blend;
    uint32_t setFlag, actorFlag, castSet, castActor, blendMode;
  };
  // Columns follow SCase. In {2, 1, 0, ...} mode 2 clears the set flag, so shadows = 1 yields only
  // an actor shadow. Mode 9 behaves like 0 and lights both, and a blend of 5 counts as non-zero,
  // giving blendMode 1.
  const SCase cases[] = {
      {0, 0, 0, 1, 1, 0, 0, 2}, {0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 0, 1, 0, 2},
      {2, 1, 0, 0, 1, 0, 1, 2}, {2, 0, 5, 0, 1, 0, 0, 1}, {9, 1, 0, 1, 1, 1, 1, 2},
  };
  for (const SCase& k : cases) {
    list->clear();
    list->addOmni(CVector(1, 2, 3), 4.0f, 0x102030, k.mode, k.shadows, k.blend);
    ASSERT_EQ(list->count, 1);
    const SLightListEntry& e = list->entries[0];
    EXPECT_EQ(e.lightSetFlag, k.setFlag) << k.mode;
    EXPECT_EQ(e.lightActorFlag, k.actorFlag) << k.mode;
    EXPECT_EQ(e.castSetShadows, k.castSet) << k.mode;
    EXPECT_EQ(e.castActorShadows, k.castActor) << k.mode;
    EXPECT_EQ(e.blendMode, k.blendMode) << k.mode;
    EXPECT_EQ(e.skipFlag, 0u);
  }
  // This is the light of the table's last case; the values checked below don't depend on mode,
  // shadows or blend.
  const SLightListEntry& e = list->entries[0];
  EXPECT_EQ(e.lightType, kLightOmni);
  EXPECT_EQ(e.center, CVector(1, 2, 3));
  EXPECT_EQ(e.size, CVector(8, 8, 8));
  EXPECT_EQ(e.fallOff, 4.0f);
  EXPECT_EQ(e.color, 0x102030u);
  EXPECT_EQ(e.intensity, 1.0f);
  // Its derived values are there: the world box is the light's cube.
  EXPECT_EQ(e.worldBounds.min, CVector(-3, -2, -1));
  // Center (1, 2, 3) plus and minus the radius of 4, with unturned axes.
  EXPECT_EQ(e.worldBounds.max, CVector(5, 6, 7));
  ASSERT_NE(e.falloffTexture, nullptr);
  EXPECT_STREQ(e.falloffTexture->name, "lights\\default_omni_falloff.tga");
  EXPECT_STREQ(e.lightTexture->name, "lights\\default_spot.tga");
}

TEST_F(LightListTest, SpotsTakeTheirSizeFromReachAndFocalLength) {
  STextureRef* beam = CBasicLightInfo::findTexture("lights\\beam.tga");
  const CEulerAngles angles(0.1f, 0.2f, 0.3f);
  list->addSpot(CVector(5, 6, 7), angles, 36.0f, 20.0f, 0xABCDEF, beam, 0, 99);
  // Focal length 18 makes k = 1, so the reach of 255 gives a width of 2 * 255 = 510 feet.
  list->addWhiteSpot(CVector(0, 0, 0), angles, 18.0f, nullptr, 1, 0);
  list->addSpot(CVector(0, 0, 0), angles, 36.0f, 0.001f, 0xABCDEF, beam, 1, 0);  // dropped
  ASSERT_EQ(list->count, 2);
  const SLightListEntry& spot = list->entries[0];
  EXPECT_EQ(spot.lightType, kLightSpot);
  EXPECT_EQ(spot.blendMode, 0u);
  EXPECT_EQ(spot.nearClip, 1.0f);
  EXPECT_EQ(spot.fallOff, 20.0f);
  // k = 36 / 18 = 2: across 2 * 20 / 2 = 20 feet at 20 feet.
  EXPECT_FLOAT_EQ(spot.size.x, 20.0f);
  EXPECT_FLOAT_EQ(spot.size.y, 20.0f);
  EXPECT_FLOAT_EQ(spot.size.z, 20.0f);
  CMatrix rotation;
  rotation.setEulerAngles(angles);
  EXPECT_TRUE(spot.orientation == rotation);
  EXPECT_EQ(spot.orient.y, 0.2f);
  EXPECT_EQ(spot.lightTexture, beam);
  ASSERT_NE(spot.falloffTexture, nullptr);
  EXPECT_STREQ(spot.falloffTexture->name, "lights\\default_spot_falloff.tga");
  const SLightListEntry& white = list->entries[1];
  EXPECT_EQ(white.color, 0xFFFFFFFFu);
  EXPECT_EQ(white.fallOff, 255.0f);
  EXPECT_EQ(white.blendMode, 1u);
  EXPECT_FLOAT_EQ(white.size.x, 510.0f);
  // The null slot is kept as given; addSpot fills in a default for the falloff texture alone.
  EXPECT_EQ(white.lightTexture, nullptr);
}

TEST_F(LightListTest, EntriesOwnCopiesOfExtraTextures) {
  SLightListEntry light = omniOfReach(2.0f, 1);
  light.setExtraTexture("lights\\gobo.tga");
  light.blendMode = 1;
  list->addLight(light);
  // Clearing the source first proves that the entry's texture is a copy and not a shared pointer.
  light.clearTextures();
  ASSERT_NE(list->entries[0].extraTexture, nullptr);
  EXPECT_STREQ(list->entries[0].extraTexture->name, "lights\\gobo.tga");
  EXPECT_EQ(list->entries[0].blendMode, 1u);
  // Emptying keeps the copy until the entry is overwritten.
  list->clear();
  EXPECT_NE(list->entries[0].extraTexture, nullptr);
  list->addLight(omniOfReach(2.0f, 2));
  EXPECT_EQ(list->entries[0].extraTexture, nullptr);
  // Initialising the list again frees the copies it holds.
  list->addLight(light);
  // Count was 1, so the light went into entry 1; its texture is set in place because the source
  // was cleared above.
  list->entries[1].setExtraTexture("lights\\again.tga");
  list->init();
  EXPECT_EQ(list->entries[1].extraTexture, nullptr);
  EXPECT_EQ(list->count, 0);
}

}  // namespace
