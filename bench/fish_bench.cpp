// Fish speeds: ms per frame for 50, 100 and 200 large-mouth bass swimming
// on a generated lake (a navigation volume of 40 x 40 cells of 10 feet,
// water between heights -10 and 0, four territories, a snag volume), split
// by phase: the AI (the controller's timers and update), animation and pose
// (choosing and blending the swim, advancing it, posing the bones), moveTo
// (its height rules and snag segment), world collision (the capsule sweep
// less the moves inside it) and the rest of the fish's process. In the same
// run as many plain characters of the character benchmark (the sample
// character walking, think plus process) and the ratio of the two.
// A plain program: run by hand, build/bench/bench_fish.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_group.h"
#include "ai/ai_node.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "anim/anim_cache.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "bfm_writer/fish_model.h"
#include "bfm_writer/sample_character.h"
#include "characters/character.h"
#include "characters/character_info.h"
#include "fish/fish.h"
#include "fish/fish_species.h"
#include "core/startup.h"
#include "cib_writer.h"
#include "entity/startup_registrations.h"
#include "fishing/snag_volume.h"
#include "gamebase/game_base.h"
#include "services/engine_services.h"
#include "level_writer.h"
#include "nav_writer.h"
#include "render/material_cache.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "set_writer/set_writer.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes sample models and a generated lake into a temporary folder, loads them through the engine
// and prints the time of each phase of a fish's frame. main registers the entity classes and swaps
// in the benchmark's factories before a level opens, so that the level's bass come out as
// CBenchBass. For each count benchFish opens the lake, warms the fish up, measures them, times as
// many walkers and closes the lake. CBenchBass::frame drives one fish; its overrides charge their
// time to the shared s_phases through CPhaseTimer, with s_inner carrying nested time outwards.
constexpr int32_t kLakeSide = 40;
constexpr float kLakeCell = 10.0f;
constexpr float kStep = 1.0f / 30.0f;
constexpr int32_t kTerritories = 4;
// At kStep these are one simulated second of warming up and ten seconds of measuring.
constexpr int32_t kWarmFrames = 30;
constexpr int32_t kFrames = 300;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

/// Seconds of each phase, summed over the fish.
struct SPhases {
  // The first four are exclusive of each other; total is the whole frame, so it contains them and
  // the remainder is found by subtraction.
  double ai = 0.0;
  double animation = 0.0;
  double moveTo = 0.0;
  double collision = 0.0;
  double total = 0.0;
};
SPhases s_phases;
/// Time spent in timed scopes inside the scope now open.
double s_inner = 0.0;

/// Adds a phase's own time to its bucket: the time of the timed phases
/// nested inside it (a move inside the sweep, bones posed inside a move)
/// counts only for them.
class CPhaseTimer {
 public:
  // Sets the enclosing scope's nested time aside and starts from zero, so timers must end in the
  // reverse order of their start, as local objects do.
  explicit CPhaseTimer(double& bucket) : m_bucket(bucket), m_start(Clock::now()), m_outerInner(s_inner) {
    s_inner = 0.0;
  }
  ~CPhaseTimer() {
    const double elapsed = since(m_start);
    // A 10 ms sweep holding a 4 ms move, which itself holds 1 ms of bones, gives animation 1,
    // moveTo 4 - 1 = 3 and collision 10 - 4 = 6.
    m_bucket += elapsed - s_inner;
    // The outer scope is told the full elapsed time, not just this phase's own share, because
    // deeper phases have already been counted elsewhere.
    s_inner = m_outerInner + elapsed;
  }

 private:
  double& m_bucket;
  Clock::time_point m_start;
  double m_outerInner;
};

// Serves to open and unload levels; its loop does nothing because benchFish steps the fish itself.
class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

