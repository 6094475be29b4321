// The sky box: reading its block (layers by kind, the moon, the groups),
// layer fades, eased turning, the lightning envelope, group changes, and
// the script class.

#include "world/sky_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/io/memory_stream.h"
#include "render/mini3d_test_util.h"
#include "script/script_test_support.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/script_call_test_util.h"

namespace {

// Writes the described sky with the set writer and loads those bytes back, so a test covers both
// sides of the format. Returns the loader's own verdict. The byte vector must outlive the stream
// reading from it, which is why both live in this function.
bool loadBlock(const SSetSkyDesc& sky) {
  const std::vector<uint8_t> bytes = writeSkyBlockBytes(sky);
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  return gSkyBox->loadFromSet(&in);
}

class SkyBoxTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    gSkyBox->clear();
    // No group drawn by these tests is -1, so the first render of a test counts as a group change
    // even when it draws group 0.
    CSkyBox::lastSkyGroup = -1;
  }
  void TearDown() override {
    // The sky box is one global shared by the tests, so its layers are dropped before the graphics
    // fixture underneath is taken down.
    gSkyBox->clear();
    CMini3DTest::TearDown();
  }
};

// Kind 0 and an unknown kind carry no record: their slots stay empty and the
// layers after them, the moon and the groups are read in step.
TEST_F(SkyBoxTest, LayersOfKindNoneOrUnknownLeaveTheirSlotEmptyAndTheBlockLoads) {
  SSetSkyDesc sky;
  // Five entries fill slots 0 to 4 with kinds 1, 0, 2, 7 and 3. Each recordless entry is followed
  // by a real one, so reading a byte too many or too few for it would spoil the next layer's name
  // and numbers.
  sky.layers = {makeSkyLayer(1, "dome.tga", "dome.mdl"), SSetSkyLayerDesc{0, {}}, makeSkyLayer(2, "sun.tga"),
                SSetSkyLayerDesc{7, {}}, makeSkyLayer(3, "cloud.tga")};
  sky.moonColor[1] = 20;
  sky.layerGroups[2] = 3;
  // Slot 49 is the last group, and a value there shows that the whole table was read in step, not
  // just its beginning.
  sky.layerGroups[49] = 5;
  EXPECT_TRUE(loadBlock(sky));
  ASSERT_NE(gSkyBox->getLayer(0), nullptr);
  EXPECT_EQ(gSkyBox->getLayer(0)->kind, kSkyLayerDome);
  EXPECT_EQ(gSkyBox->getLayer(1), nullptr);
  ASSERT_NE(gSkyBox->getLayer(2), nullptr);
  EXPECT_EQ(gSkyBox->getLayer(2)->kind, kSkyLayerBillboard);
  EXPECT_EQ(gSkyBox->getLayer(2)->enabled, 1);
  EXPECT_EQ(gSkyBox->getLayer(2)->shown, 1);
  EXPECT_STREQ(gSkyBox->getLayer(2)->getCommon()->textureName, "sun.tga");
  EXPECT_EQ(gSkyBox->getLayer(2)->getPlacement()->distance, 100.0f);
  EXPECT_EQ(gSkyBox->getLayer(3), nullptr);
  ASSERT_NE(gSkyBox->getLayer(4), nullptr);
  EXPECT_EQ(gSkyBox->getLayer(4)->kind, kSkyLayerCloud);
  EXPECT_STREQ(gSkyBox->getLayer(4)->getCommon()->textureName, "cloud.tga");
  EXPECT_EQ(gSkyBox->getLayer(4)->getSize()->width, 100.0f);
  EXPECT_EQ(gPortalSet->moonBaseColor[1], 20);
  EXPECT_EQ(gSkyBox->layerGroup[2], 3u);
  EXPECT_EQ(gSkyBox->layerGroup[49], 5u);
  EXPECT_FALSE(gSkyBox->isEmpty());
  // The slots run from 0 to 49, so 50 is the first index past the end and must give null, not a
  // read outside the array.
  EXPECT_EQ(gSkyBox->getLayer(50), nullptr);
  // The moon's base colour is held by the portal set, which clearing the sky box in this fixture
  // does not address, so it is put back to black by hand.
  gPortalSet->setMoonBaseColor(0, 0, 0);
}

