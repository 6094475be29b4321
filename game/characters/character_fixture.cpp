/*
 * Builds the surroundings a character test runs in and takes them down again. The game fixture
 * sets the services and script machine, registers the actor classes and only then creates the
 * game; a test then writes a level to disk, opens it and looks its actors up by name. The scene
 * fixture adds a portal set loaded before a level opens, walkers placed over it and a hand-driven
 * frame. Sample characters append the calls they get to a log, which shows their order.
 */
#include "characters/character_fixture.h"

#include "actors/actor_group.h"
#include "actors/actor_script.h"
#include "base/core/str_list.h"
#include "base/jobs/job_queue.h"
#include "base/io/file_system.h"
#include "entity/startup_registrations.h"
#include "services/engine_services.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "set_writer/character_course.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"

namespace {

int32_t s_sampleVersion = 1;
CEntity* makeSample() { return new CSampleCharacter(); }
int32_t s_walkerVersion = 1;
CEntity* makeWalker() { return new CWalkerCharacter(); }

// Serves both to declare the native and to build its signature in deathHandler, so the two can't
// drift apart.
const char kDeathDeclaration[] = "void Sample_onDeath(@CCharacter character)";

}  // namespace

CEntityClassType CSampleCharacter::s_classType("CSampleCharacter", makeSample, &s_sampleVersion, 1,
                                               &g_entityClass_CCharacter, sizeof(CSampleCharacter));

CEntityClassType CWalkerCharacter::s_classType("CWalkerCharacter", makeWalker, &s_walkerVersion, 1,
                                               &g_entityClass_CCharacter, sizeof(CWalkerCharacter));

// Static because the native's lambda captures nothing and so can't reach the fixture object; SetUp
// resets both before each test.
int32_t CCharacterGameTest::deathCalls = 0;
CCharacter* CCharacterGameTest::lastDeathArgument = nullptr;

CSampleCharacter::CSampleCharacter() {
  allocCarrySlots(2);
  setModelInstance(&m_instance);
  aiController = &controller;
}

// The controller is a member and is destroyed before the base destructor runs, so the base must
// not keep a pointer to it.
CSampleCharacter::~CSampleCharacter() { aiController = nullptr; }

void CSampleCharacter::resetMotion() {
  log.push_back("resetMotion");
  CCharacter::resetMotion();
}

// Logs instead of calling the base. Coordinates are cut to whole numbers: a point with x 3.7 and a
// null impulse give "startRagdoll 3 none". A null point adds nothing, and the bone isn't logged.
void CSampleCharacter::startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) {
  std::string entry = "startRagdoll";
  if (point != nullptr) entry += " " + std::to_string(int(point->x));
  entry += impulse != nullptr ? " " + std::to_string(int(impulse->x)) : " none";
  log.push_back(entry);
}

void CCharacterGameTest::SetUp() {
  CCharacterTest::SetUp();
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CActorGroup::registerMirtoType();
  CCharacter::registerClass();
  registerEntityClass(g_entityClassRegistry, CTestProp::s_classType);
  // The class type is static and outlives the test, so the parent's members are taken over only
  // while its table is empty.
  if (CTestProp::s_classType.getMemberCount() == 0) CTestProp::s_classType.inheritFromParent();
  registerEntityClass(g_entityClassRegistry, CSampleCharacter::s_classType);
  if (CSampleCharacter::s_classType.getMemberCount() == 0) CSampleCharacter::s_classType.inheritFromParent();
  MirtoVirtualMachine::declareNative(nullptr, kDeathDeclaration, [](CMirtoArgs& args) {
    ++deathCalls;
    lastDeathArgument = asCharacter(getActorFromScriptRef(args.getRaw(0)));
  });
  deathCalls = 0;
  lastDeathArgument = nullptr;
  for (float& d : services.roomDistance) d = 1e30f;
  game.emplace();
  CEventBase::setTolerateMissingFunctions(false);
}

// The level and game go first, while the script machine and services they were opened with still
// exist. The game may be absent, hence the check.
void CCharacterGameTest::TearDown() {
  if (game) {
    game->unloadLevel();
    game.reset();
  }
  CEventBase::setTolerateMissingFunctions(true);
  MirtoVirtualMachine::unloadAll();
  setGameServices(nullptr);
  CCharacterTest::TearDown();
}

std::string CCharacterGameTest::deathHandler() {
  String signature;
  int32_t size = 0;
  MirtoVirtualMachine::makeNativeSignature(nullptr, kDeathDeclaration, signature, size);
  return signature.c_str();
}

