// The post-processing's script class: its setters reach the tunables, the
// two limited ones limit or refuse, the older depth-of-field settings check
// their three values in order, a null object is reported, and a new
// SDOFPlanes value holds the planes in force.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "view/post_process.h"

namespace {

// Builds a fresh script machine for each test and drives the bindings through the same argument
// blocks a script call would use.
class PostProcessScript : public ::testing::Test {
 protected:
  void SetUp() override {
    MirtoVirtualMachine::initVM();
    registerDOFPlanesType();
    registerPostProcessFxScriptClass();
    // The tunables are globals shared by all tests, so they are put to their defaults before each
    // one starts.
    gPostProcessFx->init();
    const SMirtoExport* global = MirtoVirtualMachine::findExport("CPostProcessFx postProcessFx");
    // Stops the set-up here if the global was not registered, before the next line would read
    // through a null pointer.
    ASSERT_NE(global, nullptr);
    // The export's value is the reference word that goes to offset 0 of each call.
    object = uint32_t(global->value);
  }
  void TearDown() override {
    gPostProcessFx->init();
    // The flag lives outside both the object and the tunables, so it is cleared by hand.
    dofEnabled = 0;
    MirtoVirtualMachine::unloadAll();
  }
  // Calls a method on the global object (or on null) with its arguments.
  std::string call(const char* declaration, std::vector<uint32_t> args, bool onNull = false) {
    // Putting the object word in front moves the caller's arguments to offset 4 and beyond, where
    // the bindings read them. The vector is taken by value, so the caller's list is not altered.
    args.insert(args.begin(), onNull ? 0u : object);
    callNativeWords("CPostProcessFx", declaration, std::move(args));
    // Hands back the error text of this call; an empty string means that nothing was reported.
    return takeNativeErrorText();
  }
  uint32_t object = 0;
};

TEST_F(PostProcessScript, ContrastIsLimitedAndThresholdMustBePositive) {
  const struct {
    float in, stored;
  } contrasts[] = {{3.5f, 2.0f}, {-1.0f, 0.0f}, {1.25f, 1.25f}};
  // The empty error text shows that an out-of-range contrast is limited silently.
  for (const auto& c : contrasts) {
    EXPECT_EQ(call("void setContrast(float contrast)", {floatBits(c.in)}), "");
    EXPECT_EQ(g_postProcessTunables.contrast, c.stored) << c.in;
  }
  EXPECT_EQ(call("void setBrightThreshold(float threshold)", {floatBits(0.5f)}), "");
  EXPECT_EQ(g_postProcessTunables.brightThreshold, 0.5f);
  EXPECT_EQ(call("void setBrightThreshold(float threshold)", {floatBits(0.0f)}),
            "CPostProcessFx::setBrightThreshold - threshold must be greater than 0");
  // The refused zero leaves the 0.5 of the accepted call in place.
  EXPECT_EQ(g_postProcessTunables.brightThreshold, 0.5f);
}

TEST_F(PostProcessScript, OlderDepthOfFieldSettingsAreCheckedInOrder) {
  const char* decl = "void setDOFSettings_Gen2(int startDistance, int step, int opacity)";
  // These are the values init gives; the accepted call below differs from all three, so a store
  // that did not happen would show.
  EXPECT_EQ(gPostProcessFx->dofStartDistance, 500);
  EXPECT_EQ(gPostProcessFx->dofStep, 100);
  EXPECT_EQ(gPostProcessFx->dofOpacity, 31);
  // Every argument sits on an end of its range: the smallest distance, the largest step and the
  // smallest opacity.
  EXPECT_EQ(call(decl, {1, 500, 0}), "");
  EXPECT_EQ(gPostProcessFx->dofStartDistance, 1);
  EXPECT_EQ(gPostProcessFx->dofStep, 500);
  EXPECT_EQ(gPostProcessFx->dofOpacity, 0);
  // The first three rows each break one limit by one. The last breaks all three at once and must
  // still report the distance, which pins the order of the checks.
  const struct {
    int32_t start, step, opacity;
    const char* text;
  } refused[] = {
      {1, 501, 0, "CPostProcessFx::setDOFSettings_Gen2 - step must be greater than 0 and less than 501"},
      {0, 1, 0, "CPostProcessFx::setDOFSettings_Gen2 - startDistance must be greater than 0"},
      {1, 1, 256, "CPostProcessFx::setDOFSettings_Gen2 - opacity must be >= 0 and <= 255"},
      {0, 0, 999, "CPostProcessFx::setDOFSettings_Gen2 - startDistance must be greater than 0"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(call(decl, {uint32_t(r.start), uint32_t(r.step), uint32_t(r.opacity)}), r.text);
    // The values of the accepted call must survive each refusal, since nothing is stored until all
    // three checks pass.
    EXPECT_EQ(gPostProcessFx->dofStartDistance, 1);
    EXPECT_EQ(gPostProcessFx->dofStep, 500);
  }
}

TEST_F(PostProcessScript, SettersReachTheirTunables) {
  const struct {
    const char* declaration;
    // Points straight at the global tunable, so the test reads what the renderer would read rather
    // than going back through the script.
    const float* field;
  } floats[] = {
      {"void setBloomIntensity(float intensity)", &g_postProcessTunables.bloomFinalIntensity},
      {"void setBloomMultiplier(float multiplier)", &g_postProcessTunables.bloomMultiplier},
      {"void setBloomSize(float size)", &g_postProcessTunables.bloomSize},
      {"void setExposure(float exp)", &g_postProcessTunables.exposure},
      {"void setRedMin(float value)", &g_postProcessTunables.minLevel[0]},
      {"void setGreenScale(float value)", &g_postProcessTunables.scale[1]},
      {"void setBlueMax(float value)", &g_postProcessTunables.maxLevel[2]},
      {"void setGrainSize(float value)", &g_postProcessTunables.grainSize},
      {"void setGrainValue(float value)", &g_postProcessTunables.grainValue},
  };
  // Outside the tunables' ranges on purpose: only contrast and threshold limit.
  for (const auto& f : floats) {
    EXPECT_EQ(call(f.declaration, {floatBits(12.5f)}), "") << f.declaration;
    // 12.5 has an exact binary form, so a plain equality is enough.
    EXPECT_EQ(*f.field, 12.5f) << f.declaration;
  }
  EXPECT_EQ(call("void setGrainEnable(bool value)", {1}), "");
  EXPECT_TRUE(g_postProcessTunables.filmGrain);
  EXPECT_EQ(call("void enableHDR(bool flag)", {0}), "");
  EXPECT_FALSE(g_postProcessTunables.enableHDR);
  // Switched on again by hand because init leaves enableHDR alone; otherwise the value would carry
  // over into later tests.
  call("void enableHDR(bool flag)", {1});
  EXPECT_EQ(call("void enableDOF(bool flag)", {1}), "");
  EXPECT_EQ(dofEnabled, 1);
  EXPECT_EQ(call("void reset()", {}), "");
  // The exposure was 12.5 and the grain was on, so both checks show that reset did its work.
  EXPECT_EQ(g_postProcessTunables.exposure, 1.0f);
  EXPECT_FALSE(g_postProcessTunables.filmGrain);
}

TEST_F(PostProcessScript, NullObjectIsReportedAndNothingChanges) {
  const struct {
    const char* declaration;
    const char* text;
  } cases[] = {
      {"void reset()", "CPostProcessFx::reset - called on NULL object"},
      {"void enableDOF(bool flag)", "CPostProcessFx::mirto_enableDOF - called on NULL object"},
      {"void enableHDR(bool flag)", "CPostProcessFx::mirto_enableHDR - called on NULL object"},
      {"void setContrast(float contrast)", "CPostProcessFx::setContrast - called on NULL object"},
      {"void setGreenMax(float value)", "CPostProcessFx::setGreenMax - called on NULL object"},
      {"void setDOFSettings_Gen2(int startDistance, int step, int opacity)",
       "CPostProcessFx::setDOFSettings_Gen2 - called on NULL object"},
  };
  for (const auto& c : cases) {
    // Three zero words are enough for the longest parameter list here; methods with fewer
    // parameters do not read the rest.
    EXPECT_EQ(call(c.declaration, {0, 0, 0}, true), c.text);
  }
  // Both defaults differ from the zeros passed in, so a store made in spite of the null object
  // would be seen.
  EXPECT_EQ(g_postProcessTunables.contrast, 1.0f);
  EXPECT_EQ(g_postProcessTunables.maxLevel[1], 255.0f);
  EXPECT_EQ(dofEnabled, 0);
}

TEST_F(PostProcessScript, NewPlanesHoldThePlanesInForceAndSetDOFPlanesAppliesAtOnce) {
  float record[4] = {0, 0, 0, 0};
  // Gives the local array a 32-bit script address. It is released at the end of the test, before
  // the array goes out of scope.
  const uint32_t address = MirtoVirtualMachine::getObjectRef(record, int32_t(sizeof(record)), nullptr);
  ASSERT_NE(address, 0u);
  callNativeWords("SDOFPlanes", "void constructor()", {address});
  // After init the planes in force are the default ones, so that is what the constructor copies.
  EXPECT_EQ(record[0], defaultDOFPlanes.startNear);
  EXPECT_EQ(record[3], defaultDOFPlanes.endFar);

  // While a blend runs, a new value takes the blended planes of the moment.
  gPostProcessFx->setDOFPlanes({1, 2, 3, 4}, 2.0f);
  // One second of a two-second blend: the planes are half way, equal neither to the defaults nor
  // to the target.
  gPostProcessFx->update(1.0f);
  // A copy, because later calls change the global planes.
  const SDOFPlaneSet now = currentDOFPlanes;
  callNativeWords("SDOFPlanes", "void constructor()", {address});
  EXPECT_EQ(record[0], now.startNear);
  EXPECT_EQ(record[2], now.startFar);

  // Indices 0 to 3 are the start near, end near, start far and end far depths.
  record[0] = 7;
  record[1] = 8;
  record[2] = 90;
  record[3] = 300;
  EXPECT_EQ(call("void setDOFPlanes(@SDOFPlanes info)", {address}), "");
  // No update has run since the call, so the new planes took effect at once although the earlier
  // blend had a second left.
  EXPECT_EQ(currentDOFPlanes.startNear, 7.0f);
  EXPECT_EQ(currentDOFPlanes.endFar, 300.0f);
  // A null record changes nothing.
  EXPECT_EQ(call("void setDOFPlanes(@SDOFPlanes info)", {0}), "");
  // The depth from the call before is still there after the null record.
  EXPECT_EQ(currentDOFPlanes.endNear, 8.0f);
  MirtoVirtualMachine::releaseObject(record);
}

}  // namespace
