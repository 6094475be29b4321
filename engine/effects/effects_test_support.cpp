#include "effects/effects_test_support.h"

#include <cstring>

#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "effects/effects_heap.h"
#include "effects/variable.h"

namespace {

class CStandIn final : public CParticleSystemModule {
 public:
  explicit CStandIn(int32_t type) : m_type(type) {}
  int32_t getType() const override { return m_type; }
  int32_t getMemorySize() const override { return sizeof(*this); }

  bool read(CReader& r, String& e) override {
    if (!CParticleSystemModule::read(r, e)) return false;
    int32_t mask = 0;
    int32_t hooks = 0;
    bool draws = false;
    int32_t flagsWord = 0;
    if (!r.readInt("mask", mask, e) || !r.readInt("hooks", hooks, e) || !r.readBool("draws", draws, e) ||
        !r.readInt("renderFlags", flagsWord, e) || !r.readVector("boundsMin", m_boundsMin, e) ||
        !r.readVector("boundsMax", m_boundsMax, e) || !r.readInt("emitPerFrame", m_emitPerFrame, e) ||
        !r.readFloat("killAge", m_killAge, e)) {
      return false;
    }
    // Both words travel as signed integers, so the casts restore the bit pattern: a mask of
    // 0x80000000 is written as -2147483648 and comes back unchanged.
    attribMask = static_cast<uint32_t>(mask);
    hookFlags = static_cast<uint8_t>(hooks);
    if (draws) flags |= kModuleFlagDraws;
    m_renderFlags = static_cast<uint32_t>(flagsWord);
    if (m_type == eModule_Emitter) {
      return r.readInt("mode", m_mode, e) && readFloatReference(effect, "rate", r, m_rate, e) &&
             readFloatReference(effect, "perBurst", r, m_perBurst, e) &&
             readFloatReference(effect, "between", r, m_between, e);
    }
    if (m_type == eModule_Lifetime) return readFloatReference(effect, "lifetime", r, m_lifetime, e);
    return true;
  }

  void getBounds(CBoundingBox& out, CEffectInstance& instance) override {
    // A module that does not draw contributes an empty box, so its configured bounds have no
    // effect unless "draws" is set.
    if ((flags & kModuleFlagDraws) == 0) {
      out.setEmpty();
      return;
    }
    out.min = instance.position + m_boundsMin;
    out.max = instance.position + m_boundsMax;
  }
  uint32_t getRenderFlags() const override { return m_renderFlags; }
  void renderModule(void*, CEffectInstance&) override { log("render"); }

  void finish(CEffectInstance&, SParticleBuffer*, uint8_t*) override { log("finish"); }
  void emit(CEffectInstance& instance, SParticleBuffer* buffer, float dt) override {
    log("emit");
    CParticleSystem* system = getParticleSystem();
    for (int32_t i = 0; i < m_emitPerFrame; ++i) {
      uint8_t* p = system->spawnParticle(instance, buffer, dt);
      if (p == nullptr) break;
      // The buffer is fetched again after a spawn, so the next round does not rely on a pointer
      // obtained before it.
      buffer = system->getBuffer(instance);
      if (system->has(eAttr_Velocity)) {
        *reinterpret_cast<CVector*>(p + system->getOffset(eAttr_Velocity)) = CVector(1.0f, 0.0f, 0.0f);
      }
    }
  }
  void stepBefore(CEffectInstance&, SParticleBuffer*, const float*, uint8_t*) override { log("stepBefore"); }
  void stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float*, uint8_t* first) override {
    log("stepAfter");
    // Written as a negated comparison so that a NaN age limit disables killing, just as 0 does.
    if (!(m_killAge > 0.0f)) return;
    CParticleSystem* system = getParticleSystem();
    const int32_t size = system->particleMemorySize;
    // After a kill the index stays put, so whatever particle now occupies the slot is tested too.
    // The loop ends because it counts on killParticle() lowering buffer->count. The age offset is
    // used without a has() check, so a system with a positive killAge must store ages.
    for (uint32_t i = 0; i < buffer->count;) {
      uint8_t* p = first + i * size;
      if (*reinterpret_cast<float*>(p + system->getOffset(eAttr_Age)) >= m_killAge) {
        system->killParticle(instance, buffer, p);
      } else {
        ++i;
      }
    }
  }
  void initParticle(CEffectInstance&, SParticleBuffer*, float, uint8_t*) override { log("init"); }
  void postInitParticle(CEffectInstance&, SParticleBuffer*, uint8_t*) override { log("postInit"); }
  void killParticle(CEffectInstance&, SParticleBuffer*, uint8_t*) override { log("kill"); }

  CFloatBase* getLifetimeVariable() const override { return m_lifetime; }
  int32_t getEmissionMode() const override { return m_mode; }
  CFloatBase* getEmissionRate() const override { return m_rate; }
  CFloatBase* getParticlesPerBurst() const override { return m_perBurst; }
  CFloatBase* getTimeBetweenBursts() const override { return m_between; }

 private:
  void log(const char* hook) { standInLog().push_back(std::string(hook) + ":" + name.c_str()); }

  int32_t m_type;
  uint32_t m_renderFlags = 0;
  CVector m_boundsMin{0.0f, 0.0f, 0.0f};
  CVector m_boundsMax{0.0f, 0.0f, 0.0f};
  int32_t m_emitPerFrame = 0;
  float m_killAge = 0.0f;
  int32_t m_mode = 0;
  // These three stay null for types other than the emitter, and m_lifetime for types other than
  // the lifetime module, since read() fills them only there.
  CFloatBase* m_rate = nullptr;
  CFloatBase* m_perBurst = nullptr;
  CFloatBase* m_between = nullptr;
  CFloatBase* m_lifetime = nullptr;
};

