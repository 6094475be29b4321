// The time of day: phases by fraction, clock speeds and wrap, durations and
// cross-fades, the dusk fade and jump, the sky layers a phase change fades,
// the sky-fog variables, and the script class.

#include "world/time_of_day.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "script/script_test_support.h"
#include "script/script_value.h"
#include "world/portal_set.h"
#include "world/script_call_test_util.h"
#include "world/sky_box.h"

namespace {

struct SFadeCall {
  float seconds;
  uint32_t argb;
};
// Globals, because the fade hooks are plain function pointers and a lambda that captures cannot be
// converted to one.
std::vector<SFadeCall> g_fades;
float g_fadeLeft = 0.0f;

// gTOD, gSkyBox and gPortalSet outlive a single test, so the fixture puts the clock back to its
// defaults and empties the sky both before and after. No test depends on what another left behind.
class TimeOfDayTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    *gTOD = TOD();
    gSkyBox->clear();
    g_fades.clear();
    g_fadeLeft = 0.0f;
    setTodScreenFade({[](float seconds, uint32_t argb) { g_fades.push_back({seconds, argb}); },
                      [] { return g_fadeLeft; }});
  }
  void TearDown() override {
    setTodScreenFade({nullptr, nullptr});
    gSkyBox->clear();
    *gTOD = TOD();
    // The clock writes its fog into the shared set, where it would otherwise remain for later
    // tests.
    gPortalSet->setFog(0, 0, 0, 0.0f, 255.0f, 1.0f, 0.0f);
    CMini3DTest::TearDown();
  }
  /// Billboards in slots 0 to 20 (every slot the clock names).
  static void fillLayers() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    for (int32_t i = 0; i <= 20; ++i) ASSERT_TRUE(gSkyBox->createLayer(i, kSkyLayerBillboard));
  }
};

TEST_F(TimeOfDayTest, PhasesByDayFraction) {
  struct Case {
    float fraction;
    int32_t phase;
  };
  // Values on a boundary belong to the phase that begins there; 0.2291666, just under dawn, is
  // still night. The last row of boundaries covers both sides of midnight.
  const Case cases[] = {
      {0.0f, kTodNight},        {0.2291666f, kTodNight}, {0.22916667f, kTodDawn},   {0.25695834f, kTodSunrise},
      {0.28442046f, kTodDay},   {0.5f, kTodDay},         {0.79212123f, kTodSunset}, {0.81958336f, kTodDusk},
      {0.8333333f, kTodNight},  {0.99f, kTodNight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gTOD->processTOD(c.fraction), c.phase) << c.fraction;
    EXPECT_EQ(gTOD->phase, c.phase);
  }
}

TEST_F(TimeOfDayTest, ANonNumberIsAFlawInTheSpaceTimeContinuum) {
  // The death test runs the call in a child process, and the parentheses are escaped because the
  // expected text is a regular expression.
  EXPECT_DEATH(gTOD->processTOD(std::numeric_limits<float>::quiet_NaN()),
               "Captain, there is a flaw in the space-time continuum in TOD::processTOD\\(\\)!");
}

TEST_F(TimeOfDayTest, DefaultsAndDurations) {
  EXPECT_EQ(gTOD->startTime, 66660.0f);
  // 66660 / 86400 is about 0.77, which lies in the day range.
  EXPECT_EQ(gTOD->phase, kTodDay);
  EXPECT_EQ(gTOD->gameSecondsPerRealSecond, 48.0f);
  // phaseLength x 30 x 60 / 0.63, night 30 x 60 x 0.39583337 / 12.75.
  const float expected[kTodPhases] = {79.40f, 78.46f, 1450.57f, 78.46f, 39.29f, 55.88f};
  for (int32_t p = 0; p < kTodPhases; ++p) EXPECT_NEAR(gTOD->phaseFadeTime[p], expected[p], 0.01f) << p;
}

