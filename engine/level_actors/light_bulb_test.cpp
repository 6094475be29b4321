// Light bulbs: the gobo frame cycle, the flicker colours (switched and
// interpolated, a period of 0), the level keys "goboCount" and
// "goboList_%d" with their bounds and their round trip through the property
// writer, lightning and the light list's limit; set up with the stock light
// textures cached on the OpenGL device: bounds per light type, the default
// gobo renamed, the swing after two influencers and lightning at half level.

#include "level_actors/light_bulb.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "world/sky_box.h"
#include "level_actor_properties.h"
#include "level_actors/scene_actor_fixture.h"
#include "world/light_list.h"

namespace {

// Bulbs in these tests have not been through setup(), so the tests here only cover what works
// without cached parts and textures.
class LightBulbTest : public LevelActorSceneTest {
 protected:
  // The bulb is handed to adopt(), so tests use the returned pointer without deleting it.
  CLiteBulb* make() { return adopt(new CLiteBulb()); }
  // Wraps the text in a memory stream of exactly its own length. The error text is dropped, so a
  // caller only learns whether the value was accepted.
  static bool parse(CLiteBulb& bulb, const char* key, const std::string& text) {
    CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
    String error;
    return bulb.parseProperty(key, &in, error);
  }
};

TEST_F(LightBulbTest, ThreeGobosAtTenFramesASecondCycleEveryPointThreeSeconds) {
  CLiteBulb* bulb = make();
  bulb->goboCount = 3;
  bulb->goboFPS = 10.0f;
  // Steps of 0.025 s: a quarter frame each, a new frame every fourth step
  // and the whole cycle in 0.3 s.
  const int32_t expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0};
  // The frame is checked before each step, so step 0 sees the starting frame, and the thirteenth
  // check comes after twelve steps: 12 * 0.25 = 3.0 frames, which wraps to 0.
  for (int32_t step = 0; step < 13; ++step) {
    // The small addition absorbs rounding in the summed quarters. A frame stored as 0.99999 would
    // otherwise truncate to 0 where 1 is expected.
    EXPECT_EQ(static_cast<int32_t>(bulb->getGoboFrame() + 1e-4f), expected[step]) << step;
    bulb->process(0.025f);
  }
  CLiteBulb* single = make();
  single->goboCount = 1;
  // At 10 frames a second, 0.5 s would be five frames, but a single gobo leaves nothing to cycle
  // through.
  single->process(0.5f);
  EXPECT_EQ(single->getGoboFrame(), 0.0f);
}

TEST_F(LightBulbTest, HalfwayThroughAnInterpolatedOnPhaseTheColourIsTheChannelAverage) {
  CLiteBulb* bulb = make();
  bulb->useFlicker = true;
  bulb->interpolateFlicker = true;
  bulb->onRGB = 0x00FF8040;
  bulb->offRGB = 0x00000000;
  bulb->onIntensity = 3.0f;
  bulb->offIntensity = 1.0f;
  // A timer of 0.1 in a period of 0.2 is the midpoint, where the intensity is the mean of 3.0 and
  // 1.0.
  bulb->setFlickerStateForTest(true, 0.1f, 0.2f);
  uint32_t colour = 0;
  float intensity = 0.0f;
  bulb->flickerColour(colour, intensity);
  EXPECT_EQ(colour, 0x007F4020u);  // 255/2, 128/2, 64/2 truncated
  EXPECT_FLOAT_EQ(intensity, 2.0f);
  // A period of 0 takes the phase as finished rather than dividing by it.
  bulb->setFlickerStateForTest(false, 0.0f, 0.0f);
  // The finished off phase gives exactly the off colour 0 and the off intensity 1.0, with nothing
  // of the on values mixed in.
  bulb->flickerColour(colour, intensity);
  EXPECT_EQ(colour, 0u);
  EXPECT_FLOAT_EQ(intensity, 1.0f);
}

