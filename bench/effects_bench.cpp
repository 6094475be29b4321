// Effects benchmark: a plain program that prints a table. Run by hand:
// build/bench/bench_effects
//
// - ns per evaluation of each variable class (one effect holding them all);
// - ns per particle per CParticleSystem::process for 10,000 particles with
//   position, velocity, age, orientation, rotation rate and previous
//   position, beside a plain loop over an array of the same records doing the
//   same steps in the same run (the ratio is the system's overhead);
// - ns per spawn and per kill, with and without keep-order;
// - MB/s of effect-file reads (text parsed into a CEffect).

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "base/text/property_reader.h"
#include "effect_writer/effect_writer.h"
#include "effects/effect.h"
#include "effects/effects_heap.h"
#include "effects/particle_system.h"
#include "effects/variable.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never runs backwards, so a change of the system time during a run cannot give a
// negative interval. Callers scale the seconds themselves, by 1e9 for nanoseconds.
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A write to a volatile counts as visible behaviour, so results stored here keep the compiler from
// dropping the timed work as unused.
volatile float g_sink;

// One bit per attribute index. SPlainParticle has a field for each of these six bits, so a bit
// added here needs a field there as well.
constexpr uint32_t kMotionMask = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age) |
                                 (1u << eAttr_Orientation) | (1u << eAttr_RotationRate) |
                                 (1u << eAttr_PreviousPosition);

// A particle module that only asks for attributes.
class CMotionModule final : public CParticleSystemModule {
 public:
  // Has to stay the type that main registers makeMotion under and that motionEffect writes, or the
  // effect text would no longer create this class.
  int32_t getType() const override { return eModule_InitialVelocity; }
  bool read(CReader& reader, String& error) override {
    // Set during the read, so the mask is in place before load calls cache on the effect.
    attribMask = kMotionMask;
    int32_t keep = 0;
    // The base reads its part first; the || stops there on failure, so keepOrder is not looked for
    // after a failed base read.
    if (!CParticleSystemModule::read(reader, error) || !reader.readInt("keepOrder", keep, error)) return false;
    if (keep != 0) hookFlags |= eHook_KeepOrder;
    return true;
  }
};

CPyrolumeModule* makeMotion() { return new CMotionModule; }

// Parses the text through a stream over the string's own buffer. A failed read prints the reason
// and ends the program, so callers never get a null or half-read effect back.
std::unique_ptr<CEffect> load(const std::string& text) {
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  CReader reader(&stream);
  auto effect = std::make_unique<CEffect>();
  String error;
  if (!effect->read(reader, error)) {
    std::printf("read failed: %s\n", error.c_str());
    std::exit(1);
  }
  // Reached only after a complete read. benchReads leaves this step out, so its figure does not
  // include caching.
  effect->cache();
  return effect;
}

// Children are given as positions in the module list: the effect holds module 0, the system, and
// the system holds module 1, the motion module. The benchmarks cast getModule(0) to
// CParticleSystem, so the system has to stay first in the list.
SFxEffect motionEffect(bool keepOrder) {
  SFxEffect fx;
  SFxModule system;
  system.name = "system";
  system.type = eModule_ParticleSystem;
  system.base.frameIndex = 0;
  system.base.children = {1};
  system.own = fxParticleSystemFields(0);
  SFxModule motion;
  motion.name = "motion";
  motion.type = eModule_InitialVelocity;
  motion.own.i("keepOrder", keepOrder ? 1 : 0);
  fx.modules = {system, motion};
  fx.effectBase.children = {0};
  return fx;
}

// Sets an instance up by hand, without a manager. reset comes first so that it cannot undo the
// fields set after it. The instance keeps a pointer to the effect, so the effect must outlive it.
// To start the same instance again, release it first, as benchSpawnKill does between rounds.
void startInstance(CEffect& effect, CEffectInstance& instance) {
  instance.reset();
  instance.serial = 1;
  instance.effect = &effect;
  instance.state = eEffectState_Active;
  if (!effect.instantiate(instance)) {
    std::printf("instantiate failed\n");
    std::exit(1);
  }
}

