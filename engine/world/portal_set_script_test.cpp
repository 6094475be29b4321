// The set's script classes and functions: rooms and lights by name and
// place, their methods and null messages, and the atmosphere functions.

#include "world/portal_set_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "script/script_test_support.h"
#include "script/script_value.h"
#include "world/portal_light.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/script_call_test_util.h"
#include "world/sky_box.h"
#include "world/water.h"

namespace {

// Loads the two-room set afresh for each test, so room 0 is the hall, room 1 the yard and light 0
// the lamp. The tests call natives through raw word blocks: result words first (none for void,
// three for a vector), then the object reference for a method, then the arguments, with floats
// passed as their bit patterns.
class PortalSetScriptTest : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    registerRoomScriptClass();
    registerPortalLightScriptClass();
    // One of the global functions returns @CBreaker, so the class name is declared here, ahead of
    // them, with no behaviour of its own.
    MirtoVirtualMachine::declareClass("CBreaker", nullptr, -1);
    registerPortalSetScript();
    String error;
    ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  }
  // The set and the sky box are globals that outlive a test, so the fog and moon values changed
  // through the script are put back here as well.
  void TearDown() override {
    gPortalSet->unload();
    gSkyBox->clear();
    gPortalSet->setFog(0, 0, 0, 0.0f, 255.0f, 1.0f, 0.0f);
    gPortalSet->setMoonBaseColor(0, 0, 0);
    CScriptTest::TearDown();
  }
  // The string object goes into the caller's vector, which keeps it alive while the native reads
  // the returned word. A temporary would be gone before the call.
  static uint32_t nameValue(const char* text, std::vector<CMirtoString>& keep) {
    keep.emplace_back(String(text));
    return keep.back().value();
  }
};

TEST_F(PortalSetScriptTest, LightColourAndIntensityThroughTheScript) {
  std::vector<CMirtoString> keep;
  // The light is stored as "lamp"; finding it as "LAMP" shows that the lookup ignores case. Word 0
  // of the block is the slot for the returned reference.
  const uint32_t lamp =
      callNativeBlock(nullptr, "@CPortalLight findLightByName(string name)", {0, nameValue("LAMP", keep)})[0];
  ASSERT_NE(lamp, 0u);
  // Components are held to 0..1 and then scaled to bytes: 1.5 becomes 1 and 0xFF, 0.5 becomes
  // 127.5 and is cut to 0x7F, -1 becomes 0. Red sits in the highest of the three bytes.
  callNativeBlock("CPortalLight", "void setColor(float r, float g, float b)",
                  {lamp, wordOf(1.5f), wordOf(0.5f), wordOf(-1.0f)});
  EXPECT_EQ(gPortalSet->lights[0].color, 0xFF7F00u);
  // Three result words come before the reference. The colour is read back from its bytes, so green
  // returns as 127 / 255 and not as the 0.5 that was set.
  const std::vector<uint32_t> colour = callNativeBlock("CPortalLight", "vector getColor()", {0, 0, 0, lamp});
  EXPECT_EQ(floatOf(colour[0]), 1.0f);
  EXPECT_NEAR(floatOf(colour[1]), 127.0f / 255.0f, 1e-6f);  // 0.498
  EXPECT_EQ(floatOf(colour[2]), 0.0f);
  // The intensity has an upper limit of 4, so 10 reads back as 4.
  callNativeBlock("CPortalLight", "void setIntensity(float intensity)", {lamp, wordOf(10.0f)});
  EXPECT_EQ(floatOf(callNativeBlock("CPortalLight", "float getIntensity()", {0, lamp})[0]), 4.0f);
  callNativeBlock("CPortalLight", "void enable(bool flag)", {lamp, 0});
  EXPECT_EQ(callNativeBlock("CPortalLight", "bool isEnabled()", {0, lamp})[0], 0u);
  EXPECT_EQ(gPortalSet->lights[0].enabled, 0);
  EXPECT_EQ(callNativeBlock(nullptr, "@CPortalLight findLightByName(string name)", {0, nameValue("sun", keep)})[0],
            0u);
  EXPECT_EQ(takeNativeErrorText(), "") << "a missing name is no error";
}