/// A bass whose phases are timed; its AI runs from the benchmark's frame.
class CBenchBass : public CFishSpecies {
 public:
  CBenchBass() : CFishSpecies(eFishLMBass) {}
  void advanceAnimation(float dt) override {
    CPhaseTimer timer(s_phases.animation);
    CFishSpecies::advanceAnimation(dt);
  }
  void updateBones() override {
    CPhaseTimer timer(s_phases.animation);
    CFishSpecies::updateBones();
  }
  bool moveTo(const CVector* position, const CMatrix* rotation) override {
    CPhaseTimer timer(s_phases.moveTo);
    return CFishSpecies::moveTo(position, rotation);
  }
  bool CollisionDetection(const CVector& d) override {
    CPhaseTimer timer(s_phases.collision);
    return CFishSpecies::CollisionDetection(d);
  }
  /// One frame: think and process with the AI step taken out and timed.
  void frame() {
    const Clock::time_point t0 = Clock::now();
    // Keeps think from running the AI too, since the controller is stepped by hand below.
    aiEnabled = 0;
    think(kStep);
    if (CFishAiController* c = controller()) {
      {
        // The inner braces end the AI timer before the swim timer starts, so the two lie side by
        // side. Moves made during the controller's update still go to moveTo.
        CPhaseTimer timer(s_phases.ai);
        c->updateTimers(kStep);
        // A busy fish still has its timers advanced, but makes no new AI decisions.
        if (!isBusy()) c->update(kStep);
      }
      CPhaseTimer timer(s_phases.animation);
      updateSwimAnimation(kStep);
    }
    process(kStep);
    // The outermost timers leave their elapsed time here. The total is taken from t0 and needs
    // none of it, so it is dropped rather than carried to the next fish.
    s_inner = 0.0;
    s_phases.total += since(t0);
  }
};

/// The character benchmark's plain character: the sample character walking.
class CPlainCharacter : public CCharacter {
 public:
  // Done in the body, when m_instance has already been constructed.
  CPlainCharacter() { setModelInstance(&m_instance); }
  CEntityClassType* getClassType() const override { return &CCharacter::s_classType; }
  IActorModel* getDeformableModelInstance() override { return m_instance.getActorModel(); }
  void think(float dt) override {
    CCharacter::think(dt);
    if (m_instance.getModel() != nullptr) m_instance.advance(dt);
    updateTimers(dt);
  }
  void startWalking() {
    // A negative index means the model has no such animation, and the character is then left
    // without one.
    const int32_t walk = m_instance.findAnimation("walk", nullptr);
    if (walk >= 0) m_instance.playAnimation(walk, 0.0f, -1.0f, 0);
  }

 private:
  CDeformableModelInstance m_instance;
};

// Adds the polygon list that territoryListOf hands out through the territory access hooks.
class CBenchTerritory : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CTerritoryNode; }
  std::vector<int32_t> polygons;
};

CEntity* makeBass() { return new CBenchBass(); }
CEntity* makeTerritory() { return new CBenchTerritory(); }
// Centres in openLake lie 200 feet apart along each axis, so neighbouring territories of this
// radius overlap by 40 feet.
float territoryRadiusOf(CActorBase*) { return 120.0f; }
// The list belongs to the node and lives as long as it does; a node of any other class gives null.
std::vector<int32_t>* territoryListOf(CActorBase* node) {
  auto* t = dynamic_cast<CBenchTerritory*>(node);
  return t != nullptr ? &t->polygons : nullptr;
}

// Replaces an existing file, so each count's lake overwrites the one before. Relative paths land
// in the temporary folder, which main makes current first.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeCib(const std::string& name, const std::string& model, int32_t parts) {
  SCibFile cib;
  cib.dependencies = {"source/" + name};
  cib.name = name;
  cib.variants = {makeCibVariant(model, "Plain", parts)};
  // Drops a dot and three letters, so the name must end in such an extension: "Hero.cit" gives
  // data/Hero.cib.
  std::string base = name.substr(0, name.size() - 4);
  writeFile("data/" + base + ".cib", writeCibFile(cib));
}

std::string posText(const CVector& p) {
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
}