// A maker is a plain function without arguments, so the type is baked in as a template parameter,
// giving one function per type.
template <int32_t kType>
CPyrolumeModule* makeStandIn() {
  return new CStandIn(kType);
}

// The sequence starts at 0 and the types at 2, hence the shift: 0 to 22 becomes 2 to 24.
template <int32_t... kTypes>
void registerAll(std::integer_sequence<int32_t, kTypes...>) {
  (setModuleMaker(kTypes + 2, &makeStandIn<kTypes + 2>), ...);
}

}  // namespace

std::vector<std::string>& standInLog() {
  static std::vector<std::string> log;
  return log;
}

void EffectsTest::SetUp() {
  initEffectsHeap();
  nameBuiltinVariables();
  registerAll(std::make_integer_sequence<int32_t, 23>());
  randomSeed = kSeed;
  // A deviate left over from an earlier test would shift the random sequence despite the equal
  // seed.
  effectsRandom().cachedDeviate = kNoDeviate;
  standInLog().clear();
}

void EffectsTest::TearDown() {
  // The makers are cleared, not put back to what they were before SetUp(), so later code must
  // register the modules it needs.
  for (int32_t t = eModule_Emitter; t <= eModule_SkeletalEmitter; ++t) setModuleMaker(t, nullptr);
  shutdownEffectsHeap();
}

std::unique_ptr<CEffect> loadEffectText(const std::string& text, String& error) {
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&stream);
  auto effect = std::make_unique<CEffect>();
  // A partly read effect is destroyed here; the caller keeps just the reason in error.
  if (!effect->read(reader, error)) return nullptr;
  return effect;
}

std::unique_ptr<CEffect> loadEffect(const SFxEffect& fx) {
  String error;
  const std::string text = effectText(fx);
  auto effect = loadEffectText(text, error);
  // EXPECT does not stop the test, so a failed read still returns null and the caller must be
  // ready for it.
  EXPECT_NE(effect, nullptr) << error.c_str() << "\n" << text;
  return effect;
}

bool startInstance(CEffect& effect, CEffectInstance& instance) {
  // Resetting comes first, as it would otherwise wipe the fields set below. The instance keeps a
  // bare pointer to the effect, which must therefore outlive it.
  instance.reset();
  instance.serial = 1;
  instance.effect = &effect;
  instance.duration = effect.duration;
  instance.state = eEffectState_Active;
  return effect.instantiate(instance);
}

SFxModule standIn(const char* name, int32_t type, uint32_t mask, uint8_t hooks) {
  SStandInOptions o;
  o.mask = mask;
  o.hooks = hooks;
  return standIn(name, type, o);
}

SFxModule standIn(const char* name, int32_t type, const SStandInOptions& o) {
  SFxModule m;
  m.name = name;
  m.type = type;
  // Keys go out in the same order in which CStandIn::read() asks for them; a new option needs a
  // matching change in both places.
  m.own.i("mask", static_cast<int32_t>(o.mask))
      .i("hooks", o.hooks)
      .b("draws", o.draws)
      .i("renderFlags", static_cast<int32_t>(o.renderFlags))
      .v("boundsMin", o.boundsMin)
      .v("boundsMax", o.boundsMax)
      .i("emitPerFrame", o.emitPerFrame)
      .f("killAge", o.killAge);
  if (type == eModule_Emitter) {
    m.own.i("mode", o.mode).i("rate", o.rate).i("perBurst", o.perBurst).i("between", o.between);
  }
  if (type == eModule_Lifetime) m.own.i("lifetime", o.lifetime);
  return m;
}

SFxModule particleSystem(const char* name, const std::vector<int32_t>& children) {
  SFxModule m;
  m.name = name;
  m.type = eModule_ParticleSystem;
  m.base.frameIndex = 0;
  m.base.children = children;
  m.own = fxParticleSystemFields(2);
  return m;
}

uint32_t RecordingDisplayList::classifyBounds(const float box[6], uint32_t flags) {
  classifyFlags.push_back(flags);
  // Only the minimum x decides. With visibleUpToX at 10, a box starting at 9.5 gives 3 and one
  // starting at 10 gives 0.
  return box[0] < visibleUpToX ? 0x2u | 0x1u : 0u;
}

void* RecordingDisplayList::addRecordPrimitive(const float box[6], RecordCallback callback, uint32_t flags,
                                               const void* record, int32_t recordSize) {
  SPrimitive p;
  p.bounds.min.set(box[0], box[1], box[2]);
  p.bounds.max.set(box[3], box[4], box[5]);
  p.flags = flags;
  p.callback = callback;
  // The record's bytes are copied, so drawAll() can use them after the caller's own record is
  // gone.
  p.record.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + recordSize);
  p.depthBias = 0.0f;
  primitives.push_back(std::move(p));
  // The handle is the one-based position in the list: the first primitive gets 1, so a handle is
  // never null. Clearing or reordering primitives makes handles already given out wrong.
  return reinterpret_cast<void*>(primitives.size());
}

void RecordingDisplayList::setPrimitiveDepthBias(void* primitive, float depthBias) {
  primitives[reinterpret_cast<size_t>(primitive) - 1].depthBias = depthBias;
}

bool RecordingDisplayList::isSphereVisible(const CVector& centre, float radius, uint32_t) {
  // The sphere's lowest x is what counts: centre 12 with radius 3 reaches 9 and is visible when
  // the limit is 10.
  return centre.x - radius < visibleUpToX;
}

void RecordingDisplayList::drawAll() {
  // Callbacks run in the order of recording with a null first argument. They must not add
  // primitives to this list, since growing the vector would invalidate the loop.
  for (const SPrimitive& p : primitives) p.callback(nullptr, p.record.data());
}