TEST_F(TimeOfDayTest, ClockRunsAtItsSpeedsAndWrapsOnlyPastTheDay) {
  gTOD->setTime(43200.0f);
  // setTime() does not touch the phase, and the clock takes its speed from the phase held before
  // the step, so it is set by hand.
  gTOD->phase = kTodDay;
  gTOD->update(1.0f);
  EXPECT_NEAR(gTOD->time, 43230.24f, 1e-3f);  // 48 x 0.63
  // Chosen so that one night second lands exactly on 86400, the value that must not wrap yet. The
  // following step reaches 87012 and wraps to 612, which is 00:10:12.
  gTOD->setTime(85788.0f);
  gTOD->phase = kTodNight;
  gTOD->update(1.0f);  // 48 x 12.75 = 612
  EXPECT_EQ(gTOD->time, 86400.0f);
  EXPECT_EQ(gTOD->dayCount, 0);
  gTOD->update(1.0f);
  EXPECT_NEAR(gTOD->time, 612.0f, 1e-2f);
  EXPECT_EQ(gTOD->dayCount, 1);
  EXPECT_EQ(gTOD->hour, 0);
  EXPECT_EQ(gTOD->minute, 10);
  EXPECT_EQ(gTOD->second, 12);
}

TEST_F(TimeOfDayTest, StartTimeDayLengthAndCrossFade) {
  // 5 x 3600 + 40 x 60 = 20400, a fraction of about 0.236, hence dawn with night before it.
  gTOD->setStartTOD(5, 40, 0);
  EXPECT_EQ(gTOD->phase, kTodDawn);
  EXPECT_EQ(gTOD->previousPhase, kTodNight);
  EXPECT_EQ(gTOD->dirty, 1);
  EXPECT_EQ(gTOD->startTime, 20400.0f);

  const float before = gTOD->phaseFadeTime[kTodDay];
  // Cleared so that the rejected lengths below can be seen to leave it alone.
  gTOD->dirty = 0;
  gTOD->setDayLength(0.0f);
  gTOD->setDayLength(-5.0f);
  EXPECT_EQ(gTOD->dayLength, 30.0f);
  EXPECT_EQ(gTOD->phaseFadeTime[kTodDay], before);
  EXPECT_EQ(gTOD->dirty, 0);

  gTOD->phase = kTodDay;
  EXPECT_NEAR(gTOD->findXFadeTime(), 18.9f, 1e-4f);  // 30 x 0.63, shorter than the phase
  // A day of 12 real seconds makes sunrise 0.02746 x 12 / 0.63 = 0.523 seconds long, shorter than
  // the 18.9 second window, so the half-phase rule takes over.
  gTOD->setDayLength(0.2f);
  gTOD->phase = kTodSunrise;
  EXPECT_NEAR(gTOD->phaseFadeTime[kTodSunrise], 0.523f, 1e-3f);
  EXPECT_NEAR(gTOD->findXFadeTime(), 0.2615f, 1e-3f);  // half the phase

  // The stored 30 lets the 0 in; after that the stored 0 blocks the 20.
  gTOD->setCrossFadeDuration(0.0f);
  gTOD->setCrossFadeDuration(20.0f);
  EXPECT_EQ(gTOD->crossFadeDuration, 0.0f);
  gTOD->phase = kTodDay;
  EXPECT_EQ(gTOD->findXFadeTime(), 0.0f);
}

TEST_F(TimeOfDayTest, DuskDarkensThenJumpsToSunriseAndResetsOneUpdateLater) {
  // One step of 0.1 seconds adds 3.024 game seconds and crosses 70812, where dusk begins.
  gTOD->setTime(70811.0f);  // the last second of sunset
  gTOD->phase = kTodSunset;
  gTOD->update(0.1f);
  EXPECT_EQ(gTOD->phase, kTodDusk);
  ASSERT_EQ(g_fades.size(), 1u);
  EXPECT_EQ(g_fades[0].seconds, 2.5f);
  EXPECT_EQ(g_fades[0].argb, 0xC8000000u);
  EXPECT_EQ(gTOD->duskFadeActive, 1);
  // Stands for a screen fade still under way; the clock may not jump until it reads 0.
  g_fadeLeft = 1.0f;
  gTOD->update(0.1f);
  EXPECT_EQ(gTOD->phase, kTodDusk) << "waits for the fade";
  g_fadeLeft = 0.0f;
  gTOD->update(0.1f);
  EXPECT_EQ(gTOD->phase, kTodSunrise);
  EXPECT_NEAR(gTOD->time, 22201.2f, 1e-2f);
  // The jump itself only requests the reset. It is carried out by the next update, checked at the
  // end of this test.
  EXPECT_EQ(gTOD->dirty, 1);
  EXPECT_EQ(gTOD->duskFadeActive, 0);
  ASSERT_EQ(g_fades.size(), 2u);
  EXPECT_EQ(g_fades[1].argb, 0u);
  gTOD->update(0.1f);
  EXPECT_EQ(gTOD->dirty, 0);
  EXPECT_EQ(gTOD->phase, kTodSunrise);
}

