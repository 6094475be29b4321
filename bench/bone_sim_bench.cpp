// Bone-sim actor benchmark, a plain program that prints microseconds per
// actor per frame of CBoneSimActorBase::process for
//  - a cloth flag: a 51-bone chain skinned model with 50 bone springs tied
//    in a row, blown by a random wind between the script limits;
//  - a soft body: a 20-bone chain of ball-jointed boxes started from the
//    pose, read back into the model and its shadow copy every frame.
// The physics world is never stepped (its step is measured elsewhere): the
// figure is the actor's own work. Run by hand: build/bench/bench_bone_sim

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "anim/anim_cache.h"
#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/jobs/job_queue.h"
#include "bfm_writer/sample_chain.h"
#include "level_actors/bone_sim_actor_base.h"
#include "model_writer/model_writer.h"
#include "physics/physics_manager.h"
#include "services/engine_services.h"
#include "softbody/soft_body_sim.h"
#include "softbody/cloth_sim.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "render/material_cache.h"
#include "skinned/deformable_model_cache.h"
#include "softbody_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kClothBones = 51;
constexpr int32_t kSoftBones = 20;
constexpr float kLink = 0.2f;
constexpr int32_t kActors = 20;
constexpr int32_t kFrames = 240;  ///< four seconds: the soft bodies stay awake
constexpr float kDt = 1.0f / 60.0f;

void writeFiles(const std::vector<bfm_writer::SSampleFile>& files) {
  for (const bfm_writer::SSampleFile& f : files) model_writer::writeBytesToFile(f.path, f.bytes);
}

void writeText(const char* path, const std::string& text) {
  model_writer::writeBytesToFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Microseconds per actor per frame; negative when an actor fails set-up.
double timeActors(const char* model, bool cloth) {
  std::vector<std::unique_ptr<CBoneSimActorBase>> actors;
  for (int32_t i = 0; i < kActors; ++i) {
    auto actor = std::make_unique<CBoneSimActorBase>();
    actor->modelInstance.loadModel(model);
    actor->hasClothSim = cloth ? 1 : 0;
    actor->hasSoftBodySim = cloth ? 0 : 1;
    actor->setPosition(CVector(static_cast<float>(i) * 20.0f, 10.0f, 0.0f));
    String error;
    CStrList warnings;
    if (!actor->runSetup(error, &warnings)) {
      std::fprintf(stderr, "%s set-up: %s\n", model, error.c_str());
      return -1.0;
    }
    actor->minWind = CVector(2, 0, -1);
    actor->maxWind = CVector(6, 1, 1);
    actor->activate();
    actors.push_back(std::move(actor));
  }
  for (int32_t f = 0; f < 10; ++f)
    for (auto& a : actors) a->process(kDt);
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < kFrames; ++f)
    for (auto& a : actors) a->process(kDt);
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  int32_t awake = 0;
  for (auto& a : actors) awake += a->softBodySim != nullptr && !a->softBodySim->isAtRest() ? 1 : 0;
  if (!cloth && awake != kActors) std::fprintf(stderr, "only %d soft bodies stayed awake\n", awake);
  return us / (kFrames * kActors);
}

}  // namespace

int main() {
  installEngineServices();
  char folder[] = "/tmp/bench_bone_sim.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  writeFiles(bfm_writer::sampleChainFiles("flag", kClothBones, kLink));
  writeText("skeletal/flag.jug", softbody_writer::chainJug(kClothBones, kLink));
  writeFiles(bfm_writer::sampleChainFiles("rope", kSoftBones, kLink));
  writeText("skeletal/rope.sbs", softbody_writer::chainSbs(kSoftBones, kLink));
  invalidateDiskPathCache();
  activateAnimCaches();
  CDeformableModelCache::setActive(true);

  CJobQueue::init(2);
  initSweepMemory();
  g_sweepObjects->reset();
  const float box[6] = {-1000.0f, -100.0f, -1000.0f, 1000.0f, 500.0f, 1000.0f};
  buildSweepLevelData(box);
  CPhysics& physics = CPhysics::instance();
  physics.init();
  physics.setupLevel();
  physics.setFrameTime(kDt);

  const double cloth = timeActors("flag", true);
  const double soft = timeActors("rope", false);

  releaseSoftBodyCache();
  releaseJugCache();
  physics.waitForJobs();
  physics.shutdown();
  g_sweepObjects->reset();
  CJobQueue::shutdown();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMaterialCache::purge(0);
  std::filesystem::remove_all(folder);

  std::printf("CBoneSimActorBase::process, %d actors, %d frames, world step excluded\n", kActors, kFrames);
  std::printf("  %-44s %10.2f us per actor per frame\n", "cloth flag, 50 linked springs (51 bones)", cloth);
  std::printf("  %-44s %10.2f us per actor per frame\n", "soft body, 20 bones", soft);
  return 0;
}