TEST_F(SkyBoxTest, EveryKindReadsItsRecordsInOrder) {
  SSetSkyDesc sky;
  // Kinds 1 to 5 go into slots 0 to 4, which is why slot i is expected to hold kind i + 1 below.
  for (uint32_t kind = 1; kind <= 5; ++kind) sky.layers.push_back(makeSkyLayer(kind, "t.tga", "m.mdl"));
  sky.layerGroups[49] = 7;
  EXPECT_TRUE(loadBlock(sky));
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(gSkyBox->getLayer(i)->kind, uint32_t(i + 1));
  EXPECT_EQ(gSkyBox->getLayer(2)->getSize()->width, 100.0f);
  // The star field is slot 3, kind 4. Its count of 200 comes out right only if the three records
  // before it were read at their exact lengths.
  EXPECT_EQ(gSkyBox->getLayer(3)->getStars()->starCount, 200);
  EXPECT_EQ(gSkyBox->layerGroup[49], 7u) << "the groups come after every record";
}

TEST_F(SkyBoxTest, LayerCountOutsideTheSlotsFailsTheBlock) {
  // With 50 slots, -1 and 51 are the nearest counts that cannot fit on either side. The stream
  // holds nothing but the count, and the failed load must leave no layer behind.
  for (int32_t count : {-1, 51}) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    CInStreamMemory in(bytes.data(), 4);
    EXPECT_FALSE(gSkyBox->loadFromSet(&in)) << count;
    EXPECT_TRUE(gSkyBox->isEmpty());
  }
}

TEST_F(SkyBoxTest, MoonPointsWhereTheBlockSaysAfterLevelStart) {
  SSetSkyDesc sky;
  sky.moonDirection = CVector(1.0f, -2.0f, 0.5f);
  sky.moonColor[0] = 10;
  sky.moonColor[1] = 20;
  sky.moonColor[2] = 30;
  EXPECT_TRUE(loadBlock(sky));
  // The current direction and colour are overwritten first, so the values checked below can only
  // come from the base values the block stored, brought back by the reset.
  gPortalSet->setMoonDir(CVector(0.0f, 1.0f, 0.0f));
  gPortalSet->setMoonColor(0, 0, 0);
  gPortalSet->resetMoonForLevel();
  // The block's direction is not of unit length: (1, -2, 0.5) has length about 2.291, so the moon
  // should point along about (0.436, -0.873, 0.218).
  CVector expected = sky.moonDirection;
  expected.normalize();
  EXPECT_NEAR(gPortalSet->moonDirection.x, expected.x, 1e-5f);
  EXPECT_NEAR(gPortalSet->moonDirection.y, expected.y, 1e-5f);
  EXPECT_NEAR(gPortalSet->moonDirection.z, expected.z, 1e-5f);
  EXPECT_EQ(gPortalSet->moonColor[2], 30.0f);
  EXPECT_EQ(gPortalSet->moonBaseColor[1], 20);
  gPortalSet->setMoonBaseColor(0, 0, 0);
}