TEST_F(TimeOfDayTest, PhaseChangeFadesTheNewPhasesLayersInAndTheOldOut) {
  fillLayers();
  // Sunset begins at about 68439.27, so a single one-second step of 30.24 game seconds crosses
  // into it.
  gTOD->setTime(68430.0f);  // day, 9 s before sunset
  gTOD->phase = kTodDay;
  // Gives a known start, with only day's layers and the moon billboard showing, so that the fades
  // seen later come from the phase change.
  gTOD->reset();
  EXPECT_EQ(gSkyBox->getLayer(kTodDay)->alpha, 1.0f);
  EXPECT_EQ(gSkyBox->getLayer(12)->shown, 1);
  EXPECT_EQ(gSkyBox->getLayer(kTodSunset)->shown, 0);
  gTOD->update(1.0f);  // 30.24 game seconds: sunset
  ASSERT_EQ(gTOD->phase, kTodSunset);
  ASSERT_EQ(gTOD->previousPhase, kTodDay);
  const float x = gTOD->findXFadeTime();  // sunset is long enough: 18.9 s
  EXPECT_NEAR(x, 18.9f, 1e-4f);
  // Layers p, 2p + 8, 2p + 9 fade in; the previous phase's out.
  for (int32_t i : std::initializer_list<int32_t>{kTodSunset, 14, 15}) {
    EXPECT_EQ(gSkyBox->getLayer(i)->fadeTarget, 1.0f) << i;
    EXPECT_EQ(gSkyBox->getLayer(i)->enabled, 1) << i;
  }
  for (int32_t i : std::initializer_list<int32_t>{kTodDay, 12, 13}) {
    EXPECT_EQ(gSkyBox->getLayer(i)->fadeTarget, 0.0f) << i;
    // Full alpha has to reach 0 in x seconds, so the rate is -1 / 18.9, about -0.053 per second.
    EXPECT_NEAR(gSkyBox->getLayer(i)->fadeRate, -1.0f / x, 1e-5f) << i;
  }
  // The sky-fog variables follow the set's fog; the set ramps to sunset's.
  EXPECT_EQ(gPortalSet->fogTargetColor[0], 58);
  // The ramp's target is sunset's own fog, and its duration equals the layers' cross-fade, so sky
  // and fog arrive together.
  EXPECT_EQ(gPortalSet->fogTargetEnd, 700.0f);
  EXPECT_NEAR(gPortalSet->fogRampTime, x, 1e-4f);
  SMaterialVariable colour = {4, -1, "skyfog_colour", {}};
  SMaterialVariable end = {1, -1, "skyfog_maxdist", {}};
  const float* c = CMini3D::getMaterialVariableValues(&colour);
  const float* e = CMini3D::getMaterialVariableValues(&end);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(e, nullptr);
  int32_t r, g, b;
  float begin, fogEnd, maximum, left;
  // The expected values are read back from the set because its current fog is a blend at this
  // moment, not a phase's table entry.
  gPortalSet->getFogParameters(r, g, b, begin, fogEnd, maximum, left);
  EXPECT_FLOAT_EQ(c[0], float(r) / 255.0f);
  EXPECT_FLOAT_EQ(c[2], float(b) / 255.0f);
  EXPECT_FLOAT_EQ(c[3], maximum);
  EXPECT_FLOAT_EQ(e[0], fogEnd);
}

