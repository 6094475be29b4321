// Fish AI speeds: µs per fish per frame of the fish controller with its
// goals (threat check against two alligators, schools, swim curves, lure
// investigation for the fish near a lure in the water) for 100 and 1,000
// fish on a generated lake (a navigation volume of 80 x 80 cells of 10 feet,
// water polygons between heights -10 and 0, islands left out), with the
// segment queries the goals make counted per fish per frame. The fish are
// stand-ins with a fixed swim velocity; moving them (applying the
// controller's move request) is timed apart.
// A plain program: run by hand, build/bench/bench_fish_ai.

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
#include "fish/fish_goal.h"
#include "fish/fish_swim_goals.h"
#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "entity/startup_registrations.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "services/engine_services.h"
#include "level_writer.h"
#include "nav_writer.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

using Clock = std::chrono::steady_clock;

// 80 cells of 10 feet make a lake 800 feet on a side. The positions in openLake are written for
// that size, so they need changing along with it.
constexpr int32_t kLakeSide = 80;
constexpr float kLakeCell = 10.0f;
constexpr float kStep = 1.0f / 30.0f;
constexpr int32_t kTerritories = 16;

// The empty overrides leave the frame loop to the benchmark, which steps the fish itself and can
// time the controller apart from the move.
class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

// Points at a local of benchFish while a run lasts and is null otherwise; the fish read it through
// getLureOfInterest.
CLure* s_lure = nullptr;

/// A fish as the fish AI needs one: a fixed swim velocity and the goal
/// changes of the take, the hook and the release.
class CBenchFish : public CCharacter, public CDoNothingHookedFish {
 public:
  CBenchFish() { capsuleRadius = 0.5f; }
  // The controller member is destroyed before the base class, so the base's raw pointer is cleared
  // first and cannot be left dangling.
  ~CBenchFish() override { aiController = nullptr; }
  CEntityClassType* getClassType() const override { return &g_entityClass_CLMBass; }
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  float getCapsuleRadius() override { return capsuleRadius; }
  // Reports a steady swim of 6 feet per second along the body's z axis, 0.2 feet at a step of 1/30
  // s, in place of an animation.
  bool getMotionDisplacement(float dt, CVector& out) override {
    out = CVector(0.0f, 0.0f, 6.0f * dt);
    return true;
  }
  // The controller is made only once the base setup has succeeded. The unique_ptr owns it and
  // aiController is just a second pointer to it. The fish passes itself twice, as the character
  // and as the hooked fish.
  bool setup(String& error, CStrList* warnings) override {
    if (!CCharacter::setup(error, warnings)) return false;
    controller = std::make_unique<CFishAiController>(this, this);
    aiController = controller.get();
    controller->setMoveMode(kFishMoveMode);
    controller->createDefaultGoals();
    return true;
  }
  float getWeight() const override { return 3.0f; }
  float getStamina() const override { return ai.stamina; }
  bool isExhausted() const override { return ai.exhausted; }
  bool isLanded() const override { return false; }
  CVector getPosition() const override { return CCharacter::getPosition(); }
  CVector getMouthPosition() const override { return bodyToWorld(CVector(0, 0, 0.5f)); }
  CVector getSwimDirection() const override { return CVector(0, 0, 1); }
  void setLineHeld(bool held) override {}
  float getTopHeight() const override { return CCharacter::getPosition().y + 0.5f; }
  // The orientation is copied to a local first, because moveToEuler takes addresses and needs the
  // present angles along with the new position.
  void moveKeepingOrientation(const CVector& to) override {
    const CEulerAngles angles = getOrient();
    moveToEuler(&to, &angles);
  }
  bool isLiftable() const override { return false; }
  void setLinePull(const SFishLinePull& pull) override {}
  CCharacter* getFishCharacter() override { return this; }
  SFishAiState* getAiState() override { return &ai; }
  CLure* getLureOfInterest() override { return lureNear ? s_lure : nullptr; }
  float getStaminaPct() const override { return ai.stamina; }
  // Like enterHooked and startLureGoal, clears the goals down to idle before adding new ones, so
  // goals from the former state do not run on beside them.
  void releaseFromHook() override {
    controller->clearGoalsExceptIdle();
    controller->createDefaultGoals();
  }
  void enterHooked() override {
    controller->clearGoalsExceptIdle();
    controller->addGoal(eGoalFight);
  }
  void startLureGoal() override {
    controller->clearGoalsExceptIdle();
    controller->addGoal(eGoalLure);
  }
  void leaveSchool() override { fishLeaveSchool(this); }
  void setFishState(int32_t state) override { ai.fishState = state; }
  void setSchoolTarget(const CVector& point) override {
    // Only a leader stores a target; for other fish the call does nothing.
    if (!ai.schoolLeader) return;
    ai.schoolTarget = point;
    ai.schoolTargetValid = true;
  }