TEST_F(SkyBoxTest, AFadeToZeroDisablesItsLayerAHiddenLayerFadesInFromNothingARateOfZeroNeverEnds) {
  ASSERT_TRUE(gSkyBox->createLayer(3, kSkyLayerCloud));
  SkyBoxLayerInfo* layer = gSkyBox->getLayer(3);
  layer->alpha = 1.0f;
  // From 1 to 0 in 2 seconds is a rate of -0.5 per second: one second leaves 0.5 with the layer
  // still enabled, the next reaches the target and switches off both enabled and shown.
  gSkyBox->fadeLayer(3, 0.0f, 2.0f);
  gSkyBox->update(1.0f);
  EXPECT_FLOAT_EQ(layer->alpha, 0.5f);
  EXPECT_EQ(layer->enabled, 1);
  gSkyBox->update(1.0f);
  EXPECT_EQ(layer->alpha, 0.0f);
  EXPECT_EQ(layer->enabled, 0);
  EXPECT_EQ(layer->shown, 0);

  // Hidden, at its base opacity (as caching leaves it): faded in from
  // nothing, as it looked, not popped in whole.
  layer->alpha = 1.0f;
  // The previous fade left the layer disabled and hidden. Starting this one must turn both flags
  // on and restart alpha at 0, so one second at 0.5 per second gives 0.5 and not 1.
  gSkyBox->fadeLayer(3, 1.0f, 2.0f);
  EXPECT_EQ(layer->enabled, 1);
  EXPECT_EQ(layer->shown, 1);
  gSkyBox->update(1.0f);
  EXPECT_FLOAT_EQ(layer->alpha, 0.5f);
  gSkyBox->update(1.0f);
  EXPECT_EQ(layer->alpha, 1.0f);

  // Shown and already at 1.
  gSkyBox->fadeLayer(3, 1.0f, 2.0f);
  // Five seconds is well past the 2 seconds asked for. With alpha already at the target the rate
  // is (1 - 1) / 2 = 0, and the fade time stays above zero.
  for (int32_t i = 0; i < 5; ++i) gSkyBox->update(1.0f);
  EXPECT_GT(layer->fadeTime, 0.0f) << "rate 0: the fade never ends";
  EXPECT_EQ(layer->alpha, 1.0f);

  // A time of zero or below cannot be divided by, so the target is taken at once and both the fade
  // time and the rate are left at zero.
  for (float time : {0.0f, -1.0f}) {
    gSkyBox->fadeLayer(3, 0.25f, time);
    EXPECT_EQ(layer->alpha, 0.25f) << time;
    EXPECT_EQ(layer->fadeTime, 0.0f);
    EXPECT_EQ(layer->fadeRate, 0.0f);
  }
  gSkyBox->fadeLayer(3, 0.0f, 0.0f);
  gSkyBox->update(0.1f);
  EXPECT_EQ(layer->alpha, 0.0f);
}

TEST_F(SkyBoxTest, TurningEasesByAtMostAFifthOfARadianPerSecond) {
  // The arguments come as pitch, bank, heading, but currentAngles keeps pitch in x, heading in y
  // and bank in z. The last argument chooses between easing (false) and jumping straight there
  // (true).
  gSkyBox->setAngles(1.0f, -2.0f, 0.1f, false);  // pitch, bank, heading
  // Each angle moves by 0.2 of its gap, capped at 0.2 x 0.5 = 0.1. Pitch would move 0.2 and bank
  // -0.4, so both hit the cap; heading moves 0.2 x 0.1 = 0.02 and stays under it.
  gSkyBox->update(0.5f);
  EXPECT_FLOAT_EQ(gSkyBox->currentAngles.x, 0.1f);    // limited: 0.2 x 0.5
  EXPECT_FLOAT_EQ(gSkyBox->currentAngles.z, -0.1f);   // bank
  EXPECT_FLOAT_EQ(gSkyBox->currentAngles.y, 0.02f);   // heading: 0.2 of the gap
  gSkyBox->setAngles(0.3f, 0.2f, 0.1f, true);
  EXPECT_EQ(gSkyBox->currentAngles.x, 0.3f);
  EXPECT_EQ(gSkyBox->currentAngles.y, 0.1f);
  EXPECT_EQ(gSkyBox->currentAngles.z, 0.2f);
}