TEST_F(TimeOfDayTest, ResetShowsThePhaseLayersHidesTheNightsByDayAndPlacesTheMoonBillboard) {
  fillLayers();
  // 82800 seconds is past dusk, so the light's angle exceeds pi: 60598.8 / 48610.8 is about 1.247
  // half turns.
  gTOD->setTimeOfDay(23, 0, 0, 0);
  gTOD->reset();
  EXPECT_EQ(gTOD->phase, kTodNight);
  // Night's own layers are 5, 18 and 19; 20 and 7 are its extras, and 6 is the billboard shown in
  // every phase.
  for (int32_t i : std::initializer_list<int32_t>{kTodNight, 18, 19, 20, 7, 6}) {
    EXPECT_EQ(gSkyBox->getLayer(i)->shown, 1) << i;
    EXPECT_EQ(gSkyBox->getLayer(i)->alpha, 1.0f) << i;
  }
  for (int32_t i : std::initializer_list<int32_t>{kTodDay, 12, 13, kTodDusk}) EXPECT_EQ(gSkyBox->getLayer(i)->shown, 0) << i;
  // Moon angle (82800 - 22201.2) / (70812 - 22201.2) pi, direction (0, -sin a, cos a).
  const float a = (82800.0f - 22201.2f) / (70812.0f - 22201.2f) * 3.14159265f;
  EXPECT_NEAR(gTOD->moonDirection.y, -std::sin(a), 1e-5f);
  EXPECT_NEAR(gTOD->moonDirection.z, std::cos(a), 1e-5f);
  const SSkyBillboard* moon = gSkyBox->getLayer(6)->getPlacement();
  // The billboard stands opposite to the light's direction, hence the minus sign.
  EXPECT_NEAR(moon->position.z, -std::cos(a) * moon->currentDistance, 1e-3f);
  // Night's ambient and fog, outside the cross-fade.
  EXPECT_NEAR(gPortalSet->ambientColor[2], 40.0f / 255.0f, 1e-6f);
  EXPECT_EQ(gPortalSet->fogColor[2], 130);

  // By day the night's layers are hidden again, the moon's billboard (20)
  // among them: only the sun's (6) stands in the sky.
  gTOD->setTimeOfDay(12, 0, 0, 0);
  gTOD->reset();
  EXPECT_EQ(gTOD->phase, kTodDay);
  for (int32_t i : std::initializer_list<int32_t>{20, 7, kTodNight}) {
    EXPECT_EQ(gSkyBox->getLayer(i)->shown, 0) << i;
    // shown alone would not be enough: a layer left enabled can be brought back by the sky's own
    // reset.
    EXPECT_EQ(gSkyBox->getLayer(i)->enabled, 0) << i;
  }
  for (int32_t i : std::initializer_list<int32_t>{kTodDay, 12, 13, 6}) EXPECT_EQ(gSkyBox->getLayer(i)->shown, 1) << i;
}

TEST_F(TimeOfDayTest, PhaseAmbientAppliesAtOnceForTheCurrentPhase) {
  gTOD->phase = kTodDay;
  gTOD->setPhaseAmbient(kTodDay, 51, 102, 255);
  // 102 / 255 = 0.4, visible without an update or a reset.
  EXPECT_FLOAT_EQ(gPortalSet->outdoorAmbientColor[1], 0.4f);
  EXPECT_EQ(gTOD->dirty, 0);
  // A phase other than the current one is only stored, so the set keeps its 0.4.
  gTOD->setPhaseAmbient(kTodNight, 0, 0, 0);
  EXPECT_FLOAT_EQ(gPortalSet->outdoorAmbientColor[1], 0.4f);
  gTOD->setPhaseColor(kTodDay, 1, 2, 3);
  EXPECT_EQ(gPortalSet->moonBaseColor[2], 3);
  EXPECT_EQ(gTOD->dirty, 1);
  gTOD->setPhaseColor(kTodUnknown, 9, 9, 9);  // changes nothing
  EXPECT_EQ(TOD::phaseOfName("SunSet"), kTodSunset);
  EXPECT_EQ(TOD::phaseOfName("noon"), kTodUnknown);
}

class TimeOfDayScriptTest : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    *gTOD = TOD();
    // Registration writes the name strings into phaseInfo, so it has to come after the assignment
    // above, which sets them back to 0.
    registerTODPhaseScriptClass();
    registerTODScript();
  }
  void TearDown() override {
    *gTOD = TOD();
    CScriptTest::TearDown();
  }
};