  /// The controller's frame (timed) and the move.
  void frame(double& aiSeconds, double& moveSeconds) {
    // A turn rate of 6 per second comes to 0.2 per frame at this step.
    maxTurnStep = 6.0f * kStep;
    const Clock::time_point t0 = Clock::now();
    controller->updateTimers(kStep);
    controller->update(kStep);
    const Clock::time_point t1 = Clock::now();
    // The controller's request is in body space, so it is turned into a world position before the
    // move. t1 ends the first interval and starts the second, so no time falls between them.
    moveKeepingOrientation(bodyToWorld(moveRequest));
    // Cleared once applied, so a frame in which the controller asks for no move does not repeat
    // this one.
    moveRequest = CVector(0, 0, 0);
    turnRate = 0.0f;
    aiSeconds += std::chrono::duration<double>(t1 - t0).count();
    moveSeconds += std::chrono::duration<double>(Clock::now() - t1).count();
  }

  // Shared state: getAiState hands out its address, so changes the goals make show up here, where
  // benchFish counts the leaders.
  SFishAiState ai;
  // Set once by benchFish from the starting distance and not updated as the fish swims.
  bool lureNear = false;
  std::unique_ptr<CFishAiController> controller;
};

class CBenchTerritory : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CTerritoryNode; }
  std::vector<int32_t> polygons;
};

CEntity* makeFish() { return new CBenchFish(); }
CEntity* makeTerritory() { return new CBenchTerritory(); }
// The same radius for all nodes. They stand 200 feet apart, so circles of 120 overlap by 40
// between direct neighbours.
float territoryRadiusOf(CActorBase*) { return 120.0f; }
std::vector<int32_t>* territoryListOf(CActorBase* node) {
  // A node of another class gives null from the cast, and so a null list rather than a wrong one.
  auto* t = dynamic_cast<CBenchTerritory*>(node);
  return t != nullptr ? &t->polygons : nullptr;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // An ofstream does not create folders, so the parents are made first. Paths are relative to the
  // folder main makes current.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void registerClass(CEntityClassType& type) {
  registerEntityClass(g_entityClassRegistry, type);
  // Inherits only into a class with no members yet, so one already filled is left alone. Parents
  // have to be registered before their children, as main does with the fish classes.
  if (type.getMemberCount() == 0) type.inheritFromParent();
}

std::string posText(const CVector& p) {
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
}