TEST_F(LightBulbTest, AnOffPhaseWithBlackAddsNoLight) {
  CLiteBulb* bulb = make();
  bulb->useFlicker = true;
  // Without gobos the record needs no projected texture, which this bulb never cached.
  bulb->goboCount = 0;
  // The light list is global, so it is emptied first to make the counts below start from 0.
  gLightList->clear();
  bulb->setFlickerStateForTest(false, 1.0f, 1.0f);
  // Calling applyLight() directly skips process(), which could advance the phase that was just
  // set.
  bulb->applyLight();
  EXPECT_EQ(gLightList->count, 0);
  bulb->setFlickerStateForTest(true, 1.0f, 1.0f);
  bulb->applyLight();
  EXPECT_EQ(gLightList->count, 1);
  EXPECT_EQ(gLightList->entries[0].color, bulb->onRGB);
  // The list is not cleared here, so a count still at 1 shows that the dim light was left out.
  bulb->lightInfo.intensity = 0.01f;
  bulb->useFlicker = false;
  bulb->applyLight();
  EXPECT_EQ(gLightList->count, 1);  // 0.01 or less is not added
}

TEST_F(LightBulbTest, GoboCountIsClampedAndNamesAreTakenOnlyBelowIt) {
  CLiteBulb* bulb = make();
  ASSERT_TRUE(parse(*bulb, "goboCount", "40"));
  EXPECT_EQ(bulb->goboCount, 32);
  // The key matches in upper case too, and a negative count is raised to 0 rather than refused.
  ASSERT_TRUE(parse(*bulb, "GOBOCOUNT", "-3"));
  EXPECT_EQ(bulb->goboCount, 0);
  ASSERT_TRUE(parse(*bulb, "goboCount", "2"));
  // The count has to be parsed before the names: index 1 is accepted because the count is already
  // 2.
  ASSERT_TRUE(parse(*bulb, "goboList_1", "lights\\fan.tga"));
  EXPECT_STREQ(bulb->goboList[1], "lights\\fan.tga");
  ASSERT_TRUE(parse(*bulb, "goboList_2", "lights\\past.tga"));  // ignored: not below the count
  EXPECT_STREQ(bulb->goboList[2], "");
  // Index 40 lies outside the 32-entry array as well as the count. Such a key still parses
  // successfully; its value is just not stored.
  ASSERT_TRUE(parse(*bulb, "goboList_40", "x.tga"));
  // The key says lightMode, but the field it fills is lightType.
  ASSERT_TRUE(parse(*bulb, "lightInfo.lightMode", "2"));
  EXPECT_EQ(bulb->lightInfo.lightType, 2);
  ASSERT_TRUE(parse(*bulb, "lightInfo.fallOff", "40.5"));
  EXPECT_FLOAT_EQ(bulb->lightInfo.fallOff, 40.5f);
}

TEST_F(LightBulbTest, TheWriterBlockFollowsTheRegisteredKeysThenTheBulbsOwn) {
  CLiteBulb bulb;
  const std::vector<SLevelPair> block = level_actor_properties::liteBulb();
  CEntityClassType* entry = bulb.getClassType();
  // Members inherited from CActor come first in the table, so the bulb's own start at this index.
  const int32_t inherited = CActor::s_classType.getMemberCount();
  const int32_t registered = entry->getMemberCount() - inherited;
  // The six extra pairs are goboCount, one name for the default count of 1, and the light record's
  // four floats.
  ASSERT_EQ(registered + 6, static_cast<int32_t>(block.size()));
  for (int32_t i = 0; i < registered; ++i) {
    // Compares keys position by position, so a change in registration order fails here even if the
    // set of keys is the same.
    EXPECT_STREQ(entry->getMember(inherited + i)->key, block[static_cast<size_t>(i)].first.c_str());
    COutStreamMemory out;
    String error;
    // Formats the value of an untouched bulb, which ties the expected block to the constructor's
    // defaults.
    ASSERT_TRUE(bulb.formatProperty(block[static_cast<size_t>(i)].first.c_str(), &out, error)) << error.c_str();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength())),
              block[static_cast<size_t>(i)].second)
        << block[static_cast<size_t>(i)].first;
  }
  // The bulb's own keys, "goboCount" before the names it bounds.
  EXPECT_EQ(block[static_cast<size_t>(registered)].first, "goboCount");
  // These keys are not in the member table, so they go through parseProperty() instead of
  // formatProperty().
  for (size_t i = static_cast<size_t>(registered); i < block.size(); ++i)
    EXPECT_TRUE(parse(bulb, block[i].first.c_str(), block[i].second)) << block[i].first;
  EXPECT_EQ(bulb.goboCount, 1);
}