TEST_F(TimeOfDayScriptTest, MethodsReachTheClock) {
  const uint32_t tod = globalObjectRef("@TOD gTOD");
  ASSERT_NE(tod, 0u);
  // The block holds one word per argument: the object at byte 0, then the three integers at 4, 8
  // and 12.
  callNativeBlock("TOD", "void setCurTOD(int hour, int minute, int second)", {tod, 7, 30, 15});
  EXPECT_EQ(gTOD->dirty, 1);
  // The three leading zeros are room for the returned vector, which moves the object to byte 12.
  std::vector<uint32_t> got = callNativeBlock("TOD", "vector getCurTOD()", {0, 0, 0, tod});
  EXPECT_EQ(floatOf(got[0]), 7.0f);
  EXPECT_EQ(floatOf(got[1]), 30.0f);
  EXPECT_EQ(floatOf(got[2]), 15.0f);
  got = callNativeBlock("TOD", "vector getStartTOD()", {0, 0, 0, tod});
  EXPECT_EQ(floatOf(got[0]), 18.0f);
  EXPECT_EQ(floatOf(got[1]), 31.0f);
  // A rejected length must leave the default of 30 in place when it arrives through the script
  // path too.
  callNativeBlock("TOD", "void setDayLength(float dayLength)", {tod, wordOf(-5.0f)});
  EXPECT_EQ(gTOD->dayLength, 30.0f);

  // Upper case on purpose: the lookup ignores case, while the stored name checked below remains
  // lower case.
  CMirtoString dusk(String("DUSK"));
  callNativeBlock("TOD", "void setPhaseColor(string phaseName, int r, int g, int b)", {tod, dusk.value(), 4, 5, 6});
  got = callNativeBlock("TOD", "vector getPhaseColor(string phaseName)", {0, 0, 0, tod, dusk.value()});
  EXPECT_EQ(floatOf(got[1]), 5.0f);
  got = callNativeBlock("TOD", "@TODPhaseRenderInfo getPhaseRenderInfo(string phaseName)", {0, tod, dusk.value()});
  ASSERT_NE(got[0], 0u);
  const uint8_t* record = MirtoVirtualMachine::resolveAddress(got[0], 52);
  ASSERT_NE(record, nullptr);
  // Equal addresses show that the script gets the live record and not a copy.
  EXPECT_EQ(record, reinterpret_cast<const uint8_t*>(&gTOD->phaseInfo[kTodDusk]));
  EXPECT_STREQ(CMirtoString::textOf(gTOD->phaseInfo[kTodDusk].phaseName), "dusk");
  CMirtoString noon(String("noon"));
  got = callNativeBlock("TOD", "@TODPhaseRenderInfo getPhaseRenderInfo(string phaseName)", {0, tod, noon.value()});
  // An unknown phase name produces the null reference, not one past the end of the table.
  EXPECT_EQ(got[0], 0u);
  callNativeBlock("TOD",
                  "void setPhaseFog(string phaseName, int r, int g, int b, float beginDistance, float endDistance, "
                  "float maxValue)",
                  {tod, dusk.value(), 1, 2, 3, wordOf(10.0f), wordOf(20.0f), wordOf(0.5f)});
  EXPECT_EQ(gTOD->phaseInfo[kTodDusk].fogRanges.y, 20.0f);
}

// Object reference 0 is the script's null. Each error text must carry the method's own name, and
// the valid length of 5 must not reach the clock.
TEST_F(TimeOfDayScriptTest, MethodsOnNullReportTheirOwnNames) {
  callNativeBlock("TOD", "void setDayLength(float dayLength)", {0, wordOf(5.0f)});
  EXPECT_EQ(takeNativeErrorText(), "TOD::setDayLength - called on NULL object");
  callNativeBlock("TOD", "void setCurTOD(int hour, int minute, int second)", {0, 1, 2, 3});
  EXPECT_EQ(takeNativeErrorText(), "TOD::setCurTOD - called on NULL object");
  EXPECT_EQ(gTOD->dayLength, 30.0f);
}

}  // namespace