// The path cache is dropped after writing so that the new file can be found. A failed ASSERT
// leaves only this method, and the calling test goes on; setup errors are collected, not asserted.
void CCharacterGameTest::openLevel(const SLevelDescription& level) {
  ASSERT_TRUE(writeLevelFile(level, "world/" + level.setName + ".lvl"));
  invalidateDiskPathCache();
  FastString error;
  ASSERT_TRUE(game->openWorld((level.setName + ".lvl").c_str(), error)) << error.c_str();
  game->setupAllActors(setupErrors, setupWarnings);
}

// The cast is unchecked: the name must belong to a CSampleCharacter, not to another character
// class.
CSampleCharacter* CCharacterGameTest::character(const char* name) {
  return static_cast<CSampleCharacter*>(asCharacter(game->findActorByName(name)));
}

CWalkerCharacter::CWalkerCharacter() {
  capsuleRadius = 1.0f;
  capsuleLength = 6.0f;
}

void CWalkerCharacter::think(float frameTime) {
  CCharacter::think(frameTime);
  if (gravityOn) applyGravityStep(frameTime, 1.0f);
  // Velocity is read after the gravity step and scaled by time, while request is added whole: at
  // 1/30 s a velocity of 3 adds 0.1, a request of 3 adds 3.
  moveRequest = moveRequest + velocity * frameTime + request;
}

void startScenePhysics() {
  // Stops a queue that may already run, so that the scene gets its own three workers.
  CJobQueue::shutdown();
  CJobQueue::init(3);
  initSweepMemory();
  g_sweepObjects->reset();
  // The lowest corner, then the highest: y runs from -400 to 60.
  const float box[6] = {-100.0f, -400.0f, -100.0f, 100.0f, 60.0f, 100.0f};
  buildSweepLevelData(box);
  CPhysics& p = CPhysics::instance();
  if (p.world == nullptr) p.init();
  p.setupLevel();
  p.setFrameTimeSource(nullptr);
  p.setFrameTime(1.0f / 30.0f);
  const float none[3] = {0.0f, 0.0f, 0.0f};
  p.setGravity(none);
}

void stopScenePhysics() {
  CPhysics& p = CPhysics::instance();
  p.shutdown();
  g_sweepObjects->reset();
  CJobQueue::shutdown();
}

void CCharacterSceneTest::SetUp() {
  CCharacterGameTest::SetUp();
  registerEntityClass(g_entityClassRegistry, CWalkerCharacter::s_classType);
  if (CWalkerCharacter::s_classType.getMemberCount() == 0) CWalkerCharacter::s_classType.inheritFromParent();
  writeFile("sets/course.bst", writeSetBytes(character_course::makeCharacterCourseSet()));
  installPortalSetHooks();
  CEngineOnlyServices engine;
  String error;
  CStrList warnings;
  ASSERT_TRUE(engine.loadPortalSet("course", error, warnings)) << error.c_str();
}

// The base unloads the level while the portal set is still loaded; the hooks go last, after the
// set.
void CCharacterSceneTest::TearDown() {
  CCharacterGameTest::TearDown();
  gPortalSet->unload();
  removePortalSetHooks();
}

void CCharacterSceneTest::openCourse(int32_t count, std::vector<SLevelActor> extra,
                                     std::vector<SLevelPair> walkerProperties, std::vector<std::string> heroes) {
  SLevelDescription level;
  level.setName = "course";
  level.heroes = std::move(heroes);
  for (int32_t i = 0; i < count; ++i)
    level.actors.push_back({"Walker" + std::to_string(i), "CWalkerCharacter", walkerProperties});
  for (SLevelActor& a : extra) level.actors.push_back(std::move(a));
  openLevel(level);
}

CWalkerCharacter* CCharacterSceneTest::walker(int32_t index) {
  return static_cast<CWalkerCharacter*>(
      asCharacter(game->findActorByName(("Walker" + std::to_string(index)).c_str())));
}

void CCharacterSceneTest::place(CCharacter* c, const CVector& position, float yaw) {
  CMatrix rotation;
  rotation.setEulerAngles(CEulerAngles(0.0f, yaw, 0.0f));
  // The warp alone would keep the old motion, so the velocity is zeroed and the floor height
  // cached at the former spot overwritten.
  c->warpTo(position, rotation);
  c->velocity = CVector(0, 0, 0);
  c->floorHeightCache = 9999.0f;
}

void CCharacterSceneTest::frame(CCharacter* c, float dt) {
  g_frameStep = dt;
  c->think(dt);
  c->process(dt);
}