void benchVariables() {
  SFxEffect fx;
  CKeyFramedARGB colours;
  colours.type = CKeyFramedARGB::kTypeClamp;
  colours.addKey(SColorKey{0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
  colours.addKey(SColorKey{1.0f, 0.0f, 1.0f, 1.0f, 1.0f});
  // The float, vector and orientation variables that take this curve share the same keys, so
  // differences between their rows do not come from different curve data.
  const CDynamicFloat ramp = fxKeyCurve({0.0f, 0.0f, 0.5f, 3.0f, 1.0f, 1.0f});
  fx.variables = {
      fxFloatConstant("FloatConstant", 2.5f), fxFloatRange("FloatRange", 1.0f, 3.0f),
      fxFloatVariance("FloatVariance", 5.0f, 0.5f), fxFloatGaussian("FloatGaussian", 1.0f, 2.0f),
      fxFloatDistribution("FloatDistribution", {1.0f, 0.2f, 2.0f, 0.1f, 3.0f, 0.5f, 4.0f, 0.3f}),
      fxFloatDistributionCurve("FloatDistributionCurve", {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 0.5f, 3.0f, 0.0f}),
      fxFloatCodeInput("FloatCodeInput", 0.5f, 0.0f, 1.0f), fxFloatConstantCurve("FloatConstantCurve", ramp),
      fxFloatRangeCurve("FloatRangeCurve", ramp, fxConstantCurve(4.0f)),
      fxFloatVarianceCurve("FloatVarianceCurve", ramp, 0.5f),
      fxVectorConstant("VectorConstant", CVector(1.0f, 2.0f, 3.0f)),
      fxVectorRange("VectorRange", CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 2.0f, 3.0f)),
      fxVectorBox("VectorBox", CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f), true),
      fxVectorPerturb("VectorPerturb", CVector(0.0f, 1.0f, 0.0f), 30.0f),
      fxVectorSphere("VectorSphere", CVector(0.0f, 0.0f, 0.0f), 2.0f, false),
      fxVectorCodeInput("VectorCodeInput", CVector(1.0f, 0.0f, 0.0f), 1.0f),
      fxOrientConstant("OrientConstant", CEulerAngles(0.1f, 0.2f, 0.3f)),
      fxVectorOrientAndLength("VectorOrientAndLength", 16, 0),
      fxVectorLengthByTime("VectorLengthByTime", CVector(3.0f, 4.0f, 0.0f), ramp),
      fxVectorByTime("VectorByTime", ramp, ramp, ramp), fxOrientRandom("OrientRandom", true, true, true),
      fxOrientVariance("OrientVariance", CEulerAngles(0.1f, 0.2f, 0.3f), CEulerAngles(0.5f, 0.5f, 0.5f)),
      fxOrientByTime("OrientByTime", ramp, ramp, ramp), fxColorConstant("ColorConstant", 0xFF00FF00u),
      fxColorConstantCurve("ColorConstantCurve", colours),
      fxOrientCodeInput("OrientCodeInput", CEulerAngles(0.0f, 0.0f, 0.0f)),
      fxColorCodeInput("ColorCodeInput", 0xFFFFFFFFu),
  };
  auto effect = load(effectText(fx));
  CEffectInstance instance;
  startInstance(*effect, instance);
  std::printf("%-28s %10s\n", "variable class", "ns/eval");
  // Seconds times 1e9 over this count gives ns per evaluation: a loop of 0.01 s prints as 5.00.
  constexpr int32_t kEvals = 2000000;
  for (int32_t i = 0; i < effect->getVariableCount(); ++i) {
    CPyrolumeVariable* v = effect->getVariable(i);
    const Clock::time_point t0 = Clock::now();
    float sum = 0.0f;
    for (int32_t k = 0; k < kEvals; ++k) {
      // The mask keeps the low ten bits of k, so t climbs from 0 to 1023/1024 and starts again: k
      // = 512 gives 0.5 and k = 1024 gives 0. It never reaches 1.
      const float t = static_cast<float>(k & 1023) * (1.0f / 1024.0f);
      // The kind decides which base class the cast may name, because evaluate differs in result
      // and parameters between them. The switch runs inside the timed loop, so its cost is part of
      // each row.
      switch (v->getKind()) {
        case eVariableKind_Float:
          sum += static_cast<CFloatBase*>(v)->evaluate(t, &instance);
          break;
        case eVariableKind_Vector: {
          CVector out;
          static_cast<CVectorBase*>(v)->evaluate(out, t, &instance);
          sum += out.x;
          break;
        }
        case eVariableKind_Orient: {
          CEulerAngles out;
          static_cast<COrientBase*>(v)->evaluate(out, t, &instance);
          sum += out.y;
          break;
        }
        // Whatever is not a float, vector or orientation is cast to a colour, so a variable of a
        // further kind needs its own case before it joins the list.
        default:
          sum += static_cast<float>(static_cast<CColorBase*>(v)->evaluate(t, &instance) & 0xFF);
          break;
      }
    }
    // Stored before the clock is read for the row, so the sum has a use and the evaluations must
    // really be done. Its value has no meaning.
    g_sink = sum;
    std::printf("%-28s %10.2f\n", v->name.c_str(), secondsSince(t0) * 1e9 / kEvals);
  }
  instance.release();
}