TEST_F(SkyBoxTest, LightningRisesHoldsAndFalls) {
  gSkyBox->setLightning(0.1f, 0.2f, 0.3f);
  // The time left starts as the sum of attack, sustain and decay, 0.1 + 0.2 + 0.3, and the level
  // is worked out from how much of it remains.
  EXPECT_NEAR(gSkyBox->lightningTimeLeft, 0.6f, 1e-6f);
  struct Step {
    float dt;
    float level;
  };
  // Left 0.55 (rising, half way), 0.4 and 0.35 (held from 0.5 down to the
  // decay's 0.3), 0.15 (half of the decay), then nothing.
  const Step steps[] = {{0.05f, 0.5f}, {0.15f, 1.0f}, {0.05f, 1.0f}, {0.2f, 0.5f}, {1.0f, 0.0f}};
  // The steps build on one another, since the time left carries over from each update to the next;
  // changing one dt shifts the expected level of the steps after it.
  for (const Step& s : steps) {
    gSkyBox->update(s.dt);
    EXPECT_NEAR(gSkyBox->lightningLevel(), s.level, 1e-4f) << gSkyBox->lightningTimeLeft;
  }
  // The last step of 1 second overshoots the 0.15 that was left, so the remainder must stop at
  // exactly zero and not go negative.
  EXPECT_EQ(gSkyBox->lightningTimeLeft, 0.0f);
}

TEST_F(SkyBoxTest, ANewGroupResetsTheEnabledLayersOnce) {
  startGraphics();
  ASSERT_TRUE(gSkyBox->createLayer(0, kSkyLayerStarField));
  ASSERT_TRUE(gSkyBox->createLayer(1, kSkyLayerBillboard));
  SkyBoxLayerInfo* stars = gSkyBox->getLayer(0);
  SkyBoxLayerInfo* sun = gSkyBox->getLayer(1);
  stars->enabled = 1;
  sun->enabled = 0;
  stars->alpha = 0.3f;
  stars->shown = 0;
  sun->alpha = 0.3f;
  // Both layers belong to group 2, yet the render of group 0 below still resets the stars: the
  // reset goes by the enabled flag, not by the layer's group.
  gSkyBox->layerGroup[0] = gSkyBox->layerGroup[1] = 2;
  CMini3D::beginScene();
  gSkyBox->render(0);
  EXPECT_EQ(stars->alpha, 1.0f) << "the first draw is a new group";
  // Alpha and shown are spoiled again so that the change from group 0 to group 2 has something
  // visible to restore.
  stars->alpha = 0.3f;
  stars->shown = 0;
  gSkyBox->render(2);
  EXPECT_EQ(stars->alpha, 1.0f);
  EXPECT_EQ(stars->shown, 1);
  EXPECT_EQ(sun->alpha, 0.3f) << "a disabled layer is not reset";
  // A value other than the reset's 1.0 is set between two draws of group 2, so an unwanted second
  // reset would show.
  stars->alpha = 0.4f;
  gSkyBox->render(2);
  EXPECT_EQ(stars->alpha, 0.4f) << "the same group again resets nothing";
  CMini3D::endScene();
}

class SkyBoxScriptTest : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    gSkyBox->clear();
    registerSkyBoxScript();
  }
  void TearDown() override {
    gSkyBox->clear();
    CScriptTest::TearDown();
  }
};

