// Soft-body and bone-spring benchmark: a plain program that prints
//  - microseconds per frame of CSoftBodySim::process for a 20-bone soft body
//    (a chain of ball-jointed boxes on the fixture skinned model), the world
//    step excluded: the bodies are read back into the bones every frame;
//  - microseconds per character of CClothSim::processSubsteps with 4
//    sub-steps for 30 sims with links between neighbours and two collide
//    capsules, 30 characters updated in turn.
// Run by hand: build/bench/bench_soft_body

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "dynamics/world.h"
#include "softbody/cloth_sim.h"
#include "softbody/skinned_model_fixture.h"
#include "softbody/soft_body_sim.h"
#include "softbody_writer.h"

using namespace softbody_writer;

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

// Writes a chain description to text, loads it back through the normal loader and times process
// alone. Either failing set-up call prints its error and ends this benchmark, while main still
// goes on to the next one.
void softBodyFrames() {
  constexpr int32_t kBones = 20;
  std::unique_ptr<CFixtureModel> model(CFixtureModel::chainFixture(kBones));
  SSbsFile file;
  for (int32_t i = 0; i < kBones; ++i) {
    SSbsBone b;
    b.name = "Bone" + std::to_string(i);
    // The geometry offset is half the end offset, which puts it midway along the bone.
    b.endOffset[0] = 0, b.endOffset[1] = 0, b.endOffset[2] = -1;
    b.geomOffset[0] = 0, b.geomOffset[1] = 0, b.geomOffset[2] = -0.5f;
    b.size[0] = 0.3f, b.size[1] = 0.3f, b.size[2] = 0.8f;
    file.bones.push_back(b);
  }
  // The stream is given only a pointer and a length, so the text stays in a named string while
  // loadStream reads it.
  const std::string text = writeSbs(file);
  rbxWorld* world = rbWorldCreate();
  {
    // The inner block ends the sim's life before rbWorldDestroy, so its destructor runs while the
    // world it was set up with still exists.
    CSoftBodySim sim;
    String error;
    CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
    if (!sim.loadStream(&in, "chain.sbs", error) || !sim.setup(model.get(), error, world, nullptr)) {
      std::printf("soft body set-up failed: %s\n", error.c_str());
      return;
    }
    CMatrix I;
    I.identity();
    const CVector at(0, 0, 0);
    sim.startSBS(nullptr, model.get(), at, I, nullptr, nullptr, false);
    constexpr int32_t kFrames = 20000;
    // These 200 frames are untimed and use the same arguments as the timed loop, so first-call
    // costs stay out of the result.
    for (int32_t i = 0; i < 200; ++i) sim.process(1.0f / 60, model.get(), &at, I, false, false);
    const Clock::time_point t0 = Clock::now();
    for (int32_t i = 0; i < kFrames; ++i) sim.process(1.0f / 60, model.get(), &at, I, false, false);
    const Clock::time_point t1 = Clock::now();
    // The figure covers the whole body, not one bone: 50000 us over 20000 frames prints 2.50.
    std::printf("CSoftBodySim::process, %d bones: %.2f us per frame\n", kBones, microseconds(t0, t1) / kFrames);
  }
  rbWorldDestroy(world);
}

void clothCharacters() {
  constexpr int32_t kSims = 30;
  constexpr int32_t kCharacters = 30;
  SJugFile file;
  for (int32_t i = 1; i <= kSims; ++i) {
    SJugSim s;
    s.name = "Bone" + std::to_string(i);
    s.stiffness = 20, s.damping = 0.95f, s.inertia = 0.2f, s.collide = 1;
    s.offset[2] = -1;
    s.limit = 1, s.pitchMin = -1, s.pitchMax = 1, s.yawMin = -1, s.yawMax = 1;
    file.sims.push_back(s);
  }
  // The links run from Bone1-Bone2 to Bone29-Bone30, 29 in all; one more would name Bone31, which
  // has no sim.
  for (int32_t i = 1; i < kSims; ++i) {
    SJugLink l;
    l.nameA = "Bone" + std::to_string(i), l.nameB = "Bone" + std::to_string(i + 1);
    file.links.push_back(l);
  }
  // Bone0 carries a capsule but no sim, while Bone10 has both.
  for (const char* bone : {"Bone0", "Bone10"}) {
    SJugCollide c;
    c.name = bone, c.radius1 = 0.4f, c.radius2 = 0.3f;
    file.collides.push_back(c);
  }
  const std::string text = writeJug(file);
  // Element k here belongs to element k of cloths. Growing the vector moves only the pointers, so
  // the address given to setup stays valid, and being declared first the models are destroyed
  // after the cloths.
  std::vector<std::unique_ptr<CFixtureModel>> models;
  std::vector<std::unique_ptr<CClothSim>> cloths;
  for (int32_t k = 0; k < kCharacters; ++k) {
    // The names used run from Bone0 to Bone30, 31 in all, so a chain of 32 covers them.
    models.emplace_back(CFixtureModel::chainFixture(kSims + 2));
    cloths.emplace_back(new CClothSim);
    String error;
    CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
    if (!cloths.back()->load(&in, error)) {
      std::printf("bone-spring list failed: %s\n", error.c_str());
      return;
    }
    cloths.back()->setup(models.back().get());
  }
  const CVector moving(3, 0, 0);
  CMatrix up;
  up.identity();
  constexpr int32_t kFrames = 600;
  const Clock::time_point t0 = Clock::now();
  // Characters form the inner loop, so successive calls work on different data. There is no
  // warm-up; first-frame costs are spread over all the calls.
  for (int32_t f = 0; f < kFrames; ++f)
    for (int32_t k = 0; k < kCharacters; ++k)
      cloths[k]->processSubsteps(1.0f / 30, 4, models[k].get(), &moving, &up, nullptr, 1);
  const Clock::time_point t1 = Clock::now();
  // The divisor is 600 x 30 = 18000 calls, each with its 4 sub-steps inside: 36000 us in total
  // prints 2.00.
  std::printf("CClothSim::processSubsteps, %d sims x 4 sub-steps, links and 2 capsules: %.2f us per character\n",
              kSims, microseconds(t0, t1) / (kFrames * kCharacters));
}

}  // namespace

int main() {
  softBodyFrames();
  clothCharacters();
  return 0;
}
