#pragma once

// Test rig for particle modules: one particle system (module 0) over the
// given modules, with the real emitter, initial-value, lifetime and force
// modules registered, an instance started on it, and direct access to the
// particle records.

#include <memory>
#include <vector>

#include "base/math/matrix.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"

#include "effect_writer/particle_module_fields.h"
#include "effects/effects_test_support.h"
#include "effects/emitter_modules.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/quad_renderer.h"

class ParticleModulesTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    registerEmitterModules();
    registerLifetimeModules();
    registerForceModules();
    registerQuadRenderer();
    // Quad renderers link their textures when cached: an in-memory cache in
    // which every name is the stand-in checkerboard.
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(&makeMissingTexture);
    CMini3D::allocTextureCache(16);
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    EffectsTest::TearDown();
  }
};

/// Local -> world: x goes to y, y to -x.
inline CMatrix quarterTurnAboutZ() {
  CMatrix m;
  m.identity();
  m.m[0][0] = 0.0f;
  m.m[0][1] = -1.0f;
  m.m[1][0] = 1.0f;
  m.m[1][1] = 0.0f;
  return m;
}

/// A point shape for emitters.
inline SFxModule withPointShape(SFxModule module) {
  module.base.shapeType = 2;
  module.base.shapeFields = SFxFields().b("surfaceOnly", false).f("thickness", 0.0f);
  return module;
}

/// An effect of one particle system in systemFrame over the modules.
inline SFxEffect rigEffect(const std::vector<SFxVariable>& variables, const std::vector<SFxModule>& modules,
                           int32_t systemFrame = 0, int32_t version = 32) {
  SFxEffect fx;
  fx.version = version;
  fx.variables = variables;
  std::vector<int32_t> children;
  for (size_t i = 0; i < modules.size(); ++i) children.push_back(static_cast<int32_t>(i + 1));
  fx.modules.push_back(particleSystem("system", children));
  fx.modules.back().base.frameIndex = systemFrame;
  for (const SFxModule& m : modules) fx.modules.push_back(m);
  fx.effectBase.children = {0};
  return fx;
}

/// A loaded, cached effect with one started instance.
struct SModuleRig {
  std::unique_ptr<CEffect> effect;
  CEffectInstance instance;
  CParticleSystem* system = nullptr;

  explicit SModuleRig(const SFxEffect& fx) {
    effect = loadEffect(fx);
    if (effect == nullptr) return;
    effect->cache();
    system = static_cast<CParticleSystem*>(effect->getModule(0));
    if (!startInstance(*effect, instance)) system = nullptr;
  }
  ~SModuleRig() {
    if (effect != nullptr) instance.release();
  }
  bool ok() const { return system != nullptr; }
  void process(float dt) { effect->process(dt, instance); }
  uint32_t count() const { return system->getBuffer(instance)->count; }
  uint8_t* particle(uint32_t i) const {
    return system->getBuffer(instance)->records() + static_cast<size_t>(i) * system->particleMemorySize;
  }
  template <typename T>
  T& attr(uint32_t i, int32_t attribute) const {
    return particleAttr<T>(system, particle(i), attribute);
  }
  /// A new particle made through the system's spawn (its init hooks run).
  uint8_t* spawn() { return system->spawnParticle(instance, system->getBuffer(instance), 0.0f); }
  CPyrolumeModule* module(int32_t index) const { return effect->getModule(index); }
  /// Runs a module's step-before hook with one step for every particle.
  void stepBefore(int32_t index, float step) {
    std::vector<float> steps(count(), step);
    static_cast<CParticleSystemModule*>(module(index))
        ->stepBefore(instance, system->getBuffer(instance), steps.data(), particle(0));
  }
  /// Recomputes the instance's frame states from its placement.
  void updateFrames() { effect->getFrames().update(instance.age, instance); }
};