TEST_F(LightBulbTest, ALightningBulbIsOffWithoutLightning) {
  CLiteBulb* bulb = make();
  bulb->connectToLightning = true;
  bulb->goboCount = 0;
  gLightList->clear();
  bulb->process(kSceneFrame);
  // isOn starts out true, so false here is the work of process() finding no flash in the sky.
  EXPECT_FALSE(bulb->isOn);
  EXPECT_EQ(gLightList->count, 0);
}

TEST_F(LightBulbTest, PropertiesRoundTripWithTheBulbsOwnKeysLast) {
  CLiteBulb bulb;
  bulb.setName("Lamp");
  // Entry 0 keeps its default name, so the round trip covers a default and two changed names.
  bulb.goboCount = 3;
  std::snprintf(bulb.goboList[1], kTextureNameSize, "lights\\fan_1.tga");
  std::snprintf(bulb.goboList[2], kTextureNameSize, "lights\\fan_2.tga");
  bulb.lightInfo.innerFalloff = 2.5f;
  bulb.lightInfo.fallOff = 30.0f;
  bulb.lightInfo.focalLength = 45.0f;
  bulb.lightInfo.nearClip = 0.5f;
  bulb.onRGB = 0x123456;
  COutStreamMemory out;
  String error;
  {
    // The inner scope ends the writer's life before the stream's bytes are read below.
    CWriter writer(&out);
    ASSERT_TRUE(writer.beginBlock("actor", error));
    ASSERT_TRUE(bulb.writeProperties(&writer, error)) << error.c_str();
    ASSERT_TRUE(writer.endBlock(error));
  }
  const std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
  // The writer doubles backslashes: four in this literal are two in the text, standing for one in
  // the name. Whole floats come out without a decimal part, so 30.0 is written as 30.
  const std::string tail =
      "\tgoboCount = 3\n"
      "\tgoboList_0 = lights\\\\default_spot.tga\n"
      "\tgoboList_1 = lights\\\\fan_1.tga\n"
      "\tgoboList_2 = lights\\\\fan_2.tga\n"
      "\tlightInfo.innerFalloff = 2.5\n"
      "\tlightInfo.fallOff = 30\n"
      "\tlightInfo.focalLength = 45\n"
      "\tlightInfo.nearClip = 0.5\n"
      "</actor>\n";
  // Guards the subtraction in the next check: with a shorter text the unsigned difference would
  // wrap round.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("lightMode"), std::string::npos);  // read, never written

  CLiteBulb copy;
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&in);
  // readProperties() starts inside the block, so the opening tag has to be consumed first.
  ASSERT_TRUE(reader.readBlockStart("actor", error)) << error.c_str();
  ASSERT_TRUE(copy.readProperties(&reader, error)) << error.c_str();
  EXPECT_STREQ(copy.getName(), "Lamp");
  EXPECT_EQ(copy.goboCount, 3);
  // Names 1 and 2 arrive because goboCount is written ahead of them; a new bulb's count is 1, and
  // names at or above the count are ignored.
  for (int32_t i = 0; i < 3; ++i) EXPECT_STREQ(copy.goboList[i], bulb.goboList[i]) << i;
  EXPECT_FLOAT_EQ(copy.lightInfo.innerFalloff, 2.5f);
  EXPECT_FLOAT_EQ(copy.lightInfo.fallOff, 30.0f);
  EXPECT_FLOAT_EQ(copy.lightInfo.focalLength, 45.0f);
  EXPECT_FLOAT_EQ(copy.lightInfo.nearClip, 0.5f);
  EXPECT_EQ(copy.onRGB, 0x123456u);
}

