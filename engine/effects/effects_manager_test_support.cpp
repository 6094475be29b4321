/*
 * Builds the surroundings of a manager test: a temporary working folder, sample effects and
 * helpers that write, cache and start them. The working folder, the disk path cache and the
 * manager belong to the whole process, so SetUp and TearDown must change and restore them in
 * pairs.
 */
#include "effects/effects_manager_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "effects/particle_system.h"

namespace {
constexpr uint32_t kPosVelAge = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);
}  // namespace

std::string textOf(const COutStreamMemory& out) {
  // Passes the length because the stream's bytes need not end in a terminator.
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

SFxEffect particleEffect(float duration) {
  SFxEffect fx;
  fx.duration = duration;
  SStandInOptions o;
  o.mask = kPosVelAge;
  o.hooks = eHook_Emit | eHook_StepAfter;
  o.emitPerFrame = 1;
  o.killAge = 1.0f;
  // Children are indices into this list: the effect's root holds module 0, the system, which holds
  // module 1, the emitter.
  fx.modules = {particleSystem("system", {1}), standIn("emitter", eModule_Emitter, o)};
  fx.effectBase.children = {0};
  return fx;
}

SFxEffect emptyEffect() { return SFxEffect{}; }

void EffectsManagerTest::SetUp() {
  EffectsTest::SetUp();
  char old[4096];
  if (getcwd(old, sizeof old) != nullptr) m_oldPath = old;
  std::string pattern = "/tmp/effects_manager.XXXXXX";
  // Replaces the X characters in place, so the pattern then holds the real folder name.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  m_path = pattern;
  std::filesystem::create_directories(m_path + "/fx");
  ASSERT_EQ(chdir(m_path.c_str()), 0);
  invalidateDiskPathCache();
  g_pyrolumeManager->setSerialCounter(65535);
}

void EffectsManagerTest::TearDown() {
  // Comes before the base class's TearDown, while what the effects rely on is still set up.
  Pyrolume::uncacheAllEffects();
  g_pyrolumeManager->setSerialCounter(65535);
  if (!m_oldPath.empty()) {
    EXPECT_EQ(chdir(m_oldPath.c_str()), 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
  invalidateDiskPathCache();
  EffectsTest::TearDown();
}

void EffectsManagerTest::writeFile(const std::string& name, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // path cache is dropped.
  std::ofstream(m_path + "/fx/" + name, std::ios::binary) << text;
  invalidateDiskPathCache();
}

void EffectsManagerTest::removeFile(const std::string& name) {
  std::filesystem::remove(m_path + "/fx/" + name);
  invalidateDiskPathCache();
}

bool EffectsManagerTest::cache(const char* name) {
  m_error = "";
  m_errors.clear();
  return Pyrolume::cacheEffect(name, m_error, m_errors);
}

HEffectInstance EffectsManagerTest::cacheAndStart(const char* name, const SFxEffect& fx) {
  writeEffectFile(name, fx);
  // ASSERT needs a void function; after a failure the start returns 0, which callers check.
  EXPECT_TRUE(cache(name)) << m_error.c_str();
  return Pyrolume::startEffect(name, 0);
}