// The plain loop's record: the same layout the system computes for the
// motion module's mask (attribute-table order).
struct SPlainParticle {
  // Field order matters as much as size: benchProcess copies whole records into the system's
  // memory, and its check there compares only the total size.
  CVector position;
  CVector velocity;
  float age;
  CEulerAngles orientation;
  CEulerAngles rotationRate;
  CVector previousPosition;
};

// Gives the system and a plain array identical records, steps both once untimed, then times them
// in turn, frame by frame, so that a slow spell of the machine tends to hit both sums.
void benchProcess() {
  constexpr int32_t kParticles = 10000;
  constexpr int32_t kFrames = 400;
  constexpr float kDt = 1.0f / 60.0f;
  auto effect = load(effectText(motionEffect(false)));
  auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
  // Must come before the copy below, which writes sizeof(SPlainParticle) bytes into a record of
  // the system's own size.
  if (system->particleMemorySize != static_cast<int32_t>(sizeof(SPlainParticle))) {
    std::printf("layout mismatch: %d vs %d\n", system->particleMemorySize, static_cast<int32_t>(sizeof(SPlainParticle)));
    std::exit(1);
  }
  CEffectInstance instance;
  startInstance(*effect, instance);
  std::vector<SPlainParticle> plain(kParticles);
  // Seeded again here, so the start values do not depend on how many random numbers benchVariables
  // drew.
  randomSeed = 99;
  for (int32_t i = 0; i < kParticles; ++i) {
    uint8_t* p = system->spawnParticle(instance, system->getBuffer(instance), kDt);
    SPlainParticle& q = plain[i];
    q.position.set(fRand(-10, 10), fRand(-10, 10), fRand(-10, 10));
    q.velocity.set(fRand(-1, 1), fRand(-1, 1), fRand(-1, 1));
    // A negative age makes a particle take a shorter first step, here 0.005 s instead of 1/60 s.
    // The untimed first frame uses this up, so the plain loop's timed frames find ages of zero or
    // more.
    q.age = i % 7 == 0 ? -0.005f : 0.0f;
    q.orientation = CEulerAngles(fRand(-3, 3), fRand(-3, 3), fRand(-3, 3));
    q.rotationRate = CEulerAngles(fRand(-1, 1), fRand(-1, 1), fRand(-1, 1));
    q.previousPosition = q.position;
    // Overwrites the whole record, including anything the spawn put there, so both sides start
    // from the same bytes.
    std::memcpy(p, &q, sizeof(q));
  }
  // Warm up both.
  system->process(kDt, instance);
  std::vector<float> steps(kParticles);
  // Works in separate passes over the array, one per job. The steps come first because they depend
  // on the age before it advances, and the age pass comes last.
  const auto plainFrame = [&] {
    for (int32_t i = 0; i < kParticles; ++i) {
      SPlainParticle& q = plain[i];
      if (q.age >= 0.0f) {
        steps[i] = kDt;
      } else {
        // With an age of -0.005 the step becomes 0.005 and the age 0; the last pass then adds the
        // step, leaving 0.005.
        steps[i] = -q.age;
        q.age = 0.0f;
      }
    }
    // Has to run before the positions move, or the previous position would equal the new one.
    for (SPlainParticle& q : plain) q.previousPosition = q.position;
    for (int32_t i = 0; i < kParticles; ++i) plain[i].position += plain[i].velocity * steps[i];
    for (int32_t i = 0; i < kParticles; ++i) {
      SPlainParticle& q = plain[i];
      // Over the 401 frames a rate of up to 1 adds about 6.7 to a start of up to 3, so the sum
      // goes through wrapAngles instead of being stored as it is.
      const CEulerAngles sum(q.orientation.x + q.rotationRate.x * steps[i], q.orientation.y + q.rotationRate.y * steps[i],
                             q.orientation.z + q.rotationRate.z * steps[i]);
      wrapAngles(q.orientation, sum);
    }
    for (int32_t i = 0; i < kParticles; ++i) plain[i].age += steps[i];
  };
  plainFrame();
  double systemSeconds = 0.0;
  double plainSeconds = 0.0;
  for (int32_t f = 0; f < kFrames; ++f) {
    Clock::time_point t0 = Clock::now();
    system->process(kDt, instance);
    systemSeconds += secondsSince(t0);
    t0 = Clock::now();
    plainFrame();
    plainSeconds += secondsSince(t0);
  }
  g_sink = plain[kParticles / 2].position.x;
  // The divisor is 400 x 10,000 = 4,000,000 particle steps, so 0.04 s in total prints as 10.00 ns.
  const double perSystem = systemSeconds * 1e9 / (kFrames * static_cast<double>(kParticles));
  const double perPlain = plainSeconds * 1e9 / (kFrames * static_cast<double>(kParticles));
  std::printf("\n%-40s %10s\n", "process, 10,000 particles", "ns/particle");
  std::printf("%-40s %10.2f\n", "CParticleSystem::process", perSystem);
  std::printf("%-40s %10.2f\n", "plain loop, same records and steps", perPlain);
  std::printf("%-40s %10.2f\n", "ratio", perSystem / perPlain);
  instance.release();
}

