#pragma once

// Test support for the effects manager and what runs on it: a fixture that
// works inside a fresh folder with an "fx" folder for effect files and
// leaves the manager empty, and small sample effects.

#include <string>

#include "base/core/str_list.h"
#include "effects/effects_manager.h"
#include "effects/effects_test_support.h"

class COutStreamMemory;

/// The written bytes of a memory stream as text.
std::string textOf(const COutStreamMemory& out);

/// A particle system with an emitter stand-in that spawns one particle a
/// frame and kills it at age 1 s.
SFxEffect particleEffect(float duration);
/// An effect without particles: a stopped instance of it ends at once.
SFxEffect emptyEffect();

class EffectsManagerTest : public EffectsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void writeFile(const std::string& name, const std::string& text);
  void writeEffectFile(const std::string& name, const SFxEffect& fx) { writeFile(name, effectText(fx)); }
  void removeFile(const std::string& name);
  /// Pyrolume::cacheEffect into m_error and m_errors.
  bool cache(const char* name);
  /// Writes, caches and starts the effect in group 0.
  HEffectInstance cacheAndStart(const char* name, const SFxEffect& fx);

  std::string m_oldPath;
  std::string m_path;
  String m_error;
  CStrList m_errors;
};