TEST_F(PortalSetScriptTest, RoomsByNameAndByPlace) {
  std::vector<CMirtoString> keep;
  const uint32_t hall =
      callNativeBlock(nullptr, "@CRoom findRoomByName(string name)", {0, nameValue("hall", keep)})[0];
  ASSERT_NE(hall, 0u);
  std::vector<uint32_t> name = callNativeBlock("CRoom", "string getName()", {0, hall});
  EXPECT_STREQ(CMirtoString::textOf(name[0]), "hall");
  // The result word still holds the returned string, so the test clears the slot itself, and only
  // after the text has been compared.
  CMirtoString::clearSlot(reinterpret_cast<uint8_t*>(name.data()));
  // The point (15, 5, 5) lies inside the yard's box, x 10 to 20, and outside the hall's, x 0 to
  // 10. The vector argument takes three words.
  const uint32_t yard = callNativeBlock(nullptr, "@CRoom findRoomForPoint(vector wPos)",
                                        {0, wordOf(15.0f), wordOf(5.0f), wordOf(5.0f)})[0];
  EXPECT_NE(yard, 0u);
  EXPECT_NE(yard, hall);
  EXPECT_EQ(takeNativeErrorText(), "");
  // Flag 0 switches the part off. The words are the result slot, the room, the name and the flag.
  const uint32_t parts = callNativeBlock("CRoom", "int enablePart(string partName, bool flag)",
                                         {0, hall, nameValue("door", keep), 0})[0];
  EXPECT_EQ(parts, 2u);  // the door's mesh and its part
  EXPECT_NE(gPortalSet->getRoom(0)->meshes[1].flags & kRoomMeshDisabled, 0u);

  // At x = 500 the point is outside both boxes: the script gets null and, unlike a failed search
  // by name, a warning as well.
  const uint32_t outside = callNativeBlock(nullptr, "@CRoom findRoomForPoint(vector wPos)",
                                           {0, wordOf(500.0f), wordOf(5.0f), wordOf(5.0f)})[0];
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(takeNativeErrorText(), "WARNING: findRoomForPoint - failed?  There aren't any rooms!");
  // Word 1, the object reference, is 0 here. The expected text says enableParts while the declared
  // method is enablePart; the comparison is exact, so the spelling matters.
  callNativeBlock("CRoom", "int enablePart(string partName, bool flag)", {0, 0, nameValue("door", keep), 1});
  EXPECT_EQ(takeNativeErrorText(), "CRoom::enableParts - called on NULL object");
  callNativeBlock("CRoom", "string getName()", {0, 0});
  EXPECT_EQ(takeNativeErrorText(), "CRoom::getName - called on NULL object");
  callNativeBlock("CPortalLight", "void setColor(float r, float g, float b)", {0, 0, 0, 0});
  EXPECT_EQ(takeNativeErrorText(), "CPortalLight::setColor - called on NULL object");
  // The fixture sets no breakerRef hook, and without one no breaker is found under any name.
  EXPECT_EQ(callNativeBlock(nullptr, "@CBreaker findBreakerByName(string name)", {0, nameValue("x", keep)})[0], 0u);

  // After the set unloads, a kept reference is the script's null.
  gPortalSet->unload();
  callNativeBlock("CRoom", "string getName()", {0, hall});
  EXPECT_EQ(takeNativeErrorText(), "CRoom::getName - called on NULL object");
}

