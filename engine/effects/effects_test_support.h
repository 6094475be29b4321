#pragma once

// Test support for the effects area: a fixture that sets the effects heap up
// and seeds the generator, a loader from effect text, stand-in particle
// modules for the types later areas implement, and a recording display list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/jobs/chunk_list.h"
#include "base/math/bounding_box.h"
#include "effect_writer/effect_writer.h"
#include "effects/effect.h"
#include "effects/effect_instance.h"
#include "effects/particle_system.h"

/// Sets the effects heap up, names the built-ins, registers the stand-ins
/// and seeds randomSeed with kSeed; undoes it afterwards.
class EffectsTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSeed = 20240611u;
  void SetUp() override;
  void TearDown() override;
};

/// Reads an effect from text; null with the reason in error.
std::unique_ptr<CEffect> loadEffectText(const std::string& text, String& error);
/// As loadEffectText from a description; fails the test on a read error.
std::unique_ptr<CEffect> loadEffect(const SFxEffect& fx);

/// Resets a record, fills it as the manager does and instantiates it.
bool startInstance(CEffect& effect, CEffectInstance& instance);

/// Hook calls of the stand-ins, as "<hook>:<module name>".
std::vector<std::string>& standInLog();

/// Stand-ins of types 2 to 24 (registered by EffectsTest). Their own keys,
/// after the base fields: "mask", "hooks", "draws", "renderFlags",
/// "boundsMin", "boundsMax" (bounds around the instance position),
/// "emitPerFrame" (particles spawned per emit, velocity (1, 0, 0)),
/// "killAge" (stepAfter kills particles at or past that age; 0 never), then
/// for type 2 "mode", "rate", "perBurst", "between" and for type 8
/// "lifetime" (float variable references).
SFxModule standIn(const char* name, int32_t type, uint32_t mask, uint8_t hooks);
/// The stand-in's own fields with every option given.
struct SStandInOptions {
  uint32_t mask = 0;
  uint8_t hooks = 0;
  bool draws = false;
  uint32_t renderFlags = 0;
  CVector boundsMin{0.0f, 0.0f, 0.0f};
  CVector boundsMax{0.0f, 0.0f, 0.0f};
  int32_t emitPerFrame = 0;
  float killAge = 0.0f;
  int32_t mode = 0;
  int32_t rate = -2;
  int32_t perBurst = -2;
  int32_t between = -2;
  int32_t lifetime = -2;
};
SFxModule standIn(const char* name, int32_t type, const SStandInOptions& options);

/// A particle-system module with a frame (0) and the given children.
SFxModule particleSystem(const char* name, const std::vector<int32_t>& children);

/// A display list that records what effects ask of it.
class RecordingDisplayList : public CChunkDisplayList {
 public:
  struct SPrimitive {
    CBoundingBox bounds;
    uint32_t flags;
    RecordCallback callback;
    std::vector<uint8_t> record;
    float depthBias;
  };

  void pushMatrix(const CVector&, const CMatrix&) override {}
  void popMatrix() override {}
  uint32_t classifyBounds(const float box[6], uint32_t flags) override;
  void* addPartPrimitive(const CChunkModel&, int32_t, const float*, uint32_t) override { return nullptr; }
  bool fadePrimitive(void*, float) override { return false; }
  void* addRecordPrimitive(const float box[6], RecordCallback callback, uint32_t flags, const void* record,
                           int32_t recordSize) override;
  void setPrimitiveDepthBias(void* primitive, float depthBias) override;
  bool isSphereVisible(const CVector& centre, float radius, uint32_t flags) override;
  void getCameraPosition(CVector& out) const override { out = camera; }

  /// Runs every recorded primitive's callback.
  void drawAll();

  CVector camera{0.0f, 0.0f, 0.0f};
  /// Boxes whose minimum x is at or beyond this are out of view.
  float visibleUpToX = 1e30f;
  std::vector<SPrimitive> primitives;
  std::vector<uint32_t> classifyFlags;
};
