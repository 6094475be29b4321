// Catch speeds: microseconds per frame of the angler's fish-interest scan
// with 50 bass within 50 ft of the lure (the sphere search, the goal test and
// the lure's bite rating of each fish), and microseconds per full leap test
// (`canJumpHere` with the water check: 21 vertical segments of 11 ft stepping
// toward the hero, tested against the snag volumes) on a generated lake with
// 24 snag volumes, beside the same 21 segments through Bullet's
// btCollisionWorld::rayTest on the same boxes (public API only, as a
// black-box comparator) when pkg-config finds Bullet. Same run, same boxes.
// A plain program: run by hand, build/bench/bench_catch.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/actor_group.h"
#include "ai/ai_node.h"
#include "fish/fish_territory.h"
#include "anim/anim_cache.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "bfm_writer/fish_model.h"
#include "characters/character.h"
#include "characters/character_info.h"
#include "fish/fish.h"
#include "fish/fish_interest.h"
#include "fish/fish_species.h"
#include "cib_writer.h"
#include "core/item.h"
#include "core/startup.h"
#include "entity/startup_registrations.h"
#include "fishing/snag_volume.h"
#include "gamebase/game_base.h"
#include "services/engine_services.h"
#include "level_writer.h"
#include "render/material_cache.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "set_writer/set_writer.h"
#include "skinned/deformable_model_cache.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

#ifdef HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kFish = 50;
constexpr int32_t kScanFrames = 20000;
constexpr int32_t kLeapTests = 20000;
constexpr int32_t kSegments = 21;
constexpr float kColumnBottom = -1.0f;
constexpr float kColumnTop = 10.0f;
constexpr float kStep = 0.5f;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

class CBenchTerritory : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CTerritoryNode; }
  std::vector<int32_t> polygons;
};

CEntity* makeTerritory() { return new CBenchTerritory(); }
float territoryRadiusOf(CActorBase*) { return 120.0f; }
std::vector<int32_t>* territoryListOf(CActorBase* node) {
  auto* t = dynamic_cast<CBenchTerritory*>(node);
  return t != nullptr ? &t->polygons : nullptr;
}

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
  std::string base = name.substr(0, name.size() - 4);
  writeFile("data/" + base + ".cib", writeCibFile(cib));
}

std::string text(const CVector& p) {
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
}

/// A snag volume as the level keys give it: "pos" is the centre of its
/// base (the volume rises from there by its height), "size" the full size.
struct SSnagBox {
  CVector centre;
  CVector size;
};

// The lake's deep water: the lure and the fish about (360, -3, 60), the hero
// 40 ft along +z; the volumes stand off the leap column's way.
const CVector kLure(360.0f, -3.0f, 60.0f);
const CVector kLeaper(360.0f, -3.0f, 40.0f);
const CVector kHero(360.0f, 0.0f, 80.0f);

std::vector<SSnagBox> snagBoxes() {
  std::vector<SSnagBox> boxes;
  for (int32_t i = 0; i < 24; ++i) {
    const float x = 300.0f + float(i % 6) * 20.0f + (i % 2 == 0 ? 3.0f : -3.0f);
    const float z = 10.0f + float(i / 6) * 25.0f;
    // None of them on the column line x = 360.
    const float shifted = std::abs(x - 360.0f) < 4.0f ? x + 8.0f : x;
    boxes.push_back({CVector(shifted, -4.0f, z), CVector(4.0f, 10.0f, 4.0f)});
  }
  return boxes;
}

