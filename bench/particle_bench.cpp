// Particle-module benchmark: a plain program that prints a table. Run by
// hand: build/bench/bench_particles
//
// A steady effect of about 10,000 particles (a sphere emitter of 5,000 a
// second, 2 s lifetimes, acceleration, drag, a colour ramp and a size
// multiplier over life): particles simulated per second and ms per frame
// of CEffect::process, beside a plain loop over an array of the same
// particles doing the same steps (emit, forces, motion, size, colour,
// lifetime) in the same run; the ratio is the module system's overhead.
//
// Drawing (quads, depth sort, bounds) belongs to the quad renderer and is
// not measured here.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/math/color_pack.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "effect_writer/effect_writer.h"
#include "effect_writer/particle_module_fields.h"
#include "effects/effect.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/emitter_modules.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/particle_system.h"
#include "effects/variable.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr float kRate = 5000.0f;
constexpr float kLife = 2.0f;
constexpr float kSpeed = 6.0f;
constexpr float kGravity = -32.0f;
constexpr float kDrag = 0.5f;
constexpr float kDt = 1.0f / 60.0f;
constexpr int32_t kWarmFrames = 180;
constexpr int32_t kFrames = 600;

std::unique_ptr<CEffect> load(const SFxEffect& fx) {
  const std::string text = effectText(fx);
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&stream);
  auto effect = std::make_unique<CEffect>();
  String error;
  if (!effect->read(reader, error)) {
    std::printf("read failed: %s\n", error.c_str());
    std::exit(1);
  }
  effect->cache();
  return effect;
}

CKeyFramedARGB colourRamp() {
  CKeyFramedARGB ramp;
  ramp.type = CKeyFramedARGB::kTypeClamp;
  ramp.addKey(SColorKey{0.0f, 1.0f, 1.0f, 0.8f, 0.2f});
  ramp.addKey(SColorKey{1.0f, 0.0f, 0.3f, 0.3f, 0.3f});
  return ramp;
}

SFxEffect particleEffect() {
  SFxEffect fx;
  fx.variables = {fxFloatConstant("rate", kRate), fxFloatConstant("life", kLife), fxFloatConstant("speed", kSpeed),
                  fxVectorConstant("gravity", CVector(0.0f, kGravity, 0.0f)), fxFloatConstant("drag", kDrag),
                  fxFloatConstantCurve("grow", fxKeyCurve({0.0f, 1.0f, 1.0f, 3.0f})), fxFloatConstant("size", 0.5f)};
  SFxModule system;
  system.name = "system";
  system.type = eModule_ParticleSystem;
  system.base.frameIndex = 0;
  system.base.children = {1, 2, 3, 4, 5, 6, 7};
  system.own = fxParticleSystemFields(0);
  SFxModule emitter = fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, true, 2, 0, false, -3, -3));
  emitter.base.shapeType = 3;  // sphere
  emitter.base.shapeFields = SFxFields().b("surfaceOnly", true).f("thickness", 0.0f).f("radius", 1.0f).b("hemisphere",
                                                                                                          false);
  fx.modules = {system,
                emitter,
                fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(1)),
                fxModule("size", eModule_InitialSize, -3, fxInitialSizeFields(32, false, -3, 6, 6)),
                fxModule("gravity", eModule_Acceleration, 0, fxAccelerationFields(3)),
                fxModule("drag", eModule_Drag, -3, fxDragFields(4, 0)),
                fxModule("colour", eModule_Color, -3, fxColorFields(colourRamp())),
                fxModule("grow", eModule_SizeMultiplier, -3, fxSizeMultiplierFields(5, 5, -3))};
  fx.effectBase.children = {0};
  return fx;
}

// The same particles as plain structs.
struct SPlainParticle {
  CVector position;
  CVector velocity;
  CVector initialSize;
  CVector currentSize;
  float age;
  float lifetime;
  uint32_t colour;
};

uint32_t g_plainSeed = 12345u;
float plainUnit() {
  g_plainSeed = g_plainSeed * 1103515245u + 12345u;
  return static_cast<float>((g_plainSeed >> 8) & 0xFFFFFF) / 16777216.0f;
}

struct SPlainSystem {
  std::vector<SPlainParticle> particles;
  float timer = -1.0f;