// Writes the set, water and level files, then loads them. A false return leaves what was already
// loaded in place; benchFish ends the program in that case.
bool openLake(CGameBase& game, int32_t count) {
  SNavLakeSettings lake;
  lake.cellsX = lake.cellsZ = kLakeSide;
  lake.cellSize = kLakeCell;
  lake.islandChance = 0.05f;
  lake.partCells = 10;
  // A fixed seed gives every count the same lake, so the figures differ by the number of fish and
  // not by the terrain.
  lake.seed = 11;
  lake.volume = true;
  lake.volumeMask = kFishTerrainMask;
  const SNavFileDescription nav = generateNavLake(lake);
  SSetDescription set = makeLakeSet(2, 2, kLakeSide * kLakeCell * 0.5f, 4, 0.0f);
  set.navigation = navBlockBytes(nav);
  writeFile("sets/fishlake.bst", writeSetBytes(set));
  std::vector<uint8_t> water = {'W', 'D', 'F', '2'};
  const uint32_t words[5] = {0, 0, 1, 2, 0x3F800000u};
  for (uint32_t w : words)
    for (int32_t b = 0; b < 4; ++b) water.push_back(uint8_t(w >> (8 * b)));
  water.insert(water.end(), 4, 0);
  writeFile("sets/fishlake.wdf", water);

  SLevelDescription level;
  level.setName = "fishlake";
  for (int32_t i = 0; i < kTerritories; ++i) {
    // The index picks column and row: territories 0 to 3 stand at x, z of 100, 100, then 300, 100,
    // then 100, 300 and 300, 300.
    const CVector p(100.0f + float(i % 2) * 200.0f, -5.0f, 100.0f + float(i / 2) * 200.0f);
    level.actors.push_back({"Territory" + std::to_string(i), "CTerritoryNode", {{"pos", posText(p)}}});
  }
  level.actors.push_back({"Snag", "CSnagVol", {{"size", "8, 10, 8"}, {"pos", "200, -10, 200"}}});
  uint32_t state = 99;
  for (int32_t i = 0; i < count; ++i) {
    // Unsigned overflow wraps, as this generator needs. The start value is fixed, so the first 50
    // fish of a larger run start where those of the 50 run do.
    state = state * 1664525u + 1013904223u;
    // The low eight bits are shifted out because they repeat after short periods in a generator of
    // this kind. The lake must have at least one polygon, or the remainder would divide by zero.
    const SNavFilePoly& poly = nav.polys[(state >> 8) % nav.polys.size()];
    // Shifts of up to 2 feet each way part fish that draw the same polygon; the pair of shifts
    // repeats only after 15 fish.
    const CVector p(poly.centre[0] + float(i % 3), -4.0f, poly.centre[2] + float(i % 5) * 0.5f);
    level.actors.push_back({"Fish" + std::to_string(i), "CLMBass", {{"pos", posText(p)}}});
  }
  if (!writeLevelFile(level, "world/fishlake.lvl")) return false;
  // Paths looked up earlier may be remembered, so the cache is dropped once the new files exist
  // and before anything loads them.
  invalidateDiskPathCache();
  installPortalSetHooks();
  setPortalSetWaterHooks({nullptr, [] { return true; }, nullptr});
  CEngineOnlyServices engine;
  FastString error;
  CStrList warnings;
  if (!engine.loadPortalSet("fishlake", error, warnings)) {
    std::fprintf(stderr, "lake: %s\n", error.c_str());
    return false;
  }
  gWater->setSurfaceHeight(0.0f);
  if (!game.openWorld("fishlake.lvl", error)) {
    std::fprintf(stderr, "lake level: %s\n", error.c_str());
    return false;
  }
  CStrList errors;
  game.setupAllActors(errors, warnings);
  // Set-up errors are only printed here; benchFish stops later if a fish is missing or has no
  // controller.
  for (int32_t i = 0; i < errors.getCount(); ++i) std::fprintf(stderr, "set-up: %s\n", errors.get(i));
  // A level that opened without navigation polygons still counts as a failure.
  return navMesh().polyCount() > 0;
}

// Undoes openLake from the top down: the actors go while the set and water they stand in still
// exist, and the hooks go last.
void closeLake(CGameBase& game) {
  game.unloadLevel();
  gPortalSet->unload();
  gWater->unload();
  removePortalSetHooks();
}

/// Seconds per frame of count plain characters walking.
double plainSeconds(int32_t count) {
  std::vector<std::unique_ptr<CPlainCharacter>> list;
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<CPlainCharacter>();
    c->setName(("Walker" + std::to_string(i)).c_str());
    c->charInfoFilename = "Hero.cit";
    FastString error;
    CStrList warnings;
    if (!c->runSetup(error, &warnings)) {
      std::fprintf(stderr, "setup failed: %s\n", error.c_str());
      std::exit(1);
    }
    c->startWalking();
    list.push_back(std::move(c));
  }
  for (int32_t f = 0; f < kWarmFrames; ++f)
    for (auto& c : list) {
      c->think(kStep);
      c->process(kStep);
    }
  const Clock::time_point t = Clock::now();
  for (int32_t f = 0; f < kFrames; ++f)
    for (auto& c : list) {
      c->think(kStep);
      c->process(kStep);
    }
  return since(t) / kFrames;
}