// Runs the same rounds twice, first with keepOrder off and then on. Starting and releasing the
// instance stay outside both clocks.
void benchSpawnKill() {
  std::printf("\n%-40s %10s %10s\n", "spawn and kill, 10,000 particles", "ns/spawn", "ns/kill");
  for (int32_t keep = 0; keep < 2; ++keep) {
    auto effect = load(effectText(motionEffect(keep != 0)));
    auto* system = static_cast<CParticleSystem*>(effect->getModule(0));
    CEffectInstance instance;
    constexpr int32_t kParticles = 10000;
    constexpr int32_t kRounds = 20;
    double spawnSeconds = 0.0;
    double killSeconds = 0.0;
    for (int32_t round = 0; round < kRounds; ++round) {
      startInstance(*effect, instance);
      Clock::time_point t0 = Clock::now();
      // The buffer is fetched anew for each spawn, so one replaced by the spawn before is not
      // used; the fetch is part of the measured time.
      for (int32_t i = 0; i < kParticles; ++i) system->spawnParticle(instance, system->getBuffer(instance), 0.0f);
      spawnSeconds += secondsSince(t0);
      t0 = Clock::now();
      // Kill from the front half: the worst case for keep-order, which moves
      // everything behind the dead particle.
      for (int32_t i = 0; i < kParticles; ++i) {
        // The count is read again before each kill, because the middle moves as particles go: of
        // 10,000 records index 5,000 dies first, with 4,999 behind it, and the last one left is
        // index 0.
        SParticleBuffer* buffer = system->getBuffer(instance);
        system->killParticle(instance, buffer, buffer->records() + (buffer->count / 2) * system->particleMemorySize);
      }
      killSeconds += secondsSince(t0);
      instance.release();
    }
    std::printf("%-40s %10.2f %10.2f\n", keep != 0 ? "keep order" : "swap with the last",
                spawnSeconds * 1e9 / (kRounds * kParticles), killSeconds * 1e9 / (kRounds * kParticles));
  }
}

