// The engine services' effects hooks: the package entries, tracked effects,
// the report section and the level steps reach the effects manager.

#include <gtest/gtest.h>

#include <string>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/math/matrix.h"
#include "effect_writer/effect_writer.h"
#include "effects/effects_manager.h"
#include "services/engine_services.h"
#include "script/script_test_support.h"
#include "script/script_value.h"
#include "script/script_vm.h"

namespace {

// Each test starts with a fresh effects manager and one cached effect, fx_wake.pyx, which is why
// the tests below expect a cached count of 1.
class EffectsHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    CPyrolumeManager::init();
    PackageLoadHandler handler = services.getPackageHandler("_pyx");
    // The handler is checked before it is called. A failure here ends SetUp, and the test body is
    // then skipped.
    ASSERT_EQ(handler, &Pyrolume::loadPackageEffect);
    const std::string text = effectText(SFxEffect{});
    CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
    // Caching takes two steps: the handler takes in the effect's text as a package load would,
    // then cacheEffect makes it ready by name. No effect file is written to disk.
    handler(0, "fx_wake.pyx", &stream);
    String error;
    CStrList errors;
    ASSERT_TRUE(Pyrolume::cacheEffect("fx_wake.pyx", error, errors)) << error.c_str();
  }
  void TearDown() override { CPyrolumeManager::shutdown(); }

  CEngineOnlyServices services;
};

TEST_F(EffectsHooks, TrackedEffectStartsAndFollowsItsOwner) {
  const CVector position(1, 2, 3);
  CMatrix rotation;
  rotation.identity();
  const int32_t handle = services.startTrackedEffect("fx_wake.pyx", &position, &rotation);
  ASSERT_NE(handle, 0);
  const CEffectInstance* record = g_pyrolumeManager->getInstance(static_cast<HEffectInstance>(handle));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->attachMode, static_cast<uint32_t>(eEffectAttach_Transform));
  // The record keeps the addresses of position and rotation, so both must outlive the effect's
  // processing. processEffects then takes the effect's place from the position.
  EXPECT_EQ(record->attachTarget, &position);
  EXPECT_EQ(record->attachSecond, &rotation);
  Pyrolume::processEffects(0.1f, 0);
  EXPECT_EQ(record->position, position);
  EXPECT_EQ(services.startTrackedEffect("fx_unknown.pyx", &position, &rotation), 0);
}

// Killing ends the running instance but leaves the definition cached, so the count stays 1; it
// drops to 0 with the separate uncache step.
TEST_F(EffectsHooks, LevelStepsKillAndUncache) {
  const HEffectInstance h = Pyrolume::startEffect("fx_wake.pyx", 0);
  ASSERT_NE(h, 0u);
  services.runStep(EEngineStep::KillParticleEffects);
  EXPECT_FALSE(Pyrolume::isEffectActive(h));
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 1);
  services.runStep(EEngineStep::UncacheEffects);
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 0);
}

TEST_F(EffectsHooks, ReportSectionListsTheCachedEffects) {
  COutStreamMemory out;
  services.reportMemory(EMemoryCategory::Effects, &out, false);
  const std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
  // rfind with start 0 can match at the very beginning only, so this checks that the section opens
  // with the total line.
  EXPECT_EQ(text.rfind("Total for 1 Pyrolume (.PYX) particle effects", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(EffectsHooks, ScriptFunctionsStartKillAndReportMissingEffects) {
  // The machine is set up first, since the script functions are registered into it.
  MirtoVirtualMachine::initVM();
  Pyrolume::registerScriptFunctions();
  const CMirtoString wake(String("fx_wake.pyx"));
  const CMirtoString missing(String("fx_missing.pyx"));
  const char* start = "int startEffect(string effectName, vector position, vector orientation)";
  // The int function's words begin with a 0 that the void functions below do not have. Then come
  // one word for the string and three for each vector: position (1, 2, 3) as float bits,
  // orientation all zero, eight words in all.
  const uint32_t handle = callNativeWords(nullptr, start,
                                          {0, wake.value(), floatBits(1), floatBits(2), floatBits(3), 0, 0, 0});
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(takeNativeErrorText(), "");
  EXPECT_EQ(g_pyrolumeManager->getInstance(handle)->position, CVector(1, 2, 3));
  callNativeWords(nullptr, "void killEffect(int handle)", {handle});
  EXPECT_FALSE(Pyrolume::isEffectActive(handle));
  bool called = false;
  // A missing effect returns handle 0 and reports the reason apart from the result, as error code
  // -10 and a text naming the effect.
  EXPECT_EQ(callNativeWords(nullptr, start, {0, missing.value(), 0, 0, 0, 0, 0, 0}, &called), 0u);
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), -10);
  EXPECT_EQ(takeNativeErrorText(), "Cannot find effect 'fx_missing.pyx', did you cache it?");
  // cacheEffect drops its result: a missing file changes nothing.
  callNativeWords(nullptr, "void cacheEffect(string effectName)", {missing.value()});
  // The one cached effect is still fx_wake.pyx from SetUp.
  EXPECT_EQ(Pyrolume::getCachedEffectCount(), 1);
}

}  // namespace