TEST_F(PortalSetScriptTest, AtmosphereFunctions) {
  // A void global function has neither a result slot nor an object, so the block starts with the
  // first argument.
  callNativeBlock(nullptr,
                  "void setUnderwaterFog(int r, int g, int b, float beginDistance, float endDistance, float "
                  "maxValue, float rampTime)",
                  {10, 20, 30, wordOf(5.0f), wordOf(60.0f), wordOf(0.9f), wordOf(5.0f)});
  // The ramp time was 5, yet the new values can be read straight after the call: these fields do
  // not wait for the ramp.
  EXPECT_EQ(gWater->fogGreen, 20);
  EXPECT_EQ(gWater->fogEnd, 60.0f);
  EXPECT_EQ(gWater->fogMax, 0.9f);
  // A component of -1 keeps its present value, so only green changes, to 128. The maximum 1.5 is
  // cut to 1, and with a ramp time of 0 the current fog changes at once.
  callNativeBlock(nullptr,
                  "void setFog(int r, int g, int b, float beginDistance, float endDistance, float maxValue, float "
                  "rampTime)",
                  {static_cast<uint32_t>(-1), 128, static_cast<uint32_t>(-1), wordOf(-1.0f), wordOf(900.0f),
                   wordOf(1.5f), wordOf(0.0f)});
  EXPECT_EQ(gPortalSet->fogColor[1], 128);
  EXPECT_EQ(gPortalSet->fogEnd, 900.0f);
  EXPECT_EQ(gPortalSet->fogMaximum, 1.0f);
  // Water colours are stored as fractions of 255: 51 / 255 = 0.2 and, below, 102 / 255 = 0.4.
  callNativeBlock(nullptr, "void setDeepWaterColor(int r, int g, int b)", {51, 0, 255});
  EXPECT_FLOAT_EQ(CWater::deepWaterColor[0], 0.2f);
  EXPECT_FLOAT_EQ(CWater::deepWaterColor[2], 1.0f);
  callNativeBlock(nullptr, "void setShallowWaterColor(int r, int g, int b)", {0, 102, 0});
  EXPECT_FLOAT_EQ(CWater::shallowWaterColor[1], 0.4f);
  // The moon colour, in contrast, keeps the 0..255 scale as floats, so 3 stays 3.0.
  callNativeBlock(nullptr, "void setMoonColor(int r, int g, int b)", {1, 2, 3});
  EXPECT_EQ(gPortalSet->moonColor[2], 3.0f);
  // With a fade time of 0 the colour reaches its target within the call.
  callNativeBlock(nullptr, "void fadeMoonColor(int r, int g, int b, float fadetime)", {5, 6, 7, wordOf(0.0f)});
  EXPECT_EQ(gPortalSet->moonColor[2], 7.0f);
  // The direction is normalised: (0, -3, 0) is stored with y = -1.
  callNativeBlock(nullptr, "void setMoonDir(vector v)", {wordOf(0.0f), wordOf(-3.0f), wordOf(0.0f)});
  EXPECT_EQ(gPortalSet->moonDirection.y, -1.0f);
  callNativeBlock(nullptr, "void moveMoon(float heading, float angle, float time)",
                  {wordOf(10.0f), wordOf(20.0f), wordOf(2.0f)});
  EXPECT_EQ(gPortalSet->moonHeadingTarget, 10.0f);
  // Slam is 1, so the current angles change at once. Degrees become radians: pitch 90 goes to x as
  // pi / 2, and heading, the third argument, goes to y as pi.
  callNativeBlock(nullptr, "void setSkyboxAngle(float pitch, float bank, float heading, bool slam = false)",
                  {wordOf(90.0f), wordOf(0.0f), wordOf(180.0f), 1});
  EXPECT_NEAR(gSkyBox->currentAngles.x, 1.5707964f, 1e-6f);
  EXPECT_NEAR(gSkyBox->currentAngles.y, 3.1415927f, 1e-6f);
  // No wind hooks are set by the fixture, so these calls must simply do nothing.
  for (const char* wind : {"void setGlobalWindHeading(float angle)", "void setGlobalWindPitch(float angle)",
                           "void setGlobalWindMagnitudeMax(float mag)", "void setGlobalWindMagnitudeMin(float mag)"}) {
    callNativeBlock(nullptr, wind, {wordOf(1.0f)});
  }
  // Nothing has taken the error text earlier in this test, so the check covers all the calls
  // above.
  EXPECT_EQ(takeNativeErrorText(), "");
}

}  // namespace