void benchReads() {
  // A file of 60 variables, 8 frames and 30 modules.
  SFxEffect fx;
  for (int32_t i = 0; i < 60; ++i) {
    const std::string name = "v" + std::to_string(i);
    // The remainder of i by 3 picks the class, giving 20 variables of each of the three.
    if (i % 3 == 0) fx.variables.push_back(fxFloatConstantCurve(name.c_str(), fxKeyCurve({0, 0, 0.5f, 2, 1, 0})));
    if (i % 3 == 1) fx.variables.push_back(fxVectorRange(name.c_str(), CVector(0, 0, 0), CVector(1, 2, 3)));
    if (i % 3 == 2) fx.variables.push_back(fxOrientConstant(name.c_str(), CEulerAngles(0.1f, 0.2f, 0.3f)));
  }
  // Adds frames 1 to 7 only; index 0 exists without being written, which makes the eight that the
  // modules' i % 8 relies on. Each position parent is the frame before, so frame 5 hangs on frame
  // 4.
  for (int32_t i = 1; i < 8; ++i) {
    SFxFrame f;
    f.type = 4;
    f.positionParent = i - 1;
    f.orientParent = 0;
    f.position = 1;
    f.orientation = 2;
    fx.frames.push_back(f);
  }
  for (int32_t i = 0; i < 30; ++i) {
    SFxModule m;
    m.name = "m" + std::to_string(i);
    m.type = i % 2 == 0 ? eModule_Sphere : eModule_Box;
    m.base.frameIndex = i % 8;
    m.own = i % 2 == 0 ? fxSphereFields(false, 0.1f, 2.0f, false) : fxBoxFields(true, 0.0f, CVector(1, 2, 3), false);
    fx.modules.push_back(m);
    fx.effectBase.children.push_back(i);
  }
  const std::string text = effectText(fx);
  constexpr int32_t kReads = 300;
  const Clock::time_point t0 = Clock::now();
  // Stream, reader and effect are new on each pass, so building and destroying them is part of the
  // measured time.
  for (int32_t k = 0; k < kReads; ++k) {
    CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
    CReader reader(&stream);
    CEffect effect;
    String error;
    if (!effect.read(reader, error)) {
      std::printf("read failed: %s\n", error.c_str());
      std::exit(1);
    }
  }
  const double seconds = secondsSince(t0);
  std::printf("\n%-40s %10s\n", "effect-file reads", "MB/s");
  // The label counts 1,024 bytes to a KB and rounds down, while the speed uses 1e6 bytes to a MB:
  // 300 reads of 10,000 bytes in 0.1 s print as 30.00 for "a 9 KB file".
  std::printf("%-40s %10.2f\n", ("a " + std::to_string(text.size() / 1024) + " KB file").c_str(),
              static_cast<double>(text.size()) * kReads / seconds / 1e6);
}

}  // namespace

int main() {
  initEffectsHeap();
  nameBuiltinVariables();
  // Has to be done before benchProcess and benchSpawnKill load their effects, since the module
  // maker decides which class gets created.
  setModuleMaker(eModule_InitialVelocity, makeMotion);
  randomSeed = 12345;
  benchVariables();
  benchProcess();
  benchSpawnKill();
  benchReads();
  // The benchmarks destroy their effects before they return, so no effect is left when the heap
  // shuts down.
  shutdownEffectsHeap();
  return 0;
}