/// The lake with count fish spread over its water, two alligators, the
/// territories and AI nodes; answers whether it opened.
bool openLake(CGameBase& game, int32_t count) {
  SNavLakeSettings lake;
  lake.cellsX = lake.cellsZ = kLakeSide;
  lake.cellSize = kLakeCell;
  lake.islandChance = 0.05f;
  lake.partCells = 10;
  // The fixed seed gives both fish counts the same lake.
  lake.seed = 11;
  lake.volume = true;
  lake.volumeMask = kFishTerrainMask;
  const SNavFileDescription nav = generateNavLake(lake);
  // Two by two sections of 80 x 10 x 0.5 = 400 feet cover the same 800 feet as the navigation
  // volume.
  SSetDescription set = makeLakeSet(2, 2, kLakeSide * kLakeCell * 0.5f, 4, 0.0f);
  set.navigation = navBlockBytes(nav);
  writeFile("sets/fishlake.bst", writeSetBytes(set));
  std::vector<uint8_t> water = {'W', 'D', 'F', '2'};
  // Written low byte first whatever the machine's own order, so the word 2 becomes 02 00 00 00.
  // With the tag and the four closing zeros the file has 28 bytes.
  const uint32_t words[5] = {0, 0, 1, 2, 0x3F800000u};
  for (uint32_t w : words)
    for (int32_t b = 0; b < 4; ++b) water.push_back(uint8_t(w >> (8 * b)));
  water.insert(water.end(), 4, 0);
  writeFile("sets/fishlake.wdf", water);

  SLevelDescription level;
  level.setName = "fishlake";
  level.actors.push_back({"Alligator0", "CAINode", {{"pos", "200, -1, 200"}}});
  level.actors.push_back({"Alligator1", "CAINode", {{"pos", "600, -1, 500"}}});
  for (int32_t i = 0; i < kTerritories; ++i) {
    // A four by four grid at half the water's depth: territory 5 lands at x = 300, z = 300.
    const CVector p(100.0f + float(i % 4) * 200.0f, -5.0f, 100.0f + float(i / 4) * 200.0f);
    level.actors.push_back({"Territory" + std::to_string(i), "CTerritoryNode", {{"pos", posText(p)}}});
  }
  uint32_t state = 99;
  for (int32_t i = 0; i < count; ++i) {
    // A small generator of its own, wrapping at 32 bits, keeps the placing apart from randomSeed.
    // The first 100 fish of the larger run therefore start where the smaller run's fish do.
    state = state * 1664525u + 1013904223u;
    // The shift drops the low bits, which repeat soonest in this kind of generator. There must be
    // at least one polygon for the remainder to be defined.
    const SNavFilePoly& poly = nav.polys[(state >> 8) % nav.polys.size()];
    // Offsets of 0 to 2 feet in x and z keep most fish that draw the same polygon from starting on
    // one point.
    const CVector p(poly.centre[0] + float(i % 3), -5.0f, poly.centre[2] + float(i % 5) * 0.5f);
    level.actors.push_back({"Fish" + std::to_string(i), "CLMBass", {{"pos", posText(p)}}});
  }
  if (!writeLevelFile(level, "world/fishlake.lvl")) return false;
  // The files have just been written, so paths looked up earlier must not answer for them.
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
  // Comes after the set has loaded, so the height is applied to the water just loaded; 0 is the
  // top of the navigation volume.
  gWater->setSurfaceHeight(0.0f);
  if (!game.openWorld("fishlake.lvl", error)) {
    std::fprintf(stderr, "lake level: %s\n", error.c_str());
    return false;
  }
  CStrList errors;
  // This runs the fish's setup, which gives them the controllers that frame needs.
  game.setupAllActors(errors, warnings);
  return navMesh().polyCount() > 0;
}

// Times and queries are averages per fish per frame; the two counts describe the state after the
// last frame.
struct SResult {
  double aiUs = 0.0;
  double moveUs = 0.0;
  double queries = 0.0;
  int32_t leaders = 0;
  int32_t investigating = 0;
};

