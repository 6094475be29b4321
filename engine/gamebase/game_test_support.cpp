/*
 * Gives each test a small running game with recording services, and the actors, level files and
 * programs to fill it. SetUp builds upwards from the folder through services, script machine and
 * entity classes to the game itself, and TearDown takes the game down first. The recording
 * services keep a call list and plain fields that tests set beforehand or read afterwards, and the
 * test actors count what is done to them. Files go through helpers that also drop the path cache,
 * while actors can be put straight into the game's list.
 */
#include "game_test_support.h"

#include <cmath>
#include <cstring>

#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "script/event_command.h"
#include "script/script_assembler.h"
#include "script/script_vm.h"

namespace {

int32_t s_propVersion = 1;
int32_t s_characterVersion = 1;

CEntity* makeProp() { return new CTestProp(); }
CEntity* makeCharacter() { return new CTestCharacter(); }
CEntity* makeTrigger() { return new CTestTrigger(); }

}  // namespace

CEntityClassType CTestProp::s_classType("CTestProp", makeProp, &s_propVersion, 3, &g_entityClass_CActor,
                                        sizeof(CTestProp));
// In C++ this type extends CTestProp and shares its counters, but its entity class hangs under
// CCharacter, so class checks see a character.
CEntityClassType CTestCharacter::s_classType("CTestCharacter", makeCharacter, &s_characterVersion, 1,
                                             &g_entityClass_CCharacter, sizeof(CTestCharacter));

// Answers the start-up class itself, which is why SetUp installs makeTrigger as that class's
// factory.
CEntityClassType* CTestTrigger::getClassType() const { return &g_entityClass_CTrigger; }

// Sets the active flag by hand; CActor's own activation is not called.
void CTestProp::activate() {
  ++activations;
  setFlags(getFlags() | kActorFlagActive);
}

void CTestProp::deactivate(int32_t reason) {
  ++deactivations;
  setFlags(getFlags() & ~kActorFlagActive);
}

// The warning comes before the failure, so a prop with both switches on gives both.
bool CTestProp::setup(String& error, CStrList* warnings) {
  if (warnSetup && warnings != nullptr) warnings->add("looks odd");
  if (failSetup) {
    error = "broken";
    return false;
  }
  return true;
}

// One call is one run: its length is kept, and every record in it must belong to this prop.
void CTestProp::processContacts(int32_t count, SHitInfo* records) {
  contactRuns.push_back(count);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(records[i].actor, this);
}

void CRecordingServices::stepPhysics(float seconds, int32_t subSteps) {
  // std::to_string writes six decimals, so 0.5 seconds in 2 steps is recorded as "stepPhysics
  // 0.500000 2".
  calls.push_back("stepPhysics " + std::to_string(seconds) + " " + std::to_string(subSteps));
}

bool CRecordingServices::loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) {
  calls.push_back(std::string("loadSetHeader ") + setName);
  // Zero makes loadLevelScript skip the CheckSetInitData and MarkSetLoading steps.
  initWord = 0;
  headerFlag = true;
  if (failSetHeader) {
    error = "no header";
    return false;
  }
  return true;
}

bool CRecordingServices::loadPortalSet(const char* setName, String& error, CStrList& warnings) {
  calls.push_back(std::string("loadPortalSet ") + setName);
  // getLoadedSetName answers this from now on, so a second load of the same set takes loadSet's
  // reuse path.
  loadedSet = setName;
  return true;
}

void CRecordingServices::resetRoomDistances() {
  for (float& d : roomDistance) d = 1e30f;
}