bool openLake(CGameBase& game, const std::vector<SSnagBox>& boxes) {
  SSetDescription set = makeLakeSet(2, 2, 200.0f, 4, 0.0f);
  writeFile("sets/catchlake.bst", writeSetBytes(set));
  std::vector<uint8_t> water = {'W', 'D', 'F', '2'};
  const uint32_t words[5] = {0, 0, 1, 2, 0x3F800000u};
  for (uint32_t w : words)
    for (int32_t b = 0; b < 4; ++b) water.push_back(uint8_t(w >> (8 * b)));
  water.insert(water.end(), 4, 0);
  writeFile("sets/catchlake.wdf", water);

  SLevelDescription level;
  level.setName = "catchlake";
  level.actors.push_back({"Territory", "CTerritoryNode", {{"pos", text(kLure)}}});
  for (size_t i = 0; i < boxes.size(); ++i) {
    level.actors.push_back({"Snag" + std::to_string(i), "CSnagVol",
                            {{"size", text(boxes[i].size)}, {"pos", text(boxes[i].centre)}}});
  }
  // 50 bass within 50 ft of the lure (a ring of rings), and the leaper.
  for (int32_t i = 0; i < kFish; ++i) {
    const float angle = float(i) * 0.7f;
    const float radius = 5.0f + float(i % 9) * 5.0f;
    const CVector p = kLure + CVector(radius * std::cos(angle), -1.0f, radius * std::sin(angle));
    level.actors.push_back({"Fish" + std::to_string(i), "CLMBass", {{"pos", text(p)}}});
  }
  level.actors.push_back({"Leaper", "CLMBass", {{"pos", text(kLeaper)}}});
  // The hero stands in as a plain actor (the territory class of this program).
  level.actors.push_back({"Hero", "CTerritoryNode", {{"pos", text(kHero)}}});
  if (!writeLevelFile(level, "world/catchlake.lvl")) return false;
  invalidateDiskPathCache();
  installPortalSetHooks();
  setPortalSetWaterHooks({nullptr, [] { return true; }, nullptr});
  CEngineOnlyServices engine;
  FastString error;
  CStrList warnings;
  if (!engine.loadPortalSet("catchlake", error, warnings)) {
    std::fprintf(stderr, "lake: %s\n", error.c_str());
    return false;
  }
  gWater->setSurfaceHeight(0.0f);
  if (!game.openWorld("catchlake.lvl", error)) {
    std::fprintf(stderr, "lake level: %s\n", error.c_str());
    return false;
  }
  CStrList errors;
  game.setupAllActors(errors, warnings);
  for (int32_t i = 0; i < errors.getCount(); ++i) std::fprintf(stderr, "set-up: %s\n", errors.get(i));
  return true;
}

void benchInterest() {
  CItemLure lure;
  for (int32_t s = 0; s < kLureSpecies; ++s) lure.speciesRatings[s] = 1 + s % 5;
  for (int32_t c = 0; c < kLureConditions; ++c) lure.conditionBonus[c] = 10 * c;
  SFishInterestScan scan = scanFishInterest(kLure, &lure, 2);
  std::printf("  interest scan: %d fish rated (%s)\n", scan.ratedCount,
              scan.ratedCount == kFish ? "all 50" : "NOT all 50");
  float sink = 0.0f;
  const Clock::time_point t = Clock::now();
  for (int32_t f = 0; f < kScanFrames; ++f) {
    scan = scanFishInterest(kLure, &lure, f % 4);
    sink += scan.ratingSum;
  }
  const double us = since(t) * 1e6 / kScanFrames;
  std::printf("  interest scan, %d fish within 50 ft: %.2f us per frame (checksum %.0f)\n", kFish, us, sink);
}

