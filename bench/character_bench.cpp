// Character base speeds: µs per character per frame of think plus process
// (the animation advanced on layer 0, bones evaluated) for 1, 30 and 100
// characters sharing one character info, and ms to set up 30 characters
// (the first loads the info and the model). The sample character's files
// and a ".cib" naming its model are written into a temporary folder.
// A plain program: run by hand, build/bench/bench_character.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_group.h"
#include "anim/anim_cache.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "characters/character.h"
#include "characters/character_info.h"
#include "cib_writer.h"
#include "gamebase/game_base.h"
#include "render/material_cache.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"

namespace {

using Clock = std::chrono::steady_clock;

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

/// A character as the derived classes make one: it holds its instance,
/// advances its animation in think and counts its timers down.
class CBenchCharacter : public CCharacter {
 public:
  CBenchCharacter() { setModelInstance(&m_instance); }
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  IActorModel* getDeformableModelInstance() override { return m_instance.getActorModel(); }
  void think(float dt) override {
    CCharacter::think(dt);
    if (m_instance.getModel() != nullptr) m_instance.advance(dt);
    updateTimers(dt);
  }
  void startWalking() {
    const int32_t walk = m_instance.findAnimation("walk", nullptr);
    if (walk >= 0) m_instance.playAnimation(walk, 0.0f, -1.0f, 0);
  }

 private:
  CDeformableModelInstance m_instance;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::unique_ptr<CBenchCharacter>> makeCharacters(int32_t count, double* setupMs) {
  std::vector<std::unique_ptr<CBenchCharacter>> list;
  const Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<CBenchCharacter>();
    c->setName(("Walker" + std::to_string(i)).c_str());
    c->charInfoFilename = "Hero.cit";
    FastString error;
    CStrList warnings;
    if (!c->runSetup(error, &warnings)) {
      std::fprintf(stderr, "setup failed: %s\n", error.c_str());
      std::exit(1);
    }
    list.push_back(std::move(c));
  }
  if (setupMs != nullptr) *setupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (auto& c : list) c->startWalking();
  return list;
}

double microsecondsPerCharacterFrame(int32_t count) {
  auto list = makeCharacters(count, nullptr);
  const float dt = 1.0f / 60.0f;
  const int32_t frames = count == 1 ? 20000 : (count == 30 ? 1000 : 300);
  for (int32_t f = 0; f < 30; ++f) {
    for (auto& c : list) {
      c->think(dt);
      c->process(dt);
    }
  }
  const Clock::time_point start = Clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    for (auto& c : list) {
      c->think(dt);
      c->process(dt);
    }
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  return us / (double(frames) * count);
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "character_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) writeFile(file.path, file.bytes);
  SCibFile cib;
  cib.dependencies = {"source/Hero.cit"};
  cib.name = "Hero.cit";
  cib.variants = {makeCibVariant("hero", "Plain", 5)};
  writeFile("data/Hero.cib", writeCibFile(cib));
  invalidateDiskPathCache();

  activateAnimCaches();
  CDeformableModelCache::setActive(true);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CActorGroup::registerMirtoType();
  CCharacter::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  {
    CBenchGame game;
    double setupMs = 0.0;
    makeCharacters(30, &setupMs);
    double again = 0.0;
    makeCharacters(30, &again);
    std::printf("set up 30 characters: %.2f ms (info and model loaded), %.2f ms (cached)\n", setupMs, again);
    for (int32_t n : {1, 30, 100}) {
      std::printf("think + process, %3d characters: %.3f us per character per frame\n", n,
                  microsecondsPerCharacterFrame(n));
    }
  }
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMaterialCache::purge(0);
  MirtoVirtualMachine::unloadAll();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
