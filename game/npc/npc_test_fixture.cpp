#include "npc/npc_test_fixture.h"

#include <gtest/gtest.h>

#include "npc/npc_ai_controller.h"
#include "npc/npc_greetings.h"
#include "anim_writer.h"
#include "base/math/random.h"
#include "bfm_writer/sample_character.h"
#include "core/career.h"
#include "core/profile.h"
#include "entity/startup_registrations.h"
#include "script/event_command.h"
#include "script/script_vm.h"

// Static, so the counts outlive each test's fixture object; SetUp zeroes them.
int32_t CNpcAnglerTest::spotChallengeCalls = 0;
int32_t CNpcAnglerTest::spotCastingCalls = 0;

namespace {

std::map<CActorBase*, int32_t> g_spawnerSpecies;

// An actor that addSpawner never registered gives -1.
int32_t spawnerSpecies(CActorBase* actor) {
  auto it = g_spawnerSpecies.find(actor);
  return it != g_spawnerSpecies.end() ? it->second : -1;
}

// std::to_string prints six decimals, so a throttle of 0.5 is logged as "0.500000"; expected log
// lines must match that.
std::string number(float v) { return std::to_string(v); }

}  // namespace

CTestAngler::CTestAngler() { setModelInstance(&m_instance); }

// Detaches the instance first, because m_instance is destroyed before the base class destructor
// runs.
CTestAngler::~CTestAngler() { setModelInstance(nullptr); }

CEntityClassType* CTestAngler::getClassType() const { return &g_entityClass_CAngler; }

bool CTestAngler::loadSampleModel(String& error) {
  m_instance.loadModel(kHero);
  if (!m_instance.reloadModel(1, error, 0)) return false;
  // Adds the layer only when there is none, so loading again does not stack a second one.
  if (m_instance.getLayerCount() == 0) m_instance.addLayer(0.0f, -1, "base", kLayerFull);
  return true;
}

void CRecordingBoat::setDriver(CActorBase* actor, int32_t state) {
  driver = actor;
  // A null actor forces eMotorStopping whatever state was passed, and the log shows the resulting
  // state, not the argument.
  motorState = actor != nullptr ? state : eMotorStopping;
  log.push_back("setDriver " + std::to_string(motorState));
}

void CRecordingBoat::attachAtTag(int32_t tagIndex) { log.push_back("attachAtTag " + std::to_string(tagIndex)); }

void CRecordingBoat::setMotorState(int32_t state) {
  motorState = state;
  log.push_back("setMotorState " + std::to_string(state));
}

void CRecordingBoat::setControls(float throttle, float brake, float dt) {
  lastThrottle = throttle;
  lastBrake = brake;
  log.push_back("setControls " + number(throttle) + " " + number(brake));
}

void CRecordingBoat::setSteeringInput(float steer, float dt) {
  lastSteer = steer;
  log.push_back("setSteeringInput " + number(steer));
}

int32_t CTestNpcSeam::getAnglerState(CActorBase* angler) {
  auto it = states.find(angler);
  return it != states.end() ? it->second : eAnglerStateOnFoot;
}

INpcBoat* CTestNpcSeam::getBoat(CActorBase* angler) {
  auto it = boats.find(angler);
  return it != boats.end() ? it->second : nullptr;
}

bool CTestNpcSeam::enterBoat(CActorBase* angler) {
  // Logged before the check, so failed attempts appear too.
  log.push_back("enterBoat");
  if (boatInReach == nullptr) return false;
  // getBoat now returns this boat, but states is untouched: getAnglerState still answers on foot
  // until the test sets it.
  boats[angler] = boatInReach;
  return true;
}

void CTestNpcSeam::stowRod(CActorBase* angler, bool stow) { log.push_back(stow ? "stowRod" : "takeRod"); }

void CTestNpcSeam::setRodPermission(CActorBase* angler, uint8_t permission) {
  log.push_back("rodPermission " + std::to_string(permission));
}

void CNpcAnglerTest::SetUp() {
  CCharacterGameTest::SetUp();
  // The game object in place of the character tests' game: one game base
  // at a time.
  game.reset();
  cgame.emplace();
  cgame->setLevelKindFromName("TESTLAKE");
  setNpcAnglerSeam(&seam);
  SGameSeams seams;
  seams.dialog = &dialog;
  setGameSeams(seams);
  SCareerHooks hooks = {};
  hooks.spawnerSpecies = spawnerSpecies;
  setCareerHooks(hooks);
  g_spawnerSpecies.clear();
  gPlayerProfile = nullptr;
  getStaticProfile().tutorialFinished = 0;
  g_npcWagerType = 0;
  spotChallengeCalls = 0;
  spotCastingCalls = 0;
  // A fixed seed makes each test start from the same random state.
  randomSeed = 1;
  writeNpcSkeleton();
}

void CNpcAnglerTest::TearDown() {
  g_spawnerSpecies.clear();
  setCareerHooks(SCareerHooks{});
  setGameSeams(SGameSeams{});
  setNpcAnglerSeam(nullptr);
  if (cgame) {
    // The level is unloaded while the game object still exists, and both go before the base
    // TearDown.
    cgame->unloadLevel();
    cgame.reset();
  }
  CCharacterGameTest::TearDown();
}

void CNpcAnglerTest::writeNpcSkeleton(const std::vector<std::string>& without) {
  SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
  // The names the character tests give the sample's bones.
  skeleton.bones[0].name = "bone_root";
  skeleton.bones[1].name = "cloth_hips";
  skeleton.bones[3].name = "helper_head";
  for (const char* name : kNpcAnimationNames) {
    bool left = false;
    for (const std::string& w : without) left = left || w == name;
    // Leaving out entry 2, for example, puts entry 3 at animation 7 instead of 8.
    if (left) continue;
    SSkbAnimation record;
    record.name = name;
    record.fileName = "hero_wave.ani";
    skeleton.animations.push_back(record);
  }
  writeFile("skeletal/hero.skb", writeSkeletonFile(skeleton));
}

void CNpcAnglerTest::addSpawner(const char* name, int32_t species) {
  auto* spawner = new CTestProp();
  spawner->setName(name);
  spawner->setEnabled(true);
  cgame->registerActor(spawner);
  // Keyed by address, so the map is cleared between tests lest a new prop at a reused address
  // inherit an old species.
  g_spawnerSpecies[spawner] = species;
}

void CNpcAnglerTest::bindWagerEvents() {
  MirtoVirtualMachine::declareNative(nullptr, "void global_spotChallenge()", [](CMirtoArgs&) { ++spotChallengeCalls; });
  MirtoVirtualMachine::declareNative(nullptr, "void global_spotCasting()", [](CMirtoArgs&) { ++spotCastingCalls; });
  // The text must match the declaration above for the event to reach the counting native.
  cgame->spotChallenge->setFunctionName("void global_spotChallenge()");
  cgame->spotCasting->setFunctionName("void global_spotCasting()");
}