void benchFish(CGameBase& game, int32_t count) {
  if (!openLake(game, count)) {
    std::printf("the lake did not open\n");
    std::exit(1);
  }
  std::vector<CBenchBass*> fish;
  for (int32_t i = 0; i < count; ++i) {
    // The cast succeeds only if the level built its bass through makeBass, so this also checks
    // that the factory was replaced.
    auto* f = dynamic_cast<CBenchBass*>(game.findActorByName(("Fish" + std::to_string(i)).c_str()));
    if (f == nullptr || f->controller() == nullptr) {
      std::printf("fish %d was not set up\n", i);
      std::exit(1);
    }
    fish.push_back(f);
  }
  // Set after loading, so that every count begins swimming from the same random state whatever
  // set-up consumed.
  randomSeed = 5;
  for (int32_t w = 0; w < kWarmFrames; ++w)
    for (CBenchBass* f : fish) f->frame();
  // Throws away what the warm-up frames added to the buckets.
  s_phases = SPhases();
  double swum = 0.0;
  for (int32_t frame = 0; frame < kFrames; ++frame)
    for (CBenchBass* f : fish) {
      const CVector before = f->getPosition();
      f->frame();
      // Adds the straight distance covered in each frame; it is measured outside frame, so it
      // costs the phases nothing.
      swum += (f->getPosition() - before).length();
    }
  const SPhases p = s_phases;
  // Turns seconds over the whole run into milliseconds per frame: 1.5 s over 300 frames is 5 ms.
  const double ms = 1000.0 / kFrames;
  const double rest = p.total - p.ai - p.animation - p.moveTo - p.collision;
  const double plain = plainSeconds(count);
  // Speed divides the distance by fish-seconds: 50 fish for 300 frames of 1/30 s make 500, so 1000
  // feet in all would be 2 ft/s. The ratio prints as 0 if the walkers took no measurable time.
  std::printf("  %3d fish: %.3f ms per frame = process %.3f + AI %.3f + animation and pose %.3f + moveTo %.3f + "
              "world collision %.3f (%.1f ft/s each); %3d plain characters %.3f ms, ratio %.2f\n",
              count, p.total * ms, rest * ms, p.ai * ms, p.animation * ms, p.moveTo * ms, p.collision * ms,
              swum / (double(count) * kFrames * kStep), count, plain * 1000.0,
              plain > 0.0 ? p.total / kFrames / plain : 0.0);
  closeLake(game);
}

}  // namespace

int main() {
  installEngineServices();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fish_bench";
  // Clears what an interrupted run may have left behind.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) writeFile(file.path, file.bytes);
  writeCib("Hero.cit", "hero", 5);
  // The ordinary model and those of the large and legendary sizes.
  for (const char* model : {"LargeMouthBass", "LargeMouthBass_lg", "LargeMouthBass_xl"}) {
    bfm_writer::SFishModelDesc desc;
    desc.modelName = model;
    // All three sizes name the same skeleton and differ in model name.
    desc.skeletonName = kFishSpecies[eFishLMBass].modelBase;
    desc.mouthBone = kFishSpecies[eFishLMBass].mouthBone;
    // Without a head bone in the species table the description keeps its own default.
    if (kFishSpecies[eFishLMBass].headBone != nullptr) desc.headBone = kFishSpecies[eFishLMBass].headBone;
    for (const bfm_writer::SSampleFile& file : bfm_writer::fishModelFiles(desc)) writeFile(file.path, file.bytes);
    writeCib(std::string(model) + ".cit", std::string(model) + ".dfm", 2);
  }
  invalidateDiskPathCache();

  activateAnimCaches();
  CDeformableModelCache::setActive(true);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CActorGroup::registerMirtoType();
  CCharacter::registerClass();
  CAINode::registerClass();
  CSnagVol::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  int32_t count = 0;
  const SStartupRegistration* table = getFishRegistrations(count);
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  // Comes after the registration loop, so the benchmark's factories are the ones in force when a
  // level opens. Each size must match the type its factory makes.
  setStartupEntityClassFactory(g_entityClass_CLMBass, makeBass);
  setStartupEntityClassSize(g_entityClass_CLMBass, sizeof(CBenchBass));
  setStartupEntityClassFactory(g_entityClass_CTerritoryNode, makeTerritory);
  setStartupEntityClassSize(g_entityClass_CTerritoryNode, sizeof(CBenchTerritory));
  registerEntityClass(g_entityClassRegistry, g_entityClass_CTerritoryNode);
  // Skipped if the class already has members, so that the parent's are not added twice.
  if (g_entityClass_CTerritoryNode.getMemberCount() == 0) g_entityClass_CTerritoryNode.inheritFromParent();
  setTerritoryNodeAccess({territoryRadiusOf, territoryListOf});
  {
    // The braces destroy the game before the caches and the script machine below are torn down.
    CBenchGame game;
    std::printf("Fish swimming on a lake of %d x %d cells of %.0f ft (%d territories, a snag volume), %d frames:\n",
                kLakeSide, kLakeSide, kLakeCell, kTerritories, kFrames);
    for (int32_t n : {50, 100, 200}) benchFish(game, n);
  }
  setTerritoryNodeAccess({});
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMaterialCache::purge(0);
  MirtoVirtualMachine::unloadAll();
  // Steps out of the folder first, since some systems refuse to delete the current directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