void benchLeap(CFish* leaper, const std::vector<SSnagBox>& boxes) {
  const bool clear = leaper->canJumpHere(true);
  std::printf("  leap test at (%.0f, %.0f): %s\n", kLeaper.x, kLeaper.z,
              clear ? "clear, all 21 segments tested" : "REFUSED (the timing covers fewer segments)");
  int32_t yes = 0;
  const Clock::time_point t = Clock::now();
  for (int32_t i = 0; i < kLeapTests; ++i) yes += leaper->canJumpHere(true) ? 1 : 0;
  const double ours = since(t) * 1e6 / kLeapTests;
  std::printf("  canJumpHere (%d segments, %zu snag volumes): %.2f us per test (%d clear)\n", kSegments, boxes.size(),
              ours, yes);
#ifdef HAVE_BULLET
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<btBoxShape*> shapes;
  std::vector<btCollisionObject*> objects;
  for (const SSnagBox& b : boxes) {
    auto* shape = new btBoxShape(btVector3(b.size.x * 0.5f, b.size.y * 0.5f, b.size.z * 0.5f));
    auto* object = new btCollisionObject();
    object->setCollisionShape(shape);
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(b.centre.x, b.centre.y + b.size.y * 0.5f, b.centre.z));
    object->setWorldTransform(at);
    world.addCollisionObject(object);
    shapes.push_back(shape);
    objects.push_back(object);
  }
  world.updateAabbs();
  const CVector d = kHero - kLeaper;
  const CVector toHero = CVector(d.x, 0.0f, d.z) * (1.0f / std::sqrt(d.x * d.x + d.z * d.z));
  int32_t bulletClear = 0;
  const Clock::time_point tb = Clock::now();
  for (int32_t i = 0; i < kLeapTests; ++i) {
    CVector p = kLeaper;
    bool hit = false;
    for (int32_t s = 0; s < kSegments && !hit; ++s) {
      const btVector3 from(p.x, kColumnBottom, p.z);
      const btVector3 to(p.x, kColumnTop, p.z);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      world.rayTest(from, to, result);
      hit = result.hasHit();
      p = p + toHero * kStep;
    }
    bulletClear += hit ? 0 : 1;
  }
  const double bullet = since(tb) * 1e6 / kLeapTests;
  std::printf("  Bullet rayTest, the same %d segments and boxes: %.2f us per test (%d clear); ratio %.2f\n", kSegments,
              bullet, bulletClear, bullet > 0.0 ? ours / bullet : 0.0);
  for (btCollisionObject* o : objects) {
    world.removeCollisionObject(o);
    delete o;
  }
  for (btBoxShape* s : shapes) delete s;
#else
  std::printf("  Bullet not found by pkg-config: no comparison\n");
#endif
}

}  // namespace

int main() {
  installEngineServices();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "catch_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const char* model : {"LargeMouthBass", "LargeMouthBass_lg", "LargeMouthBass_xl"}) {
    bfm_writer::SFishModelDesc desc;
    desc.modelName = model;
    desc.skeletonName = kFishSpecies[eFishLMBass].modelBase;
    desc.mouthBone = kFishSpecies[eFishLMBass].mouthBone;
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
  setStartupEntityClassFactory(g_entityClass_CTerritoryNode, makeTerritory);
  setStartupEntityClassSize(g_entityClass_CTerritoryNode, sizeof(CBenchTerritory));
  registerEntityClass(g_entityClassRegistry, g_entityClass_CTerritoryNode);
  if (g_entityClass_CTerritoryNode.getMemberCount() == 0) g_entityClass_CTerritoryNode.inheritFromParent();
  setTerritoryNodeAccess({territoryRadiusOf, territoryListOf});
  {
    CBenchGame game;
    const std::vector<SSnagBox> boxes = snagBoxes();
    if (!openLake(game, boxes)) {
      std::printf("the lake did not open\n");
      return 1;
    }
    CFish* leaper = CFish::castFrom(game.findActorByName("Leaper"));
    CActorBase* hero = game.findActorByName("Hero");
    if (leaper == nullptr || hero == nullptr) {
      std::printf("the leaper or the hero is missing\n");
      return 1;
    }
    g_heroes[0] = hero;
    if (g_heroCount < 1) g_heroCount = 1;
    std::printf("Catch queries on a generated lake (%d bass, %zu snag volumes):\n", kFish, boxes.size());
    benchInterest();
    benchLeap(leaper, boxes);
    g_heroes[0] = nullptr;
    game.unloadLevel();
    gPortalSet->unload();
    gWater->unload();
    removePortalSetHooks();
  }
  setTerritoryNodeAccess({});
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMaterialCache::purge(0);
  MirtoVirtualMachine::unloadAll();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