// Set-up caches the falloff and gobo textures: the stock light textures on
// the OpenGL device (SDL's offscreen driver on Mesa).
class LightBulbSetupTest : public LightBulbTest {
 protected:
  // Starts drawing, then the texture cache, then writes the texture files, and only then caches
  // them. A fatal assertion leaves only the function it is in, so each helper is followed by a
  // HasFatalFailure() check.
  void SetUp() override {
    LightBulbTest::SetUp();
    if (HasFatalFailure()) return;
    startOffscreenDrawing(32, 32);
    if (HasFatalFailure()) return;
    // Set only once drawing has started, so TearDown() does not free a cache or stop a device that
    // was never brought up.
    m_drawing = true;
    CMini3D::allocTextureCache(32);
    std::vector<render_fixtures::SContentFile> files = render_fixtures::stockTextureFiles();
    for (render_fixtures::SContentFile& file : render_fixtures::defaultLightTextureFiles())
      files.push_back(std::move(file));
    for (const render_fixtures::SContentFile& file : files) {
      std::string path = file.name;
      // Content names use backslashes, which are not directory separators on every platform, while
      // forward slashes work on all of them.
      for (char& c : path) c = c == '\\' ? '/' : c;
      // fopen() creates a file but not the directories above it.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
      std::fclose(f);
    }
    // The files have only just appeared on disk, so remembered path lookups are dropped before the
    // textures are searched for.
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
  }
  // Runs even when SetUp() failed part way. The actors go first, while the texture cache they drew
  // from still exists.
  void TearDown() override {
    m_actors.clear();
    // The sky box is shared between tests, so a flash left running would light bulbs in the next
    // one.
    gSkyBox->lightningTimeLeft = 0.0f;
    if (m_drawing) {
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    LightBulbTest::TearDown();
  }
  bool m_drawing = false;
};

TEST_F(LightBulbSetupTest, BoundsFollowTheLightType) {
  // Type 0: k = focalLength / 18 = 2, so x and y reach fallOff * k = 44.
  struct SCase {
    int32_t type;
    CVector lo, hi;
  } cases[] = {{0, CVector(-44, -44, 0), CVector(44, 44, 22)},
               {2, CVector(-2, -3, 0), CVector(2, 3, 8)},
               {1, CVector(-2, -3, -4), CVector(2, 3, 4)},
               {3, CVector(-2, -3, -4), CVector(2, 3, 4)}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.type);
    CLiteBulb* bulb = make();
    bulb->lightInfo.lightType = c.type;
    bulb->lightInfo.size = CVector(4, 6, 8);
    // focalLength and fallOff are set for each type, but only type 0's expected box depends on
    // them.
    bulb->lightInfo.focalLength = 36.0f;
    bulb->lightInfo.fallOff = 22.0f;
    ASSERT_TRUE(setUp(bulb)) << lastError.c_str();
    EXPECT_EQ(bulb->getBounds().min, c.lo);
    EXPECT_EQ(bulb->getBounds().max, c.hi);
    EXPECT_EQ(bulb->getFlags() & (kActorFlagListedForView | kActorFlagCollidable), 0u);  // no model
  }
}

TEST_F(LightBulbSetupTest, TheDefaultGoboIsRenamedInAnyCase) {
  CLiteBulb* bulb = make();
  bulb->goboCount = 3;
  // Two spellings with different cases and extensions both become the stock spot texture, while
  // the unrelated third name has to stay as it is.
  std::snprintf(bulb->goboList[0], kTextureNameSize, "SPOT_GOBO_DEFAULT.x");
  std::snprintf(bulb->goboList[1], kTextureNameSize, "Spot_Gobo_Default.tga");
  std::snprintf(bulb->goboList[2], kTextureNameSize, "lights\\default_omni_falloff.tga");
  ASSERT_TRUE(setUp(bulb)) << lastError.c_str();
  EXPECT_STREQ(bulb->goboList[0], "lights\\default_spot.tga");
  EXPECT_STREQ(bulb->goboList[1], "lights\\default_spot.tga");
  EXPECT_STREQ(bulb->goboList[2], "lights\\default_omni_falloff.tga");
  ASSERT_NE(bulb->currentGobo(), nullptr);
  // A slot of 0 or more shows that the renamed texture was really cached, not just that the name
  // changed.
  EXPECT_GE(bulb->currentGobo()->slot, 0);
}