  void step(float dt) {
    // Emit: continuous at the rate, at offsets through the frame.
    const float period = 1.0f / kRate;
    int32_t n = static_cast<int32_t>((timer < 0.0f ? 0.0f : timer + dt) * kRate);
    float start = period - timer;
    if (timer < 0.0f) {
      n = static_cast<int32_t>(dt * kRate) + 1;
      start = 0.0f;
    }
    timer = dt - (static_cast<float>(n - 1) * period + start);
    for (int32_t i = 0; i < n; ++i) {
      const float z = plainUnit() * 2.0f - 1.0f;
      const float phi = plainUnit() * 6.2831853f;
      const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
      const CVector normal(std::cos(phi) * r, std::sin(phi) * r, z);
      SPlainParticle p;
      p.position = normal;
      p.velocity = normal * kSpeed;
      p.initialSize = CVector(0.5f, 0.5f, 0.0f);
      p.currentSize = p.initialSize;
      p.age = (start + static_cast<float>(i) * period) - dt;
      p.lifetime = kLife;
      p.colour = 0xFFFFFFFFu;
      particles.push_back(p);
    }
    const float a = kGravity;
    for (SPlainParticle& p : particles) {
      const float s = p.age < 0.0f ? -p.age : dt;
      if (p.age < 0.0f) p.age = 0.0f;
      // Forces before motion.
      p.velocity.y += a * s;
      p.velocity = p.velocity * (1.0f - kDrag * s);
      const float t = p.lifetime == 0.0f ? 0.0f : p.age / p.lifetime;
      const float grow = t <= 0.0f ? 1.0f : t >= 1.0f ? 3.0f : 1.0f + 2.0f * t;
      p.currentSize = CVector(p.initialSize.x * grow, p.initialSize.y * grow, 0.0f);
      const float u = t <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : t;
      p.colour = packColorRGBA(1.0f - u, 1.0f - 0.7f * u, 0.8f - 0.5f * u, 0.2f + 0.1f * u);
      p.position += p.velocity * s;
      p.age += s;
    }
    for (size_t i = 0; i < particles.size();) {
      if (particles[i].age >= particles[i].lifetime) {
        particles[i] = particles.back();
        particles.pop_back();
      } else {
        ++i;
      }
    }
  }
};

}  // namespace

int main() {
  initEffectsHeap();
  nameBuiltinVariables();
  registerEmitterModules();
  registerLifetimeModules();
  registerForceModules();
  randomSeed = 12345;

  auto effect = load(particleEffect());
  CEffectInstance instance;
  instance.reset();
  instance.serial = 1;
  instance.effect = effect.get();
  instance.state = eEffectState_Active;
  if (!effect->instantiate(instance)) {
    std::printf("instantiate failed\n");
    return 1;
  }
  auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
  for (int32_t f = 0; f < kWarmFrames; ++f) effect->process(kDt, instance);
  double particleFrames = 0.0;
  Clock::time_point t0 = Clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    effect->process(kDt, instance);
    particleFrames += system->getParticleCount(instance);
  }
  const double moduleSeconds = secondsSince(t0);
  const double moduleCount = particleFrames / kFrames;

  SPlainSystem plain;
  for (int32_t f = 0; f < kWarmFrames; ++f) plain.step(kDt);
  double plainParticleFrames = 0.0;
  t0 = Clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    plain.step(kDt);
    plainParticleFrames += static_cast<double>(plain.particles.size());
  }
  const double plainSeconds = secondsSince(t0);

  std::printf("particles (average)      modules %8.0f   plain loop %8.0f\n", moduleCount,
              plainParticleFrames / kFrames);
  std::printf("process, ms per frame    modules %8.3f   plain loop %8.3f\n", moduleSeconds * 1000.0 / kFrames,
              plainSeconds * 1000.0 / kFrames);
  const double moduleRate = particleFrames / moduleSeconds;
  const double plainRate = plainParticleFrames / plainSeconds;
  std::printf("particles simulated / s  modules %8.3g   plain loop %8.3g\n", moduleRate, plainRate);
  std::printf("ratio (plain rate / module rate) %.2f\n", plainRate / moduleRate);
  instance.release();
  effect.reset();
  shutdownEffectsHeap();
  return 0;
}