TEST_F(SkyBoxScriptTest, MethodsAndTheirMessages) {
  // The reference goes first in every argument block below as the object the method is called on;
  // 0 in that place stands for a null object.
  const uint32_t sky = globalObjectRef("@CSkyBox gSkyBox");
  ASSERT_NE(sky, 0u);
  ASSERT_TRUE(gSkyBox->createLayer(4, kSkyLayerBillboard));
  SkyBoxLayerInfo* layer = gSkyBox->getLayer(4);
  layer->alpha = 1.0f;
  // A block is the object followed by one 32-bit word per argument, with floats passed as their
  // bit patterns through wordOf. Going from 1 to 0 in 4 seconds gives the rate -0.25.
  callNativeBlock("CSkyBox", "void fadeLayer(int layer, float target, float time)",
                  {sky, 4, wordOf(0.0f), wordOf(4.0f)});
  EXPECT_FLOAT_EQ(layer->fadeRate, -0.25f);
  // This differs from calling fadeLayer on the sky box directly, which enables the layer, as the
  // fade test above checks.
  EXPECT_EQ(layer->enabled, 0) << "the script's fade leaves enabled as it was";
  callNativeBlock("CSkyBox", "void fadeLayer2(int layer, float target)", {sky, 4, wordOf(0.6f)});
  EXPECT_EQ(layer->alpha, 0.6f);
  callNativeBlock("CSkyBox", "void showLayer(int layer, bool show)", {sky, 4, 1});
  EXPECT_EQ(layer->shown, 1);
  // A time of zero must start no move, so no rate is ever divided by it.
  callNativeBlock("CSkyBox", "void moveBillboard(int layer, float heading, float pitch, float distance, float time)",
                  {sky, 4, wordOf(90.0f), wordOf(10.0f), wordOf(300.0f), wordOf(0.0f)});
  auto* billboard = static_cast<SkyBoxLayerBillboard*>(layer);
  EXPECT_EQ(billboard->moveTime, 0.0f) << "no time, no rates";
  callNativeBlock("CSkyBox", "void moveBillboard(int layer, float heading, float pitch, float distance, float time)",
                  {sky, 4, wordOf(90.0f), wordOf(10.0f), wordOf(300.0f), wordOf(2.0f)});
  EXPECT_FLOAT_EQ(billboard->distanceRate, (300.0f - billboard->placement.currentDistance) / 2.0f);
  // The heading rate is 90 / 2 = 45 per second, in the units the script passed, with no conversion
  // to radians.
  EXPECT_FLOAT_EQ(billboard->moveHeadingRate, 45.0f);
  callNativeBlock("CSkyBox", "void setLightning(float attack, float sustain, float decay)",
                  {sky, wordOf(0.1f), wordOf(0.2f), wordOf(0.3f)});
  EXPECT_NEAR(gSkyBox->lightningTimeLeft, 0.6f, 1e-6f);
  // None of the valid calls may have reported anything. Checking before the table keeps a stray
  // message from being taken for the first failing case's.
  EXPECT_EQ(takeNativeErrorText(), "");

  struct Case {
    const char* declaration;
    std::vector<uint32_t> block;
    const char* message;
  };
  // An index past the slots (50, 60, 70) and an empty slot within them (5, 9) give the same
  // message. For a bad index fadeLayer2 reports under the name fadeLayer, but for a null object
  // under its own.
  const Case cases[] = {
      {"void showLayer(int layer, bool show)", {sky, 50, 1}, "CSkyBox::showLayer called with invalid layer index."},
      {"void showLayer(int layer, bool show)", {sky, 5, 1}, "CSkyBox::showLayer called with invalid layer index."},
      {"void fadeLayer2(int layer, float target)", {sky, 60, 0}, "CSkyBox::fadeLayer called with invalid layer index."},
      {"void fadeLayer(int layer, float target, float time)",
       {sky, 70, 0, 0},
       "CSkyBox::fadeLayer called with invalid layer index."},
      {"void moveBillboard(int layer, float heading, float pitch, float distance, float time)",
       {sky, 9, 0, 0, 0, 0},
       "CSkyBox::moveBillboard called with invalid layer index."},
      {"void showLayer(int layer, bool show)", {0, 4, 1}, "CSkyBox::showLayer - called on NULL object"},
      {"void fadeLayer(int layer, float target, float time)", {0, 4, 0, 0}, "CSkyBox::fadeLayer - called on NULL object"},
      {"void fadeLayer2(int layer, float target)", {0, 4, 0}, "CSkyBox::fadeLayer2 - called on NULL object"},
      {"void setLightning(float attack, float sustain, float decay)",
       {0, 0, 0, 0},
       "CSkyBox::setLightning - called on NULL object"},
      {"void moveBillboard(int layer, float heading, float pitch, float distance, float time)",
       {0, 4, 0, 0, 0, 0},
       "CSkyBox::moveBillboard - called on NULL object"},
  };
  for (const Case& c : cases) {
    callNativeBlock("CSkyBox", c.declaration, c.block);
    EXPECT_EQ(takeNativeErrorText(), c.message) << c.declaration;
  }
  // Layer 4 still has the alpha set by fadeLayer2, so the null-object calls that named it changed
  // nothing.
  EXPECT_EQ(layer->alpha, 0.6f);
}

}  // namespace