SResult benchFish(CGameBase& game, int32_t count, int32_t frames) {
  SResult result;
  if (!openLake(game, count)) {
    std::printf("the lake did not open\n");
    std::exit(1);
  }
  // The pointers belong to the game and are good only until unloadLevel.
  std::vector<CBenchFish*> fish;
  for (int32_t i = 0; i < count; ++i)
    fish.push_back(dynamic_cast<CBenchFish*>(game.findActorByName(("Fish" + std::to_string(i)).c_str())));
  CLure lure;
  s_lure = &lure;
  const CVector lurePos(400, -3, 400);
  const CEulerAngles zero(0, 0, 0);
  lure.moveToEuler(&lurePos, &zero);
  for (CBenchFish* f : fish) {
    if (f == nullptr) std::exit(1);
    f->lureNear = (f->getPosition() - lurePos).length() < 60.0f;
  }
  randomSeed = 5;
  double aiSeconds = 0.0;
  double moveSeconds = 0.0;
  // One simulated second of warm-up. Its times are then thrown away, so the first goal choices do
  // not weigh on the averages.
  for (int32_t w = 0; w < 30; ++w)
    for (CBenchFish* f : fish) f->frame(aiSeconds, moveSeconds);
  aiSeconds = moveSeconds = 0.0;
  // The counter is a running total, so the value before the timed frames is taken off afterwards.
  const int64_t queries0 = fishSegmentQueryCount();
  for (int32_t frame = 0; frame < frames; ++frame)
    for (CBenchFish* f : fish) f->frame(aiSeconds, moveSeconds);
  // For 100 fish and 600 frames this is 1e6 / 60,000, about 16.7, so 0.06 s in total gives 1 µs.
  const double perFishFrame = 1e6 / (double(frames) * count);
  result.aiUs = aiSeconds * perFishFrame;
  result.moveUs = moveSeconds * perFishFrame;
  result.queries = double(fishSegmentQueryCount() - queries0) / (double(frames) * count);
  for (CBenchFish* f : fish) {
    if (f->ai.schoolLeader) ++result.leaders;
    if (f->controller->getCurrentGoalOfType(eGoalFishInvestigate) != nullptr) ++result.investigating;
  }
  // Cleared before the lure leaves scope. The level then goes before the portal set and water it
  // was opened on, and the hooks last; the next openLake installs them again.
  s_lure = nullptr;
  game.unloadLevel();
  gPortalSet->unload();
  gWater->unload();
  removePortalSetHooks();
  return result;
}

}  // namespace

int main() {
  installEngineServices();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fish_ai_bench";
  // Removes what an earlier run may have left, so only files written now are found.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CActorGroup::registerMirtoType();
  CCharacter::registerClass();
  CAINode::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  // The factory and size are set before the class is registered, so the level's CLMBass actors are
  // made as CBenchFish.
  setStartupEntityClassFactory(g_entityClass_CLMBass, makeFish);
  setStartupEntityClassSize(g_entityClass_CLMBass, sizeof(CBenchFish));
  registerClass(g_entityClass_CFish);
  registerClass(g_entityClass_CLMBass);
  setStartupEntityClassFactory(g_entityClass_CTerritoryNode, makeTerritory);
  setStartupEntityClassSize(g_entityClass_CTerritoryNode, sizeof(CBenchTerritory));
  registerClass(g_entityClass_CTerritoryNode);
  setTerritoryNodeAccess({territoryRadiusOf, territoryListOf});
  {
    // The game lives in its own block, so it is destroyed before the virtual machine unloads
    // everything.
    CBenchGame game;
    std::printf("Fish AI on a lake of %d x %d cells of %.0f ft (two alligators, %d territories, one lure):\n",
                kLakeSide, kLakeSide, kLakeCell, kTerritories);
    for (int32_t n : {100, 1000}) {
      // Fewer frames for the larger count keep the run short: 60,000 fish frames against 120,000.
      const int32_t frames = n == 100 ? 600 : 120;
      const SResult r = benchFish(game, n, frames);
      std::printf("  %4d fish: %.3f us per fish per frame in the controller and goals (moving the fish %.3f us); "
                  "%.2f segment queries per fish per frame; %d leaders, %d investigating the lure\n",
                  n, r.aiUs, r.moveUs, r.queries, r.leaders, r.investigating);
    }
  }
  setTerritoryNodeAccess({});
  MirtoVirtualMachine::unloadAll();
  // Steps out of the folder before deleting it, since some systems refuse to remove the current
  // directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