TEST_F(LightBulbSetupTest, LightningAtHalfLevelGivesIntensityFourAndZeroSwitchesOff) {
  CLiteBulb* bulb = make();
  bulb->connectToLightning = true;
  // The bulb is put in place before setup, since the jitter is measured about this point.
  bulb->setPosition(CVector(5, 6, 7));
  ASSERT_TRUE(setUp(bulb)) << lastError.c_str();
  // Decay of 1 s with half of it left: the flash stands at 0.5.
  gSkyBox->lightningAttack = 0.0f;
  gSkyBox->lightningSustain = 0.0f;
  gSkyBox->lightningDecay = 1.0f;
  gSkyBox->lightningTimeLeft = 0.5f;
  // Confirms the flash level first, so a failure further down points at the bulb and not at the
  // sky's timing.
  ASSERT_FLOAT_EQ(gSkyBox->lightningLevel(), 0.5f);
  gLightList->clear();
  bulb->process(kSceneFrame);
  EXPECT_TRUE(bulb->isOn);
  ASSERT_EQ(gLightList->count, 1);
  EXPECT_FLOAT_EQ(gLightList->entries[0].intensity, 4.0f);
  // Jittered by at most 0.1 on each axis about the rest position.
  const CVector p = bulb->getPosition();
  // The extra 1e-5 allows for float rounding when the rest coordinate is subtracted again.
  EXPECT_LE(std::fabs(p.x - 5), 0.1f + 1e-5f);
  EXPECT_LE(std::fabs(p.y - 6), 0.1f + 1e-5f);
  EXPECT_LE(std::fabs(p.z - 7), 0.1f + 1e-5f);
  // The same bulb was on in the last frame, so this checks that the end of a flash switches it off
  // again.
  gSkyBox->lightningTimeLeft = 0.0f;
  gLightList->clear();
  bulb->process(kSceneFrame);
  EXPECT_FALSE(bulb->isOn);
  EXPECT_EQ(gLightList->count, 0);
}

TEST_F(LightBulbSetupTest, TheSwingFollowsTwoInfluencers) {
  CActor* a = adopt(new CActor());
  CActor* b = adopt(new CActor());
  // Boxes symmetric about the origin put each actor's bounds centre exactly at its position, which
  // keeps the means easy to work out.
  for (CActor* x : {a, b}) x->setBounds(CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
  a->setPosition(CVector(0, 0, 0));
  b->setPosition(CVector(2, 0, 0));
  // The bulb follows bounding-box centres, so these are refreshed after each move.
  for (CActor* x : {a, b}) x->updateBoundsCentre();
  CLiteBulb* bulb = make();
  // Slots 0 and 3 leave a gap on purpose: empty handles are skipped, and the mean divides by the
  // two live actors, not by the slots.
  bulb->hActor[0] = a->getHandle();
  bulb->hActor[3] = b->getHandle();
  // Setup has to run before the second actor moves, because the rest point comes from the centres
  // at that moment.
  ASSERT_TRUE(setUp(bulb)) << lastError.c_str();
  // Rest at the mean centre (1, 0, 0). The second moves to (4, 0, 2): mean
  // (2, 0, 1), offset (1, 0, 1), times 10 from the rest position; the pivot
  // 50 above the rest position sees the mean at (1, -50, 1).
  b->setPosition(CVector(4, 0, 2));
  b->updateBoundsCentre();
  bulb->process(kSceneFrame);
  const CVector p = bulb->getPosition();
  EXPECT_NEAR(p.x, 11.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
  EXPECT_NEAR(p.z, 10.0f, 1e-4f);
  // About -0.02 radians. The mean is off the pivot by 1 on both x and z, so both tilts have the
  // same size.
  const float tilt = std::atan(1.0f / -50.0f);
  EXPECT_NEAR(bulb->getOrient().x, tilt, 1e-4f);
  EXPECT_NEAR(bulb->getOrient().y, 0.0f, 1e-4f);
  EXPECT_NEAR(bulb->getOrient().z, tilt, 1e-4f);
  // The light record has to move with the swinging actor, or the light would stay at the rest
  // point.
  EXPECT_NEAR(bulb->lightInfo.center.x, 11.0f, 1e-4f);
}

}  // namespace