void CRecordingServices::addHeroToRoomDistances(const CVector& hero) {
  for (int32_t r = 0; r < roomCount; ++r) {
    const CVector d = roomCentre[r] - hero;
    // Keeps the nearest hero: a room centred at (3,4,0) gets 5 from a hero at the origin, and a
    // second hero 12 away leaves it at 5. Needs resetRoomDistances first.
    roomDistance[r] = std::fmin(roomDistance[r], std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
}

int32_t CRecordingServices::setMaterialVariable(const char* name, int32_t size) {
  for (size_t i = 0; i < materialNames.size(); ++i)
    if (materialNames[i] == name) return static_cast<int32_t>(i);
  materialNames.push_back(name);
  // Grows together with materialNames, so one index serves both.
  materialValues.emplace_back();
  return static_cast<int32_t>(materialNames.size() - 1);
}

void CRecordingServices::setMaterialVariableValues(int32_t index, const float* values, int32_t count) {
  materialValues[index].assign(values, values + count);
}

void CGameBaseTest::SetUp() {
  CTempFolderTest::SetUp();
  std::filesystem::create_directories(m_dir + "/world");
  invalidateDiskPathCache();
  setGameServices(&services);
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CActorGroup::registerMirtoType();
  registerEntityClass(g_entityClassRegistry, CTestProp::s_classType);
  registerEntityClass(g_entityClassRegistry, CTestCharacter::s_classType);
  registerEntityClass(g_entityClassRegistry, g_entityClass_CCharacter);
  registerEntityClass(g_entityClassRegistry, g_entityClass_CTrigger);
  setStartupEntityClassFactory(g_entityClass_CTrigger, makeTrigger);
  // Class types outlive a test, so the count keeps later tests from inheriting twice. CCharacter
  // goes before CTestCharacter, which inherits from it.
  if (g_entityClass_CCharacter.getMemberCount() == 0) g_entityClass_CCharacter.inheritFromParent();
  if (CTestProp::s_classType.getMemberCount() == 0) CTestProp::s_classType.inheritFromParent();
  if (CTestCharacter::s_classType.getMemberCount() == 0) CTestCharacter::s_classType.inheritFromParent();
  if (g_entityClass_CTrigger.getMemberCount() == 0) g_entityClass_CTrigger.inheritFromParent();
  for (float& d : services.roomDistance) d = 1e30f;
  game.emplace();
  // loadLevelScript switches this off again.
  CEventBase::setTolerateMissingFunctions(true);
}

void CGameBaseTest::TearDown() {
  if (game) {
    game->unloadLevel();
    game.reset();
  }
  MirtoVirtualMachine::unloadAll();
  // The recording services die with the fixture, so they must not stay installed.
  setGameServices(nullptr);
  CTempFolderTest::TearDown();
}

void CGameBaseTest::writeWorldFile(const std::string& name, const SLevelDescription& level) {
  ASSERT_TRUE(writeLevelFile(level, m_dir + "/world/" + name));
  invalidateDiskPathCache();
}

void CGameBaseTest::writeWorldText(const std::string& name, const std::string& text) {
  writeRaw(m_dir + "/world/" + name, text);
  invalidateDiskPathCache();
}

void CGameBaseTest::writeProgram(const std::string& name, const std::string& source) {
  std::string full = source;
  const std::string init = "void __" + name + "_init()";
  // A source without the init function gets an empty one; for "a" that is "void __a_init()", a
  // label and a RET.
  if (source.find(init) == std::string::npos) full += "\n.export C \"" + init + "\" __init_label\n__init_label:\n RET\n";
  std::string text, problem;
  ASSERT_TRUE(CMirtoAssembler::assemble(full, text, problem)) << problem;
  writeWorldText(name + ".mirto", text);
}

CTestProp* CGameBaseTest::addProp(const char* name, const CVector& position, uint32_t flags, float radius,
                                  int32_t room) {
  auto* actor = new CTestProp();
  actor->setName(name);
  actor->setPosition(position);
  actor->setFlags(flags);
  actor->setProcessRadius(radius);
  actor->setRoomList(&room, 1);
  actor->setEnabled(true);
  // The game's list owns the actor from here: unloadLevel destroys it, so a test must not delete
  // it.
  game->registerActor(actor);
  return actor;
}

CTestCharacter* CGameBaseTest::addCharacter(const char* name, const CVector& position, uint32_t flags, float radius,
                                            int32_t room) {
  auto* actor = new CTestCharacter();
  actor->setName(name);
  actor->setPosition(position);
  actor->setFlags(flags);
  actor->setProcessRadius(radius);
  actor->setRoomList(&room, 1);
  actor->setEnabled(true);
  game->registerActor(actor);
  return actor;
}
